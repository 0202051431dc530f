/*
 * Checks that an FTP account can log in by opening a passive session on the caller's object and
 * closing it again, with three outcomes: opened, not opened, or an error that is logged.
 */
#include "transfer/ftp_connect.h"

#include "platform/ftp/mc_win_ftp.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

namespace transfer {

std::optional<bool> FtpConnect(shell::Common& c, ftp::McWinFTP& ftp, const QString& host,
                               const QString& user, const QString& password) {
  try {
    ftp.SetRemoteHost(host);
    ftp.SetUser(user);
    ftp.SetPassword(password);
    ftp.SetPassiveFlag(true);
    ftp.OpenSession();
    // A zero handle means no session, so there is nothing to close.
    if (ftp.hFTP() == 0) return false;
    ftp.CloseSession();
    return true;
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(FtpConnect):"), shell::CurrentErrorDescription());
    // Kept apart from false so the caller can tell an error from a refused connection.
    return std::nullopt;
  }
}

}  // namespace transfer
