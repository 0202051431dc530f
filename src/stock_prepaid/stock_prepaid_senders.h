#pragma once
// The stock, prepaid and ticket operations of the cyclic sender.

#include "shell/common.h"

#include <QDate>
#include <QString>

// The stock operations of the cyclic sender: stock slips and purchase orders.
// Nothing in the restore run calls them; a caller invokes them with cnHead
// and the store side open (cnStore when StoreSqlAddress is set, else
// cnLocal). Each logs one error line with its tag and returns 0 when done,
// -1 after a logged error.
//
// Codes: a store slip or order code of 7 characters is kept at the head
// office with "0000" in front (HeadSlipCode). A code read back from the head
// office is looked up on the store side as it stands and, when the store has
// nothing under it and it has that form, under its last seven characters.

namespace stock_prepaid {

// The head office's form of a store slip code: trimmed; a code of exactly
// 7 characters gets "0000" in front; any other length is kept.
QString HeadSlipCode(const QString& storeCode);
// The short store form that a head-office code may stand for: the last seven
// characters of an 11-character code beginning with "0000", else "".
QString ShortStoreCode(const QString& headCode);

// One day's stock slips of the store brought into line at the head office:
// arrivals, stock-in, stock-out and returns. The returns of the day are
// replaced whole, in one head-office transaction (a failure leaves the head
// office as it was).
int NyukaTblCollect(shell::Common& c, const QDate& day);
int NyukoTblCollect(shell::Common& c, const QDate& day);
int SyukoTblCollect(shell::Common& c, const QDate& day);
int HenpinTblCollect(shell::Common& c, const QDate& day);

// Purchase orders of one day: head-office approvals and quantity changes
// brought to the store, the store's orders sent unless approved. Each order
// sent replaces its head-office lines in one head-office transaction.
int HacyuTblCollect(shell::Common& c, const QDate& day);

// The stocktaking of one day (header and lines merged into the head office,
// the day's line count, lines the store no longer has removed).
int TanaTblCollect(shell::Common& c, const QDate& day);
// Every stocktaking day not yet sent, through TanaTblCollect; a day is marked
// sent only when its upload succeeded, so a failed day is offered again.
void TanaoroshiSaiso(shell::Common& c);
// The stock on hand of the catalogue items: "INIT" flags and sends every
// item (with the opening status and the day's 在庫件数), an empty mode sends
// the flagged items (nothing without the flag column), any other mode sends
// the flagged items, or every item without the flag column.
int ZaikoSend(shell::Common& c, const QString& mode);

// The store file's ticket masters lose the rows whose key the head office no
// longer has (four tables, compared independently).
int KESHIKOMI(shell::Common& c);
// The head office's list of the store's computers replaced by the store
// file's, in one head-office transaction.
int KoushinCollect(shell::Common& c);
// Every category gets FLG '1' and 表示順 999 where the table has both.
void GiBuMstUp(shell::Common& c);

}  // namespace stock_prepaid

// The prepaid-card uploads of the cyclic sender. Nothing in the restore run
// calls them; a caller invokes them with cnHead and the store side open.

namespace stock_prepaid {

// The store's prepaid movements of the day (of every day when mode is not
// empty) inserted or overwritten at the head office, the BELIS staff-number
// fix-up, and for the "ドルベナ本社" catalog the head office's pending
// corrections applied to the store and the day's item lines brought level;
// then the head office's movements of the day that the store no longer has
// are deleted. 0 when done, -1 after a logged error.
int PriHistCollect(shell::Common& c, const QDate& day, const QString& mode);

// All of the store's item lines re-sent to the "ドルベナ本社" catalog: the
// store's lines there replaced, in one head-office transaction, by its lines
// whose slip code begins with "2". 0 when done or skipped, -1 after a logged
// error (the head office then keeps what it had).
int PriGiMeiAll(shell::Common& c);

}  // namespace stock_prepaid

// The ticket data upload of the cyclic sender. Nothing in the restore run
// calls it; a caller invokes it with cnHead and the store side open.

namespace stock_prepaid {

// One day of ticket sales (with their lines), purchases, uses and refunds:
// the head office's rows of the day that the store no longer has are deleted,
// the store's rows inserted or overwritten, then the BELIS staff-number
// fix-up on the sales' seller and cashier. Refunds take part when
// Hensu90001 is "1" or "2" and the company is not KALDEN. 0 when done, -1
// after a logged error.
int TicketDataCollect(shell::Common& c, const QDate& day);

}  // namespace stock_prepaid
