#pragma once
// The customer restore steps of the restore run.

#include "shell/common.h"

#include <QDate>

// Restore of the store's customers from the head office (MemMstSend2): every
// customer of the store in the head office's 顧客マスタ2 sent on the restore
// day or later is updated in the store's 顧客マスタ when the store has it and
// inserted otherwise, personal fields deciphered on the way when the head
// office enciphers them. Nothing is deleted; store columns outside the
// customer record keep their values.

namespace customers {

// Step 17 of the restore; writes its own status text. 0 when done, also when
// the head office has no 顧客マスタ2 (then nothing is written or logged); -1
// after an error (logged; the customers written before it stay written).
// Statements that time out run again, at most four times in one call.
int MemMstSend2(shell::Common& c, const QDate& date);

}  // namespace customers

// Restore of the customer-side logs: incoming calls (着信履歴テーブル), the ID
// access log (IDアクセスログテーブル) and the approach history
// (アプローチ履歴テーブル). Each replaces the store's rows from the restore day
// on with the head office's rows of the store from that day on. The delete,
// the read and the inserts run in one transaction on the store database, so
// that a failure leaves the store's rows as they were.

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
