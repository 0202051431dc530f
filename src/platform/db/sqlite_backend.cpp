// SQLite databases: the store file (Jet dialect) and the "sqlite:" servers
// (SQL Server dialect). Every statement goes through the dialect rewriter;
// values are typed by the columns' declared types.

#include "platform/db/backend.h"
#include "platform/db/dialect.h"
#include "platform/db/sql_params.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace db {

namespace {

// A text value as it is stored: QString::fromUtf8 drops a leading U+FEFF
// (taking it for a byte-order mark), which a value read and written back
// would lose.
QString TextFromUtf8(const char* p, int bytes) {
  int boms = 0;
  while (bytes - 3 * boms >= 3 && std::memcmp(p + 3 * boms, "\xEF\xBB\xBF", 3) == 0) ++boms;
  if (boms == 0) return QString::fromUtf8(p, bytes);
  return QString(boms, QChar(0xFEFF)) + QString::fromUtf8(p + 3 * boms, bytes - 3 * boms);
}

// The longest wait for a lock held by another connection.
constexpr int kBusyTimeoutMs = 5000;
// Prepared statements kept per connection, by their text with the literal
// values taken out.
constexpr int kCachedStatements = 64;

// Untyped: an expression column (getdate(), max(...), cdate(...)); a text in
// the canonical date-time form the functions produce reads as a date-time.
enum class ColumnKind { Plain, Untyped, DateTime, Money, Boolean };

ColumnKind KindOfDeclaredType(const char* decl) {
  if (!decl || !*decl) return ColumnKind::Untyped;
  const QByteArray t = QByteArray(decl).toUpper();
  if (t.contains("DATE")) return ColumnKind::DateTime;  // DATETEXT, DATETIME, DATE
  if (t.contains("MONEY") || t.contains("CURRENCY")) return ColumnKind::Money;
  if (t.contains("BIT") || t.contains("YESNO") || t.contains("BOOL")) return ColumnKind::Boolean;
  return ColumnKind::Plain;
}

// Date-time texts read lately and their values. A day's rows repeat their
// dates, and making a local date-time of a text is the dearest part of
// reading a row; the result depends on nothing but the text (the process
// keeps one time zone).
class DateTimeTexts {
 public:
  // The value of a date-time column's text: a date-time, or the text itself
  // when it is not one.
  Value Read(const char* p, int bytes) {
    if (bytes > kMaxText) return Parse(p, bytes);
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < bytes; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
    Entry& e = entries_[h % kEntries];
    if (e.bytes == bytes && std::memcmp(e.text, p, static_cast<std::size_t>(bytes)) == 0) return e.value;
    Value v = Parse(p, bytes);
    if (v.kind() == Value::Kind::DateTime) {
      std::memcpy(e.text, p, static_cast<std::size_t>(bytes));
      e.bytes = bytes;
      e.value = v;
    }
    return v;
  }

 private:
  static Value Parse(const char* p, int bytes) {
    QString text = TextFromUtf8(p, bytes);
    if (text.isEmpty()) return Value(text);
    const QDateTime t = ParseDateTimeText(text);
    return t.isValid() ? Value(t) : Value(std::move(text));
  }

  static constexpr int kMaxText = 32;
  static constexpr std::uint32_t kEntries = 64;
  struct Entry {
    char text[kMaxText];
    int bytes = -1;
    Value value;
  };
  Entry entries_[kEntries];
};

Value ReadColumn(sqlite3_stmt* st, int i, ColumnKind kind, DateTimeTexts& dates) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(st, i);
      if (kind == ColumnKind::Money && v < std::numeric_limits<std::int64_t>::max() / 10000 &&
          v > std::numeric_limits<std::int64_t>::min() / 10000) {
        return Value(Currency{static_cast<std::int64_t>(v) * 10000});
      }
      if (kind == ColumnKind::Boolean) return Value(v != 0);
      return Value(static_cast<std::int64_t>(v));
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, i);
      if (kind == ColumnKind::Money && d < 9e14 && d > -9e14) return Value(Currency::FromDouble(d));
      if (kind == ColumnKind::Boolean) return Value(d != 0);
      return Value(d);
    }
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      const int bytes = sqlite3_column_bytes(st, i);
      if (kind == ColumnKind::Untyped) {
        if (!dialect::IsCanonicalDateTime(p, bytes)) return Value(TextFromUtf8(p, bytes));
        kind = ColumnKind::DateTime;
      }
      if (kind == ColumnKind::DateTime) return dates.Read(p, bytes);
      const QString text = TextFromUtf8(p, bytes);
      if (text.isEmpty()) return Value(text);
      switch (kind) {
        case ColumnKind::Money: {
          Currency c;
          if (ParseCurrencyText(text, c)) return Value(c);
          break;
        }
        case ColumnKind::Boolean: {
          bool ok = false;
          const double d = text.trimmed().toDouble(&ok);
          if (ok) return Value(d != 0);
          if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return Value(true);
          if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return Value(false);
          break;
        }
        case ColumnKind::DateTime:
        case ColumnKind::Plain:
        case ColumnKind::Untyped: break;
      }
      return Value(text);
    }
  }
}

