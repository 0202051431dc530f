// The ticket masters: the four groups, their statements, the category
// columns and a failure inside one group.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

// Fills the store file with rows for all six ticket tables, including orphans (a detail line for
// T9, which has no ticket, and a pattern line for P8, which has no pattern) so the tests can check
// that rows without a parent are not uploaded.
void SeedStore(World& w) {
  w.Sql(w.file,
        "insert into チケットマスタ values ('T2', 'Ten cuts', '1', 10000, '1', 365, '', NULL, '', NULL, 12, 'C1', 2, '1');\n"
        "insert into チケットマスタ values ('T1', 'Five', '1', 5000, '1', 180, 'A', 'B', 'X', 'Y', NULL, NULL, NULL, '1');\n"
        "insert into チケットマスタ明細 values ('T1', '1', 'P1', 1000, 1, NULL);\n"
        "insert into チケットマスタ明細 values ('T1', '2', 'P2', 1500, 2, 300);\n"
        "insert into チケットマスタ明細 values ('T9', '1', 'P1', 1, 1, 1);\n"
        "insert into チケットパターンマスタ values ('P1', 'Cut', '1');\n"
        "insert into チケットパターンマスタ values ('P2', 'Colour', '0');\n"
        "insert into チケットパターンマスタ明細 values ('P1', '1', '1001');\n"
        "insert into チケットパターンマスタ明細 values ('P1', '2', '1002');\n"
        "insert into チケットパターンマスタ明細 values ('P2', '1', '2001');\n"
        "insert into チケットパターンマスタ明細 values ('P8', '1', '2001');\n"
        "insert into チケット内訳マスタ values ('T1', '1', 'Cut', 5, NULL);\n"
        "insert into チケット大分類マスタ values ('C1', 'Cuts');");
}

// Puts one 'OLD' row in each of the six head-office tables, so a test can tell a replaced group
// (OLD gone) from a kept one (OLD still there).
void SeedHead(World& w) {
  w.Sql(w.head,
        "insert into チケットマスタ (チケットコード) values ('OLD');\n"
        "insert into チケットマスタ明細 (チケットコード) values ('OLD');\n"
        "insert into チケットパターンマスタ (チケットパターンコード) values ('OLD');\n"
        "insert into チケットパターンマスタ明細 (チケットパターンコード) values ('OLD');\n"
        "insert into チケット内訳マスタ (チケットコード) values ('OLD');\n"
        "insert into チケット大分類マスタ (大分類コード) values ('OLD');");
}

// TicketMstGet returns false when nothing was logged and true when a failure was logged; here it
// succeeds, so every OLD row is replaced.
TEST(TicketMstGet, ReplacesTheSixTablesWithTheStoresRows) {
  World w;
  SeedStore(w);
  SeedHead(w);
  EXPECT_FALSE(::masters::TicketMstGet(w.c()));
  EXPECT_TRUE(w.Log().isEmpty());
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットマスタ")),
            (std::vector<std::string>{
                "チケットコード=T1|チケット名=Five|発行タイプ=1|販売価格=5000|有効期限タイプ=1|有効期限日数=180|範囲開始=A|"
                "範囲終了=B|既存範囲開始=X|既存範囲終了=Y|単位月数=<null>|大分類コード=<null>|表示順=<null>|表示FLG=1",
                "チケットコード=T2|チケット名=Ten cuts|発行タイプ=1|販売価格=10000|有効期限タイプ=1|有効期限日数=365|"
                "範囲開始=|範囲終了=<null>|既存範囲開始=<null>|既存範囲終了=<null>|単位月数=<null>|大分類コード=C1|"
                "表示順=2|表示FLG=1"}));
  // The line of a product the store does not have is not sent; a Null refund
  // arrives as 0.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットマスタ明細")),
            (std::vector<std::string>{
                "チケットコード=T1|行No=1|チケットパターンコード=P1|価格=1000|表示順No=1|返金金額=0",
                "チケットコード=T1|行No=2|チケットパターンコード=P2|価格=1500|表示順No=2|返金金額=300"}));
  // P2 is sent even though its 表示FLG is '0', so the count is 2.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットパターンマスタ")), 2);
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットパターンマスタ明細")),
            (std::vector<std::string>{"チケットパターンコード=P1|No=1|技術商品コード=1001",
                                      "チケットパターンコード=P1|No=2|技術商品コード=1002",
                                      "チケットパターンコード=P2|No=1|技術商品コード=2001"}));
  // A NULL 金額 stays NULL here, unlike the NULL 返金金額 of the detail lines.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケット内訳マスタ")),
            (std::vector<std::string>{"チケットコード=T1|行No=1|名称=Cut|数量=5|金額=<null>"}));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケット大分類マスタ")),
            (std::vector<std::string>{"大分類コード=C1|大分類名=Cuts"}));
}

// Arms a head-office fault on statements that match pattern, runs the upload expecting a failure,
// then clears the fault so the same World can be run again. Returns the logged text from "insert
// into " onward, which is the statement that was hit.
QString LastRow(World& w, const QString& pattern) {
  w.FailHead(pattern);
  EXPECT_TRUE(::masters::TicketMstGet(w.c()));
  w.c().cnHead.ClearFaults();
  const QString line = w.Log().last();
  return line.mid(line.indexOf(QStringLiteral("insert into ")));
}

