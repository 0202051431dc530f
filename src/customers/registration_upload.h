#pragma once
// Upload of the store's membership registrations (会員登録マスタ) of one
// registration day that have not been sent: each is inserted into or
// updated in the head office's chain-wide table and marked as sent.

#include "shell/common.h"

#include <QDate>
#include <cstdint>

namespace customers {

// 0 when done (also with nothing to send); -1 after an error, logged with
// "(KariMemMstCollect):"; the registrations sent before it stay sent.
std::int16_t KariMemMstCollect(shell::Common& c, const QDate& day);

}  // namespace customers
