// UriageUpdate_DORBI: the slip and prepaid corrections of the head office
// replace the store's records, on both kinds of store database.

#include "corrections/detail/correction_columns.h"
#include "corrections/correction_world.h"
#include "corrections/corrections_senders.h"
#include "platform/db/db_error.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace tpt::corrections;
using corrections::Queues;
using corrections::Switch;
using corrections::Switches;
using db::Value;

// --- statement texts --------------------------------------------------------

// One queue row: the given fields, every other column of the queue Null.
db::Recordset QueueRow(int queue, const std::vector<std::pair<const char*, Value>>& set) {
  // Column names are 店舗コード followed by the queue's fields in Queues() order. Queue 0 renders into
  // 売上テーブル, queue 1 into 売上明細テーブル and queues 2 to 4 into the prepaid tables, as the statements
  // below show. Each slot starts as a default Value and only the named fields are set; a later
  // pair for the same name overwrites an earlier one.
  QStringList names{QStringLiteral("店舗コード")};
  for (const auto& c : Queues()[queue].columns) names << QString::fromUtf8(c.field);
  std::vector<Value> row(static_cast<std::size_t>(names.size()));
  for (const auto& [name, value] : set) {
    const auto i = names.indexOf(QString::fromUtf8(name));
    // Reports any given name the queue does not have.
    EXPECT_GE(i, 0) << name;
    row[static_cast<std::size_t>(i)] = value;
  }
  return db::Recordset(names, {row});
}

// Builds a Currency value from a double for the money fields.
Value Money(double v) { return Value(db::Currency::FromDouble(v)); }

// Renders one row's insert the way the operation does. InsertPlan picks the queue's columns under
// the given switches, and AppendInsert appends the statement to the empty string.
QString Insert(int queue, const Switches& sw, const db::Recordset& row) {
  QString out;
  corrections::AppendInsert(out, corrections::InsertPlan(Queues()[queue], sw), row);
  return out;
}

