#pragma once
// Process services: the running processes (read from /proc), ending one,
// starting a program and waiting for it, the host and user names.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace sys {

// Exit code reported for a process that is still running (STILL_ACTIVE).
inline constexpr std::int32_t kStillActive = 259;

struct ProcessEntry {
  std::int64_t pid = 0;
  QString caption;  // file name of the process's executable
};

// The running processes in ascending id order. Processes whose executable
// cannot be read (another user's, or gone meanwhile) are left out.
std::vector<ProcessEntry> RunningProcesses();

// Ends the process at once with SIGKILL; does not wait for it. False (with
// the reason in *why) when the signal could not be sent.
bool KillProcess(std::int64_t pid, QString* why = nullptr);

// The window modes a caller may ask for: 0 hidden, 2 minimised, 3 maximised,
// 4 shown without activation, 6 minimised without activation; anything else
// is 1 (normal). Programs here have no such mode; it is kept for the record.
int WindowModeFor(int show);

// Splits a command line into the program and its arguments: blanks separate,
// double quotes group (three quotes in a row stand for one quote).
QStringList SplitCommandLine(const QString& commandLine);

struct RunRequest {
  QString commandLine;
  int windowMode = 1;      // from WindowModeFor; recorded, not applied
};

// Starts the command line and waits for it for at most `milliseconds`
// (0: not at all; negative: without limit). When milliseconds > 0 the process
// is killed at the end of the wait, whether or not it has ended. Returns the
// exit code read at the end of the wait: kStillActive for a process that was
// still running, 128 + the signal for one ended by a signal, -1 when the
// program could not be started.
std::int32_t RunWait(const RunRequest& request, std::int32_t milliseconds);

// Starts a program without waiting for it (its exit is collected in the
// background). False with the reason in *why when it could not be started.
bool StartDetached(const QString& program, const QStringList& arguments, QString* why = nullptr);

// Starts a program in the background with its standard input and outputs on
// /dev/null. The process id, or -1 (the reason in *why) when it could not be
// started. The caller collects it with CollectChild or EndChild.
std::int64_t SpawnQuiet(const QString& program, const QStringList& arguments,
                        QString* why = nullptr);
// True when the child has ended (its exit code, or 128 + the signal, in
// *code). block: wait for it.
bool CollectChild(std::int64_t pid, bool block, int* code);
// Ends a child that is still running (SIGTERM, then SIGKILL after a short
// grace) and collects it.
void EndChild(std::int64_t pid);

// Runs a program with its output captured, for at most timeoutMs. Returns
// its exit code; -1 when it could not be started; kStillActive when it was
// killed at the time-out.
std::int32_t RunCapture(const QString& program, const QStringList& arguments, int timeoutMs,
                        QByteArray* output, QString* why = nullptr);

// The host name ("" with the reason in *why after an error).
QString HostName(QString* why = nullptr);
// The name of the user this process runs as.
QString UserName(QString* why = nullptr);

}  // namespace sys
