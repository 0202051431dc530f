/*
 * Holds a database error's number, description, SQLSTATE and native code, with the description
 * doubling as the exception message. IsMissingObject tests the SQLSTATE first, then SQL Server's
 * native codes, then SQLite's message prefixes.
 */
#include "platform/db/db_error.h"

namespace db {

DbError::DbError(std::int32_t number, const QString& description, const QString& sqlState,
                 std::int64_t nativeCode)
    : std::runtime_error(description.toStdString()),
      number_(number),
      description_(description),
      sqlState_(sqlState),
      nativeCode_(nativeCode) {}

bool IsMissingObject(const DbError& error) {
  const QString& state = error.SqlState();
  if (state == QLatin1String("42S02") || state == QLatin1String("42S22")) return true;
  // SQL Server's own numbers, whatever SQLSTATE the driver gave them.
  if (!state.isEmpty() && (error.NativeCode() == 208 || error.NativeCode() == 207)) return true;
  const QString& text = error.Description();
  return text.startsWith(QLatin1String("no such table:")) || text.startsWith(QLatin1String("no such column:"));
}

}  // namespace db
