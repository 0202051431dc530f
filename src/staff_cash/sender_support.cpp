/*
 * Runs a body inside a head-office transaction, rolling back only a transaction that actually
 * began and ignoring any failure of the rollback itself.
 */
#include "staff_cash/sender_support.h"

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

}  // namespace staff_cash::detail
