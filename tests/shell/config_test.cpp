/*
 * Tests the shell's shared state and its settings files. A fresh Common has the program name and a
 * window whose calls do nothing, and its connections map Windows paths under the test root and
 * take Now() from the test clock. The ini readers fall back to defaults, decode CP932 and cut long
 * text to 255 characters. Flag writes change one key and leave the rest of the file as it was.
 * T_HensuGet reads 変数テーブル for the current store and logs its failures.
 */
#include "shell/config.h"
#include "shell/sql_literal.h"

#include "support/env.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using tpt::Env;

// An ASSERT inside a void helper only returns from the helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as empty bytes.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StateTest, FreshStateHasTheProgramAndAWindowThatDoesNothing) {
  shell::Common c;
  ASSERT_NE(c.ui, nullptr);
  c.ui->DoEvents();
  c.ui->MessageBox("x", "y", shell::MsgIcon::Critical);
  EXPECT_EQ(c.ProgramName, "test_shell");
  EXPECT_FALSE(c.ProgramFolder.isEmpty());
  EXPECT_TRUE(c.StoreCode.isEmpty());
  EXPECT_EQ(c.AngoCode, 0);
  EXPECT_NE(c.ango, nullptr);
  EXPECT_EQ(c.cnLocal.State(), 0);
  EXPECT_LE(qAbs(c.Now().secsTo(QDateTime::currentDateTime())), 5);
  // StoreDb is cnLocal until a store SQL address is set, then cnStore.
  EXPECT_EQ(&c.StoreDb(), &c.cnLocal);
  c.StoreSqlAddress = "192.0.2.5";
  EXPECT_EQ(&c.StoreDb(), &c.cnStore);
}

