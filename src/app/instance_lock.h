#pragma once
// The single-instance test: a machine-wide advisory lock (flock) on a file
// named after the program file. The system drops the lock when the process
// ends, however it ends, so a crash leaves nothing stale behind.

#include <QString>

namespace app {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The folder of the lock files: /run/lock, shared by every user of the
  // machine, or /tmp where that is missing.
  static QString DefaultFolder();

  // Takes the lock <folder>/<programName>.lock without waiting. False when
  // another process (or another lock object) holds it. A lock file that
  // cannot be opened at all does not stop the program: true, without a lock.
  bool Acquire(const QString& folder, const QString& programName);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace app
