#pragma once
// The restore run behind the restore button: the store is looked up in the
// directory, the head office and the store database file are opened, the
// cipher code is read and the restore sequence runs with today's date.

#include "app/restore_sequence.h"
#include "shell/common.h"

#include <QString>
#include <cstdint>

namespace app {

// The query of the head office's cipher code.
QString CipherCodeQuery();

// 0 when it came to its end (also when the directory, the head office or the
// store database was not available, and when the sequence stopped on an
// error: the connections are then closed), -1 after an error of its own,
// logged with "(CollectMain):", with the connections left as they were.
// When the sequence completes, it has asked the window to end the program and
// nothing further is done here. Every other end but one shows the notice of
// a run that did not complete (ShowStopNotice) before it returns: what
// stopped the run (start-up, the directory, the head office or the store
// database, the status file, the cipher code, or the step that was running)
// and the categories that had failed before it. A store that the directory
// answers it does not know ends the run without a word.
std::int32_t CollectMain(shell::Common& c, const StepTable& steps);

}  // namespace app
