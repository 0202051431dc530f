// The single-instance lock on the program's folder: taken once, leaving
// nothing in the folder; anything but a folder in its place is refused with
// its reason at once, never followed or waited on.

#include "app/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using app::InstanceLock;
using Result = InstanceLock::Result;

namespace {

TEST(InstanceLock, OneHolderAtATimeAndNothingWrittenInTheFolder) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("prog"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // Others may write the folder: there is no file for them to plant.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  InstanceLock first;
  ASSERT_EQ(first.Acquire(folder), Result::Taken) << first.Reason().toStdString();
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());

  // A second holder, also by another path to the same folder.
  InstanceLock second;
  EXPECT_EQ(second.Acquire(folder), Result::Busy);
  EXPECT_EQ(second.Acquire(tmp.path() + QStringLiteral("/./prog/")), Result::Busy);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(folder), Result::Taken);
}

// Each fails at once, naming the place; none is followed or opened.
TEST(InstanceLock, AnythingButAFolderIsRefusedWithTheReason) {
  QTemporaryDir tmp;
  const QString good = tmp.filePath(QStringLiteral("good"));
  ASSERT_TRUE(QDir().mkpath(good));
  struct Case {
    const char* what;
    std::function<QString()> prepare;  // gives the folder to use
    const char* reason;
  };
  const Case cases[] = {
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
      {"a FIFO in place of the folder",
       [&] {
         const QString f = tmp.filePath(QStringLiteral("fifo"));
         ::mkfifo(QFile::encodeName(f).constData(), 0666);
         return f;
       },
       "フォルダではありません"},
      {"a missing folder", [&] { return tmp.filePath(QStringLiteral("missing")); }, "を開けません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = c.prepare();
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(folder), Result::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(lock.Reason().contains(QString::fromUtf8(c.reason))) << lock.Reason().toStdString();
    EXPECT_TRUE(lock.Reason().contains(folder)) << lock.Reason().toStdString();
  }
  // The link's target was not locked.
  InstanceLock target;
  EXPECT_EQ(target.Acquire(good), Result::Taken);
}

}  // namespace
