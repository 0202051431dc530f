// The table-driven replaces: statement texts and rows of representative
// members, and the failure path with its transaction.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"
#include "masters/detail/upload_frame.h"

#include <gtest/gtest.h>

#include <functional>

namespace tpt::masters {
namespace {

using Op = std::function<bool(shell::Common&)>;
// The text the injected GeneralFailure produces. ReplaceFault expects it right after the upload
// name and before the statements in the log line.
const QString kFault = QStringLiteral("[injected] general failure");

// The insert an upload builds for the store's first row, read from the
// failure line of a run whose first insert is refused (the run is rolled
// back, so the head office is left as it was).
QString FirstInsert(World& w, const Op& op, const QString& table) {
  // The pattern is followed by " (", matching how the uploads open the column list of their
  // head-office insert.
  w.FailHead(QStringLiteral("insert into ") + table + QStringLiteral(" ("));
  // The first matching insert is refused, so the run should fail and log the statement.
  const bool failed = op(w.c());
  w.c().cnHead.ClearFaults();
  EXPECT_TRUE(failed);
  const QStringList log = w.Log();
  if (log.isEmpty()) return QString();
  const QString last = log.last();
  // The text from the first "insert into" onward is kept, which drops the upload name, the message
  // and the SELECT before it. A line without an insert gives an empty string, so the comparison
  // fails.
  const qsizetype at = last.indexOf(QStringLiteral("insert into "));
  // The log doubles apostrophes, so pairs are halved back. For example, a logged ''O''''Brien''
  // comes back as 'O''Brien', the value as the statement carried it.
  return at < 0 ? QString() : last.mid(at).replace(QStringLiteral("''"), QStringLiteral("'"));
}

struct TextCase {
  const char* name;
  Op op;
  const char* table;
  // Runs on the test's fresh World before anything else, so it can seed tables, change schemas, or
  // set Common fields such as Hensu90028 and CompanyTag.
  std::function<void(World&)> setup;
  const char* insert;               // the insert of the store's one row
  std::vector<std::string> rows;    // the head-office rows after a clean run (empty: not checked)
};

// Per upload, the cases record which columns are quoted, which Null or empty values are replaced,
// and which columns drop out when missing on either side.
std::vector<TextCase> TextCases() {
  using namespace ::masters;
  return {
      {"Style: apostrophes, Null text gives ''", StyleMstGet, "スタイルマスタ",
       [](World& w) { w.Sql(w.file, "insert into スタイルマスタ values ('A1', 'O''Brien');"); },
       "insert into スタイルマスタ ( コード, コード名 ) VALUES ( 'A1', 'O''Brien' );",
       {"コード=A1|コード名=O'Brien"}},
      {"Style: Null name", StyleMstGet, "スタイルマスタ",
       [](World& w) { w.Sql(w.file, "insert into スタイルマスタ values ('A2', NULL);"); },
       "insert into スタイルマスタ ( コード, コード名 ) VALUES ( 'A2', '' );", {"コード=A2|コード名="}},
      {"Seikyu: empty name NULL, Null order '9999', Null flag ''", SeikyuMstGet, "請求先マスタ",
       [](World& w) { w.Sql(w.file, "insert into 請求先マスタ values ('S1', '', NULL, NULL);"); },
       "insert into 請求先マスタ ( コード, コード名, 表示FLG, 表示順 ) VALUES ( 'S1', NULL, '', '9999' );",
       {"コード=S1|コード名=<null>|表示FLG=|表示順=9999"}},
      {"Card without the terminal columns", CardMstGet, "カードマスタ",
       [](World& w) {
         // Only コード and コード名 are set. The insert has no CAT連動FLG, FLG becomes '0' and 表示順 becomes
         // 99.
         w.Sql(w.file, "insert into カードマスタ (コード, コード名) values ('C1', 'Visa');");
       },
       "insert into カードマスタ ( コード, コード名, FLG, 請求FLG, 表示順, 単価, 枚数管理, 釣銭 ) VALUES "
       "( 'C1', 'Visa', '0', NULL, 99, NULL, NULL, NULL );",
       {"コード=C1|コード名=Visa|CAT連動FLG=<null>|FLG=0|請求FLG=<null>|表示順=99|単価=<null>|枚数管理=<null>|釣銭=<null>"}},
      {"Card with Hensu90028", CardMstGet, "カードマスタ",
       [](World& w) {
         // Hensu90028 "1" adds CAT連動FLG to the insert, and its Null is sent as ''.
         w.c().Hensu90028 = QStringLiteral("1");
         w.Sql(w.file,
               "insert into カードマスタ values ('C1', 'Visa', NULL, '1', '2', 3, 1500, '1', '0');");
       },
       "insert into カードマスタ ( コード, コード名, CAT連動FLG, FLG, 請求FLG, 表示順, 単価, 枚数管理, 釣銭 ) "
       "VALUES ( 'C1', 'Visa', '', '1', '2', 3, 1500, '1', '0' );",
       {"コード=C1|コード名=Visa|CAT連動FLG=|FLG=1|請求FLG=2|表示順=3|単価=1500|枚数管理=1|釣銭=0"}},
      {"Card: head office without 表示順, store without 請求FLG", CardMstGet, "カードマスタ",
       [](World& w) {
         // A column missing on either side drops out, so the insert has neither 表示順 nor 請求FLG,
         // although the store row sets 表示順 4.
         w.Sql(w.head, "ALTER TABLE カードマスタ DROP COLUMN 表示順;");
         w.Sql(w.file, "ALTER TABLE カードマスタ DROP COLUMN 請求FLG;");
         w.Sql(w.file, "insert into カードマスタ (コード, コード名, 表示順, 単価) values ('C1', 'Visa', 4, 10);");
       },
       "insert into カードマスタ ( コード, コード名, FLG, 単価, 枚数管理, 釣銭 ) VALUES "
       "( 'C1', 'Visa', '0', 10, NULL, NULL );",
       {}},
      {"Shiire: empty texts NULL, empty rate 0, Null order 999", ShiireMstGet, "仕入先マスタ",
       [](World& w) {
         // The empty 仕入先カナ becomes NULL, the empty 基本レート becomes an unquoted 0, and the unset 表示順
         // becomes 999.
         w.Sql(w.file,
               "insert into 仕入先マスタ (仕入先コード, 仕入先名, 仕入先カナ, 仕入先住所１, 基本レート, スタッフコード) "
               "values ('V1', 'Maker''s', '', '東京', '', 'S01');");
       },
       "insert into 仕入先マスタ ( 仕入先コード, 仕入先名, 仕入先カナ, 仕入先郵便番号, 仕入先住所１, 仕入先住所2, "
       "仕入先住所3, 仕入先電話番号, 仕入先FAX番号, 基本レート, メーカー決算日, 仕入先担当者, スタッフコード, "
       "IPアドレス, 表示順, 注文先コード ) VALUES ( 'V1', 'Maker''s', NULL, NULL, '東京', NULL, NULL, NULL, NULL, "
       "0, NULL, NULL, 'S01', NULL, 999, NULL );",
       {}},
      {"Pri: escaped name, bare money, Null print flag 0", PriMstGet, "プリペイドマスタ",
       [](World& w) {
         // The CR LF in the name is removed and the apostrophe doubled. Money is unquoted, with
         // 11000.5 kept as it is, and the Null 印刷_FLG becomes 0.
         w.Sql(w.file,
               "insert into プリペイドマスタ (プリペイドコード, プリペイド名, 販売価格, プリペイド金額, 回数単価, 回数, 有効期限月数) "
               "values ('P1', 'Ten' || char(13) || char(10) || 'O''Clock', 10000, 11000.5, 1000, '10', '12');");
       },
       "insert into プリペイドマスタ ( プリペイドコード, プリペイド名, 販売価格, プリペイド金額, 新規_FLG, 表示_FLG, "
       "印刷_FLG, 印字タイトル, 回数単価, 回数, 有効期限月数 ) VALUES ( 'P1', 'TenO''Clock', 10000, 11000.5, NULL, "
       "NULL, 0, '', 1000, '10', '12' );",
       {"プリペイドコード=P1|プリペイド名=TenO'Clock|販売価格=10000|プリペイド金額=11000.5|新規_FLG=<null>|表示_FLG=<null>|"
        "印刷_FLG=0|印字タイトル=|回数単価=1000|回数=10|有効期限月数=12"}},
      {"StaffKind: store columns renamed", StaffKindMstGet, "スタッフ区分マスタ",
       [](World& w) { w.Sql(w.file, "insert into スタッフ区分マスタ values ('1', 'Stylist', NULL);"); },
       "insert into スタッフ区分マスタ ( スタッフ区分, 区分名, 区分 ) VALUES ( '1', 'Stylist', NULL );",
       {"スタッフ区分=1|区分名=Stylist|区分=<null>"}},
      {"Harai: 表示_FLG as a flag, 並び順 bare", HaraiMstGet, "払出摘要マスタ",
       [](World& w) { w.Sql(w.file, "insert into 払出摘要マスタ values ('T1', 'K1', 'Tea', 3, 1);"); },
       "insert into 払出摘要マスタ ( 摘要コード, 科目コード, 摘要, 並び順, 表示_flg ) VALUES ( 'T1', 'K1', 'Tea', 3, 1 );",
       {"摘要コード=T1|科目コード=K1|摘要=Tea|並び順=3|表示_flg=1"}},
      {"Kamoku: a Boolean written quoted", KamokuMstGet, "科目マスタ",
       [](World& w) { w.Sql(w.file, "insert into 科目マスタ (科目コード, 科目名, FLG) values ('01', 'Cash', 1);"); },
       "insert into 科目マスタ ( 科目コード, 科目名, FLG ) VALUES ( '01', 'Cash', 'True' );",
       {"科目コード=01|科目名=Cash|FLG=True"}},
      {"Nebiki: flag or NULL", NebikiMstGet, "値引理由マスタ",
       [](World& w) { w.Sql(w.file, "insert into 値引理由マスタ (コード, コード名, 表示順, FLG) values ('N1', 'Staff', '1', 0);"); },
       "insert into 値引理由マスタ ( コード, コード名, 表示順, 値引区分, 値引_額_率, 買上追加ポイントコード, "
       "買上追加ポイントレート, FLG ) VALUES ( 'N1', 'Staff', '1', NULL, NULL, NULL, NULL, NULL );",
       {}},
      {"KintaiBase (store's own): times, Null end, flag", KintaiBaseMstGet, "勤怠基準時間マスタ",
       [](World& w) {
         // The start time loses its 1899/12/30 date part and is sent as '9:30:00' with no leading
         // zero. The Null end time stays NULL.
         w.Sql(w.file, "insert into 勤怠基準時間マスタ values ('K1', '1899/12/30 09:30:00', NULL, 'Early', 1);");
       },
       "insert into 勤怠基準時間マスタ ( 店舗コード, 基準時間コード, 基準時間_開始, 基準時間_終了, 略称, 使用_flg ) "
       "VALUES ( '0000123456', 'K1', '9:30:00', NULL, 'Early', 1 );",
       {}},
      {"Chair: Null 表示段 '1', Null 表示FLG '0'", ChairMstGet, "椅子マスタ",
       [](World& w) { w.Sql(w.file, "insert into 椅子マスタ values ('01', 'Window', NULL, NULL, NULL, '2');"); },
       "insert into 椅子マスタ ( 店舗コード, 椅子コード, 椅子コード名, 表示FLG, 表示段, 略称, 並び順 ) VALUES "
       "( '0000123456', '01', 'Window', '0', '1', '', '2' );",
       {"店舗コード=0000123456|椅子コード=01|椅子コード名=Window|表示FLG=0|表示段=1|略称=|並び順=2"}},
      {"Chair: the store's 表示段", ChairMstGet, "椅子マスタ",
       [](World& w) { w.Sql(w.file, "insert into 椅子マスタ values ('01', 'Window', '1', '3', 'W', '2');"); },
       "insert into 椅子マスタ ( 店舗コード, 椅子コード, 椅子コード名, 表示FLG, 表示段, 略称, 並び順 ) VALUES "
       "( '0000123456', '01', 'Window', '1', '3', 'W', '2' );",
       {}},
      {"GiKoutei for XEDRUN", GiKouteiMstGet, "技術商品作業工程パターンマスタ",
       [](World& w) {
         // With CompanyTag XEDRUN the insert includes 割合率; the next case, without the tag, leaves
         // it out.
         w.c().CompanyTag = QStringLiteral("XEDRUN");
         w.Sql(w.file, "insert into 技術商品作業工程パターンマスタ values ('1001', 2, 'P1', '50');");
       },
       "insert into 技術商品作業工程パターンマスタ ( 店舗コード, 技術商品コード, 行No, PROCES_CD, 割合率 ) VALUES "
       "( '0000123456', '1001', 2, 'P1', '50' );",
       {}},
      {"GiKoutei for another company", GiKouteiMstGet, "技術商品作業工程パターンマスタ",
       [](World& w) { w.Sql(w.file, "insert into 技術商品作業工程パターンマスタ values ('1001', 2, 'P1', '50');"); },
       "insert into 技術商品作業工程パターンマスタ ( 店舗コード, 技術商品コード, 行No, PROCES_CD ) VALUES "
       "( '0000123456', '1001', 2, 'P1' );",
       {}},
      {"Hinmoku: store without 表示順", HinmokuMstGet, "品目マスタ",
       [](World& w) {
         // With 表示順 missing from the store here, and from the head office in the next case, the
         // insert is the same both times.
         w.Sql(w.file, "ALTER TABLE 品目マスタ DROP COLUMN 表示順;");
         w.Sql(w.file, "insert into 品目マスタ values ('H1', 'Shampoo');");
       },
       "insert into 品目マスタ ( 店舗コード, 品目コード, 品目名 ) VALUES ( '0000123456', 'H1', 'Shampoo' );", {}},
      {"Hinmoku: head office without 表示順", HinmokuMstGet, "品目マスタ",
       [](World& w) {
         w.Sql(w.head, "ALTER TABLE 品目マスタ DROP COLUMN 表示順;");
         w.Sql(w.file, "insert into 品目マスタ values ('H1', 5, 'Shampoo');");
       },
       "insert into 品目マスタ ( 店舗コード, 品目コード, 品目名 ) VALUES ( '0000123456', 'H1', 'Shampoo' );", {}},
  };
}

class StatementText : public ::testing::TestWithParam<TextCase> {};

// First the insert text is captured from a refused run. Then the test checks that the run was
// rolled back, and finally runs cleanly and expects exactly one row.
TEST_P(StatementText, InsertAndRows) {
  const TextCase& tc = GetParam();
  World w;
  tc.setup(w);
  const QString table = QString::fromUtf8(tc.table);
  EXPECT_EQ(FirstInsert(w, tc.op, table).toStdString(), std::string(tc.insert));
  // This is an ASSERT, so a run that was not rolled back stops the case before the clean-run
  // checks misread it.
  ASSERT_EQ(w.Count(w.head, table), 0) << "the refused run is rolled back";
  // FirstInsert cleared the fault, so this run succeeds and returns false.
  EXPECT_FALSE(tc.op(w.c()));
  EXPECT_EQ(w.Count(w.head, table), 1);
  // Cases whose rows list is empty check only the count.
  if (!tc.rows.empty()) {
    EXPECT_EQ(w.Rows(w.head, table), tc.rows);
  }
}

// Cases are named by index because their descriptions contain spaces and punctuation, which gtest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Masters, StatementText, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// --- replace, scope and the failure path ------------------------------------

TEST(Replace, ChainWideRowsAreTheLastStoresAndAnEmptyStoreEmptiesThem) {
  // For a table shared by the whole chain, every head-office row, including OLD, is replaced by
  // the store's rows. When the store has none, the table ends empty.
  World w;
  w.Sql(w.head, "insert into スタイルマスタ values ('OLD', 'Old');");
  w.Sql(w.file, "insert into スタイルマスタ values ('A1', 'One');\ninsert into スタイルマスタ values ('A2', 'Two');");
  EXPECT_FALSE(::masters::StyleMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("スタイルマスタ")),
            (std::vector<std::string>{"コード=A1|コード名=One", "コード=A2|コード名=Two"}));
  // The ui event count rises by one per uploaded row.
  EXPECT_EQ(w.env.ui.events, 2) << "one yield per row";

