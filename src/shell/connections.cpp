/*
 * Opens the program's connections, builds their connection strings, and converts field values into
 * typed variables with the errors of CInt and CLng. The store file is found by cutting the base
 * path's extension and trying .mdb, then .accdb, through Common::MapPath; its connection string
 * carries the store password. Every value put into a connection string goes through ConnStrValue.
 * Each Connect function opens with the client-side cursor and turns any failure into a logged
 * error and a status result rather than an exception.
 */
#include "shell/connections.h"

#include "platform/db/db_error.h"
#include "shell/app_error.h"
#include "shell/log.h"

#include <QFileInfo>
#include <cmath>

namespace shell {

namespace {

const char* const kDefaultStoreDb = "c:/front/Pelmo.mdb";
const char* const kRewriteDb = "c:\\front\\rewrite\\rewrite.mdb";

// Cursor location of the client-side cursor.
constexpr int kClientCursor = 3;

QString ExistingStoreDb(const Common& c, const QString& basePath) {
  const QString base = basePath.isEmpty() ? QString::fromUtf8(kDefaultStoreDb) : basePath;
  // PathExtCut raises AppError when the base has no ".", so a base path without an extension fails
  // here before any file is tried.
  const QString stem = PathExtCut(base);
  // .mdb is tried first; when both files exist, the .accdb one is never chosen.
  for (const char* ext : {".mdb", ".accdb"}) {
    const QString path = c.MapPath(stem + QLatin1String(ext));
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}

QString StoreDbConnStr(const Common& c, const QString& path) {
  return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + ConnStrValue(path) +
         QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=") +
         ConnStrValue(c.Settings.StoreDbPassword) + QStringLiteral(";");
}

// Opens cn with the string and gives it the client-side cursor.
void OpenClientCursor(db::Connection& cn, const QString& connectionString) {
  cn.Open(connectionString);
  // The cursor location is set only after Open succeeds; if Open throws, it stays unchanged.
  cn.CursorLocation = kClientCursor;
}

// Opens a store-file connection; logs and answers false after an error.
bool OpenStoreFile(Common& c, db::Connection& cn, const char* tag) {
  try {
    OpenClientCursor(cn, MdbConnStrGet(c));
    return true;
  } catch (...) {
    LogHandler(c, QString::fromUtf8(tag), CurrentErrorDescription());
    return false;
  }
}

}  // namespace

AppError InvalidUseOfNull() {
  return AppError(kErrInvalidNull, QString(), QStringLiteral("Null の使い方が不正です。"));
}

AppError TypeMismatch() {
  return AppError(kErrTypeMismatch, QString(), QStringLiteral("型が一致しません。"));
}

QString ReadText(const db::Value& value) {
  if (value.IsNull()) throw InvalidUseOfNull();
  return value.ToString();
}

namespace {
// The number a value holds, rounded to the even neighbour as CInt and CLng
// round. Null, a text that is not a number and a number outside lo..hi raise
// the errors of those conversions.
double RoundedNumber(const db::Value& value, double lo, double hi) {
  if (value.IsNull()) throw InvalidUseOfNull();
  double number = 0;
  if (value.IsNumeric()) {
    number = value.ToDouble();
  } else if (value.kind() == db::Value::Kind::Text) {
    bool ok = false;
    // Blanks around a numeric text are allowed: " 12.5 " reads as 12.5, while "abc" or "inf"
    // raises type mismatch.
    number = value.AsText()->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) throw TypeMismatch();
  } else {
    // Any kind that is neither numeric nor text is a type mismatch.
    throw TypeMismatch();
  }
  // nearbyint rounds in the current mode, to nearest even by default: 2.5 becomes 2 and 3.5
  // becomes 4.
  number = std::nearbyint(number);
  // The range is tested after rounding, so 32767.4 passes as 32767, while 32767.5 rounds to 32768
  // and overflows; the negated test also rejects NaN.
  if (!(number >= lo && number <= hi)) {
    throw AppError(kErrOverflow, QString(), QStringLiteral("オーバーフローしました。"));
  }
  return number;
}
}  // namespace

std::int16_t ReadInt16(const db::Value& value) {
  return static_cast<std::int16_t>(RoundedNumber(value, -32768.0, 32767.0));
}

std::int32_t ReadInt32(const db::Value& value) {
  return static_cast<std::int32_t>(RoundedNumber(value, -2147483648.0, 2147483647.0));
}

QDate ReadDate(const db::Value& value) {
  if (value.IsNull()) throw InvalidUseOfNull();
  QDateTime t;
  if (value.kind() == db::Value::Kind::DateTime) {
    t = value.ToDateTime();
  } else if (value.kind() == db::Value::Kind::Text) {
    t = db::ParseDateTimeText(*value.AsText());
  }
  // Kinds other than date and text leave t invalid, so a number raises type mismatch; so does any
  // text for which the parser gives an invalid time.
  if (!t.isValid()) throw TypeMismatch();
  return t.date();
}

QString ConnStrValue(const QString& value) {
  // A value stays bare only with no ';', no quote of either kind and no leading or trailing blank;
  // the empty value stays bare.
  const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
                     !value.contains(QLatin1Char('\'')) &&
                     (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()));
  if (plain) return value;
  // Otherwise it is wrapped in the quote it does not contain: a;b gives "a;b", and a"b gives
  // 'a"b'.
  if (!value.contains(QLatin1Char('"'))) return QLatin1Char('"') + value + QLatin1Char('"');
  if (!value.contains(QLatin1Char('\''))) return QLatin1Char('\'') + value + QLatin1Char('\'');
  // A value holding both quotes is double-quoted with its inner double quotes doubled: a"b'c gives
  // "a""b'c".
  QString doubled = value;
  doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString PathExtCut(const QString& path) {
  // The last dot anywhere is cut, even one in a folder name: c:/a.b/file gives c:/a.
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) {
    throw AppError(kErrInvalidArgument, QString(),
                   QStringLiteral("プロシージャの呼び出し、または引数が不正です。"));
  }
  return path.left(dot);
}

