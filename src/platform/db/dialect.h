#pragma once
// Rewrites the SQL Server and Jet forms that the operations write into SQL
// that SQLite runs with the same results, and registers the functions and
// collations that the rewritten text relies on. Tokenizer based: string
// literals, [bracketed] and "quoted" names and comments are respected.

#include "platform/db/connection.h"

#include <QString>

struct sqlite3;

namespace db::dialect {

// Declared type of date-time columns in the SQLite schemas: it keeps text
// affinity (so '20240401' stays text) and the layer reads it as a date-time.
inline constexpr const char* kDateTimeType = "DATETEXT";
// Collation that compares texts as date-times (attached to every date-time
// column of the schemas).
inline constexpr const char* kDateTimeCollation = "DT";

// Raises DbError (general failure) for a statement broken by a missing value.
QString Rewrite(const QString& sql, Dialect dialect);

// Whether a result text is a date-time in the one form the rewritten
// statements produce for getdate(), Now(), CDate, CAST/convert to datetime
// and #date# literals ("yyyy/MM/dd HH:mm:ss", optionally ".zzz"). A reader
// may use it to type result columns that have no declared type.
bool IsCanonicalDateTime(const char* utf8, int bytes);

// Registers functions and collations on a freshly opened SQLite database.
// clock may be null (system time); it must outlive the database handle.
void RegisterFunctions(sqlite3* handle, const Connection::Clock* clock);

}  // namespace db::dialect
