// Restore of deleted slips and of the sales update history (DelTblSend) on
// both kinds of store database.

#include "platform/db/connection.h"
#include "sales/sales_restores.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <QTime>
#include <memory>
#include <vector>

namespace {

using namespace tpt::sales;
using Side = StoreWorld::Side;

// kDeleted holds the deleted slips, kHeaders the header history and kLines the line history, under
// the same names on both sides; kEndLine is the only text a run that completes with both history
// tables present leaves in the log.
const QString kDeleted = QStringLiteral("売上削除テーブル");
const QString kHeaders = QStringLiteral("売上更新履歴テーブル");
const QString kLines = QStringLiteral("売上明細更新履歴テーブル");
const QString kEndLine = QStringLiteral(" →売上削除関連の復元終了");

// Seeds rows on the head office (head) or the store side (Store()) and reads the store's rows
// back; each Row maps a column to SQL literal text, so strings go through Lit while NULL and
// numbers are written bare.
class HistoryWorld : public StoreWorld {
 public:
  using StoreWorld::StoreWorld;

  // The tests expect 0 on success and -1 when a step fails; their expectations take kRunDay as
  // 2024/04/01, e.g. a 売上日時 of 2024/04/01 09:05:00 yields 09:05 on kRunDay and the history select
  // starts at 202404010000.
  int Run() { return ::sales::DelTblSend(c(), kRunDay); }

  // Head office rows carry 店舗コード, so a row of kOtherStore lets a test prove that only the world's
  // own store is read; store rows have no such column.
  void HeadDeleted(const QString& code, const QString& deleted, const QString& store = kStoreCode) {
    Insert(head, kDeleted, {{QStringLiteral("店舗コード"), Lit(store)},
                            {QStringLiteral("伝票コード"), Lit(code)},
                            {QStringLiteral("削除日"), Lit(deleted)}});
  }
  // sent is SQL text, a bare NULL by default, so a caller passes Lit(date) to seed a row that was
  // already sent.
  void StoreDeleted(const QString& code, const QString& deleted, const QString& sent = QStringLiteral("NULL")) {
    Insert(Store(), kDeleted, {{QStringLiteral("伝票コード"), Lit(code)},
                               {QStringLiteral("削除日"), Lit(deleted)},
                               {QStringLiteral("WEB送信日"), sent}});
  }

  // A head-office header history row with every bare column set.
  void HeadHeader(const QString& update, const Row& over = {}, const QString& store = kStoreCode) {
    // 伝票コード is the first eight characters of the update code plus 9999, e.g. 202404010001 gives
    // 202404019999, which is what HistoryRows shows after a restore.
    Row r{{QStringLiteral("店舗コード"), Lit(store)},
          {QStringLiteral("更新伝票コード"), Lit(update)},
          {QStringLiteral("伝票コード"), Lit(update.left(8) + QStringLiteral("9999"))},
          {QStringLiteral("売上日時"), Lit("2024/04/01 09:05:00")},
          {QStringLiteral("顧客コード"), Lit("C001")},
          {QStringLiteral("主担当者コード"), Lit("E01")},
          {QStringLiteral("chk_flg"), QStringLiteral("0")},
          {QStringLiteral("更新区分"), Lit("1")}};
    // These columns are bare: the restore refuses a Null in them (see
    // ARefusedInsertKeepsTheHistory), so each gets 100 and the insert succeeds unless a test
    // overrides it.
    for (const char* bare : {"小計", "消費税", "合計", "金額計", "値引額計", "現金", "カード", "プリペイド",
                             "端数処理額", "カード支払額", "カード支払額_2", "消費税_総額"})
      r.insert(QString::fromUtf8(bare), QStringLiteral("100"));
    // Insert on a key already present replaces its value, so over can change any default as well
    // as add columns.
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, kHeaders, r);
  }
  // Same derived 伝票コード and override rule as HeadHeader; no is written bare as a number.
  void HeadLine(const QString& update, int no, const Row& over = {}, const QString& store = kStoreCode) {
    Row r{{QStringLiteral("店舗コード"), Lit(store)},
          {QStringLiteral("更新伝票コード"), Lit(update)},
          {QStringLiteral("伝票コード"), Lit(update.left(8) + QStringLiteral("9999"))},
          {QStringLiteral("行No"), QString::number(no)},
          {QStringLiteral("技術商品コード"), Lit("T01")},
          {QStringLiteral("単価"), QStringLiteral("1000")},
          {QStringLiteral("主技術者分配額"), QStringLiteral("0")},
          {QStringLiteral("明細担当者コード"), Lit("E01")}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, kLines, r);
  }
  // Store-side history rows are marked OLD and local so the expectations can tell kept store rows
  // from rows copied from the head office.
  void StoreHeader(const QString& update) {
    Insert(Store(), kHeaders, {{QStringLiteral("更新伝票コード"), Lit(update)},
                               {QStringLiteral("伝票コード"), Lit("OLD")},
                               {QStringLiteral("更新区分"), Lit("local")}});
  }
  void StoreLine(const QString& update, int no) {
    Insert(Store(), kLines, {{QStringLiteral("更新伝票コード"), Lit(update)},
                             {QStringLiteral("伝票コード"), Lit("OLD")},
                             {QStringLiteral("行No"), QString::number(no)},
                             {QStringLiteral("技術商品コード"), Lit("local")}});
  }

