// Backup and log archive uploads against a real FTP server on the loopback
// interface; the archives that arrive are extracted with bsdtar.

#include "transfer/archive_send.h"
#include "transfer/ftp_connect.h"

#include "platform/ftp/ftp_test_server.h"
#include "platform/ftp/mc_win_ftp.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// Every test sets this store code in SetUp, and the names checked below come from it:
// "Bak/0000000123.lzh" and "logs/0000000123_log.lzh" on the server, and "c:\temp\0000000123.lzh"
// and "c:\temp\0000000123_log.lzh" on the store PC.
const QString kStore = QStringLiteral("0000000123");

// name -> content of every member, extracted with bsdtar (names from CP932).
std::map<QString, QByteArray> Members(const QString& archive) {
  std::map<QString, QByteArray> members;
  QTemporaryDir out;
  QProcess tar;
  // bsdtar reads the archive's header names as CP932 through hdrcharset and writes them out under
  // a UTF-8 locale. That way a Japanese name such as ChashCanger_元金登録.Log matches the QString keys
  // in the expected maps.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  tar.setProcessEnvironment(env);
  tar.start(QStringLiteral("bsdtar"), {QStringLiteral("-x"), QStringLiteral("-f"), archive, QStringLiteral("-C"),
                                       out.path(), QStringLiteral("--options"), QStringLiteral("hdrcharset=CP932")});
  // The wait is capped at 30 seconds. The exit-code check below reports a failed run together with
  // bsdtar's own error output.
  tar.waitForFinished(30000);
  EXPECT_EQ(tar.exitCode(), 0) << "bsdtar on " << archive.toStdString() << ": " << tar.readAllStandardError().toStdString();
  // Only regular files at the top of the extraction folder are read, so the maps hold flat member
  // names. A file that cannot be opened is left out, which then shows up as a size or equality
  // mismatch in the test.
  for (const QFileInfo& f : QDir(out.path()).entryInfoList(QDir::Files)) {
    QFile file(f.filePath());
    if (file.open(QIODevice::ReadOnly)) members[f.fileName()] = file.readAll();
  }
  // The QTemporaryDir removes the extracted files when it goes out of scope, so callers get only
  // the map.
  return members;
}

// Each test runs a transfer operation with env_ as the store PC and server_ from
// tpt::FtpServerTest as the receiving side. The same ftp_ client is passed to every call within a
// test.
class ArchiveSendTest : public tpt::FtpServerTest {
 protected:
  void SetUp() override {
    tpt::FtpServerTest::SetUp();
    // If the base fixture failed fatally, server_ cannot be used, so the folder and credential
    // setup is skipped.
    if (HasFatalFailure()) return;
    // Database archives are uploaded into Bak and log archives into logs. Tests that remove one of
    // these folders expect the upload step to fail after a successful login.
    QDir().mkpath(server_->Home() + QStringLiteral("/Bak"));
    QDir().mkpath(server_->Home() + QStringLiteral("/logs"));
    shell::Common& c = env_.c();
    c.StoreCode = kStore;
    // FtpPort is held as text. One test sets it to "2l" to reach the non-numeric path.
    c.FtpPort = QString::number(server_->Port());
    c.FtpId = server_->User();
    c.FtpPassword = server_->Password();
  }
  void TearDown() override {
    // After each test, every log line is checked for the server password. This also covers the
    // tests that log failed connections.
    if (!server_) return;
    for (const QString& line : env_.LogLines())
      EXPECT_FALSE(line.contains(server_->Password())) << "password in the log: " << line.toStdString();
  }

