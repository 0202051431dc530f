// The shared time-out re-run.

#include "platform/db/db_error.h"
#include "shell/timeout_retry.h"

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

}  // namespace