TEST(TicketMstGet, CategoryColumnsFollowTheCompanyAndTheProbe) {
  {
    World w;
    // With this company tag, the ticket insert carries 単位月数, 大分類コード and 表示順.
    w.c().CompanyTag = QStringLiteral("TRAVIK");
    SeedStore(w);
    EXPECT_EQ(LastRow(w, QStringLiteral("insert into チケットマスタ (")).toStdString(),
              Logged(QStringLiteral(
                  "insert into チケットマスタ ( チケットコード, チケット名, 発行タイプ, 販売価格, 有効期限タイプ, 有効期限日数, "
                  "範囲開始, 範囲終了, 既存範囲開始, 既存範囲終了, 単位月数, 大分類コード, 表示順, 表示FLG ) VALUES ( 'T1', "
                  "'Five', '1', 5000, '1', 180, 'A', 'B', 'X', 'Y', NULL, NULL, NULL, '1' );"))
                  .toStdString());
    // The head was not seeded, so a count of 0 shows that the failed T1 insert left no row behind.
    EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットマスタ")), 0);
  }
  {
    World w;
    // Dropping only 大分類コード makes the upload leave out 単位月数, 大分類コード and 表示順 together, so one probed
    // column decides all three.
    w.Sql(w.head, "ALTER TABLE チケットマスタ DROP COLUMN 大分類コード;");
    SeedStore(w);
    EXPECT_EQ(LastRow(w, QStringLiteral("insert into チケットマスタ (")).toStdString(),
              Logged(QStringLiteral(
                  "insert into チケットマスタ ( チケットコード, チケット名, 発行タイプ, 販売価格, 有効期限タイプ, 有効期限日数, "
                  "範囲開始, 範囲終了, 既存範囲開始, 既存範囲終了, 表示FLG ) VALUES ( 'T1', 'Five', '1', 5000, '1', 180, "
                  "'A', 'B', 'X', 'Y', '1' );"))
                  .toStdString());
    // The detail insert also loses 表示順No, and P1's NULL refund is written as 0. This run fails
    // only on the detail table, so the ticket inserts went through.
    EXPECT_EQ(LastRow(w, QStringLiteral("insert into チケットマスタ明細")).toStdString(),
              Logged(QStringLiteral("insert into チケットマスタ明細 ( チケットコード, 行No, チケットパターンコード, 価格, "
                                    "返金金額 ) VALUES ( 'T1', '1', 'P1', 1000, 0 );"))
                  .toStdString());
    // The category master is still uploaded without the probed column.
    const QString cat = LastRow(w, QStringLiteral("insert into チケット大分類マスタ"));
    EXPECT_EQ(cat.toStdString(),
              Logged(QStringLiteral("insert into チケット大分類マスタ ( 大分類コード, 大分類名 ) VALUES ( 'C1', 'Cuts')"))
                  .toStdString());
  }
}

// Groups run in order: tickets, patterns, breakdown, category.
TEST(TicketMstGet, FailureInThePatternGroupKeepsThatGroupAndStopsTheRest) {
  World w;
  SeedStore(w);
  SeedHead(w);
  // Snapshots of the head's pattern rows (the OLD ones) taken before the run, to compare against
  // after the rollback.
  const auto patterns = w.Rows(w.head, QStringLiteral("チケットパターンマスタ"));
  const auto items = w.Rows(w.head, QStringLiteral("チケットパターンマスタ明細"));
  // The count 3 lets the first two matching inserts (P1/1, P1/2) succeed and fails the third,
  // P2/1, as the log below shows.
  w.FailHead(QStringLiteral("insert into チケットパターンマスタ明細"), 3);
  EXPECT_TRUE(::masters::TicketMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットマスタ")), 2) << "the products were uploaded";
  // The whole pattern group is back to its previous rows, not just the row that failed.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットパターンマスタ")), patterns);
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットパターンマスタ明細")), items);
  // The groups after the failing one are never run, so their OLD rows stay.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケット内訳マスタ"), QStringLiteral("チケットコード = 'OLD'")), 1);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケット大分類マスタ"), QStringLiteral("大分類コード = 'OLD'")), 1);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  // The log line joins the error, the SELECT being read and the failing insert, with single quotes
  // shown doubled.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral(
      "TidepostPro(TicketMstGet):[injected] general failureSELECT * FROM チケットパターンマスタ明細 where "
      "チケットパターンコード = ''P2'' order by [No]insert into チケットパターンマスタ明細 ( [チケットパターンコード], [No], "
      "[技術商品コード] ) VALUES ( ''P2'', ''1'', ''2001'' );")))
      << log[0].toStdString();
}

// With no ticket rows in the store, the ticket group still empties the head tables, and the
// pattern group still runs and succeeds.
TEST(TicketMstGet, EmptyProductsStillRunThePatterns) {
  World w;
  SeedHead(w);
  w.Sql(w.file, "insert into チケットパターンマスタ values ('P1', 'Cut', '1');");
  EXPECT_FALSE(::masters::TicketMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットマスタ")), 0);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットマスタ明細")), 0);
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("チケットパターンマスタ")),
            (std::vector<std::string>{"チケットパターンコード=P1|パターン名=Cut|表示FLG=1"}));
}

// Without the store's breakdown table, the SELECT fails and the head keeps its OLD breakdown row,
// while the earlier ticket group has already been replaced with the store's empty set.
TEST(TicketMstGet, MissingStoreTableKeepsItsGroupAtTheHeadOffice) {
  World w;
  SeedHead(w);
  w.Sql(w.file, "DROP TABLE チケット内訳マスタ;");
  EXPECT_TRUE(::masters::TicketMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケット内訳マスタ")), 1);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("チケットマスタ")), 0);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("SELECT * FROM チケット内訳マスタ order by チケットコード, 行No")));
}

}  // namespace
}  // namespace tpt::masters
