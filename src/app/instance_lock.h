#pragma once
// The single-instance test: an advisory lock (flock) on a file named after
// the program file, in a folder that only the operator's account can write
// (its runtime folder), so that no other account can plant a file or link
// there that lets a second copy run. The system drops the lock when the
// process ends, however it ends, so a crash leaves nothing stale behind.

#include <QString>

namespace app {

class InstanceLock {
 public:
  enum class Result { Taken, Busy, Failed };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The folder of the lock files: the user's runtime folder
  // ($XDG_RUNTIME_DIR) where there is one, else /tmp/tidepostpro-<uid>.
  static QString DefaultFolder();

  // Takes the lock <folder>/<programName>.lock without waiting. The folder
  // is made (mode 700) when it is missing; it must belong to this user and
  // be writable by no one else. Busy when another process (or another lock
  // object) holds the lock; Failed, with Reason(), when it cannot be taken
  // safely: the program must not run then either.
  Result Acquire(const QString& folder, const QString& programName);
  bool Held() const { return fd_ >= 0; }
  // Why the last Acquire failed.
  QString Reason() const { return reason_; }
  void Release();

 private:
  int fd_ = -1;
  QString reason_;
};

}  // namespace app
