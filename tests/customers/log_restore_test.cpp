// Restore of incoming calls (TelTblCollect), the ID access log (IdLogCollect)
// and the approach history (ApRirekiCollect) on both kinds of store database.

#include "customers/customer_world.h"
#include "customers/customers_restores.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::customers;

// Turns UTF-8 source literals, such as the Japanese table names, into QString.
QString S(const char* text) { return QString::fromUtf8(text); }

class LogRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets a fresh World of the parameterised store kind; tests that loop over sides call
  // SetUp again to start every pass from a new world.
  void SetUp() override { w = std::make_unique<World>(GetParam()); }

  // The store's rows of a table, one text per row: the given columns joined
  // by "|" (Null as "<null>"), in the order given.
  QStringList Rows(const char* table, const QStringList& columns, const char* order) {
    // order is spliced into the SQL as is, so it may list several columns, as in "顧客コード, [列]".
    db::Recordset rs = w->Select(QStringLiteral("SELECT * FROM ") + S(table) + QStringLiteral(" ORDER BY ") + S(order));
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext()) {
      QStringList cells;
      for (const QString& col : columns) {
        // Times are cut to the minute, so a row at 23:59:59 prints as 23:59.
        const db::Value& v = rs.Fields(col);
        if (v.IsNull())
          cells << QStringLiteral("<null>");
        else if (v.kind() == db::Value::Kind::DateTime)
          cells << v.ToDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        else
          cells << v.ToString();
      }
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }

  std::unique_ptr<World> w;
};

// --- incoming calls ----------------------------------------------------------

