#pragma once
// What the head-office queue processors share: the transaction that keeps a
// store record when its replacement fails, the pending selections and the
// marks of the queue tables.

#include "platform/db/connection.h"

#include <QString>

namespace corrections {

// A transaction on one connection, begun on construction. Unless Commit ran,
// the destructor rolls it back; an error of that rollback is swallowed, since
// the error that ended the work is the one the processor reports.
class Transaction {
 public:
  explicit Transaction(db::Connection& cn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  db::Connection& cn_;
  bool open_ = true;
};

}  // namespace corrections
