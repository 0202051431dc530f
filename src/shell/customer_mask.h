#pragma once
// Masking of the customers' personal data in the store database file, so that
// the file can be handed on without revealing who the customers are.

#include "shell/common.h"

namespace shell {

// Overwrites addresses, telephone numbers, e-mail addresses, workplace data,
// birth dates and the names and birth dates of family members 1 to 4 of every
// row of 顧客マスタ with placeholders (Null values stay Null), on a connection
// of its own to the store database file. True when every customer was done,
// and also when the file could not be opened (MdbConnect_pwd logged why);
// false after an error, logged with "(KokyakuEdit):".
bool KokyakuEdit(Common& c);

}  // namespace shell
