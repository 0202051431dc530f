#pragma once
// Restore of the customer-side logs: incoming calls (着信履歴テーブル), the ID
// access log (IDアクセスログテーブル) and the approach history
// (アプローチ履歴テーブル). Each replaces the store's rows from the restore day
// on with the head office's rows of the store from that day on. The delete,
// the read and the inserts run in one transaction on the store database, so
// that a failure leaves the store's rows as they were.

#include "shell/common.h"

#include <QDate>

namespace customers {

// Step 12 of the restore (run when Hensu90014 is "1"). 0 when done, -1 after
// an error (logged, store rows rolled back).
int TelTblCollect(shell::Common& c, const QDate& date);

// Step 20 of the restore. 0 also when the store's log table has no ID column
// (nothing done, nothing logged).
int IdLogCollect(shell::Common& c, const QDate& date);

// Step 29 of the restore: [列] numbers each customer's rows from 1 in the
// order the head office delivers them.
int ApRirekiCollect(shell::Common& c, const QDate& date);

}  // namespace customers
