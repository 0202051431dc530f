#pragma once
// Rewrites the SQL Server and Jet forms that the operations write into SQL
// that SQLite runs with the same results, and registers the functions and
// collations that the rewritten text relies on. Tokenizer based: string
// literals, [bracketed] and "quoted" names and comments are respected.

#include "platform/db/connection.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct sqlite3;

namespace db::dialect {

// Declared type of date-time columns in the SQLite schemas: it keeps text
// affinity (so '20240401' stays text) and the layer reads it as a date-time.
inline constexpr const char* kDateTimeType = "DATETEXT";
// Collation that compares texts as date-times (attached to every date-time
// column of the schemas).
inline constexpr const char* kDateTimeCollation = "DT";

// The statement in SQLite's terms. Both dialects accept:
//  - SELECT [DISTINCT] TOP n / TOP (n)  -> LIMIT n at the end of that select;
//  - convert(char|nchar|varchar|nvarchar[(n)], v[, style]) (styles 0/100,
//    1/101, 2/102, 3/103, 8/108, 11/111, 12/112, 20/120, 21/121, 23, 126;
//    char padded, every kind cut to n), convert(money|datetime, v);
//  - CAST(v AS money|smallmoney) (4 decimals), CAST(v AS datetime);
//  - getdate() and Now() from the connection's clock; CDate, Format (Jet's
//    letters on the file, SQL Server's on servers), Left and Right;
//  - table hints WITH (...), (...), dropped; DELETE t and DELETE * FROM t;
//  - #date# literals (yyyy/m/d or m/d/yyyy, optional time); DISTINCTROW
//    (dropped: over one table it removes nothing);
//  - a + b + ... on texts joins them (a runtime test, as the engines do);
//  - [names], "names" (SQL Server) and "texts" (Jet); names folded for the
//    width of Latin letters, digits and the low line; a trailing ';'.
// Date-time values the rewrite produces are texts "yyyy/MM/dd HH:mm:ss" with
// the DT collation. Raises DbError (general failure) for a statement broken
// by a missing value (x = , / values (1,,2) / CAST( as money)), an unclosed
// quote or parenthesis, or a #date# that is not a date.
QString Rewrite(const QString& sql, Dialect dialect);

// What the rewriter asks of the database's schema: whether a table exists and
// how a column of it is declared. Names come folded for width, unquoted.
enum class ColumnType : std::uint8_t { Unknown, DateTime, Money, Other };
class Schema {
 public:
  virtual ~Schema() = default;
  virtual bool HasTable(const QString& table) = 0;
  virtual ColumnType TypeOf(const QString& table, const QString& column) = 0;
  // The table's columns in their order (for INSERT without a column list);
  // empty when not known.
  virtual QStringList ColumnsOf(const QString& table) {
    Q_UNUSED(table);
    return {};
  }
  // Whether a table or view has a money column, or one whose kind is not
  // known (a view's computed column).
  virtual bool MayHoldMoney(const QString& table) {
    for (const QString& column : ColumnsOf(table)) {
      const ColumnType t = TypeOf(table, column);
      if (t == ColumnType::Money || t == ColumnType::Unknown) return true;
    }
    return false;
  }
};

// One item of the result list of a statement's first SELECT: a star (t.* or
// *, which stands for the columns it names) or one column, with the kind the
// reader gives it when the database declares none (an expression column).
struct ResultItem {
  bool star = false;
  ColumnType type = ColumnType::Unknown;
  friend bool operator==(const ResultItem&, const ResultItem&) = default;
};

// Rewrite with the schema at hand. Besides the above:
//  - CREATE TABLE and ALTER TABLE ... ADD with the engines' type names:
//    DATETIME, SMALLDATETIME, DATE, TIME, DATETIME2 (and DATETIMEOFFSET)
//    become the layer's date-time declaration with the DT collation, MONEY,
//    SMALLMONEY and CURRENCY the layer's money declaration;
//  - money, fixed point with four decimals as the engines keep it: sum() and
//    avg() over money, and chains of +, - and * of any length with a money
//    operand (a money column, also through a derived table, CTE or alias,
//    CAST/convert to money, a money aggregate, a parenthesized money
//    expression, a CASE with a money value), are computed in decimal, and
//    values written into money columns (INSERT, UPDATE) are rounded to four
//    decimals; min()/max() of a date-time column compare as date-times;
//  - a date-time column compared (=, <>, <, >, <=, >=, BETWEEN, IN) with a
//    text that is not a date-time raises the conversion error.
// items (when given) receives the kinds of the first SELECT's result items
// when one of them is a money or date-time expression; it is left empty
// otherwise.
QString Rewrite(const QString& sql, Dialect dialect, Schema* schema, std::vector<ResultItem>* items);

// The statements of a text that holds more than one, each without its ';'
// (a ';' inside a CREATE TRIGGER's BEGIN ... END belongs to the trigger);
// empty when the text is a single statement. Raises DbError as Rewrite does
// for an unclosed quote or parenthesis.
QStringList SplitStatements(const QString& sql, Dialect dialect);

// Whether a result text is a date-time in the one form the rewritten
// statements produce for getdate(), Now(), CDate, CAST/convert to datetime
// and #date# literals ("yyyy/MM/dd HH:mm:ss", optionally ".zzz"). A reader
// may use it to type result columns that have no declared type.
bool IsCanonicalDateTime(const char* utf8, int bytes);

// Registers functions and collations on a freshly opened SQLite database.
// clock may be null (system time); it must outlive the database handle.
void RegisterFunctions(sqlite3* handle, const Connection::Clock* clock);

}  // namespace db::dialect
