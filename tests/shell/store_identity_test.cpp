// The store's identity and the choice of the store database.

#include "conn_test_support.h"
#include "platform/db/db_error.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/sql_literal.h"
#include "shell/store_identity.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using conntest::StoreRows;

// Fixture for MsdeConnect: an Env with its shell::Common, plus StoreRows, which writes control and
// variable rows. Run opens cnLocal only when its State is not 1, then returns MsdeConnect's
// status, which these tests expect to be 0 on success and -1 on failure.
class MsdeTest : public ::testing::Test {
 protected:
  MsdeTest() : rows(env) {}
  std::int16_t Run() {
    if (c().cnLocal.State() != 1) env.OpenLocal();
    return shell::MsdeConnect(c());
  }
  shell::Common& c() { return env.c(); }
  // Builds the log text MsdeConnect writes: the program name, the (MsdeConnect): tag, then the
  // message.
  QString Tagged(const QString& text) { return c().ProgramName + QStringLiteral("(MsdeConnect):") + text; }

  tpt::Env env;
  StoreRows rows;
};

// One company-tag case: the 会員番号 written to the control row, the values of variables 31001 and
// 61005 for that store, and the expected CompanyTag.
struct TagCase {
  const char* memberNo;  // SQL text of 会員番号
  // nullptr means no variable row is written; v61005 follows the same rule.
  const char* v31001;    // nullptr: no row
  const char* v61005;
  const char* tag;
  // When false, the member number alone decides the tag, and the test makes any read of the two
  // variables fail to prove it.
  bool readsVariables;  // false: a rule on the code decides
};

// Member numbers appear both as quoted text and as plain numbers. Where readsVariables is true, no
// code rule matches and only exact variable values count: 61005 at 1 gives MOLDAN even when 31001
// is set, and 31001 at quillor alone gives QUILLOR. A capitalised value, a trailing space or 01 in
// place of 1 leaves the tag empty.
TEST_F(MsdeTest, CompanyTagRules) {
  const TagCase cases[] = {
      {"'0000120001'", "quillor", "1", "BELIS", false},
      {"80123", "quillor", "1", "KALDEN", false},
      {"'0000117999'", nullptr, nullptr, "QUAMIRE", false},
      {"'0000125000'", nullptr, nullptr, "XEDRUN", false},
      {"'0000127000'", nullptr, nullptr, "TRAVIK", false},
      {"'0000131000'", nullptr, nullptr, "GUVRASK", false},
      {"2222222222", nullptr, "1", "XEDRUN", false},
      {"'3333333333'", nullptr, nullptr, "TRAVIK", false},
      {"0", "quillor", nullptr, "KALDEN", false},
      {"'0000300001'", nullptr, nullptr, "DORBI", false},
      {"'0000156000'", nullptr, nullptr, "QN", false},
      {"'0000099999'", "quillor", nullptr, "QUILLOR", true},
      {"'0000099999'", "quillor", "1", "MOLDAN", true},
      {"'0000099999'", nullptr, "1", "MOLDAN", true},
      {"'0000099999'", "Quillor", nullptr, "", true},
      {"'0000099999'", "quillor ", "01", "", true},
      {"'2222222223'", nullptr, nullptr, "", true},
      {"'0000099999'", nullptr, nullptr, "", true},
  };
  // Each case builds its own Env and StoreRows, shadowing the fixture's, so cases share no rows
  // and no log.
  for (const TagCase& tc : cases) {
    SCOPED_TRACE(tc.memberNo);
    tpt::Env env;
    StoreRows rows(env);
    rows.Control(QString::fromUtf8(tc.memberNo));
    // Variable rows are keyed by the store code that StoreCodeFormat makes from the 会員番号 read back
    // from the control row.
    const QString code = shell::StoreCodeFormat(
        rows.cn().Execute(QStringLiteral("select 会員番号 from 管理テーブル")).Fields(0));
    if (tc.v31001) rows.Variable(code, QStringLiteral("31001"), shell::sql::Quote(QString::fromUtf8(tc.v31001)));
    if (tc.v61005) rows.Variable(code, QStringLiteral("61005"), shell::sql::Quote(QString::fromUtf8(tc.v61005)));
    shell::Common& c = env.c();
    // Starting from OLD shows that the call replaces the tag in every case, even with an empty
    // one.
    c.CompanyTag = QStringLiteral("OLD");
    env.OpenLocal();
    if (!tc.readsVariables) {
      // Any read of the two variables would now fail the call.
      c.cnLocal.InjectFault(QStringLiteral("'31001'"), 1, 1, db::FaultKind::Timeout);
      c.cnLocal.InjectFault(QStringLiteral("'61005'"), 1, 1, db::FaultKind::Timeout);
    }
    // On a failure the log texts are printed to show which statement failed.
    EXPECT_EQ(shell::MsdeConnect(c), 0) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.CompanyTag, QString::fromUtf8(tc.tag));
  }
}

