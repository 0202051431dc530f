// The prepaid movement and item-line uploads on both kinds of store.

#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace tpt::stock_prepaid {
namespace {

// Tests, per store kind, for two routines. PriHistCollect sends prepaid movements to the head
// office, for one day or with mode ALL for all days. It reconciles them, applies head-office
// corrections back to the store and levels the day's item lines. PriGiMeiAll resends every item
// line. Store rows come from Movement and Item, head-office rows from HeadMove and Head. Cell
// reads single values back. Fault tests check that a failure undoes only the open batch and writes
// one log line naming the failing statement.
QString S(const char* t) { return QString::fromUtf8(t); }
// kFix holds head-office correction rows; the run marks handled ones with 状況 '2'.
const QString kHist = QStringLiteral("プリペイド履歴テーブル");
const QString kItems = QStringLiteral("プリペイド技術明細テーブル");
const QString kFix = QStringLiteral("プリペイド履歴更新テーブル");

class Prepaid : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    w = std::make_unique<World>(GetParam());
    // Corrections and item lines are handled only under this catalogue name, as
    // OtherCatalogsGetNeitherCorrectionsNorItemLines shows.
    w->c().HeadDbName = S("ドルベナ本社");
  }
  // A fully filled movement: money is given as bare numbers, text and dates as quoted literals,
  // and the kind defaults to '1'.
  Row Movement(const char* code, const char* used, const char* kind = "1") {
    return {{S("プリペイド履歴コード"), Lit(code)}, {S("プリペイド入出金区分"), Lit(kind)},
            {S("使用日"), Lit(used)},             {S("購入日"), Lit("2024/01/05")},
            {S("金額"), S("1000")},                {S("残金"), S("4000")},
            {S("従業者コード"), Lit("S01")},       {S("実売上金額"), S("900")},
            {S("支払区分"), Lit("1")},             {S("現金"), S("1000")}};
  }
  void StoreMove(const Row& r) { w->Insert(w->Store(), kHist, r); }
  // A minimal head-office movement with 金額 1, so an overwrite shows as a changed amount.
  void HeadMove(const char* code, const char* used) {
    w->Head(kHist, {{S("プリペイド履歴コード"), Lit(code)}, {S("使用日"), Lit(used)}, {S("金額"), S("1")}});
  }
  // The column is written [No] in brackets, the same form the expected insert statement uses.
  Row Item(const char* slip, int no, const char* item = "G1") {
    return {{S("伝票コード"), Lit(slip)}, {S("[No]"), QString::number(no)}, {S("技術商品コード"), Lit(item)},
            {S("技術商品名"), Lit("Cut")}, {S("数量"), S("1")},     {S("金額"), S("3000")},
            {S("プリペイド金額"), S("3000")}, {S("FLG"), Lit("1")}};
  }
  // An empty mode limits the run to kRunDay; "ALL" sends every movement.
  int Run(const QString& mode = {}) { return ::stock_prepaid::PriHistCollect(w->c(), kRunDay, mode); }
  std::string Cell(db::Connection& cn, const QString& table, const QString& where, const char* column) {
    db::Recordset rs = w->One(cn, table, where);
    if (rs.Eof()) return "<none>";
    const db::Value& v = rs.Fields(S(column));
    return v.IsNull() ? "<null>" : v.ToString().toStdString();
  }
  std::string HeadMoveCell(const char* code, const char* column) {
    return Cell(w->head, kHist, S("プリペイド履歴コード = '") + S(code) + S("'"), column);
  }
  // Joins the log so that failing assertions print it.
  std::string Log() const { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  std::unique_ptr<World> w;
};

