#include "shell/statement_trail.h"

#include "shell/connections.h"
#include "shell/log.h"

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

StatementTrail::StatementTrail(Common& c, QString tag, TrailJoining joining)
    : c_(c), tag_(std::move(tag)), joining_(joining) {}

QString StatementTrail::Texts() const { return joining_(read, write, personal); }

int StatementTrail::Fail() const { return Fail(CurrentErrorDescription()); }

int StatementTrail::Fail(const QString& description) const {
  LogHandler(c_, tag_, personal.Description(description), Texts());
  return -1;
}

}  // namespace shell