// A failed variable read ends the call; the tag keeps what the rules before
// the failure set (the tag is emptied first, then set rule by rule).
TEST_F(MsdeTest, FailedTagReadKeepsTheTagSetBeforeIt) {
  // With 31001 at quillor and 61005 at 1, a failing 61005 read leaves QUILLOR from the 31001 rule,
  // and a failing 31001 read leaves the emptied tag.
  const struct {
    const char* failing;  // the variable whose read fails
    const char* tag;
  } cases[] = {{"'61005'", "QUILLOR"}, {"'31001'", ""}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.failing);
    tpt::Env env;
    StoreRows rows(env);
    rows.Control(QStringLiteral("'0000099999'"));
    rows.Variable(QStringLiteral("0000099999"), QStringLiteral("31001"), QStringLiteral("'quillor'"));
    rows.Variable(QStringLiteral("0000099999"), QStringLiteral("61005"), QStringLiteral("'1'"));
    shell::Common& c = env.c();
    c.CompanyTag = QStringLiteral("OLD");
    env.OpenLocal();
    c.cnLocal.InjectFault(QString::fromUtf8(k.failing), 1, 1, db::FaultKind::Timeout);
    EXPECT_EQ(shell::MsdeConnect(c), -1);
    EXPECT_EQ(c.CompanyTag, QString::fromUtf8(k.tag));
    ASSERT_EQ(env.LogTexts().size(), 1);
    // The single log line ends with the failing variable's code inside the statement text,
    // followed by a space.
    EXPECT_TRUE(env.LogTexts().at(0).endsWith(QStringLiteral("コード = '") + QString::fromUtf8(k.failing) +
                                              QStringLiteral("' ")))
        << env.LogTexts().at(0).toStdString();
    // Has2Kanri, which a successful call fills, stays empty after the failure.
    EXPECT_EQ(c.Has2Kanri, QString());
  }
}

// Numbers and numeric text are padded to ten digits, while longer numbers and non-numeric text
// stay as they are. A null value throws AppError.
TEST_F(MsdeTest, StoreCodeFormat) {
  EXPECT_EQ(shell::StoreCodeFormat(db::Value(12345)), QStringLiteral("0000012345"));
  EXPECT_EQ(shell::StoreCodeFormat(db::Value("12345")), QStringLiteral("0000012345"));
  EXPECT_EQ(shell::StoreCodeFormat(db::Value("0000012345")), QStringLiteral("0000012345"));
  EXPECT_EQ(shell::StoreCodeFormat(db::Value(std::int64_t{12345678901})), QStringLiteral("12345678901"));
  EXPECT_EQ(shell::StoreCodeFormat(db::Value("A12")), QStringLiteral("A12"));
  EXPECT_THROW(shell::StoreCodeFormat(db::Value()), shell::AppError);
}

// With no address variable, CompanyTag and StoreSqlAddress end empty and cnStore stays closed.
// Taxes, rounding and Has2Kanri come from the rows StoreRows writes, and variable 90014 at 1 sets
// CtiFlg.
TEST_F(MsdeTest, SettingsOfAStoreWithoutServer) {
  rows.Control(QStringLiteral("12345"));
  rows.Variable(QStringLiteral("0000012345"), QStringLiteral("90014"), QStringLiteral("'1'"));
  // An address left over from an earlier call is cleared when no address variable exists.
  c().StoreSqlAddress = QStringLiteral("left over");

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(c().CompanyTag, QString());
  EXPECT_EQ(c().CtiFlg, QStringLiteral("1"));
  EXPECT_EQ(c().StoreSqlAddress, QString());
  EXPECT_EQ(c().cnStore.State(), 0);
  EXPECT_EQ(c().NewTaxRate, 10);
  EXPECT_EQ(c().OldTaxRate, 8);
  EXPECT_EQ(c().NewTaxStart, QDate(2019, 10, 1));
  EXPECT_EQ(c().MarumeKbn, 1);
  EXPECT_EQ(c().HasuKbn, QStringLiteral("2"));
  EXPECT_EQ(c().Has2Kanri, QStringLiteral("1"));
  EXPECT_TRUE(env.LogTexts().isEmpty());
  // StoreCode is start-up's to set.
  EXPECT_EQ(c().StoreCode, QString());
}

