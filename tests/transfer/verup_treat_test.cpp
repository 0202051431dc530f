// The version-up against a real FTP server and the version-up database.

#include "transfer/verup.h"

#include "platform/ftp/mc_win_ftp.h"
#include "platform/sys/sys_name_lock.h"
#include "shell/log.h"
#include "transfer/verup_fixture.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The expected log texts after the line prefix, one for each program that was replaced
// successfully.
const QString kPrime = QStringLiteral("VerUpTreat:VerUp成功(Tideprime.exe)");
const QString kHall = QStringLiteral("VerUpTreat:VerUp成功(Tidehall.exe)");
const QString kPost = QStringLiteral("VerUpTreat:VerUp成功(Tidepost.exe)");
const QString kCti = QStringLiteral("VerUpTreat:VerUp成功(PelmoCTI.exe)");

class VerUpTreatTest : public tpt::VerUpFixture {
 protected:
  // Puts all four builds, with good signatures, in the default folder; only the CTI build's remote
  // name keeps its ".exe".
  void PublishAll() {
    Publish(QStringLiteral("Tideprime"), "new prime");
    Publish(QStringLiteral("Tidehall"), "new hall");
    Publish(QStringLiteral("PelmoCTI.exe"), "new cti");
    Publish(QStringLiteral("Tidepost"), "new post");
  }
  // The installed CTI program that the version-up starts: a script that
  // leaves a mark. Returns the path of the mark.
  QString InstallCtiStarter() {
    const QString started = Local(QStringLiteral("cti-started"));
    // MapPath turns the Windows-style install path into a path on this machine, where the
    // version-up looks for the program to start.
    const QString installed = c().MapPath(QStringLiteral("c:\\front\\Tidepost\\PelmoCTI.exe"));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(installed).absolutePath()));
    // The script touches the mark. The owner-execute permission is added after writing so that the
    // script can be started as a program.
    Write(installed, "#!/bin/sh\ntouch '" + QFile::encodeName(started) + "'\n");
    QFile::setPermissions(installed, QFile::permissions(installed) | QFile::ExeOwner);
    return started;
  }
  // Waits a little for the mark of the started CTI program.
  static bool Started(const QString& mark) {
    // Polls at most 500 times at 10 ms, which is about five seconds, and then reports whether the
    // mark exists.
    for (int i = 0; i < 500 && !QFileInfo::exists(mark); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return QFileInfo::exists(mark);
  }
  // A run that comes to its end leaves cnHead closed.
  void Run(const QString& kind, bool toTheEnd = true) {
    // A fresh FTP client for each run, so no connection state carries over between runs.
    ftp::McWinFTP ftp;
    transfer::VerUpTreat(c(), ftp, kind);
    // Tests whose run ends early on an error pass false, because cnHead may still be open.
    if (toTheEnd) {
      EXPECT_NE(c().cnHead.State(), 1);
    }
  }
};

