#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {
namespace {

struct Field {
  const char* key;
  QString DeploymentSettings::*member;
  bool required;
};

const Field kFields[] = {
    {"StoreDbPassword", &DeploymentSettings::StoreDbPassword, true},
    {"StoreSqlPassword", &DeploymentSettings::StoreSqlPassword, true},
    {"DirectoryPassword", &DeploymentSettings::DirectoryPassword, true},
    {"VersionUpPassword", &DeploymentSettings::VersionUpPassword, true},
    {"DirectoryAddress", &DeploymentSettings::DirectoryAddress, true},
    {"DirectoryAddress2", &DeploymentSettings::DirectoryAddress2, true},
    {"DefaultFtpHost", &DeploymentSettings::DefaultFtpHost, true},
    {"AltUpdateFtpHost", &DeploymentSettings::AltUpdateFtpHost, true},
    {"DriveRoot", &DeploymentSettings::DriveRoot, true},
    {"SignaturePublicKey", &DeploymentSettings::SignaturePublicKey, false},
};

// A settings file holds a few short lines; anything larger is not one, and
// is refused before it is read.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

// The length of every cipher key, as the head office's keys have it.
constexpr qsizetype kCipherKeyLength = 6;

QString CipherKeyName(int n) { return QStringLiteral("CipherKey%1").arg(n); }

[[noreturn]] void Fail(const QString& path, const QString& what) {
  throw SettingsError(QStringLiteral("Deployment settings file %1: %2").arg(path, what));
}

QString Missing(const QString& key) {
  return QStringLiteral("the setting %1 is missing or empty").arg(key);
}

}  // namespace

DeploymentSettings LoadDeploymentSettings(const QString& path) {
  // Only a regular file is read: opening a FIFO would wait for a writer and
  // a device may never end, so either would hang start-up. The path is
  // examined before it is opened, and it is opened without waiting, so that
  // a FIFO put in its place in between is refused as well.
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0)
    Fail(path, QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
  if (!S_ISREG(st.st_mode)) Fail(path, QStringLiteral("is not a regular file"));

  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(path, QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(path, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
  }

  if (::fstat(file.handle(), &st) != 0)
    Fail(path, QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
  if (!S_ISREG(st.st_mode)) Fail(path, QStringLiteral("is not a regular file"));
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    Fail(path, QStringLiteral("must be readable by its owner only (chmod 600)"));
  const QString tooLarge = QStringLiteral("is larger than %1 bytes").arg(kMaxSettingsBytes);
  if (st.st_size > kMaxSettingsBytes) Fail(path, tooLarge);
  // (A file that grows after the examination is still read no further.)
  const QByteArray text = file.read(kMaxSettingsBytes + 1);
  if (text.size() > kMaxSettingsBytes) Fail(path, tooLarge);

  QSet<QString> known;
  for (const Field& f : kFields) known.insert(QString::fromLatin1(f.key));
  for (int n = 1; n <= 10; ++n) known.insert(CipherKeyName(n));

  QMap<QString, QString> values;
  // A byte-order mark may open the file; it is no part of the first line.
  static const QByteArray kBom("\xEF\xBB\xBF");
  const QList<QByteArray> lines = (text.startsWith(kBom) ? text.mid(kBom.size()) : text).split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // A byte that is not UTF-8, a NUL or a byte-order mark within the file
    // would change a value (a cipher key) into something other than what
    // was typed, or cut it short where it is handed on.
    if (lines[i].contains('\0')) Fail(path, QStringLiteral("line %1 holds a NUL byte").arg(i + 1));
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString line = QString(decoder(lines[i])).trimmed();
    if (decoder.hasError()) Fail(path, QStringLiteral("line %1 is not valid UTF-8").arg(i + 1));
    if (line.contains(QChar(0xFEFF)))
      Fail(path, QStringLiteral("line %1 holds a byte-order mark (one is allowed at the start of the file only)").arg(i + 1));
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Line numbers only: a malformed line, or a key that is none of ours (a
    // value written in its place), may hold a secret.
    if (eq <= 0) Fail(path, QStringLiteral("line %1 is not of the form key=value").arg(i + 1));
    const QString key = line.left(eq).trimmed();
    if (!known.contains(key)) Fail(path, QStringLiteral("line %1 names an unknown setting").arg(i + 1));
    if (values.contains(key)) Fail(path, QStringLiteral("the setting %1 is given twice").arg(key));
    values.insert(key, line.mid(eq + 1).trimmed());
  }

  DeploymentSettings s;
  for (const Field& f : kFields) {
    const QString key = QString::fromLatin1(f.key);
    const QString v = values.value(key);
    if (f.required && v.isEmpty()) Fail(path, Missing(key));
    s.*f.member = v;
  }
  for (int n = 1; n <= 10; ++n) {
    const QString key = CipherKeyName(n);
    const QString v = values.value(key);
    if (v.isEmpty()) Fail(path, Missing(key));
    if (v.toUcs4().size() != kCipherKeyLength)
      Fail(path, QStringLiteral("the setting %1 must be %2 characters long").arg(key).arg(kCipherKeyLength));
    s.CipherKeys[n - 1] = v;
  }

  if (!QDir::isAbsolutePath(s.DriveRoot))
    Fail(path, QStringLiteral("the setting DriveRoot must be an absolute folder"));
  return s;
}

QString DeploymentSettingsPath(const QString& programFolder) {
  const QByteArray env = qgetenv("TIDEPOST_SETTINGS");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QDir(programFolder).filePath(QStringLiteral("TidepostPro.settings"));
}

}  // namespace shell
