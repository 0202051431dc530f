/*
 * Keeps a whole result in memory as one flat vector of values, row after row, and walks it with a
 * row position that MoveNext advances up to one past the last row and MoveFirst resets. Column
 * names are folded once when the recordset is built, so a lookup by name folds only the name asked
 * for. Copies share the cell vector; Close drops this copy's share, and after it the count, move
 * and field calls raise the closed error.
 */
#include "platform/db/recordset.h"

#include "platform/db/db_error.h"

namespace db {

namespace {

[[noreturn]] void RaiseClosed() {
  throw DbError(kObjectClosed, QString::fromUtf8(kObjectClosedDescription));
}

[[noreturn]] void RaiseNoCurrentRow() {
  throw DbError(kNoCurrentRow, QString::fromUtf8(kNoCurrentRowDescription));
}

}  // namespace

QString FoldName(const QString& name) {
  // Fast path: plain ASCII without upper-case letters stays as it is.
  bool clean = true;
  for (QChar c : name) {
    const ushort u = c.unicode();
    // The full-width range tested here is wider than the foldable one; a name with such a
    // character just takes the slow path, and FoldWidth leaves that character as it is.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xFF10 && u <= 0xFF5A)) {
      clean = false;
      break;
    }
  }
  if (clean) return name;
  QString out = name;
  for (QChar& c : out) {
    char16_t u = FoldWidth(c.unicode());
    // For example full-width 'Ｉ' (0xFF29) becomes 'I' (0x49) and then 'i'.
    if (u >= 'A' && u <= 'Z') u = static_cast<char16_t>(u + ('a' - 'A'));
    c = QChar(u);
  }
  return out;
}

Recordset::Recordset() = default;

Recordset::Recordset(QStringList columns, std::vector<std::vector<Value>> rows)
    : open_(true), columns_(std::move(columns)), rows_(rows.size()) {
  folded_.reserve(columns_.size());
  for (const QString& c : columns_) folded_.push_back(FoldName(c));
  const std::size_t width = static_cast<std::size_t>(columns_.size());
  std::vector<Value> cells;
  cells.reserve(rows.size() * width);
  for (std::vector<Value>& row : rows) {
    // Short rows are padded with empty values and long ones are cut, so every cell sits at row *
    // width + column.
    row.resize(width);
    for (Value& v : row) cells.push_back(std::move(v));
  }
  cells_ = std::make_shared<const std::vector<Value>>(std::move(cells));
}

Recordset::Recordset(QStringList columns, QStringList foldedColumns, std::vector<Value> cells, std::size_t rows)
    : open_(true),
      columns_(std::move(columns)),
      folded_(std::move(foldedColumns)),
      cells_(std::make_shared<const std::vector<Value>>(std::move(cells))),
      rows_(rows) {}

void Recordset::Close() {
  open_ = false;
  cells_.reset();
  rows_ = 0;
  pos_ = 0;
}

long Recordset::RecordCount() const {
  if (!open_) RaiseClosed();
  return static_cast<long>(rows_);
}

bool Recordset::Eof() const {
  if (!open_) RaiseClosed();
  return pos_ >= rows_;
}

void Recordset::MoveNext() {
  if (!open_) RaiseClosed();
  if (pos_ >= rows_) RaiseNoCurrentRow();
  ++pos_;
}

void Recordset::MoveFirst() {
  if (!open_) RaiseClosed();
  pos_ = 0;
}

const Value& Recordset::Cell(std::size_t column) const {
  if (pos_ >= rows_) RaiseNoCurrentRow();
  // With 3 columns, row 2 and column 1 give cell 7. The column is not range-checked here; the
  // Fields overloads check it first.
  return (*cells_)[pos_ * static_cast<std::size_t>(columns_.size()) + column];
}

int Recordset::IndexOf(const QString& name) const {
  for (int i = 0; i < folded_.size(); ++i) {
    if (folded_.at(i) == name) return i;
  }
  const QString folded = FoldName(name);
  // Folding left the name unchanged, so a second scan would only repeat the first.
  if (folded.size() == name.size() && folded == name) return -1;
  for (int i = 0; i < folded_.size(); ++i) {
    if (folded_.at(i) == folded) return i;
  }
  return -1;
}

// A closed recordset reports no fields instead of raising.
bool Recordset::HasField(const QString& name) const { return open_ && IndexOf(name) >= 0; }

const Value& Recordset::Fields(const QString& name) const {
  if (!open_) RaiseClosed();
  const int i = IndexOf(name);
  if (i < 0) throw DbError(kItemNotFound, QString::fromUtf8(kItemNotFoundDescription));
  return Cell(static_cast<std::size_t>(i));
}

const Value& Recordset::Fields(int index) const {
  if (!open_) RaiseClosed();
  if (index < 0 || index >= columns_.size()) {
    throw DbError(kItemNotFound, QString::fromUtf8(kItemNotFoundDescription));
  }
  return Cell(static_cast<std::size_t>(index));
}

}  // namespace db