TEST(StateTest, WiredConnectionsMapPathsAndUseTheClock) {
  Env env;
  env.CreateStoreFile();
  env.OpenLocal();  // c:\front\Pelmo.mdb, opened through the drive-root mapping
  // The mapping finds the real file even though the case of the asked path differs.
  EXPECT_EQ(env.c().MapPath("C:\\FRONT\\pelmo.MDB"), env.Root() + "/front/Pelmo.mdb");
  // SQL Now() on the connection returns the test clock, not the system time.
  env.SetNow(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
  const db::Recordset rs = env.c().cnLocal.Execute("SELECT Now() AS T");
  EXPECT_EQ(rs.Fields("T").ToDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
}

TEST(ConfigTest, EveryKeyTakesItsDefaultWithoutTheFile) {
  Env env;
  shell::Common& c = env.c();
  // Both SQL addresses fall back to this directory address when the ini gives none.
  c.Settings.DirectoryAddress = "192.0.2.1";
  shell::ReadIniBasics(c);
  shell::ReadIniSqlAddresses(c);
  EXPECT_EQ(c.IniCycle, 15);
  EXPECT_EQ(c.IniConKind, 0);
  EXPECT_EQ(c.IniRetCnt, 3);
  EXPECT_EQ(c.IniWakeTime, 5);
  EXPECT_EQ(c.IniConDial, "");
  EXPECT_EQ(c.SqlAddress, "192.0.2.1");
  EXPECT_EQ(c.SqlAddress2, "192.0.2.1");
}

TEST(ConfigTest, KeysFromAShiftJisFileWithTheTextCut) {
  Env env;
  shell::Common& c = env.c();
  // CP932: ConDial=ダイヤル followed by 300 'x'; the rest in another case.
  WriteFile(c.IniFile, "[INIT]\r\ncycle=30\r\nRetCnt = 7 \r\n[network]\r\nConKind=1\r\nConDial=\x83\x5f\x83\x43\x83\x84\x83\x8b" +
                           QByteArray(300, 'x') + "\r\n[Wake]\r\nWakeTime=2\r\n[SqlServer]\r\nAddress=10.1.1.1\r\n");
  shell::ReadIniBasics(c);
  shell::ReadIniSqlAddresses(c);
  EXPECT_EQ(c.IniCycle, 30);
  EXPECT_EQ(c.IniRetCnt, 7);
  EXPECT_EQ(c.IniConKind, 1);
  EXPECT_EQ(c.IniWakeTime, 2);
  EXPECT_EQ(c.IniConDial.size(), 255);
  EXPECT_TRUE(c.IniConDial.startsWith(QString::fromUtf8("ダイヤルxxx")));
  EXPECT_EQ(c.SqlAddress, "10.1.1.1");
  EXPECT_EQ(c.SqlAddress2, env.ServerAddress());  // ADDRESS2 missing: the directory address
}

TEST(ConfigTest, FlagWritesKeepTheRestOfTheFile) {
  Env env;
  shell::Common& c = env.c();
  WriteFile(c.ErrIniFile, "[Wake]\r\nHandSend=1\r\nErrSts=1\r\n[Other]\r\nPath=c:\\front\r\n");
  // Only the ErrSts value changes; the other keys, sections and CRLF endings stay byte for byte.
  shell::ErrStsSet(c, 0);
  EXPECT_EQ(ReadFile(c.ErrIniFile), "[Wake]\r\nHandSend=1\r\nErrSts=0\r\n[Other]\r\nPath=c:\\front\r\n");

  WriteFile(c.IniFile, "[Init]\r\nCycle=15\r\n");
  shell::WakeInitSet(c, 1);
  // A missing section is added at the end after a blank line.
  EXPECT_EQ(ReadFile(c.IniFile), "[Init]\r\nCycle=15\r\n\r\n[Wake]\r\nWakeInit=1\r\n");

  // A folder that does not exist makes the write throw ProfileWriteError.
  c.ErrIniFile = env.Root() + "/missing/TidepostPro_err.ini";
  EXPECT_THROW(shell::ErrStsSet(c, 1), shell::ProfileWriteError);
}

TEST(ConfigTest, VariablesReadAsTextNullAndMissingAsEmpty) {
  Env env;
  env.CreateStoreFile();
  {
    db::Connection store = env.OpenStoreFile();
    for (const char* row : {"'0000012345', '90015', NULL", "'0000012345', '90014', '1'",
                            "'0000099999', '90004', '1'", "'0000012345', '90071', 'it''s'"})
      store.Execute(QStringLiteral("INSERT INTO 変数テーブル (会員番号, コード, 変数) VALUES (%1)").arg(row));
  }
  env.OpenLocal();
  shell::Common& c = env.c();
  c.StoreCode = "0000012345";
  // Starts stale to show that each call overwrites v, even when no row is found.
  QString v = "stale";
  EXPECT_TRUE(shell::T_HensuGet(c, "90014", v));
  EXPECT_EQ(v, "1");
  EXPECT_TRUE(shell::T_HensuGet(c, "90015", v));
  EXPECT_EQ(v, "");
  EXPECT_TRUE(shell::T_HensuGet(c, "90004", v));  // another store's row
  EXPECT_EQ(v, "");
  EXPECT_TRUE(shell::T_HensuGet(c, "90071", v));
  EXPECT_EQ(v, "it's");
  EXPECT_TRUE(shell::T_HensuGet(c, "9'0", v));  // the code is a literal, never SQL
  EXPECT_EQ(v, "");
  EXPECT_TRUE(env.LogLines().isEmpty());
}

TEST(ConfigTest, VariableReadErrorIsLogged) {
  Env env;
  shell::Common& c = env.c();
  c.StoreCode = "0000012345";
  QString v = "stale";
  // Failure returns false, empties v and logs one line naming the function and the table.
  EXPECT_FALSE(shell::T_HensuGet(c, "90014", v));  // cnLocal not open
  EXPECT_EQ(v, "");
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("TidepostPro(T_HensuGet):")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains("変数テーブル")) << lines[0].toStdString();
}

}  // namespace
