#pragma once
// The head-office change and correction queues, check answers and one-off
// corrections of the cyclic sender.

#include "shell/common.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The head office's change queues of single fields and codes:
//  - DORBITblEdit: guest counts, line staff, nominated staff and item codes of
//    the store's slips (in the store and in the store's head-office rows), and
//    customers to remove from the store; 0 when done, -1 after an error.
//  - DataUpadte: the slip's main staff, the line staff, customer codes (a
//    chain-wide queue), item codes of the sales, catalogue and set data, and
//    item codes of the reservation data.
// Each applied row is marked at the head office; the first error ends the
// call with one log line and leaves the row pending. The window processes
// its messages after each row.

namespace corrections {

int DORBITblEdit(shell::Common& c);
void DataUpadte(shell::Common& c);

}  // namespace corrections

// Answers to the head office's check requests:
//  - GishoChk: whether the store's catalogue has each requested item;
//  - GishoDelChk: deletes each requested item from the store's catalogue;
//  - GishoChk_ZOL: bars ordering of each requested item and clears its classes;
//  - kokyakuChk_ZOL: writes the chain-wide customer-name corrections into the
//    store's customer master and appends the store to each correction's list,
//    stopping when the head office sets 処理中テーブル.停止 to "1".
// Answers are "○" and "×". An error ends the operation with one log line.

namespace corrections {

void GishoChk(shell::Common& c);
void GishoDelChk(shell::Common& c);
void GishoChk_ZOL(shell::Common& c);
void kokyakuChk_ZOL(shell::Common& c);

}  // namespace corrections

// The staff re-attribution jobs of 2011: each job turns a list of the source
// staff member's days into days off and hands the source's sales of given
// days over to other staff members (the targets), then ticks its column of
// the head office's ZOL_20121128 row for the store.
//
// ZOL_sagyo runs job 1, whose data the program carries, and, when job 1 has
// done its work, jobs 2 to 8 (ZOL_sagyo2 to ZOL_sagyo8). Jobs 2 to 8 carry no
// data of their own: each reads its entry from the job-data file supplied
// with the deployment (ZOL_sagyo.ini in the program's folder; see README).
// An entry is checked before any statement runs; a job without a valid entry
// logs why and does nothing.

namespace corrections {

struct JobTarget {
  QString staffNo;        // 社員番号, 13 digits
  QStringList slipDays;   // yyyyMMdd
};

struct StaffJob {
  int number = 0;          // 1 to 8
  QString source;          // 社員番号, 13 digits
  QStringList daysOff;     // yyyy/MM/dd
  std::vector<JobTarget> targets;
};

// The data of job 1.
StaffJob JobOne();

// The file of the data of jobs 2 to 8.
QString JobDataFile(const shell::Common& c);

// Reads and checks the entry of job (2 to 8) from the job-data file. Gives the
// job, or none with the reason in reason.
std::optional<StaffJob> ReadJob(const QString& file, int job, QString& reason);

// Checks a job against the sizes of its number; empty when sound.
QString CheckJob(const StaffJob& job);

// Runs one job; false after an error (logged, tick not written).
bool RunJob(shell::Common& c, const StaffJob& job);

void ZOL_sagyo(shell::Common& c);

}  // namespace corrections

// One-off corrections of store data for particular customer companies:
//  - HachuKinshi_DORBI: bars ordering of retail goods without a product class,
//    once per store (recorded in the head office's 発注禁止確認テーブル);
//  - BeforeGicdUpdate_DORBI: clears FLG, 棚卸区分 and 商品区分 of the items
//    30036 to 30040 and 60036 to 60040;
//  - ZOL_Haraidashi_Up: on the head office's request (ZOL払出クリア), books the
//    clearing payout of 2012/10/31 that pays the last drawer balance out, and
//    reports the amount; a slip already booked is reported, not booked again;
//  - PriJituUpdate_DORBI: fills 実売上金額 of prepaid movements from the
//    prepaid amount of their slips.
// An error ends the operation with one log line.

namespace corrections {

void HachuKinshi_DORBI(shell::Common& c);
void BeforeGicdUpdate_DORBI(shell::Common& c);
void ZOL_Haraidashi_Up(shell::Common& c);
void PriJituUpdate_DORBI(shell::Common& c);

}  // namespace corrections

// UriageUpdate_DORBI: applies the head office's slip and prepaid corrections
// of this store (売上修正テーブル, 売上明細修正テーブル, プリペイド修正テーブル,
// プリペイド技術明細修正テーブル, プリペイド履歴修正テーブル, in this order) to
// the store database, replacing each corrected record whole, and marks each
// applied row 更新結果 = '2'. The look-up, delete and insert of one record run
// in one transaction on the store database; the mark follows the commit. The
// first error ends the call with one log line; the failing row stays pending.

namespace corrections {

void UriageUpdate_DORBI(shell::Common& c);

}  // namespace corrections
