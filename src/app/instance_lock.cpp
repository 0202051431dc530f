/*
 * Holds a non-blocking exclusive flock on a descriptor of the folder until Release or destruction.
 * Acquire always drops any lock it already holds first.
 */
#include "app/instance_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace app {

namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const QString& folder) {
  // Dropping the old descriptor first keeps repeated Acquire calls from leaking it.
  Release();
  reason_.clear();
  const QString dir = QDir::cleanPath(folder);
  const auto fail = [this](const QString& why) {
    reason_ = why;
    return Result::Failed;
  };

  // The folder itself, read-only: never what a link in its place points to,
  // and never a FIFO or device, which O_DIRECTORY refuses before opening.
  const int fd = ::open(QFile::encodeName(dir).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // ELOOP comes from O_NOFOLLOW on a link, and ENOTDIR from O_DIRECTORY.
    if (error == ELOOP || error == ENOTDIR) return fail(QStringLiteral("%1 はフォルダではありません").arg(dir));
    return fail(QStringLiteral("%1 を開けません (%2)").arg(dir, SystemError(error)));
  }

  int rc;
  // flock is retried when a signal interrupts it.
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    // The descriptor is already closed on both paths, so Busy and Failed leave nothing open.
    if (error == EWOULDBLOCK) return Result::Busy;
    return fail(QStringLiteral("%1 をロックできません (%2)").arg(dir, SystemError(error)));
  }
  fd_ = fd;
  return Result::Taken;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace app
