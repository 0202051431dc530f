#pragma once
// Test processes with a given executable name (a copy of sleep), ended when
// the test ends. Tests that start one named "PelmoCTI.exe" hold
// CtiProcessLock while it runs: the routine that ends that program takes the
// first one it finds on the machine, so two such tests running at once would
// end each other's, and a test must not run while such a program that no test
// started is running. Header-only.

#include "platform/sys/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tpt {

class CtiProcessLock {
 public:
  CtiProcessLock() {
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tidepost-test-pelmocti.lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~CtiProcessLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // True when a program of that name runs that no test started (every test
  // starts its own while holding the lock); a test must then not go on, or
  // it would end that program.
  static bool OtherCtiRunning() {
    for (const sys::ProcessEntry& e : sys::RunningProcesses())
      if (e.caption == QStringLiteral("PelmoCTI.exe")) return true;
    return false;
  }
  CtiProcessLock(const CtiProcessLock&) = delete;
  CtiProcessLock& operator=(const CtiProcessLock&) = delete;

 private:
  int fd_ = -1;
};

// A process whose executable is called name, sleeping for half a minute.
class NamedProcess {
 public:
  explicit NamedProcess(const QString& name) {
    const QString path = dir_.filePath(name);
    if (QFile::copy(QStringLiteral("/bin/sleep"), path))
      pid_ = sys::SpawnQuiet(path, {QStringLiteral("30")});
  }
  ~NamedProcess() {
    if (pid_ > 0 && !ended_) sys::EndChild(pid_);
  }
  NamedProcess(const NamedProcess&) = delete;
  NamedProcess& operator=(const NamedProcess&) = delete;

  std::int64_t Pid() const { return pid_; }
  // Waits for the end when wait is set; the exit code, or none while running.
  bool Ended(bool wait, int* code) {
    if (!ended_) ended_ = sys::CollectChild(pid_, wait, code);
    return ended_;
  }
  // Waits at most ms for the end (a process that was not ended does not hold
  // the test for its half minute). True, with the exit code, once it ended.
  bool EndsWithin(int ms, int* code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Ended(false, code)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  QTemporaryDir dir_;
  std::int64_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace tpt