TEST_P(Prepaid, DayIsUploadedAndReconciled) {
  Row r = Movement("P1", "2024/04/01");
  StoreMove(r);
  // P2 has only a code and a day. The expectations show Null money sent as 0, Null text as empty
  // text and Null dates as Null.
  Row nulls{{S("プリペイド履歴コード"), Lit("P2")}, {S("使用日"), Lit("2024/04/01")}};
  StoreMove(nulls);
  StoreMove(Movement("P3", "2024/03/01"));
  HeadMove("P1", "2024/04/01");   // overwritten
  HeadMove("GONE", "2024/04/01"); // the store lost it
  HeadMove("OLD", "2024/03/02");  // another day
  ASSERT_EQ(Run(), 0) << Log();
  // Staff S01 reaches the head office as 社員番号 E01.
  EXPECT_EQ(HeadMoveCell("P1", "金額"), "1000");
  EXPECT_EQ(HeadMoveCell("P1", "社員番号"), "E01");
  EXPECT_EQ(HeadMoveCell("P1", "購入日"), "2024/01/05");
  EXPECT_EQ(HeadMoveCell("P2", "金額"), "0");
  EXPECT_EQ(HeadMoveCell("P2", "顧客コード"), "");
  EXPECT_EQ(HeadMoveCell("P2", "社員番号"), "");
  EXPECT_EQ(HeadMoveCell("P2", "購入日"), "<null>");
  EXPECT_EQ(HeadMoveCell("P2", "有効期限"), "<null>");
  EXPECT_EQ(HeadMoveCell("P2", "実行日"), "<null>");
  // GONE, missing from the store on the reconciled day, is deleted, and P3 from another day is not
  // sent.
  EXPECT_EQ(w->Count(w->head, kHist, S("プリペイド履歴コード in ('GONE', 'P3')")), 0);
  EXPECT_EQ(w->Count(w->head, kHist, S("プリペイド履歴コード = 'OLD'")), 1);
  // The update form: Null money as 0, Null dates as NULL.
  w->Store().Execute(S("update プリペイド履歴テーブル set 金額 = NULL, 購入日 = NULL where プリペイド履歴コード = 'P1'"));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(HeadMoveCell("P1", "金額"), "0");
  EXPECT_EQ(HeadMoveCell("P1", "購入日"), "<null>");
  EXPECT_EQ(w->Count(w->head, kHist), 3);
}

TEST_P(Prepaid, AllDaysModeSendsEveryMovementButReconcilesTheDate) {
  StoreMove(Movement("P1", "2024/04/01"));
  StoreMove(Movement("P3", "2024/03/01"));
  HeadMove("OLD", "2024/03/02");
  ASSERT_EQ(Run(S("ALL")), 0) << Log();
  // With ALL, P1 and P3 are both sent, and OLD on another day is still kept: 3 rows.
  EXPECT_EQ(w->Count(w->head, kHist), 3);
}

// Sending every day, the head office itself says whether it has a movement
// (a server compares codes without regard to case, width or trailing blanks).
TEST_P(Prepaid, AllDaysModeAsksTheHeadOfficeForEachMovement) {
  StoreMove(Movement("P1", "2024/04/01"));
  StoreMove(Movement("P3", "2024/03/01"));
  HeadMove("P1", "2024/04/01");
  // The per-movement existence query for P3 fails. The line shows that select, then the last
  // write, an update of P1.
  w->c().cnHead.InjectFault(S("AND プリペイド履歴コード = 'P3' ;"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Run(S("ALL")), -1);
  ASSERT_EQ(w->Log().size(), 1);
  EXPECT_TRUE(w->Log()[0].startsWith(S("TidepostPro(PriHistCollect):[injected] general failure SELECT * FROM "
                                       "プリペイド履歴テーブル WHERE 店舗コード=''0000123456'' AND プリペイド履歴コード = "
                                       "''P3'' ;update プリペイド履歴テーブル set ")))
      << Log();
  // Once faults are cleared, the same run updates P1 and adds P3: 2 rows.
  w->c().cnHead.ClearFaults();
  ASSERT_EQ(Run(S("ALL")), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kHist), 2);
  EXPECT_EQ(HeadMoveCell("P1", "金額"), "1000");
}

TEST_P(Prepaid, OptionalColumnsOnOneSideAreLeftOut) {
  // The head office lacks 実売上金額 and the store lacks 実行日. Both the insert run and the following
  // update run must succeed, so one-sided columns are left out.
  w->DropColumn(w->head, kHist, S("実売上金額"));
  w->DropColumn(w->Store(), kHist, S("実行日"));
  StoreMove(Movement("P1", "2024/04/01"));
  w->head.Execute(S("update プリペイド履歴テーブル set 実行日 = '2024/02/02'"));
  ASSERT_EQ(Run(), 0) << Log();
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(HeadMoveCell("P1", "金額"), "1000");
}

