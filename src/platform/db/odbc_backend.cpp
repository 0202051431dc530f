// SQL Servers through ODBC (FreeTDS), and any ODBC data source named by a
// driver. Statements are passed through unchanged.

#include "platform/db/backend.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <optional>
#include <vector>

namespace db {

namespace {

// Reads n UTF-16 code units from p, so n counts SQLWCHARs, not bytes, and the text does not need a
// terminator.
QString FromWide(const SQLWCHAR* p, std::size_t n) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), static_cast<qsizetype>(n));
}

// Passes the string's own UTF-16 buffer, which stays valid only while s lives and is unchanged, so
// callers keep the QString alive across the ODBC call.
const SQLWCHAR* Wide(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

// Gathers the diagnostic records left on an ODBC handle by its last call: their texts joined,
// every SQLSTATE, and the first record's native error code.
struct Diagnostics {
  QString message;
  QStringList sqlStates;  // of every record, in order
  std::int64_t native = 0;  // of the first record
};

// Walks records 1 to 16 and stops at the first record the driver does not return; a record whose
// text is already part of the message is not added again, and an empty result falls back to a
// fixed text.
Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics d;
  for (SQLSMALLINT i = 1; i <= 16; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR msg[1024];
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, msg,
                                        static_cast<SQLSMALLINT>(sizeof msg / sizeof msg[0]), &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    // len is the full length of the message, which can exceed the buffer when it was cut, so it is
    // capped at 1023 characters, the room left before the terminator; a negative len counts as 0.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)),
                                                sizeof msg / sizeof msg[0] - 1);
    if (i == 1) d.native = native;
    // A SQLSTATE is always five characters, and the sixth slot of state only holds the terminator.
    d.sqlStates << FromWide(state, 5);
    const QString text = FromWide(msg, n).trimmed();
    if (!text.isEmpty() && !d.message.contains(text)) {
      if (!d.message.isEmpty()) d.message += QLatin1Char(' ');
      d.message += text;
    }
  }
  if (d.message.isEmpty()) d.message = QStringLiteral("ODBC error");
  return d;
}

