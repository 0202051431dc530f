#pragma once
// Temporary databases for tests: a temporary folder and schemas from
// tests/fixtures applied through the database layer (so names are folded as
// the statements' names are).

#include "platform/db/connection.h"

#include <QString>
#include <QTemporaryDir>

namespace tpt {

// Path of a file in tests/fixtures.
QString FixturePath(const QString& name);

// Runs every statement of a fixture SQL file (statements end with ';' at the
// end of a line; lines starting with '--' are comments) on the connection.
// fixtureFile is a file or a folder under tests/fixtures (or an absolute
// path); for a folder, every *.sql in it runs in the order of the file names.
void ApplySchema(db::Connection& cn, const QString& fixtureFile);
// Runs the statements of SQL text split as in a fixture file.
void ApplySql(db::Connection& cn, const QString& sqlText);

// Creates a new SQLite file at path (ACE provider form), applies the fixture
// schema (a file or folder, may be empty) and returns the open connection.
db::Connection CreateFileDatabase(const QString& path, const QString& fixture = {});
// Creates <folder>/<catalog>.sqlite for a "sqlite:" server, applies the
// fixture schema and returns the open connection.
db::Connection CreateServerDatabase(const QString& folder, const QString& catalog,
                                    const QString& fixture = {});

// Connection strings of the layer.
QString FileConnectionString(const QString& path);  // ACE provider, Jet dialect
QString ServerConnectionString(const QString& folder, const QString& catalog);  // sqlite: server

// A temporary folder that is removed at the end of the test.
class TempDir {
 public:
  TempDir();
  QString Path() const { return dir_.path(); }
  QString File(const QString& relative) const;  // creates parent folders

 private:
  QTemporaryDir dir_;
};

}  // namespace tpt