// Variable 90014 at 0 leaves a CtiFlg already set to 1 unchanged. A NULL HasuKbn column gives an
// empty HasuKbn, and dropping Pelmo2管理 makes Has2Kanri 0 instead of 1.
TEST_F(MsdeTest, CtiFlagIsOnlyEverSetAndHasuKbnNullIsEmpty) {
  rows.Control(QStringLiteral("12345"), QStringLiteral("10"), QStringLiteral("'店'"), QStringLiteral("NULL"));
  rows.Variable(QStringLiteral("0000012345"), QStringLiteral("90014"), QStringLiteral("'0'"));
  rows.cn().Execute(QStringLiteral("drop table Pelmo2管理"));
  c().CtiFlg = QStringLiteral("1");
  c().HasuKbn = QStringLiteral("9");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(c().CtiFlg, QStringLiteral("1"));
  EXPECT_EQ(c().HasuKbn, QString());
  EXPECT_EQ(c().Has2Kanri, QStringLiteral("0"));
}

// An address in variable 00004 opens cnStore on that server with the SQL Server dialect and cursor
// location 3, and StoreDb then returns cnStore. The read from 従業者マスタ shows the connection answers.
TEST_F(MsdeTest, StoreServerAddressOpensCnStore) {
  conntest::CreateStoreServer(env);
  rows.Control(QStringLiteral("12345"));
  rows.Variable(QStringLiteral("0000012345"), QStringLiteral("00004"), shell::sql::Quote(env.ServerAddress()));
  ASSERT_EQ(Run(), 0) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(c().StoreSqlAddress, env.ServerAddress());
  ASSERT_EQ(c().cnStore.State(), 1);
  EXPECT_EQ(c().cnStore.CursorLocation, 3);
  EXPECT_EQ(c().cnStore.GetDialect(), db::Dialect::SqlServer);
  EXPECT_EQ(&c().StoreDb(), &c().cnStore);
  c().cnStore.Execute(QStringLiteral("select top 1 従業者コード from 従業者マスタ"));

  // StoreSqlConnStr takes the password from Settings and the network address from its argument.
  c().Settings.StoreSqlPassword = QStringLiteral("1234");
  EXPECT_EQ(shell::StoreSqlConnStr(c(), QStringLiteral("192.168.1.10")),
            QStringLiteral("Provider=SQLOLEDB;Initial Catalog=pelmoSQL;User ID=sa;Password=1234;"
                           "Network Address=192.168.1.10;"));
}

// SVDB is kept as the address but opens nothing, while an empty, NULL or missing 00004 clears the
// address. In all four cases a cnStore opened beforehand ends closed.
TEST_F(MsdeTest, SvdbOrNoAddressLeavesCnStoreClosed) {
  for (const char* value : std::initializer_list<const char*>{"'SVDB'", "''", "NULL", nullptr}) {
    SCOPED_TRACE(value ? value : "no row");
    tpt::Env env;
    StoreRows rows(env);
    conntest::CreateStoreServer(env);
    rows.Control(QStringLiteral("12345"));
    if (value) rows.Variable(QStringLiteral("0000012345"), QStringLiteral("00004"), QString::fromUtf8(value));
    shell::Common& c = env.c();
    c.cnStore.Open(shell::StoreSqlConnStr(c, env.ServerAddress()));  // open from before
    env.OpenLocal();
    ASSERT_EQ(shell::MsdeConnect(c), 0);
    EXPECT_EQ(c.StoreSqlAddress, QString::fromUtf8(value) == QLatin1String("'SVDB'") ? QStringLiteral("SVDB") : QString());
    EXPECT_EQ(c.cnStore.State(), 0);
  }
}

// Each of three injected general failures is retried at once and logs its try count, and the call
// still succeeds with all settings read.
TEST_F(MsdeTest, GeneralFailuresAreRetriedAtOnce) {
  rows.Control(QStringLiteral("12345"));
  env.OpenLocal();
  c().cnLocal.InjectFault(QString(), 1, 3, db::FaultKind::GeneralFailure);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(env.LogTexts(), (QStringList{Tagged(QStringLiteral("DB接続ﾄﾗｲ 1 回")),
                                        Tagged(QStringLiteral("DB接続ﾄﾗｲ 2 回")),
                                        Tagged(QStringLiteral("DB接続ﾄﾗｲ 3 回"))}));
  EXPECT_EQ(c().NewTaxRate, 10);
  EXPECT_EQ(c().Has2Kanri, QStringLiteral("1"));
}

