#pragma once
// Restore of the store's sales slips with their lines (UriDataCollect) and of
// the provisional slips (UriDataCollect_Kari) from the head office: every slip
// of the store sold on the restore day or later is updated in the store
// database when the store has it and inserted otherwise, then each of its
// lines the same way. Nothing is deleted; the head office is only read.

#include "shell/common.h"

#include <QDate>
#include <optional>

namespace sales {

// Step 2 of the restore. 0 when done, -1 after an error (logged with both
// statement texts; what was written before the error stays written).
int UriDataCollect(shell::Common& c, const QDate& date);

// Step 5 of the restore: the same on 売上テーブル_仮 and 売上明細テーブル_仮.
// No value, without touching anything, when the head office lacks either
// provisional table.
std::optional<int> UriDataCollect_Kari(shell::Common& c, const QDate& date);

}  // namespace sales
