#pragma once
// A database connection with the shape of the facility the operations were
// written against: Open with a connection string, Execute SQL text, State,
// Close, and transactions.
//
// Connection strings (keys without regard to case):
//  - Provider=Microsoft.ACE.OLEDB.12.0 or Microsoft.Jet.OLEDB.4.0;
//    Data Source=<windows path>: an SQLite file, Jet dialect.
//  - Provider=SQLOLEDB;Network Address=sqlite:<folder>;Initial Catalog=<name>:
//    the SQLite file <folder>/<name>.sqlite, SQL Server dialect.
//  - Provider=SQLOLEDB with any other address: SQL Server through ODBC and
//    FreeTDS, statements passed through unchanged ("host,port" gives the
//    port; Connect Timeout, default 15 s, is the login time-out).
//  - Provider=MSDASQL;Driver=<ODBC driver>;...: any ODBC driver, the other
//    keys passed to it as they are (used by tests with the SQLite ODBC driver).
//
// Errors are DbError: general failure (0x80004005) with the database's own
// text for failed connections and refused statements (a connection error
// names the server, never the password); the time-out description for a
// command time-out (ODBC SQLSTATE HYT00/HYT01, SQLite still busy after the
// busy time-out).

#include "platform/db/db_error.h"
#include "platform/db/recordset.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace db {

enum class Dialect { SqlServer, Jet };

enum class FaultKind { Timeout, GeneralFailure, LostConnection, ForeignError };

class Backend;  // implementation detail

class Connection {
 public:
  using PathMapper = std::function<QString(const QString& windowsPath)>;
  using Clock = std::function<QDateTime()>;

  Connection();
  ~Connection();
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Raises DbError (general failure) when the database cannot be opened.
  // Open never creates a database: a missing file or catalog fails, as a
  // missing database file or server database does. The first Open of the
  // process sets TZ to ":/etc/localtime" when TZ is unset (the same zone), so
  // that the C library reads the zone once instead of at every date-time.
  void Open(const QString& connectionString);

  // Creates an empty SQLite database file (owner-only permissions, WAL
  // journal) at a Linux path: the store file for a file provider, or
  // <folder>/<catalog>.sqlite for a "sqlite:" server. Fails when the file
  // exists already or its folder does not exist.
  static void CreateDatabaseFile(const QString& path);
  int State() const;  // 1 = open
  void Close();
  // Release: close and forget everything; behaves as a new connection
  // (CursorLocation and CommandTimeout return to their defaults; the path
  // mapping and the clock, which belong to the program's wiring, stay).
  void Release();

  // Runs one statement. A query gives an open recordset; other statements
  // give a closed one. Raises DbError.
  Recordset Execute(const QString& sql);

  // Schema questions. Each runs one statement, reads at most one row of its
  // result and answers whether the statement ran: false when it raised
  // DbError (a missing table or column, a refused statement, a time-out, a
  // connection that is not open). Any other error leaves them as raised.
  //  DoesTableExist:  "select * from <table>"
  //  DoesColumnExist: ColumnQuestion(table, column)
  //  Probe:           the caller's statement, as it is (a probe whose text
  //                   the caller keeps).
  bool DoesTableExist(const QString& table);
  bool DoesColumnExist(const QString& table, const QString& column);
  bool Probe(const QString& sql);
  // The same question for a caller to whom only a missing table or column is
  // an answer: true when the statement ran (at most one row read), false
  // when the database refused it because a table or column it names does
  // not exist (IsMissingObject). Every other error is raised as it came: a
  // lost or closed connection, I/O, a damaged file, a time-out, an error
  // raised while the row was read.
  bool Has(const QString& sql);
  // "SELECT top 1 <column> from <table>": the column question's statement.
  static QString ColumnQuestion(const QString& table, const QString& column);

  int CursorLocation = 2;
  // Seconds; the query time-out of ODBC statements (0: none). On SQLite it
  // bounds the wait for a lock held by another connection (at most 5 s).
  int CommandTimeout = 30;

  // Transactions nest (an inner one is a savepoint on SQLite; ODBC sources
  // take one at a time). A commit that the database refuses ends the
  // transaction, rolling back what the database kept of it, and raises
  // db::CommitRefused (a DbError).
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  // The transactions open, as the database itself sees them: 0 when none is.
  // An error that made the database end the transaction by itself (SQLite
  // after an I/O error or a trigger's RAISE(ROLLBACK), SQL Server after a
  // deadlock or an error that aborts the transaction) shows here at once.
  int TransactionLevel() const;

  // Dialect of the open connection (SQL Server for servers, Jet for files).
  Dialect GetDialect() const;
  bool IsSqlite() const;

  // Where Windows paths of file providers land on this machine.
  void SetPathMapper(PathMapper mapper);
  // The clock behind getdate() and Now() on SQLite databases.
  void SetClock(Clock clock);

  // Test seam: fail the k-th (1-based) statement whose text contains pattern
  // (case-sensitive), and the n-1 following matching statements, with the
  // given fault; the failed statement is not run. An empty pattern matches
  // every statement. BeginTrans and CommitTrans take part under the texts
  // "BeginTrans" and "CommitTrans" (matched by a pattern that is not empty):
  // a failed BeginTrans begins nothing; a failed CommitTrans is a refused
  // commit, which ends the transaction. Timeout raises the exact time-out
  // description; GeneralFailure a general failure; LostConnection a general
  // failure after which the connection is closed (State 0); ForeignError a
  // std::runtime_error, an error that is not the layer's own.
  void InjectFault(const QString& pattern, int k, int n, FaultKind kind);
  void ClearFaults();
  // Number of statements run since Open (for tests).
  long StatementCount() const;

 private:
  struct Impl;
  Impl& D();
  Backend& OpenBackend();
  // Execute, keeping at most maxRows rows of the result.
  Recordset Run(const QString& sql, std::size_t maxRows);
  std::unique_ptr<Impl> d_;
};

}  // namespace db
