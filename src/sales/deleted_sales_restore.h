#pragma once
// Restore of the store's deleted sales slips and of the sales update history
// (DelTblSend, step 1 of the restore). The store's rows of each
// window are replaced by the head office's rows of this store: 売上削除テーブル
// by 削除日 on or after the restore date; 売上更新履歴テーブル and
// 売上明細更新履歴テーブル by 更新伝票コード from the restore day on. Each
// replacement (delete, head-office reads, inserts) is one transaction on the
// store connection, so a failure keeps the rows the store had.

#include "shell/common.h"

#include <QDate>

namespace sales {

// Step 1 of the restore. 0 when done, also when the history part was skipped
// (the store or the head office has no 売上更新履歴テーブル: no end line then);
// -1 after an error, logged with "(DelTblSend):" and the current read and
// write statements.
int DelTblSend(shell::Common& c, const QDate& date);

}  // namespace sales