  // Empty when the store has no header with this update code; tests hand the result straight to
  // Text and IsNull.
  std::optional<db::Recordset> Header(const QString& update) {
    return Find(Store(), kHeaders, QStringLiteral("更新伝票コード = ") + Lit(update));
  }
  std::optional<db::Recordset> Line(const QString& update, int no) {
    return Find(Store(), kLines, QStringLiteral("更新伝票コード = ") + Lit(update) +
                                     QStringLiteral(" AND 行No = ") + QString::number(no));
  }

  // The store's three tables, row by row.
  QStringList DeletedRows() {
    // Each row's columns are joined with | and a Null shows as <null>, as the expectations read.
    return Dump(Store(), kDeleted, {QStringLiteral("伝票コード"), QStringLiteral("削除日"), QStringLiteral("WEB送信日")},
                QStringLiteral("伝票コード"));
  }
  // Header rows come first, then line rows ordered by update code and line number, so one list
  // compares both tables at once.
  QStringList HistoryRows() {
    return Dump(Store(), kHeaders, {QStringLiteral("更新伝票コード"), QStringLiteral("伝票コード"), QStringLiteral("更新区分")},
                QStringLiteral("更新伝票コード")) +
           Dump(Store(), kLines, {QStringLiteral("更新伝票コード"), QStringLiteral("行No"), QStringLiteral("技術商品コード")},
                QStringLiteral("更新伝票コード, 行No"));
  }
};

// Every test runs once per StoreKind, File and Server, through the instantiation at the end.
class DeletedSalesRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each call builds a new world, so tests that loop over cases share no rows between them.
  std::unique_ptr<HistoryWorld> NewWorld() { return std::make_unique<HistoryWorld>(GetParam()); }
};

// The deleted-slip window is 削除日 on or after the run day: store A is older and keeps its sent
// date, B and C are in the window and are deleted, then head office C and D are copied with WEB送信日
// Null; E is older than the window and F belongs to kOtherStore, so neither is copied.
TEST_P(DeletedSalesRestore, ReplacesTheDeletedSlipsOfTheWindow) {
  auto w = NewWorld();
  w->StoreDeleted(QStringLiteral("A"), QStringLiteral("2024/03/31 23:59:59"), Lit("2024/03/31"));
  w->StoreDeleted(QStringLiteral("B"), QStringLiteral("2024/04/01"));
  w->StoreDeleted(QStringLiteral("C"), QStringLiteral("2024/04/02 10:00:00"), Lit("2024/04/02"));
  w->HeadDeleted(QStringLiteral("C"), QStringLiteral("2024/04/02 10:00:00"));
  w->HeadDeleted(QStringLiteral("D"), QStringLiteral("2024/04/01 00:00:00"));
  w->HeadDeleted(QStringLiteral("E"), QStringLiteral("2024/03/31 12:00:00"));
  w->HeadDeleted(QStringLiteral("F"), QStringLiteral("2024/04/01 12:00:00"), kOtherStore);

  // Two rows, C and D, are inserted, which accounts for the event count checked below.
  EXPECT_EQ(w->Run(), 0);

  // B was deleted in the store only: the head office does not have it, so it
  // is gone; C comes back unsent.
  EXPECT_EQ(w->DeletedRows(), (QStringList{QStringLiteral("A|2024/03/31 23:59:59|2024/03/31"),
                                            QStringLiteral("C|2024/04/02 10:00:00|<null>"),
                                            QStringLiteral("D|2024/04/01|<null>")}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{kEndLine});
  // The window gets its events after every inserted row.
  EXPECT_EQ(w->env.ui.events, 2);
}

// The store's window is deleted even with nothing to copy: B, dated on the run day, goes and A
// stays.
TEST_P(DeletedSalesRestore, WithoutHeadOfficeRowsTheWindowIsStillEmptied) {
  auto w = NewWorld();
  w->StoreDeleted(QStringLiteral("A"), QStringLiteral("2024/03/31"));
  w->StoreDeleted(QStringLiteral("B"), QStringLiteral("2024/04/01"));
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->DeletedRows(), QStringList{QStringLiteral("A|2024/03/31|<null>")});
}