TEST(CorrectionStatements, PrepaidInsertsKeysAndMarks) {
  Switches none;
  const auto card = QueueRow(2, {{"伝票コード", "201304010001"}, {"No", 1}, {"技術商品コード", "P'1"},
                                 {"発行No", "7"}, {"プリペイド名", "Card"}, {"引落額", Money(1000)}});
  // Traced for queue 2: strings are quoted with quotes doubled ('P''1') and No is bare. Unset text
  // fields are NULL, while unset numeric fields such as プリペイド残金, 割引率, 割引額 and 差額 are 0.
  EXPECT_EQ(Insert(2, none, card),
            QStringLiteral("insert into プリペイドテーブル ( 伝票コード, [No], 技術商品コード, 発行No, "
                           "プリペイドコード, プリペイド名, プリペイド残金, 引落額, 割引率, 割引額, 差額, 有効期限, "
                           "更新FLG, 端数, 日付) VALUES( '201304010001', 1, 'P''1', '7', NULL, 'Card', 0, 1000, 0, "
                           "0, 0, NULL, NULL, NULL, NULL)"));
  // The key compares 伝票コード, [No], [技術商品コード] and [発行No] with the row's values, in that order.
  EXPECT_EQ(corrections::KeyCondition(Queues()[2], card),
            QStringLiteral(" WHERE 伝票コード = '201304010001' AND [No] = 1 AND [技術商品コード] = 'P''1' "
                           "AND [発行No] = '7'"));
  // For this queue the mark sets 更新結果 '2' and appends 店舗コード after the key. Queues 3 and 4 below
  // put 店舗コード first instead.
  EXPECT_EQ(corrections::MarkStatement(Queues()[2], card, kStore),
            QStringLiteral("Update プリペイド修正テーブル Set  更新結果 = '2' WHERE 伝票コード = '201304010001' "
                           "AND [No] = 1 AND [技術商品コード] = 'P''1' AND [発行No] = '7' AND 店舗コード = "
                           "'0000301234'"));

  const auto item = QueueRow(3, {{"伝票コード", "201304010001"}, {"No", 2}, {"技術商品コード", "C1"}});
  // 数量, 単価 and 金額 fall back to 0, while every other unset field, プリペイド金額 included, is NULL.
  EXPECT_EQ(Insert(3, none, item),
            QStringLiteral("insert into プリペイド技術明細テーブル ( 伝票コード, [No], 技術商品コード, 技術商品名, 数量, "
                           "単価, 金額, プリペイド金額, FLG, 割引額) VALUES( '201304010001', 2, 'C1', NULL, 0, 0, 0, "
                           "NULL, NULL, NULL)"));
  EXPECT_EQ(corrections::MarkStatement(Queues()[3], item, kStore),
            QStringLiteral("Update プリペイド技術明細修正テーブル Set  更新結果 = '2' WHERE 店舗コード = '0000301234' "
                           "AND 伝票コード = '201304010001' AND [No] = 2 AND [技術商品コード] = 'C1'"));

  const auto history = QueueRow(4, {{"プリペイド履歴コード", "H1"}, {"実行日", "2013/04/01"}});
  Switches both;
  both.Set(Switch::HistoryRunDate);
  both.Set(Switch::HistorySaleAmount);
  // Without switches the history insert ends at カード支払額_2 and has no 実行日. HistoryRunDate adds 実行日
  // after 支払区分 with the row's value, and HistorySaleAmount appends 実売上金額 last.
  EXPECT_TRUE(Insert(4, none, history).endsWith(QStringLiteral(" カード支払額_2) VALUES( 'H1', NULL, NULL, NULL, 0, 0, "
                                                              "NULL, NULL, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, "
                                                              "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                                                              "NULL, NULL)")));
  const QString withBoth = Insert(4, both, history);
  EXPECT_TRUE(withBoth.contains(QStringLiteral(" 支払区分, 実行日, カード種別,"))) << withBoth.toStdString();
  EXPECT_TRUE(withBoth.contains(QStringLiteral(" カード支払額_2, 実売上金額) VALUES(")));
  EXPECT_TRUE(withBoth.contains(QStringLiteral(" NULL, '2013/04/01', NULL,")));
  // The history key is its code alone, placed after 店舗コード.
  EXPECT_EQ(corrections::MarkStatement(Queues()[4], history, kStore),
            QStringLiteral("Update プリペイド履歴修正テーブル Set  更新結果 = '2' WHERE 店舗コード = '0000301234' "
                           "AND プリペイド履歴コード = 'H1'"));
}

// Builds a slip header with every field that has no Null form. Extras are appended after the
// defaults, so QueueRow lets them override the defaults.
db::Recordset Header(const std::vector<std::pair<const char*, Value>>& extra = {}) {
  std::vector<std::pair<const char*, Value>> set{
      {"伝票コード", "201304010001"},
      {"顧客コード", "K1"},
      {"売上日", Value(QDateTime(QDate(2013, 4, 1), QTime(0, 0)))},
      {"売上時間", Value(QDateTime(QDate(1899, 12, 30), QTime(9, 5, 7)))},
      {"小計", Money(1000)}, {"消費税", Money(50)}, {"合計", Money(1050)}, {"金額計", Money(1050)},
      {"値引額計", Money(0)}, {"現金", Money(1050)}, {"カード", Money(0)}, {"プリペイド", Money(0)},
      {"端数処理額", 0}, {"カード支払額", 0}, {"カード支払額_2", 0}, {"消費税_総額", 50},
      {"メモ", "a'b\r\nc"}, {"chk_flg", Value(true)}};
  for (const auto& e : extra) set.push_back(e);
  return QueueRow(0, set);
}

TEST(CorrectionStatements, SlipHeaderValues) {
  Switches none;
  const QString text = Insert(0, none, Header());
  EXPECT_TRUE(text.startsWith(QStringLiteral("insert into 売上テーブル ( 伝票コード, 顧客コード, 売上日, 売上時間, 売上曜日,")));
  // 売上日 is written as its day, 売上時間 as the slip day joined to the stored time part, and 売上曜日 as
  // ''. Money fields are written through CAST(… as money).
  EXPECT_TRUE(text.contains(QStringLiteral(" chk_flg, 会計者コード, 消費税_総額 ) VALUES ( '201304010001', 'K1', "
                                           "'2013/04/01', '2013/04/01 09:05:07', '', NULL, NULL, NULL, NULL, NULL, "
                                           "CAST(1000 as money),")))
      << text.toStdString();
  // メモ through SqlStrCnv, chk_flg true gives '1', 消費税_総額 last and bare.
  EXPECT_TRUE(text.endsWith(QStringLiteral(" 'a''bc', '1', NULL, 50 );"))) << text.toStdString();

  // A false flag gives '0'; a Null one '1'.
  EXPECT_TRUE(Insert(0, none, Header({{"chk_flg", Value(false)}})).endsWith(QStringLiteral(", '0', NULL, 50 );")));

  // 次回予定日 up to the year 1900 is NULL.
  struct { QDate day; const char* written; } next[] = {
      {QDate(1900, 1, 1), " NULL, '' , "}, {QDate(1901, 1, 1), "'1901/01/01'"}};
  EXPECT_TRUE(Insert(0, none, Header({{"次回予定日", Value(QDateTime(next[0].day, QTime(0, 0)))},
                                      {"今回予定日", "2013/04/01"}}))
                  .contains(QStringLiteral(" '2013/04/01', NULL, '',")));
  EXPECT_TRUE(Insert(0, none, Header({{"次回予定日", Value(QDateTime(next[1].day, QTime(0, 0)))}}))
                  .contains(QStringLiteral(" NULL, '1901/01/01', '',")));

  // The nominated staff: a Null code writes both NULL; a set code keeps a Null name ''.
  Switches nominated;
  nominated.Set(Switch::Nominated);
  // With Nominated set, the two nominated columns sit just before 消費税_総額, which stays last.
  EXPECT_TRUE(Insert(0, nominated, Header({{"指名担当者", "Hanako"}}))
                  .contains(QStringLiteral(" NULL, NULL, NULL, 50 );")));
  EXPECT_TRUE(Insert(0, nominated, Header({{"指名担当者コード", "S01"}}))
                  .contains(QStringLiteral(" NULL, 'S01', '', 50 );")));

  // A bare value is rendered from a number only.
  EXPECT_THROW(Insert(0, none, Header({{"端数処理額", "1; drop table x"}})), db::DbError);
  // A Null money value cannot be formed.
  EXPECT_THROW(Insert(0, none, Header({{"小計", Value()}})), db::DbError);
}

TEST(CorrectionStatements, SlipLineValues) {
  Switches none;
  // Traced for a line: 行No, 数量 and 明細者比 are quoted even though they are numbers ('1', '2', '100').
  // Unset money fields are 0, 値引区分 and 税区分 are '', and the rest are NULL.
  const auto line = QueueRow(1, {{"伝票コード", "201304010001"}, {"行No", 1}, {"技術商品コード", "C1"}, {"数量", 2},
                                 {"配布者コード", "S01"}, {"明細者比", 100}, {"主技術者分配額", Money(0)}});
  EXPECT_EQ(Insert(1, none, line),
            QStringLiteral("insert into 売上明細テーブル ( 伝票コード, 行No, 技術商品コード, 数量, 単価, 金額, 値引区分, "
                           "値引額, 値引入力, 税区分, 値引理由, 配布者コード, 明細担当者コード, 明細指名区分, "
                           "明細部門コード, 売上分配コード, 明細者比, 明細者分配額, 主技術者分配額, サービスカード, "
                           "自動精算無しFLG, 自動値引ポイント ) VALUES ( '201304010001', '1', 'C1', '2', 0, 0, '', 0, "
                           "0, '', NULL, 'S01', NULL, NULL, NULL, NULL, '100', 0, 0, NULL, NULL, 0 );"));
  Switches all;
  // The three switches add 消費税 after 主技術者分配額, セットコード and セット管理番号 after サービスカード, and プリ値引額 before
  // 自動精算無しFLG.
  for (Switch s : {Switch::LineTax, Switch::SetMenu, Switch::LinePreDiscount}) all.Set(s);
  EXPECT_TRUE(Insert(1, all, line).contains(
      QStringLiteral(" 主技術者分配額, 消費税, サービスカード, セットコード, セット管理番号, プリ値引額, 自動精算無しFLG,")));
  // The line key uses bare 伝票コード and 行No with no brackets, and its mark puts 店舗コード first.
  EXPECT_EQ(corrections::KeyCondition(Queues()[1], line), QStringLiteral(" WHERE 伝票コード = '201304010001' AND 行No = 1"));
  EXPECT_EQ(corrections::MarkStatement(Queues()[1], line, kStore),
            QStringLiteral("Update 売上明細修正テーブル Set  更新結果 = '2' WHERE 店舗コード = '0000301234' AND "
                           "伝票コード = '201304010001' AND 行No = 1"));
}

// --- the operation on both kinds of store -----------------------------------

class UriageUpdate : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Every test here starts under the DORBI tag; some tests change the tag on the world afterwards.
  void SetUp() override {
    w = std::make_unique<CorrectionWorld>(GetParam());
    w->c().CompanyTag = QStringLiteral("DORBI");
  }

  // A pending header correction with every column that has no Null form.
  void HeadSlip(const QString& code, const Row& over = {}, const QString& store = kStore) {
    // The row is raw SQL text per column: Lit values are quoted, and the rest go in bare.
    Row r{{"店舗コード", Lit(store)}, {"伝票コード", Lit(code)}, {"顧客コード", Lit("K1")},
          {"売上日", Lit("2013/04/01")}, {"売上時間", Lit("09:05:07")}, {"小計", "1000"}, {"消費税", "50"},
          {"合計", "1050"}, {"金額計", "1050"}, {"値引額計", "0"}, {"現金", "1050"}, {"カード", "0"},
          {"プリペイド", "0"}, {"端数処理額", "0"}, {"カード支払額", "0"}, {"カード支払額_2", "0"},
          {"消費税_総額", "50"}, {"g1", "1"}, {"g2", "2"}, {"g3", "3"}, {"g4", "4"}, {"g5", "5"},
          {"s1", "6"}, {"s2", "7"}, {"指名担当者コード", Lit("S01")}, {"指名担当者", Lit("Hanako")},
          {"赤伝票コード", Lit("R1")}, {"シーケンス番号", Lit("SEQ")}, {"決済PC名", Lit("PC1")}};
    // An over entry replaces the default of the same column, so a bare "NULL" writes a Null.
    for (auto it = over.begin(); it != over.end(); ++it) r[it.key()] = it.value();
    w->Insert(w->head, QStringLiteral("売上修正テーブル"), r);
  }
  void HeadLine(const QString& code, int no, const Row& over = {}) {
    Row r{{"店舗コード", Lit(kStore)}, {"伝票コード", Lit(code)}, {"行No", QString::number(no)},
          {"技術商品コード", Lit("C1")}, {"数量", "1"}, {"主技術者分配額", "0"}};
    for (auto it = over.begin(); it != over.end(); ++it) r[it.key()] = it.value();
    w->Insert(w->head, QStringLiteral("売上明細修正テーブル"), r);
  }
  // Adds one row to each prepaid queue for the slip. The history row's code is the slip code plus
  // 'H', and it carries 実行日 and 実売上金額 so that the switches writing them can be observed.
  void HeadPrepaid(const QString& code) {
    w->Insert(w->head, QStringLiteral("プリペイド修正テーブル"),
              {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit(code)}, {"No", "1"}, {"技術商品コード", Lit("P1")},
               {"発行No", Lit("1")}, {"引落額", "500"}});
    w->Insert(w->head, QStringLiteral("プリペイド技術明細修正テーブル"),
              {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit(code)}, {"No", "1"}, {"技術商品コード", Lit("P1")},
               {"金額", "500"}});
    w->Insert(w->head, QStringLiteral("プリペイド履歴修正テーブル"),
              {{"店舗コード", Lit(kStore)}, {"プリペイド履歴コード", Lit(code + "H")}, {"伝票コード", Lit(code)},
               {"金額", "500"}, {"実行日", Lit("2013/04/02")}, {"実売上金額", "450"}});
  }
  // A slip, a line and a prepaid movement of the store ('OLD' values) and a
  // pending correction of each.
  void OldRecordsAndTheirCorrections() {
    // The store records share the keys of the corrections added next, and each holds 'OLD' in a
    // column the correction changes. A count with the 'OLD' condition therefore tells whether the
    // old record survived.
    w->Insert(w->Store(), QStringLiteral("売上テーブル"),
              {{"伝票コード", Lit("201304010001")}, {"顧客コード", Lit("OLD")}});
    w->Insert(w->Store(), QStringLiteral("売上明細テーブル"),
              {{"伝票コード", Lit("201304010001")}, {"行No", "1"}, {"技術商品コード", Lit("OLD")}});
    w->Insert(w->Store(), QStringLiteral("プリペイド履歴テーブル"),
              {{"プリペイド履歴コード", Lit("201304010001H")}, {"伝票コード", Lit("OLD")}});
    HeadSlip(QStringLiteral("201304010001"));
    HeadLine(QStringLiteral("201304010001"), 1);
    HeadPrepaid(QStringLiteral("201304010001"));
  }

  // Returns the queue's rows as '店舗コード|更新結果' in store order.
  QStringList Marks(const char* table) {
    return w->Dump(w->head, QString::fromUtf8(table), {QStringLiteral("店舗コード"), QStringLiteral("更新結果")},
                   QStringLiteral("店舗コード"));
  }
  // Returns the operation's log lines; a failed statement is logged with its quotes doubled.
  QStringList Failures() { return w->Lines(QStringLiteral("(UriageUpdate_DORBI):")); }

  std::unique_ptr<CorrectionWorld> w;
};

