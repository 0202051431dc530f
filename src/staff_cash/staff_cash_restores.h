#pragma once
// The restore steps of attendance, shifts, payouts, the drawer log, flyer
// distributions and the six cash tables: each copies the store's rows of the
// head office for the window that begins on the restore date back into the
// store database. The restore sequence writes each step's status text and
// start line; the steps write their end line (step 24 its status text).
//
// Merging steps (attendance, shifts, distributions) update a store row found
// by its key and insert a missing one; they delete nothing, and what they
// wrote before an error stays written.
//
// Replacing steps (payouts, the drawer log, the cash tables) delete the
// store's rows of the window and insert the head office's. The delete, the
// head-office read and the inserts run in one transaction on the connection
// the step writes. The first statement of the step that fails is logged and
// run once more; when that succeeds the step goes on (and returns 0 when it
// completes). When it fails again, or a later statement fails, the
// transaction is rolled back, so the store keeps its rows as they were, and
// the step returns -1. No error leaves a step.

#include "shell/common.h"

#include <QDate>

namespace staff_cash {

// Step 13: 勤怠テーブル. 0 when done, -1 after a logged error.
int KintaiCollect(shell::Common& c, const QDate& date);
// Step 14: 勤怠テーブル_シフト. 0 when done, -1 after a logged error.
int KintaiShiftCollect(shell::Common& c, const QDate& date);

// Step 18: 払出テーブル (replacing, on the store database).
int HaraDataCollect(shell::Common& c, const QDate& date);
// Step 19: ドロアオープン履歴テーブル (replacing, always on the store
// database file cnLocal).
int DoroaRirekiCollect(shell::Common& c, const QDate& date);

// Step 21: 配布登録テーブル. No result: an error is logged and ends the step;
// either database without the table makes it do nothing at all.
void HaifuCollect(shell::Common& c, const QDate& date);

// Steps 22 to 27: the cash tables (replacing). 0 when done, also when either
// database lacks the table (then nothing is touched or logged); -1 after a
// logged error.
int GinkoZankinCollect(shell::Common& c, const QDate& date);          // 銀行入金額テーブル
int RejiTuriZankinCollect(shell::Common& c, const QDate& date);       // レジつり銭準備金テーブル
int TodayLastRejiZankinCollect(shell::Common& c, const QDate& date);  // 当日最終レジ金テーブル
int NyusyukinZankinCollect(shell::Common& c, const QDate& date);      // 入出金現金計算テーブル
int MotokinKanriCollect(shell::Common& c, const QDate& date);         // 元金管理テーブル
int ShimeKanryoCollect(shell::Common& c, const QDate& date);          // 締め完了テーブル

}  // namespace staff_cash
