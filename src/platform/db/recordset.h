#pragma once
// A materialised result set (client-side cursor): all rows are read when the
// statement runs, so RecordCount is exact at once.

#include "platform/db/value.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace db {

class Recordset {
 public:
  Recordset();  // a closed recordset
  Recordset(QStringList columns, std::vector<std::vector<Value>> rows);
  // With the columns' names already folded (FoldName of each column) and the
  // values of all rows in one list, row after row (rows * columns values).
  Recordset(QStringList columns, QStringList foldedColumns, std::vector<Value> cells, std::size_t rows);

  int State() const { return open_ ? 1 : 0; }
  void Close();

  long RecordCount() const;
  bool Eof() const;  // the original's EOF (a macro name in C)
  bool Bof() const { return false; }
  void MoveNext();
  void MoveFirst();

  // The field of the current row. Names match without regard to ASCII case and
  // to the width of Latin letters, digits and the low line. An unknown name
  // raises "item not found"; no current row raises the no-current-row error.
  const Value& Fields(const QString& name) const;
  const Value& Fields(int index) const;
  bool HasField(const QString& name) const;
  int FieldCount() const { return static_cast<int>(columns_.size()); }
  const QStringList& FieldNames() const { return columns_; }

 private:
  int IndexOf(const QString& name) const;
  const Value& Cell(std::size_t column) const;  // of the current row

  bool open_ = false;
  QStringList columns_;
  QStringList folded_;
  // The values row after row; shared by copies of the recordset.
  std::shared_ptr<const std::vector<Value>> cells_;
  std::size_t rows_ = 0;
  std::size_t pos_ = 0;
};

// Folds a name for matching: full-width Latin letters, digits and the low line
// become ASCII, then ASCII letters become lower case.
QString FoldName(const QString& name);

// Full-width Latin letters, digits and the low line, and their ASCII forms.
inline bool IsFullWidthFoldable(char16_t c) {
  return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
         c == 0xFF3F;
}
inline char16_t FoldWidth(char16_t c) { return IsFullWidthFoldable(c) ? static_cast<char16_t>(c - 0xFEE0) : c; }

}  // namespace db
