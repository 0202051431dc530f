#pragma once
// The deleted-sales upload and the point pull of the sales sender.
//
// OldDataDel sends the store's unsent deletions (売上削除テーブル rows whose
// WEB送信日 is Null): for each it deletes the slip and its lines at the head
// office and takes the slip's points off the customer's balance there (one
// head-office transaction, committed before the deletion is marked as sent
// with today's date). It returns 0 when it has gone through all of them.
// Errors: the first error is logged ("(OldDataDel):") and the failed work
// runs once more (a deletion's head-office work from its slip read); from
// then on error handling is off, so that retry's failure and any later
// error leave OldDataDel as an exception (db::DbError, shell::AppError) to
// its caller.
//
// PointGet copies each store customer's head-office point balance
// (ポイント累計.累計ポイント, found by 顧客コード alone) into the customer's
// CORVENポイント, 累計ポイント and 買上ポイント. 0 when done or when there is
// nothing to do (also for an empty StoreCode), -1 after an error, whose line
// has been logged.

#include "shell/common.h"

namespace sales {

int OldDataDel(shell::Common& c);
int PointGet(shell::Common& c);

}  // namespace sales
