#pragma once
// The staff-number fix-up of the uploads: at the head office, a staff-code
// column of a table just written from the store is rewritten from the store
// staff code to the 社員番号 that 店舗従業者テーブル links it to in the same
// store. The query covers every store of the head-office database; each
// rewrite is limited to the store whose link gave it.

#include "platform/db/recordset.h"
#include "shell/common.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace shell {

struct StaffNumberFixup {
  QString table;   // the head-office table, "月進捗管理テーブル"
  QString column;  // its staff-code column, "スタッフコード"
  // A name for the recorded code in the select list (" As <alias>"), or "".
  QString alias;
  // A column of the table: when set, the rows of the staff number that the
  // rename would collide with are deleted first, limited to the store's rows
  // whose value of this column the store has under the store staff code.
  QString collisionKey;
};

// "select mei.<column>[ As alias], mst.社員番号, mei.店舗コード from ...
//  group by mei.<column>, mst.社員番号, mei.店舗コード".
QString StaffNumberFixupQuery(const StaffNumberFixup& f);

// The statements for one (store, recorded code, staff number): the collision
// delete (when the fix-up has one) and the update, in order.
QStringList StaffNumberFixupStatements(const StaffNumberFixup& f, const QString& store,
                                       const QString& code, const QString& number);

// Runs the fix-up on c.cnHead. current receives each statement before it runs
// (for the caller's error line). run executes each statement, the query
// included (the caller may wrap it, such as in its time-out re-runs); without
// it the statements run on c.cnHead directly. The window is given its turn once per triple. Errors
// leave this function.
void RunStaffNumberFixup(Common& c, const StaffNumberFixup& f, QString& current,
                         const std::function<db::Recordset(const QString&)>& run = {});

}  // namespace shell