// The history window is update codes from 202404010000 on, per the logged select. Store rows
// before, day, later and localOnly each have one line; day, later and localOnly go with their
// lines, and before stays. Head office day, 202404020003 and later are copied, while 202403310009
// lies before the window and 202404010002 is kOtherStore's.
TEST_P(DeletedSalesRestore, ReplacesTheHistoryFromTheRunDayWithItsLines) {
  auto w = NewWorld();
  const QString before = QStringLiteral("202403310001");
  const QString day = QStringLiteral("202404010001");
  const QString later = QStringLiteral("202404020005");
  const QString localOnly = QStringLiteral("202404030001");
  for (const QString& u : {before, day, later, localOnly}) {
    w->StoreHeader(u);
    w->StoreLine(u, 1);
  }
  w->HeadHeader(day);
  w->HeadLine(day, 1);
  w->HeadLine(day, 2, {{QStringLiteral("技術商品コード"), Lit("T02")}});
  // A header is copied even when it has no lines.
  w->HeadHeader(QStringLiteral("202404020003"));  // no lines
  // A later day's lines, which the store also has: replaced, not doubled.
  w->HeadHeader(later);
  w->HeadLine(later, 1);
  w->HeadHeader(QStringLiteral("202403310009"));
  w->HeadLine(QStringLiteral("202403310009"), 1);
  w->HeadHeader(QStringLiteral("202404010002"), {}, kOtherStore);
  w->HeadLine(QStringLiteral("202404010002"), 1, {}, kOtherStore);

  EXPECT_EQ(w->Run(), 0);

  // before keeps OLD and local; copied rows carry the derived 伝票コード and 更新区分 1; localOnly has left
  // both tables.
  EXPECT_EQ(w->HistoryRows(), (QStringList{
                                  QStringLiteral("202403310001|OLD|local"),
                                  QStringLiteral("202404010001|202404019999|1"),
                                  QStringLiteral("202404020003|202404029999|1"),
                                  QStringLiteral("202404020005|202404029999|1"),
                                  QStringLiteral("202403310001|1|local"),
                                  QStringLiteral("202404010001|1|T01"),
                                  QStringLiteral("202404010001|2|T02"),
                                  QStringLiteral("202404020005|1|T01"),
                              }));
  // Events after every line and every header.
  EXPECT_EQ(w->env.ui.events, 3 + 3);
  EXPECT_EQ(w->env.LogTexts(), QStringList{kEndLine});
}

