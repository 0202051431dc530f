#include "staff_cash/sender_support.h"

#include "shell/timeout_retry.h"

namespace staff_cash::detail {

int InHeadTransaction(shell::Common& c, const std::function<void()>& body,
                      const std::function<void()>& onError) {
  bool begun = false;
  try {
    c.cnHead.BeginTrans();
    begun = true;
    body();
    c.cnHead.CommitTrans();
    return 0;
  } catch (...) {
    if (begun) {
      try {
        c.cnHead.RollbackTrans();
      } catch (...) {
      }
    }
    onError();
    return -1;
  }
}

db::Recordset TimeoutBudget::Run(db::Connection& cn, const QString& sql) {
  return shell::RerunOnTimeout([&] { return cn.Execute(sql); }, shell::kTimeoutReruns - used_,
                               [&](int) { ++used_; });
}

}  // namespace staff_cash::detail
