#pragma once
// The store's identity and the choice of the store database: company tag,
// CTI flag, store-side SQL Server (cnStore), tax settings and Has2Kanri.

#include "platform/db/value.h"
#include "shell/common.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace shell {

// 会員番号 formatted "0000000000" (a number padded to ten digits; a text that
// is not a number stays as it is). Raises AppError (invalid use of Null) for
// Null.
QString StoreCodeFormat(const db::Value& memberNo);

// Sets tag to the company tag of a store code: empty first, then each rule
// in its order. variable(code) reads a value of 変数テーブル (empty text
// without a row); it is called only when no rule on the code itself applies.
// When a read fails, tag keeps what the rules before it set.
void CompanyTagSet(const QString& storeCode, const std::function<QString(const QString&)>& variable,
                   QString& tag);

// Derives CompanyTag, CtiFlg, StoreSqlAddress (opening cnStore), the tax
// settings and Has2Kanri from the store file on cnLocal. 0, or -1 after a
// logged error. General failures of the database are retried at once, ten
// times in all for the whole call. After a failure, *failure (when given)
// says why, as the logged line does (the error's description; the store-side
// server named when it could not be reached), without the statement.
std::int16_t MsdeConnect(Common& c, QString* failure = nullptr);

// The connection string of the store-side SQL Server at the address.
QString StoreSqlConnStr(const Common& c, const QString& address);

}  // namespace shell