TEST_F(VerUpTreatTest, KindInitLeavesTideprimeAloneAndCtiOffLeavesPelmoCti) {
  PublishAll();
  // All four flags are 1. With INIT, the first flag's build is neither replaced nor downloaded as
  // .new, and with CtiFlg "0" the CTI program is left as well.
  AddRow("'1'", "'1'", "'1'", "'1'");
  WriteLocal(QStringLiteral("Tideprime.exe"), "old prime");
  WriteLocal(QStringLiteral("Tidehall.exe"), "old hall");
  WriteLocal(QStringLiteral("PelmoCTI.exe"), "old cti");
  c().CtiFlg = QStringLiteral("0");

  Run(QStringLiteral("INIT"));

  EXPECT_EQ(ReadLocal(QStringLiteral("Tideprime.exe")), "old prime");
  EXPECT_FALSE(LocalExists(QStringLiteral("Tideprime.new")));
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.exe")), "new hall");
  EXPECT_EQ(ReadLocal(QStringLiteral("PelmoCTI.exe")), "old cti");
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "new post");
  // A flag whose build was skipped keeps "1", while each successful replacement turns its flag
  // into "2".
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG1")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG2")).ToString(), QStringLiteral("2"));
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG3")).ToString(), QStringLiteral("2"));
  EXPECT_EQ(Column(QStringLiteral("CTIFLG")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(LogTexts(), (QStringList{kHall, kPost}));
}

TEST_F(VerUpTreatTest, KindMainLeavesTidehallAlone) {
  PublishAll();
  // The third flag is 0. With MAIN the second build is skipped and its flag stays "1", so only the
  // first build is downloaded.
  AddRow("'1'", "'1'", "'0'", "'1'");
  Run(QStringLiteral("MAIN"));
  EXPECT_EQ(ReadLocal(QStringLiteral("Tideprime.exe")), "new prime");
  EXPECT_FALSE(LocalExists(QStringLiteral("Tidehall.exe")));
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG2")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(LogTexts(), QStringList{kPrime});
}

TEST_F(VerUpTreatTest, OnlyTheFlagOneLeadsToADownload) {
  PublishAll();
  AddRow("'2'", "'0'", "Null", "'1'");
  // The command record is cleared first, so the missing RETR shows that this run retrieved
  // nothing.
  server_.ClearCommands();
  Run(QString());
  for (const char* base : {"Tideprime", "Tidehall", "Tidepost"}) {
    EXPECT_FALSE(LocalExists(QString::fromLatin1(base) + QStringLiteral(".exe"))) << base;
    EXPECT_FALSE(LocalExists(QString::fromLatin1(base) + QStringLiteral(".new"))) << base;
  }
  EXPECT_FALSE(server_.Commands().contains(QStringLiteral("RETR")));
  EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
  // Only flag "1" leads to a download: "2", "0" and Null lead to none, and the Null flag is left
  // Null.
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG3")), db::Value());
}

TEST_F(VerUpTreatTest, GenerationsOfTheOldExecutableAreKept) {
  PublishAll();
  AddRow("'0'", "'1'", "'1'", "'0'");
  // Before the run the folder holds an executable and two older generations, so the rotation of
  // all three can be checked.
  WriteLocal(QStringLiteral("Tidehall.exe"), "hall v2");
  WriteLocal(QStringLiteral("Tidehall.bk1"), "hall v1");
  WriteLocal(QStringLiteral("Tidehall.bk2"), "hall v0");
  Run(QString());

  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.exe")), "new hall");
  // Each generation moves down one step: .exe becomes .bk1 and .bk1 becomes .bk2, while the old
  // .bk2 content is dropped. The download stays as .new, and the new .exe is marked executable.
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.bk1")), "hall v2");
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.bk2")), "hall v1");
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.new")), "new hall");
  EXPECT_TRUE(QFileInfo(Local(QStringLiteral("Tidehall.exe"))).isExecutable());

  // A first update: no executable and no .bk1 yet.
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "new post");
  // Without an executable to move, no backup files are made.
  EXPECT_FALSE(LocalExists(QStringLiteral("Tidepost.bk1")));
  EXPECT_FALSE(LocalExists(QStringLiteral("Tidepost.bk2")));
  EXPECT_EQ(LogTexts(), (QStringList{kHall, kPost}));
}

TEST_F(VerUpTreatTest, ABuildWithoutAValidSignatureIsAFailedDownload) {
  // One build has no signature and one is signed with another key; the third has a good signature
  // and is still installed in the same run.
  Publish(QStringLiteral("Tideprime"), "unsigned prime", Sig::None);
  Publish(QStringLiteral("Tidehall"), "forged hall", Sig::OtherKey);
  Publish(QStringLiteral("Tidepost"), "new post");
  AddRow("'1'", "'1'", "'1'", "'0'");
  WriteLocal(QStringLiteral("Tideprime.exe"), "old prime");
  WriteLocal(QStringLiteral("Tidehall.exe"), "old hall");
  Run(QString());

  EXPECT_EQ(ReadLocal(QStringLiteral("Tideprime.exe")), "old prime");
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidehall.exe")), "old hall");
  // A rejected build leaves no backup, no .new and no signature file behind, and the old
  // executable stays in place.
  for (const char* name : {"Tideprime.bk1", "Tideprime.new", "Tidehall.bk1", "Tidehall.new", "Tidehall.new.sig"})
    EXPECT_FALSE(LocalExists(QString::fromLatin1(name))) << name;
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "new post");
  // The rejected builds keep flag "1" so that a later run tries them again; only the third build's
  // flag becomes "2".
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG1")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG2")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG3")).ToString(), QStringLiteral("2"));
  EXPECT_EQ(LogTexts(), (QStringList{QStringLiteral("VerUpTreat:更新できませんでした(Tideprime.exe)"),
                                     QStringLiteral("VerUpTreat:更新できませんでした(Tidehall.exe)"), kPost}));
}

