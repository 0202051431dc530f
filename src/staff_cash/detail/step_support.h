#pragma once
// What the staff and cash restore steps share: value
// texts, and the transaction of a replacing step with its one second
// attempt.

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/db/value.h"
#include "shell/common.h"
#include "shell/statement_trail.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

namespace staff_cash::detail {

// Value texts of a head-office field, through the literal helpers.
//  Quoted: the general conversion between apostrophes; Null gives ''.
//  QuotedOr: the same, but nullWord for Null.
//  Number: a bare number; no number (Null included) raises type mismatch.
//  NumberOr: the same, but nullWord for Null.
QString Quoted(const db::Value& v);
QString QuotedOr(const db::Value& v, const QString& nullWord);
QString Number(const db::Value& v);
QString NumberOr(const db::Value& v, const QString& nullWord);

// The transaction of a replacing step on the connection it writes. Run runs
// the body between BeginTrans and CommitTrans; the body runs every statement
// of the step through Do.
//
// The first failure of a statement in the step is logged (the tag, the
// description and the texts of its trail) and the statement is run once
// more. When that succeeds the step goes on. When it fails again, or a later
// statement fails (that one is logged too), the transaction is rolled back
// and Run returns -1. A failure that ended the transaction (a refused commit,
// an error after which the database rolled back by itself) is not run again:
// its work is lost, and nothing more may be written outside it. Nothing
// leaves Run.
class Replacement {
 public:
  Replacement(shell::Common& c, db::Connection& store, QString tag);

  // The texts of the step's failure line: the body keeps its last read and
  // write in it.
  shell::StatementTrail trail;

  // 0 when the body ran and the transaction was committed, -1 after it was
  // rolled back (or could not begin).
  int Run(const std::function<void()>& body);

  // Runs one statement (built and run by f), with the rule above.
  template <typename F>
  decltype(auto) Do(F&& f) {
    try {
      return f();
    } catch (const Abandon&) {
      throw;
    } catch (...) {
      Failed();
    }
    try {
      return f();
    } catch (...) {
      throw Abandon{};
    }
  }

 private:
  struct Abandon {};

  // Logs the error being handled; raises Abandon when the second attempt of
  // the step was spent already, or when the transaction has ended.
  void Failed();

  db::Transaction tx_;
  bool begun_ = false;
  bool retried_ = false;
};

}  // namespace staff_cash::detail