// A statement that changes the schema (CREATE, ALTER, DROP).
bool IsDefinition(const QByteArray& text) {
  int i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  const QByteArray word = text.mid(i, 6).toLower();
  return word.startsWith("create") || word.startsWith("alter") || word.startsWith("drop");
}

struct StmtGuard {
  sqlite3_stmt* st;
  ~StmtGuard() { sqlite3_finalize(st); }
};

using dialect::ColumnType;
using dialect::ResultItem;

// Names and value kinds of a statement's result columns. A column the
// database declares no type for (an expression) takes the kind the rewriter
// found for its result item: money arithmetic and aggregates read as money,
// min() and max() of a date-time column as date-times.
struct ColumnInfo {
  QStringList names;
  QStringList folded;
  std::vector<ColumnKind> kinds;

  void Read(sqlite3_stmt* st, const std::vector<ResultItem>& items) {
    const int columns = sqlite3_column_count(st);
    names.clear();
    folded.clear();
    kinds.clear();
    for (int i = 0; i < columns; ++i) {
      names.push_back(QString::fromUtf8(sqlite3_column_name(st, i)));
      folded.push_back(FoldName(names.back()));
      kinds.push_back(KindOfDeclaredType(sqlite3_column_decltype(st, i)));
    }
    if (!items.empty()) ApplyItems(items);
  }

 private:
  void ApplyItems(const std::vector<ResultItem>& items) {
    const int columns = static_cast<int>(kinds.size());
    int stars = 0;
    for (const ResultItem& item : items) stars += item.star ? 1 : 0;
    const int starWidth = columns - (static_cast<int>(items.size()) - stars);
    // With several stars their widths are not known; one star takes the rest.
    if (stars > 1 || starWidth < 0 || (stars == 0 && starWidth != 0)) return;
    int column = 0;
    for (const ResultItem& item : items) {
      if (item.star) {
        column += starWidth;
        continue;
      }
      // Money found by the typed pass holds over a declared type (a
      // compound's column is declared as one member's column).
      if (item.type == ColumnType::Money) kinds[column] = ColumnKind::Money;
      else if (kinds[column] == ColumnKind::Untyped && item.type == ColumnType::DateTime)
        kinds[column] = ColumnKind::DateTime;
      ++column;
    }
  }
};

// The schema as the rewriter asks for it, from the connection's own view of
// the database.
class SqliteSchema final : public dialect::Schema {
 public:
  explicit SqliteSchema(sqlite3* db) : db_(db) {}

  ~SqliteSchema() { sqlite3_finalize(version_); }
  SqliteSchema(const SqliteSchema&) = delete;
  SqliteSchema& operator=(const SqliteSchema&) = delete;

  // A new statement: the schema may be read again once for it, and another
  // connection's change of it is looked for before the types kept are used.
  void NewStatement() {
    EndRead();
    refreshed_ = false;
    versionChecked_ = false;
  }
  // The schema has changed (a definition ran, a statement was prepared anew).
  void Forget() {
    tables_.clear();
    columns_.clear();
    money_.clear();
    kept_ = 0;
    snapshotChecked_ = false;
  }

  // Outside a transaction the check's read stays open until the statement
  // runs, so that a query reads the snapshot whose schema was checked
  // without taking a read of its own. It ends here: before a write (which
  // takes its own transaction and waits for its lock as it always has) and
  // when the statement is done.
  void EndRead() {
    if (!reading_) return;
    reading_ = false;
    sqlite3_reset(version_);
  }