  w.Sql(w.file, "delete from スタイルマスタ;");
  EXPECT_FALSE(::masters::StyleMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("スタイルマスタ")), 0);
  EXPECT_TRUE(w.Log().isEmpty());
}

// For a store-scoped table, only rows with 店舗コード 0000123456 are deleted and replaced; 0000999999's
// row is left as it was.
TEST(Replace, StoreScopedReplacesOnlyTheStoresRows) {
  World w;
  w.Sql(w.head,
        "insert into 技術分類マスタ values ('0000999999', '1', '01', 'Other store');\n"
        "insert into 技術分類マスタ values ('0000123456', '9', '99', 'Gone');");
  w.Sql(w.file, "insert into 技術分類マスタ (大分類コード, 分類コード, 分類名) values ('1', '01', 'Cut');");
  EXPECT_FALSE(::masters::GiBunruiMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("技術分類マスタ")),
            (std::vector<std::string>{"店舗コード=0000123456|大分類コード=1|分類コード=01|分類名=Cut",
                                      "店舗コード=0000999999|大分類コード=1|分類コード=01|分類名=Other store"}));
}

// One failure-path case per upload. The delete statement it expects ends the log line when the
// head office is closed.
struct FaultCase {
  const char* name;
  Op op;
  const char* table;
  const char* seed;   // store rows (three or more)
  const char* before; // head-office rows before the run
  const char* deleteText;
};