// One header and its line override many columns with Null or edge values to pin each column's
// conversion; a second header covers a midnight sale, a 1901 date and another employee code.
TEST_P(DeletedSalesRestore, WritesEachHistoryValueInItsWay) {
  auto w = NewWorld();
  const QString u = QStringLiteral("202404010001");
  w->HeadHeader(u, {{QStringLiteral("顧客コード"), QStringLiteral("NULL")},
                    {QStringLiteral("新規区分"), QStringLiteral("NULL")},
                    {QStringLiteral("メモ"), QStringLiteral("'it''s\r\nfine'")},
                    {QStringLiteral("chk_flg"), QStringLiteral("NULL")},
                    {QStringLiteral("預金"), QStringLiteral("NULL")},
                    {QStringLiteral("小計"), QStringLiteral("12.5")},
                    {QStringLiteral("次回予定日"), Lit("1900/01/01")},
                    {QStringLiteral("今回予定日"), Lit("2024/05/01")},
                    {QStringLiteral("来店時間"), QStringLiteral("NULL")},
                    {QStringLiteral("会計者コード"), QStringLiteral("NULL")},
                    {QStringLiteral("送信日"), Lit("2024/04/01 10:30:00")},
                    {QStringLiteral("倍数"), QStringLiteral("NULL")},
                    {QStringLiteral("元ポイント"), QStringLiteral("NULL")},
                    {QStringLiteral("カード支払額_3"), QStringLiteral("NULL")}});
  w->HeadHeader(QStringLiteral("202404010002"),
                {{QStringLiteral("売上日時"), Lit("2024/04/01 00:00:00")},
                 {QStringLiteral("次回予定日"), Lit("1901/01/01")},
                 {QStringLiteral("主担当者コード"), Lit("E99")},
                 {QStringLiteral("chk_flg"), QStringLiteral("1")}});
  w->HeadLine(u, 1, {{QStringLiteral("単価"), QStringLiteral("NULL")},
                     {QStringLiteral("金額"), QStringLiteral("NULL")},
                     {QStringLiteral("配布者コード"), QStringLiteral("NULL")},
                     {QStringLiteral("明細指名区分"), QStringLiteral("NULL")},
                     {QStringLiteral("値引区分"), QStringLiteral("NULL")},
                     {QStringLiteral("自動値引ポイント"), QStringLiteral("NULL")},
                     {QStringLiteral("サービスカード"), Lit("SC")}});

  ASSERT_EQ(w->Run(), 0);

  const auto h = w->Header(u);
  ASSERT_TRUE(h);
  // 売上日 is the date part of 売上日時 as text, and 売上時間 is its time of day placed on kRunDay.
  EXPECT_EQ(Text(h, "売上日"), QStringLiteral("2024/04/01"));
  EXPECT_EQ(h->Fields(QStringLiteral("売上時間")).ToDateTime(), QDateTime(kRunDay, QTime(9, 5)));
  EXPECT_FALSE(IsNull(h, "顧客コード"));  // text: a Null is an empty text
  EXPECT_EQ(Text(h, "顧客コード"), QString());
  EXPECT_FALSE(IsNull(h, "新規区分"));
  // 'it''s\r\nfine' arrives as it's directly followed by fine: the CR LF is removed.
  EXPECT_EQ(Text(h, "メモ"), QStringLiteral("it'sfine"));
  // A Null chk_flg is written 1, while a 0 stays 0 (see ChkFlgZeroIsWrittenZero).
  EXPECT_EQ(Text(h, "chk_flg"), QStringLiteral("1"));
  // A numeric Null such as 預金 becomes 0 rather than Null.
  EXPECT_EQ(h->Fields(QStringLiteral("預金")).ToDouble(), 0);
  EXPECT_FALSE(IsNull(h, "預金"));
  EXPECT_EQ(Text(h, "小計"), QStringLiteral("12.5"));
  // 1900/01/01 becomes Null, while 1901/01/01 on the second header is kept.
  EXPECT_TRUE(IsNull(h, "次回予定日"));
  EXPECT_EQ(h->Fields(QStringLiteral("今回予定日")).ToDateTime().date(), QDate(2024, 5, 1));
  EXPECT_TRUE(IsNull(h, "来店時間"));
  // E01 comes back as S01 here and on the line, while E99 on the second header is written as
  // given.
  EXPECT_EQ(Text(h, "主担当者コード"), QStringLiteral("S01"));
  EXPECT_TRUE(IsNull(h, "会計者コード"));
  // 送信日 keeps its time of day, 10:30 on kRunDay.
  EXPECT_EQ(h->Fields(QStringLiteral("送信日")).ToDateTime(), QDateTime(kRunDay, QTime(10, 30)));
  EXPECT_EQ(Text(h, "更新区分"), QStringLiteral("1"));
  // The optional groups' "or NULL" ways.
  EXPECT_TRUE(IsNull(h, "倍数"));
  EXPECT_TRUE(IsNull(h, "元ポイント"));
  EXPECT_TRUE(IsNull(h, "カード支払額_3"));

  const auto midnight = w->Header(QStringLiteral("202404010002"));
  // A sale at 00:00:00 keeps a 0:00 time instead of losing it.
  EXPECT_EQ(midnight->Fields(QStringLiteral("売上時間")).ToDateTime(), QDateTime(kRunDay, QTime(0, 0)));
  EXPECT_EQ(midnight->Fields(QStringLiteral("次回予定日")).ToDateTime().date(), QDate(1901, 1, 1));
  EXPECT_EQ(Text(midnight, "主担当者コード"), QStringLiteral("E99"));
  // Reading u again after the second header was copied shows its chk_flg is still 1.
  EXPECT_EQ(Text(w->Header(u), "chk_flg"), QStringLiteral("1"));

  const auto line = w->Line(u, 1);
  ASSERT_TRUE(line);
  // On the line a Null 単価 or 金額 becomes 0, 配布者コード, 明細指名区分 and 自動値引ポイント stay Null, and 値引区分 gets a
  // non-Null value.
  EXPECT_FALSE(IsNull(line, "単価"));
  EXPECT_EQ(line->Fields(QStringLiteral("単価")).ToDouble(), 0);
  EXPECT_EQ(line->Fields(QStringLiteral("金額")).ToDouble(), 0);
  EXPECT_TRUE(IsNull(line, "配布者コード"));
  EXPECT_EQ(Text(line, "明細担当者コード"), QStringLiteral("S01"));
  EXPECT_TRUE(IsNull(line, "明細指名区分"));
  EXPECT_FALSE(IsNull(line, "値引区分"));
  EXPECT_EQ(Text(line, "サービスカード"), QStringLiteral("SC"));
  EXPECT_TRUE(IsNull(line, "自動値引ポイント"));
}