TEST_P(UriageUpdate, ReplacesTheStoresRecordsAndMarksOnlyItsPendingRows) {
  w->Insert(w->Store(), QStringLiteral("売上テーブル"),
            {{"伝票コード", Lit("201304010001")}, {"顧客コード", Lit("OLD")}, {"作業時間", Lit("99")}});
  w->Insert(w->Store(), QStringLiteral("売上明細テーブル"),
            {{"伝票コード", Lit("201304010001")}, {"行No", "1"}, {"技術商品コード", Lit("OLD")}});
  // Slip 0001 should show its memo as it's and its year-1900 next day as Null. Slip 0002 has a
  // Null nominated code and loses the name as well. Slip 0003 already has 更新結果 '1' and is not
  // pending, and 0004 belongs to kOther.
  HeadSlip(QStringLiteral("201304010001"), {{"メモ", Lit("it''s")}, {"次回予定日", Lit("1900/01/01")}});
  HeadSlip(QStringLiteral("201304010002"), {{"次回予定日", Lit("1901/01/01")}, {"指名担当者コード", "NULL"}});
  HeadSlip(QStringLiteral("201304010003"), {{"更新結果", Lit("1")}});
  HeadSlip(QStringLiteral("201304010004"), {}, kOther);
  HeadLine(QStringLiteral("201304010001"), 1, {{"技術商品コード", Lit("NEW")}});
  HeadLine(QStringLiteral("209901010001"), 1);  // no header in the store: inserted all the same
  HeadPrepaid(QStringLiteral("201304010001"));

  corrections::UriageUpdate_DORBI(w->c());

  EXPECT_TRUE(Failures().isEmpty()) << Failures().join('\n').toStdString();
  // The old 0001 is replaced whole: its 作業時間 '99' is not carried over and comes back empty. The
  // stored time is joined to the slip day.
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("売上テーブル"),
                    {QStringLiteral("伝票コード"), QStringLiteral("顧客コード"), QStringLiteral("作業時間"),
                     QStringLiteral("売上時間"), QStringLiteral("メモ"), QStringLiteral("次回予定日"),
                     QStringLiteral("指名担当者コード"), QStringLiteral("指名担当者"), QStringLiteral("赤伝票コード"),
                     QStringLiteral("g5"), QStringLiteral("小計")},
                    QStringLiteral("伝票コード")),
            (QStringList{"201304010001|K1||2013/04/01 9:05:07|it's|<null>|S01|Hanako|R1|5|1000",
                         "201304010002|K1||2013/04/01 9:05:07|<null>|1901/01/01|<null>|<null>|R1|5|1000"}));
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("売上明細テーブル"),
                    {QStringLiteral("伝票コード"), QStringLiteral("技術商品コード")}, QStringLiteral("伝票コード")),
            (QStringList{"201304010001|NEW", "209901010001|C1"}));
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("プリペイドテーブル")), 1);
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("プリペイド技術明細テーブル")), 1);
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("プリペイド履歴テーブル"),
                    {QStringLiteral("プリペイド履歴コード"), QStringLiteral("実行日"), QStringLiteral("実売上金額")},
                    QStringLiteral("プリペイド履歴コード")),
            QStringList{"201304010001H|2013/04/02|450"});
  // Only kStore's rows with 更新結果 Null are marked '2'. Slip 0003 keeps '1', and kOther's 0004 stays
  // Null.
  EXPECT_EQ(w->Dump(w->head, QStringLiteral("売上修正テーブル"),
                    {QStringLiteral("伝票コード"), QStringLiteral("更新結果")}, QStringLiteral("伝票コード")),
            (QStringList{"201304010001|2", "201304010002|2", "201304010003|1", "201304010004|<null>"}));
  EXPECT_EQ(w->Count(w->head, QStringLiteral("プリペイド履歴修正テーブル"), QStringLiteral("更新結果 = '2'")), 1);

  // A second call finds nothing pending and changes nothing.
  w->Store().Execute(QStringLiteral("update 売上テーブル set 作業時間 = 'kept'"));
  corrections::UriageUpdate_DORBI(w->c());
  // If the second call had replaced the slips, 作業時間 would have been reset; both rows keep 'kept'.
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("売上テーブル"), QStringLiteral("作業時間 = 'kept'")), 2);
  EXPECT_TRUE(Failures().isEmpty());
}

