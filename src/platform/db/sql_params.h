#pragma once
// Turns the literal values of one SQLite statement into parameters, so that
// statements that differ only in their values share one prepared statement.
//
// Only single SELECT, INSERT, UPDATE, DELETE, REPLACE and WITH statements are
// handled. Literals stay in place where they change what the statement means
// or names: in a result column list (they name the column) and in ORDER BY and
// GROUP BY (a number there is a column position). Statements that carry
// parameters of their own, blobs or hexadecimal numbers are left alone.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace db {

struct SqlLiteral {
  enum class Kind { Text, Integer, Real } kind;
  // Text: the value (quotes removed, '' made '); without a doubled quote it
  // refers to the bytes of ParameterizedSql::source, without a copy.
  QByteArray text;
  std::int64_t integer = 0;
  double real = 0;
};

struct ParameterizedSql {
  QByteArray skeleton;  // the statement with ? in place of each literal
  std::vector<SqlLiteral> literals;
  QByteArray source;  // the statement (shared, not copied): text literals point into it
};

// False when the statement is not one that can be parameterized.
bool ParameterizeSql(const QByteArray& sql, ParameterizedSql& out);

}  // namespace db