class ReplaceFault : public ::testing::TestWithParam<FaultCase> {};

// Two inserts succeed and the third is refused. The delete and both inserts are undone, so the
// head office matches the rows it started with.
TEST_P(ReplaceFault, ThirdInsertRefusedLeavesTheHeadOfficeAsItWas) {
  const FaultCase& fc = GetParam();
  World w;
  const QString table = QString::fromUtf8(fc.table);
  w.Sql(w.head, fc.before);
  w.Sql(w.file, fc.seed);
  const auto before = w.Rows(w.head, table);
  // With n = 3, the third statement matching the insert pattern is the one that fails.
  w.FailHead(QStringLiteral("insert into ") + table + QStringLiteral(" ("), 3);
  EXPECT_TRUE(fc.op(w.c()));
  EXPECT_EQ(w.Rows(w.head, table), before);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  // The log line is the upload name, the fault text, and the SELECT and insert statements joined
  // with no separator between them.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(") + QString::fromUtf8(fc.name) + QStringLiteral("):") +
                                kFault + QStringLiteral("SELECT * FROM ") + table + QStringLiteral("insert into ") + table))
      << log[0].toStdString();
  // One ログテーブル row at the head office shows the log line was written after the rollback, not
  // undone with it.
  EXPECT_EQ(w.HeadLog().size(), 1) << "the line reaches the head office after the rollback";
}

