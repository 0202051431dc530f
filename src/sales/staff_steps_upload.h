#pragma once
// The staff work-step upload of the sales sender: one day's rows of the
// store's 担当者テーブル made the head office's rows of this store (rows the
// store no longer has deleted, every store row inserted or updated with its
// staff code converted to the chain-wide 社員番号), then the day's update
// history (担当者更新履歴テーブル) replaced in one head-office transaction,
// and for the company tagged "BELIS" the repair of staff numbers left in the
// store's form (over every store of the head office).
//
// 0 when done, -1 after an error, whose line has been logged; no value when
// the store's history table cannot be read (the work steps are sent by
// then).

#include "shell/common.h"

#include <QDate>
#include <optional>

namespace sales {

std::optional<int> TantoTblCollect(shell::Common& c, const QDate& date);

}  // namespace sales