// Expected under this tag and these variables: 指名担当者コード and 赤伝票コード stay Null, シーケンス番号 and 内金 are
// written, and an empty プリペイド支払額 is stored as 0. The dropped store and head-office columns cause
// no failure line.
TEST_P(UriageUpdate, SwitchesFollowTheTagTheVariablesAndTheColumns) {
  w->c().CompanyTag = QStringLiteral("XEDRUN");
  w->c().Hensu90028 = QStringLiteral("1");
  w->c().Hensu90004 = QStringLiteral("1");
  w->Store().Execute(QStringLiteral("ALTER TABLE 売上テーブル DROP COLUMN g1"));
  w->Store().Execute(QStringLiteral("ALTER TABLE 売上テーブル DROP COLUMN 決済PC名"));
  w->head.Execute(QStringLiteral("ALTER TABLE 売上修正テーブル DROP COLUMN プリ値引額計"));
  // 実行日 only when the head office's own history table has it too.
  w->head.Execute(QStringLiteral("ALTER TABLE プリペイド履歴テーブル DROP COLUMN 実行日"));
  w->Store().Execute(QStringLiteral("ALTER TABLE プリペイド履歴テーブル DROP COLUMN 実売上金額"));
  HeadPrepaid(QStringLiteral("201304010001"));
  // Without g1 the other totals are not read either: a Null there is no error.
  HeadSlip(QStringLiteral("201304010001"), {{"g2", "NULL"}, {"プリペイド支払額", Lit("")}, {"内金", "300"}});

  corrections::UriageUpdate_DORBI(w->c());

  EXPECT_TRUE(Failures().isEmpty()) << Failures().join('\n').toStdString();
  const auto slip = w->Find(w->Store(), QStringLiteral("売上テーブル"), QStringLiteral("伝票コード = '201304010001'"));
  ASSERT_TRUE(slip);
  EXPECT_TRUE(IsNull(slip, "指名担当者コード"));
  EXPECT_TRUE(IsNull(slip, "赤伝票コード"));
  EXPECT_EQ(Text(slip, "シーケンス番号"), QStringLiteral("SEQ"));
  EXPECT_EQ(Text(slip, "プリペイド支払額"), QStringLiteral("0"));
  EXPECT_EQ(Text(slip, "内金"), QStringLiteral("300"));
  // The store keeps 実行日, but the head office's history table lacks it, so it is not written.
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("プリペイド履歴テーブル"),
                    {QStringLiteral("プリペイド履歴コード"), QStringLiteral("実行日")}, QStringLiteral("プリペイド履歴コード")),
            QStringList{"201304010001H|<null>"});
}