// With the store table dropped, the SELECT fails, the head office keeps its rows, and the log line
// ends with the SELECT text.
TEST_P(ReplaceFault, MissingStoreTableLeavesTheHeadOfficeAsItWas) {
  const FaultCase& fc = GetParam();
  World w;
  const QString table = QString::fromUtf8(fc.table);
  w.Sql(w.head, fc.before);
  const auto before = w.Rows(w.head, table);
  w.Sql(w.file, QStringLiteral("DROP TABLE ") + table + QLatin1Char(';'));
  EXPECT_TRUE(fc.op(w.c()));
  EXPECT_EQ(w.Rows(w.head, table), before);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("SELECT * FROM ") + table)) << w.Log()[0].toStdString();
}

// With the head office closed, the delete is the statement that fails. Its text, with apostrophes
// doubled as Logged gives them, ends the log line.
TEST_P(ReplaceFault, ClosedHeadOfficeLogsTheDelete) {
  const FaultCase& fc = GetParam();
  World w;
  w.Sql(w.file, fc.seed);
  w.c().cnHead.Close();
  EXPECT_TRUE(fc.op(w.c()));
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(") + QString::fromUtf8(fc.name) + QStringLiteral("):")));
  EXPECT_TRUE(log[0].endsWith(Logged(QString::fromUtf8(fc.deleteText)))) << log[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Masters, ReplaceFault,
    ::testing::Values(
        FaultCase{"StyleMstGet", ::masters::StyleMstGet, "スタイルマスタ",
                  "insert into スタイルマスタ values ('A1', 'One');\ninsert into スタイルマスタ values ('A2', 'Two');\n"
                  "insert into スタイルマスタ values ('A3', 'Three');\ninsert into スタイルマスタ values ('A4', 'Four');",
                  "insert into スタイルマスタ values ('OLD', 'Old');", "DELETE FROM スタイルマスタ"},
        FaultCase{"GiBunruiMstGet", ::masters::GiBunruiMstGet, "技術分類マスタ",
                  "insert into 技術分類マスタ (大分類コード, 分類コード, 分類名) values ('1', '01', 'a');\n"
                  "insert into 技術分類マスタ (大分類コード, 分類コード, 分類名) values ('1', '02', 'b');\n"
                  "insert into 技術分類マスタ (大分類コード, 分類コード, 分類名) values ('1', '03', 'c');",
                  "insert into 技術分類マスタ values ('0000123456', '9', '99', 'Kept');\n"
                  "insert into 技術分類マスタ values ('0000999999', '9', '99', 'Other');",
                  "DELETE FROM 技術分類マスタ WHERE 店舗コード='0000123456'"}),
    [](const auto& info) { return std::string(info.param.name); });

// 並び順 is written without quotes, so a Null there fails the row. The logged statement stops right
// after 'Tea',.
TEST(Replace, NullInABareColumnFailsTheRowWithTheStatementAsBuilt) {
  World w;
  w.Sql(w.file, "insert into 払出摘要マスタ values ('T1', 'K1', 'Tea', NULL, 1);");
  EXPECT_TRUE(::masters::HaraiMstGet(w.c()));
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].endsWith(Logged(QStringLiteral(
      "SELECT * FROM 払出摘要マスタinsert into 払出摘要マスタ ( 摘要コード, 科目コード, 摘要, 並び順, 表示_flg ) "
      "VALUES ( 'T1', 'K1', 'Tea',"))))
      << w.Log()[0].toStdString();
}

