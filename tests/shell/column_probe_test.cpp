// The column probe and the staff-code conversions.

#include "conn_test_support.h"
#include "shell/column_probe.h"
#include "shell/sql_literal.h"
#include "shell/store_identity.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {


// Quotes code and name as SQL literals but pastes staffNoSql as raw SQL, so a caller can pass NULL
// or an already-quoted text.
void AddStaff(db::Connection& cn, const QString& code, const QString& name, const QString& staffNoSql) {
  cn.Execute(QStringLiteral("insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values (") +
             shell::sql::Quote(code) + QStringLiteral(", ") + shell::sql::Quote(name) + QStringLiteral(", ") +
             staffNoSql + QStringLiteral(")"));
}

// Store file with four staff rows. Code 101 has 社員番号 E101, 102 has a Null number, 10'3 has E'103
// and 104 has E104; the apostrophes test quoting on both sides.
class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() {
    env.CreateStoreFile();
    store = env.OpenStoreFile();
    // Removes any rows the created file brings, so every test starts from exactly these four.
    store.Execute(QStringLiteral("delete from 従業者マスタ"));
    AddStaff(store, QStringLiteral("101"), QStringLiteral("山田"), QStringLiteral("'E101'"));
    AddStaff(store, QStringLiteral("102"), QStringLiteral("佐藤"), QStringLiteral("NULL"));
    AddStaff(store, QStringLiteral("10'3"), QStringLiteral("田中"), QStringLiteral("'E''103'"));
    AddStaff(store, QStringLiteral("104"), QStringLiteral("鈴木"), QStringLiteral("'E104'"));
    env.OpenLocal();
  }
  shell::Common& c() { return env.c(); }
  // Log lines begin with the program name followed by the caller's tag.
  QString Tag(const char* tag) { return c().ProgramName + QString::fromUtf8(tag); }

  tpt::Env env;
  db::Connection store;
};

TEST_F(ProbeTest, ColumnChk) {
  // An empty table still answers true for an existing column: the probe tests the column, not the
  // rows.
  store.Execute(QStringLiteral("delete from 従業者マスタ"));
  EXPECT_TRUE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  EXPECT_TRUE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("[従業者コード]")));
  EXPECT_FALSE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番后")));
  EXPECT_FALSE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタX"), QStringLiteral("社員番号")));

  env.CreateHead();
  env.OpenHead();
  EXPECT_TRUE(shell::ColumnChk(c().cnHead, QStringLiteral("ログテーブル"), QStringLiteral("LOG_MES")));
  EXPECT_FALSE(shell::ColumnChk(c().cnHead, QStringLiteral("ログテーブル"), QStringLiteral("LOG_MESS")));

  // A closed connection, like one never opened, answers false rather than throwing.
  c().cnLocal.Close();
  EXPECT_FALSE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  db::Connection never;
  EXPECT_FALSE(shell::ColumnChk(never, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  // None of these answers, true or false, writes a log line.
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(ProbeTest, ColumnChkRunsItsStatementAndLetsOtherErrorsThrough) {
  // Its text, as the head office sees it: a fault on that text answers false.
  c().cnLocal.InjectFault(QStringLiteral("SELECT top 1 社員番号 from 従業者マスタ"), 1, 1, db::FaultKind::Timeout);
  EXPECT_FALSE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  EXPECT_TRUE(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  // An error that is not the database's is not taken for a missing column.
  c().cnLocal.InjectFault(QStringLiteral("従業者マスタ"), 1, 1, db::FaultKind::ForeignError);
  EXPECT_THROW(shell::ColumnChk(c().cnLocal, QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")),
               std::runtime_error);
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(ProbeTest, HeadOfficeNumberToStoreCode) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"E101", "101"},     // known
      {"E999", "E999"},    // unknown: given back
      {"E'103", "10'3"},   // apostrophes on both sides
      {"101", "101"},      // a store code is no 社員番号
      {"", ""},
  };
  for (const Case& k : cases) {
    // StaffCodeCnv2 maps a head-office 社員番号 to the store's 従業者コード and gives the input back when no
    // row matches.
    EXPECT_EQ(shell::StaffCodeCnv2(c(), QString::fromUtf8(k.in)), QString::fromUtf8(k.out)) << k.in;
  }
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(ProbeTest, EmptyCodesAreNotLookedUp) {
  c().cnLocal.InjectFault(QString(), 1, 100, db::FaultKind::Timeout);
  EXPECT_EQ(shell::StaffCodeCnv2(c(), QString()), QString());
  EXPECT_EQ(shell::StaffCodeCnv(c(), QString()), QString());
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("0")), QString());
  // An empty code, and "0" for StaffCodeCnv, gives the empty text without any statement reaching
  // the connection.
  EXPECT_EQ(c().cnLocal.StatementCount(), 0);
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(ProbeTest, StoreCodeToHeadOfficeNumber) {
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("101")), QStringLiteral("E101"));
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("10'3")), QStringLiteral("E'103"));
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("102")), QStringLiteral("102"));  // Null 社員番号
  EXPECT_TRUE(env.LogTexts().isEmpty());
  // An unknown code is also given back unchanged but, unlike the Null-number case above, is
  // logged.
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("9'9")), QStringLiteral("9'9"));
  // The log file holds the line with its apostrophe doubled.
  EXPECT_EQ(env.LogTexts(), QStringList{Tag("(StaffCodeCnv):従業者マスタになし 9''9")});
}