void HeadCall(World& w, const char* code, const QString& at, const Row& over = {},
              const QString& store = kStoreCode) {
  // The customer name holds an apostrophe to check quoting on the way through; 同番件数 stays an
  // unquoted number; 消去済PC名 is NULL unless over sets it.
  Row r{{S("店舗コード"), Lit(store)},      {S("着信伝票コード"), Lit(code)},
        {S("着信日時"), Lit(at)},           {S("顧客コード"), Lit("C01")},
        {S("顧客名"), Lit("O'Hara")},        {S("電話番号"), Lit("03-1234")},
        {S("同番件数"), S("2")},             {S("表示済PC名"), Lit("PC1")},
        {S("消去済PC名"), S("NULL")},        {S("表示FLG"), Lit("1")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(w.head, S("着信履歴テーブル"), r);
}

void StoreCall(World& w, const char* code, const QString& at) {
  // Only the code and time are set, so the other listed columns read back as <null>.
  w.Insert(w.Store(), S("着信履歴テーブル"), {{S("着信伝票コード"), Lit(code)}, {S("着信日時"), Lit(at)}});
}

// The order of these columns sets the field order of each expected row string.
const QStringList kCallColumns = {S("着信伝票コード"), S("着信日時"), S("顧客名"), S("同番件数"),
                                  S("表示済PC名"),     S("消去済PC名"), S("表示FLG")};

TEST_P(LogRestore, IncomingCallsOfTheWindowAreReplaced) {
  // The store rows fall before, on and two days after the run day; only the one before survives,
  // so the deleted window runs from the run day onward.
  StoreCall(*w, "old-before", At(23, 59, 0, kRunDay.addDays(-1)));
  StoreCall(*w, "old-morning", At(0, 0));
  StoreCall(*w, "old-later", At(9, 0, 0, kRunDay.addDays(2)));
  HeadCall(*w, "new-1", At(8, 30));
  HeadCall(*w, "new-2", At(23, 59), {{S("同番件数"), S("NULL")}, {S("表示FLG"), S("NULL")}});
  // Neither the head row from the day before nor the other store's row is copied.
  HeadCall(*w, "head-before", At(12, 0, 0, kRunDay.addDays(-1)));
  HeadCall(*w, "other-store", At(12, 0), {}, kOtherStore);

  EXPECT_EQ(::customers::TelTblCollect(w->c(), kRunDay), 0);

  // NULL 同番件数 and 表示FLG stay NULL, and 表示済PC名 PC1 is copied.
  EXPECT_EQ(Rows("着信履歴テーブル", kCallColumns, "着信伝票コード"),
            (QStringList{S("new-1|2024/04/01 08:30|O'Hara|2|PC1|<null>|1"),
                         S("new-2|2024/04/01 23:59|O'Hara|<null>|PC1|<null>|<null>"),
                         S("old-before|2024/03/31 23:59|<null>|<null>|<null>|<null>|<null>")}));
  EXPECT_EQ(w->env.ui.events, 2);
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　→着信履歴の復元終了")});
}

TEST_P(LogRestore, IncomingCallsWithoutThePcColumnsOnEitherSide) {
  // Each pass drops 表示済PC名 on one side only, and the expected outcome is the same for both.
  for (World::Side side : {World::Side::StoreDb, World::Side::Head}) {
    SetUp();
    w->Drop(side, S("着信履歴テーブル"), S("表示済PC名"));
    // HeadCall would set the dropped column, so the head-side pass inserts its own row without it.
    if (side == World::Side::Head)
      w->Insert(w->head, S("着信履歴テーブル"), {{S("店舗コード"), Lit(kStoreCode)}, {S("着信伝票コード"), Lit("new-1")},
                                                 {S("着信日時"), Lit(At(8, 0))}, {S("消去済PC名"), Lit("PC2")}});
    else
      HeadCall(*w, "new-1", At(8, 0), {{S("消去済PC名"), Lit("PC2")}});

    EXPECT_EQ(::customers::TelTblCollect(w->c(), kRunDay), 0);

    db::Recordset rs = w->Select(S("SELECT * FROM 着信履歴テーブル"));
    ASSERT_EQ(rs.RecordCount(), 1);
    // With 表示済PC名 missing on either side, the head's PC2 is not carried into 消去済PC名.
    EXPECT_TRUE(rs.Fields(S("消去済PC名")).IsNull());
  }
}

TEST_P(LogRestore, NoHeadOfficeRowsStillClearsTheWindow) {
  StoreCall(*w, "old-1", At(15, 0));
  StoreCall(*w, "old-0", At(15, 0, 0, kRunDay.addDays(-1)));

  // The approach restore runs first only to show that log lines come in call order.
  EXPECT_EQ(::customers::ApRirekiCollect(w->c(), kRunDay), 0);
  EXPECT_EQ(::customers::TelTblCollect(w->c(), kRunDay), 0);

  // With no head rows, the run-day row is still deleted and the previous day's row is kept.
  EXPECT_EQ(Rows("着信履歴テーブル", {S("着信伝票コード")}, "着信伝票コード"), QStringList{S("old-0")});
  EXPECT_EQ(w->env.LogTexts(), (QStringList{S("　→アプローチの復元終了"), S("　→着信履歴の復元終了")}));
}

// --- ID access log -------------------------------------------------------------

void HeadIdLog(World& w, const QString& at, const char* id, const QString& staff) {
  // The head table names its column Id and holds 社員番号; staff is a literal or NULL.
  w.Insert(w.head, S("IDアクセスログテーブル"), {{S("店舗コード"), Lit(kStoreCode)},
                                                {S("日時"), Lit(at)},
                                                {S("Id"), Lit(id)},
                                                {S("名称"), Lit(QStringLiteral("名称") + S(id))},
                                                {S("社員番号"), staff}});
}

void StoreIdLog(World& w, const QString& at, const char* id) {
  w.Insert(w.Store(), S("IDアクセスログテーブル"), {{S("日時"), Lit(at)}, {S("ID"), Lit(id)}});
}

const QStringList kIdColumns = {S("日時"), S("ID"), S("名称"), S("従業者コード")};

// Per the world's staff setup, E01 maps to S01; E77 has no mapping and is copied unchanged, and
// NULL stays NULL.
TEST_P(LogRestore, IdLogOfTheRunDayIsReplacedWithStaffCodesConverted) {
  StoreIdLog(*w, At(23, 59), "late");  // the whole run day goes, whatever the time
  StoreIdLog(*w, At(0, 0), "early");
  // The last second of the previous day lies outside the window and is kept.
  StoreIdLog(*w, At(23, 59, 59, kRunDay.addDays(-1)), "kept");
  HeadIdLog(*w, At(9, 0), "u1", Lit("E01"));
  HeadIdLog(*w, At(9, 1), "u2", Lit("E77"));
  HeadIdLog(*w, At(9, 2), "u3", S("NULL"));
  // A head row from the previous day is not copied.
  HeadIdLog(*w, At(9, 3, 0, kRunDay.addDays(-1)), "u4", Lit("E01"));

  EXPECT_EQ(::customers::IdLogCollect(w->c(), kRunDay), 0);

  EXPECT_EQ(Rows("IDアクセスログテーブル", kIdColumns, "日時"),
            (QStringList{S("2024/03/31 23:59|kept|<null>|<null>"), S("2024/04/01 09:00|u1|名称u1|S01"),
                         S("2024/04/01 09:01|u2|名称u2|E77"), S("2024/04/01 09:02|u3|名称u3|<null>")}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　→IDアクセスログの復元終了")});
}

TEST_P(LogRestore, IdLogWithoutTheStaffColumnOnEitherSide) {
  for (World::Side side : {World::Side::StoreDb, World::Side::Head}) {
    SetUp();
    // Each pass drops the staff column on one side: 社員番号 at the head, 従業者コード at the store.
    w->Drop(side, S("IDアクセスログテーブル"), side == World::Side::Head ? S("社員番号") : S("従業者コード"));
    // This row has no 社員番号, so the same insert works for both passes.
    w->Insert(w->head, S("IDアクセスログテーブル"),
              {{S("店舗コード"), Lit(kStoreCode)}, {S("日時"), Lit(At(9, 0))}, {S("Id"), Lit("u1")}, {S("名称"), Lit("n")}});

    EXPECT_EQ(::customers::IdLogCollect(w->c(), kRunDay), 0);

    EXPECT_EQ(Rows("IDアクセスログテーブル", {S("ID"), S("名称")}, "日時"), QStringList{S("u1|n")});
  }
}

TEST_P(LogRestore, IdLogOfAStoreWithoutTheIdColumnIsLeftAlone) {
  // Without an ID column, the store's row is kept as it was, the call still returns 0, and nothing
  // is logged.
  w->Drop(World::Side::StoreDb, S("IDアクセスログテーブル"), S("ID"));
  w->Insert(w->Store(), S("IDアクセスログテーブル"), {{S("日時"), Lit(At(9, 0))}, {S("名称"), Lit("kept")}});
  HeadIdLog(*w, At(9, 0), "u1", S("NULL"));

  EXPECT_EQ(::customers::IdLogCollect(w->c(), kRunDay), 0);

  EXPECT_EQ(Rows("IDアクセスログテーブル", {S("名称")}, "日時"), QStringList{S("kept")});
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// --- approach history ------------------------------------------------------------

void HeadApproach(World& w, const char* customer, const char* kind, const QString& check,
                  const QString& day = At(0, 0)) {
  // [check] and [列] are bracketed; the head's 列 value 9 never reaches the store, because the
  // restore renumbers it.
  w.Insert(w.head, S("アプローチ履歴テーブル"), {{S("店舗コード"), Lit(kStoreCode)},
                                                 {S("DM発行日"), Lit(day)},
                                                 {S("DM種別"), Lit(kind)},
                                                 {S("DM区分"), Lit("k")},
                                                 {S("顧客コード"), Lit(customer)},
                                                 {S("[check]"), check},
                                                 {S("[列]"), Lit("9")}});
}

// The run-day store row is deleted; Z from the previous day keeps its 列 7.
TEST_P(LogRestore, ApproachesAreNumberedWithinEachCustomer) {
  w->Insert(w->Store(), S("アプローチ履歴テーブル"),
            {{S("DM発行日"), Lit(At(0, 0))}, {S("DM種別"), Lit("old")}, {S("顧客コード"), Lit("A")}});
  w->Insert(w->Store(), S("アプローチ履歴テーブル"),
            {{S("DM発行日"), Lit(At(0, 0, 0, kRunDay.addDays(-1)))}, {S("DM種別"), Lit("kept")},
             {S("顧客コード"), Lit("Z")}, {S("[列]"), Lit("7")}});
  // Stored out of customer order; the read orders them by customer.
  HeadApproach(*w, "C", "c1", S("1"));
  HeadApproach(*w, "A", "a1", S("1"));
  HeadApproach(*w, "B", "b1", S("NULL"));
  HeadApproach(*w, "A", "a2", S("0"));
  // c2 is a day after the run day and is still copied, so the approach window is open-ended too.
  HeadApproach(*w, "C", "c2", S("NULL"), At(0, 0, 0, kRunDay.addDays(1)));
  HeadApproach(*w, "A", "a3", S("1"));
  // Dated the day before, so it is not copied.
  HeadApproach(*w, "A", "before", S("1"), At(0, 0, 0, kRunDay.addDays(-1)));

  EXPECT_EQ(::customers::ApRirekiCollect(w->c(), kRunDay), 0);

  // A, A, A, B, C, C: 1, 2, 3, 1, 1, 2.
  EXPECT_EQ(Rows("アプローチ履歴テーブル", {S("顧客コード"), S("列")}, "顧客コード, [列]"),
            (QStringList{S("A|1"), S("A|2"), S("A|3"), S("B|1"), S("C|1"), S("C|2"), S("Z|7")}));
  // A NULL check becomes 0 in the store, and DM区分 is copied.
  EXPECT_EQ(Rows("アプローチ履歴テーブル", {S("DM種別"), S("check"), S("DM区分")}, "DM種別"),
            (QStringList{S("a1|1|k"), S("a2|0|k"), S("a3|1|k"), S("b1|0|k"), S("c1|1|k"), S("c2|0|k"),
                         S("kept|<null>|<null>")}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　→アプローチの復元終了")});
}

// --- failures ----------------------------------------------------------------------

TEST_P(LogRestore, AFailureAfterTheDeleteLeavesTheStoresRowsAsTheyWere) {
  StoreCall(*w, "old-1", At(8, 0));
  StoreCall(*w, "old-2", At(9, 0));
  HeadCall(*w, "new-1", At(8, 30));
  HeadCall(*w, "new-2", At(9, 30));
  // The fault is set on the store's INSERT, so the failure comes after the window's delete has
  // run.
  w->c().StoreDb().InjectFault(S("INSERT INTO 着信履歴テーブル"), 2, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(::customers::TelTblCollect(w->c(), kRunDay), -1);

  // Both pre-existing run-day rows survive, so the delete was rolled back along with the inserts.
  EXPECT_EQ(Rows("着信履歴テーブル", {S("着信伝票コード")}, "着信伝票コード"), (QStringList{S("old-1"), S("old-2")}));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // One log line is expected, prefixed with the failing function's name in parentheses, and
  // quoting both the head SELECT, with its apostrophes doubled, and the failed INSERT.
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(TelTblCollect):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("SELECT * FROM 着信履歴テーブル WHERE convert(char(10),着信日時,111) >= ''2024/04/01''")))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("INSERT INTO 着信履歴テーブル (着信伝票コード,"))) << log[0].toStdString();

  // The store database is usable afterwards: the next run succeeds.
  w->c().StoreDb().ClearFaults();
  // A clean rerun replaces the old rows, showing that the failure left the store connection
  // usable.
  EXPECT_EQ(::customers::TelTblCollect(w->c(), kRunDay), 0);
  EXPECT_EQ(Rows("着信履歴テーブル", {S("着信伝票コード")}, "着信伝票コード"), (QStringList{S("new-1"), S("new-2")}));
}

TEST_P(LogRestore, AFailedReadOrFirstInsertRollsTheDeleteBack) {
  w->Insert(w->Store(), S("IDアクセスログテーブル"), {{S("日時"), Lit(At(9, 0))}, {S("ID"), Lit("kept")}});
  HeadApproach(*w, "A", "a1", S("1"));
  w->Insert(w->Store(), S("アプローチ履歴テーブル"), {{S("DM発行日"), Lit(At(0, 0))}, {S("DM種別"), Lit("kept")}});
  // One fault breaks the head read of the ID log; the other breaks the first store insert of
  // approaches.
  w->c().cnHead.InjectFault(S("FROM IDアクセスログテーブル WHERE"), 1, 1, db::FaultKind::GeneralFailure);
  w->c().StoreDb().InjectFault(S("INSERT INTO アプローチ履歴テーブル"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(::customers::IdLogCollect(w->c(), kRunDay), -1);
  EXPECT_EQ(::customers::ApRirekiCollect(w->c(), kRunDay), -1);

  // Both kept rows lie on the run day, so the window's delete ran and was rolled back.
  EXPECT_EQ(Rows("IDアクセスログテーブル", {S("ID")}, "日時"), QStringList{S("kept")});
  EXPECT_EQ(Rows("アプローチ履歴テーブル", {S("DM種別")}, "DM種別"), QStringList{S("kept")});
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(IdLogCollect):"))) << log[0].toStdString();
  EXPECT_TRUE(log[1].startsWith(S("TidepostPro(ApRirekiCollect):"))) << log[1].toStdString();
}

// Every test runs once against a file store database and once against a server one.
INSTANTIATE_TEST_SUITE_P(BothStores, LogRestore, ::testing::Values(StoreKind::File, StoreKind::Server));

}  // namespace
