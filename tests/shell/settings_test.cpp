/*
 * Tests for the loader of the deployment settings file, a file of key=value lines. It must hold
 * every required key, and each error names the failing key, line or path but never shows a value.
 * The fixture writes each text to the same file in a temporary folder with owner-only permissions,
 * and ErrorOf turns the loader's SettingsError into its message. The tests cover parsing, missing
 * and unknown keys, size, encoding, NUL and byte-order-mark checks, cipher key length,
 * permissions, non-regular files and how the file's path is found.
 */
#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using shell::DeploymentSettings;
using shell::SettingsError;

const char* const kGood =
    "# deployment settings of the test store\n"
    "StoreDbPassword = pw-store#1\n"
    "StoreSqlPassword=0000\r\n"
    "DirectoryPassword=pw=dir\n"
    "VersionUpPassword=pw-verup\n"
    "CipherKey1=key-01\nCipherKey2=key-02\nCipherKey3=key-03\nCipherKey4=key-04\nCipherKey5=key-05\n"
    "CipherKey6=key-06\nCipherKey7=key-07\nCipherKey8=key-08\nCipherKey9=key-09\nCipherKey10=key-10\n"
    "DirectoryAddress=192.0.2.10\n"
    "DirectoryAddress2=192.0.2.11\n"
    "\n"
    "DefaultFtpHost=ftp.example.invalid\n"
    "AltUpdateFtpHost=ftp2.example.invalid\n"
    "DriveRoot=/srv/tidepost/c\n";

class SettingsTest : public ::testing::Test {
 protected:
  // Each call overwrites the same path, and permissions are set after writing so a test can make
  // the file readable by others.
  QString Write(const QByteArray& text, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner) {
    const QString path = dir_.filePath("TidepostPro.settings");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    EXPECT_TRUE(f.setPermissions(perms));
    return path;
  }
  // The error text of loading the file; empty when it loads.
  QString ErrorOf(const QByteArray& text) {
    try {
      shell::LoadDeploymentSettings(Write(text));
    } catch (const SettingsError& e) {
      return e.Message();
    }
    return QString();
  }
  QTemporaryDir dir_;
};

TEST_F(SettingsTest, ReadsEveryKey) {
  const DeploymentSettings s = shell::LoadDeploymentSettings(Write(kGood));
  // The spaces around '=' are trimmed, while the '#' inside the value is kept rather than taken as
  // a comment.
  EXPECT_EQ(s.StoreDbPassword, "pw-store#1");
  // The trailing \r of the CRLF line is not part of the value.
  EXPECT_EQ(s.StoreSqlPassword, "0000");
  // Only the first '=' splits key from value.
  EXPECT_EQ(s.DirectoryPassword, "pw=dir");
  EXPECT_EQ(s.VersionUpPassword, "pw-verup");
  EXPECT_EQ(s.CipherKeys[0], "key-01");
  EXPECT_EQ(s.CipherKeys[9], "key-10");
  EXPECT_EQ(s.DirectoryAddress, "192.0.2.10");
  EXPECT_EQ(s.DefaultFtpHost, "ftp.example.invalid");
  EXPECT_EQ(s.AltUpdateFtpHost, "ftp2.example.invalid");
  EXPECT_EQ(s.DriveRoot, "/srv/tidepost/c");
  EXPECT_EQ(s.DirectoryAddress2, "192.0.2.11");
  // SignaturePublicKey is optional: it is empty when absent, and the second load shows it is read
  // when present.
  EXPECT_TRUE(s.SignaturePublicKey.isEmpty());

  const DeploymentSettings s2 =
      shell::LoadDeploymentSettings(Write(QByteArray(kGood) + "SignaturePublicKey=MCowBQYDK2VwAyEA\n"));
  EXPECT_EQ(s2.SignaturePublicKey, "MCowBQYDK2VwAyEA");
}

TEST_F(SettingsTest, MissingKeyIsNamedButNoValueIsShown) {
  struct Case { const char* drop; const char* named; };
  const Case cases[] = {{"StoreDbPassword = pw-store#1\n", "StoreDbPassword"},
                        {"CipherKey7=key-07\n", "CipherKey7"},
                        {"DriveRoot=/srv/tidepost/c\n", "DriveRoot"},
                        {"DefaultFtpHost=ftp.example.invalid\n", "DefaultFtpHost"},
                        {"DirectoryAddress2=192.0.2.11\n", "DirectoryAddress2"}};
  for (const Case& c : cases) {
    QByteArray text(kGood);
    text.replace(c.drop, "");
    const QString err = ErrorOf(text);
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.named))) << err.toStdString();
    // These fragments cover every value in kGood, so no setting may leak into any missing-key
    // message.
    for (const char* secret : {"pw-store", "key-0", "pw-verup", "pw=dir", "192.0.2"})
      EXPECT_FALSE(err.contains(QString::fromUtf8(secret))) << err.toStdString();
  }
  // An empty value counts as missing.
  QByteArray empty(kGood);
  empty.replace("VersionUpPassword=pw-verup", "VersionUpPassword=");
  EXPECT_TRUE(ErrorOf(empty).contains("VersionUpPassword"));
}

