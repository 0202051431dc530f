// The column layouts of the update history and the daily totals, and the
// insert texts built from them (the texts that an error line carries).

#include "platform/db/recordset.h"
#include "sales/detail/daily_total_columns.h"
#include "sales/detail/history_columns.h"
#include "sales/detail/restore_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <utility>
#include <vector>

namespace {

using db::Value;
using sales::DailyKind;
using sales::DailyTotalColumns;
using sales::HistoryGroup;
using sales::HistoryGroups;
using sales::HistoryInsert;

// E01 is mapped to S01 and every other code passes through unchanged. This lets the expected texts
// show which columns go through the staff mapping and which do not.
QString Staff(const QString& code) { return code == QLatin1String("E01") ? QStringLiteral("S01") : code; }

// One row with the given fields; every other named column Null.
db::Recordset RowOf(const QStringList& names, const std::vector<std::pair<const char*, Value>>& set) {
  // Each value starts default-constructed, which the comment above calls Null. A name that is not
  // in names fails the test.
  std::vector<Value> row(static_cast<std::size_t>(names.size()));
  for (const auto& [name, value] : set) {
    const auto i = names.indexOf(QString::fromUtf8(name));
    EXPECT_GE(i, 0) << name;
    row[static_cast<std::size_t>(i)] = value;
  }
  return db::Recordset(names, {row});
}

TEST(InsertText, NamesAndValuesEachAfterABlankAndCommaSeparated) {
  // out starts as "x" to show that AppendInsert appends to the text instead of replacing it.
  QString out = QStringLiteral("x");
  // The value callback gets the column index, so column a gets "0" and column b gets "10".
  sales::AppendInsert(out, QStringLiteral("insert into T ("), {QStringLiteral("a"), QStringLiteral("b")},
                      QStringLiteral(" ) VALUES ("), [](qsizetype i) { return QString::number(i * 10); },
                      QStringLiteral(" );"));
  // Traced: the prefix, then " a", ", b", " ) VALUES (", " 0", ", 10" and " );". Each name and
  // value follows a blank, and a comma separates them.
  EXPECT_EQ(out, QStringLiteral("xinsert into T ( a, b ) VALUES ( 0, 10 );"));
}

TEST(InsertText, AValueThatRaisesLeavesTheTextBuiltSoFar) {
  QString out;
  EXPECT_THROW(sales::AppendInsert(
                   out, QStringLiteral("insert into T ("), {QStringLiteral("a"), QStringLiteral("b")},
                   QStringLiteral(" ) VALUES ("),
                   [](qsizetype i) -> QString {
                     // The second value (index 1) throws, after the first value has given "1".
                     if (i == 1) throw std::runtime_error("no");
                     return QStringLiteral("1");
                   },
                   QStringLiteral(" );")),
               std::runtime_error);
  // The text keeps the comma after the first value. This shows the separator is written before the
  // next value is asked for.
  EXPECT_EQ(out, QStringLiteral("insert into T ( a, b ) VALUES ( 1,"));
}

QStringList StoreNames(std::span<const sales::HistoryColumn> cols) {
  QStringList out;
  for (const auto& c : cols) out << QString::fromUtf8(c.store);
  return out;
}

// Sets each HistoryGroup whose value runs from 1 up to but not including Count.
HistoryGroups AllGroups() {
  HistoryGroups g;
  for (int i = 1; i < static_cast<int>(HistoryGroup::Count); ++i) g.Set(static_cast<HistoryGroup>(i));
  return g;
}

TEST(HistoryLayout, HeaderAndLineColumnsInTheOrderOfThePart) {
  const QStringList header = StoreNames(sales::HistoryHeaderColumns());
  // The header layout has 64 columns and the line layout has 27. The index checks pin down the
  // order of the columns.
  ASSERT_EQ(header.size(), 64);
  EXPECT_EQ(header.first(), QStringLiteral("更新伝票コード"));
  EXPECT_EQ(header[3], QStringLiteral("売上日"));
  EXPECT_EQ(header[34], QStringLiteral("端数処理額"));
  EXPECT_EQ(header[46], QStringLiteral("スタイルコード"));
  EXPECT_EQ(header[50], QStringLiteral("消費税_総額"));
  EXPECT_EQ(header[58], QStringLiteral("カード支払額_4"));
  EXPECT_EQ(header.last(), QStringLiteral("更新区分"));
  const QStringList line = StoreNames(sales::HistoryLineColumns());
  ASSERT_EQ(line.size(), 27);
  EXPECT_EQ(line[2], QStringLiteral("行No"));
  EXPECT_EQ(line[19], QStringLiteral("主技術者分配額"));
  EXPECT_EQ(line.last(), QStringLiteral("サービスカード"));
}

TEST(HistoryLayout, GroupsOffLeaveTheirColumnsOut) {
  const HistoryInsert all(QStringLiteral("売上更新履歴テーブル"), sales::HistoryHeaderColumns(), AllGroups());
  // With every group on, the insert names exactly the full layout in the same order.
  EXPECT_EQ(all.storeNames(), StoreNames(sales::HistoryHeaderColumns()));
  const HistoryInsert none(QStringLiteral("売上更新履歴テーブル"), sales::HistoryHeaderColumns(), HistoryGroups());
  // With no group on, 16 header columns drop out, leaving 48. 更新区分 stays last, so the remaining
  // columns keep their order.
  EXPECT_EQ(none.storeNames().size(), 64 - 1 - 3 - 2 - 1 - 1 - 4 - 4);
  EXPECT_FALSE(none.storeNames().contains(QStringLiteral("請求先＿１")));
  EXPECT_EQ(none.storeNames().last(), QStringLiteral("更新区分"));
  const HistoryInsert lines(QStringLiteral("売上明細更新履歴テーブル"), sales::HistoryLineColumns(), HistoryGroups());
  // Six line columns belong to groups, leaving 21 with every group off.
  EXPECT_EQ(lines.storeNames().size(), 27 - 2 - 4);
  EXPECT_EQ(lines.storeNames().last(), QStringLiteral("サービスカード"));
}

TEST(HistoryInsertText, TheLineInsert) {
  const HistoryInsert insert(QStringLiteral("売上明細更新履歴テーブル"), sales::HistoryLineColumns(), AllGroups());
  QStringList names = StoreNames(sales::HistoryLineColumns());
  // The source row leads with 店舗コード. The expected insert below never names it, so it is read past
  // and not written.
  names.prepend(QStringLiteral("店舗コード"));
  // Worked values: O'Neil becomes 'O''Neil'. Currency 1500.5 becomes CAST(1500.5 as money). The
  // integer 1 for 行No is quoted as '1'. 明細担当者コード E01 goes through Staff to 'S01', while 配布者コード E99
  // stays 'E99'. Columns left Null come out in different ways by column: 数量 as '', 金額 as CAST(0 as
  // money) and 明細指名区分 as NULL.
  const db::Recordset row = RowOf(names, {{"更新伝票コード", "202404010001"},
                                          {"伝票コード", "202404010009"},
                                          {"行No", 1},
                                          {"技術商品コード", "O'Neil"},
                                          {"単価", Value(db::Currency::FromDouble(1500.5))},
                                          {"明細担当者コード", "E01"},
                                          {"配布者コード", "E99"},
                                          {"主技術者分配額", Value(db::Currency::FromDouble(0))},
                                          {"自動値引ポイント", 3},
                                          {"サービスカード", ""}});
  QString out;
  insert.Append(out, row, Staff);
  EXPECT_EQ(out, QStringLiteral(
                     "insert into 売上明細更新履歴テーブル ( 更新伝票コード, 伝票コード, 行No, 技術商品コード, 数量, "
                     "単価, 金額, 値引区分, 値引額, 値引入力, 税区分, 値引理由, 配布者コード, 明細担当者コード, "
                     "明細指名区分, 明細部門コード, 売上分配コード, 明細者比, 明細者分配額, 主技術者分配額, "
                     "自動精算無しFLG, 自動値引ポイント, 値引理由_2, 値引区分_2, 値引入力_2, 値引額_2, サービスカード ) "
                     "VALUES ( '202404010001', '202404010009', '1', 'O''Neil', '', CAST(1500.5 as money), "
                     "CAST(0 as money), '', CAST(0 as money), CAST(0 as money), '', '', 'E99', 'S01', NULL, NULL, "
                     "NULL, NULL, CAST(0 as money), CAST(0 as money), NULL, 3, NULL, NULL, NULL, NULL, '' );"));
}

TEST(HistoryInsertText, TheHeaderTimeOfSaleAndTheValueWays) {
  HistoryGroups groups;
  // Only the Prepaid group is on, so only its grouped columns join the ungrouped ones.
  groups.Set(HistoryGroup::Prepaid);
  const HistoryInsert insert(QStringLiteral("売上更新履歴テーブル"), sales::HistoryHeaderColumns(), groups);
  // The row carries 店舗コード and 売上日時, plus the store name of each column that has no head entry.
  QStringList names{QStringLiteral("店舗コード"), QStringLiteral("売上日時")};
  for (const auto& c : sales::HistoryHeaderColumns())
    if (!c.head) names << QString::fromUtf8(c.store);
  // One 売上日時 value feeds two columns: the date '2024/04/01' and the full time '2024/04/01
  // 09:05:00'. The 1900 date for 次回予定日 comes out as NULL. The メモ "a'b\r\nc" loses its CR and LF
  // and has its apostrophe doubled, becoming 'a''bc'.
  std::vector<std::pair<const char*, Value>> set{
      {"売上日時", QDateTime(QDate(2024, 4, 1), QTime(9, 5))},
      {"次回予定日", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
      {"メモ", "a'b\r\nc"},
      {"chk_flg", 0},
      {"プリペイド支払額", ""}};
  // These columns are given 100, and the expectations show it written bare and unquoted.
  for (const char* bare : {"小計", "消費税", "合計", "金額計", "値引額計", "現金", "カード", "プリペイド", "端数処理額",
                           "カード支払額", "カード支払額_2", "消費税_総額"})
    set.emplace_back(bare, 100);
  QString out;
  insert.Append(out, RowOf(names, set), Staff);
  EXPECT_TRUE(out.contains(QStringLiteral(" '', '2024/04/01', '2024/04/01 09:05:00', ''"))) << out.toStdString();
  // 預金 Null 0, 今回予定日 Null, 次回予定日 of 1900, 人数_cnt, 端数処理額 bare.
  EXPECT_TRUE(out.contains(QStringLiteral(" CAST(0 as money), NULL, NULL, '', 100,"))) << out.toStdString();
  // メモ through SqlStrCnv, chk_flg 0, 会計者コード Null, the prepaid columns
  // (empty and Null: 0), 内金 Null: 0, 消費税_総額, 更新区分.
  EXPECT_TRUE(out.endsWith(QStringLiteral(" 'a''bc', '0', NULL, 0, 0, 0, 100, '' );"))) << out.toStdString();
}

// --- the daily totals layout -----------------------------------------------

bool HasFullWidth(const QString& s) {
  // True as soon as any character is one that IsFullWidthFoldable accepts.
  for (QChar ch : s)
    if (db::IsFullWidthFoldable(ch.unicode())) return true;
  return false;
}

TEST(DailyTotalLayout, OneHundredAndFourColumnsWithTheirKinds) {
  const auto cols = DailyTotalColumns();
  // 104 columns split by kind as 1+3+10+1+15+74. The six counts together cover every column.
  ASSERT_EQ(cols.size(), 104u);
  EXPECT_EQ(QString::fromUtf8(cols.front().store), QStringLiteral("日付"));
  EXPECT_EQ(QString::fromUtf8(cols.back().store), QStringLiteral("実ドロア残金"));
  int counts[6] = {};
  // counts has six slots, one for each kind checked below.
  for (const auto& c : cols) ++counts[static_cast<int>(c.kind)];
  EXPECT_EQ(counts[static_cast<int>(DailyKind::Key)], 1);
  EXPECT_EQ(counts[static_cast<int>(DailyKind::Money)], 3);
  EXPECT_EQ(counts[static_cast<int>(DailyKind::TextZero)], 10);
  EXPECT_EQ(counts[static_cast<int>(DailyKind::Staff)], 1);
  EXPECT_EQ(counts[static_cast<int>(DailyKind::Text)], 15);
  EXPECT_EQ(counts[static_cast<int>(DailyKind::Number)], 74);
}

TEST(DailyTotalLayout, CategoryLettersAreFullWidthInTheStoreAndHalfWidthAtTheHeadOffice) {
  int differing = 0;
  // For every column, the head office name has no full-width character and folds to the same name
  // as the store's. Where the two names differ, the store name is the one that has full-width
  // characters.
  for (const auto& c : DailyTotalColumns()) {
    const QString store = QString::fromUtf8(c.store);
    const QString head = sales::Head2Name(c);
    EXPECT_FALSE(HasFullWidth(head)) << c.store;
    EXPECT_EQ(db::FoldName(store), db::FoldName(head)) << c.store;
    if (store != head) {
      ++differing;
      EXPECT_TRUE(HasFullWidth(store)) << c.store;
    }
  }
  // Ｃ, Ｐ, Ｃｏ, Ｔ of 税抜, 値引, 消費税 and 客数; ＳＰ売上, ＳＰ商品税抜, ＳＰ商品数.
  EXPECT_EQ(differing, 19);
  // Column 3 shows the pair: C税抜 at the head office and Ｃ税抜 in the store.
  EXPECT_EQ(sales::Head2Name(DailyTotalColumns()[3]), QStringLiteral("C税抜"));
  EXPECT_EQ(QString::fromUtf8(DailyTotalColumns()[3].store), QStringLiteral("Ｃ税抜"));
}

TEST(DailyTotalLayout, TheColumnsTheUploadFills) {
  QStringList uploaded;
  // Each entry reads store name, then '>', then upload name. Some names differ, such as スタッフ数
  // filled from アシスタント数. Others are the same, such as cnt_10. webflg has no upload name at all.
  for (const auto& c : DailyTotalColumns())
    if (c.upload) uploaded << QString::fromUtf8(c.store) + QLatin1Char('>') + QString::fromUtf8(c.upload);
  EXPECT_EQ(uploaded.size(), 37);
  EXPECT_TRUE(uploaded.contains(QStringLiteral("スタッフ数>アシスタント数")));
  EXPECT_TRUE(uploaded.contains(QStringLiteral("スタッフ数_1>技術者数")));
  EXPECT_TRUE(uploaded.contains(QStringLiteral("cnt_10>cnt_10")));
  EXPECT_FALSE(uploaded.contains(QStringLiteral("webflg>webflg")));
}

TEST(DailyTotalInsertText, GroupsAndValueKinds) {
  QStringList names{QStringLiteral("店舗コード")};
  // The row uses head office names, so C税抜 is found by its half-width name.
  for (const auto& c : DailyTotalColumns()) names << sales::Head2Name(c);
  const db::Recordset row = RowOf(names, {{"曜日", "月"}, {"C税抜", 1200}, {"承認者", "E01"}, {"cnt_1", "5"},
                                          {"実ドロア残金", Value(db::Currency::FromDouble(99.5))}});
  QString withGroups;
  // The date text goes in as the first value as given. The two flags are both true here.
  sales::AppendDailyTotalInsert(withGroups, QStringLiteral("20240401"), true, true, row, Staff);
  EXPECT_TRUE(withGroups.startsWith(
      QStringLiteral("insert into 日次集計テーブル ( [日付], [曜日], [技術税抜], [Ｃ税抜], [Ｐ税抜],")));
  EXPECT_TRUE(withGroups.contains(
      QStringLiteral(" [他店チェック返金], [調整金], [残金登録], [承認者], [承認日時], [実ドロア残金]) Values( "
                     "'20240401', '月', 0, 1200, 0,")));
  // webflg Null gives NULL, cnt_1 "5" is quoted as '5', and cnt_2, left Null, gives '0'.
  EXPECT_TRUE(withGroups.contains(QStringLiteral(" NULL, '5', '0',")));  // webflg, cnt_1, cnt_2
  EXPECT_TRUE(withGroups.endsWith(
      QStringLiteral(" NULL, CAST(0 as money), CAST(0 as money), NULL, 'S01', NULL, CAST(99.5 as money) );")));

  QString without;
  // With both flags false, [承認者] and [調整金] drop out. The date text "20240499" is still written as
  // given.
  sales::AppendDailyTotalInsert(without, QStringLiteral("20240499"), false, false, row, Staff);
  EXPECT_FALSE(without.contains(QStringLiteral("[承認者]")));
  EXPECT_FALSE(without.contains(QStringLiteral("[調整金]")));
  // Without those columns, [str_10] sits directly before [実ドロア残金].
  EXPECT_TRUE(without.contains(QStringLiteral(" [str_10], [実ドロア残金]) Values( '20240499',")));
  EXPECT_TRUE(without.endsWith(QStringLiteral(" NULL, CAST(99.5 as money) );")));
}

}  // namespace
