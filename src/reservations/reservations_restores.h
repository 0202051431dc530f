#pragma once
// The restore steps of the reservation data: each brings one category of the
// store's rows back from the head office (cnHead) into the store database in
// use (cnStore when StoreSqlAddress is set, else cnLocal), for the window that
// begins on the run date. Each returns 0 when done or skipped and -1 after an
// error that it logged; it writes its own end line, and neither a status text
// nor a start line.
//
// The merging restores (reservations, their history, cancellations) read
// 暗号FLG of the head office's システム管理テーブル and, when the head office
// enciphers, select the system-wide key before their own error handling
// starts: a db::DbError of that read (a missing table, column or row) and a
// shell::AngoError of that key (an AngoCode outside 1 to 10) leave the step
// uncaught, for the restore sequence to log and end the run.

#include "shell/common.h"

#include <QDate>

namespace reservations {

// Reservations (予約テーブル), merged by 予約コード.
int YoyakuCollect(shell::Common& c, const QDate& date);
// Refused bookings (予約お断りテーブル), merged by お断りコード.
int YoyakuOkotowari(shell::Common& c, const QDate& date);
// Reservation history (head office 予約更新履歴テーブル2 to 予約更新履歴テーブル),
// merged by 更新予約コード.
int YoyakuKoushinCollect(shell::Common& c, const QDate& date);
// Cancelled reservations (予約キャンセルテーブル), merged by 予約コード.
int YoyakuCancelCollect(shell::Common& c, const QDate& date);
// Treatment lines (予約施術) of the reservations from the run date on.
int YoyakuSejyutuCollect(shell::Common& c, const QDate& date);
// Closed days (定休日登録テーブル) from the run date on.
int TeikyuCollect(shell::Common& c, const QDate& date);
// Web blocked days (WEB予約禁止日テーブル) from the run date on.
int WebNGDayollect(shell::Common& c, const QDate& date);

}  // namespace reservations
