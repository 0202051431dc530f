#pragma once
// The staff, attendance and ledger operations of the cyclic sender. Nothing
// in the restore run calls them; a caller invokes them with cnHead and the
// store side open (cnStore when StoreSqlAddress is set, else cnLocal). Each
// logs its error line with its tag; those with a result return 0 when done
// or skipped and -1 after a logged error.
//
// The uploads that delete head-office rows and write their replacement
// (TenStaffCollect2, ShinDataCollect's upload, FMRCollect, KaMstCollect,
// KoguchiCollect, MaekinCollect) run their head-office writes in one
// transaction on cnHead: after an error it is rolled back before the error
// line is written, so the head office keeps what it had. The BELIS
// staff-number fix-up, which can safely run again, runs after the commit.

#include "shell/common.h"

#include <QDate>
#include <QString>

namespace staff_cash {

// 店舗従業者テーブル: the store's active staff inserted or updated, leavers
// deleted.
int TenStaffCollect(shell::Common& c);
// 店舗従業者履歴テーブル: the store's rows replaced by its whole staff list.
int TenStaffCollect2(shell::Common& c);

// The head office's future attendance rows of this store that the store no
// longer has are deleted.
void KintaiMiraiDel(shell::Common& c);
// The store's standard working-time pattern '0' (11:30 to 20:30, in use).
void KintaiKijyun_CHK(shell::Common& c);

// 月進捗管理テーブル from the month of date on: down to the store when the
// head office distributes the targets (目標配信FLG "1"), else up.
int ShinDataCollect(shell::Common& c, const QDate& date);

// 月別FMR集計テーブル of this month and the two before it, per staff member.
int FMRCollect(shell::Common& c);

// The fiscal year whose figures KaMstCollect sends: twelve months from
// (firstYear, firstMonth); previous when the KAMO_ZEN columns hold them.
struct FiscalWindow {
  int firstYear = 0;
  int firstMonth = 1;
  bool previous = false;
  // The i-th month (0 to 11) as yyyyMM, and its calendar month.
  QString Month(int i) const;
  int CalendarMonth(int i) const;
};
// closingMonth: 決算月 (1 to 12); day: the date sent; yearStart: 年度開始日.
FiscalWindow KaMstWindow(int closingMonth, const QDate& day, const QDate& yearStart);

// 損益売上テーブル and 損益支出テーブル of one fiscal year from 科目マスタ.
// An empty date is replaced by the current date and time (here too).
int KaMstCollect(shell::Common& c, QString& date);

// 月在籍従業者テーブル of the date's month, unless the head office edited its
// row by hand. 0 also when the store has no row of the month.
int MMemDataCollect(shell::Common& c, const QDate& date);

// The day's 小口管理テーブル and 前金入出金履歴テーブル, read from the store
// database file whatever the store side is, replacing the head office's rows
// of the store and day.
int KoguchiCollect(shell::Common& c, const QDate& day);
int MaekinCollect(shell::Common& c, const QDate& day);
// 掛売登録テーブル: the unsent credit sales inserted or overwritten at the head
// office and marked sent; then the head office's credit sales of day that the
// store no longer has are deleted. 0 also when either side lacks the table.
int KakeuriCollect(shell::Common& c, const QDate& day);

// The store's 従業者マスタ (in the store database file) from the head office:
// 社員番号 from 社員番号変換テーブル, 性別 from the head office's staff master
// (0 without the column on either side).
int StaffNoCollect(shell::Common& c);
int StaffSexSet(shell::Common& c);

}  // namespace staff_cash
