// The shared time-out re-run and the time-out budget.

#include "platform/db/db_error.h"
#include "shell/timeout_retry.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

namespace {

db::DbError Timeout() { return db::DbError(db::kCommandTimeout, QString::fromUtf8(db::kTimeoutDescription)); }

TEST(RerunOnTimeout, RerunsAfterTimeOutsOnlyAndAtMostFourTimes) {
  // Four time-outs, then success: five runs in all.
  int runs = 0;
  std::vector<int> reruns;
  const int result = shell::RerunOnTimeout(
      [&] {
        if (++runs <= 4) throw Timeout();
        return 7;
      },
      shell::kTimeoutReruns, [&](int n) { reruns.push_back(n); });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(reruns, (std::vector<int>{1, 2, 3, 4}));

  // A fifth time-out leaves.
  runs = 0;
  try {
    shell::RerunOnTimeout([&] {
      ++runs;
      throw Timeout();
    });
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsTimeout());
  }
  EXPECT_EQ(runs, 5);

  // Any other error leaves at once.
  runs = 0;
  EXPECT_THROW(shell::RerunOnTimeout([&] {
                 ++runs;
                 throw db::DbError(db::kGeneralFailure, QStringLiteral("x"));
               }),
               db::DbError);
  EXPECT_EQ(runs, 1);
}

TEST(TimeoutBudget, FourReRunsForAllStatementsOfTheBudgetUntilReset) {
  tpt::TempDir tmp;
  db::Connection a = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/a.mdb")));
  db::Connection b = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/b.mdb")));
  for (db::Connection* cn : {&a, &b}) cn->Execute(QStringLiteral("CREATE TABLE T (n INTEGER)"));
  const QString read = QStringLiteral("SELECT n FROM T");
  auto ranSince = [](db::Connection& cn, long& before) {
    const long ran = cn.StatementCount() - before;
    before = cn.StatementCount();
    return ran;
  };
  long atA = a.StatementCount();
  long atB = b.StatementCount();

  // Three time-outs on one connection and one on the other: each re-run.
  shell::TimeoutBudget budget;
  a.InjectFault(read, 1, 3, db::FaultKind::Timeout);
  b.InjectFault(read, 1, 1, db::FaultKind::Timeout);
  EXPECT_EQ(budget.Run(a, read).RecordCount(), 0);
  EXPECT_EQ(budget.Run(b, read).RecordCount(), 0);
  EXPECT_EQ(ranSince(a, atA), 4);
  EXPECT_EQ(ranSince(b, atB), 2);

  // The budget is spent: the next time-out leaves at once.
  a.ClearFaults();
  a.InjectFault(read, 1, 1, db::FaultKind::Timeout);
  try {
    budget.Run(a, read);
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsTimeout());
  }
  EXPECT_EQ(ranSince(a, atA), 1);

  // After Reset there are four re-runs again; another error is never re-run.
  budget.Reset();
  a.ClearFaults();
  a.InjectFault(read, 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_THROW(budget.Run(a, read), db::DbError);
  EXPECT_EQ(ranSince(a, atA), 1);
  a.ClearFaults();
  a.InjectFault(read, 1, 4, db::FaultKind::Timeout);
  EXPECT_EQ(budget.Run(a, read).RecordCount(), 0);
  EXPECT_EQ(ranSince(a, atA), 5);

  // A new budget for a new call.
  a.ClearFaults();
  a.InjectFault(read, 1, 4, db::FaultKind::Timeout);
  EXPECT_EQ(shell::TimeoutBudget().Run(a, read).RecordCount(), 0);
}

}  // namespace
