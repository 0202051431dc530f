#pragma once
// The daily totals upload: the store's 日次集計テーブル row of a day becomes
// the store's day row of the head office's 日次集計テーブル (inserted, or
// updated with the aggregation-flag rule), the head office's approval time is
// stamped once when the store's day has been approved, and the day count
// check (DataSendCheck) follows.

#include "shell/common.h"

#include <QDate>
#include <span>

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
