/*
 * Exercises the logging routines. LogSet prefixes a message with the long date, time and program
 * version, rewrites the caller's text the way SqlStrCnv does, writes it as a UTF-8 CRLF line to
 * err.log and, when the head office connection is open, inserts a row into ログテーブル. FileVerGet
 * reads the version note from an ELF file, so the prefix depends on the program file in the
 * folder. TreatLogSet, ErrLogDel and HaishinLogSet cover the run-status row, removal of old logs
 * and the separate distribution log.
 */
#include "shell/log.h"

#include "support/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using tpt::Env;

// 2024/04/01 10:00:00 in the long date and time forms, without a version.
const char* const kPrefix = "2024年4月1日10:00:00() - ";

// Reads the log rows over a separate connection to TESTHQ, so the check does not go through
// env.c().
db::Recordset LogRows(Env& env) {
  db::Connection head = env.OpenServer("TESTHQ");
  return head.Execute("SELECT TEN_CODE, TEN_NAME, LOG_TIME, LOG_MES FROM ログテーブル");
}

TEST(SqlStrCnvTest, DoublesApostrophesAndDropsLineBreaks) {
  static const char raw[] = "it's\r\na\0b\n'";  // with a NUL inside: give the length
  QString t = QString::fromUtf8(raw, sizeof raw - 1);
  ASSERT_EQ(t.size(), 11);
  // SqlStrCnv rewrites its argument in place and returns the same text: CR, LF and the NUL are
  // removed and each apostrophe doubles, so 11 characters become 9.
  const QString r = shell::SqlStrCnv(t);
  EXPECT_EQ(t, "it''sab''");
  EXPECT_EQ(r, t);
  EXPECT_EQ(shell::SqlStrCnv(QStringLiteral("''")), "''''");
  EXPECT_EQ(shell::SqlStrCnv(QString()), "");
}

TEST(LogTest, FileLineAndHeadOfficeRow) {
  Env env;
  env.CreateHead();
  env.OpenHead();
  env.c().StoreCode = "0000012345";
  env.c().StoreName = "O'Hara 店";
  env.SetNow(QDateTime(QDate(2024, 11, 5), QTime(9, 3, 7)));

  QString text = "O'Brien\r\nの復元開始";
  // LogSet rewrites text into the finished file line: the prefix is added, the CRLF is dropped and
  // the apostrophe is doubled.
  shell::LogSet(env.c(), text, "NO");
  const QString line = "2024年11月5日9:03:07() - O''Brienの復元開始";
  EXPECT_EQ(text, line);
  EXPECT_EQ(env.LogLines(), QStringList{line});

  db::Recordset rs = LogRows(env);
  ASSERT_EQ(rs.RecordCount(), 1);
  // TEN_CODE keeps the last six digits of StoreCode, and the stored name and message carry single
  // apostrophes, unlike the file line.
  EXPECT_EQ(rs.Fields("TEN_CODE").ToString(), "012345");
  EXPECT_EQ(rs.Fields("TEN_NAME").ToString(), "O'Hara 店");
  EXPECT_EQ(rs.Fields("LOG_TIME").ToDateTime(), QDateTime(QDate(2024, 11, 5), QTime(9, 3, 7)));
  EXPECT_EQ(rs.Fields("LOG_MES").ToString(), "2024年11月5日9:03:07() - O'Brienの復元開始");

  // The same variable again: the first finished line stands behind the new prefix.
  shell::LogSet(env.c(), text, "YES");
  // The earlier O''Brien doubles again to O''''Brien.
  EXPECT_EQ(text, "2024年11月5日9:03:07() - 2024年11月5日9:03:07() - O''''Brienの復元開始");
  EXPECT_EQ(env.LogLines().value(1), text);
}