// Under DORBI with Hensu90028 '1' and the store's 決済PC名 present, both PC1 and SEQ are written.
TEST_P(UriageUpdate, PayPcNameIsWrittenWhenTheStoreHasIt) {
  w->c().Hensu90028 = QStringLiteral("1");
  HeadSlip(QStringLiteral("201304010001"));
  corrections::UriageUpdate_DORBI(w->c());
  const auto slip = w->Find(w->Store(), QStringLiteral("売上テーブル"), QStringLiteral("伝票コード = '201304010001'"));
  ASSERT_TRUE(slip);
  EXPECT_EQ(Text(slip, "決済PC名"), QStringLiteral("PC1"));
  EXPECT_EQ(Text(slip, "シーケンス番号"), QStringLiteral("SEQ"));
}

// Under QUILLOR the correction's スタイルコード and 性別 are both written to the store's slip.
TEST_P(UriageUpdate, QuillorWritesStyleAndTheCorrectionsSex) {
  w->c().CompanyTag = QStringLiteral("QUILLOR");
  HeadSlip(QStringLiteral("201304010001"), {{"スタイルコード", Lit("ST")}, {"性別", Lit("F")}});
  corrections::UriageUpdate_DORBI(w->c());
  const auto slip = w->Find(w->Store(), QStringLiteral("売上テーブル"), QStringLiteral("伝票コード = '201304010001'"));
  ASSERT_TRUE(slip);
  EXPECT_EQ(Text(slip, "スタイルコード"), QStringLiteral("ST"));
  EXPECT_EQ(Text(slip, "性別"), QStringLiteral("F"));
}

