#pragma once
// The prepaid-card uploads of the cyclic sender. Nothing in the restore run
// calls them; a caller invokes them with cnHead and the store side open.

#include "shell/common.h"

#include <QDate>
#include <QString>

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