  // A statement about to run: one that is neither a query nor a change of
  // rows (a definition, a savepoint rolled back, ...) may change the schema
  // inside the transaction, so the next statement checks again.
  void BeforeStep(sqlite3_stmt* st) {
    if (snapshotChecked_ && !ChangesRowsOnly(sqlite3_sql(st))) snapshotChecked_ = false;
  }

  bool HasTable(const QString& table) override {
    NoticeChange();
    if (tables_.contains(table)) return true;
    const QByteArray t = table.toUtf8();
    if (Exists(t)) {
      tables_.insert(table);
      return true;
    }
    // Another connection may have made the table since this one last read
    // the schema: a statement that reads the schema table reads it anew.
    if (refreshed_) return false;
    refreshed_ = true;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (!Exists(t)) return false;
    tables_.insert(table);
    return true;
  }

  // Types found are kept until the schema changes, and so is a name that
  // is no column of a table (a table's own name, an alias, a type's name
  // read as an operand): the typed pass asks for such names in every
  // statement. A name of no table (a view, a table not made yet) is looked
  // up again the next time.
  ColumnType TypeOf(const QString& table, const QString& column) override {
    NoticeChange();
    // By table, then by column: a type kept is found without building a key.
    const auto kept = columns_.constFind(table);
    if (kept != columns_.constEnd()) {
      if (const auto c = kept->constFind(column); c != kept->constEnd()) return *c;
    }
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    const char* declared = nullptr;
    ColumnType type = ColumnType::Other;
    if (sqlite3_table_column_metadata(db_, nullptr, t.constData(), c.constData(), &declared, nullptr, nullptr,
                                      nullptr, nullptr) != SQLITE_OK) {
      if (!Exists(t)) {
        // No table of that name: a view's column, or none.
        bool found = false;
        type = ViewColumnType(t, c, found);
        if (!found) return ColumnType::Unknown;
      } else {
        type = ColumnType::Unknown;  // no column of the table
      }
    } else {
      type = TypeOfDeclared(declared);
    }
    if (kept_ >= kKeptColumns) {
      columns_.clear();
      kept_ = 0;
    }
    columns_[table].insert(column, type);
    ++kept_;
    return type;
  }

  bool MayHoldMoney(const QString& table) override {
    NoticeChange();
    if (const auto kept = money_.constFind(table); kept != money_.constEnd()) return *kept;
    const bool money = Schema::MayHoldMoney(table);
    if (money_.size() >= kKeptColumns) money_.clear();
    money_.insert(table, money);
    return money;
  }

  QStringList ColumnsOf(const QString& table) override {
    NoticeChange();
    QStringList names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
      const QByteArray t = table.toUtf8();
      sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return names;
  }

