#pragma once
// What the sender operations share: the store-side dialect and the
// head-office transaction of an upload that replaces rows.

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "shell/common.h"

#include <QString>
#include <functional>

namespace staff_cash::detail {

// Runs body between BeginTrans and CommitTrans on cnHead. An error rolls the
// transaction back and then calls onError (inside the handler, so that
// shell::CurrentErrorDescription() describes the error); the result is -1.
// 0 after the commit.
int InHeadTransaction(shell::Common& c, const std::function<void()>& body,
                      const std::function<void()>& onError);

}  // namespace staff_cash::detail