TEST_F(VerUpTreatTest, WithoutAPublicKeyNothingIsReplaced) {
  PublishAll();
  AddRow("'1'", "'0'", "'0'", "'0'");
  // With no public key no signature can be checked, so the download counts as failed and no
  // executable is written.
  c().Settings.SignaturePublicKey.clear();
  Run(QString());
  EXPECT_FALSE(LocalExists(QStringLiteral("Tideprime.exe")));
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:更新できませんでした(Tideprime.exe)")});
}

TEST_F(VerUpTreatTest, TheAlternativeServerTakesItsBuildsFromItsOwnFolder) {
  // Setting the alternative host to the default host makes the test server answer; the build is
  // then read from that server's own folder instead of kFolder.
  c().Settings.AltUpdateFtpHost = c().Settings.DefaultFtpHost;
  Publish(QStringLiteral("Tidepost"), "alt post", Sig::Good, QStringLiteral("anon_ftp/pub/PRO_NEW/"));
  AddRow("'0'", "'0'", "'1'", "'0'");
  Run(QString());
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "alt post");
}

TEST_F(VerUpTreatTest, EmptyFtpColumnsMeanTheDefaultServer) {
  PublishAll();
  // One of the row's FTP columns is empty, so the default server is used instead of the host named
  // in the row.
  AddRow("'0'", "'0'", "'1'", "'0'", QString(), QStringLiteral("'127.0.0.9', '', 'secret'"));
  Run(QString());
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "new post");
}

TEST_F(VerUpTreatTest, TheRowsOwnServerIsUsedWhenAllItsColumnsAreSet) {
  // The row's server on port 21 with the row's account. The server's name is
  // one the FTP client refuses before connecting, so whatever listens on this
  // machine's port 21 plays no part.
  PublishAll();
  // With all three columns set, the client gets the row's host, port 21 and the row's account. The
  // connection fails and is logged once, without the password.
  AddRow("'1'", "'1'", "'1'", "'1'", QString(), QStringLiteral("'row server', 'rowuser', 'row-Secret-7'"));
  ftp::McWinFTP ftp;
  transfer::VerUpTreat(c(), ftp, QString());

  EXPECT_EQ(ftp.RemoteHost(), QStringLiteral("row server"));
  EXPECT_EQ(ftp.RemotePort(), 21);
  EXPECT_EQ(ftp.User(), QStringLiteral("rowuser"));
  EXPECT_EQ(ftp.Password(), QStringLiteral("row-Secret-7"));
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:FTPサーバに接続できませんでした")});
  // The row's password appears in no log line.
  for (const QString& line : env_.LogLines()) EXPECT_FALSE(line.contains(QStringLiteral("row-Secret-7")));
}

