#pragma once
// Re-running a data operation after the database's command time-out: the
// handlers of several operations start their work again when a statement
// failed with the time-out text, a bounded number of times in one call; the
// statements of other operations are re-run one by one from a budget.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/recordset.h"

#include <QString>
#include <functional>

namespace shell {

// The most re-runs after time-outs in one call of an operation.
inline constexpr int kTimeoutReruns = 4;

// Runs body; when it raises the database layer's time-out error, runs it
// again from the start, at most maxReruns more times. Any other error, and
// the time-out of the last run, leave this function as they were raised.
// onRerun (when given) is called before each re-run with its number (1..).
template <typename Body>
decltype(auto) RerunOnTimeout(Body&& body, int maxReruns = kTimeoutReruns,
                              const std::function<void(int)>& onRerun = {}) {
  for (int rerun = 0;; ++rerun) {
    try {
      return body();
    } catch (const db::DbError& e) {
      if (!e.IsTimeout() || rerun >= maxReruns) throw;
      if (onRerun) onRerun(rerun + 1);
    }
  }
}

// Runs statements, re-running one that failed with the time-out error while
// the budget lasts: kTimeoutReruns re-runs over the life of this object (or
// since Reset), whichever statements they fall to. The next time-out, and
// every other error, leave Run as raised. An operation keeps one for a call.
class TimeoutBudget {
 public:
  db::Recordset Run(db::Connection& cn, const QString& sql) {
    return RerunOnTimeout([&] { return cn.Execute(sql); }, kTimeoutReruns - used_, [this](int) { ++used_; });
  }
  // The whole budget again (an operation whose work starts over).
  void Reset() { used_ = 0; }

 private:
  int used_ = 0;
};

}  // namespace shell
