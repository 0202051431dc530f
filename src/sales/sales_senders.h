#pragma once
// The sales operations of the cyclic sender.

#include "shell/common.h"

#include <QDate>
#include <optional>
#include <span>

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

namespace sales {

std::optional<int> TantoTblCollect(shell::Common& c, const QDate& date);

}  // namespace sales

// The deleted-sales upload and the point pull of the sales sender.
//
// OldDataDel sends the store's unsent deletions (売上削除テーブル rows whose
// WEB送信日 is Null): for each it deletes the slip and its lines at the head
// office and takes the slip's points off the customer's balance there (one
// head-office transaction, committed before the deletion is marked as sent
// with today's date). It returns 0 when it has gone through all of them.
// Errors: the first error is logged ("(OldDataDel):") and the failed work
// runs once more (a deletion's head-office work from its slip read); from
// then on error handling is off, so that retry's failure and any later
// error leave OldDataDel as an exception (db::DbError, shell::AppError) to
// its caller.
//
// PointGet copies each store customer's head-office point balance
// (ポイント累計.累計ポイント, found by 顧客コード alone) into the customer's
// CORVENポイント, 累計ポイント and 買上ポイント. 0 when done or when there is
// nothing to do (also for an empty StoreCode), -1 after an error, whose line
// has been logged.

namespace sales {

int OldDataDel(shell::Common& c);
int PointGet(shell::Common& c);

}  // namespace sales

// Repairs of the store's sales data that clear the slip's sent mark
// (売上テーブル.WEB送信日) so that the mended slips are sent again.
//
// OldUriTaxEdit recomputes the consumption tax of every line of each slip
// that has a line without tax (and with a tax class), counts the lines per
// product class into the header (g1 to s2), and clears the sent mark; a
// slip's lines and header are written in one store transaction. At most 100
// slips a call. True when done, false after an error (logged), no value when
// the slips to mend cannot be read.
//
// TantoshaTbl_Check gives the work steps dated 1900/01/01 the day of their
// slip code and clears the sent mark of every slip sold that day, both in
// one store transaction per slip code. A slip code that gives no day ends it
// with its error line.

namespace sales {

std::optional<bool> OldUriTaxEdit(shell::Common& c);
void TantoshaTbl_Check(shell::Common& c);

}  // namespace sales

// The daily totals upload: the store's 日次集計テーブル row of a day becomes
// the store's day row of the head office's 日次集計テーブル (inserted, or
// updated with the aggregation-flag rule), the head office's approval time is
// stamped once when the store's day has been approved, and the day count
// check (DataSendCheck) follows.

namespace sales {

// How the upload writes one head-office column.
enum class UploadForm : std::uint8_t {
  StoreCode,  // StoreCode, quoted
  Day,        // the day yyyy/mm/dd, quoted
  Now,        // getdate()
  Number,     // bare; 0 when Null (form B0)
  Flag,       // quoted; NULL when Null (form T); the update applies the 集計FLG rule
  Text,       // quoted; '' when Null (form A)
  TextNull,   // quoted; NULL when Null (form T)
  CountText,  // quoted; '0' when Null
  Money,      // CAST(v as money); 0 when Null (form MV)
  MoneyCast,  // CAST(v as money); CAST(0 as money) when Null (form M0)
  Staff,      // StaffCodeCnv, quoted; NULL when Null (form K)
  HandSend,   // the local time, quoted, when sent by hand on the processing day; else NULL
};

enum class UploadGroup : std::uint8_t {
  Fixed,
  Store,     // left out when CompanyTag is "QUILLOR"
  Approval,  // 承認日時 group: both sides have 承認日時
  Refund,    // 他店チェック返金 group: both sides have 他店チェック返金
};

struct UploadColumn {
  const char* head;    // head-office 日次集計テーブル column
  const char* source;  // store 日次集計テーブル column; nullptr: none
  UploadForm form;
  UploadGroup group;
  int updatePlace;     // place in the update (the insert follows the table)
  const char* assign;  // the update's assignment up to the value
};

// The 40 columns in the order of the insert.
std::span<const UploadColumn> DailyUploadColumns();

// 0 when done (also for a day the store has no row of), -1 after an error,
// whose line has been logged; the count check then does not run.
int NichijiCollect(shell::Common& c, const QDate& date);

}  // namespace sales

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

namespace sales {

int DataSendCheck(shell::Common& c, const QDate& date);
void OrvaskCehck(shell::Common& c, const QDate& date);

}  // namespace sales
