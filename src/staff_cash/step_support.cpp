/*
 * Renders database values as SQL literals and runs a step's writes as one transaction on the
 * connection given to Replacement. Run begins the transaction, runs the body and commits through
 * Do, and any failure rolls back and returns -1.
 */
#include "staff_cash/detail/step_support.h"

#include "platform/db/db_error.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/value_forms.h"

namespace staff_cash::detail {

QString Quoted(const db::Value& v) { return shell::forms::Render(shell::forms::Form::A, v); }

QString QuotedOr(const db::Value& v, const QString& nullWord) {
  return v.IsNull() ? nullWord : Quoted(v);
}

QString Number(const db::Value& v) { return shell::sql::Number(v); }

QString NumberOr(const db::Value& v, const QString& nullWord) {
  return v.IsNull() ? nullWord : Number(v);
}

Replacement::Replacement(shell::Common& c, db::Connection& store, QString tag) : trail(c, std::move(tag)), tx_(store) {}

// The first failure is logged and returns. A second failure, or one after Begin once the
// transaction is no longer open, throws Abandon to end Run.
void Replacement::Failed() {
  trail.Fail();
  if (retried_ || (begun_ && !tx_.IsOpen())) throw Abandon{};
  retried_ = true;
}

int Replacement::Run(const std::function<void()>& body) {
  try {
    Do([this] { tx_.Begin(); });
    begun_ = true;
    body();
    Do([this] { tx_.Commit(); });
    return 0;
  } catch (const Abandon&) {
  } catch (...) {
    // Not a statement of the step (nothing the body runs through Do): still
    // one line, and the store keeps its rows.
    trail.Fail();
  }
  tx_.Rollback();
  return -1;
}

}  // namespace staff_cash::detail
