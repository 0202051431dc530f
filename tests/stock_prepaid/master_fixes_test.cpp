// Ticket-master clean-up, the computer list and the category flags.

#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace tpt::stock_prepaid {
namespace {

// Parameterised tests, run once per store kind, for three routines. KESHIKOMI trims the local
// ticket masters and their lines down to what the head office holds. KoushinCollect replaces this
// store's rows in the head-office computer list. GiBuMstUp sets FLG and 表示順 on the category
// master. Each test builds a fresh World in SetUp, seeds rows, may arm a fault on one connection,
// then checks row counts and log lines. Failure lines are compared word for word, which fixes
// their layout: routine name, fault text, then the statements run.
QString S(const char* t) { return QString::fromUtf8(t); }

// GetParam yields File or Server, so every TEST_P here runs twice.
class Fixes : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  // Both writes the same row to the local file and to the head office, making a row that the head
  // office keeps.
  void Both(const char* table, const Row& row) {
    w->Insert(w->file, S(table), row);
    w->Insert(w->head, S(table), row);
  }
  std::unique_ptr<World> w;
};

TEST_P(Fixes, TicketMastersLoseWhatTheHeadOfficeLacks) {
  // A product the head office keeps stays, whatever its lines.
  Both("チケットマスタ", {{S("チケットコード"), Lit("T1")}});
  w->Insert(w->file, S("チケットマスタ"), {{S("チケットコード"), Lit("T''2")}});
  // Lines: kept, gone at the head office, and one whose product goes but
  // whose line the head office still has.
  Both("チケットマスタ明細", {{S("チケットコード"), Lit("T1")}, {S("行No"), Lit("1")}, {S("チケットパターンコード"), Lit("P1")}});
  w->Insert(w->file, S("チケットマスタ明細"),
            {{S("チケットコード"), Lit("T1")}, {S("行No"), Lit("2")}, {S("チケットパターンコード"), Lit("P1")}});
  Both("チケットマスタ明細", {{S("チケットコード"), Lit("T''2")}, {S("行No"), Lit("1")}, {S("チケットパターンコード"), Lit("P1")}});
  // P9 exists only locally and is expected to go; P1 is on both sides and stays, leaving one
  // pattern row.
  w->Insert(w->file, S("チケットパターンマスタ"), {{S("チケットパターンコード"), Lit("P9")}});
  Both("チケットパターンマスタ", {{S("チケットパターンコード"), Lit("P1")}});
  // Pattern lines: NO compared without its blanks.
  w->Insert(w->file, S("チケットパターンマスタ明細"),
            {{S("チケットパターンコード"), Lit("P1")}, {S("NO"), Lit(" 1 ")}, {S("技術商品コード"), Lit("G1")}});
  w->Insert(w->head, S("チケットパターンマスタ明細"),
            {{S("チケットパターンコード"), Lit("P1")}, {S("NO"), Lit("1")}, {S("技術商品コード"), Lit("G1")}});
  w->Insert(w->file, S("チケットパターンマスタ明細"),
            {{S("チケットパターンコード"), Lit("P1")}, {S("NO"), Lit("2")}, {S("技術商品コード"), Lit("G2")}});
  ASSERT_EQ(::stock_prepaid::KESHIKOMI(w->c()), 0);
  EXPECT_EQ(w->Count(w->file, S("チケットマスタ")), 1);
  EXPECT_EQ(w->Count(w->file, S("チケットマスタ"), S("チケットコード = 'T1'")), 1);
  EXPECT_EQ(w->Count(w->file, S("チケットマスタ明細")), 2);
  EXPECT_EQ(w->Count(w->file, S("チケットマスタ明細"), S("行No = '2'")), 0);
  EXPECT_EQ(w->Count(w->file, S("チケットパターンマスタ")), 1);
  EXPECT_EQ(w->Count(w->file, S("チケットパターンマスタ明細")), 1);
  EXPECT_EQ(w->Log(), QStringList{S("消しこみ処理")});
}

TEST_P(Fixes, TicketCleanUpWithEmptyTablesOnlyLogsItsLine) {
  // The head office's selects are armed to fail, yet with empty tables the run returns 0 and logs
  // only its start line.
  w->c().cnHead.InjectFault(S("select"), 1, 100, db::FaultKind::GeneralFailure);
  ASSERT_EQ(::stock_prepaid::KESHIKOMI(w->c()), 0);
  EXPECT_EQ(w->Log(), QStringList{S("消しこみ処理")});
}

TEST_P(Fixes, TicketCleanUpErrorLine) {
  w->Insert(w->file, S("チケットマスタ"), {{S("チケットコード"), Lit("T2")}});
  // The first local delete (of T2) fails. The error line is the second log entry and ends with
  // that statement, its quotes doubled.
  w->c().cnLocal.InjectFault(S("delete from"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::stock_prepaid::KESHIKOMI(w->c()), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1], S("TidepostPro(KESHIKOMI):[injected] general failuredelete from チケットマスタ where チケットコード = ''T2''"));
}

