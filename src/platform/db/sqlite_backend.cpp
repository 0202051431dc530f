// SQLite databases: the store file (Jet dialect) and the "sqlite:" servers
// (SQL Server dialect). Every statement goes through the dialect rewriter;
// values are typed by the columns' declared types.

#include "platform/db/backend.h"
#include "platform/db/dialect.h"

#include <sqlite3.h>

#include <QByteArray>
#include <algorithm>
#include <limits>
#include <optional>

namespace db {

namespace {

// The longest wait for a lock held by another connection.
constexpr int kBusyTimeoutMs = 5000;

enum class ColumnKind { Plain, DateTime, Money, Boolean };

ColumnKind KindOfDeclaredType(const char* decl) {
  if (!decl || !*decl) return ColumnKind::Plain;
  const QByteArray t = QByteArray(decl).toUpper();
  if (t.contains("DATE")) return ColumnKind::DateTime;  // DATETEXT, DATETIME, DATE
  if (t.contains("MONEY") || t.contains("CURRENCY")) return ColumnKind::Money;
  if (t.contains("BIT") || t.contains("YESNO") || t.contains("BOOL")) return ColumnKind::Boolean;
  return ColumnKind::Plain;
}

Value ReadColumn(sqlite3_stmt* st, int i, ColumnKind kind) {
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
      const QString text = QString::fromUtf8(p, bytes);
      if (text.isEmpty()) return Value(text);
      switch (kind) {
        case ColumnKind::DateTime: {
          const QDateTime t = ParseDateTimeText(text);
          if (t.isValid()) return Value(t);
          break;
        }
        case ColumnKind::Money: {
          Currency c;
          if (ParseCurrencyText(text, c)) return Value(c);
          break;
        }
        case ColumnKind::Boolean: {
          const Value v(text);
          bool ok = false;
          const double d = v.ToDouble(&ok);
          if (ok) return Value(d != 0);
          if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return Value(true);
          if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return Value(false);
          break;
        }
        case ColumnKind::Plain: break;
      }
      return Value(text);
    }
  }
}

struct StmtGuard {
  sqlite3_stmt* st;
  ~StmtGuard() { sqlite3_finalize(st); }
};

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(sqlite3* db, Dialect dialect) : db_(db), dialect_(dialect) {}
  ~SqliteBackend() override { sqlite3_close_v2(db_); }

  Recordset Execute(const QString& sql, int commandTimeout) override {
    SetBusyTimeout(commandTimeout);
    const QByteArray text = dialect::Rewrite(sql, dialect_).toUtf8();
    return Run(text);
  }

  void Begin() override {
    if (depth_ == 0) {
      RunPlain("BEGIN IMMEDIATE");
    } else {
      RunPlain("SAVEPOINT tp_" + QByteArray::number(depth_));
    }
    ++depth_;
  }

  void Commit() override {
    RequireTransaction();
    if (depth_ == 1) {
      RunPlain("COMMIT");
    } else {
      RunPlain("RELEASE tp_" + QByteArray::number(depth_ - 1));
    }
    --depth_;
  }

  void Rollback() override {
    RequireTransaction();
    if (depth_ == 1) {
      RunPlain("ROLLBACK");
    } else {
      const QByteArray name = "tp_" + QByteArray::number(depth_ - 1);
      RunPlain("ROLLBACK TO " + name);
      RunPlain("RELEASE " + name);
    }
    --depth_;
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
    if (depth_ == 0) RaiseGeneral(QStringLiteral("トランザクションが開始されていません。"));
    // A statement may have ended the transaction (an explicit COMMIT, or a
    // rollback after a failure); keep the count in step with the database.
    if (sqlite3_get_autocommit(db_)) {
      depth_ = 0;
      RaiseGeneral(QStringLiteral("トランザクションが開始されていません。"));
    }
  }

  void SetBusyTimeout(int commandTimeout) {
    const int ms = commandTimeout > 0 ? std::min(commandTimeout * 1000, kBusyTimeoutMs) : kBusyTimeoutMs;
    if (ms != busyMs_) {
      sqlite3_busy_timeout(db_, ms);
      busyMs_ = ms;
    }
  }

  void RunPlain(const QByteArray& sql) { Run(sql); }

  Recordset Run(const QByteArray& text) {
    const char* p = text.constData();
    const char* end = p + text.size();
    std::optional<Recordset> result;
    while (p < end) {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st, &tail);
      if (rc != SQLITE_OK) RaiseFromDb(rc);
      p = tail ? tail : end;
      if (!st) continue;  // blanks, comments or a lone ';'
      StmtGuard guard{st};
      const int columns = sqlite3_column_count(st);
      if (columns > 0 && !result) {
        result = Collect(st, columns);
      } else {
        int s;
        while ((s = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (s != SQLITE_DONE) RaiseFromDb(s);
      }
    }
    return result ? std::move(*result) : Recordset();
  }

  Recordset Collect(sqlite3_stmt* st, int columns) {
    QStringList names;
    std::vector<ColumnKind> kinds;
    names.reserve(columns);
    kinds.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      names.push_back(QString::fromUtf8(sqlite3_column_name(st, i)));
      kinds.push_back(KindOfDeclaredType(sqlite3_column_decltype(st, i)));
    }
    std::vector<std::vector<Value>> rows;
    int s;
    while ((s = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(ReadColumn(st, i, kinds[static_cast<std::size_t>(i)]));
      rows.push_back(std::move(row));
    }
    if (s != SQLITE_DONE) RaiseFromDb(s);
    return Recordset(std::move(names), std::move(rows));
  }

  sqlite3* db_;
  Dialect dialect_;
  int busyMs_ = -1;
  int depth_ = 0;
};

}  // namespace

std::unique_ptr<Backend> OpenSqliteBackend(const QString& path, Dialect dialect,
                                           const Connection::Clock* clock) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
    sqlite3_close_v2(handle);
    RaiseGeneral(msg + QStringLiteral(" (") + path + QLatin1Char(')'), QString(), rc);
  }
  sqlite3_extended_result_codes(handle, 1);
  auto backend = std::make_unique<SqliteBackend>(handle, dialect);
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    char* err = nullptr;
    const int prc = sqlite3_exec(handle, pragma, nullptr, nullptr, &err);
    if (prc != SQLITE_OK) {
      QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(handle));
      sqlite3_free(err);
      RaiseGeneral(msg + QStringLiteral(" (") + path + QLatin1Char(')'), QString(), prc);
    }
  }
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  dialect::RegisterFunctions(handle, clock);
  return backend;
}

}  // namespace db
