#pragma once
// The reservation operations of the cyclic sender: the lesson upload and the
// repair of the provisional-sale flag. Nothing in the restore run calls them;
// a caller invokes them with the connections open.

#include "shell/common.h"

#include <QDate>

namespace reservations {

// Sends the store's lessons (レッスンテーブル) of date to the head office,
// and of every later date too when date is today: first the head office's
// lessons of the store that the store no longer has are deleted, then each
// store lesson is inserted or overwritten and stamped as sent. 0 when done,
// -1 after an error (two log lines).
int ResunCollect(shell::Common& c, const QDate& date);

// Clears 仮売上_FLG of the day's reservations for which a sale of that day
// exists. No result: an error is logged and ends it.
void KariYoyakuChk(shell::Common& c, const QDate& day);

}  // namespace reservations
