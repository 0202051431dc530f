/*
 * Builds the databases that tests run against. FixturePath resolves a fixture name, and ApplySql
 * splits SQL text into statements and runs each on a db::Connection. ApplySchema feeds it one
 * fixture file, or every *.sql file in a folder. The two Create functions make an empty database,
 * open it with the file (ACE form) or "sqlite:" server connection string, and apply the schema
 * before returning the open connection. TempDir gives each test its own folder.
 */
#include "support/db/db_fixture.h"

#include "platform/db/db_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace tpt {

namespace {

QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    // A missing fixture fails the test setup at once instead of applying an empty schema.
    throw std::runtime_error("cannot read fixture " + path.toStdString());
  }
  return QString::fromUtf8(f.readAll());
}

// Quotes a connection-string value when it needs it.
QString CsValue(const QString& v) {
  // Only values with ';' or '"' are wrapped. For example, a;b becomes "a;b" and x"y becomes
  // "x""y", so a path holding a separator cannot split the connection string.
  if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('"'))) return v;
  QString q = v;
  q.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

QString FixturePath(const QString& name) {
  // Absolute paths pass through unchanged; TP_FIXTURES_DIR comes from the build.
  if (QFileInfo(name).isAbsolute()) return name;
  return QStringLiteral(TP_FIXTURES_DIR) + QLatin1Char('/') + name;
}

void ApplySql(db::Connection& cn, const QString& sqlText) {
  QString statement;
  const QStringList lines = sqlText.split(QLatin1Char('\n'));
  // Lines are joined until one ends with ';' after trimming, so a ';' in the middle of a line does
  // not end the statement. A multi-line CREATE TRIGGER whose inner statements end mid-line stays
  // whole, as the status trigger test relies on.
  for (QString line : lines) {
    // Strips the CR of files saved with CR LF, so their ';' is still the last character and the
    // statement ends there.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    // Only whole lines starting with "--" are dropped; a "--" after code stays in the statement.
    if (trimmed.startsWith(QLatin1String("--"))) continue;
    // Blank lines before a statement are skipped, but blank lines inside one are kept.
    if (trimmed.isEmpty() && statement.isEmpty()) continue;
    statement += line + QLatin1Char('\n');
    if (trimmed.endsWith(QLatin1Char(';'))) {
      cn.Execute(statement);
      statement.clear();
    }
  }
  // Text after the last ';' still runs, so a final statement without ';' is not lost.
  if (!statement.trimmed().isEmpty()) cn.Execute(statement);
}

void ApplySchema(db::Connection& cn, const QString& fixtureFile) {
  const QString path = FixturePath(fixtureFile);
  const QFileInfo info(path);
  QStringList files;
  if (info.isDir()) {
    const QDir dir(path);
    // Files are taken in name order, so a folder's schema is applied by numbered or named prefix.
    for (const QString& f : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
      files << dir.filePath(f);
    }
  } else {
    files << path;
  }
  for (const QString& f : files) {
    try {
      ApplySql(cn, ReadText(f));
    } catch (const db::DbError& e) {
      throw db::DbError(e.Number(), QFileInfo(f).fileName() + QStringLiteral(": ") + e.Description(),
                        e.SqlState(), e.NativeCode());
    }
  }
}

QString FileConnectionString(const QString& path) {
  return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + CsValue(path) +
         QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=testpw;");
}

QString ServerConnectionString(const QString& folder, const QString& catalog) {
  return QStringLiteral("Provider=SQLOLEDB;Initial Catalog=") + CsValue(catalog) +
         QStringLiteral(";User ID=sa;Password=testpw;Network Address=") +
         CsValue(QStringLiteral("sqlite:") + folder) + QLatin1Char(';');
}

db::Connection CreateFileDatabase(const QString& path, const QString& fixture) {
  // The file is created before Open, which connects to an existing file.
  db::Connection::CreateDatabaseFile(path);
  db::Connection cn;
  cn.Open(FileConnectionString(path));
  cn.CursorLocation = 3;
  if (!fixture.isEmpty()) ApplySchema(cn, fixture);
  return cn;
}

db::Connection CreateServerDatabase(const QString& folder, const QString& catalog,
                                    const QString& fixture) {
  // The server form opens its catalog as <folder>/<catalog>.sqlite, the same path Env checks
  // before creating a catalog again.
  db::Connection::CreateDatabaseFile(QDir(folder).filePath(catalog + QStringLiteral(".sqlite")));
  db::Connection cn;
  cn.Open(ServerConnectionString(folder, catalog));
  cn.CursorLocation = 3;
  if (!fixture.isEmpty()) ApplySchema(cn, fixture);
  return cn;
}

TempDir::TempDir() {
  // Throws when the temporary folder could not be made, so no test writes to an unusable path.
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::File(const QString& relative) const {
  const QString path = QDir(dir_.path()).filePath(relative);
  // Makes the parent folders, so callers can pass nested relative paths such as "a/b/x.sqlite".
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}

}  // namespace tpt
