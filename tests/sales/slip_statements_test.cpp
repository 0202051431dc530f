// The slip and line statements built from the column tables, compared as text
// (these are the texts that an error line carries).

#include "platform/db/db_error.h"
#include "sales/detail/slip_columns.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <utility>
#include <vector>

namespace {

using db::Value;
using sales::Record;
using sales::Statement;
using sales::StatementPlan;
using sales::Switch;
using sales::Switches;

// One head-office row: the given fields, every other column of the record Null.
db::Recordset HeadRow(Record record, const std::vector<std::pair<const char*, Value>>& set) {
  // The column list starts with the two key columns, then follows the record's column table,
  // taking each column's head-office name where it has one and its store name otherwise; a name
  // already present is skipped, so keys and shared names appear once.
  QStringList names{QStringLiteral("店舗コード"), QStringLiteral("伝票コード")};
  for (const auto& c : record == Record::Slip ? sales::SlipColumns() : sales::LineColumns()) {
    const QString n = QString::fromUtf8(c.head ? c.head : c.store);
    if (!names.contains(n)) names << n;
  }
  // Every entry starts as a default Value; only the fields named in set are overwritten, by their
  // position in names.
  std::vector<Value> row(static_cast<std::size_t>(names.size()));
  for (const auto& [name, value] : set) {
    // A name missing from the record's columns fails the expectation and prints that name, so a
    // misspelt field in a test row shows up at once.
    const auto i = names.indexOf(QString::fromUtf8(name));
    EXPECT_GE(i, 0) << name;
    row[static_cast<std::size_t>(i)] = value;
  }
  return db::Recordset(names, {row});
}

// Maps the staff code E01 to S01 and leaves every other code as it is; the expected texts carry
// 'S01' for a row holding E01, so AppendStatement passes 明細担当者コード through this function.
QString Staff(const QString& code) {
  return code == QLatin1String("E01") ? QStringLiteral("S01") : code;
}

// Collects one statement for the given table and plan into a fresh string, with Staff as the code
// mapper.
QString Build(const QString& table, const StatementPlan& plan, const db::Recordset& head) {
  QString out;
  sales::AppendStatement(out, table, plan, head, Staff);
  return out;
}

// Money values come out as CAST(n as money) in the inserts and the slip update, but as bare
// numbers in the line update, as the expected texts below show.
Value Money(double v) { return Value(db::Currency::FromDouble(v)); }

// The one line row every line case builds from; the product code C'01 holds a quote, which each
// expected text shows doubled as 'C''01'.
db::Recordset Line() {
  return HeadRow(Record::Line, {{"伝票コード", "201312270001"},
                                {"行No", 1},
                                {"技術商品コード", "C'01"},
                                {"数量", 2},
                                {"単価", Money(3000)},
                                {"金額", Money(6000)},
                                {"値引区分", ""},
                                {"値引入力", Money(0)},
                                {"税区分", "1"},
                                {"明細担当者コード", "E01"},
                                {"明細指名区分", "1"},
                                {"明細者比", 100},
                                {"明細者分配額", Money(6000)},
                                {"主技術者分配額", Money(0)},
                                {"消費税", Money(480)},
                                {"セットコード", "SET1"},
                                {"セット管理番号", 3}});
}

// One expected statement: a label for the trace, the record and statement kind, whether
// provisional tables are meant, the switches turned on, the target table and the exact text.
struct TextCase {
  const char* what;
  Record record;
  Statement statement;
  bool provisional;
  std::vector<Switch> on;
  const char* table;
  const char* expected;
};

// Without switches the line insert leaves out 消費税, セットコード and セット管理番号, and ProbeSwitch(3) with
// SetMenu brings them in. The provisional insert drops 主技術者分配額 and writes 消費税 and セット管理番号 bare
// (480, 3), neither cast nor quoted. The update keys on 伝票コード and 行No and still sets 行No itself.
TEST(SlipStatements, LineStatementsAsText) {
  const std::vector<TextCase> cases = {
      {"line insert, no groups", Record::Line, Statement::Insert, false, {}, "売上明細テーブル",
       "insert into 売上明細テーブル ( 行No, 技術商品コード, 数量, 単価, 金額, 値引区分, 値引額, "
       "値引入力, 税区分, 値引理由, 配布者コード, 明細担当者コード, 明細指名区分, 明細部門コード, "
       "売上分配コード, 明細者比, 明細者分配額, 主技術者分配額, サービスカード, 伝票コード ) VALUES "
       "( '1', 'C''01', '2', CAST(3000 as money), CAST(6000 as money), '', CAST(0 as money), "
       "CAST(0 as money), '1', '', NULL, 'S01', '1', NULL, NULL, '100', CAST(6000 as money), "
       "CAST(0 as money), NULL, '201312270001' );"},
      {"line update, tax and set menu", Record::Line, Statement::Update, false,
       {sales::ProbeSwitch(3), Switch::SetMenu}, "売上明細テーブル",
       "update 売上明細テーブル  set 行No=1, 技術商品コード='C''01', 数量=2, 単価=3000, 金額=6000, "
       "値引区分='', 値引額=0, 値引入力=0, 税区分='1', 値引理由='', 配布者コード=NULL, "
       "明細担当者コード='S01', 明細指名区分='1', 明細部門コード=NULL, 売上分配コード=NULL, "
       "明細者比='100', 明細者分配額=6000, 主技術者分配額=0, 消費税=480, セットコード='SET1', "
       "セット管理番号='3', サービスカード=NULL WHERE 伝票コード = '201312270001' and 行No = 1"},
      {"provisional line insert, tax and set menu", Record::Line, Statement::Insert, true,
       {sales::ProbeSwitch(3), Switch::SetMenu}, "売上明細テーブル_仮",
       "insert into 売上明細テーブル_仮 ( 行No, 技術商品コード, 数量, 単価, 金額, 値引区分, 値引額, "
       "値引入力, 税区分, 値引理由, 配布者コード, 明細担当者コード, 明細指名区分, 明細部門コード, "
       "売上分配コード, 明細者比, 明細者分配額, 消費税, サービスカード, セットコード, セット管理番号, "
       "伝票コード ) VALUES ( '1', 'C''01', '2', CAST(3000 as money), CAST(6000 as money), '', "
       "CAST(0 as money), CAST(0 as money), '1', '', NULL, 'S01', '1', NULL, NULL, '100', "
       "CAST(6000 as money), 480, NULL, 'SET1', 3, '201312270001' );"},
  };
  const db::Recordset head = Line();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Switches sw;
    for (Switch s : c.on) sw.Set(s);
    EXPECT_EQ(Build(QString::fromUtf8(c.table), StatementPlan(c.record, c.statement, sw, c.provisional), head),
              QString::fromUtf8(c.expected));
  }
}

