#include "app/instance_lock.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// Opens the lock file read-only (a lock needs no write access), creating it
// readable by everyone. An existing file is opened without O_CREAT, which
// protected sticky folders refuse for files of other users.
int OpenLockFile(const QByteArray& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);  // whatever the umask, others must be able to open it
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

QString InstanceLock::DefaultFolder() {
  const QFileInfo runLock(QStringLiteral("/run/lock"));
  if (runLock.isDir() && runLock.isWritable()) return runLock.filePath();
  return QStringLiteral("/tmp");
}

bool InstanceLock::Acquire(const QString& folder, const QString& programName) {
  Release();
  const QByteArray path = (folder + QLatin1Char('/') + programName + QStringLiteral(".lock")).toLocal8Bit();
  const int fd = OpenLockFile(path);
  if (fd < 0) return true;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace app
