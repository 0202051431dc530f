// Replacing steps with their one second attempt, when the transaction ends
// otherwise than by its commit (an injected fault, a commit the database
// refuses, a rollback by the database): the step logs one line, gives -1 and
// the store keeps its rows.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

namespace {

using namespace tpt::staff_cash;

const QString kPayouts = QStringLiteral("払出テーブル");

Row Payout(const char* code, const char* changed) {
  return {{QStringLiteral("伝票コード"), Lit(code)}, {QStringLiteral("日付"), Lit("2024/04/01")},
          {QStringLiteral("科目コード"), Lit("401")}, {QStringLiteral("金額"), QStringLiteral("100")},
          {QStringLiteral("担当者コード"), Lit("E01")}, {QStringLiteral("ドロアFLG"), Lit("1")},
          {QStringLiteral("摘要"), Lit("tea")}, {QStringLiteral("残高"), QStringLiteral("5000")},
          {QStringLiteral("最終更新日"), Lit(changed)}};
}

class FailedCommit : public ::testing::TestWithParam<StoreKind> {};

TEST_P(FailedCommit, PayoutsStayAndTheCommitIsNotTriedAgain) {
  World w(GetParam());
  w.Insert(w.Store(), kPayouts, Payout("P1", "2024/04/01"));
  w.Head(kPayouts, Payout("H1", "2024/04/02"));
  const auto before = w.Snapshot(w.Store(), kPayouts);
  w.StepStore().InjectFault(QStringLiteral("CommitTrans"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(staff_cash::HaraDataCollect(w.c(), kRunDay), -1);
  EXPECT_EQ(w.Snapshot(w.Store(), kPayouts), before);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(HaraDataCollect):[injected] general failure")))
      << log[0].toStdString();
  // The refused commit is the line's last statement, not the insert before it.
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("''0000123456''COMMIT"))) << log[0].toStdString();

  EXPECT_EQ(staff_cash::HaraDataCollect(w.c(), kRunDay), 0);
  EXPECT_EQ(w.Count(w.Store(), kPayouts, QStringLiteral("伝票コード = 'H1'")), 1);
  EXPECT_EQ(w.Count(w.Store(), kPayouts, QStringLiteral("伝票コード = 'P1'")), 0);
}

// A commit that the database itself refuses: the step's rows break a
// deferred foreign key, which SQLite checks only at the commit (a trigger
// notes every new payout in a table whose reference has no row). The line
// shows the commit, the store keeps its rows, and the step's connection is
// not left inside the refused transaction.
TEST_P(FailedCommit, ACommitTheDatabaseRefusesLeavesThePayoutsAsTheyWere) {
  World w(GetParam());
  w.Insert(w.Store(), kPayouts, Payout("P1", "2024/04/01"));
  w.Head(kPayouts, Payout("H1", "2024/04/02"));
  w.Store().Execute(QStringLiteral("CREATE TABLE 伝票元 (伝票コード TEXT PRIMARY KEY)"));
  w.Store().Execute(QStringLiteral("CREATE TABLE 伝票参照 (伝票コード TEXT REFERENCES 伝票元 (伝票コード) "
                                   "DEFERRABLE INITIALLY DEFERRED)"));
  w.Store().Execute(QStringLiteral("CREATE TRIGGER note_payout AFTER INSERT ON 払出テーブル BEGIN "
                                   "INSERT INTO 伝票参照 VALUES (NEW.伝票コード); END"));
  // Foreign keys are enforced on the step's own connection only; SQLite
  // takes the switch outside a transaction.
  w.StepStore().Execute(QStringLiteral("PRAGMA foreign_keys = 1"));
  const auto before = w.Snapshot(w.Store(), kPayouts);

  EXPECT_EQ(staff_cash::HaraDataCollect(w.c(), kRunDay), -1);
  EXPECT_EQ(w.Snapshot(w.Store(), kPayouts), before);
  EXPECT_EQ(w.Count(w.Store(), QStringLiteral("伝票参照")), 0);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(HaraDataCollect):FOREIGN KEY constraint failed")))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("''0000123456''COMMIT"))) << log[0].toStdString();
  EXPECT_EQ(w.StepStore().TransactionLevel(), 0);

  // With the reference there, the next run lands.
  w.Store().Execute(QStringLiteral("INSERT INTO 伝票元 VALUES ('H1')"));
  EXPECT_EQ(staff_cash::HaraDataCollect(w.c(), kRunDay), 0);
  EXPECT_EQ(w.Count(w.Store(), kPayouts, QStringLiteral("伝票コード = 'H1'")), 1);
  EXPECT_EQ(w.Count(w.Store(), kPayouts, QStringLiteral("伝票コード = 'P1'")), 0);
}

// An error after which the database rolled the step's transaction back
// (here a trigger that refuses H1 while the window is deleted) is not run
// again: the second attempt would write outside any transaction, beside the
// rows the rollback brought back.
TEST_P(FailedCommit, AnErrorThatEndedTheTransactionIsNotTriedAgain) {
  World w(GetParam());
  w.Insert(w.Store(), kPayouts, Payout("P1", "2024/04/01"));
  w.Head(kPayouts, Payout("H1", "2024/04/02"));
  w.Store().Execute(QStringLiteral(
      "CREATE TRIGGER refuse_h1 BEFORE INSERT ON 払出テーブル WHEN NEW.伝票コード = 'H1' AND NOT EXISTS "
      "(SELECT 1 FROM 払出テーブル WHERE 伝票コード = 'P1') BEGIN SELECT RAISE(ROLLBACK, 'deadlock victim'); END"));
  const auto before = w.Snapshot(w.Store(), kPayouts);

  EXPECT_EQ(staff_cash::HaraDataCollect(w.c(), kRunDay), -1);
  EXPECT_EQ(w.Snapshot(w.Store(), kPayouts), before);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(HaraDataCollect):deadlock victim"))) << log[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothStores, FailedCommit, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
