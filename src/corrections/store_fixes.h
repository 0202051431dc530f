#pragma once
// One-off corrections of store data for particular customer companies:
//  - HachuKinshi_DORBI: bars ordering of retail goods without a product class,
//    once per store (recorded in the head office's 発注禁止確認テーブル);
//  - BeforeGicdUpdate_DORBI: clears FLG, 棚卸区分 and 商品区分 of the items
//    30036 to 30040 and 60036 to 60040;
//  - ZOL_Haraidashi_Up: on the head office's request (ZOL払出クリア), books the
//    clearing payout of 2012/10/31 that pays the last drawer balance out, and
//    reports the amount; a slip already booked is reported, not booked again;
//  - PriJituUpdate_DORBI: fills 実売上金額 of prepaid movements from the
//    prepaid amount of their slips.
// An error ends the operation with one log line.

#include "shell/common.h"

namespace corrections {

void HachuKinshi_DORBI(shell::Common& c);
void BeforeGicdUpdate_DORBI(shell::Common& c);
void ZOL_Haraidashi_Up(shell::Common& c);
void PriJituUpdate_DORBI(shell::Common& c);

}  // namespace corrections
