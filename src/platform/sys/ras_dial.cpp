/*
 * Drives nmcli for RasDial. Dial spawns a quiet background "connection up" and keeps its pid.
 * DialStatus polls that child without blocking and turns its exit into status_. ConnText runs a
 * captured, time-limited query of the active connections. Abandon ends any running child before a
 * new dial and on destruction, so only one request is tracked at a time.
 */
#include "platform/sys/ras_dial.h"

#include "platform/sys/process.h"

#include <QByteArray>
#include <QStringList>

namespace sys {

namespace {

// How long a question about the active connections may take.
constexpr int kQueryTimeoutMs = 5000;

// Connection types that are dial-up links.
bool IsDialUpType(const QString& type) {
  static const QStringList kinds = {QStringLiteral("gsm"), QStringLiteral("cdma"),
                                    QStringLiteral("pppoe"), QStringLiteral("adsl"),
                                    QStringLiteral("bluetooth")};
  return kinds.contains(type);
}

// Splits one line of nmcli's terse output into its fields (":" separates;
// "\:" and "\\" stand for ":" and "\").
QStringList TerseFields(const QString& line) {
  QStringList fields;
  QString cur;
  for (qsizetype i = 0; i < line.size(); ++i) {
    QChar ch = line.at(i);
    // A backslash takes the next character literally, so "a\:b:gsm" gives "a:b" and "gsm". A
    // backslash that ends the line is kept as it is.
    if (ch == u'\\' && i + 1 < line.size()) {
      cur += line.at(++i);
    } else if (ch == u':') {
      fields << cur;
      cur.clear();
    } else {
      cur += ch;
    }
  }
  // The last field has no ":" after it. A line without any ":" gives one field, so f.at(0) in
  // ConnText always exists.
  fields << cur;
  return fields;
}

}  // namespace

RasDial::RasDial(QString nmcliProgram) : program_(std::move(nmcliProgram)) {}

RasDial::~RasDial() { Abandon(); }

void RasDial::Abandon() {
  if (pid_ > 0) EndChild(pid_);
  pid_ = 0;
}

void RasDial::Collect(bool block) {
  if (pid_ <= 0) return;
  int code = 0;
  if (CollectChild(pid_, block, &code)) {
    pid_ = 0;
    // A successful "connection up" (exit 0) puts status_ back to 0. A negative code from
    // CollectChild is reported as kNotStarted.
    status_ = code < 0 ? kNotStarted : code;
  }
}

long RasDial::Dial(const QString& entryName) {
  Abandon();
  entry_ = entryName;
  qint64 pid = SpawnQuiet(program_, {QStringLiteral("connection"), QStringLiteral("up"), entryName});
  if (pid < 0) {
    status_ = kNotStarted;
    return status_;
  }
  pid_ = pid;
  status_ = kDialling;
  return 0;
}

QString RasDial::ConnText() {
  QByteArray out;
  int rc = RunCapture(program_,
                      {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"),
                       QStringLiteral("connection"), QStringLiteral("show"),
                       QStringLiteral("--active")},
                      kQueryTimeoutMs, &out);
  if (rc != 0) return {};
  QStringList dialUp;
  const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& raw : lines) {
    QStringList f = TerseFields(raw.trimmed());
    const QString& name = f.at(0);
    const QString type = f.size() > 1 ? f.at(1) : QString();
    if (name.isEmpty()) continue;
    // After a dial only that entry counts: if it is not among the active lines, dialUp stays empty
    // and the result is "".
    if (!entry_.isEmpty()) {
      if (name == entry_) return entry_;
    } else if (IsDialUpType(type) && !dialUp.contains(name)) {
      dialUp << name;
    }
  }
  return dialUp.join(QStringLiteral(", "));
}

long RasDial::DialStatus() {
  Collect(false);
  return status_;
}

}  // namespace sys