// A text value in the unquoted 表示順 column gives a type mismatch instead of entering the statement.
// The run fails, and the head office keeps its one H0 row.
TEST(Replace, TextInABareColumnIsNeverPastedIntoTheStatement) {
  World w;
  w.Sql(w.file, "insert into 品目マスタ values ('H1', '1); DELETE FROM 品目マスタ; --', 'x');");
  w.Sql(w.head, "insert into 品目マスタ values ('0000123456', 'H0', 1, 'Kept');");
  EXPECT_TRUE(::masters::HinmokuMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("品目マスタ")), 1);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].contains(QStringLiteral("型が一致しません。"))) << w.Log()[0].toStdString();
}

// The failed row is logged and the run goes on. N2 and N4 carry 表示FLG 'x' and 'y' and each logs a
// type mismatch; N1 and N3 are written, and the run returns true.
TEST(Replace, ResumingUploadsLogEachRefusedRowAndKeepTheRest) {
  World w;
  w.Sql(w.file,
        "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('N1', 'a', '1', '1', 1);\n"
        "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('N2', 'b', '2', 'x', 1);\n"
        "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('N3', 'c', '3', NULL, NULL);\n"
        "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('N4', 'd', '4', 'y', 0);");
  EXPECT_TRUE(::masters::NebikiMstGet2(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("値引理由マスタ_店舗"), QStringLiteral("1=1")),
            (std::vector<std::string>{
                "店舗コード=0000123456|コード=N1|コード名=a|表示順=1|値引区分=<null>|値引_額_率=<null>|"
                "買上追加ポイントコード=<null>|買上追加ポイントレート=<null>|表示FLG=1|FLG=1",
                "店舗コード=0000123456|コード=N3|コード名=c|表示順=3|値引区分=<null>|値引_額_率=<null>|"
                "買上追加ポイントコード=<null>|買上追加ポイントレート=<null>|表示FLG=<null>|FLG=<null>"}));
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 2);
  // Each line holds the select on 値引理由マスタ and the refused insert, with the row's key in doubled
  // quotes.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(NebikiMstGet2):型が一致しません。SELECT * FROM 値引理由マスタinsert into")));
  EXPECT_TRUE(log[0].contains(QStringLiteral("''N2''")));
  EXPECT_TRUE(log[1].contains(QStringLiteral("''N4''")));

  // A clean run logs nothing and returns False.
  w.Sql(w.file, "update 値引理由マスタ set 表示FLG = '5' where 表示FLG in ('x', 'y');");
  // With the flags made numeric, all four rows are written and the run returns false.
  EXPECT_FALSE(::masters::NebikiMstGet2(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("値引理由マスタ_店舗")), 4);
}

// A failing delete ends even an upload that goes on after refused rows. The old P0 row stays as
// the only row, and the log line ends with the delete.
TEST(Replace, ResumingUploadEndsAtAFailingDelete) {
  World w;
  w.Sql(w.file, "insert into 作業工程マスタ (PROCES_CD, PROCES_NM) values ('P1', 'Wash');");
  w.Sql(w.head, "insert into 作業工程マスタ (PROCES_CD, PROCES_NM) values ('P0', 'Old');");
  w.FailHead(QStringLiteral("DELETE FROM 作業工程マスタ"));
  EXPECT_TRUE(::masters::SagyouMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("作業工程マスタ"), QStringLiteral("1=1")).size(), 1u);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("DELETE FROM 作業工程マスタ")));
}

// Only the first P1 row is written, and the one refusal gives one log line.
TEST(Replace, SagyouRefusedDuplicateIsLoggedAndTheOthersUploaded) {
  World w;
  w.Sql(w.file,
        "insert into 作業工程マスタ values ('P1', 'Wash', '1', NULL, 1, 0, NULL, 0, 0, 1);\n"
        "insert into 作業工程マスタ values ('P1', 'Cut', '2', 'T', 0, 0, 0, 0, 0, 0);");
  // The second row has the key of the first: the head office refuses it.
  EXPECT_TRUE(::masters::SagyouMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("作業工程マスタ")),
            (std::vector<std::string>{"PROCES_CD=P1|PROCES_NM=Wash|PROCES_P=1|TP_KBR=<null>|PROCES_KBN1=1|PROCES_KBN2=0|"
                                      "PROCES_KBN3=0|PROCES_KBN4=0|PROCES_KBN5=0|PROCES_KBN6=1"}));
  EXPECT_EQ(w.Log().size(), 1);
}

// --- the store-side server ------------------------------------------------------

TEST(Replace, CardUnitProbeAsksTheStoreServerWhileRowsComeFromTheFile) {
  // The column probe for 単価 asks the server copy, where the column has been dropped. 単価 is
  // therefore left out and stays Null at the head office, although the file row holds 500.
  World w(StoreKind::Server);
  w.Sql(w.server, "ALTER TABLE カードマスタ DROP COLUMN 単価;");
  w.Sql(w.file, "insert into カードマスタ values ('C1', 'Visa', NULL, '1', NULL, 1, 500, '1', '1');");
  EXPECT_FALSE(::masters::CardMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("カードマスタ")),
            (std::vector<std::string>{"コード=C1|コード名=Visa|CAT連動FLG=<null>|FLG=1|請求FLG=<null>|表示順=1|"
                                      "単価=<null>|枚数管理=<null>|釣銭=<null>"}));
}

