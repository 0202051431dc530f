#pragma once
// Restore of the store's daily totals (NichijiCollect2, step 28 of the
// restore): the store's 日次集計テーブル rows of the restore day
// (日付 yyyyMMdd) and of its month (yyyyMM99) are replaced by the head
// office's 日次集計テーブル2 rows of this store. The deletes, the head-office
// reads and the inserts of both rows are one transaction on the store
// connection, so a failure keeps the rows the store had.

#include "shell/common.h"

#include <QDate>
#include <optional>

namespace sales {

// Step 28. No value, touching and logging nothing, when the head office has
// no 日次集計テーブル2; 0 when done (a key without a head-office row leaves
// the store without that row); -1 after an error, logged with
// "(NichijiCollect2):" and the current read or delete and insert statements.
std::optional<int> NichijiCollect2(shell::Common& c, const QDate& date);

}  // namespace sales
