#pragma once
// The column probe and the staff-code conversions between the head office's
// 社員番号 and the store's 従業者コード (through 従業者マスタ).

#include "platform/db/connection.h"
#include "shell/common.h"

#include <QString>

namespace shell {

// True when "SELECT top 1 <column> from <table>" runs on cn without a
// database error (an empty table too); false for a missing table or column or
// a connection that is not open (db::Connection::DoesColumnExist).
bool ColumnChk(db::Connection& cn, const QString& table, const QString& column);

// Head-office 社員番号 to the store's 従業者コード on the store-side
// connection. The empty code gives ""; a code not found (or with a Null
// 従業者コード) and a failed look-up (logged) give the code back.
QString StaffCodeCnv2(Common& c, const QString& code);

// The store's 従業者コード to the head-office 社員番号. "" and "0" give "";
// an unknown code is logged and given back; a Null 社員番号 gives the code
// back; a failed look-up is logged and gives "".
QString StaffCodeCnv(Common& c, const QString& code);

// The 社員番号 of the store's sales pseudo-staff ("店売上" or "フロント") on
// cnLocal, whatever the code; without one, StaffCodeCnv of the code. A failed
// look-up is logged and gives "".
QString StaffCodeCnv_Uri(Common& c, const QString& code);

bool IsNullEmpty(const QString& text);

}  // namespace shell
