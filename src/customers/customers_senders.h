#pragma once
// The customer operations of the cyclic sender.

#include "shell/common.h"

#include <QDate>
#include <cstdint>

// Upload of the store's new and changed customers to the head office
// (MemMstSend): every store customer whose WEB送信日 is Null is inserted into
// or updated in the head office's 顧客マスタ (personal fields enciphered when
// the head office enciphers them, merge rules deciding which store values
// may overwrite the head office's), stamped as sent, and given its first
// point balance in ポイント累計 when it has none.

namespace customers {

// 0 when the upload ran to its end; -1 after an error (logged with
// "(MemMstSend):"; the customers sent before it stay sent). Statements that
// time out run again, at most four times in one call.
int MemMstSend(shell::Common& c);

}  // namespace customers

// Pulls of head-office customer changes into the store's 顧客マスタ.
//  - MemMstGet walks the store's customers that have been sent and updates
//    each from the head office's row when the head office changed it after
//    the customer was last sent or pulled; then it marks for re-sending the
//    customers whose latest sale at the head office took place here after
//    the last visit the head office knows.
//  - MemMstGet_Salion takes this store's pending entries of the head
//    office's change queue 顧客マスタ更新テーブル: the customer is updated in
//    the store file, its name written into its reservations, the entry
//    marked taken.
// Both stop before reading customers when the head office's 顧客手動更新 is
// "1", decipher with the key each head-office row names, log a failed
// customer with a line ending "　■■" and go on. Deciphered values never
// reach a log line.

namespace customers {

// 0 when done (also when 顧客手動更新 is "1"); -1 after an error outside a
// customer's update (logged with "(MemMstGet):"). Time-outs run again, at
// most four times in one call.
int MemMstGet(shell::Common& c);

// As MemMstGet; its error routine logs "(MemMstGet_Salion):".
int MemMstGet_Salion(shell::Common& c);

}  // namespace customers

// Pulls of the mobile membership and partner scheme data and of memos.
//  - NuberiMstGet copies the store's ヌベリ flag and the chain's company
//    identifier into the store's 管理テーブル, then the mobile contact fields
//    and the WEXUM columns of the customers whose WEXUM state the head office
//    changed today into the store's 顧客マスタ.
//  - SalionMemoGet copies メモ1 of the customers the head office changed
//    today or yesterday into the store's customers.

namespace customers {

// 0 when done or skipped; -1 after an error line ("(NuberiMstGet):").
// Time-outs run again, at most four times in one call; a customer whose
// update fails is logged with "　■■" and skipped.
int NuberiMstGet(shell::Common& c);

// Ends at the first error, logged with "(SalionMemoGet):"; the memos copied
// before it stay copied.
void SalionMemoGet(shell::Common& c);

}  // namespace customers

// Upload of the store's membership registrations (会員登録マスタ) of one
// registration day that have not been sent: each is inserted into or
// updated in the head office's chain-wide table and marked as sent.

namespace customers {

// 0 when done (also with nothing to send); -1 after an error, logged with
// "(KariMemMstCollect):"; the registrations sent before it stay sent.
std::int16_t KariMemMstCollect(shell::Common& c, const QDate& day);

}  // namespace customers

// Uploads of customer-side records to the head office: the day's response
// counts per visit motive (HankyoCollect), the customer chart entries
// (Mirone_Karute) and the customers' categories (Mirone_Brimwell).

namespace customers {

// Replaces the head office's responses of the store and day with the
// store file's, in one head-office transaction. 0 when done; -1 after an
// error (logged with "(HankyoCollect):"; the head office is left as it was).
std::int16_t HankyoCollect(shell::Common& c, const QDate& day);

// Inserts or updates the head office's chart entries from the store's: with
// an empty mode those of the reservation day, else all. An error is logged
// with "(Mirone_Karute):" and ends it; entries sent before it stay sent.
void Mirone_Karute(shell::Common& c, const QDate& day, const QString& mode);

// Copies the category of every store customer that has one to the head
// office's customer of the same code (never inserts). An error is logged
// with "(Mirone_Brimwell):" and ends it.
void Mirone_Brimwell(shell::Common& c);

}  // namespace customers