// --- every table-driven upload on one store row ---------------------------------

struct RowCase {
  const char* name;
  Op op;
  const char* table;                // head-office table
  const char* store;                // the store's one row (and any schema change)
  const char* head;                 // head-office schema change before the run
  std::vector<std::string> rows;    // the head-office rows after the run
};

// Each case uploads one store row. The expected rows record conversions such as Kamoku's FLG 0 as
// False, MidKind's Null 表示順 as 99, Shiire's Null 表示順 as 999, Raiten's '' as Null and 1 as True,
// and GiKoutei's 割合率 left Null without XEDRUN.
std::vector<RowCase> RowCases() {
  using namespace ::masters;
  return {
      {"Style", StyleMstGet, "スタイルマスタ",
       "insert into スタイルマスタ values ('A1', 'O''Brien');",
       "",
       {"コード=A1|コード名=O'Brien"}},
      {"Kintai", KintaiMstGet, "勤怠マスタ",
       "insert into 勤怠マスタ values ('K1', 'Late');",
       "",
       {"コード=K1|コード名=Late"}},
      {"Setumon", SetumonMstGet, "設問マスタ",
       "insert into 設問マスタ values ('Q1', 'Why');",
       "",
       {"設問コード=Q1|設問タイトル名=Why"}},
      {"Roddo", RoddoMstGet, "ロッドマスタ",
       "insert into ロッドマスタ values ('R1', 'Rod');",
       "",
       {"コード=R1|コード名=Rod"}},
      {"Color", ColorMstGet, "カラーマスタ",
       "insert into カラーマスタ values ('C1', 'Ash');",
       "",
       {"コード=C1|コード名=Ash"}},
      {"Chiku", ChikuMstGet, "地区マスタ",
       "insert into 地区マスタ values ('A1', 'North');",
       "",
       {"AREA_CD=A1|AREA_NAME=North"}},
      {"Maker", MakerMstGet, "メーカーマスタ",
       "insert into メーカーマスタ values ('M1', 'Maker');",
       "",
       {"メーカーコード=M1|メーカー名=Maker"}},
      {"Syumi", SyumiMstGet, "趣味嗜好マスタ",
       "insert into 趣味嗜好マスタ values ('H1', 'Golf', 1);",
       "",
       {"趣味嗜好コード=H1|趣味嗜好名=Golf|印刷_Flg=1"}},
      {"Palmer", PalmerMstGet, "パーマ液マスタ",
       "insert into パーマ液マスタ values ('P1', 'Lotion', 'M1');",
       "",
       {"パーマ液コード=P1|パーマ液名=Lotion|メーカーコード=M1"}},
      {"AnsList", AnsListMstGet, "回答リストマスタ",
       "insert into 回答リストマスタ values ('Q1', 'A1', 'Yes');",
       "",
       {"設問コード=Q1|回答リストコード=A1|回答名=Yes"}},
      {"KaiinKubun", KaiinKubunMstGet, "会員区分マスタ",
       "insert into 会員区分マスタ values ('K1', 'Gold', '10');",
       "",
       {"コード=K1|コード名=Gold|割引率=10"}},
      {"MailSend", MailSendMstGet, "送信先マスタ",
       "insert into 送信先マスタ values ('S1', 'Office', '192.0.2.1');",
       "",
       {"コード=S1|コード名=Office|IP=192.0.2.1"}},
      {"Kamoku", KamokuMstGet, "科目マスタ",
       "insert into 科目マスタ (科目コード, 科目名, FLG, KAMO_KIN1) values ('01', 'Cash', 0, 500);",
       "",
       {"科目コード=01|科目名=Cash|FLG=False"}},
      {"StaffKind", StaffKindMstGet, "スタッフ区分マスタ",
       "insert into スタッフ区分マスタ values ('1', 'Stylist', '2');",
       "",
       {"スタッフ区分=1|区分名=Stylist|区分=2"}},
      {"Bumon", BumonMstGet, "部門マスタ",
       "insert into 部門マスタ values ('B1', 'Hair', 'H', 1);",
       "",
       {"部門コード=B1|部門名=Hair|部門名_短縮=H|FLG=1"}},
      {"BuyAddPointi", BuyAddPointiMstGet, "買上追加ポイントマスタ",
       "insert into 買上追加ポイントマスタ values ('P1', 'Double', '2', '3');",
       "",
       {"買上追加ポイントコード=P1|買上追加ポイント名=Double|買上追加ポイント=2|並び順=3"}},
      {"UriBunpai", UriBunpaiMstGet, "売上分配マスタ",
       "insert into 売上分配マスタ values ('U1', 'Half', '50', '50', '1');",
       "",
       {"売上分配コード=U1|売上分配名=Half|主技術者比=50|明細者比=50|並び順=1"}},
      {"Harai", HaraiMstGet, "払出摘要マスタ",
       "insert into 払出摘要マスタ values ('T1', 'K1', 'Tea', 3, 0);",
       "",
       {"摘要コード=T1|科目コード=K1|摘要=Tea|並び順=3|表示_flg=0"}},
      {"MailText", MailTextMstGet, "メール本文マスタ",
       "insert into メール本文マスタ values ('M1', 'Hello', 'Body', NULL, '1', '1', '2024/03/05 10:23:00');",
       "",
       {"メール本文コード=M1|メール件名=Hello|メール本文=Body|URL=<null>|表示順=1|表示FLG=1|作成日=2024/03/05 10:23:00"}},
      {"MailTextWithoutDate", MailTextMstGet, "メール本文マスタ",
       "insert into メール本文マスタ values ('M2', 'Hello', 'Body', 'u', '1', '1', NULL);",
       "",
       {"メール本文コード=M2|メール件名=Hello|メール本文=Body|URL=u|表示順=1|表示FLG=1|作成日=<null>"}},
      {"Seikyu", SeikyuMstGet, "請求先マスタ",
       "insert into 請求先マスタ values ('S1', 'Bill', '1', '2');",
       "",
       {"コード=S1|コード名=Bill|表示FLG=1|表示順=2"}},
      {"MidKind", MidKindMstGet, "中区分マスタ",
       "insert into 中区分マスタ values ('M1', 'Colour', 0, NULL);",
       "",
       {"コード=M1|コード名=Colour|印刷FLG=0|表示順=99"}},
      {"InOut", InOutMstGet, "入出庫先マスタ",
       "insert into 入出庫先マスタ values ('I1', 'Depot', '1', '0', 7);",
       "",
       {"入出庫先コード=I1|入出庫先名=Depot|入庫区分=1|出庫区分=0|表示順=7"}},
      {"Nebiki", NebikiMstGet, "値引理由マスタ",
       "insert into 値引理由マスタ values ('N1', 'Staff', '1', '2', '10', 'P1', '3', '1', 1);",
       "",
       {"コード=N1|コード名=Staff|表示順=1|値引区分=2|値引_額_率=10|買上追加ポイントコード=P1|買上追加ポイントレート=3|FLG=1"}},
      {"Raiten", RaitenMstGet, "来店動機マスタ",
       "insert into 来店動機マスタ values ('V1', 'Web', '', '1', 1);",
       "",
       {"来店動機コード=V1|来店動機=Web|紹介リーフFLG=<null>|配布FLG=1|FLG=True"}},
      {"Sagyou", SagyouMstGet, "作業工程マスタ",
       "insert into 作業工程マスタ values ('P1', 'Wash', '1', 'T', 1, 0, 0, 0, 0, 1);",
       "",
       {"PROCES_CD=P1|PROCES_NM=Wash|PROCES_P=1|TP_KBR=T|PROCES_KBN1=1|PROCES_KBN2=0|PROCES_KBN3=0|PROCES_KBN4=0|PROCES_KBN5=0|PROCES_KBN6=1"}},
      {"Pri", PriMstGet, "プリペイドマスタ",
       "insert into プリペイドマスタ (プリペイドコード, プリペイド名, 販売価格, プリペイド金額, 新規_FLG, 表示_FLG, 印刷_FLG, 印字タイトル, 回数単価, 回数, 有効期限月数, 表示順) values ('P1', 'Ten', 10000, 11000, '1', '0', 1, 'Title', 1000, '10', '12', 4);",
       "",
       {"プリペイドコード=P1|プリペイド名=Ten|販売価格=10000|プリペイド金額=11000|新規_FLG=1|表示_FLG=0|印刷_FLG=1|印字タイトル=Title|回数単価=1000|回数=10|有効期限月数=12"}},
      {"Service", ServiceMstGet, "サービスマスタ",
       "insert into サービスマスタ values ('S1', 'Coupon', '1', 500, 10, 100, 5000, NULL, '1', NULL, NULL, 1);",
       "",
       {"サービスコード=S1|サービス名=Coupon|発行種類=1|回数券単価=500|回数券枚数=10|基本値引金額=100|サービス金額=5000|新規_FLG=<null>|表示_FLG=1|印字タイトル=<null>|有効期限月数=<null>|印刷_FLG=1"}},
      {"Card", CardMstGet, "カードマスタ",
       "insert into カードマスタ values ('C1', 'Visa', '1', NULL, '1', 2, 300, '1', '0');",
       "",
       {"コード=C1|コード名=Visa|CAT連動FLG=<null>|FLG=0|請求FLG=1|表示順=2|単価=300|枚数管理=1|釣銭=0"}},
      {"Shiire", ShiireMstGet, "仕入先マスタ",
       "insert into 仕入先マスタ values ('V1', 'Supplier', 'サプライヤー', '100-0001', '東京', '', NULL, '03-0000-0000', NULL, '80', '3', 'Mr A', 'S01', '192.0.2.2', NULL, 'O1');",
       "",
       {"仕入先コード=V1|仕入先名=Supplier|仕入先カナ=サプライヤー|仕入先郵便番号=100-0001|仕入先住所1=東京|仕入先住所2=<null>|仕入先住所3=<null>|仕入先電話番号=03-0000-0000|仕入先FAX番号=<null>|基本レート=80|メーカー決算日=3|仕入先担当者=Mr A|スタッフコード=S01|IPアドレス=192.0.2.2|表示順=999|注文先コード=O1"}},
      {"GiBunrui", GiBunruiMstGet, "技術分類マスタ",
       "insert into 技術分類マスタ values ('1', '01', 'Cut', '1', 2);",
       "",
       {"店舗コード=0000123456|大分類コード=1|分類コード=01|分類名=Cut"}},
      {"GiBunruiHiritu", GiBunruiHirituMstGet, "技術商品別売上分配比率マスタ",
       "insert into 技術商品別売上分配比率マスタ values ('1001', 'U1', '60', '40');",
       "",
       {"店舗コード=0000123456|技術商品コード=1001|売上分配コード=U1|主技術者比=60|明細者比=40"}},
      {"Hinmoku", HinmokuMstGet, "品目マスタ",
       "insert into 品目マスタ values ('H1', 5, 'Shampoo');",
       "",
       {"店舗コード=0000123456|品目コード=H1|表示順=5|品目名=Shampoo"}},
      {"KintaiBase", KintaiBaseMstGet, "勤怠基準時間マスタ",
       "insert into 勤怠基準時間マスタ values ('K1', NULL, NULL, 'Day', 1);",
       "",
       {"店舗コード=0000123456|基準時間コード=K1|基準時間_開始=<null>|基準時間_終了=<null>|略称=Day|使用_flg=1"}},
      {"Chair", ChairMstGet, "椅子マスタ",
       "insert into 椅子マスタ values ('01', 'Window', '1', '2', 'W', '3');",
       "",
       {"店舗コード=0000123456|椅子コード=01|椅子コード名=Window|表示FLG=1|表示段=2|略称=W|並び順=3"}},
      {"Haihu", HaihuMstGet, "配布者マスタ",
       "insert into 配布者マスタ values ('D1', 'Taro', 'タロウ', '2023/04/01', NULL, '1', 1);",
       "",
       {"店舗コード=0000123456|配布者コード=D1|配布者名=Taro|配布者カナ名=タロウ|入店日=2023/04/01|退店日=<null>|表示順=1|印刷_Flg=1"}},
      {"GiKoutei", GiKouteiMstGet, "技術商品作業工程パターンマスタ",
       "insert into 技術商品作業工程パターンマスタ values ('1001', 2, 'P1', '50');",
       "",
       {"店舗コード=0000123456|技術商品コード=1001|行No=2|PROCES_CD=P1|割合率=<null>"}},
      {"Nebiki2", NebikiMstGet2, "値引理由マスタ_店舗",
       "insert into 値引理由マスタ values ('N1', 'Staff', '1', NULL, NULL, NULL, NULL, '2', 0);",
       "",
       {"店舗コード=0000123456|コード=N1|コード名=Staff|表示順=1|値引区分=<null>|値引_額_率=<null>|買上追加ポイントコード=<null>|買上追加ポイントレート=<null>|表示FLG=2|FLG=<null>"}},
      {"GiFirst", [](shell::Common& c) { return GiMstGet(c, 1); }, "技術商品マスタ",
       "insert into 技術商品マスタ (技術商品コード, 技術商品名, 単価, 印刷Flg) values ('1001', 'Cut', 3000, 1);\ninsert into 技術商品マスタ (技術商品コード, 技術商品名, 単価, 印刷Flg) values ('2001', 'Shampoo', 900, 0);",
       "",
       {"店舗コード=0000123456|技術商品コード=1001|技術商品名=Cut|技術商品名正式名称=Cut|単価=3000|分類区分=<null>|中区分=<null>|税区分=<null>|会員値引区分=<null>|仕入価格=0|仕入先コード=<null>|品目コード=<null>|店販商品区分=<null>|値引対象区分=<null>|発注点=<null>|印刷Flg=1|ポイント対象外Flg=<null>|jan_cd=<null>|jan_cd2=<null>|jan_cd3=<null>|早朝区分=<null>|棚卸区分=<null>|振替コード=<null>|技術分類区分=<null>|表示順_集計表=<null>|メーカーコード=<null>|ブランドコード=<null>|契約金額=<null>|商品区分=<null>|消化区分=<null>|消化日数=<null>|備品FLG=<null>|予約技術商品コード=<null>|会員値引区分_QK=<null>|会員値引区分_ZP=<null>|表示順=99999|FLG=<null>"}},
      {"RaitenStoreWithoutLeafFlag", RaitenMstGet, "来店動機マスタ",
       "ALTER TABLE 来店動機マスタ DROP COLUMN 紹介リーフFLG;\ninsert into 来店動機マスタ values ('V1', 'Web', '1', 0);",
       "",
       {"来店動機コード=V1|来店動機=Web|紹介リーフFLG=<null>|配布FLG=<null>|FLG=False"}},
      {"InOutHeadWithoutOrder", InOutMstGet, "入出庫先マスタ",
       "insert into 入出庫先マスタ values ('I1', 'Depot', '1', '0', 7);",
       "ALTER TABLE 入出庫先マスタ DROP COLUMN 表示順;",
       {"入出庫先コード=I1|入出庫先名=Depot|入庫区分=1|出庫区分=0"}},
  };
}