TEST_F(SettingsTest, MalformedFilesAreRefusedWithoutShowingTheirLines) {
  // A line without '=' is reported by its number only, so a stray password line is never echoed.
  const QString bad = ErrorOf(QByteArray(kGood) + "hunter2\n");
  EXPECT_TRUE(bad.contains("line 22")) << bad.toStdString();
  EXPECT_FALSE(bad.contains("hunter2"));
  // A key that is none of ours may be a value written in the wrong place.
  for (const char* line : {"StorDbPassword=x\n", "hunter2 = StoreDbPassword\n", "StoreDbPassword hunter2=x\n"}) {
    const QString unknown = ErrorOf(QByteArray(kGood) + line);
    EXPECT_TRUE(unknown.contains("line 22 names an unknown setting")) << unknown.toStdString();
    EXPECT_FALSE(unknown.contains("hunter2")) << unknown.toStdString();
  }
  // A second CipherKey1 line with a short value must still be reported under that key's name.
  EXPECT_TRUE(ErrorOf(QByteArray(kGood) + "CipherKey1=zz\n").contains("CipherKey1"));
  QByteArray relative(kGood);
  relative.replace("DriveRoot=/srv/tidepost/c", "DriveRoot=srv/c");
  EXPECT_TRUE(ErrorOf(relative).contains("DriveRoot"));
}

// A file larger than a settings file can be is refused before it is read
// (a sparse file of 100 MB costs nothing to make); a byte that is not UTF-8
// is refused with its line, as it would change the value typed.
TEST_F(SettingsTest, OversizedOrNonUtf8FilesAreRefused) {
  QByteArray full(kGood);
  // The '#' and the '\n' take 2 bytes, so the padding brings the file to exactly 65536 bytes,
  // which is accepted. One more byte is refused.
  full += "#" + QByteArray(65536 - full.size() - 2, 'x') + "\n";
  ASSERT_EQ(full.size(), 65536);
  EXPECT_EQ(ErrorOf(full), QString());
  EXPECT_TRUE(ErrorOf(full + "\n").contains("is larger than 65536 bytes")) << ErrorOf(full + "\n").toStdString();

  const QString sparse = Write(kGood);
  // Extending the file makes its tail NUL bytes, so this refusal has to come from the size check
  // before any content is read.
  ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), 100 * 1000 * 1000), 0) << std::strerror(errno);
  try {
    shell::LoadDeploymentSettings(sparse);
    ADD_FAILURE() << "loaded 100 MB";
  } catch (const SettingsError& e) {
    EXPECT_TRUE(e.Message().contains("is larger than 65536 bytes")) << e.Message().toStdString();
  }

  QByteArray latin1(kGood);
  // A lone \xe9 byte is not UTF-8, while the \xc3\xa9 pair below is, and its key k, é, y-03 is 6
  // characters.
  latin1.replace("CipherKey3=key-03", "CipherKey3=k\xe9y-03");
  const QString bad = ErrorOf(latin1);
  EXPECT_TRUE(bad.contains("line 8 is not valid UTF-8")) << bad.toStdString();
  EXPECT_FALSE(bad.contains("y-03")) << bad.toStdString();
  QByteArray utf8(kGood);
  utf8.replace("CipherKey3=key-03", "CipherKey3=k\xc3\xa9y-03");
  EXPECT_EQ(ErrorOf(utf8), QString());
}

