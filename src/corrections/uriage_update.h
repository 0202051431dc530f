#pragma once
// UriageUpdate_DORBI: applies the head office's slip and prepaid corrections
// of this store (売上修正テーブル, 売上明細修正テーブル, プリペイド修正テーブル,
// プリペイド技術明細修正テーブル, プリペイド履歴修正テーブル, in this order) to
// the store database, replacing each corrected record whole, and marks each
// applied row 更新結果 = '2'. The look-up, delete and insert of one record run
// in one transaction on the store database; the mark follows the commit. The
// first error ends the call with one log line; the failing row stays pending.

#include "shell/common.h"

namespace corrections {

void UriageUpdate_DORBI(shell::Common& c);

}  // namespace corrections
