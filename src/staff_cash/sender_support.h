#pragma once
// What the sender operations share: the time-out re-runs counted over one
// call.

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <QString>

namespace staff_cash::detail {

// Runs statements, re-running one that failed with the time-out error, at
// most shell::kTimeoutReruns times over the life of this object.
class TimeoutBudget {
 public:
  db::Recordset Run(db::Connection& cn, const QString& sql);

 private:
  int used_ = 0;
};

}  // namespace staff_cash::detail