  // A file at a Windows path of the store PC.
  void Put(const QString& windowsPath, const QByteArray& data) {
    // MapPath turns the store PC's Windows path into a path in the test environment. The parent
    // folders are created first, so deep paths such as C:\OPOS\VEV\LOG can be written.
    const QString path = env_.c().MapPath(windowsPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
  }
  bool Exists(const QString& windowsPath) { return QFileInfo::exists(env_.c().MapPath(windowsPath)); }
  // This is the server's home folder on the local disk, so uploaded files can be read and listed
  // directly.
  QString Remote(const QString& name) const { return server_->Home() + u'/' + name; }
  // A session counts as begun once the server has received USER. The failure tests use this to
  // show that a failed archiver stops the operation before it connects.
  bool Connected() const { return server_->Commands().contains(QStringLiteral("USER")); }
  // The log lines without their date, time and version prefix.
  QStringList Logged() const { return env_.LogTexts(); }

  tpt::Env env_;
  // Because ftp_ outlives each call, hFTP() reading 0 afterwards shows that the operation closed
  // its session.
  ftp::McWinFTP ftp_;
};

// With StoreSqlAddress set, the archive holds only pelmo.dat, even though an m_quillor97.bak sits
// beside it.
TEST_F(ArchiveSendTest, DatabaseArchiveOfAStoreServerHoldsOnlyPelmoDat) {
  env_.c().StoreSqlAddress = QStringLiteral("STORESV\\SQL");
  // "pelmo backup " is 13 bytes, so 5000 repeats make a 65,000-byte file that must come back byte
  // for byte.
  Put(QStringLiteral("c:\\front\\data\\pelmo.dat"), QByteArray("pelmo backup ").repeated(5000));
  Put(QStringLiteral("c:\\front\\data\\m_quillor97.bak"), "not this one");
  transfer::MDBDataSend_LZH(env_.c(), ftp_);

  // An empty log means every step succeeded.
  EXPECT_EQ(Logged(), QStringList());
  const auto members = Members(Remote(QStringLiteral("Bak/0000000123.lzh")));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members.at(QStringLiteral("pelmo.dat")), QByteArray("pelmo backup ").repeated(5000));
  // MDBDataSend_LZH keeps its local archive after a successful upload, whereas ErrLogSend deletes
  // its own.
  EXPECT_TRUE(Exists(QStringLiteral("c:\\temp\\0000000123.lzh")));  // the archive stays
  EXPECT_EQ(ftp_.hFTP(), 0);
  // QUIT as the last command, together with hFTP() being 0, shows the session was ended properly.
  EXPECT_EQ(server_->Commands().last(), QStringLiteral("QUIT"));
}

// Without StoreSqlAddress, both .bak files go into the archive under their local names, and
// pelmo.dat is not looked for.
TEST_F(ArchiveSendTest, DatabaseArchiveOfAFileStoreHoldsBothBackups) {
  Put(QStringLiteral("c:\\front\\data\\m_quillor97.bak"), "first");
  Put(QStringLiteral("c:\\front\\data\\m_quillor97_2.bak"), "second");
  transfer::MDBDataSend_LZH(env_.c(), ftp_);
  EXPECT_EQ(Logged(), QStringList());
  const auto members = Members(Remote(QStringLiteral("Bak/0000000123.lzh")));
  EXPECT_EQ(members, (std::map<QString, QByteArray>{{QStringLiteral("m_quillor97.bak"), "first"},
                                                    {QStringLiteral("m_quillor97_2.bak"), "second"}}));
}

