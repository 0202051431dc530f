/*
 * Commit clears open_ only after CommitTrans returns, so the destructor rolls back whenever the
 * commit did not complete.
 */
#include "corrections/queue_support.h"

#include "platform/db/db_error.h"

namespace corrections {

Transaction::Transaction(db::Connection& cn) : cn_(cn) { cn_.BeginTrans(); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    cn_.RollbackTrans();
  } catch (const db::DbError&) {
  }
}

void Transaction::Commit() {
  cn_.CommitTrans();
  open_ = false;
}

}  // namespace corrections
