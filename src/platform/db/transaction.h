#pragma once
// The one way an operation runs work in a transaction: a guard that rolls
// the transaction back unless its commit succeeded.
//
//   db::Transaction tx(store);
//   try {
//     tx.Begin();
//     ...statements...
//     tx.Commit();
//   } catch (...) {
//     const QString description = shell::CurrentErrorDescription();
//     tx.Rollback();  // never raises: the error being reported stays
//     ...the operation's log line...
//   }
//
// A guard that goes out of scope while its transaction is still open rolls
// it back, so a guard inside the try block has rolled back before the
// handler runs. Rollback and the destructor swallow the rollback's own
// error: the error that ended the work is the one reported.

#include "platform/db/connection.h"

#include <functional>

namespace db {

class Transaction {
 public:
  // Nothing is begun yet.
  explicit Transaction(Connection& cn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Begins the transaction (raises as BeginTrans does). A guard whose
  // transaction has ended may begin the next one.
  void Begin();
  // Commits. A refused commit ends the transaction (nothing of it is kept)
  // and raises.
  void Commit();
  // Rolls back a transaction that is still active; nothing when there is
  // none, or when the database has ended it already.
  void Rollback() noexcept;

  // Begun, and neither committed nor rolled back through this guard.
  bool IsActive() const { return active_; }
  // Active, and still open in the database: false once an error made the
  // database end the transaction by itself (the work of the transaction is
  // then lost, and any later statement would run outside it).
  bool IsOpen() const;

 private:
  Connection& cn_;
  bool active_ = false;
  int level_ = 0;  // the connection's level inside this transaction
};

// Runs body in a transaction on cn, committed when body returns. When the
// begin, the body or the commit raises, the transaction is rolled back and
// then onError runs inside the handler, so that the error being handled is
// still the one that ended the work. 0 after the commit, -1 after onError.
int RunTransaction(Connection& cn, const std::function<void()>& body, const std::function<void()>& onError);

}  // namespace db
