// The single-instance lock: taken once, in a folder only this user can
// write; any other place is refused with its reason, never run without.

#include "app/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using app::InstanceLock;
using Result = InstanceLock::Result;

namespace {

const QString kName = QStringLiteral("TidepostPro");

TEST(InstanceLock, OneHolderAtATimeInAFolderItMakesPrivate) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("run"));  // missing: made 700
  InstanceLock first;
  ASSERT_EQ(first.Acquire(folder, kName), Result::Taken) << first.Reason().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/TidepostPro.lock")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  InstanceLock second;
  EXPECT_EQ(second.Acquire(folder, kName), Result::Busy);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(folder, kName), Result::Taken);
}

// Places another account could have prepared: each fails, naming the place.
TEST(InstanceLock, UnsafePlacesAreRefusedWithTheReason) {
  QTemporaryDir tmp;
  const QString good = tmp.filePath(QStringLiteral("good"));
  ASSERT_TRUE(QDir().mkpath(good));
  struct Case {
    const char* what;
    std::function<QString()> prepare;  // gives the folder to use
    const char* reason;
  };
  const Case cases[] = {
      {"a folder everyone can write",
       [&] {
         const QString f = tmp.filePath(QStringLiteral("open"));
         QDir().mkpath(f);
         ::chmod(QFile::encodeName(f).constData(), 0777);
         return f;
       },
       "他のユーザーも書き込めます"},
      {"a link in place of the folder",
       [&] {
         const QString f = tmp.filePath(QStringLiteral("link"));
         QFile::link(good, f);
         return f;
       },
       "フォルダではありません"},
      {"a file in place of the folder",
       [&] {
         const QString f = tmp.filePath(QStringLiteral("file"));
         QFile(f).open(QIODevice::WriteOnly);
         return f;
       },
       "フォルダではありません"},
      {"a link in place of the lock file",
       [&] {
         const QString f = tmp.filePath(QStringLiteral("planted"));
         QDir().mkpath(f);
         ::chmod(QFile::encodeName(f).constData(), 0700);
         QFile::link(good + QStringLiteral("/elsewhere"), f + QStringLiteral("/TidepostPro.lock"));
         return f;
       },
       "TidepostPro.lock"},
      {"a folder that cannot be made",
       [&] { return tmp.filePath(QStringLiteral("missing/run")); },
       "を作れません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = c.prepare();
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(folder, kName), Result::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(lock.Reason().contains(QString::fromUtf8(c.reason))) << lock.Reason().toStdString();
    EXPECT_TRUE(lock.Reason().contains(folder)) << lock.Reason().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(good + QStringLiteral("/elsewhere")));
}

// Another account's folder (only root can make one to try).
TEST(InstanceLock, AFolderOfAnotherAccountIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("theirs"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire(folder, kName), Result::Failed);
  EXPECT_TRUE(lock.Reason().contains(QStringLiteral("所有者"))) << lock.Reason().toStdString();
}

TEST(InstanceLock, TheDefaultPlaceIsTheRuntimeFolder) {
  QTemporaryDir tmp;
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path()));
  EXPECT_EQ(InstanceLock::DefaultFolder(), QDir::cleanPath(tmp.path()));
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLock::DefaultFolder(), QStringLiteral("/tmp/tidepostpro-%1").arg(::geteuid()));
  if (had) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
