#pragma once
// Restore of the store's customers from the head office (MemMstSend2): every
// customer of the store in the head office's 顧客マスタ2 sent on the restore
// day or later is updated in the store's 顧客マスタ when the store has it and
// inserted otherwise, personal fields deciphered on the way when the head
// office enciphers them. Nothing is deleted; store columns outside the
// customer record keep their values.

#include "shell/common.h"

#include <QDate>

namespace customers {

// Step 17 of the restore; writes its own status text. 0 when done, also when
// the head office has no 顧客マスタ2 (then nothing is written or logged); -1
// after an error (logged; the customers written before it stay written).
// Statements that time out run again, at most four times in one call.
int MemMstSend2(shell::Common& c, const QDate& date);

}  // namespace customers
