#pragma once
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

#include "shell/common.h"

namespace corrections {

int DORBITblEdit(shell::Common& c);
void DataUpadte(shell::Common& c);

}  // namespace corrections