// General-failure retries are counted across the whole call. Four on 管理テーブル plus six on variable
// 00004 make exactly ten, and the call succeeds. A seventh on 00004 makes the eleventh, which logs
// the failure text, returns -1 and leaves NewTaxRate at 0.
TEST_F(MsdeTest, TenRetriesAreSharedByAllStatementsOfTheCall) {
  for (int onVariable : {6, 7}) {
    SCOPED_TRACE(onVariable);
    tpt::Env env;
    StoreRows rows(env);
    rows.Control(QStringLiteral("12345"));
    rows.Variable(QStringLiteral("0000012345"), QStringLiteral("00004"), QStringLiteral("''"));
    shell::Common& c = env.c();
    env.OpenLocal();
    c.cnLocal.InjectFault(QStringLiteral("管理テーブル"), 1, 4, db::FaultKind::GeneralFailure);
    c.cnLocal.InjectFault(QStringLiteral("'00004'"), 1, onVariable, db::FaultKind::GeneralFailure);
    const QString name = c.ProgramName + QStringLiteral("(MsdeConnect):");
    QStringList expected;
    for (int i = 1; i <= 10; ++i) expected << name + QStringLiteral("DB接続ﾄﾗｲ %1 回").arg(i);
    if (onVariable == 6) {
      EXPECT_EQ(shell::MsdeConnect(c), 0);
      EXPECT_EQ(c.NewTaxRate, 10);
    } else {
      // The eleventh general failure ends the call.
      EXPECT_EQ(shell::MsdeConnect(c), -1);
      expected << name + QStringLiteral("DB接続ﾄﾗｲ失敗");
      EXPECT_EQ(c.NewTaxRate, 0);
      EXPECT_EQ(c.Has2Kanri, QString());
    }
    EXPECT_EQ(env.LogTexts(), expected);
  }
}

// With no control row the first statement fails with the no-current-row description. The progress
// mark is empty because nothing was settled yet, so only the trailing space follows the statement.
TEST_F(MsdeTest, OtherErrorsAreLoggedWithStatementAndProgressMark) {
  // No row in 管理テーブル: nothing was settled.
  ASSERT_EQ(Run(), -1);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_EQ(env.LogTexts().at(0), Tagged(QString::fromUtf8(db::kNoCurrentRowDescription) +
                                        QStringLiteral(" select * from 管理テーブル ")));
}

// A time-out is logged once with its statement, apostrophes doubled, and ends the call at once. It
// also clears the earlier StoreSqlAddress.
TEST_F(MsdeTest, TimeoutIsNotRetried) {
  rows.Control(QStringLiteral("12345"));
  env.OpenLocal();
  c().cnLocal.InjectFault(QStringLiteral("'00004'"), 1, 1, db::FaultKind::Timeout);
  c().StoreSqlAddress = QStringLiteral("x");
  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(env.LogTexts(),
            QStringList{Tagged(QStringLiteral("時間切れになりました。 select 変数 from 変数テーブル where "
                                              "会員番号 = ''0000012345'' and コード = ''00004'' "))});
  EXPECT_EQ(c().StoreSqlAddress, QString());
}

// A NULL tax rate fails after the server address was read and cnStore was opened, and both stay as
// set. The log line ends with the last statement run and progress mark 4, and Has2Kanri is not
// set.
TEST_F(MsdeTest, NullTaxRateFailsAfterTheStoreDatabaseWasSettled) {
  conntest::CreateStoreServer(env);
  rows.Control(QStringLiteral("12345"), QStringLiteral("NULL"));
  rows.Variable(QStringLiteral("0000012345"), QStringLiteral("00004"), shell::sql::Quote(env.ServerAddress()));
  ASSERT_EQ(Run(), -1);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(Tagged(QStringLiteral("Null の使い方が不正です。 select 変数"))));
  EXPECT_TRUE(env.LogTexts().at(0).endsWith(QStringLiteral("''00004'' 4")));
  EXPECT_EQ(c().StoreSqlAddress, env.ServerAddress());
  EXPECT_EQ(c().cnStore.State(), 1);
  EXPECT_EQ(c().Has2Kanri, QString());
}

}  // namespace
