#pragma once
// Test processes with a given executable name (a copy of sleep), ended when
// the test ends. Tests that start one named "PelmoCTI.exe" hold
// CtiProcessLock while it runs: the routine that ends that program takes the
// first one it finds on the machine, so two such tests running at once would
// end each other's. Header-only.

#include "platform/sys/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

 private:
  QTemporaryDir dir_;
  std::int64_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace tpt