// HeadHeader's default chk_flg of 0 must survive rather than turn into 1.
TEST_P(DeletedSalesRestore, ChkFlgZeroIsWrittenZero) {
  auto w = NewWorld();
  w->HeadHeader(QStringLiteral("202404010001"));  // chk_flg 0
  ASSERT_EQ(w->Run(), 0);
  EXPECT_EQ(Text(w->Header(QStringLiteral("202404010001")), "chk_flg"), QStringLiteral("0"));
}

// Without settings all four columns stay Null although the head office fills スタイルコード and
// プリペイド支払額_2; with CompanyTag QUILLOR and Hensu90004 1 they are written, and a Null prepaid amount
// or 内金 becomes 0.
TEST_P(DeletedSalesRestore, SettingsSwitchTheStyleAndPrepaidColumns) {
  const Row values{{QStringLiteral("スタイルコード"), Lit("ST")},
                   {QStringLiteral("プリペイド支払額"), QStringLiteral("NULL")},
                   {QStringLiteral("プリペイド支払額_2"), QStringLiteral("30")},
                   {QStringLiteral("内金"), QStringLiteral("NULL")}};
  const QString u = QStringLiteral("202404010001");
  {
    SCOPED_TRACE("no settings");
    auto w = NewWorld();
    w->HeadHeader(u, values);
    ASSERT_EQ(w->Run(), 0);
    for (const char* f : {"スタイルコード", "プリペイド支払額", "プリペイド支払額_2", "内金"})
      EXPECT_TRUE(IsNull(w->Header(u), f)) << f;
  }
  {
    SCOPED_TRACE("QUILLOR and prepaid");
    auto w = NewWorld();
    w->c().CompanyTag = QStringLiteral("QUILLOR");
    w->c().Hensu90004 = QStringLiteral("1");
    w->HeadHeader(u, values);
    ASSERT_EQ(w->Run(), 0);
    const auto h = w->Header(u);
    EXPECT_EQ(Text(h, "スタイルコード"), QStringLiteral("ST"));
    EXPECT_FALSE(IsNull(h, "プリペイド支払額"));
    EXPECT_EQ(h->Fields(QStringLiteral("プリペイド支払額")).ToDouble(), 0);
    EXPECT_EQ(h->Fields(QStringLiteral("プリペイド支払額_2")).ToDouble(), 30);
    EXPECT_FALSE(IsNull(h, "内金"));
    EXPECT_EQ(h->Fields(QStringLiteral("内金")).ToDouble(), 0);
  }
}

// One optional group: a column dropped on one side, and a column of the same
// group that the head office fills, which must then stay unwritten.
struct GroupCase {
  // Label shown through SCOPED_TRACE.
  const char* what;
  // Side whose table loses the column.
  Side side;
  const char* table;
  // The probed column removed from table on that side.
  const char* dropped;
  bool companionInLine;
  // A column of the same group that must stay Null once the group is off.
  const char* companion;
};

// The head office spells 請求先_1 with an ASCII underscore and the store 請求先＿１ with a full-width one,
// so each entry names the column as its side has it. The customer-name group reaches into both
// header (カナ名) and line (値引理由_2, 値引額_2).
const std::vector<GroupCase> kGroups = {
    {"billing, store file's slips", Side::File, "売上テーブル", "請求先＿１", false, "請求先＿２"},
    {"billing, head office slips", Side::Head, "売上テーブル", "請求先_1", false, "請求先＿２"},
    {"multiplier, store history", Side::StoreDb, "売上更新履歴テーブル", "倍数", false, "倍数"},
    {"points before multiplying, head office", Side::Head, "売上更新履歴テーブル", "元ポイント", false, "元ポイント"},
    {"third card, store file's slips", Side::File, "売上テーブル", "カード種別_3", false, "カード支払額_4"},
    {"third card, head office slips", Side::Head, "売上テーブル", "カード種別_3", false, "カード種別_4"},
    {"automatic settlement, head office lines", Side::Head, "売上明細更新履歴テーブル", "自動値引ポイント", true,
     "自動精算無しFLG"},
    {"customer name, store history: header", Side::StoreDb, "売上更新履歴テーブル", "顧客名", false, "カナ名"},
    {"customer name, store history: line", Side::StoreDb, "売上更新履歴テーブル", "顧客名", true, "値引理由_2"},
    {"customer name, head office", Side::Head, "売上更新履歴テーブル", "顧客名", true, "値引額_2"},
};