// The four calls fail at four different steps. Each adds exactly one log line, which the final
// count of 4 confirms.
TEST_F(ArchiveSendTest, DatabaseArchiveFailuresAreLoggedPerStep) {
  // The archiver fails (no backups): no connection.
  transfer::MDBDataSend_LZH(env_.c(), ftp_);
  // With no backup files the archiver fails, and no USER reaches the server.
  EXPECT_EQ(Logged(), QStringList{QStringLiteral("TidepostPro(MDBDataSend_LZH):圧縮に失敗しました。")});
  EXPECT_FALSE(Connected());

  // The connection fails: the archive stays.
  Put(QStringLiteral("c:\\front\\data\\m_quillor97.bak"), "first");
  Put(QStringLiteral("c:\\front\\data\\m_quillor97_2.bak"), "second");
  // A wrong password fails the login, but the archive built in this call stays in c:\temp.
  env_.c().FtpPassword = QStringLiteral("wrong");
  transfer::MDBDataSend_LZH(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(MDBDataSend_LZH):FTPサーバに接続できませんでした"));
  EXPECT_TRUE(Exists(QStringLiteral("c:\\temp\\0000000123.lzh")));

  // The transfer fails (no Bak folder on the server).
  env_.c().FtpPassword = server_->Password();
  // Without Bak the login succeeds and the upload fails; the session is still closed afterwards.
  QDir(Remote(QStringLiteral("Bak"))).removeRecursively();
  transfer::MDBDataSend_LZH(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(MDBDataSend_LZH):送信できませんでした"));
  EXPECT_EQ(ftp_.hFTP(), 0);

  // A port that is no number ends the operation with the handler line.
  env_.c().FtpPort = QStringLiteral("2l");
  // The non-numeric port ends the operation through its error handler, which logs the
  // type-mismatch text.
  transfer::MDBDataSend_LZH(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(MDBDataSend_LZH):型が一致しません。"));
  EXPECT_EQ(Logged().size(), 4);
}

// The plain upload renames files on the way. For a file store, m_quillor97.bak becomes
// 0000000123.mdb, m_quillor97_2.bak becomes 0000000123_2.mdb, and pelmo.dat is skipped.
TEST_F(ArchiveSendTest, PlainBackupUploadsUnderTheirRemoteNames) {
  Put(QStringLiteral("c:\\front\\data\\pelmo.dat"), "dat");
  Put(QStringLiteral("c:\\front\\data\\m_quillor97.bak"), "mdb1");
  Put(QStringLiteral("c:\\front\\data\\m_quillor97_2.bak"), "mdb2");
  transfer::MDBDataSend(env_.c(), ftp_);
  EXPECT_EQ(Logged(), QStringList());
  QStringList sent = QDir(Remote(QStringLiteral("Bak"))).entryList(QDir::Files);
  EXPECT_EQ(sent, QStringList({QStringLiteral("0000000123.mdb"), QStringLiteral("0000000123_2.mdb")}));

  // ClearHome empties the server home, so Bak must be created again before the second run.
  server_->ClearHome();
  QDir().mkpath(Remote(QStringLiteral("Bak")));
  // With a store-side server, only pelmo.dat is sent, as 0000000123.dat.
  env_.c().StoreSqlAddress = QStringLiteral("STORESV");
  transfer::MDBDataSend(env_.c(), ftp_);
  sent = QDir(Remote(QStringLiteral("Bak"))).entryList(QDir::Files);
  EXPECT_EQ(sent, QStringList{QStringLiteral("0000000123.dat")});
  QFile dat(Remote(QStringLiteral("Bak/0000000123.dat")));
  ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
  EXPECT_EQ(dat.readAll(), QByteArray("dat"));
  EXPECT_EQ(Logged(), QStringList());
}

TEST_F(ArchiveSendTest, PlainBackupGoesOnAfterAFailedFile) {
  // Only the second backup exists. The first file's failure is logged under its local name, and
  // the second is still uploaded.
  Put(QStringLiteral("c:\\front\\data\\m_quillor97_2.bak"), "mdb2");
  transfer::MDBDataSend(env_.c(), ftp_);
  EXPECT_EQ(Logged(), QStringList{QStringLiteral("TidepostPro(MDBDataSend):送信できませんでした(m_quillor97.bak)")});
  EXPECT_EQ(QDir(Remote(QStringLiteral("Bak"))).entryList(QDir::Files), QStringList{QStringLiteral("0000000123_2.mdb")});

  // For a store-side server with no pelmo.dat, the single failure line names pelmo.dat.
  env_.c().StoreSqlAddress = QStringLiteral("STORESV");
  transfer::MDBDataSend(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(MDBDataSend):送信できませんでした(pelmo.dat)"));

  env_.c().FtpPassword = QStringLiteral("wrong");
  transfer::MDBDataSend(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(MDBDataSend):FTPサーバに接続できませんでした"));
}

// Files are gathered from several folders into one flat archive. Tidepost's Err.log goes in as a
// copy named CErr.log and JIDO's as JidoErr.log, so neither clashes with Pelmo2's Err.log, which
// keeps its name.
TEST_F(ArchiveSendTest, LogArchiveCollectsTheLogsSendsAndCleansUp) {
  Put(QStringLiteral("c:\\front\\Tidepost\\TidepostPro.ini"), "[FTP]\r\n");
  Put(QStringLiteral("c:\\front\\Tidepost\\Err.log"), "tidepost errors");
  Put(QStringLiteral("c:\\front\\Pelmo2\\Err.log"), "pelmo errors");  // named "pelmo2" in the list
  Put(QStringLiteral("C:\\OPOS\\VEV\\LOG\\VT100.LOG"), "terminal");
  Put(QStringLiteral("c:\\front\\Pelmo2\\ChashCanger_元金登録.Log"), "principal");
  Put(QStringLiteral("c:\\front\\Tidepost\\Haishin.log"), "delivery");
  Put(QStringLiteral("C:\\temp\\JIDO\\Err.log"), "jido errors");
  transfer::ErrLogSend(env_.c(), ftp_);

  EXPECT_EQ(Logged(), QStringList());
  const auto members = Members(Remote(QStringLiteral("logs/0000000123_log.lzh")));
  EXPECT_EQ(members, (std::map<QString, QByteArray>{
                         {QStringLiteral("TidepostPro.ini"), "[FTP]\r\n"},
                         {QStringLiteral("CErr.log"), "tidepost errors"},
                         {QStringLiteral("Err.log"), "pelmo errors"},
                         {QStringLiteral("VT100.LOG"), "terminal"},
                         {QStringLiteral("ChashCanger_元金登録.Log"), "principal"},
                         {QStringLiteral("Haishin.log"), "delivery"},
                         {QStringLiteral("JidoErr.log"), "jido errors"},
                     }));
  // After a successful upload, the local archive and both renamed copies are deleted, while the
  // original logs stay in place.
  EXPECT_FALSE(Exists(QStringLiteral("c:\\temp\\0000000123_log.lzh")));
  EXPECT_FALSE(Exists(QStringLiteral("c:\\front\\Tidepost\\CErr.log")));
  EXPECT_FALSE(Exists(QStringLiteral("C:\\temp\\JIDO\\JidoErr.log")));
  EXPECT_TRUE(Exists(QStringLiteral("c:\\front\\Tidepost\\Err.log")));
  EXPECT_TRUE(Exists(QStringLiteral("C:\\temp\\JIDO\\Err.log")));
}

// When Tidepost's Err.log is absent, no CErr.log copy is made, and the archive holds only the INI
// file.
TEST_F(ArchiveSendTest, LogArchiveWithoutTidepostErrLogHasNoCopy) {
  Put(QStringLiteral("c:\\front\\Tidepost\\TidepostPro.ini"), "ini");
  transfer::ErrLogSend(env_.c(), ftp_);
  EXPECT_EQ(Logged(), QStringList());
  const auto members = Members(Remote(QStringLiteral("logs/0000000123_log.lzh")));
  EXPECT_EQ(members, (std::map<QString, QByteArray>{{QStringLiteral("TidepostPro.ini"), "ini"}}));
}

TEST_F(ArchiveSendTest, LogArchiveFailures) {
  // No INI file: the archiver fails, nothing is sent, the copy goes.
  Put(QStringLiteral("c:\\front\\Tidepost\\Err.log"), "tidepost errors");
  transfer::ErrLogSend(env_.c(), ftp_);
  // Without TidepostPro.ini the archiver fails and no connection is made. The CErr.log copy is
  // still removed.
  EXPECT_EQ(Logged(), QStringList{QStringLiteral("TidepostPro(ErrLogSend):圧縮に失敗しました。")});
  EXPECT_FALSE(Connected());
  EXPECT_FALSE(Exists(QStringLiteral("c:\\front\\Tidepost\\CErr.log")));

  // A failed connection keeps the archive; the next run extends it.
  Put(QStringLiteral("c:\\front\\Tidepost\\TidepostPro.ini"), "ini");
  env_.c().FtpPassword = QStringLiteral("wrong");
  transfer::ErrLogSend(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(ErrLogSend):FTPサーバに接続できませんでした"));
  // After a failed login the archive stays in c:\temp for the next run to extend, but the copy is
  // removed.
  EXPECT_TRUE(Exists(QStringLiteral("c:\\temp\\0000000123_log.lzh")));
  EXPECT_FALSE(Exists(QStringLiteral("c:\\front\\Tidepost\\CErr.log")));

  // A failed upload (no logs folder on the server) still deletes the archive.
  env_.c().FtpPassword = server_->Password();
  QDir(Remote(QStringLiteral("logs"))).removeRecursively();
  QFile::remove(env_.c().MapPath(QStringLiteral("c:\\front\\Tidepost\\Err.log")));
  Put(QStringLiteral("c:\\front\\Tidepost\\Haishin.log"), "delivery");
  // Before the third run the kept archive holds two members. Err.log is deleted and Haishin.log
  // added, so the next run can only extend the archive with the new file.
  const auto kept = Members(env_.c().MapPath(QStringLiteral("c:\\temp\\0000000123_log.lzh")));
  EXPECT_EQ(kept.size(), 2u);  // INI and CErr.log from the run before
  transfer::ErrLogSend(env_.c(), ftp_);
  EXPECT_EQ(Logged().last(), QStringLiteral("TidepostPro(ErrLogSend):送信できませんでした"));
  // After a failed upload ErrLogSend deletes the archive, unlike MDBDataSend_LZH.
  EXPECT_FALSE(Exists(QStringLiteral("c:\\temp\\0000000123_log.lzh")));
  // One line for each of the three failing calls.
  EXPECT_EQ(Logged().size(), 3);
}

// The first run fails at login and leaves its archive. The second run adds Haishin.log, and
// CErr.log survives from the first run even though Err.log is gone by then.
TEST_F(ArchiveSendTest, ExtendedLogArchiveKeepsTheEarlierMembers) {
  Put(QStringLiteral("c:\\front\\Tidepost\\TidepostPro.ini"), "ini");
  Put(QStringLiteral("c:\\front\\Tidepost\\Err.log"), "first run");
  env_.c().FtpPassword = QStringLiteral("wrong");
  transfer::ErrLogSend(env_.c(), ftp_);
  QFile::remove(env_.c().MapPath(QStringLiteral("c:\\front\\Tidepost\\Err.log")));
  Put(QStringLiteral("c:\\front\\Tidepost\\Haishin.log"), "second run");
  env_.c().FtpPassword = server_->Password();
  transfer::ErrLogSend(env_.c(), ftp_);
  const auto members = Members(Remote(QStringLiteral("logs/0000000123_log.lzh")));
  EXPECT_EQ(members, (std::map<QString, QByteArray>{{QStringLiteral("TidepostPro.ini"), "ini"},
                                                    {QStringLiteral("CErr.log"), "first run"},
                                                    {QStringLiteral("Haishin.log"), "second run"}}));
}

TEST_F(ArchiveSendTest, ConnectionTestOpensAndClosesASession) {
  // FtpConnect takes its port from the client object, not from Common.
  ftp_.SetRemotePort(server_->Port());
  // A good login yields true, after which the session is closed and passive mode is left on. A
  // rejected password yields false and logs nothing.
  EXPECT_EQ(transfer::FtpConnect(env_.c(), ftp_, QStringLiteral("127.0.0.1"), server_->User(), server_->Password()),
            std::optional<bool>(true));
  EXPECT_EQ(ftp_.hFTP(), 0);
  EXPECT_TRUE(ftp_.PassiveFlag());
  EXPECT_EQ(server_->Commands().last(), QStringLiteral("QUIT"));
  EXPECT_EQ(transfer::FtpConnect(env_.c(), ftp_, QStringLiteral("127.0.0.1"), server_->User(), QStringLiteral("nope")),
            std::optional<bool>(false));
  EXPECT_EQ(Logged(), QStringList());
}

}  // namespace