TEST_P(Prepaid, CorrectionsOfEachKind) {
  StoreMove(Movement("C8", "2024/03/01", "8"));
  StoreMove(Movement("C4", "2024/03/01", "8"));
  StoreMove(Movement("C4B", "2024/03/01", "1"));  // kind "4" deletes kind "8" only
  StoreMove(Movement("C9", "2024/03/01", "1"));
  StoreMove(Movement("CX", "2024/03/01", "1"));  // only under another kind
  StoreMove(Movement("C5", "2024/03/01", "8"));
  // fix seeds a correction row, laying extra columns over the code and kind.
  auto fix = [&](const char* code, const char* kind, Row extra = {}) {
    Row r{{S("プリペイド履歴コード"), Lit(code)}, {S("プリペイド入出金区分"), Lit(kind)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    w->Head(kFix, r);
  };
  fix("C8", "8", {{S("支払区分"), Lit("2")}, {S("カード"), S("1000")}, {S("カード種別"), Lit("VISA")}});
  fix("C4", "4");
  fix("C4B", "4");
  fix("C9", "9", {{S("実売上金額"), S("777")}});
  fix("CX", "8", {{S("支払区分"), Lit("2")}});
  fix("C5", "5");
  fix("MISSING", "8");
  ASSERT_EQ(Run(), 0) << Log();
  const QString c8 = S("プリペイド履歴コード = 'C8'");
  EXPECT_EQ(Cell(w->Store(), kHist, c8, "支払区分"), "2");
  EXPECT_EQ(Cell(w->Store(), kHist, c8, "現金"), "0");
  EXPECT_EQ(Cell(w->Store(), kHist, c8, "カード種別"), "VISA");
  EXPECT_EQ(Cell(w->Store(), kHist, c8, "カード種別_2"), "<null>");
  EXPECT_EQ(w->Count(w->Store(), kHist, S("プリペイド履歴コード = 'C4'")), 0);
  EXPECT_EQ(w->Count(w->Store(), kHist, S("プリペイド履歴コード = 'C4B'")), 1);
  EXPECT_EQ(Cell(w->Store(), kHist, S("プリペイド履歴コード = 'C9'"), "実売上金額"), "777");
  EXPECT_EQ(Cell(w->Store(), kHist, S("プリペイド履歴コード = 'CX'"), "支払区分"), "1");
  // C8 (kind 8 on a kind-8 movement) rewrites the payment. C4 (kind 4) deletes its kind-8 movement
  // but spares kind-1 C4B. C9 (kind 9) sets 実売上金額. CX is left unchanged under its other kind.
  // Those five end with 状況 '2', while C5 (kind 5) and MISSING (no store row) stay Null.
  EXPECT_EQ(w->Count(w->head, kFix, S("状況 = '2'")), 5);
  EXPECT_EQ(w->Count(w->head, kFix, S("状況 is null and プリペイド履歴コード in ('C5', 'MISSING')")), 2);
}

// A kind 9 correction without an amount writes Null and is still marked done.
TEST_P(Prepaid, SalesAmountCorrectionWithoutAnAmountWritesNull) {
  StoreMove(Movement("C9", "2024/03/01"));
  w->Head(kFix, {{S("プリペイド履歴コード"), Lit("C9")}, {S("プリペイド入出金区分"), Lit("9")}});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->Store(), kHist, S("プリペイド履歴コード = 'C9'"), "実売上金額"), "<null>");
  EXPECT_EQ(w->Count(w->head, kFix, S("状況 = '2'")), 1);
}

