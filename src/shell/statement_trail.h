#pragma once
// The failure line of an operation. The operation keeps the last read and
// the last write it built in its trail, with the personal values of the
// write; when a statement fails, Fail() writes the one handler line: the
// program name, the tag, the error description with the personal values
// hidden, and the two texts joined as the operation logs them. When the
// error is a commit that the database refused, the commit stands in place of
// the last write: that write ran, the commit did not.
//
//   shell::StatementTrail trail(c, QStringLiteral("(NichijiCollect2):"));
//   try {
//     trail.read = ...;   c.cnHead.Execute(trail.read);
//     trail.write = ...;  store.Execute(trail.write);
//   } catch (const std::exception&) {
//     return trail.Fail();
//   }
//
// A probe that runs inside the same try block (trail.Probe) is the
// operation's failure when its read fails, and its quiet answer only when
// the table or column is not there.

#include "platform/db/connection.h"
#include "shell/common.h"
#include "shell/personal_mask.h"

#include <QString>

namespace shell {

// How a failure line joins the last read and the last write.
using TrailJoining = QString (*)(const QString& read, const QString& write, const PersonalValues& personal);

// Read and write one after the other, both with their personal values
// hidden (without personal values to hide, the texts as they are).
QString JoinMasked(const QString& read, const QString& write, const PersonalValues& personal);
// Read as it is, then the write with its personal values hidden.
QString JoinWriteMasked(const QString& read, const QString& write, const PersonalValues& personal);
// " " read " " write, the write with its personal values hidden.
QString JoinSpaced(const QString& read, const QString& write, const PersonalValues& personal);

class StatementTrail {
 public:
  // The last statement of a failure line whose commit was refused.
  static constexpr const char* kCommit = "COMMIT";

  StatementTrail(Common& c, QString tag, TrailJoining joining = JoinMasked);

  QString read;              // the last read (or delete, or look-up) built
  QString write;             // the last insert or update built
  PersonalValues personal;   // the personal values of write

  const QString& Tag() const { return tag_; }

  // The line of the error being handled (call it inside a catch block).
  // Always -1.
  int Fail() const;
  // The line with the given description (taken before a rollback, say).
  // Always -1.
  int Fail(const QString& description) const;
  // The line's further text: read and write as the trail joins them.
  QString Texts() const;

  // A probe of the operation, for a table or column it can do without: true
  // when sql ran on cn, false when the database answered that a table or
  // column it names does not exist (db::Connection::Has). Any other error
  // is raised for the operation's own handler, with sql as the trail's read
  // so that the failure line shows the probe; after an answer the trail is
  // as it was.
  bool Probe(db::Connection& cn, const QString& sql);
  // The same for the column probe's statement (db::Connection::ColumnQuestion).
  bool ProbeColumn(db::Connection& cn, const QString& table, const QString& column);

 private:
  Common& c_;
  QString tag_;
  TrailJoining joining_;
};

}  // namespace shell
