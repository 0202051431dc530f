// Start-up.

#include "conn_test_support.h"
#include "platform/db/db_error.h"
#include "platform/profile/profile.h"
#include "platform/sys/ras_dial.h"
#include "shell/init.h"
#include "shell/sql_literal.h"

#include <gtest/gtest.h>

namespace {

using conntest::StoreRows;

// Gives the cases c() as a shorthand for the shared state held by env.
class InitTest : public ::testing::Test {
 protected:
  shell::Common& c() { return env.c(); }
  tpt::Env env;
};

TEST_F(InitTest, GoodStoreFileFillsTheState) {
  StoreRows rows(env);
  rows.Control(QStringLiteral("12345"));
  // The control row holds 12345, while the variables are keyed by the ten-digit code that Init
  // reports as StoreCode.
  const QString code = QStringLiteral("0000012345");
  // The Null 90015 must overwrite the leftover text set below with an empty string, and the empty
  // 00004 leaves cnStore unopened, unlike in StoreServerStaysOpen.
  const char* const values[][2] = {{"90001", "'1'"},  {"90004", "'1'"},  {"90014", "'1'"},
                                   {"90015", "NULL"}, {"90027", "'27'"}, {"90028", "'28'"},
                                   {"90071", "'71'"}, {"00004", "''"}};
  for (const auto& v : values) rows.Variable(code, QString::fromUtf8(v[0]), QString::fromUtf8(v[1]));
  // A row under another store's code, which Init must not read: Hensu90015 still ends up empty.
  rows.Variable(QStringLiteral("0000099999"), QStringLiteral("90015"), QStringLiteral("'other store'"));
  // Init reads SQLSERVER/ADDRESS into SqlAddress and Network/ConDial into IniConDial from this
  // file in the program folder.
  const QString ini = env.ProgramFolder() + QStringLiteral("/TidepostPro.ini");
  profile::WriteString(ini, QStringLiteral("SQLSERVER"), QStringLiteral("ADDRESS"), QStringLiteral("dir-1"));
  profile::WriteString(ini, QStringLiteral("Network"), QStringLiteral("ConDial"), QStringLiteral("mobile"));
  c().Hensu90015 = QStringLiteral("left over");

  // On failure, the logged texts are printed to explain the non-zero return.
  ASSERT_EQ(shell::Init(c()), 0) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(c().StoreCode, code);
  EXPECT_EQ(c().StoreName, QStringLiteral("青山店"));
  EXPECT_EQ(c().ProcDate, QDate(2024, 4, 1));
  EXPECT_EQ(c().Hensu90001, QStringLiteral("1"));
  EXPECT_EQ(c().Hensu90004, QStringLiteral("1"));
  EXPECT_EQ(c().Hensu90014, QStringLiteral("1"));
  EXPECT_EQ(c().Hensu90015, QString());
  EXPECT_EQ(c().Hensu90027, QStringLiteral("27"));
  EXPECT_EQ(c().Hensu90028, QStringLiteral("28"));
  EXPECT_EQ(c().Hensu90071, QStringLiteral("71"));
  EXPECT_EQ(c().CtiFlg, QStringLiteral("1"));
  // Both connections end at State 0 here, whereas StoreServerStaysOpen sees cnStore at 1.
  EXPECT_EQ(c().cnLocal.State(), 0);
  EXPECT_EQ(c().cnStore.State(), 0);
  ASSERT_NE(c().RasDial, nullptr);
  EXPECT_EQ(c().IniFile, ini);
  EXPECT_EQ(c().ErrIniFile, env.ProgramFolder() + QStringLiteral("/TidepostPro_err.ini"));
  EXPECT_EQ(c().IniConDial, QStringLiteral("mobile"));
  EXPECT_EQ(c().SqlAddress, QStringLiteral("dir-1"));
  // AngoKey is indexed from 1, while Settings.CipherKeys is indexed from 0.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(c().AngoKey[i], c().Settings.CipherKeys[i - 1]);
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(InitTest, StoreServerStaysOpen) {
  StoreRows rows(env);
  conntest::CreateStoreServer(env);
  rows.Control(QStringLiteral("12345"));
  // A store-server address in variable 00004 makes Init keep cnStore open after it returns.
  rows.Variable(QStringLiteral("0000012345"), QStringLiteral("00004"), shell::sql::Quote(env.ServerAddress()));
  ASSERT_EQ(shell::Init(c()), 0);
  EXPECT_EQ(c().cnLocal.State(), 0);
  EXPECT_EQ(c().cnStore.State(), 1);
}

TEST_F(InitTest, EmptyControlTableFails) {
  StoreRows rows(env);
  // Without a control row, the failing step logs the no-current-row description once, and
  // StoreCode stays empty.
  EXPECT_EQ(shell::Init(c()), -1);
  EXPECT_EQ(c().StoreCode, QString());
  EXPECT_EQ(c().cnLocal.State(), 0);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).contains(QString::fromUtf8(db::kNoCurrentRowDescription)));
  // The failure names the cause, not a store-side server the store does not have.
  EXPECT_EQ(c().StartUpFailure, QString::fromUtf8(db::kNoCurrentRowDescription) + QStringLiteral(" (MsdeConnect)"));
}

