#pragma once
// The day count check of the daily totals upload and the store's day
// confirmation at the head office.
//
// DataSendCheck compares the day's slips, slip lines and staff work steps
// (and, for the catalogs that keep them, the attendance, the shifts and the
// head office's count record) of the store with the head office's. When all
// agree it marks the day as sent on both sides (store file 日次集計テーブル
// webflg = '1', head-office 日次集計テーブル 送信FLG = '1'); when one differs
// it logs the last difference and clears both marks, so the day is sent
// again. Returns -1 when it came to its end and 0 after an error, whose line
// has been logged.
//
// OrvaskCehck writes the store's counts and sums of the day into the head
// office's 日次確認テーブル (inserted, or updated when the day's row exists).
// Its store reads never fail it (a failed read counts 0); an error at the
// head office is logged and ends it.

#include "shell/common.h"

#include <QDate>

namespace sales {

int DataSendCheck(shell::Common& c, const QDate& date);
void OrvaskCehck(shell::Common& c, const QDate& date);

}  // namespace sales