TEST_P(UriageUpdate, AnErrorStopsAtTheRowAndLeavesTheStoresRecordAndLaterQueues) {
  w->Insert(w->Store(), QStringLiteral("売上テーブル"), {{"伝票コード", Lit("201304010002")}, {"顧客コード", Lit("OLD")}});
  HeadSlip(QStringLiteral("201304010001"));
  HeadSlip(QStringLiteral("201304010002"), {{"小計", "NULL"}});  // a money value without a Null form
  HeadSlip(QStringLiteral("201304010003"));
  HeadLine(QStringLiteral("201304010001"), 1);
  HeadPrepaid(QStringLiteral("201304010001"));

  corrections::UriageUpdate_DORBI(w->c());

  const QStringList failures = Failures();
  ASSERT_EQ(failures.size(), 1);
  // The logged line holds the message, then the Delete and the insert texts run together, with
  // quotes doubled.
  EXPECT_TRUE(failures[0].contains(QStringLiteral("(UriageUpdate_DORBI):型が一致しません。Delete FROM 売上テーブル WHERE 伝票コード = "
                                             "''201304010002''insert into 売上テーブル (")))
      << failures[0].toStdString();
  // The store's record stays as it was; the row stays pending.
  EXPECT_EQ(Text(w->Find(w->Store(), QStringLiteral("売上テーブル"), QStringLiteral("伝票コード = '201304010002'")),
                 "顧客コード"),
            QStringLiteral("OLD"));
  // Processing stops at the failing row: 0001, handled before it, is marked, while 0002 and 0003
  // stay pending.
  EXPECT_EQ(w->Dump(w->head, QStringLiteral("売上修正テーブル"),
                    {QStringLiteral("伝票コード"), QStringLiteral("更新結果")}, QStringLiteral("伝票コード")),
            (QStringList{"201304010001|2", "201304010002|<null>", "201304010003|<null>"}));
  // The line and prepaid-history queues are never reached: their rows stay pending and no line
  // reaches the store.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("売上明細修正テーブル"), QStringLiteral("更新結果 Is Null")), 1);
  EXPECT_EQ(w->Count(w->head, QStringLiteral("プリペイド履歴修正テーブル"), QStringLiteral("更新結果 Is Null")), 1);
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("売上明細テーブル")), 0);
}

