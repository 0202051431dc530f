#include "platform/db/transaction.h"

#include "platform/db/backend.h"

namespace db {

Transaction::Transaction(Connection& cn) : cn_(cn) {}

Transaction::~Transaction() { Rollback(); }

void Transaction::Begin() {
  if (active_) RaiseGeneral(QStringLiteral("トランザクションは既に開始されています。"));
  cn_.BeginTrans();
  active_ = true;
  level_ = cn_.TransactionLevel();
}

void Transaction::Commit() {
  if (!active_) RaiseGeneral(QString::fromUtf8(kNoTransactionDescription));
  active_ = false;
  try {
    cn_.CommitTrans();
  } catch (...) {
    // The connection ends a refused commit itself; should anything of it
    // still be open, it goes too.
    if (cn_.State() == 1 && cn_.TransactionLevel() >= level_) {
      try {
        cn_.RollbackTrans();
      } catch (...) {
      }
    }
    throw;
  }
}

void Transaction::Rollback() noexcept {
  if (!active_) return;
  active_ = false;
  try {
    if (cn_.State() == 1 && cn_.TransactionLevel() >= level_) cn_.RollbackTrans();
  } catch (...) {
    // A connection that is gone has dropped the transaction with it.
  }
}

bool Transaction::IsOpen() const {
  return active_ && cn_.State() == 1 && cn_.TransactionLevel() >= level_;
}

int RunTransaction(Connection& cn, const std::function<void()>& body, const std::function<void()>& onError) {
  Transaction tx(cn);
  try {
    tx.Begin();
    body();
    tx.Commit();
    return 0;
  } catch (...) {
    tx.Rollback();
    onError();
    return -1;
  }
}

}  // namespace db
