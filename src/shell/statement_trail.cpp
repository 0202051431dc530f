#include "shell/statement_trail.h"

#include "platform/db/db_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <exception>
#include <utility>

namespace shell {

QString JoinMasked(const QString& read, const QString& write, const PersonalValues& personal) {
  return personal.Statement(read) + personal.Statement(write);
}

QString JoinWriteMasked(const QString& read, const QString& write, const PersonalValues& personal) {
  return read + personal.Statement(write);
}

QString JoinSpaced(const QString& read, const QString& write, const PersonalValues& personal) {
  return QLatin1Char(' ') + read + QLatin1Char(' ') + personal.Statement(write);
}

namespace {

// Whether the error being handled is a commit the database refused.
bool HandlingRefusedCommit() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return false;
  try {
    std::rethrow_exception(current);
  } catch (const db::CommitRefused&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

StatementTrail::StatementTrail(Common& c, QString tag, TrailJoining joining)
    : c_(c), tag_(std::move(tag)), joining_(joining) {}

QString StatementTrail::Texts() const { return joining_(read, write, personal); }

int StatementTrail::Fail() const { return Fail(CurrentErrorDescription()); }

bool StatementTrail::Probe(db::Connection& cn, const QString& sql) {
  const QString text = sql;  // sql may be read itself
  QString before = std::exchange(read, text);
  const bool present = cn.Has(text);  // an error leaves the probe as the read
  read = std::move(before);
  return present;
}

bool StatementTrail::ProbeColumn(db::Connection& cn, const QString& table, const QString& column) {
  return Probe(cn, db::Connection::ColumnQuestion(table, column));
}

int StatementTrail::Fail(const QString& description) const {
  // A refused commit: every statement ran, and the last one is the commit.
  const QString texts = HandlingRefusedCommit() ? joining_(read, QString::fromLatin1(kCommit), personal)
                                                : Texts();
  LogHandler(c_, tag_, personal.Description(description), texts);
  ++c_.FailureLines;
  return -1;
}

}  // namespace shell