// A NUL or a byte-order mark inside the file is refused by its line, with
// a reason of its own; a byte-order mark may open the file. A cipher key of
// another length than six characters is refused by its name alone.
TEST_F(SettingsTest, NulByteOrderMarkAndCipherKeyLength) {
  QByteArray nul(kGood);
  // The explicit length 21 keeps the NUL: 17 bytes of the original line, the NUL and xyz.
  nul.replace("CipherKey3=key-03", QByteArray("CipherKey3=key-03\0xyz", 21));
  const QString withNul = ErrorOf(nul);
  EXPECT_TRUE(withNul.contains("line 8 holds a NUL byte")) << withNul.toStdString();
  EXPECT_FALSE(withNul.contains("key-03")) << withNul.toStdString();

  // A byte-order mark is accepted only as the file's first bytes.
  EXPECT_EQ(ErrorOf("\xEF\xBB\xBF" + QByteArray(kGood)), QString());
  EXPECT_EQ(shell::LoadDeploymentSettings(Write("\xEF\xBB\xBF" + QByteArray(kGood))).CipherKeys[0], "key-01");
  // A mark after the '=' or inside the value is refused on that line.
  for (const char* at : {"CipherKey3=", "CipherKey3=key"}) {
    QByteArray bom(kGood);
    bom.replace(at, QByteArray(at) + "\xEF\xBB\xBF");
    const QString err = ErrorOf(bom);
    EXPECT_TRUE(err.contains("line 8 holds a byte-order mark")) << err.toStdString();
  }
  QByteArray bomLine(kGood);
  bomLine.replace("CipherKey3=", "\xEF\xBB\xBF" "CipherKey3=");
  EXPECT_TRUE(ErrorOf(bomLine).contains("line 8 holds a byte-order mark")) << ErrorOf(bomLine).toStdString();

  // These keys have 3, 7 and 5 characters; the last takes 10 bytes. All are refused, and the key
  // is never shown.
  for (const char* key : {"k;3", "key-003", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}) {
    QByteArray text(kGood);
    text.replace("CipherKey3=key-03", QByteArray("CipherKey3=") + key);
    const QString err = ErrorOf(text);
    EXPECT_TRUE(err.contains("the setting CipherKey3 must be 6 characters long")) << err.toStdString();
    EXPECT_FALSE(err.contains(QString::fromUtf8(key))) << err.toStdString();
  }
  // Six characters however many bytes they take.
  QByteArray wide(kGood);
  // Two three-byte characters plus key- make 6 characters in 10 bytes, so length is counted in
  // characters, not bytes.
  wide.replace("CipherKey3=key-03", "CipherKey3=\xe9\x8d\xb5\xe9\x8d\xb5key-");
  EXPECT_EQ(ErrorOf(wide), QString());
}

TEST_F(SettingsTest, FileReadableByOthersIsRefused) {
  // Group read, other read and other write are each refused on their own, each added to owner read
  // and write.
  for (auto extra : {QFile::ReadGroup, QFile::ReadOther, QFile::WriteOther}) {
    const QString path = Write(kGood, QFile::ReadOwner | QFile::WriteOwner | extra);
    try {
      shell::LoadDeploymentSettings(path);
      ADD_FAILURE() << "loaded a file open to others";
    } catch (const SettingsError& e) {
      EXPECT_TRUE(e.Message().contains("owner only")) << e.Message().toStdString();
    }
  }
  // A missing file also ends in SettingsError rather than an empty result.
  EXPECT_THROW(shell::LoadDeploymentSettings(dir_.filePath("missing.settings")), SettingsError);
}

// Anything but a regular file is refused before it is opened, by name: a
// FIFO without a writer would otherwise hold start-up for ever.
TEST_F(SettingsTest, OnlyARegularFileIsRead) {
  const QString fifo = dir_.filePath("fifo.settings");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
  const QString folder = dir_.filePath("folder.settings");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("link")));
  const QString toFifo = dir_.filePath("link/to-fifo.settings");
  ASSERT_TRUE(QFile::link(fifo, toFifo));

  for (const QString& path : {fifo, toFifo, folder, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(path.toStdString());
    // Runs on its own thread so that a load blocked opening the FIFO fails the test after 5
    // seconds instead of hanging it.
    auto load = std::async(std::launch::async, [path]() -> QString {
      try {
        shell::LoadDeploymentSettings(path);
      } catch (const SettingsError& e) {
        return e.Message();
      }
      return QString();
    });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waited on the file";
      // Let the waiting open go on: a writer that comes and goes at once.
      const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    const QString err = load.get();
    // The message must name the path as given, including the symlink's own path, not its target.
    EXPECT_TRUE(err.contains(path + QStringLiteral(": is not a regular file"))) << err.toStdString();
  }
}

TEST_F(SettingsTest, PathFromEnvironmentOrProgramFolder) {
  // The variable is saved and restored so other tests see the environment unchanged. A value that
  // was set but empty ends unset.
  const QByteArray saved = qgetenv("TIDEPOST_SETTINGS");
  qunsetenv("TIDEPOST_SETTINGS");
  EXPECT_EQ(shell::DeploymentSettingsPath("/opt/tp"), "/opt/tp/TidepostPro.settings");
  qputenv("TIDEPOST_SETTINGS", "/etc/tidepost/store.settings");
  EXPECT_EQ(shell::DeploymentSettingsPath("/opt/tp"), "/etc/tidepost/store.settings");
  if (saved.isEmpty()) qunsetenv("TIDEPOST_SETTINGS"); else qputenv("TIDEPOST_SETTINGS", saved);
}

}  // namespace
