#pragma once
// The sales restore steps of the restore run.

#include "shell/common.h"

#include <QDate>
#include <optional>

// Restore of the store's sales slips with their lines (UriDataCollect) and of
// the provisional slips (UriDataCollect_Kari) from the head office: every slip
// of the store sold on the restore day or later is updated in the store
// database when the store has it and inserted otherwise, then each of its
// lines the same way. Nothing is deleted; the head office is only read.

namespace sales {

// Step 2 of the restore. 0 when done, -1 after an error (logged with both
// statement texts; what was written before the error stays written).
int UriDataCollect(shell::Common& c, const QDate& date);

// Step 5 of the restore: the same on 売上テーブル_仮 and 売上明細テーブル_仮.
// No value, without touching anything, when the head office lacks either
// provisional table.
std::optional<int> UriDataCollect_Kari(shell::Common& c, const QDate& date);

}  // namespace sales

// Restore of the store's deleted sales slips and of the sales update history
// (DelTblSend, step 1 of the restore). The store's rows of each
// window are replaced by the head office's rows of this store: 売上削除テーブル
// by 削除日 on or after the restore date; 売上更新履歴テーブル and
// 売上明細更新履歴テーブル by 更新伝票コード from the restore day on. Each
// replacement (delete, head-office reads, inserts) is one transaction on the
// store connection, so a failure keeps the rows the store had.

namespace sales {

// Step 1 of the restore. 0 when done, also when the history part was skipped
// (the store or the head office has no 売上更新履歴テーブル: no end line then);
// -1 after an error, logged with "(DelTblSend):" and the current read and
// write statements.
int DelTblSend(shell::Common& c, const QDate& date);

}  // namespace sales

// Restore of the store's point records from the head office:
// manual point adjustments (PointEditCollect, step 3), bonus points of sales
// (KaiageTuikaCollect, step 4) and of provisional sales
// (KaiageTuika_KariCollect, step 6). Each reads this store's head-office rows
// of its window and writes them row by row; none deletes a store row that the
// head office lacks.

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

// Restore of the store's daily totals (NichijiCollect2, step 28 of the
// restore): the store's 日次集計テーブル rows of the restore day
// (日付 yyyyMMdd) and of its month (yyyyMM99) are replaced by the head
// office's 日次集計テーブル2 rows of this store. The deletes, the head-office
// reads and the inserts of both rows are one transaction on the store
// connection, so a failure keeps the rows the store had.

namespace sales {

// Step 28. No value, touching and logging nothing, when the head office has
// no 日次集計テーブル2; 0 when done (a key without a head-office row leaves
// the store without that row); -1 after an error, logged with
// "(NichijiCollect2):" and the current read or delete and insert statements.
std::optional<int> NichijiCollect2(shell::Common& c, const QDate& date);

}  // namespace sales
