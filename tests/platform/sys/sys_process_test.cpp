/*
 * Exercises the process helpers on the host: RunWait's exit codes, time-outs and start failures,
 * show-mode mapping, command-line splitting, listing and killing by executable name, SpawnQuiet
 * with EndChild, RunCapture, and host and user names. The test that starts a program under the
 * name the ending routine looks for holds CtiProcessLock first.
 */
#include "platform/sys/process.h"

#include "platform/sys/sys_name_lock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Polls without waiting; CollectChild gives true once the child has ended and been collected, so
// false means still running.
bool Alive(std::int64_t pid) {
  int code = 0;
  return !sys::CollectChild(pid, false, &code);
}

TEST(SysProcess, RunWaitReturnsTheExitCodeOfAFinishedProgram) {
  // Negative time-outs such as -1 and -5 still yield the exit code of a program that ends.
  EXPECT_EQ(sys::RunWait({QStringLiteral("sh -c \"exit 7\""), 1}, -1), 7);
  EXPECT_EQ(sys::RunWait({QStringLiteral("sh -c \"exit 3\""), 2}, 5000), 3);
  EXPECT_EQ(sys::RunWait({QStringLiteral("true"), 0}, -5), 0);
}

TEST(SysProcess, RunWaitWithoutWaitReportsStillActiveAndLeavesTheProgramRunning) {
  QTemporaryDir dir;
  QString marker = dir.filePath(QStringLiteral("done"));
  auto t0 = Clock::now();
  // A time-out of 0 returns kStillActive at once, well before the 0.3 s sleep ends, and leaves the
  // program running, so it creates the marker within the 3 s loop below.
  EXPECT_EQ(sys::RunWait({QStringLiteral("sh -c \"sleep 0.3; touch '%1'\"").arg(marker), 1}, 0),
            sys::kStillActive);
  EXPECT_LT(MsSince(t0), 250);
  // Not terminated: it finishes its work.
  for (int i = 0; i < 300 && !QFile::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(QFile::exists(marker));
}

TEST(SysProcess, RunWaitTerminatesAtTheTimeOut) {
  QTemporaryDir dir;
  QString marker = dir.filePath(QStringLiteral("done"));
  auto t0 = Clock::now();
  // With a 100 ms time-out the call returns after about 100 ms and the program is ended: 500 ms
  // later, past its 0.4 s sleep, the marker still does not exist.
  EXPECT_EQ(sys::RunWait({QStringLiteral("sh -c \"sleep 0.4; touch '%1'\"").arg(marker), 1}, 100),
            sys::kStillActive);
  auto took = MsSince(t0);
  EXPECT_GE(took, 95);
  EXPECT_LT(took, 350);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(QFile::exists(marker));
}

TEST(SysProcess, RunWaitGivesMinusOneForAProgramThatCannotStart) {
  // A missing executable and an empty command line both give -1.
  EXPECT_EQ(sys::RunWait({QStringLiteral("/nonexistent/program.exe arg"), 1}, 1000), -1);
  EXPECT_EQ(sys::RunWait({QString(), 1}, 1000), -1);
}

TEST(SysProcess, ShowModesMapToTheirWindowModes) {
  // Modes 0 to 4 and 6 map to themselves; 5, 7 and out-of-range values such as -1 or 99 map to 1.
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1},
                          {6, 6}, {7, 1}, {-1, 1}, {99, 1}};
  for (const auto& c : cases) EXPECT_EQ(sys::WindowModeFor(c[0]), c[1]) << c[0];
}

TEST(SysProcess, CommandLinesSplitOnBlanksAndQuotes) {
  // Runs of blanks count as one separator, and double quotes keep b c as one argument without the
  // quotes.
  EXPECT_EQ(sys::SplitCommandLine(QStringLiteral("a \"b c\"  d")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}));
}

TEST(SysProcess, ARunningProgramIsListedByItsExecutableNameAndCanBeKilled) {
  tpt::CtiProcessLock lock;
  // The lock is taken before the process starts so that no other test's ending routine can pick
  // this process.
  tpt::NamedProcess p(QStringLiteral("PelmoCTI.exe"));
  ASSERT_GT(p.Pid(), 0);

  bool listed = false;
  for (const auto& e : sys::RunningProcesses())
    if (e.pid == p.Pid()) listed = e.caption == QStringLiteral("PelmoCTI.exe");
  EXPECT_TRUE(listed);

  ASSERT_TRUE(sys::KillProcess(p.Pid()));
  int code = 0;
  ASSERT_TRUE(p.EndsWithin(5000, &code));
  // A killed child reports 128 plus the signal number.
  EXPECT_EQ(code, 128 + SIGKILL);

  QString why;
  // After the child has been collected its pid is gone, so a second kill fails and fills why.
  EXPECT_FALSE(sys::KillProcess(p.Pid(), &why));
  EXPECT_FALSE(why.isEmpty());
}

TEST(SysProcess, SpawnQuietAndEndChild) {
  // SpawnQuiet gives -1 when the program cannot be started.
  EXPECT_EQ(sys::SpawnQuiet(QStringLiteral("/nonexistent/nmcli"), {}), -1);
  std::int64_t pid = sys::SpawnQuiet(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Alive(pid));
  auto t0 = Clock::now();
  // EndChild must end a 30 s sleep and return within a second.
  sys::EndChild(pid);
  EXPECT_LT(MsSince(t0), 1000);
}

TEST(SysProcess, RunCaptureReadsTheOutputWithinTheTimeOut) {
  QByteArray out;
  // RunCapture returns the exit code and fills out with the standard output. On time-out it gives
  // kStillActive within a second although sleep would run 5 s, and a missing program gives -1.
  EXPECT_EQ(sys::RunCapture(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'a:b\\n'; exit 4")},
                            2000, &out),
            4);
  EXPECT_EQ(out, QByteArray("a:b\n"));

  auto t0 = Clock::now();
  EXPECT_EQ(sys::RunCapture(QStringLiteral("sleep"), {QStringLiteral("5")}, 100, &out),
            sys::kStillActive);
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_EQ(sys::RunCapture(QStringLiteral("/nonexistent/nmcli"), {}, 100, &out), -1);
}

TEST(SysProcess, HostAndUserNames) {
  QString why;
  EXPECT_FALSE(sys::HostName(&why).isEmpty()) << why.toStdString();
  EXPECT_FALSE(sys::UserName(&why).isEmpty()) << why.toStdString();
}

}  // namespace
