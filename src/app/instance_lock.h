#pragma once
// The single-instance test: an advisory lock (flock) on the program's own
// folder, opened read-only. There is no lock file that anyone could plant,
// replace or fill in beforehand, and nothing in the environment decides where
// the lock is: every copy started from one program folder, whichever account
// or session starts it, meets the same lock. The system drops the lock when
// the process ends, however it ends, so a crash leaves nothing stale behind.

#include <QString>

namespace app {

class InstanceLock {
 public:
  enum class Result { Taken, Busy, Failed };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Locks the folder (the program's folder) without waiting. Busy when
  // another process (or another lock object) holds it; Failed, with
  // Reason(), when the folder cannot be opened as a folder (a link or
  // anything else in its place is refused, never followed or waited on): the
  // program must not run then either.
  Result Acquire(const QString& folder);
  bool Held() const { return fd_ >= 0; }
  // Why the last Acquire failed.
  QString Reason() const { return reason_; }
  void Release();

 private:
  int fd_ = -1;
  QString reason_;
};

}  // namespace app
