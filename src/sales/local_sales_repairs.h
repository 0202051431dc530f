#pragma once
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

#include "shell/common.h"

#include <optional>

namespace sales {

std::optional<bool> OldUriTaxEdit(shell::Common& c);
void TantoshaTbl_Check(shell::Common& c);

}  // namespace sales