TEST_P(Fixes, ComputerListIsReplaced) {
  // OLD is this store's old head-office row and must disappear. X belongs to another store and
  // must survive; O'BACK is inserted as the literal O''BACK.
  w->Head(S("更新テーブル"), {{S("コンピュータ名"), Lit("OLD")}});
  w->Insert(w->head, S("更新テーブル"), {{S("店舗コード"), Lit(kOtherStore)}, {S("コンピュータ名"), Lit("X")}});
  for (const char* pc : {"REG-1", "O'BACK"}) w->Insert(w->file, S("更新テーブル"), {{S("コンピュータ名"), Lit(pc == std::string("O'BACK") ? "O''BACK" : pc)}});
  ASSERT_EQ(::stock_prepaid::KoushinCollect(w->c()), 0);
  // After the run this store has exactly REG-1 and O'BACK, and the other store still has its one
  // row.
  EXPECT_EQ(w->Count(w->head, S("更新テーブル"), S("店舗コード = '0000123456'")), 2);
  EXPECT_EQ(w->Count(w->head, S("更新テーブル"), S("コンピュータ名 = 'O''BACK'")), 1);
  EXPECT_EQ(w->Count(w->head, S("更新テーブル"), S("店舗コード = '0000999999'")), 1);
  // With the local list emptied, a second run leaves this store no head-office rows, so an empty
  // list still clears the old ones.
  w->file.Execute(S("delete from 更新テーブル"));
  ASSERT_EQ(::stock_prepaid::KoushinCollect(w->c()), 0);
  EXPECT_EQ(w->Count(w->head, S("更新テーブル"), S("店舗コード = '0000123456'")), 0);
}

TEST_P(Fixes, ComputerListFailureAfterTheDeleteKeepsTheHeadOffice) {
  w->Head(S("更新テーブル"), {{S("コンピュータ名"), Lit("OLD")}});
  w->Insert(w->file, S("更新テーブル"), {{S("コンピュータ名"), Lit("A")}});
  w->Insert(w->file, S("更新テーブル"), {{S("コンピュータ名"), Lit("B")}});
  const auto before = w->Snapshot(w->head, S("更新テーブル"));
  // The second insert (B) fails after the delete and the insert of A. The matching snapshot shows
  // that all three are undone together.
  w->c().cnHead.InjectFault(S("insert into 更新テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::stock_prepaid::KoushinCollect(w->c()), -1);
  EXPECT_EQ(w->Snapshot(w->head, S("更新テーブル")), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  // The line holds the read of the local list, then the failing insert.
  EXPECT_EQ(log[0], S("TidepostPro(KoushinCollect):[injected] general failureselect * from 更新テーブル"
                      "insert into 更新テーブル (店舗コード, コンピュータ名) values (''0000123456'', ''B'')"));
}

TEST_P(Fixes, CategoryFlagsAreSetWhereBothColumnsExist) {
  // 表示順 is passed as a bare number, not a quoted literal.
  w->Insert(w->Store(), S("技術分類マスタ"), {{S("分類コード"), Lit("1")}, {S("表示順"), S("3")}});
  ::stock_prepaid::GiBuMstUp(w->c());
  // With both columns present, one run sets FLG to '1' and 表示順 to 999.
  EXPECT_EQ(w->Count(w->Store(), S("技術分類マスタ"), S("FLG = '1' and 表示順 = 999")), 1);
  w->Store().Execute(S("update 技術分類マスタ set 表示順 = 3, FLG = NULL"));
  // Without FLG, the run leaves 表示順 at 3 and logs nothing, so the update is skipped rather than
  // failing.
  w->DropColumn(w->Store(), S("技術分類マスタ"), S("FLG"));
  ::stock_prepaid::GiBuMstUp(w->c());
  EXPECT_EQ(w->Count(w->Store(), S("技術分類マスタ"), S("表示順 = 3")), 1);
  EXPECT_TRUE(w->Log().isEmpty());
}

TEST_P(Fixes, CategoryFlagsErrorLine) {
  // GiBuMstUp's result is not checked; its failure shows only as this single log line.
  w->StepStore().InjectFault(S("Update 技術分類マスタ"), 1, 1, db::FaultKind::GeneralFailure);
  ::stock_prepaid::GiBuMstUp(w->c());
  EXPECT_EQ(w->Log(), QStringList{S("TidepostPro(GiBuMstUp):[injected] general failureUpdate 技術分類マスタ Set FLG= ''1'', 表示順= 999")});
}

// KindName gives each instance a readable suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, Fixes, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
