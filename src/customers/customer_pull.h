#pragma once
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

#include "shell/common.h"

namespace customers {

// 0 when done (also when 顧客手動更新 is "1"); -1 after an error outside a
// customer's update (logged with "(MemMstGet):"). Time-outs run again, at
// most four times in one call.
int MemMstGet(shell::Common& c);

// As MemMstGet; its error routine logs "(MemMstGet_Salion):".
int MemMstGet_Salion(shell::Common& c);

}  // namespace customers
