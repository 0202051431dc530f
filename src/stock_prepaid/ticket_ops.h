#pragma once
// The ticket data upload of the cyclic sender. Nothing in the restore run
// calls it; a caller invokes it with cnHead and the store side open.

#include "shell/common.h"

#include <QDate>

namespace stock_prepaid {

// One day of ticket sales (with their lines), purchases, uses and refunds:
// the head office's rows of the day that the store no longer has are deleted,
// the store's rows inserted or overwritten, then the BELIS staff-number
// fix-up on the sales' seller and cashier. Refunds take part when
// Hensu90001 is "1" or "2" and the company is not KALDEN. 0 when done, -1
// after a logged error.
int TicketDataCollect(shell::Common& c, const QDate& day);

}  // namespace stock_prepaid