// Without 性別 in the head office's correction table, the insert leaves that column out. The
// injected failure on the insert only serves to put the statement in the log.
TEST_P(UriageUpdate, QuillorWithoutTheCorrectionsSexLeavesTheColumnOut) {
  w->c().CompanyTag = QStringLiteral("QUILLOR");
  w->head.Execute(QStringLiteral("ALTER TABLE 売上修正テーブル DROP COLUMN 性別"));
  w->Insert(w->Store(), QStringLiteral("売上テーブル"), {{"伝票コード", Lit("201304010001")}, {"性別", Lit("M")}});
  HeadSlip(QStringLiteral("201304010001"), {{"スタイルコード", Lit("ST")}});
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 売上テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  corrections::UriageUpdate_DORBI(w->c());
  const QStringList failures = Failures();
  ASSERT_EQ(failures.size(), 1);
  // スタイルコード is followed directly by g1, with no 性別 between them.
  EXPECT_TRUE(failures[0].contains(QStringLiteral(" 会計者コード, スタイルコード, g1,"))) << failures[0].toStdString();
}

TEST_P(UriageUpdate, AFailedSelectionNamesItsStatement) {
  w->c().cnHead.InjectFault(QStringLiteral("FROM プリペイド修正テーブル WHERE"), 1, 1, db::FaultKind::GeneralFailure);
  corrections::UriageUpdate_DORBI(w->c());
  const QStringList failures = Failures();
  ASSERT_EQ(failures.size(), 1);
  // A failing pending-row query is logged with its full SELECT text, quotes doubled.
  EXPECT_TRUE(failures[0].endsWith(QStringLiteral("SELECT  * FROM プリペイド修正テーブル WHERE 店舗コード = ''0000301234'' "
                                                  "AND 更新結果 Is Null")))
      << failures[0].toStdString();
}