 private:
  // Once per statement: when the schema cookie moved (another connection
  // dropped, made or altered a table), the types kept are dropped and the
  // connection reads the schema anew. Inside a transaction that holds its
  // snapshot no other connection can change the schema, so the check is
  // made once for the snapshot (the data version moves when a new snapshot
  // sees another connection's commit; while this one holds the write lock
  // no other can commit) and again after this connection's own definitions.
  void NoticeChange() {
    if (versionChecked_) return;
    versionChecked_ = true;
    const bool inTransaction = !sqlite3_get_autocommit(db_);
    if (inTransaction && snapshotChecked_) {
      const int state = sqlite3_txn_state(db_, "main");
      if (state == SQLITE_TXN_WRITE || (state != SQLITE_TXN_NONE && DataVersion() == checkedDataVersion_)) return;
    }
    if (!version_ && sqlite3_prepare_v3(db_, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT, &version_,
                                        nullptr) != SQLITE_OK) {
      version_ = nullptr;
      return;
    }
    int version = -1;
    if (sqlite3_step(version_) == SQLITE_ROW) version = sqlite3_column_int(version_, 0);
    if (version >= 0 && !inTransaction) {
      reading_ = true;
    } else {
      sqlite3_reset(version_);
    }
    snapshotChecked_ = inTransaction && version >= 0 && sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE;
    checkedDataVersion_ = DataVersion();
    if (version == version_seen_) return;
    // The first time too: the connection's own view may predate the file's.
    Forget();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_step(st);
    }
    sqlite3_finalize(st);
    version_seen_ = version;
    // Forget() asked for a check at the next statement; this is it.
    snapshotChecked_ = inTransaction && version >= 0 && sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE;
  }

  // Changes whenever a new snapshot of the main database sees a commit (of
  // any connection) made since the last one.
  unsigned DataVersion() {
    unsigned v = 0;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
  }

  // A query or a change of rows: a statement that leaves the schema as it is.
  static bool ChangesRowsOnly(const char* p) {
    if (!p) return false;
    for (;;) {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      if (p[0] == '-' && p[1] == '-') {
        while (*p && *p != '\n') ++p;
      } else if (p[0] == '/' && p[1] == '*') {
        const char* end = std::strstr(p + 2, "*/");
        if (!end) return false;
        p = end + 2;
      } else {
        break;
      }
    }
    for (const char* word : {"select", "insert", "update", "delete", "replace", "with", "values"}) {
      const std::size_t n = std::strlen(word);
      if (sqlite3_strnicmp(p, word, static_cast<int>(n)) == 0 && !std::isalnum(static_cast<unsigned char>(p[n])) &&
          p[n] != '_')
        return true;
    }
    return false;
  }

  static ColumnType TypeOfDeclared(const char* declared) {
    switch (KindOfDeclaredType(declared)) {
      case ColumnKind::DateTime: return ColumnType::DateTime;
      case ColumnKind::Money: return ColumnType::Money;
      default: return ColumnType::Other;
    }
  }

  // The type of a view's column (found: the view has it): the declared type
  // SQLite gives it, which is that of the table's column a plain column of a
  // plain query reads. A computed column has none, and a compound query's
  // columns take the first member's: neither is known.
  ColumnType ViewColumnType(const QByteArray& view, const QByteArray& column, bool& found) {
    found = false;
    sqlite3_stmt* st = nullptr;
    bool compound = false;
    bool isView = false;
    if (sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1,
                           &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, view.constData(), static_cast<int>(view.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        isView = true;
        const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        compound = sql && IsCompoundQuery(sql);
      }
    }
    sqlite3_finalize(st);
    if (!isView) return ColumnType::Unknown;
    ColumnType type = ColumnType::Unknown;
    if (sqlite3_prepare_v2(db_, "SELECT type FROM pragma_table_xinfo(?1) WHERE name = ?2 COLLATE NOCASE", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, view.constData(), static_cast<int>(view.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, column.constData(), static_cast<int>(column.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        found = true;
        const char* declared = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!compound && declared && *declared) type = TypeOfDeclared(declared);
      }
    }
    sqlite3_finalize(st);
    return type;
  }

  // Whether a view's query holds UNION, EXCEPT or INTERSECT (a word of that
  // spelling anywhere, in a name or a text too: then its columns are simply
  // not known).
  static bool IsCompoundQuery(const char* sql) {
    for (const char* p = sql; *p; ++p) {
      if (p != sql && (std::isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '_')) continue;
      for (const char* word : {"union", "except", "intersect"}) {
        const std::size_t n = std::strlen(word);
        if (sqlite3_strnicmp(p, word, static_cast<int>(n)) == 0 && !std::isalnum(static_cast<unsigned char>(p[n])) &&
            p[n] != '_')
          return true;
      }
    }
    return false;
  }

  bool Exists(const QByteArray& table) {
    return sqlite3_table_column_metadata(db_, nullptr, table.constData(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
  }

  static constexpr qsizetype kKeptColumns = 4096;
  sqlite3* db_;
  bool refreshed_ = false;
  bool versionChecked_ = false;
  bool reading_ = false;          // version_ stepped and not reset: its read is open
  bool snapshotChecked_ = false;  // checked inside the transaction's snapshot
  unsigned checkedDataVersion_ = 0;
  sqlite3_stmt* version_ = nullptr;  // PRAGMA schema_version
  int version_seen_ = -1;
  QSet<QString> tables_;
  QHash<QString, QHash<QString, ColumnType>> columns_;  // by table, then column
  QHash<QString, bool> money_;                          // MayHoldMoney, by table
  qsizetype kept_ = 0;                                   // column types in columns_
};

// A cached prepared statement; reset and unbound whenever it is not running.
struct CachedStatement {
  sqlite3_stmt* st = nullptr;
  ColumnInfo columns;
  std::vector<ResultItem> items;
  int reprepared = -1;  // the statement's re-prepare count when columns were read
  bool itemsChanged = false;  // items differ from those the columns were read with
  std::uint64_t lastUse = 0;
};

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(sqlite3* db, Dialect dialect, QString path)
      : db_(db), dialect_(dialect), path_(std::move(path)), schema_(db) {}
  ~SqliteBackend() override {
    for (CachedStatement& c : cache_) sqlite3_finalize(c.st);
    sqlite3_close_v2(db_);
  }

  Recordset Execute(const QString& sql, int commandTimeout, std::size_t maxRows) override {
    try {
      return RunStatement(sql, commandTimeout, maxRows);
    } catch (...) {
      // The error may have ended the transaction: SQLite rolls it back
      // itself after some errors (a full disk, an I/O error, a trigger's
      // RAISE(ROLLBACK)).
      Sync();
      throw;
    }
  }

  Recordset RunStatement(const QString& sql, int commandTimeout, std::size_t maxRows) {
    struct EndRead {
      SqliteSchema& schema;
      ~EndRead() { schema.EndRead(); }
    } endRead{schema_};
    // SQLite ends a statement text at a NUL; what followed it would be lost.
    const qsizetype nul = sql.indexOf(QChar(u'\0'));
    if (nul >= 0) {
      RaiseGeneral(QStringLiteral("'%1' 付近に不適切な構文があります。").arg(sql.left(nul).right(20)));
    }
    SetBusyTimeout(commandTimeout);
    const QStringList batch = dialect::SplitStatements(sql, dialect_);
    if (batch.isEmpty()) return RunOne(sql, maxRows, true);
    // Each statement of a batch is typed and run on its own, in order; the
    // first that gives rows gives the result.
    std::optional<Recordset> result;
    for (const QString& statement : batch) {
      Recordset rs = RunOne(statement, maxRows, !result);
      if (!result && rs.State() == 1) result = std::move(rs);
    }
    return result ? std::move(*result) : Recordset();
  }

  // One statement; its rows are read when wanted, else it runs to its end.
  Recordset RunOne(const QString& sql, std::size_t maxRows, bool wantRows) {
    schema_.NewStatement();
    const QByteArray text = dialect::Rewrite(sql, dialect_, &schema_, &items_).toUtf8();
    if (ParameterizeSql(text, params_)) {
      if (CachedStatement* c = Cached(params_.skeleton)) {
        // The kinds of its result items follow the schema the statement was
        // typed with now (a column made money or text again reads so).
        if (c->items != items_) {
          c->items = items_;
          c->itemsChanged = true;
        }
        return RunCached(*c, maxRows, wantRows);
      }
    }
    if (IsDefinition(text)) schema_.Forget();
    return Run(text, maxRows, wantRows);
  }

  void Begin() override {
    // A transaction that the database ended by itself is not nested into.
    Sync();
    if (depth_ == 0) {
      RequireInPlace();
      Run("BEGIN IMMEDIATE");
    } else {
      Run("SAVEPOINT tp_" + QByteArray::number(depth_));
    }
    ++depth_;
  }

  void Commit() override {
    RequireTransaction();
    if (depth_ > 1) {
      Run("RELEASE tp_" + QByteArray::number(depth_ - 1));
      --depth_;
      return;
    }
    if (Moved()) {
      EndRefused();
      RaiseMoved();
    }
    try {
      Run("COMMIT");
    } catch (...) {
      // Refused (a deferred constraint, a lock another connection holds, an
      // I/O error): SQLite may have rolled the transaction back or kept it
      // open. Either way it ends here, so that no later statement runs
      // inside it unseen.
      EndRefused();
      throw;
    }
    depth_ = 0;
  }

  void Rollback() override {
    RequireTransaction();
    if (depth_ == 1) {
      Run("ROLLBACK");
    } else {
      const QByteArray name = "tp_" + QByteArray::number(depth_ - 1);
      Run("ROLLBACK TO " + name);
      Run("RELEASE " + name);
    }
    --depth_;
  }

  int Level() override {
    Sync();
    return depth_;
  }

  Dialect GetDialect() const override { return dialect_; }
  bool IsSqlite() const override { return true; }

  [[noreturn]] void RaiseFromDb(int rc) {
    if ((rc & 0xff) == SQLITE_BUSY) {
      throw DbError(kCommandTimeout, QString::fromUtf8(kTimeoutDescription), QString(), rc);
    }
    RaiseGeneral(QString::fromUtf8(sqlite3_errmsg(db_)), QString(), rc);
  }

 private:
  void RequireTransaction() {
    Sync();
    if (depth_ == 0) RaiseGeneral(QString::fromUtf8(kNoTransactionDescription));
  }

  // Keeps the count in step with the database: a statement may have ended
  // the transaction (an explicit COMMIT, a rollback after a failure).
  void Sync() {
    if (depth_ > 0 && sqlite3_get_autocommit(db_)) depth_ = 0;
  }

  // Ends the transaction after its commit was refused, rolling back what
  // the database kept of it.
  void EndRefused() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    depth_ = 0;
  }

  // Whether the database file has been deleted, renamed or replaced since it
  // was opened: what is written then goes to a file that no longer exists.
  bool Moved() {
    int moved = 0;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
  }

  [[noreturn]] void RaiseMoved() {
    RaiseGeneral(QStringLiteral("データベース ファイル '%1' が移動または削除されたため、書き込めません。").arg(path_));
  }

  // Before a write outside a transaction (a transaction checks at its start
  // and before its commit).
  void RequireInPlace() {
    if (Moved()) RaiseMoved();
  }

  void BeforeStep(sqlite3_stmt* st) {
    schema_.BeforeStep(st);
    if (sqlite3_stmt_readonly(st)) return;
    schema_.EndRead();
    if (sqlite3_get_autocommit(db_)) RequireInPlace();
  }

  void SetBusyTimeout(int commandTimeout) {
    const int ms = commandTimeout > 0 ? std::min(commandTimeout * 1000, kBusyTimeoutMs) : kBusyTimeoutMs;
    if (ms != busyMs_) {
      sqlite3_busy_timeout(db_, ms);
      busyMs_ = ms;
    }
  }

  Recordset Run(const QByteArray& text, std::size_t maxRows = kAllRows, bool wantRows = true) {
    const char* p = text.constData();
    const char* end = p + text.size();
    std::optional<Recordset> result;
    while (p < end) {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st, &tail);
      if (rc != SQLITE_OK) RaiseFromDb(rc);
      if (!tail || tail <= p) tail = end;  // nothing consumed: nothing more to run
      p = tail;
      if (!st) continue;  // blanks, comments or a lone ';'
      StmtGuard guard{st};
      BeforeStep(st);
      if (sqlite3_column_count(st) > 0 && !result && wantRows) {
        ColumnInfo info;
        info.Read(st, items_);
        result = Collect(st, info, maxRows);
      } else {
        StepToEnd(st);
      }
    }
    return result ? std::move(*result) : Recordset();
  }

  // Runs a statement whose rows, if any, are not wanted.
  void StepToEnd(sqlite3_stmt* st) {
    int s;
    while ((s = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (s != SQLITE_DONE) RaiseFromDb(s);
  }

  // Reads the rows, at most maxRows of them. When refresh is given, the
  // column names are read again (into *refresh) if the first step prepared
  // the statement anew.
  Recordset Collect(sqlite3_stmt* st, const ColumnInfo& info, std::size_t maxRows,
                    CachedStatement* refresh = nullptr) {
    int s = sqlite3_step(st);
    if (s != SQLITE_ROW && s != SQLITE_DONE) RaiseFromDb(s);
    if (refresh) {
      const int reprepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (refresh->reprepared != reprepared || refresh->itemsChanged) {
        if (refresh->reprepared >= 0 && refresh->reprepared != reprepared) schema_.Forget();
        refresh->columns.Read(st, refresh->items);
        refresh->reprepared = reprepared;
        refresh->itemsChanged = false;
      }
    }
    const ColumnInfo& cols = refresh ? refresh->columns : info;
    const std::size_t columns = cols.kinds.size();
    std::vector<Value> cells;
    cells.reserve(columns);  // most reads are of one row
    std::size_t rows = 0;
    while (s == SQLITE_ROW) {
      for (std::size_t i = 0; i < columns; ++i) {
        cells.push_back(ReadColumn(st, static_cast<int>(i), cols.kinds[i], dates_));
      }
      if (++rows == maxRows) break;  // the next row is never computed
      s = sqlite3_step(st);
    }
    if (s != SQLITE_ROW && s != SQLITE_DONE) RaiseFromDb(s);
    return Recordset(cols.names, cols.folded, std::move(cells), rows);
  }

  // The cached statement of a skeleton, prepared on first use; null when the
  // skeleton does not prepare as one statement with one parameter per
  // literal (the text then runs as it is, and reports its own errors).
  CachedStatement* Cached(const QByteArray& skeleton) {
    auto it = cache_.find(skeleton);
    if (it == cache_.end()) {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v3(db_, skeleton.constData(), static_cast<int>(skeleton.size()), SQLITE_PREPARE_PERSISTENT,
                             &st, &tail) != SQLITE_OK ||
          !st) {
        sqlite3_finalize(st);
        return nullptr;
      }
      const bool single = !tail || QByteArray(tail).trimmed().isEmpty();
      if (!single || sqlite3_bind_parameter_count(st) != static_cast<int>(params_.literals.size())) {
        sqlite3_finalize(st);
        return nullptr;
      }
      if (cache_.size() >= kCachedStatements) Evict();
      it = cache_.insert(skeleton, CachedStatement{st, {}, items_, -1, false, 0});
    }
    it->lastUse = ++useCounter_;
    return &*it;
  }

  void Evict() {
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->lastUse < oldest->lastUse) oldest = it;
    }
    sqlite3_finalize(oldest->st);
    cache_.erase(oldest);
  }

  Recordset RunCached(CachedStatement& c, std::size_t maxRows, bool wantRows) {
    sqlite3_stmt* st = c.st;
    struct Reset {
      sqlite3_stmt* st;
      ~Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
      }
    } reset{st};
    int index = 1;
    for (const SqlLiteral& lit : params_.literals) {
      switch (lit.kind) {
        case SqlLiteral::Kind::Text:
          sqlite3_bind_text(st, index, lit.text.constData(), static_cast<int>(lit.text.size()), SQLITE_STATIC);
          break;
        case SqlLiteral::Kind::Integer: sqlite3_bind_int64(st, index, lit.integer); break;
        case SqlLiteral::Kind::Real: sqlite3_bind_double(st, index, lit.real); break;
      }
      ++index;
    }
    BeforeStep(st);
    if (sqlite3_column_count(st) == 0 || !wantRows) {
      StepToEnd(st);
      return Recordset();
    }
    return Collect(st, c.columns, maxRows, &c);
  }

  sqlite3* db_;
  Dialect dialect_;
  QString path_;
  SqliteSchema schema_;
  std::vector<ResultItem> items_;  // of the statement being run
  int busyMs_ = -1;
  int depth_ = 0;
  ParameterizedSql params_;
  QHash<QByteArray, CachedStatement> cache_;
  std::uint64_t useCounter_ = 0;
  DateTimeTexts dates_;
};

}  // namespace

void ConfigureSqlite() {
  // No global memory statistics: they cost a mutex on every allocation. The
  // setting is only taken before SQLite's first use in the process.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::unique_ptr<Backend> OpenSqliteBackend(const QString& path, Dialect dialect,
                                           const Connection::Clock* clock) {
  ConfigureSqlite();
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
    sqlite3_close_v2(handle);
    RaiseGeneral(msg + QStringLiteral(" (") + path + QLatin1Char(')'), QString(), rc);
  }
  sqlite3_extended_result_codes(handle, 1);
  // The lock wait holds from the first statement on: opening while another
  // process writes waits as any statement does.
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  auto backend = std::make_unique<SqliteBackend>(handle, dialect, path);
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    char* err = nullptr;
    const int prc = sqlite3_exec(handle, pragma, nullptr, nullptr, &err);
    if (prc != SQLITE_OK) {
      QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(handle));
      sqlite3_free(err);
      RaiseGeneral(msg + QStringLiteral(" (") + path + QLatin1Char(')'), QString(), prc);
    }
  }
  dialect::RegisterFunctions(handle, clock);
  return backend;
}

}  // namespace db