// gtest calls this to print a case, so failures show its name instead of the struct's bytes.
void PrintTo(const RowCase& rc, std::ostream* os) { *os << rc.name; }

class EachUpload : public ::testing::TestWithParam<RowCase> {};

// A clean run on the store row must return false, log nothing and leave exactly rc.rows at the
// head office.
TEST_P(EachUpload, CopiesTheStoresRowToTheHeadOffice) {
  const RowCase& rc = GetParam();
  World w;
  w.Sql(w.file, rc.store);
  // An empty head text means the head-office schema is left unchanged.
  if (*rc.head) w.Sql(w.head, rc.head);
  // On failure the joined log lines are printed, showing why the upload did not succeed.
  EXPECT_FALSE(rc.op(w.c())) << w.Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(w.Log().isEmpty()) << w.Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(w.Rows(w.head, QString::fromUtf8(rc.table)), rc.rows);
}

INSTANTIATE_TEST_SUITE_P(Masters, EachUpload, ::testing::ValuesIn(RowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each apostrophe becomes ’. The ui event count is 3 after the first call and 4 after the second,
// which is one yield per call even for a null string, and the null string comes back null.
TEST(MstQuoteCnv, ReplacesApostrophesAndYieldsOnceMore) {
  World w;
  EXPECT_EQ(::masters::MstQuoteCnv(w.c(), QStringLiteral("a'b'")), QStringLiteral("a’b’"));
  EXPECT_EQ(w.env.ui.events, 3);
  EXPECT_EQ(::masters::MstQuoteCnv(w.c(), QString()), QString());
  EXPECT_EQ(w.env.ui.events, 4);
}

}  // namespace
}  // namespace tpt::masters