TEST_P(Prepaid, ItemLinesOfTheDayAreBroughtLevel) {
  w->Insert(w->Store(), kItems, Item("202404010001", 1));
  Row changed = Item("202404010001", 2);
  changed[S("技術商品名")] = Lit("");
  changed[S("数量")] = kNullLit;
  w->Insert(w->Store(), kItems, changed);
  w->Insert(w->Store(), kItems, Item("202403310001", 1));  // another day
  w->Head(kItems, Item("202404010001", 2));
  w->Head(kItems, Item("202404010002", 1));  // the store lost it
  w->Head(kItems, Item("202403300001", 1));  // another day
  // The result is the day's two lines plus the other day's head-office line, 3 rows; the lost line
  // is removed.
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kItems), 3);
  // Empty text arrives as Null, and 単価, never set, is Null.
  EXPECT_EQ(Cell(w->head, kItems, S("伝票コード = '202404010001' and [No] = 2"), "技術商品名"), "<null>");
  EXPECT_EQ(Cell(w->head, kItems, S("伝票コード = '202404010001' and [No] = 2"), "数量"), "<null>");
  EXPECT_EQ(Cell(w->head, kItems, S("伝票コード = '202404010001' and [No] = 1"), "金額"), "3000");
  EXPECT_EQ(Cell(w->head, kItems, S("伝票コード = '202404010001' and [No] = 1"), "単価"), "<null>");
}

TEST_P(Prepaid, OtherCatalogsGetNeitherCorrectionsNorItemLines) {
  // Under another catalogue name the correction stays untouched, and no item lines reach the head
  // office from either routine.
  w->c().HeadDbName = S("ノルヴァ本社");
  StoreMove(Movement("C9", "2024/03/01"));
  w->Head(kFix, {{S("プリペイド履歴コード"), Lit("C9")}, {S("プリペイド入出金区分"), Lit("9")}, {S("実売上金額"), S("1")}});
  w->Insert(w->Store(), kItems, Item("202404010001", 1));
  w->Insert(w->Store(), kItems, Item("202404010002", 1));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kFix, S("状況 is null")), 1);
  EXPECT_EQ(w->Count(w->head, kItems), 0);
  ASSERT_EQ(::stock_prepaid::PriGiMeiAll(w->c()), 0);
  EXPECT_EQ(w->Count(w->head, kItems), 0);
}

TEST_P(Prepaid, BelisRewritesStaffNumbersPerStore) {
  // With this company tag, 社員番号 is looked up per store in 店舗従業者テーブル. P1 gets E05 from this store's
  // row, and Q1, another store's movement already at the head office, gets F05.
  w->c().CompanyTag = S("BELIS");
  Row r = Movement("P1", "2024/04/01");
  r[S("従業者コード")] = Lit("S05");
  w->Store().Execute(S("insert into 従業者マスタ (従業者コード, 従業者名) values ('S05', 'Ken')"));
  StoreMove(r);
  w->Insert(w->head, kHist, {{S("店舗コード"), Lit(kOtherStore)}, {S("プリペイド履歴コード"), Lit("Q1")}, {S("社員番号"), Lit("S05")}});
  w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("E05")}});
  w->Head(S("店舗従業者テーブル"), {{S("店舗コード"), Lit(kOtherStore)}, {S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("F05")}});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(HeadMoveCell("P1", "社員番号"), "E05");
  EXPECT_EQ(HeadMoveCell("Q1", "社員番号"), "F05");
}

TEST_P(Prepaid, ErrorLineNamesTheStatementAndTheLastWrite) {
  StoreMove(Movement("P1", "2024/04/01"));
  // The delete of GONE fails. The line shows that delete followed by the last write, the insert of
  // P1.
  w->c().cnHead.InjectFault(S(" Delete From プリペイド履歴テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  HeadMove("GONE", "2024/04/01");
  EXPECT_EQ(Run(), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(PriHistCollect):[injected] general failure Delete From プリペイド履歴テーブル "
                                  "WHERE 店舗コード=''0000123456'' AND プリペイド履歴コード = ''GONE''insert into プリペイド履歴テーブル (")))
      << log[0].toStdString();
}

