#pragma once
// Answers to the head office's check requests:
//  - GishoChk: whether the store's catalogue has each requested item;
//  - GishoDelChk: deletes each requested item from the store's catalogue;
//  - GishoChk_ZOL: bars ordering of each requested item and clears its classes;
//  - kokyakuChk_ZOL: writes the chain-wide customer-name corrections into the
//    store's customer master and appends the store to each correction's list,
//    stopping when the head office sets 処理中テーブル.停止 to "1".
// Answers are "○" and "×". An error ends the operation with one log line.

#include "shell/common.h"

namespace corrections {

void GishoChk(shell::Common& c);
void GishoDelChk(shell::Common& c);
void GishoChk_ZOL(shell::Common& c);
void kokyakuChk_ZOL(shell::Common& c);

}  // namespace corrections