TEST_F(VerUpTreatTest, WithoutAConnectionVersionsAndDatesAreStillWritten) {
  // The default server on a port where nobody listens: nothing is replaced,
  // the QuillorTreat files stay, the flags stay "1".
  tpt::RefusingPort port;
  ASSERT_GT(port.Port(), 0);
  // The port refuses connections, so nothing is downloaded, yet the run still writes the versions
  // and dates.
  c().FtpPort = QString::number(port.Port());
  PublishAll();
  AddRow("'1'", "'1'", "'1'", "'1'");
  WriteLocal(QStringLiteral("Tidepost.exe"), "no version note");
  WriteLocal(QStringLiteral("QuillorTreat.exe"), "q");
  Run(QString());

  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:FTPサーバに接続できませんでした")});
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "no version note");
  EXPECT_FALSE(LocalExists(QStringLiteral("Tidehall.exe")));
  EXPECT_TRUE(LocalExists(QStringLiteral("QuillorTreat.exe")));
  // The flag stays "1". The version column stays Null because the file holds no version, but its
  // date column is written.
  EXPECT_EQ(Column(QStringLiteral("TPVerFLG3")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(Column(QStringLiteral("TPVer3")), db::Value());
  EXPECT_FALSE(Column(QStringLiteral("TPVer3_更新日")).IsNull());
  EXPECT_FALSE(Column(QStringLiteral("Quillor_更新日")).IsNull());
}

TEST_F(VerUpTreatTest, AnFtpPortBeyondThirtyTwoBitsEndsTheOperation) {
  // The port number does not fit in 32 bits. The run stops with the overflow message before any
  // date is written, so it is started with toTheEnd set to false.
  c().FtpPort = QStringLiteral("99999999999");
  AddRow("'0'", "'0'", "'1'", "'0'");
  Run(QString(), /*toTheEnd=*/false);
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:オーバーフローしました。 ")});
  EXPECT_TRUE(Column(QStringLiteral("TPVer3_更新日")).IsNull());
}

TEST_F(VerUpTreatTest, VersionsAndDatesAreWrittenNullForMissingFiles) {
  // The test binary itself serves as a published build, because FileVerGet finds a version in it.
  QFile self(QStringLiteral("/proc/self/exe"));
  ASSERT_TRUE(self.open(QIODevice::ReadOnly));
  Publish(QStringLiteral("Tidehall"), self.readAll());
  AddRow("'0'", "'1'", "'0'", "'0'");
  WriteLocal(QStringLiteral("Tideprime.exe"), "no version note");
  // These files exist in all four forms before the run, and the run removes every one of them.
  for (const char* ext : {".exe", ".new", ".bk1", ".bk2"})
    WriteLocal(QStringLiteral("QuillorTreat") + QString::fromLatin1(ext), "q");
  // Values set before the run, which show that the columns of missing files are overwritten with
  // Null.
  VersionDb().Execute(QStringLiteral("update バージョン管理テーブル set TPVer3 = '9.9.9', CTI_更新日 = '2020/01/01'"));
  Run(QString());

  const QString exe = Local(QStringLiteral("Tidehall.exe"));
  const QString version = shell::FileVerGet(exe);
  ASSERT_FALSE(version.isEmpty());
  EXPECT_EQ(Column(QStringLiteral("TPVer2")).ToString(), version);
  // The format used for the date comparison, which is precise to the second.
  const QString form = QStringLiteral("yyyy/MM/dd H:mm:ss");
  EXPECT_EQ(Column(QStringLiteral("TPVer2_更新日")).ToDateTime().toString(form),
            QFileInfo(exe).lastModified().toString(form));
  // A file without a version gets a Null version but still gets its date.
  EXPECT_EQ(Column(QStringLiteral("TPVer1")), db::Value());  // a file without version
  EXPECT_FALSE(Column(QStringLiteral("TPVer1_更新日")).IsNull());
  // Programs with no local file get Null in both the version and the date column, including the
  // values set before the run.
  for (const char* col : {"TPVer3", "CTI", "TPVer3_更新日", "CTI_更新日", "Quillor_更新日"})
    EXPECT_EQ(Column(QString::fromUtf8(col)), db::Value()) << col;
  for (const char* ext : {".exe", ".new", ".bk1", ".bk2"})
    EXPECT_FALSE(LocalExists(QStringLiteral("QuillorTreat") + QString::fromLatin1(ext))) << ext;
}

TEST_F(VerUpTreatTest, TheCtiProgramIsEndedAndReplaced) {
  // A running program named for the CTI program.
  tpt::CtiProcessLock lock;
  if (tpt::CtiProcessLock::OtherCtiRunning()) GTEST_SKIP() << "a PelmoCTI.exe runs on this machine";
  // A running process with the CTI program's name, which the version-up is expected to kill before
  // it replaces the file.
  tpt::NamedProcess running(QStringLiteral("PelmoCTI.exe"));
  ASSERT_GT(running.Pid(), 0);
  // The installed CTI program, started again after the replacement: here a
  // script that leaves a mark.
  const QString started = InstallCtiStarter();

  PublishAll();
  // The flag has a leading space and still counts as 1 because it goes through a numeric
  // conversion; the empty flag in a later test fails that conversion.
  AddRow("'0'", "'0'", "'1'", "' 1'");
  c().CtiFlg = QStringLiteral("1");
  WriteLocal(QStringLiteral("PelmoCTI.exe"), "old cti");
  Run(QString());

  int code = 0;
  // The old process was killed with SIGKILL. The installed program was started again, the old file
  // moved to .bk1, CTIFLG became "2" and the third build was also replaced.
  ASSERT_TRUE(running.EndsWithin(5000, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_TRUE(Started(started));
  EXPECT_EQ(ReadLocal(QStringLiteral("PelmoCTI.exe")), "new cti");
  EXPECT_EQ(ReadLocal(QStringLiteral("PelmoCTI.bk1")), "old cti");
  EXPECT_EQ(Column(QStringLiteral("CTIFLG")).ToString(), QStringLiteral("2"));
  EXPECT_EQ(ReadLocal(QStringLiteral("Tidepost.exe")), "new post");
  EXPECT_EQ(LogTexts(), (QStringList{kCti, kPost}));
}

TEST_F(VerUpTreatTest, AFailedCtiDownloadStartsTheInstalledProgramAgain) {
  tpt::CtiProcessLock lock;
  if (tpt::CtiProcessLock::OtherCtiRunning()) GTEST_SKIP() << "a PelmoCTI.exe runs on this machine";
  tpt::NamedProcess running(QStringLiteral("PelmoCTI.exe"));
  ASSERT_GT(running.Pid(), 0);
  const QString started = InstallCtiStarter();

  // The CTI build is signed with another key, so its download fails after the running program has
  // already been ended.
  Publish(QStringLiteral("PelmoCTI.exe"), "forged cti", Sig::OtherKey);
  AddRow("'0'", "'0'", "'0'", "'1'");
  c().CtiFlg = QStringLiteral("1");
  WriteLocal(QStringLiteral("PelmoCTI.exe"), "old cti");
  Run(QString());

  int code = 0;
  ASSERT_TRUE(running.EndsWithin(5000, &code));
  EXPECT_TRUE(Started(started));
  // The failed download keeps the old file and leaves CTIFLG at "1", but the installed program is
  // still started again.
  EXPECT_EQ(ReadLocal(QStringLiteral("PelmoCTI.exe")), "old cti");
  EXPECT_EQ(Column(QStringLiteral("CTIFLG")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:更新できませんでした(PelmoCTI.exe)")});
}

TEST_F(VerUpTreatTest, ACtiFlagThatIsNotANumberEndsTheOperation) {
  PublishAll();
  // An empty CTIFLG fails the numeric conversion, so the run stops before the third build is
  // downloaded. The logged message names the remote path of the CTI build.
  AddRow("'0'", "'0'", "'1'", "''");
  c().CtiFlg = QStringLiteral("1");
  Run(QString(), /*toTheEnd=*/false);
  EXPECT_FALSE(LocalExists(QStringLiteral("Tidepost.exe")));
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("VerUpTreat:型が一致しません。 VerUpTreat:PRO_NEW_Win7/PelmoCTI.exe")});
}

TEST_F(VerUpTreatTest, WithoutTheVersionDatabaseTheErrorIsLoggedWithoutPasswords) {
  // Deleting the version database's file makes the run fail at its first access to the database.
  QFile::remove(env_.ServerFolder() + QStringLiteral("/バージョンアップ管理.sqlite"));
  ftp::McWinFTP ftp;
  transfer::VerUpTreat(c(), ftp, QString());
  const QStringList lines = env_.LogLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().contains(QStringLiteral("VerUpTreat:"))) << lines.last().toStdString();
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(c().Settings.VersionUpPassword)) << line.toStdString();
    EXPECT_FALSE(line.contains(server_.Password())) << line.toStdString();
  }
  // The client's hFTP stays 0, so no FTP session was opened before the failure.
  EXPECT_EQ(ftp.hFTP(), 0);
}

}  // namespace