TEST(LogTest, WithoutHeadOfficeOnlyTheFileLine) {
  Env env;
  env.CreateHead();
  shell::LogSet(env.c(), QStringLiteral("起動"), "NO");  // never opened
  env.OpenHead();
  env.c().cnHead.Close();
  shell::LogSet(env.c(), QStringLiteral("終了"), "NO");  // closed again
  env.OpenHead();
  // Makes the insert into ログテーブル fail; LogSet still writes the file line and carries on.
  env.c().cnHead.InjectFault("ログテーブル", 1, 1, db::FaultKind::GeneralFailure);
  shell::LogSet(env.c(), QStringLiteral("拒否"), "NO");  // the insert fails
  EXPECT_EQ(env.LogLines(), (QStringList{QString::fromUtf8(kPrefix) + "起動", QString::fromUtf8(kPrefix) + "終了",
                                         QString::fromUtf8(kPrefix) + "拒否"}));
  // None of the three attempts leaves a row at the head office.
  EXPECT_EQ(LogRows(env).RecordCount(), 0);
}

TEST(LogTest, FileIsUtf8WithCrLf) {
  Env env;
  shell::LogSet(env.c(), QStringLiteral("一"), "NO");
  shell::LogSet(env.c(), QStringLiteral("二"), "NO");
  QFile f(QDir(env.ProgramFolder()).filePath("err.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each line ends in CR LF, and the bytes are the UTF-8 text with nothing written ahead of the
  // first prefix.
  EXPECT_EQ(f.readAll(), (QByteArray(kPrefix) + "一\r\n" + kPrefix + "二\r\n"));
}

TEST(LogTest, UnwritableLogFileDoesNotStopTheCaller) {
  Env env;
  // err.log is a folder: the file cannot be opened.
  ASSERT_TRUE(QDir().mkpath(QDir(env.ProgramFolder()).filePath("err.log")));
  env.CreateHead();
  env.OpenHead();
  QString text = QStringLiteral("続行");
  // With err.log unopenable, the finished line goes to standard error instead, and the head office
  // row is still inserted.
  testing::internal::CaptureStderr();
  shell::LogSet(env.c(), text, "YES");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(QString(QString::fromUtf8(kPrefix) + "続行").toStdString()), std::string::npos) << err;
  EXPECT_EQ(LogRows(env).RecordCount(), 1);
}

TEST(LogTest, HandlerLineAndHaishinLog) {
  Env env;
  // LogHandler joins ProgramName, the routine tag, the message and the SQL text into one err.log
  // line.
  shell::LogHandler(env.c(), "(KintaiCollect):", "時間切れになりました。", " SELECT 1");
  EXPECT_EQ(env.LogLines(),
            QStringList{QString::fromUtf8(kPrefix) + "TidepostPro(KintaiCollect):時間切れになりました。 SELECT 1"});

  QString text = "配信'開始";
  // HaishinLogSet prefixes the text and doubles its apostrophes like LogSet, but writes to
  // Haishin.log, leaving err.log at its one line.
  shell::HaishinLogSet(env.c(), text);
  EXPECT_EQ(text, QString::fromUtf8(kPrefix) + "配信''開始");
  QFile f(QDir(env.ProgramFolder()).filePath("Haishin.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), text + "\r\n");
  EXPECT_EQ(env.LogLines().size(), 1);
}

TEST(LogTest, PrefixCarriesTheProgramVersion) {
  Env env;
  // The program's file in its folder: this test program, which carries the note.
  ASSERT_TRUE(QFile::copy(QFile::symLinkTarget("/proc/self/exe"),
                          QDir(env.ProgramFolder()).filePath("TidepostPro")));
  // The version in the prefix is the one FileVerGet reads from this program, placed between the
  // parentheses.
  const QString version = shell::FileVerGet("/proc/self/exe");
  EXPECT_EQ(shell::LogLinePrefix(env.c(), QDateTime(QDate(2025, 1, 31), QTime(23, 59, 0))),
            "2025年1月31日23:59:00(" + version + ") - ");
}

TEST(FileVerGetTest, OwnProgramAndFilesWithoutTheNote) {
  // The build stamps the project version 1.0.0.1: major, minor and the fourth number.
  EXPECT_EQ(shell::FileVerGet("/proc/self/exe"), "1.0.1");
  tpt::TempDir tmp;
  QFile text(tmp.File("plain.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  // The file starts with the ELF magic bytes yet is not an ELF file, so FileVerGet answers with an
  // empty string, as it does for a missing file.
  text.write("\x7f" "ELF but not really");
  text.close();
  EXPECT_EQ(shell::FileVerGet(tmp.File("plain.txt")), "");
  EXPECT_EQ(shell::FileVerGet(tmp.File("missing.exe")), "");
  // An ELF file of the system without our note.
  EXPECT_EQ(shell::FileVerGet("/bin/sh"), "");
}

TEST(FileVerGetTest, StrippedProgramKeepsItsVersion) {
  // The Debian package ships the program stripped of symbols and debug data.
  const QString strip = QStandardPaths::findExecutable("strip");
  if (strip.isEmpty()) GTEST_SKIP() << "no strip on this machine";
  tpt::TempDir tmp;
  const QString copy = tmp.File("TidepostPro");
  ASSERT_TRUE(QFile::copy(QFile::symLinkTarget("/proc/self/exe"), copy));
  QProcess p;
  p.start(strip, {copy});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // Confirms that strip really removed data, so the version note has to live outside the symbol
  // and debug sections to be found.
  ASSERT_LT(QFileInfo(copy).size(), QFileInfo(QFile::symLinkTarget("/proc/self/exe")).size());
  EXPECT_EQ(shell::FileVerGet(copy), "1.0.1");
}

TEST(TreatLogSetTest, CreatesThenUpdatesTheRunStatusRow) {
  Env env;
  env.CreateHead();
  env.OpenHead();
  env.c().StoreCode = "0000012345";
  // TreatLogSet returns an empty string on success and keeps the name in TreatName as given,
  // apostrophe included.
  EXPECT_EQ(shell::TreatLogSet(env.c(), "売上'データ"), "");
  EXPECT_EQ(env.c().TreatName, "売上'データ");

  env.SetNow(QDateTime(QDate(2024, 4, 1), QTime(10, 5, 30)));
  // The second call updates the same 処理中テーブル row, so only one row remains, holding the later name
  // and start time.
  shell::TreatLogSet(env.c(), "顧客データ");
  db::Connection head = env.OpenServer("TESTHQ");
  db::Recordset rs = head.Execute("SELECT [ID], 名称, 開始日時 FROM 処理中テーブル");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields("ID").ToString(), "0000012345");
  EXPECT_EQ(rs.Fields("名称").ToString(), "顧客データ");
  EXPECT_EQ(rs.Fields("開始日時").ToDateTime(), QDateTime(QDate(2024, 4, 1), QTime(10, 5, 30)));
  EXPECT_TRUE(env.LogLines().isEmpty());
}

TEST(TreatLogSetTest, ErrorIsLoggedAndSwallowed) {
  Env env;
  env.c().StoreCode = "0000012345";
  EXPECT_EQ(shell::TreatLogSet(env.c(), "売上データ"), "");  // head office never opened
  EXPECT_EQ(env.c().TreatName, "売上データ");
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  // The failure is logged under TreatLogSet's tag and not thrown; the name is still kept.
  EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(kPrefix) + "TidepostPro(TreatLogSet):")) << lines[0].toStdString();
}

TEST(ErrLogDelTest, DeletesBothLogsWhatEverTheirCase) {
  Env env;
  const QString a = env.Root() + "/front/Tidepost/err.log";
  const QString b = env.Root() + "/front/pelmo2/ERR.LOG";
  // err.log and ERR.LOG sit in folders whose names differ in case, and both are found and deleted.
  for (const QString& p : {a, b}) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  shell::ErrLogDel(env.c());
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFile::exists(b));
  shell::ErrLogDel(env.c());  // nothing left: no error
  EXPECT_TRUE(env.LogLines().isEmpty());
}

TEST(ErrLogDelTest, FailureIsLoggedAndEndsIt) {
  Env env;
  // A folder in place of the first log cannot be deleted as a file.
  ASSERT_TRUE(QDir().mkpath(env.Root() + "/front/Tidepost/Err.Log/x"));
  const QString second = env.Root() + "/front/Pelmo2/Err.Log";
  QDir().mkpath(QFileInfo(second).absolutePath());
  QFile f(second);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Deleting the folder named Err.Log fails first, so the second log is left in place and one line
  // is logged.
  shell::ErrLogDel(env.c());
  EXPECT_TRUE(QFile::exists(second));
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("TidepostPro(ErrLogDel):")) << lines[0].toStdString();
}

}  // namespace