// The column names of a statement, in order.
QStringList Names(const QString& sql) {
  // For an insert, the names are the text between the first '(' and ' ) VALUES', split at commas
  // and trimmed. For an update, a name is a run without spaces, '=' or commas that follows a space
  // or comma and precedes '=', searched before ' WHERE '. So "update t set a=1, b='x y' WHERE k=2"
  // gives a and b.
  QStringList out;
  if (sql.startsWith(QLatin1String("insert"))) {
    const auto open = sql.indexOf(QLatin1Char('('));
    const auto close = sql.indexOf(QLatin1String(" ) VALUES"));
    for (const QString& n : sql.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
      out << n.trimmed();
  } else {
    static const QRegularExpression assignment(QStringLiteral("[ ,] ?([^ =,]+)="));
    const QString body = sql.left(sql.indexOf(QLatin1String(" WHERE ")));
    auto it = assignment.globalMatch(body);
    while (it.hasNext()) out << it.next().captured(1);
  }
  return out;
}

// Turns on each switch numbered from zero up to, but not including, Switch::Count.
Switches AllOn() {
  Switches sw;
  for (int s = 0; s < static_cast<int>(Switch::Count); ++s) sw.Set(static_cast<Switch>(s));
  return sw;
}

// A slip row of 201312270001 sold at 9:05 on 2013/12/27, with its money, the g1 to s2 fields and
// 指名担当者 set; 指名担当者コード, 予約コード and the other columns stay Null.
db::Recordset Slip() {
  return HeadRow(Record::Slip,
                 {{"伝票コード", "201312270001"},
                  {"顧客コード", "C1"},
                  {"売上日時", Value(QDateTime(QDate(2013, 12, 27), QTime(9, 5)))},
                  {"小計", Money(1000)}, {"消費税", Money(80)}, {"合計", Money(1080)},
                  {"金額計", Money(1000)}, {"値引額計", Money(0)}, {"現金", Money(1080)},
                  {"カード", Money(0)}, {"プリペイド", Money(0)}, {"端数処理額", Money(0)},
                  {"カード支払額", Money(0)}, {"カード支払額_2", Money(0)},
                  {"消費税_総額", Money(80)}, {"内金", Money(0)},
                  {"g1", 1}, {"g2", 2}, {"g3", 3}, {"g4", 4}, {"g5", 5}, {"s1", 6}, {"s2", 7},
                  {"指名担当者", "Hanako"}});
}

// With every switch on, the update opens with 顧客コード and ends with 消費税_総額, and the pairs checked
// fix where the switched columns fall among the fixed ones.
TEST(SlipStatements, SlipUpdateOrderAndProvisionalColumns) {
  const db::Recordset head = Slip();
  const QStringList update =
      Names(Build(QStringLiteral("売上テーブル"),
                  StatementPlan(Record::Slip, Statement::Update, AllOn(), false), head));
  EXPECT_EQ(update.first(), QStringLiteral("顧客コード"));
  EXPECT_EQ(update.last(), QStringLiteral("消費税_総額"));
  EXPECT_LT(update.indexOf(QStringLiteral("元伝票区分")), update.indexOf(QStringLiteral("値引額計_2")));
  EXPECT_LT(update.indexOf(QStringLiteral("カード支払額_4")), update.indexOf(QStringLiteral("元伝票コード")));
  EXPECT_LT(update.indexOf(QStringLiteral("端数処理額")), update.indexOf(QStringLiteral("予約コード")));

  // The provisional update drops the listed columns, opens with 売上日 and ends with 先伝票区分 then
  // 予約コード.
  const QString provisional =
      Build(QStringLiteral("売上テーブル_仮"),
            StatementPlan(Record::Slip, Statement::Update, AllOn(), true), head);
  const QStringList prov = Names(provisional);
  EXPECT_EQ(prov.first(), QStringLiteral("売上日"));
  EXPECT_EQ(prov.last(), QStringLiteral("予約コード"));
  EXPECT_EQ(prov.at(prov.size() - 2), QStringLiteral("先伝票区分"));
  for (const char* gone : {"顧客コード", "送信日", "ポイント_追加", "消費税_総額", "元伝票区分",
                           "値引額計_2", "顧客名", "カナ名", "QKサイクル", "ZP会員"})
    EXPECT_FALSE(prov.contains(QString::fromUtf8(gone))) << gone;
  // 予約コード is Null in the row yet written as '', and 伝票コード stays out of the set list as the WHERE
  // key.
  EXPECT_TRUE(provisional.endsWith(QStringLiteral(" 予約コード='' WHERE 伝票コード = '201312270001'")));
}

// With no switches only the fixed columns remain. 売上日時 is split into 売上日 and 売上時間 with an unpadded
// hour, Null text columns come out as '' or NULL column by column, and chk_flg is '1' though the
// row leaves it Null.
TEST(SlipStatements, SlipUpdateOfTheFixedColumnsAsText) {
  EXPECT_EQ(
      Build(QStringLiteral("売上テーブル"), StatementPlan(Record::Slip, Statement::Update, Switches(), false),
            Slip()),
      QStringLiteral(
          "update 売上テーブル set 顧客コード='C1', 売上日='2013/12/27', 売上時間='2013/12/27 9:05:00', "
          "売上曜日='', 年齢='', 地区コード='', 新規区分=NULL, 予約区分='', 予約時間='', "
          "小計=CAST(1000 as money), 消費税=CAST(80 as money), 合計=CAST(1080 as money), "
          "金額計=CAST(1000 as money), 値引額計=CAST(0 as money), 支払区分='', カード種別='', "
          "現金=CAST(1080 as money), カード=CAST(0 as money), プリペイド=CAST(0 as money), ポイント='', "
          "主担当者コード=NULL, 指名区分=NULL, 来店時間=NULL, 開始時間=NULL, 終了時間=NULL, 作業時間='', "
          "人数女='', 人数男='', 預金=CAST(0 as money), 今回予定日=NULL, 次回予定日=NULL, 人数_cnt='', "
          "端数処理額=CAST(0 as money), 予約コード='', 送信日=NULL, ポイント_追加='', "
          "ポイント_追加_来店期間='', お直しFLG=NULL, カード種別_2='', カード支払額=CAST(0 as money), "
          "カード支払額_2=CAST(0 as money), メモ=NULL, chk_flg='1', 会計者コード=NULL, "
          "消費税_総額=CAST(80 as money) WHERE 伝票コード = '201312270001'"));
}

// An insert lists 伝票コード where an update uses it in WHERE, and a provisional slip insert carries
// 顧客コード that the provisional update drops. Both are removed before the sorted lists are compared,
// and the table name plays no part in the names, hence "t".
TEST(SlipStatements, InsertAndUpdateCarryTheSameColumns) {
  const db::Recordset head = Slip();
  const std::vector<std::vector<Switch>> combos = {
      {}, {Switch::Quillor, Switch::QuillorSex, Switch::Prepaid},
      {Switch::Terminal, Switch::PayPc, sales::ProbeSwitch(15), sales::ProbeSwitch(19)}};
  for (bool provisional : {false, true}) {
    for (const auto& combo : combos) {
      Switches sw;
      for (Switch s : combo) sw.Set(s);
      for (Record r : {Record::Slip, Record::Line}) {
        const QString table = QStringLiteral("t");
        const db::Recordset row = r == Record::Slip ? head : Line();
        QStringList ins = Names(Build(table, StatementPlan(r, Statement::Insert, sw, provisional), row));
        QStringList upd = Names(Build(table, StatementPlan(r, Statement::Update, sw, provisional), row));
        ins.removeAll(QStringLiteral("伝票コード"));
        if (provisional && r == Record::Slip) ins.removeAll(QStringLiteral("顧客コード"));
        ins.sort();
        upd.sort();
        EXPECT_EQ(ins, upd) << provisional << " " << combo.size();
      }
    }
  }
}

// With ProbeSwitch(1), the sale time has an unpadded hour in the plain insert and update and in
// the provisional update, but a zero-padded one in the provisional insert. The nominee's name
// Hanako never reaches the insert, and with 指名担当者コード Null the update writes both nomination
// columns as NULL.
TEST(SlipStatements, TimeOfSaleAndNominationRules) {
  Switches sw;
  sw.Set(sales::ProbeSwitch(1));
  const db::Recordset head = Slip();  // 指名担当者コード Null, 指名担当者 set
  const QString insert = Build(QStringLiteral("売上テーブル"),
                               StatementPlan(Record::Slip, Statement::Insert, sw, false), head);
  EXPECT_TRUE(insert.contains(QStringLiteral("VALUES ( 'C1', '2013/12/27', '2013/12/27 9:05:00',")));
  EXPECT_FALSE(insert.contains(QStringLiteral("Hanako")));
  const QString update = Build(QStringLiteral("売上テーブル"),
                               StatementPlan(Record::Slip, Statement::Update, sw, false), head);
  EXPECT_TRUE(update.contains(QStringLiteral(" 指名担当者コード=NULL, 指名担当者=NULL,")));

  const QString provisional = Build(QStringLiteral("売上テーブル_仮"),
                                    StatementPlan(Record::Slip, Statement::Insert, sw, true), head);
  EXPECT_TRUE(provisional.contains(QStringLiteral("VALUES ( 'C1', '2013/12/27', '2013/12/27 09:05:00',")));
  const QString provisionalUpdate = Build(
      QStringLiteral("売上テーブル_仮"), StatementPlan(Record::Slip, Statement::Update, sw, true), head);
  EXPECT_TRUE(provisionalUpdate.contains(QStringLiteral(" 売上時間='2013/12/27 9:05:00',")));
}

// Only the key and 予約時間 are set, so the insert throws a DbError on the Null 小計 that follows 予約時間,
// and out keeps all text up to the last value formed, '10:00' with its comma.
TEST(SlipStatements, ValueThatCannotBeFormedLeavesTheTextBuiltSoFar) {
  db::Recordset head = HeadRow(Record::Slip, {{"伝票コード", "201312270003"}, {"予約時間", "10:00"}});
  QString out;
  try {
    sales::AppendStatement(out, QStringLiteral("売上テーブル"),
                           StatementPlan(Record::Slip, Statement::Insert, Switches(), false), head,
                           Staff);
    FAIL() << "a Null 小計 was written";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.Description(), QStringLiteral("型が一致しません。"));
  }
  EXPECT_TRUE(out.startsWith(QStringLiteral("insert into 売上テーブル ( 顧客コード,")));
  EXPECT_TRUE(out.endsWith(QStringLiteral(" '10:00',"))) << out.toStdString();
}

}  // namespace