TEST_F(InitTest, MissingStoreFileFails) {
  EXPECT_EQ(shell::Init(c()), -1);
  EXPECT_EQ(c().StoreCode, QString());
  EXPECT_EQ(c().cnLocal.State(), 0);
  ASSERT_EQ(env.LogTexts().size(), 1);
  // Without a store file, the single line comes from the MdbConnect step, prefixed with
  // ProgramName.
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(c().ProgramName + QStringLiteral("(MdbConnect):")));
}

TEST_F(InitTest, FailedStoreIdentityClosesTheStoreFile) {
  StoreRows rows(env);
  // A Null second control value makes the MsdeConnect step fail, and the store file connection is
  // still left at State 0.
  rows.Control(QStringLiteral("12345"), QStringLiteral("NULL"));
  EXPECT_EQ(shell::Init(c()), -1);
  EXPECT_EQ(c().cnLocal.State(), 0);
  EXPECT_EQ(c().StoreCode, QString());
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(c().ProgramName + QStringLiteral("(MsdeConnect):")));
}

TEST_F(InitTest, NullStoreNameIsLoggedByInit) {
  StoreRows rows(env);
  // The Null third value fails after StoreCode is assigned, and Init itself writes the log line.
  rows.Control(QStringLiteral("12345"), QStringLiteral("10"), QStringLiteral("NULL"));
  EXPECT_EQ(shell::Init(c()), -1);
  EXPECT_EQ(c().cnLocal.State(), 0);
  EXPECT_EQ(c().StoreCode, QStringLiteral("0000012345"));  // set before the error
  EXPECT_EQ(env.LogTexts(), QStringList{c().ProgramName + QStringLiteral("(Init):Null の使い方が不正です。")});
}

// ConKind is a 16-bit setting: a value beyond that range is an overflow
// that fails start-up, never a number wrapped into range.
TEST(InitConKind, OutOfRangeIsAnOverflow) {
  const struct {
    const char* written;
    std::int16_t read;  // when it fits
    bool fits;
  } cases[] = {
      {"1", 1, true},          {"32767", 32767, true}, {"-32768", -32768, true},
      {"32768", 0, false},     {"-32769", 0, false},   {"65537", 0, false},
      {"99999999999", 0, false},
  };
  // Each written text gets a fresh Env and fresh store rows, so one case cannot leak into the
  // next.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.written);
    tpt::Env env;
    StoreRows rows(env);
    rows.Control(QStringLiteral("12345"));
    shell::Common& c = env.c();
    ASSERT_TRUE(profile::WriteString(env.ProgramFolder() + QStringLiteral("/TidepostPro.ini"),
                                     QStringLiteral("Network"), QStringLiteral("ConKind"),
                                     QString::fromUtf8(k.written)));
    // Preset so the overflow cases can show that Init never assigns IniConKind when the text does
    // not fit.
    c.IniConKind = 7;
    // Values within -32768..32767 are read exactly, while 32768, -32769, 65537 and 99999999999
    // each fail start-up with one overflow line.
    if (k.fits) {
      EXPECT_EQ(shell::Init(c), 0) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(c.IniConKind, k.read);
      EXPECT_TRUE(env.LogTexts().isEmpty());
    } else {
      EXPECT_EQ(shell::Init(c), -1);
      EXPECT_EQ(c.IniConKind, 7);  // not assigned
      EXPECT_EQ(c.StoreCode, QString());
      EXPECT_EQ(c.cnLocal.State(), 0);
      EXPECT_EQ(env.LogTexts(),
                QStringList{c.ProgramName + QStringLiteral("(Init):オーバーフローしました。")});
    }
  }
}

}  // namespace