TEST_P(Prepaid, UploadFailureRollsBackTheOpenBatch) {
  StoreMove(Movement("P1", "2024/04/01"));
  StoreMove(Movement("P2", "2024/04/01"));
  HeadMove("P1", "2024/04/01");
  const auto before = w->Snapshot(w->head, kHist);
  // The first insert fails in ALL mode. The head office matches its snapshot, so every write of
  // the open batch is undone; the next run sends everything.
  w->c().cnHead.InjectFault(S("insert into プリペイド履歴テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Run(S("ALL")), -1);
  EXPECT_EQ(w->Snapshot(w->head, kHist), before);
  ASSERT_EQ(w->Log().size(), 1);
  EXPECT_TRUE(w->Log()[0].startsWith(S("TidepostPro(PriHistCollect):[injected] general failureinsert into プリペイド履歴テーブル (")));
  ASSERT_EQ(Run(S("ALL")), 0) << Log();  // everything goes with the next upload
  EXPECT_EQ(w->Count(w->head, kHist), 2);
  EXPECT_EQ(HeadMoveCell("P1", "金額"), "1000");
}

// Failing on insert 500 leaves no rows, and failing on insert 501 leaves the 500 of the first
// batch. Batches of 500 are therefore committed one by one.
TEST_P(Prepaid, FailureRollsBackOnlyTheOpenBatchOfFiveHundred) {
  // 501 movements: the first 500 form one batch, the 501st a second one.
  w->Store().BeginTrans();
  for (int i = 1; i <= 501; ++i) {
    // Codes run P0001 to P0501, padded to four digits.
    const QByteArray code = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
    StoreMove(Movement(code.constData(), "2024/04/01"));
  }
  w->Store().CommitTrans();
  for (const auto& [failing, kept] : {std::pair{500, 0L}, std::pair{501, 500L}}) {
    w->head.Execute(S("delete from プリペイド履歴テーブル"));
    w->c().cnHead.InjectFault(S("insert into プリペイド履歴テーブル"), failing, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(Run(S("ALL")), -1) << failing;
    EXPECT_EQ(w->Count(w->head, kHist), kept) << failing;
    w->c().cnHead.ClearFaults();
  }
  ASSERT_EQ(Run(S("ALL")), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kHist), 501);
}

TEST_P(Prepaid, FullItemResendWithProgress) {
  // A head-office line whose slip does not begin with "2" is deleted, and the local line with that
  // slip is not sent.
  w->Head(kItems, Item("102404010001", 1));  // not beginning with "2": deleted, not re-sent
  for (int n : {49, 120}) {
    w->Store().Execute(S("delete from プリペイド技術明細テーブル"));
    // TreatName is cleared each round. It stays empty for 49 lines and ends as the progress text
    // at 100 for 120 lines.
    w->c().TreatName.clear();
    for (int i = 1; i <= n; ++i) w->Insert(w->Store(), kItems, Item("202404010001", i));
    w->Insert(w->Store(), kItems, Item("102404010001", 1));
    ASSERT_EQ(::stock_prepaid::PriGiMeiAll(w->c()), 0) << Log();
    EXPECT_EQ(w->Count(w->head, kItems), n);
    EXPECT_EQ(w->c().TreatName, n == 49 ? QString() : S("プリペイド技術明細(100/120件)"));
  }
}

TEST_P(Prepaid, FullItemResendFailureKeepsTheHeadOffice) {
  w->Head(kItems, Item("202404010009", 1));
  w->Insert(w->Store(), kItems, Item("202404010001", 1));
  w->Insert(w->Store(), kItems, Item("202404010001", 2));
  const auto before = w->Snapshot(w->head, kItems);
  // The second insert fails, and the head office still has only its own earlier line, so the
  // delete is undone too. The expected statement sends 単価 and 割引額 as Null.
  w->c().cnHead.InjectFault(S("Insert Into プリペイド技術明細テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::stock_prepaid::PriGiMeiAll(w->c()), -1);
  EXPECT_EQ(w->Snapshot(w->head, kItems), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0], S("TidepostPro(PriGiMeiAll):[injected] general failureInsert Into プリペイド技術明細テーブル( 店舗コード, "
                      "伝票コード, [No], 技術商品コード, 技術商品名, 数量, 単価, 金額, プリペイド金額, FLG, 割引額) Values( "
                      "''0000123456'', ''202404010001'', 2, ''G1'', ''Cut'', 1, Null, 3000, 3000, ''1'', Null)"));
}

// KindName gives each instance a readable suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, Prepaid, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
