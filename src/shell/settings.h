#pragma once
// Settings of the deployment: secrets and addresses that the program needs
// but that are not stored in the configuration files. One key=value file,
// owner-readable only, beside the program or at $TIDEPOST_SETTINGS.
// No value read here ever appears in a log line, a message or an error text.
//
// File format (UTF-8): one "Key=value" a line; blanks around key and value
// are dropped; lines that start with '#' and blank lines are ignored (there
// are no comments behind a value, so a value may hold '#' and '='). Keys are
// spelled exactly as below; an unknown or repeated key is an error (an
// unknown key is reported by its line number only: it may be a mistyped
// value). Every key is required and must not be empty, except
// SignaturePublicKey (used only by the version-up of the sibling programs).
// DriveRoot must be an absolute folder; each CipherKeyN is six characters.
// A line with a NUL byte, a byte that is not UTF-8 or a byte-order mark is
// refused by its number; a byte-order mark may open the file.

#include <QString>
#include <array>
#include <stdexcept>

namespace shell {

struct DeploymentSettings {
  QString StoreDbPassword;        // StoreDbPassword
  QString StoreSqlPassword;       // StoreSqlPassword
  QString DirectoryPassword;      // DirectoryPassword
  QString VersionUpPassword;      // VersionUpPassword
  std::array<QString, 10> CipherKeys;  // CipherKey1 .. CipherKey10
  QString DirectoryAddress;       // DirectoryAddress (default of [SQLSERVER] ADDRESS/ADDRESS2)
  QString DirectoryAddress2;      // DirectoryAddress2 (the directory of the stores coded 0000112...)
  QString DefaultFtpHost;         // DefaultFtpHost
  QString AltUpdateFtpHost;       // AltUpdateFtpHost
  QString DriveRoot;              // DriveRoot: where "c:\" lands
  QString SignaturePublicKey;     // SignaturePublicKey: PEM or base64 Ed25519 public key of sibling programs
};

class SettingsError : public std::runtime_error {
 public:
  explicit SettingsError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// Reads the settings file. Raises SettingsError naming the missing key (never
// a value), or the file when it cannot be read, is not a regular file (a
// FIFO, a device, a folder: refused before it is opened) or is readable by
// others.
DeploymentSettings LoadDeploymentSettings(const QString& path);
// $TIDEPOST_SETTINGS, else "<programFolder>/TidepostPro.settings".
QString DeploymentSettingsPath(const QString& programFolder);

}  // namespace shell