TEST_F(ProbeTest, FailedLookUpsAreLogged) {
  // Makes the three look-ups below each hit a timeout.
  c().cnLocal.InjectFault(QStringLiteral("従業者マスタ"), 1, 3, db::FaultKind::Timeout);
  // On failure StaffCodeCnv2 returns its input, while StaffCodeCnv and StaffCodeCnv_Uri return the
  // empty text.
  EXPECT_EQ(shell::StaffCodeCnv2(c(), QStringLiteral("E101")), QStringLiteral("E101"));
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("101")), QString());
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QStringLiteral("101")), QString());
  const QStringList texts = env.LogTexts();
  ASSERT_EQ(texts.size(), 3);
  EXPECT_TRUE(texts.at(0).startsWith(Tag("(StaffCodeCnv2):時間切れになりました。")));
  // Each line ends with the failed statement, its apostrophes doubled as the log file stores them.
  EXPECT_TRUE(texts.at(0).endsWith(QStringLiteral(" SELECT  従業者コード FROM 従業者マスタ WHERE 社員番号 = ''E101'' ;")))
      << texts.at(0).toStdString();
  EXPECT_TRUE(texts.at(1).startsWith(Tag("(StaffCodeCnv):時間切れになりました。")));
  EXPECT_TRUE(texts.at(1).endsWith(QStringLiteral("WHERE 従業者コード = ''101'' ;")));
  EXPECT_TRUE(texts.at(2).startsWith(Tag("(StaffCodeCnv_Uri):時間切れになりました。")));
  EXPECT_TRUE(texts.at(2).endsWith(QStringLiteral(" SELECT DISTINCTROW 社員番号 FROM 従業者マスタ WHERE "
                                                  "trim(従業者名) = ''店売上'' or trim(従業者名) = ''フロント'' ;")));
}

TEST_F(ProbeTest, SalesPseudoStaff) {
  // Without a pseudo-staff row: the code's own number.
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QStringLiteral("101")), QStringLiteral("E101"));
  // A pseudo-staff row without a number counts as none.
  AddStaff(store, QStringLiteral("900"), QStringLiteral("店売上"), QStringLiteral("NULL"));
  // A 店売上 row with a Null number is ignored, so code 104 still gets its own E104; an empty code
  // gives the empty text.
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QStringLiteral("104")), QStringLiteral("E104"));
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QString()), QString());

  store.Execute(QStringLiteral("delete from 従業者マスタ where 従業者コード = '900'"));
  AddStaff(store, QStringLiteral("901"), QStringLiteral(" フロント "), QStringLiteral("'E901'"));
  // A numbered pseudo-staff row wins for every code, even empty, "0" or unknown ones. Names are
  // compared after trim, so " フロント " matches.
  for (const char* code : {"101", "", "0", "999"}) {
    EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QString::fromUtf8(code)), QStringLiteral("E901")) << code;
  }
  store.Execute(QStringLiteral("delete from 従業者マスタ where 従業者コード = '901'"));
  AddStaff(store, QStringLiteral("900"), QStringLiteral("店売上"), QStringLiteral("'E900'"));
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QStringLiteral("101")), QStringLiteral("E900"));
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(ProbeTest, StoreServerHoldsTheStaffWhenConfigured) {
  // The server alone holds codes S1 and S2, so a hit on them shows the server answered and not the
  // store file.
  db::Connection server = conntest::CreateStoreServer(env);
  AddStaff(server, QStringLiteral("S1"), QStringLiteral("山田"), QStringLiteral("'E101'"));
  AddStaff(server, QStringLiteral("S2"), QStringLiteral("店売上"), QStringLiteral("'E900'"));
  // Setting StoreSqlAddress sends the look-ups to cnStore, which must also be opened.
  c().StoreSqlAddress = env.ServerAddress();
  c().cnStore.Open(shell::StoreSqlConnStr(c(), env.ServerAddress()));

  EXPECT_EQ(shell::StaffCodeCnv2(c(), QStringLiteral("E101")), QStringLiteral("S1"));
  EXPECT_EQ(shell::StaffCodeCnv(c(), QStringLiteral("S1")), QStringLiteral("E101"));
  // The sales pseudo-staff is always looked for in the store file.
  EXPECT_EQ(shell::StaffCodeCnv_Uri(c(), QStringLiteral("S1")), QStringLiteral("E101"));
}

// Only a zero-length text counts as empty; a single space does not.
TEST(IsNullEmpty, TellsTheEmptyText) {
  EXPECT_TRUE(shell::IsNullEmpty(QString()));
  EXPECT_TRUE(shell::IsNullEmpty(QStringLiteral("")));
  EXPECT_FALSE(shell::IsNullEmpty(QStringLiteral(" ")));
}

}  // namespace
