#include "staff_cash/sender_support.h"

#include "shell/timeout_retry.h"

namespace staff_cash::detail {

db::Recordset TimeoutBudget::Run(db::Connection& cn, const QString& sql) {
  return shell::RerunOnTimeout([&] { return cn.Execute(sql); }, shell::kTimeoutReruns - used_,
                               [&](int) { ++used_; });
}

}  // namespace staff_cash::detail
