#pragma once
// Restore of the store's point records from the head office:
// manual point adjustments (PointEditCollect, step 3), bonus points of sales
// (KaiageTuikaCollect, step 4) and of provisional sales
// (KaiageTuika_KariCollect, step 6). Each reads this store's head-office rows
// of its window and writes them row by row; none deletes a store row that the
// head office lacks.

#include "shell/common.h"

#include <QDate>

namespace sales {

// Step 3: ポイント調整テーブル rows changed (更新日時) on or after the date,
// updated by ポイント調整コード when the store has them, else inserted, on the
// store connection. A Null head-office value is written NULL. 0 at once,
// logging nothing, when the store cannot read its ポイント調整テーブル.
int PointEditCollect(shell::Common& c, const QDate& date);

// Step 4: 買上追加ポイントテーブル rows of slips of the restore day or later,
// each replaced by key (伝票コード, No) in the store database file (cnLocal,
// whatever the store's database is): the delete and the insert of one row are
// one transaction, so a refused insert keeps the row. 0 at once, logging
// nothing, when the head office has no 買上追加ポイントテーブル.
int KaiageTuikaCollect(shell::Common& c, const QDate& date);

// Step 6: the same on 買上追加ポイント_仮.
int KaiageTuika_KariCollect(shell::Common& c, const QDate& date);

}  // namespace sales