// A fault in the insert that replaces a header, a line and a prepaid record.
TEST_P(UriageUpdate, AFailedInsertLeavesTheStoresRecord) {
  // Each case names the store table, its key condition, the extra condition matching the OLD
  // record, the insert text to break and the queue that feeds it.
  struct Case { const char* table; const char* key; const char* old; const char* insert; const char* queue; };
  const Case cases[] = {
      {"売上テーブル", "伝票コード = '201304010001'", " AND 顧客コード = 'OLD'", "insert into 売上テーブル",
       "売上修正テーブル"},
      {"売上明細テーブル", "伝票コード = '201304010001'", " AND 技術商品コード = 'OLD'", "insert into 売上明細テーブル",
       "売上明細修正テーブル"},
      {"プリペイド履歴テーブル", "プリペイド履歴コード = '201304010001H'", " AND 伝票コード = 'OLD'",
       "insert into プリペイド履歴テーブル", "プリペイド履歴修正テーブル"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    // Each case starts from a new world, so the counts and the single log line belong to that case
    // alone.
    w = std::make_unique<CorrectionWorld>(GetParam());
    OldRecordsAndTheirCorrections();
    w->c().StoreDb().InjectFault(QString::fromUtf8(k.insert), 1, 1, db::FaultKind::GeneralFailure);
    corrections::UriageUpdate_DORBI(w->c());
    w->c().StoreDb().ClearFaults();
    EXPECT_EQ(Failures().size(), 1);
    EXPECT_EQ(w->Count(w->Store(), QString::fromUtf8(k.table), QString::fromUtf8(k.key)), 1);
    // The OLD record is still there, so the Delete before the failed insert did not take effect.
    EXPECT_EQ(w->Count(w->Store(), QString::fromUtf8(k.table), QString::fromUtf8(k.key) + QString::fromUtf8(k.old)), 1);
    EXPECT_EQ(w->Count(w->head, QString::fromUtf8(k.queue), QStringLiteral("更新結果 Is Null")), 1);
    // The next call applies the row.
    corrections::UriageUpdate_DORBI(w->c());
    // The count stays at one: the retry writes no new line.
    EXPECT_EQ(Failures().size(), 1);
    EXPECT_EQ(w->Count(w->Store(), QString::fromUtf8(k.table), QString::fromUtf8(k.key) + QString::fromUtf8(k.old)), 0);
    EXPECT_EQ(w->Count(w->head, QString::fromUtf8(k.queue), QStringLiteral("更新結果 = '2'")), 1);
  }
}

// The head office refuses the mark after the store's record was replaced: the
// replacement stays, the row stays pending with the later queues, and the next
// call replaces the record again without doubling it.
TEST_P(UriageUpdate, AFailedMarkKeepsTheRowPendingAndTheNextCallDoesNotDoubleTheRecord) {
  struct Case { const char* queue; const char* table; const char* key; const char* old; };
  // Cases are listed in processing order, which the check of later queues below relies on.
  const Case cases[] = {
      {"売上修正テーブル", "売上テーブル", "伝票コード = '201304010001'", " AND 顧客コード = 'OLD'"},
      {"売上明細修正テーブル", "売上明細テーブル", "伝票コード = '201304010001' AND 行No = 1", " AND 技術商品コード = 'OLD'"},
      {"プリペイド履歴修正テーブル", "プリペイド履歴テーブル", "プリペイド履歴コード = '201304010001H'",
       " AND 伝票コード = 'OLD'"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.queue);
    w = std::make_unique<CorrectionWorld>(GetParam());
    // SetUp's tag is lost with the old world, so it is set again here.
    w->c().CompanyTag = QStringLiteral("DORBI");
    OldRecordsAndTheirCorrections();
    const QString queue = QString::fromUtf8(k.queue);
    const QString table = QString::fromUtf8(k.table);
    const QString key = QString::fromUtf8(k.key);
    // Only the mark on this case's queue fails; the store statements before it succeed.
    w->c().cnHead.InjectFault(QStringLiteral("Update ") + queue + QStringLiteral(" Set"), 1, 1,
                              db::FaultKind::GeneralFailure);

    corrections::UriageUpdate_DORBI(w->c());
    w->c().cnHead.ClearFaults();

    const QStringList failures = Failures();
    ASSERT_EQ(failures.size(), 1);
    // The line holds the failed mark followed by the insert it came after.
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Update ") + queue + QStringLiteral(" Set  更新結果 = ''2''")))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("insert into ") + table + QStringLiteral(" ("))) << failures[0].toStdString();
    // The replacement was committed: another connection sees it.
    EXPECT_EQ(w->Count(w->Store(), table, key), 1);
    EXPECT_EQ(w->Count(w->Store(), table, key + QString::fromUtf8(k.old)), 0);
    EXPECT_EQ(w->Count(w->head, queue, QStringLiteral("更新結果 Is Null")), 1);
    // later turns true once the loop has passed this case, so only queues after it in the array
    // are checked. They are never reached and keep both their pending rows and their OLD records.
    bool later = false;
    for (const Case& other : cases) {
      if (later) {
        EXPECT_EQ(w->Count(w->head, QString::fromUtf8(other.queue), QStringLiteral("更新結果 Is Null")), 1) << other.queue;
        EXPECT_EQ(w->Count(w->Store(), QString::fromUtf8(other.table), QString::fromUtf8(other.key) + QString::fromUtf8(other.old)),
                  1)
            << other.queue;
      }
      later = later || &other == &k;
    }

    corrections::UriageUpdate_DORBI(w->c());
    EXPECT_EQ(Failures().size(), 1);
    // The retry replaces the record again. A single row under the key shows the earlier
    // replacement was deleted first, and the queue row is now marked.
    EXPECT_EQ(w->Count(w->Store(), table, key), 1);
    EXPECT_EQ(w->Count(w->head, queue, QStringLiteral("更新結果 = '2'")), 1);
  }
}

// Every UriageUpdate test runs for File and Server stores.
INSTANTIATE_TEST_SUITE_P(Kinds, UriageUpdate, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
