#pragma once
// Upload of the store's new and changed customers to the head office
// (MemMstSend): every store customer whose WEB送信日 is Null is inserted into
// or updated in the head office's 顧客マスタ (personal fields enciphered when
// the head office enciphers them, merge rules deciding which store values
// may overwrite the head office's), stamped as sent, and given its first
// point balance in ポイント累計 when it has none.

#include "shell/common.h"

namespace customers {

// 0 when the upload ran to its end; -1 after an error (logged with
// "(MemMstSend):"; the customers sent before it stay sent). Statements that
// time out run again, at most four times in one call.
int MemMstSend(shell::Common& c);

}  // namespace customers