void FillGroups(HistoryWorld& w) {
  const QString u = QStringLiteral("202404010001");
  w.HeadHeader(u, {{QStringLiteral("請求先_1"), Lit("B1")}, {QStringLiteral("請求先_2"), Lit("B2")},
                   {QStringLiteral("倍数"), QStringLiteral("2")}, {QStringLiteral("元ポイント"), QStringLiteral("10")},
                   {QStringLiteral("カード種別_3"), Lit("K3")}, {QStringLiteral("カード種別_4"), Lit("K4")},
                   {QStringLiteral("カード支払額_3"), QStringLiteral("5")},
                   {QStringLiteral("カード支払額_4"), QStringLiteral("6")},
                   {QStringLiteral("顧客名"), Lit("Name")}, {QStringLiteral("カナ名"), Lit("Kana")},
                   {QStringLiteral("QKサイクル"), Lit("Q")}, {QStringLiteral("ZP会員"), Lit("Z")}});
  w.HeadLine(u, 1, {{QStringLiteral("自動精算無しFLG"), Lit("1")}, {QStringLiteral("自動値引ポイント"), QStringLiteral("3")},
                    {QStringLiteral("値引理由_2"), Lit("R2")}, {QStringLiteral("値引区分_2"), Lit("D2")},
                    {QStringLiteral("値引入力_2"), QStringLiteral("8")}, {QStringLiteral("値引額_2"), QStringLiteral("7")}});
}

std::optional<db::Recordset> Companion(HistoryWorld& w, const GroupCase& g) {
  const QString u = QStringLiteral("202404010001");
  // Picks the restored store row on which the case's companion lives.
  return g.companionInLine ? w.Line(u, 1) : w.Header(u);
}

// With nothing dropped every companion is written, and the spot checks show values pass through,
// e.g. 請求先_1 B1 lands in 請求先＿１ and カード支払額_3 stays 5.
TEST_P(DeletedSalesRestore, WritesEveryOptionalGroupThatBothSidesHave) {
  auto w = NewWorld();
  FillGroups(*w);
  ASSERT_EQ(w->Run(), 0);
  for (const GroupCase& g : kGroups) EXPECT_FALSE(IsNull(Companion(*w, g), g.companion)) << g.what;
  const auto h = w->Header(QStringLiteral("202404010001"));
  EXPECT_EQ(Text(h, "請求先＿１"), QStringLiteral("B1"));
  EXPECT_EQ(h->Fields(QStringLiteral("カード支払額_3")).ToDouble(), 5);
  EXPECT_EQ(Text(h, "元ポイント"), QStringLiteral("10"));
  const auto l = w->Line(QStringLiteral("202404010001"), 1);
  EXPECT_EQ(Text(l, "自動値引ポイント"), QStringLiteral("3"));
  EXPECT_EQ(Text(l, "値引額_2"), QStringLiteral("7"));
}

TEST_P(DeletedSalesRestore, TheErrorLineHidesTheCustomersNameAndKana) {
  auto w = NewWorld();
  FillGroups(*w);
  // The first header insert on the store fails, and the single log line carries that insert with
  // 顧客名 and カナ名 replaced by ******** and apostrophes doubled, so neither Name nor Kana shows.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 売上更新履歴テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(w->Run(), -1);
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains(QStringLiteral("insert into 売上更新履歴テーブル ("))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("''********''"))) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains(QStringLiteral("''Name''"))) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains(QStringLiteral("''Kana''"))) << log[0].toStdString();
}

// For each group a fresh world loses one column on one side; the run still succeeds, the companion
// stays Null, and the rest of the header such as 顧客コード is still written.
TEST_P(DeletedSalesRestore, AMissingColumnOnEitherSideSwitchesItsGroupOff) {
  for (const GroupCase& g : kGroups) {
    SCOPED_TRACE(g.what);
    auto w = NewWorld();
    FillGroups(*w);
    w->Drop(g.side, QString::fromUtf8(g.table), QString::fromUtf8(g.dropped));
    ASSERT_EQ(w->Run(), 0);
    const auto row = Companion(*w, g);
    ASSERT_TRUE(row);
    // The companion can be gone from the store row itself when the drop hit the store, e.g. 倍数 in
    // the store history, so it is checked only when present.
    if (row->HasField(QString::fromUtf8(g.companion))) {
      EXPECT_TRUE(IsNull(row, g.companion));
    }
    EXPECT_EQ(Text(w->Header(QStringLiteral("202404010001")), "顧客コード"), QStringLiteral("C001"));
  }
}

