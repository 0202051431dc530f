#pragma once
// What the stock, prepaid and ticket operations share: the head-office day
// and value texts.

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"
#include "shell/common.h"

#include <QDate>
#include <QString>
#include <functional>

namespace stock_prepaid::detail {

// A day in a head-office statement: 'yyyy/mm/dd'.
QString HeadDate(const QDate& day);
// The date part of a date value read from a database.
QDate DayOf(const db::Value& v);

// The staff code of a store row as the head office keeps it, quoted:
// StaffCodeCnv of the code, '' for Null.
QString HeadStaff(shell::Common& c, const db::Value& storeCode);

// Whether the store holds a row under the head-office code: select runs the
// lookup with a code; it is tried with the code and, when that finds nothing,
// with ShortStoreCode of it. Returns the code found, or a null text.
QString FindOnStore(const QString& headCode, const std::function<bool(const QString&)>& found);


// True when the statement returns at least one row.
bool HasRows(db::Connection& cn, const QString& sql);

}  // namespace stock_prepaid::detail
