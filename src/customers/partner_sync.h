#pragma once
// Pulls of the mobile membership and partner scheme data and of memos.
//  - NuberiMstGet copies the store's ヌベリ flag and the chain's company
//    identifier into the store's 管理テーブル, then the mobile contact fields
//    and the WEXUM columns of the customers whose WEXUM state the head office
//    changed today into the store's 顧客マスタ.
//  - SalionMemoGet copies メモ1 of the customers the head office changed
//    today or yesterday into the store's customers.

#include "shell/common.h"

namespace customers {

// 0 when done or skipped; -1 after an error line ("(NuberiMstGet):").
// Time-outs run again, at most four times in one call; a customer whose
// update fails is logged with "　■■" and skipped.
int NuberiMstGet(shell::Common& c);

// Ends at the first error, logged with "(SalionMemoGet):"; the memos copied
// before it stay copied.
void SalionMemoGet(shell::Common& c);

}  // namespace customers