// Key names are matched only at a word start, so a key such as "xpwd=" or "my_password=" is left
// alone.
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Masks the value of every PWD= or Password= key in text: a braced or quoted
// value to its closing mark, any other to the next ';' or the end of the line.
void MaskPasswordKeys(QString& text) {
  static const QLatin1String kKeys[] = {QLatin1String("password"), QLatin1String("pwd")};
  const QString mask = QStringLiteral("****");
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A key must not follow a letter, digit or underscore, otherwise it is the tail of another
    // name.
    if (i > 0 && IsNamePart(text.at(i - 1))) continue;
    qsizetype p = -1;
    for (QLatin1String key : kKeys) {
      if (QStringView(text).mid(i).startsWith(key, Qt::CaseInsensitive)) {
        p = i + key.size();
        break;
      }
    }
    if (p < 0) continue;
    while (p < text.size() && text.at(p).isSpace()) ++p;
    // Whitespace, newlines included, may come before '='. After '=' only spaces and tabs are
    // skipped, so a value never runs onto the next line.
    if (p >= text.size() || text.at(p) != QLatin1Char('=')) continue;
    ++p;
    while (p < text.size() && (text.at(p) == QLatin1Char(' ') || text.at(p) == QLatin1Char('\t'))) ++p;
    const qsizetype start = p;
    // An empty value at the end of the text leaves open as a null QChar; the plain branch then
    // stops at once and "PWD=" becomes "PWD=****".
    const QChar open = p < text.size() ? text.at(p) : QChar();
    if (open == QLatin1Char('{') || open == QLatin1Char('"') || open == QLatin1Char('\'')) {
      const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
      ++p;
      while (p < text.size()) {
        if (text.at(p) == close) {
          // A doubled closing mark is an escaped character inside the value. For example, in
          // "PWD={a}}b};UID=x" the "}}" is stepped over and the mask ends after the last "}",
          // giving "PWD=****;UID=x".
          if (p + 1 < text.size() && text.at(p + 1) == close) {
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        ++p;
      }
    } else {
      while (p < text.size() && text.at(p) != QLatin1Char(';') && text.at(p) != QLatin1Char('\n') &&
             text.at(p) != QLatin1Char('\r'))
        ++p;
    }
    // The braces or quotes are masked along with the value. An unclosed value is masked to the end
    // of the text.
    text.replace(start, p - start, mask);
    // Moves on past the inserted mask, so the loop's ++i resumes on the first character after
    // "****" and the mask is never scanned again.
    i = start + mask.size() - 1;
  }
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The decoding chosen for each result column, which decides how Read fetches its cells.
enum class ColumnKind { Text, Integer, Double, Money, Decimal, Boolean, DateTime, Binary };

class OdbcBackend final : public Backend {
 public:
  // Allocates the environment, then the connection, then connects. If a step fails, the exception
  // leaves the member h_ fully constructed, so its destructor frees whatever was already
  // allocated.
  explicit OdbcBackend(const OdbcTarget& target) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    if (!env_) RaiseGeneral(QStringLiteral("ODBC environment unavailable"));
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (!dbc_) RaiseGeneral(QStringLiteral("ODBC connection unavailable"));
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(target.loginTimeout)), 0);
    // The login timeout also serves as the connection timeout, the limit on each later request on
    // this connection.
    SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(target.loginTimeout)), 0);
    const QString cs = target.connectionString;
    // The length is given in UTF-16 code units, the same unit as SQLWCHAR, so non-ASCII connection
    // strings are not cut.
    const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(Wide(cs)),
                                           static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
      const Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc_);
      // The driver's text is passed through OdbcConnectionFailure before it reaches the error, so
      // the password does not surface in messages. With no diagnostic record, value(0) gives an
      // empty SQLSTATE.
      RaiseGeneral(OdbcConnectionFailure(d.message, target.server, target.password), d.sqlStates.value(0),
                   d.native);
    }
    // Only after a successful connect does the destructor call SQLDisconnect.
    connected_ = true;
  }

  ~OdbcBackend() override = default;

  // Runs one batch on a fresh statement handle and returns at most maxRows rows from the first
  // result set that has columns. A batch without one, such as a plain UPDATE, gives an empty
  // Recordset.
  Recordset RunStatement(const QString& sql, int commandTimeout, std::size_t maxRows) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) RaiseFrom(SQL_HANDLE_DBC, dbc_);
    struct Guard {
      SQLHSTMT st;
      ~Guard() { SQLFreeHandle(SQL_HANDLE_STMT, st); }
    } guard{st};
    SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout > 0 ? commandTimeout : 0)), 0);
    SQLRETURN rc = SQLExecDirectW(st, const_cast<SQLWCHAR*>(Wide(sql)), static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA here means the statement ran without producing anything. The loop below is then
    // skipped and an empty Recordset is returned.
    if (!Ok(rc) && rc != SQL_NO_DATA) RaiseFrom(SQL_HANDLE_STMT, st);
    std::optional<Recordset> result;
    // Every result of the batch is drained; the first with columns is kept.
    while (rc != SQL_NO_DATA) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(st, &columns);
      if (columns > 0 && !result) {
        result = Collect(st, columns, maxRows);
        // A bounded read ends here: freeing the statement cancels the rest.
        if (maxRows != kAllRows) break;
      }
      rc = SQLMoreResults(st);
      // An error from a later statement in the batch still raises, even after a result set was
      // collected.
      if (!Ok(rc) && rc != SQL_NO_DATA) RaiseFrom(SQL_HANDLE_STMT, st);
    }
    return result ? std::move(*result) : Recordset();
  }

  // By the time the catch runs, RunStatement's guard has already freed the failed statement. That
  // leaves the connection free for the @@TRANCOUNT query in ServerEndedTransaction.
  Recordset Execute(const QString& sql, int commandTimeout, std::size_t maxRows) override {
    try {
      return RunStatement(sql, commandTimeout, maxRows);
    } catch (...) {
      // Without this step inTransaction_ would stay true after the server rolled back, and a later
      // Commit would act on work the server had already discarded.
      if (inTransaction_ && ServerEndedTransaction()) EndedByServer();
      throw;
    }
  }

  // In ODBC a transaction starts when autocommit is turned off, so only one level is supported.
  // The flag is set only once the driver has accepted that change.
  void Begin() override {
    if (inTransaction_) RaiseGeneral(QStringLiteral("入れ子のトランザクションはサポートされていません。"));
    if (!Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
      RaiseFrom(SQL_HANDLE_DBC, dbc_);
    }
    inTransaction_ = true;
  }

  void Commit() override { End(SQL_COMMIT); }
  void Rollback() override { End(SQL_ROLLBACK); }
  // Reports 1 inside a transaction and 0 outside it, since transactions never nest here.
  int Level() override { return inTransaction_ ? 1 : 0; }

  Dialect GetDialect() const override { return Dialect::SqlServer; }
  bool IsSqlite() const override { return false; }

 private:
  // Reads the diagnostics before anything else is called on the handle, because the next call
  // would clear them.
  [[noreturn]] void RaiseFrom(SQLSMALLINT type, SQLHANDLE handle) {
    const Diagnostics d = ReadDiagnostics(type, handle);
    throw OdbcStatementError(d.sqlStates, d.message, d.native);
  }

  void End(SQLSMALLINT how) {
    if (!inTransaction_) RaiseGeneral(QString::fromUtf8(kNoTransactionDescription));
    // The flag is cleared before SQLEndTran. Even when the driver refuses, the object is then no
    // longer in a transaction and a new Begin is allowed.
    inTransaction_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
    if (Ok(rc)) {
      // Returning to autocommit means later statements commit one by one until the next Begin.
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
      return;
    }
    // The diagnostics are read before the next call on the handle clears
    // them. A refused commit ends the transaction too: what the server kept
    // of it is rolled back before the driver returns to autocommit (which
    // would commit it).
    const Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc_);
    // The return of this rollback is ignored. The error raised is the one from the refused commit
    // or rollback.
    if (how == SQL_COMMIT) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    throw OdbcStatementError(d.sqlStates, d.message, d.native);
  }

  // After an error inside a transaction: whether the server has ended it (a
  // deadlock victim, an error that aborts the transaction). SQL Server says
  // so in @@TRANCOUNT; a source that cannot answer is taken to keep it.
  bool ServerEndedTransaction() {
    SQLHSTMT st = SQL_NULL_HSTMT;
    // If the query cannot run or gives no row, ended stays false and the transaction is taken to
    // be open.
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return false;
    static const QString kAsk = QStringLiteral("SELECT @@TRANCOUNT");
    bool ended = false;
    if (Ok(SQLExecDirectW(st, const_cast<SQLWCHAR*>(Wide(kAsk)), static_cast<SQLINTEGER>(kAsk.size()))) &&
        Ok(SQLFetch(st))) {
      SQLBIGINT count = -1;
      SQLLEN ind = 0;
      // Only a non-NULL count of exactly 0 means the server has ended the transaction.
      ended = Ok(SQLGetData(st, 1, SQL_C_SBIGINT, &count, sizeof count, &ind)) && ind != SQL_NULL_DATA &&
              count == 0;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ended;
  }

  // The server rolled the transaction back: the connection returns to
  // autocommit, so that the next statement does not open a transaction that
  // nobody commits.
  void EndedByServer() {
    inTransaction_ = false;
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

  // Describes every column first, then fetches up to maxRows rows. The cells go into one flat
  // vector, row after row: with 3 columns, row 2 takes cells 3 to 5.
  Recordset Collect(SQLHSTMT st, SQLSMALLINT count, std::size_t maxRows) {
    std::vector<ColumnKind> kinds;
    QStringList names;
    QStringList folded;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      SQLWCHAR name[256];
      SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!Ok(SQLDescribeColW(st, i, name, 256, &nameLen, &type, &size, &digits, &nullable))) {
        RaiseFrom(SQL_HANDLE_STMT, st);
      }
      SQLWCHAR typeName[64] = {};
      SQLSMALLINT typeLen = 0;
      // The length of the type name comes back in bytes, so it is divided by sizeof(SQLWCHAR)
      // below. The call's return is not checked, and on failure tn stays empty.
      SQLColAttributeW(st, i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLen, nullptr);
      const QString tn = FromWide(typeName, std::min<std::size_t>(63, static_cast<std::size_t>(std::max<SQLSMALLINT>(typeLen, 0)) / sizeof(SQLWCHAR)));
      ColumnKind kind = ColumnKind::Text;
      switch (type) {
        case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
          kind = ColumnKind::Integer; break;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
          kind = ColumnKind::Double; break;
        case SQL_DECIMAL: case SQL_NUMERIC:
          // Money types are exposed as DECIMAL and are told apart only by their type name. A
          // whole-number decimal with a precision up to 18 fits in int64: decimal(18,0) reaches at
          // most 999999999999999999, below 2^63-1.
          kind = tn.contains(QLatin1String("money"), Qt::CaseInsensitive) ? ColumnKind::Money
                 : (digits == 0 && size <= 18) ? ColumnKind::Integer : ColumnKind::Decimal;
          break;
        case SQL_BIT: kind = ColumnKind::Boolean; break;
        case SQL_TYPE_DATE: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIMESTAMP:
          kind = ColumnKind::DateTime; break;
        case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
          kind = ColumnKind::Binary; break;
        // Any type not listed, such as character, GUID or time-only columns, is read as text.
        default: break;
      }
      kinds.push_back(kind);
      names.push_back(FromWide(name, std::min<std::size_t>(255, static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLen, 0)))));
      // The folded name is kept next to the original name, as Recordset expects both lists.
      folded.push_back(FoldName(names.back()));
    }
    std::vector<Value> cells;
    std::size_t rows = 0;
    SQLRETURN rc;
    // rows is tested before SQLFetch, so the maxRows limit is reached without fetching a row that
    // would then be dropped.
    while (rows < maxRows && (rc = SQLFetch(st)) != SQL_NO_DATA) {
      if (!Ok(rc)) RaiseFrom(SQL_HANDLE_STMT, st);
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        cells.push_back(Read(st, static_cast<SQLUSMALLINT>(i + 1), kinds[i]));
      }
      ++rows;
    }
    return Recordset(std::move(names), std::move(folded), std::move(cells), rows);
  }

  // A NULL cell gives an empty Value for every kind. Kinds read as text keep the raw text when it
  // does not parse as the wanted type.
  Value Read(SQLHSTMT st, SQLUSMALLINT col, ColumnKind kind) {
    SQLLEN ind = 0;
    switch (kind) {
      case ColumnKind::Integer: {
        SQLBIGINT v = 0;
        Check(st, SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof v, &ind));
        return ind == SQL_NULL_DATA ? Value() : Value(static_cast<std::int64_t>(v));
      }
      case ColumnKind::Double: {
        double v = 0;
        Check(st, SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof v, &ind));
        return ind == SQL_NULL_DATA ? Value() : Value(v);
      }
      case ColumnKind::Boolean: {
        unsigned char v = 0;
        Check(st, SQLGetData(st, col, SQL_C_BIT, &v, sizeof v, &ind));
        return ind == SQL_NULL_DATA ? Value() : Value(v != 0);
      }
      case ColumnKind::DateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        Check(st, SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
        if (ind == SQL_NULL_DATA) return Value();
        return Value(QDateTime(QDate(ts.year, ts.month, ts.day),
                               QTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000))));
      }
      case ColumnKind::Binary: {
        std::optional<QByteArray> bytes = ReadBytes(st, col, SQL_C_BINARY);
        if (!bytes) return Value();
        // Bytes are shown as upper-case hex with a prefix: bytes 0x0A and 0xFF give "0x0AFF".
        return Value(QStringLiteral("0x") + QString::fromLatin1(bytes->toHex().toUpper()));
      }
      case ColumnKind::Money:
      case ColumnKind::Decimal:
      case ColumnKind::Text: {
        std::optional<QString> text = ReadText(st, col);
        if (!text) return Value();
        if (kind == ColumnKind::Money) {
          Currency c;
          if (ParseCurrencyText(*text, c)) return Value(c);
        } else if (kind == ColumnKind::Decimal) {
          bool ok = false;
          const double d = text->toDouble(&ok);
          if (ok) return Value(d);
        }
        return Value(*text);
      }
    }
    return Value();
  }

  // Reads a long value in parts of one buffer each. A NULL returns nullopt, while an empty string
  // returns an empty QString.
  std::optional<QString> ReadText(SQLHSTMT st, SQLUSMALLINT col) {
    SQLWCHAR buf[1024];
    constexpr SQLLEN kBytes = sizeof buf;
    QString out;
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf, kBytes, &ind);
      if (rc == SQL_NO_DATA) break;
      Check(st, rc);
      if (ind == SQL_NULL_DATA) return std::nullopt;
      // A truncated part fills the whole buffer with 1023 characters plus the terminator, so only
      // those 1023 are kept and the next SQLGetData call goes on from there.
      if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= kBytes)) {
        out += FromWide(buf, static_cast<std::size_t>(kBytes) / sizeof(SQLWCHAR) - 1);
        continue;
      }
      out += FromWide(buf, static_cast<std::size_t>(ind) / sizeof(SQLWCHAR));
      break;
    }
    return out;
  }

  std::optional<QByteArray> ReadBytes(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype) {
    char buf[4096];
    QByteArray out;
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, col, ctype, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      Check(st, rc);
      if (ind == SQL_NULL_DATA) return std::nullopt;
      // Binary data has no terminator, so a truncated part fills all 4096 bytes and all of them
      // are kept.
      if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(sizeof buf))) {
        out.append(buf, sizeof buf);
        continue;
      }
      out.append(buf, static_cast<qsizetype>(ind));
      break;
    }
    return out;
  }

  void Check(SQLHSTMT st, SQLRETURN rc) {
    if (!Ok(rc)) RaiseFrom(SQL_HANDLE_STMT, st);
  }

  // Released in reverse order also when the constructor fails.
  struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    ~Handles() {
      if (connected) SQLDisconnect(dbc);
      if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
  } h_;
  SQLHENV& env_ = h_.env;
  SQLHDBC& dbc_ = h_.dbc;
  bool& connected_ = h_.connected;
  bool inTransaction_ = false;
};

}  // namespace