QString MdbConnStrGet(const Common& c, const QString& basePath) {
  const QString path = ExistingStoreDb(c, basePath);
  if (path.isEmpty()) {
    throw AppError(kErrNoStoreDbForConnect, QStringLiteral("接続エラー"),
                   QStringLiteral("Accessデータベースが存在しません。"
                                  "アプリケーションを再インストールしてください。"));
  }
  return StoreDbConnStr(c, path);
}

QString MdbPathGet(const Common& c, const QString& basePath) {
  const QString path = ExistingStoreDb(c, basePath);
  if (path.isEmpty()) {
    throw AppError(kErrNoStoreDbFile, QStringLiteral("環境エラー"),
                   QStringLiteral("指定されたファイルはmdbもaccdbも存在しません。"
                                  "アプリケーションを再インストールしてください。"));
  }
  return path;
}

std::int16_t MdbConnect(Common& c) { return OpenStoreFile(c, c.cnLocal, "(MdbConnect):") ? 0 : -1; }

std::int16_t MdbConnect2(Common& c) {
  return OpenStoreFile(c, c.cnLocal2, "(MdbConnect2):") ? 0 : -1;
}

std::int16_t MdbConnect3(Common& c) {
  try {
    OpenClientCursor(c.cnRewrite, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") +
                                      QStringLiteral("Data Source=") +
                                      ConnStrValue(c.MapPath(QString::fromUtf8(kRewriteDb))) +
                                      QStringLiteral(";"));
    return 0;
  } catch (...) {
    LogHandler(c, QStringLiteral("(MdbConnect3):"), CurrentErrorDescription());
    return -1;
  }
}

bool MdbConnect_pwd(Common& c, db::Connection& cn) {
  // The caller's connection object is replaced by a new one, which then needs wiring to the path
  // mapping and clock.
  cn = db::Connection();
  c.Wire(cn);
  return OpenStoreFile(c, cn, "(MdbConnect_pwd):");
}

QString SqlConnStrHead(const QString& address, const QString& login, const QString& password,
                       const QString& catalog) {
  return QStringLiteral("Provider=SQLOLEDB;") + QStringLiteral("Initial Catalog=") +
         ConnStrValue(catalog) + QStringLiteral(";User ID=") + ConnStrValue(login) +
         QStringLiteral(";Password=") + ConnStrValue(password) + QStringLiteral(";") +
         QStringLiteral("Network Address=") + ConnStrValue(address);
}

QString SqlConnStr(const QString& address, const QString& login, const QString& password,
                   const QString& catalog, int connectTimeout) {
  // With the default time-out, the string ends "; Connect Timeout=600 ; Network
  // Library=dbmssocn;".
  return SqlConnStrHead(address, login, password, catalog) + QStringLiteral("; Connect Timeout=") +
         QString::number(connectTimeout) + QStringLiteral(" ; Network Library=dbmssocn;");
}

QString SqlConnStr2(const QString& address, const QString& login, const QString& password,
                    const QString& catalog) {
  return SqlConnStrHead(address, login, password, catalog) +
         QStringLiteral("; Connect Timeout=1000 ;");
}

std::int16_t SqlConnect(Common& c, const QString& address, const QString& login,
                        const QString& password, const QString& catalog, int connectTimeout) {
  try {
    OpenClientCursor(c.cnHead, SqlConnStr(address, login, password, catalog, connectTimeout));
    // The command time-out is set only once the open has succeeded.
    c.cnHead.CommandTimeout = 600;
    return 0;
  } catch (...) {
    // The logged text starts with the address, then the description.
    LogHandler(c, QStringLiteral("(SqlConnect):"), address + QLatin1Char(' ') + CurrentErrorDescription());
    return -1;
  }
}

bool SqlConnect2(Common& c, const QString& address, const QString& login, const QString& password,
                 const QString& catalog) {
  try {
    OpenClientCursor(c.cnSql2, SqlConnStr2(address, login, password, catalog));
    return true;
  } catch (...) {
    LogHandler(c, QStringLiteral("(SqlConnect):"), CurrentErrorDescription());
    return false;
  }
}

}  // namespace shell
