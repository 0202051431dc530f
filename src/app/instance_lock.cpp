#include "app/instance_lock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor when it goes out of scope, unless taken.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Take() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Why a folder or file may not hold the lock; empty when it may: it must be
// this user's and writable by no one else.
QString Unsafe(const struct stat& st, const QString& path) {
  if (st.st_uid != ::geteuid()) return QStringLiteral("%1 の所有者が別のユーザーです").arg(path);
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("%1 は他のユーザーも書き込めます").arg(path);
  return QString();
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

QString InstanceLock::DefaultFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) return QDir::cleanPath(runtime);
  return QStringLiteral("/tmp/tidepostpro-%1").arg(::geteuid());
}

InstanceLock::Result InstanceLock::Acquire(const QString& folder, const QString& programName) {
  Release();
  reason_.clear();
  const QString dir = QDir::cleanPath(folder);
  const QString path = dir + QLatin1Char('/') + programName + QStringLiteral(".lock");
  const auto fail = [this](const QString& why) {
    reason_ = why;
    return Result::Failed;
  };

  const QByteArray nativeDir = QFile::encodeName(dir);
  if (::mkdir(nativeDir.constData(), 0700) != 0 && errno != EEXIST)
    return fail(QStringLiteral("%1 を作れません (%2)").arg(dir, SystemError(errno)));
  // The folder itself, never what a link in its place points to.
  Descriptor folderFd(::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folderFd.Get() < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) return fail(QStringLiteral("%1 はフォルダではありません").arg(dir));
    return fail(QStringLiteral("%1 を開けません (%2)").arg(dir, SystemError(error)));
  }
  struct stat st {};
  if (::fstat(folderFd.Get(), &st) != 0) return fail(QStringLiteral("%1 を調べられません (%2)").arg(dir, SystemError(errno)));
  if (const QString why = Unsafe(st, dir); !why.isEmpty()) return fail(why);

  const QByteArray name = QFile::encodeName(programName + QStringLiteral(".lock"));
  Descriptor file(::openat(folderFd.Get(), name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (file.Get() < 0) return fail(QStringLiteral("%1 を開けません (%2)").arg(path, SystemError(errno)));
  if (::fstat(file.Get(), &st) != 0) return fail(QStringLiteral("%1 を調べられません (%2)").arg(path, SystemError(errno)));
  if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("%1 は通常のファイルではありません").arg(path));
  if (const QString why = Unsafe(st, path); !why.isEmpty()) return fail(why);

  int rc;
  do {
    rc = ::flock(file.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return Result::Busy;
    return fail(QStringLiteral("%1 をロックできません (%2)").arg(path, SystemError(errno)));
  }
  fd_ = file.Take();
  return Result::Taken;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace app
