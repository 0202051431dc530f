#pragma once
// Re-running a data operation after the database's command time-out: the
// handlers of several operations start their work again when a statement
// failed with the time-out text, a bounded number of times in one call.

#include "platform/db/db_error.h"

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

}  // namespace shell
