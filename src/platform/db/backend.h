#pragma once
// The two kinds of database behind a Connection: an SQLite file (through the
// dialect rewriter) and an ODBC data source (statements passed unchanged).

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/recordset.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

namespace db {

// maxRows of Execute for a result read whole.
inline constexpr std::size_t kAllRows = static_cast<std::size_t>(-1);

class Backend {
 public:
  virtual ~Backend() = default;
  // commandTimeout in seconds; 0 waits without limit. At most maxRows (1 or
  // more) rows of the result are read; the rest are never fetched.
  virtual Recordset Execute(const QString& sql, int commandTimeout, std::size_t maxRows) = 0;
  virtual void Begin() = 0;
  // A commit that the database refuses ends the transaction (what the
  // database kept of it is rolled back) and raises.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Transactions open, as far as the database says: one that the database
  // ended by itself (an error that rolled it back) is no longer counted.
  virtual int Level() = 0;
  virtual Dialect GetDialect() const = 0;
  virtual bool IsSqlite() const = 0;
};

// Settings of the SQLite library, made once before its first use.
void ConfigureSqlite();

// Opens an existing SQLite file. clock must outlive the backend.
std::unique_ptr<Backend> OpenSqliteBackend(const QString& path, Dialect dialect,
                                           const Connection::Clock* clock);

struct OdbcTarget {
  QString connectionString;  // the DSN-less ODBC string (holds the password)
  QString server;            // named in connection error descriptions
  QString password;          // kept out of every description
  int loginTimeout = 15;     // seconds
};
std::unique_ptr<Backend> OpenOdbcBackend(const OdbcTarget& target);

// The description of a failed ODBC connection: the driver's text with the
// password taken out in every form it may be echoed in (as it is, braced or
// quoted, or as the value of a PWD= or Password= key), then the server.
QString OdbcConnectionFailure(const QString& driverText, const QString& server, const QString& password);

// The error of a refused ODBC statement from the SQLSTATEs of its diagnostic
// records (the first is kept): a command time-out (HYT00, HYT01 in any record)
// carries the time-out description whatever the driver said, anything else is
// a general failure with the driver's text.
DbError OdbcStatementError(const QStringList& sqlStates, const QString& text, std::int64_t native);

// A general failure with the given description.
[[noreturn]] void RaiseGeneral(const QString& description, const QString& sqlState = {},
                               std::int64_t native = 0);

// Commit or rollback without a transaction.
inline const char* const kNoTransactionDescription = "トランザクションが開始されていません。";

}  // namespace db
