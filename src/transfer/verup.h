#pragma once
// Version-up of the sibling programs: replaces their executables in the
// program's folder with signed builds from the FTP server when the version-up
// database asks for it for this store and host, and records the installed
// versions there. With the process services it uses.

#include "shell/common.h"

#include <QString>
#include <cstdint>

namespace ftp { class McWinFTP; }

namespace transfer {

// The whole version-up. kind "INIT" leaves Tideprime alone, "MAIN" Tidehall.
// Every downloaded program must carry a valid Ed25519 signature (the remote
// file with ".sig" appended) under the deployment's SignaturePublicKey;
// without one nothing is replaced and its flag stays "1". Ends with cnHead
// closed. Errors are logged ("VerUpTreat:" + description + status text).
void VerUpTreat(shell::Common& c, ftp::McWinFTP& ftp, const QString& kind);

// The update flag of the program of kind code "1" (Tideprime), "2"
// (Tidehall), "3" (Tidepost) or "4" (PelmoCTI) for this store and host: "0"
// without a row or for Null; "" after an error (logged). Leaves cnHead open
// on the version-up database.
QString VerUpKanriCheck(shell::Common& c, const QString& kind);

// The computer (host) name; "" after an error (logged).
QString PcNameGet(shell::Common& c);
// The name of the user the program runs as; "" after an error (logged).
QString LoginNm(shell::Common& c);

// Ends the first running process whose executable is named "PelmoCTI.exe"
// (case-sensitive) with SIGKILL, without waiting. True when one was ended.
bool ExeWakeEnd(shell::Common& c);

// Starts the command line and waits up to milliseconds (0: no wait;
// negative: no limit); with milliseconds > 0 the process is killed at the end
// of the wait. The exit code read then: 259 while it was still running, -1
// when it could not be started. The show mode is recorded, not applied.
std::int32_t ExeRunWait(const QString& commandLine, std::int32_t show, std::int32_t milliseconds);

}  // namespace transfer