// Masks every password key in the driver's text, and then the given password itself, before the
// server name is appended.
QString OdbcConnectionFailure(const QString& driverText, const QString& server, const QString& password) {
  QString text = driverText;
  MaskPasswordKeys(text);
  if (!password.isEmpty()) {
    // As it is, and as written inside braces or quotes (the closing mark doubled).
    QString braced = password, single = password, dbl = password;
    braced.replace(QLatin1String("}"), QLatin1String("}}"));
    single.replace(QLatin1String("'"), QLatin1String("''"));
    dbl.replace(QLatin1String("\""), QLatin1String("\"\""));
    QStringList forms{braced, single, dbl, password};
    // A password without braces or quotes makes all four forms equal, and only one of them is
    // kept.
    forms.removeDuplicates();
    for (const QString& form : forms) text.replace(form, QStringLiteral("****"), Qt::CaseInsensitive);
  }
  return text + QStringLiteral(" (サーバー: ") + server + QLatin1Char(')');
}

// A timeout SQLSTATE in any record turns the error into a command timeout with a fixed text. The
// first record's SQLSTATE and the native code are kept in both cases.
DbError OdbcStatementError(const QStringList& sqlStates, const QString& text, std::int64_t native) {
  const QString first = sqlStates.value(0);
  for (const QString& state : sqlStates) {
    if (state == QLatin1String("HYT00") || state == QLatin1String("HYT01")) {
      return DbError(kCommandTimeout, QString::fromUtf8(kTimeoutDescription), first, native);
    }
  }
  return DbError(kGeneralFailure, text, first, native);
}

std::unique_ptr<Backend> OpenOdbcBackend(const OdbcTarget& target) {
  // The constructor connects at once, so a failed connect throws here and no backend is returned.
  return std::make_unique<OdbcBackend>(target);
}

}  // namespace db