TEST_P(DeletedSalesRestore, TheStoreFileDecidesTheGroupsProbedOnSlips) {
  // On a Server store the groups probed on 売上テーブル follow the store file's table, so dropping the
  // columns on the store server leaves billing and the third card switched on.
  if (GetParam() == StoreKind::File) GTEST_SKIP() << "the store file is the store database";
  auto w = NewWorld();
  FillGroups(*w);
  // The store-side server lacks the columns; the store file has them.
  w->Drop(Side::StoreDb, QStringLiteral("売上テーブル"), QStringLiteral("請求先＿１"));
  w->Drop(Side::StoreDb, QStringLiteral("売上テーブル"), QStringLiteral("カード種別_3"));
  ASSERT_EQ(w->Run(), 0);
  const auto h = w->Header(QStringLiteral("202404010001"));
  EXPECT_EQ(Text(h, "請求先＿２"), QStringLiteral("B2"));
  EXPECT_EQ(Text(h, "カード種別_4"), QStringLiteral("K4"));
}

// Without the store's header history the history step is skipped: the lone store line stays,
// nothing is logged, not even kEndLine, and the deleted slips are still restored.
TEST_P(DeletedSalesRestore, AStoreWithoutTheHistoryTableGetsItsDeletedSlipsOnly) {
  auto w = NewWorld();
  w->DropTable(Side::StoreDb, kHeaders);
  w->HeadDeleted(QStringLiteral("D"), QStringLiteral("2024/04/01"));
  w->HeadHeader(QStringLiteral("202404010001"));
  w->HeadLine(QStringLiteral("202404010001"), 1);
  // A store line with no header; the run must leave it as it is.
  w->StoreLine(QStringLiteral("202404010001"), 1);

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->DeletedRows(), QStringList{QStringLiteral("D|2024/04/01|<null>")});
  EXPECT_EQ(w->Count(kLines), 1);
  EXPECT_EQ(Text(w->Line(QStringLiteral("202404010001"), 1), "技術商品コード"), QStringLiteral("local"));
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// Without the head office's header history the store history stays untouched and nothing is
// logged.
TEST_P(DeletedSalesRestore, AHeadOfficeWithoutTheHistoryTableLeavesTheStoreHistory) {
  auto w = NewWorld();
  w->DropTable(Side::Head, kHeaders);
  w->StoreHeader(QStringLiteral("202404010001"));
  w->StoreLine(QStringLiteral("202404010001"), 1);
  const QStringList history = w->HistoryRows();

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->HistoryRows(), history);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// The store's rows before the run, for the failure cases.
void SeedStore(HistoryWorld& w) {
  // A is older than the window, B and both store histories lie in it, and the head office has C
  // and two headers to copy, so a failure shows whether a delete was undone.
  w.StoreDeleted(QStringLiteral("A"), QStringLiteral("2024/03/31"));
  w.StoreDeleted(QStringLiteral("B"), QStringLiteral("2024/04/01 08:00:00"), Lit("2024/04/01"));
  w.StoreHeader(QStringLiteral("202404010001"));
  w.StoreLine(QStringLiteral("202404010001"), 1);
  w.StoreHeader(QStringLiteral("202404020001"));
  w.StoreLine(QStringLiteral("202404020001"), 1);
  w.HeadDeleted(QStringLiteral("C"), QStringLiteral("2024/04/01"));
  w.HeadHeader(QStringLiteral("202404010001"));
  w.HeadLine(QStringLiteral("202404010001"), 1);
  w.HeadHeader(QStringLiteral("202404010002"));
  w.HeadLine(QStringLiteral("202404010002"), 1);
}

