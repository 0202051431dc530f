#pragma once
// Opening the program's connections: the store database file (cnLocal,
// cnLocal2, a private one for the caller), the rewrite file (cnRewrite) and
// the SQL Servers (cnHead, cnSql2); the store file's path and connection
// string.

#include "shell/app_error.h"
#include "shell/common.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace shell {

// Numbers of the errors raised here.
inline constexpr std::int32_t kErrInvalidArgument = 5;
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrTypeMismatch = 13;
inline constexpr std::int32_t kErrInvalidNull = 94;
inline constexpr std::int32_t kErrNoStoreDbForConnect = 60001;
inline constexpr std::int32_t kErrNoStoreDbFile = 60002;

// Readings of a field into a typed variable. Null raises AppError (invalid
// use of Null); a value that is not a number or a date raises AppError (type
// mismatch); a number outside the 16-bit (32-bit) range raises AppError
// (overflow). Numbers are rounded to the even neighbour, as CInt and CLng do.
AppError InvalidUseOfNull();
AppError TypeMismatch();
QString ReadText(const db::Value& value);
std::int16_t ReadInt16(const db::Value& value);
std::int32_t ReadInt32(const db::Value& value);
QDate ReadDate(const db::Value& value);

// A value for an OLE DB connection string: as it is when it needs no quotes,
// otherwise quoted so that it cannot add or change keys.
QString ConnStrValue(const QString& value);

// The path without its last "." and what follows. Raises AppError
// (invalid argument) when the path has no ".".
QString PathExtCut(const QString& path);

// The connection string of the store database file: base (empty means
// "c:/front/Pelmo.mdb") with ".mdb", else with ".accdb". Raises AppError 60001
// when neither exists.
QString MdbConnStrGet(const Common& c, const QString& basePath = QString());
// The full path of that file. Raises AppError 60002 when neither exists.
QString MdbPathGet(const Common& c, const QString& basePath = QString());

// Open cnLocal / cnLocal2 on the store database file, cnRewrite on the rewrite
// file. 0, or -1 after a logged error.
std::int16_t MdbConnect(Common& c);
std::int16_t MdbConnect2(Common& c);
std::int16_t MdbConnect3(Common& c);
// Makes cn a new connection on the store database file; the caller owns and
// closes it. False after a logged error.
bool MdbConnect_pwd(Common& c, db::Connection& cn);

// Opens cnHead on an SQL Server catalog (client cursor, 600 s command
// time-out). 0, or -1 after a logged error naming the address.
// connectTimeout is the login time-out in seconds.
std::int16_t SqlConnect(Common& c, const QString& address, const QString& login,
                        const QString& password, const QString& catalog,
                        int connectTimeout = 600);
// Opens cnSql2 likewise (1000 s to connect). False after a logged error.
bool SqlConnect2(Common& c, const QString& address, const QString& login,
                 const QString& password, const QString& catalog);

// The part the SQL Server connection strings share: provider, catalog,
// login, password and address, without a closing ";".
QString SqlConnStrHead(const QString& address, const QString& login, const QString& password,
                       const QString& catalog);
// The SQL Server connection strings of SqlConnect and SqlConnect2.
QString SqlConnStr(const QString& address, const QString& login, const QString& password,
                   const QString& catalog, int connectTimeout = 600);
QString SqlConnStr2(const QString& address, const QString& login, const QString& password,
                    const QString& catalog);

}  // namespace shell
