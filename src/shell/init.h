#pragma once
// Start-up: fills the program state once, when the window loads.

#include "shell/common.h"

#include <cstdint>

namespace shell {

// Cipher keys, configuration, store identity (through MsdeConnect), the
// store's row of 管理テーブル and its seven variables; cnLocal is closed
// again at the end. 0, or -1 when the store database did not open, when
// MsdeConnect failed, or after a logged error.
std::int32_t Init(Common& c);

}  // namespace shell
