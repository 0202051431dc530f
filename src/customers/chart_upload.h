#pragma once
// Uploads of customer-side records to the head office: the day's response
// counts per visit motive (HankyoCollect), the customer chart entries
// (Mirone_Karute) and the customers' categories (Mirone_Brimwell).

#include "shell/common.h"

#include <QDate>
#include <cstdint>

namespace customers {

// Replaces the head office's responses of the store and day with the
// store file's, in one head-office transaction. 0 when done; -1 after an
// error (logged with "(HankyoCollect):"; the head office is left as it was).
std::int16_t HankyoCollect(shell::Common& c, const QDate& day);

// Inserts or updates the head office's chart entries from the store's: with
// an empty mode those of the reservation day, else all. An error is logged
// with "(Mirone_Karute):" and ends it; entries sent before it stay sent.
void Mirone_Karute(shell::Common& c, const QDate& day, const QString& mode);

// Copies the category of every store customer that has one to the head
// office's customer of the same code (never inserts). An error is logged
// with "(Mirone_Brimwell):" and ends it.
void Mirone_Brimwell(shell::Common& c);

}  // namespace customers
