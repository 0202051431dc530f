// Payouts (HaraDataCollect) and the drawer-open log (DoroaRirekiCollect) on
// both kinds of store.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Each payout is rebuilt from the head office over a window of days in the store, and each
// drawer-open row only in the store file; every test runs on a store file and on a server store.
const QString kPayouts = QStringLiteral("払出テーブル");
const QString kDrawer = QStringLiteral("ドロアオープン履歴テーブル");

// Builds one payout as a map of column name to SQL literal text. Text columns go through Lit,
// while the amount and balance are written as bare numbers. Each entry of over replaces the
// default of that column or adds one, such as 店舗コード for another store or kNullLit for a Null.
Row Payout(const char* code, const char* changed, const Row& over = {}) {
  Row r{{QStringLiteral("伝票コード"), Lit(code)},
        {QStringLiteral("日付"), Lit("2024/04/01")},
        {QStringLiteral("科目コード"), Lit("401")},
        {QStringLiteral("金額"), QStringLiteral("1234.5678")},
        {QStringLiteral("担当者コード"), Lit("E01")},
        {QStringLiteral("ドロアFLG"), Lit("1")},
        {QStringLiteral("摘要"), Lit("tea")},
        {QStringLiteral("残高"), QStringLiteral("5000.25")},
        {QStringLiteral("最終更新日"), Lit(changed)}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Builds one drawer-open row the same way, with amount 100 and deposit 1000 unless over changes
// them.
Row Opening(const char* code, const Row& over = {}) {
  Row r{{QStringLiteral("ドロアオープン履歴コード"), Lit(code)},
        {QStringLiteral("処理時間"), Lit("2024/04/01 09:05:00")},
        {QStringLiteral("従業者コード"), Lit("E01")},
        {QStringLiteral("履歴"), Lit("change")},
        {QStringLiteral("金額"), QStringLiteral("100")},
        {QStringLiteral("預り金"), QStringLiteral("1000")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Reads every row of the table and returns the named column's text. The list is sorted, so the
// checks do not rest on the order in which the store hands rows back. An empty table gives an
// empty list.
QStringList Codes(db::Connection& cn, const QString& table, const char* column) {
  QStringList codes;
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table);
  for (; !rs.Eof(); rs.MoveNext()) codes << rs.Fields(QString::fromUtf8(column)).ToString();
  codes.sort();
  return codes;
}

class Payouts : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets its own World for the store kind of the instance, so no rows carry over between
  // tests.
  std::unique_ptr<World> NewWorld() { return std::make_unique<World>(GetParam()); }

  // The store holds P1 just before the run day, P2 on it and P3 after it. The head office holds a
  // newer P2, H1 with an unknown staff number, H2 without staff, H3 dated before the run day and
  // H4 of another store. Replacing the window keeps P1, drops P3, copies P2, H1 and H2, and leaves
  // out H3 and H4: H1, H2, P1, P2.
  static void Seed(World& w) {
    w.Insert(w.Store(), kPayouts, Payout("P1", "2024/03/31 23:59:59"));
    w.Insert(w.Store(), kPayouts, Payout("P2", "2024/04/01"));
    w.Insert(w.Store(), kPayouts, Payout("P3", "2024/04/02 08:00:00"));
    w.Head(kPayouts, Payout("P2", "2024/04/01 10:00:00", {{QStringLiteral("摘要"), Lit("new")}}));
    w.Head(kPayouts, Payout("H1", "2024/04/03", {{QStringLiteral("担当者コード"), Lit("E99")}}));
    w.Head(kPayouts, Payout("H2", "2024/04/03", {{QStringLiteral("担当者コード"), kNullLit}}));
    w.Head(kPayouts, Payout("H3", "2024/03/31"));
    w.Head(kPayouts, Payout("H4", "2024/04/03", {{QStringLiteral("店舗コード"), Lit(kOtherStore)}}));
  }
};

TEST_P(Payouts, ReplaceTheWindowWithTheStoresHeadOfficeRows) {
  auto w = NewWorld();
  Seed(*w);
  EXPECT_EQ(staff_cash::HaraDataCollect(w->c(), kRunDay), 0);

  EXPECT_EQ(Codes(w->Store(), kPayouts, "伝票コード"), (QStringList{"H1", "H2", "P1", "P2"}));
  const auto p2 = w->One(w->Store(), kPayouts, QStringLiteral("伝票コード = 'P2'"));
  EXPECT_EQ(p2.Fields(QStringLiteral("摘要")).ToString(), QStringLiteral("new"));
  // The head office row carries staff number E01, and the world's store staff S01 has that number,
  // so the restored row holds S01.
  EXPECT_EQ(p2.Fields(QStringLiteral("担当者コード")).ToString(), QStringLiteral("S01"));
  // The money columns keep all four decimals of 1234.5678 and both of 5000.25 after passing
  // through both databases.
  EXPECT_EQ(p2.Fields(QStringLiteral("金額")).ToString(), QStringLiteral("1234.5678"));
  EXPECT_EQ(p2.Fields(QStringLiteral("残高")).ToString(), QStringLiteral("5000.25"));
  // 10:00 is the head office row's time, which shows the store's own P2 was replaced rather than
  // kept.
  EXPECT_EQ(p2.Fields(QStringLiteral("最終更新日")).ToDateTime(), QDateTime(kRunDay, QTime(10, 0)));
  EXPECT_EQ(p2.Fields(QStringLiteral("日付")).ToDateTime().date(), kRunDay);
  EXPECT_EQ(p2.Fields(QStringLiteral("ドロアFLG")).ToString(), QStringLiteral("1"));
  // A staff number the store does not know is written as it stands; a Null stays Null.
  EXPECT_EQ(w->One(w->Store(), kPayouts, QStringLiteral("伝票コード = 'H1'")).Fields(QStringLiteral("担当者コード")).ToString(),
            QStringLiteral("E99"));
  EXPECT_TRUE(w->One(w->Store(), kPayouts, QStringLiteral("伝票コード = 'H2'")).Fields(QStringLiteral("担当者コード")).IsNull());
  EXPECT_EQ(w->env.ui.events, 3);
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→入出金の復元終了")});
}

TEST_P(Payouts, WithoutHeadOfficeRowsTheWindowIsEmptiedAllTheSame) {
  auto w = NewWorld();
  w->Insert(w->Store(), kPayouts, Payout("P1", "2024/03/31 23:59:59"));
  w->Insert(w->Store(), kPayouts, Payout("P2", "2024/04/01"));
  EXPECT_EQ(staff_cash::HaraDataCollect(w->c(), kRunDay), 0);
  // P2 lies in the window from the run day on and goes although nothing replaces it; P1, a second
  // before midnight, stays.
  EXPECT_EQ(Codes(w->Store(), kPayouts, "伝票コード"), QStringList{"P1"});
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→入出金の復元終了")});
}

// The balance goes over only when both databases have it; a head office
// without it restores the payouts without it.
TEST_P(Payouts, TheBalanceNeedsBothSides) {
  for (bool headSide : {false, true}) {
    SCOPED_TRACE(headSide ? "head office" : "store");
    auto w = NewWorld();
    w->Insert(w->Store(), kPayouts, Payout("P2", "2024/04/01"));
    w->Head(kPayouts, Payout("H1", "2024/04/02"));
    // Each pass drops 残高 from one side only: the store in the first, the head office in the
    // second.
    w->DropColumn(headSide ? w->head : w->Store(), kPayouts, QStringLiteral("残高"));
    EXPECT_EQ(staff_cash::HaraDataCollect(w->c(), kRunDay), 0);
    EXPECT_EQ(Codes(w->Store(), kPayouts, "伝票コード"), QStringList{"H1"});
    const auto h1 = w->One(w->Store(), kPayouts, QStringLiteral("伝票コード = 'H1'"));
    // Only a store that kept the column can be asked for it; there the head office had none, so H1
    // gets a Null.
    if (h1.HasField(QStringLiteral("残高"))) {
      EXPECT_TRUE(h1.Fields(QStringLiteral("残高")).IsNull());
    }
    EXPECT_EQ(h1.Fields(QStringLiteral("金額")).ToString(), QStringLiteral("1234.5678"));
    EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→入出金の復元終了")});
  }
}

TEST_P(Payouts, AFailureThatDoesNotRecurCostsOneLineAndShowsTheDelete) {
  auto w = NewWorld();
  Seed(*w);
  w->StepStore().InjectFault(QStringLiteral(" DELETE FROM"), 1, 1, db::FaultKind::Timeout);
  EXPECT_EQ(staff_cash::HaraDataCollect(w->c(), kRunDay), 0);
  EXPECT_EQ(Codes(w->Store(), kPayouts, "伝票コード"), (QStringList{"H1", "H2", "P1", "P2"}));
  // The store file compares the day with a quoted text too.
  const QString del = GetParam() == StoreKind::File
                          ? QStringLiteral(" DELETE FROM 払出テーブル WHERE 最終更新日 >= ''2024/04/01''")
                          : QStringLiteral(" DELETE FROM 払出テーブル WHERE convert(char(10),最終更新日,111) >= ''2024/04/01''");
  // The first line holds the error's text and then the failed delete, with each single quote
  // doubled. The closing line still follows because the step succeeds.
  EXPECT_EQ(w->Log(), (QStringList{QStringLiteral("TidepostPro(HaraDataCollect):時間切れになりました。") + del,
                                   QStringLiteral("　→入出金の復元終了")}));
}

TEST_P(Payouts, AFailureThatRecursLeavesTheStoreAsItWas) {
  auto w = NewWorld();
  Seed(*w);
  const auto before = w->Snapshot(w->Store(), kPayouts);
  // The second insert fails and fails again on its second attempt, so the step gives -1 and the
  // delete of the window and the first insert are undone.
  w->StepStore().InjectFault(QStringLiteral("insert into 払出テーブル"), 2, 2, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::HaraDataCollect(w->c(), kRunDay), -1);
  EXPECT_EQ(w->Snapshot(w->Store(), kPayouts), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  // The read as built, then the insert.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral(
      "TidepostPro(HaraDataCollect):[injected] general failure SELECT  伝票コード, 日付, 科目コード, 金額, 担当者コード, "
      "ドロアFLG, 摘要, 残高, 最終更新日 FROM 払出テーブル WHERE convert(char(10),最終更新日,111) >= ''2024/04/01'' AND "
      "店舗コード = ''0000123456''insert into 払出テーブル ( 伝票コード, 日付, 科目コード, 金額, 担当者コード, ドロアFLG, "
      "摘要, 残高, 最終更新日 ) VALUES ( ''")))
      << log[0].toStdString();
  // The second head-office row in the order of its key (H2, without staff) failed.
  EXPECT_TRUE(log[0].endsWith(QStringLiteral(
      "( ''H2'', ''2024/04/01'', ''401'', CAST(1234.5678 as money), Null, ''1'', ''tea'', "
      "CAST(5000.25 as money), ''2024/04/03'' ) ;")))
      << log[0].toStdString();
}

// The step deletes, in the store file, every code from 202404010000 (the run day's first code) on,
// then copies this store's head office rows from that code on. 202404010000 and 202404020001 go
// and 202403319999 stays. 202403312359 and the other store's 202404010002 are not copied.
TEST_P(Payouts, DrawerLogIsReplacedInTheStoreFileFromTheRunDaysFirstCode) {
  auto w = NewWorld();
  for (const char* code : {"202403319999", "202404010000", "202404020001"})
    w->Insert(w->file, kDrawer, Opening(code));
  w->Head(kDrawer, Opening("202404010001", {{QStringLiteral("金額"), kNullLit}, {QStringLiteral("預り金"), kNullLit}}));
  w->Head(kDrawer, Opening("202404059999", {{QStringLiteral("従業者コード"), Lit("E99")}}));
  w->Head(kDrawer, Opening("202403312359"));
  w->Head(kDrawer, Opening("202404010002", {{QStringLiteral("店舗コード"), Lit(kOtherStore)}}));

  EXPECT_EQ(staff_cash::DoroaRirekiCollect(w->c(), kRunDay), 0);

  EXPECT_EQ(Codes(w->file, kDrawer, "ドロアオープン履歴コード"),
            (QStringList{"202403319999", "202404010001", "202404059999"}));
  const auto first = w->One(w->file, kDrawer, QStringLiteral("ドロアオープン履歴コード = '202404010001'"));
  EXPECT_EQ(first.Fields(QStringLiteral("従業者コード")).ToString(), QStringLiteral("S01"));
  EXPECT_EQ(first.Fields(QStringLiteral("処理時間")).ToDateTime(), QDateTime(kRunDay, QTime(9, 5)));
  EXPECT_EQ(first.Fields(QStringLiteral("履歴")).ToString(), QStringLiteral("change"));
  // Null amounts stay Null rather than turning into zero.
  EXPECT_TRUE(first.Fields(QStringLiteral("金額")).IsNull());
  EXPECT_TRUE(first.Fields(QStringLiteral("預り金")).IsNull());
  const auto later = w->One(w->file, kDrawer, QStringLiteral("ドロアオープン履歴コード = '202404059999'"));
  EXPECT_EQ(later.Fields(QStringLiteral("従業者コード")).ToString(), QStringLiteral("E99"));
  EXPECT_EQ(later.Fields(QStringLiteral("金額")).ToString(), QStringLiteral("100"));
  EXPECT_EQ(later.Fields(QStringLiteral("預り金")).ToString(), QStringLiteral("1000"));
  // On a server store only the file is written, so the server's drawer table stays empty.
  if (GetParam() == StoreKind::Server) {
    EXPECT_EQ(w->Count(w->server, kDrawer), 0);
  }
  EXPECT_EQ(w->env.ui.events, 2);
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→ドロアオープンの復元終了")});
}

TEST_P(Payouts, DrawerLogFailuresRetryOnceAndRollBack) {
  for (int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    auto w = NewWorld();
    for (const char* code : {"202403319999", "202404010000"}) w->Insert(w->file, kDrawer, Opening(code));
    w->Head(kDrawer, Opening("202404010001"));
    w->Head(kDrawer, Opening("202404010002"));
    const auto before = w->Snapshot(w->file, kDrawer);
    // The second insert fails once in the first pass and twice in the second, showing first the
    // retry landing and then the rollback.
    w->c().cnLocal.InjectFault(QStringLiteral("insert into"), 2, failures, db::FaultKind::GeneralFailure);
    const int result = staff_cash::DoroaRirekiCollect(w->c(), kRunDay);
    const QStringList log = w->Log();
    ASSERT_FALSE(log.isEmpty());
    // Either way the first line ends with the insert of 202404010002, its staff already turned
    // into S01 and its hour written without a leading zero.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral(
        "TidepostPro(DoroaRirekiCollect):[injected] general failureSELECT * FROM ドロアオープン履歴テーブル Where "
        "ドロアオープン履歴コード >= ''202404010000'' and 店舗コード = ''0000123456''insert into ドロアオープン履歴テーブル "
        "( ドロアオープン履歴コード, 処理時間, 従業者コード, 履歴, 金額, 預り金 ) VALUES ( ''202404010002'', "
        "''2024/04/01 9:05:00'', ''S01'', ''change'', 100, 1000 );")))
        << log[0].toStdString();
    // With one failure the retry lands and the closing line follows the error. With two the step
    // gives -1, the file is as before and only the error is logged.
    if (failures == 1) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Codes(w->file, kDrawer, "ドロアオープン履歴コード"),
                (QStringList{"202403319999", "202404010001", "202404010002"}));
      EXPECT_EQ(log.size(), 2);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(w->Snapshot(w->file, kDrawer), before);
      EXPECT_EQ(log.size(), 1);
    }
  }
}

// Runs every test once on a store file and once on a server store, named by KindName.
INSTANTIATE_TEST_SUITE_P(StoreKinds, Payouts, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
