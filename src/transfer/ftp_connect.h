#pragma once
// The FTP connection test of the sender.

#include "shell/common.h"

#include <QString>
#include <optional>

namespace ftp { class McWinFTP; }

namespace transfer {

// Opens a passive session on host with the account (the object's port as it
// stands) and closes it again. True when the session could be opened, false
// when not; empty (std::nullopt, taken as false) after an error, which is
// logged with "(FtpConnect):".
std::optional<bool> FtpConnect(shell::Common& c, ftp::McWinFTP& ftp, const QString& host,
                               const QString& user, const QString& password);

}  // namespace transfer