// The head office select of deleted slips runs after the store delete; once it fails the store's
// rows are as before and the history is untouched. The log line joins program name, (DelTblSend):,
// the error text, the select and the delete, apostrophes doubled; File writes the date as
// #2024/04/01#, Server compares convert(char(10),削除日,111).
TEST_P(DeletedSalesRestore, AFailedHeadOfficeReadAfterTheDeleteKeepsTheDeletedSlips) {
  auto w = NewWorld();
  SeedStore(*w);
  const QStringList deleted = w->DeletedRows();
  const QStringList history = w->HistoryRows();
  w->c().cnHead.InjectFault(QStringLiteral("FROM 売上削除テーブル"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->DeletedRows(), deleted);
  EXPECT_EQ(w->HistoryRows(), history);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // The file line has its apostrophes doubled.
  const QString deleteText =
      w->kind() == StoreKind::File
          ? QStringLiteral("delete from 売上削除テーブル WHERE 削除日 >= #2024/04/01#")
          : QStringLiteral("delete from 売上削除テーブル WHERE convert(char(10),削除日,111) >= ''2024/04/01''");
  EXPECT_EQ(log[0], w->c().ProgramName + QStringLiteral("(DelTblSend):[injected] general failure") +
                        QStringLiteral("SELECT * FROM 売上削除テーブル WHERE convert(char(10),削除日,111) >= "
                                       "''2024/04/01'' AND 店舗コード=''0000123456''") +
                        deleteText);
}

// The history reads that find out whether each side has the history: a
// read that fails for another reason than a missing table fails the step.
TEST_P(DeletedSalesRestore, AFailedHistoryReadBeforeTheDeleteFailsTheStep) {
  // Each side's history select is tried; a Timeout on either returns -1 with the history unchanged
  // and logs the timeout text followed by the select from 202404010000.
  for (const bool headOffice : {true, false}) {
    SCOPED_TRACE(headOffice ? "head office" : "store");
    auto w = NewWorld();
    SeedStore(*w);
    const QStringList history = w->HistoryRows();
    db::Connection& cn = headOffice ? w->c().cnHead : w->c().StoreDb();
    cn.InjectFault(QStringLiteral("SELECT * FROM 売上更新履歴テーブル WHERE 更新伝票コード >= "), 1, 1,
                   db::FaultKind::Timeout);

    EXPECT_EQ(w->Run(), -1);

    EXPECT_EQ(w->HistoryRows(), history);
    const QStringList log = w->env.LogTexts();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(w->c().ProgramName + QStringLiteral("(DelTblSend):時間切れになりました。") +
                                  QStringLiteral("SELECT * FROM 売上更新履歴テーブル WHERE 更新伝票コード >= "
                                                 "''202404010000''")))
        << log[0].toStdString();
  }
}

TEST_P(DeletedSalesRestore, AFailedLineReadAfterTheDeleteKeepsTheHistory) {
  auto w = NewWorld();
  SeedStore(*w);
  const QStringList history = w->HistoryRows();
  // The second header's lines.
  w->c().cnHead.InjectFault(QStringLiteral("FROM 売上明細更新履歴テーブル WHERE 更新伝票コード ="), 2, 1,
                            db::FaultKind::GeneralFailure);

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->HistoryRows(), history);
  // The deleted slips were restored before the history failed.
  EXPECT_EQ(w->DeletedRows(), (QStringList{QStringLiteral("A|2024/03/31|<null>"), QStringLiteral("C|2024/04/01|<null>")}));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(w->c().ProgramName + QStringLiteral("(DelTblSend):[injected] general failure") +
                                QStringLiteral("SELECT * FROM 売上明細更新履歴テーブル WHERE 更新伝票コード = "
                                               "''202404010002'' AND 店舗コード = ''0000123456''") +
                                QStringLiteral("insert into 売上更新履歴テーブル ( 更新伝票コード, 伝票コード,")))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(QStringLiteral(", ''1'' );"))) << log[0].toStdString();
}

TEST_P(DeletedSalesRestore, ARefusedInsertKeepsTheHistory) {
  auto w = NewWorld();
  SeedStore(*w);
  // 202404010003 has a Null in the bare 端数処理額, which the restore refuses with a type mismatch; the
  // history stays as before and the logged statement stops at the refused value.
  w->HeadHeader(QStringLiteral("202404010003"), {{QStringLiteral("端数処理額"), QStringLiteral("NULL")}});
  const QStringList history = w->HistoryRows();

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->HistoryRows(), history);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // The statement as far as it was built: 端数処理額 is bare and cannot be
  // Null; it follows 今回予定日, 次回予定日 and 人数_cnt.
  EXPECT_TRUE(log[0].startsWith(w->c().ProgramName + QStringLiteral("(DelTblSend):型が一致しません。")));
  EXPECT_TRUE(log[0].endsWith(QStringLiteral(", NULL, NULL, '''',"))) << log[0].toStdString();
}

// KindName turns each StoreKind into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(StoreKinds, DeletedSalesRestore, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
