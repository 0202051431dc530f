/*
 * Checks ProcessDel and PosWndChk against real X11 windows on a virtual display that is started
 * for each test. A test is skipped when that display cannot start. tpt::TestWindow opens a window
 * with a given title, and Pump(ms) reports whether a close request reached it within that time;
 * this is how a test sees what ProcessDel posted. The tests also read c().WndDict, which
 * ProcessDel fills from each mapped window's title and id. They count UI events to see PosWndChk
 * yield while it goes through the windows.
 */
#include "transfer/utilities.h"

#include "platform/sys/sys_xvfb.h"
#include "platform/sys/x11_windows.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

class UtilWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP inside SetUp skips the test body, so no test runs without a display.
    if (!xvfb_.Ok()) GTEST_SKIP() << "Xvfb could not be started";
  }
  shell::Common& c() { return env_.c(); }

  tpt::Xvfb xvfb_;
  tpt::Env env_;
};

// Only the window whose title matches exactly gets the close request: a title that differs only in
// letter case, or that carries a suffix, is left alone.
TEST_F(UtilWindows, ProcessDelClosesTheWindowWithExactlyThatTitle) {
  tpt::TestWindow target(QStringLiteral("Tidehall"));
  tpt::TestWindow lower(QStringLiteral("tidehall"));
  tpt::TestWindow other(QStringLiteral("Tidehall 2"));

  EXPECT_TRUE(transfer::ProcessDel(c(), QStringLiteral("Tidehall")));
  EXPECT_TRUE(target.Pump(2000));
  // The short Pump waits only confirm that no close request arrived; ProcessDel itself returns at
  // once.
  EXPECT_FALSE(lower.Pump(100));
  EXPECT_FALSE(other.Pump(1));
  // WndDict maps each title to a window id, including titles that were not closed.
  EXPECT_EQ(c().WndDict.value(QStringLiteral("tidehall")), lower.Id());
  EXPECT_TRUE(env_.LogLines().isEmpty());
}

TEST_F(UtilWindows, ProcessDelWithoutSuchAWindowPostsNothing) {
  tpt::TestWindow a(QStringLiteral("Tidepost"));
  // An unmapped window is not matched: ProcessDel still returns true, but it posts nothing and
  // leaves the title out of WndDict.
  tpt::TestWindow hidden(QStringLiteral("Pelmo"), /*map=*/false);
  EXPECT_TRUE(transfer::ProcessDel(c(), QStringLiteral("Pelmo")));  // only a hidden one
  EXPECT_TRUE(transfer::ProcessDel(c(), QStringLiteral("Nothing")));
  EXPECT_FALSE(a.Pump(100));
  EXPECT_FALSE(hidden.Pump(1));
  EXPECT_TRUE(c().WndDict.contains(QStringLiteral("Tidepost")));
  EXPECT_FALSE(c().WndDict.contains(QStringLiteral("Pelmo")));
}

TEST_F(UtilWindows, OfTwoWindowsWithTheSameTitleTheOneEnumeratedLastIsClosed) {
  tpt::TestWindow first(QStringLiteral("同じ題名"));
  tpt::TestWindow second(QStringLiteral("同じ題名"));
  auto order = sys::X11Windows().TopLevelWindows();
  auto p1 = std::find(order.begin(), order.end(), first.Id());
  auto p2 = std::find(order.begin(), order.end(), second.Id());
  ASSERT_TRUE(p1 != order.end() && p2 != order.end());
  // Comparing the iterators gives the enumeration order; the window found later in that order is
  // the one expected to get the close request.
  tpt::TestWindow& last = p1 > p2 ? first : second;
  tpt::TestWindow& earlier = p1 > p2 ? second : first;

  EXPECT_TRUE(transfer::ProcessDel(c(), QStringLiteral("同じ題名")));
  EXPECT_TRUE(last.Pump(2000));
  EXPECT_FALSE(earlier.Pump(100));
}

// Pointing DISPLAY at a display that nothing serves makes ProcessDel fail, return false and write
// one log line tagged with the program name and the routine.
TEST_F(UtilWindows, ProcessDelWithoutADisplayLogsAndFails) {
  ::setenv("DISPLAY", ":987", 1);
  EXPECT_FALSE(transfer::ProcessDel(c(), QStringLiteral("Tidehall")));
  ASSERT_EQ(env_.LogLines().size(), 1);
  EXPECT_TRUE(env_.LogLines().first().contains(c().ProgramName + QStringLiteral("(ProcessDel):")));
}

TEST_F(UtilWindows, PosWndChkFindsTheProductNamesCaseSensitively) {
  // The titles are matched as substrings and case-sensitively, so a name in all capitals inside
  // other text still counts, while a wrongly cased one does not.
  struct Case { const char* title; int want; } cases[] = {
      {"Pelmo.net - 予約", 1}, {"my quillor", 1}, {"xQUILLORx", 1}, {"Pel'mo 顧客", 1},
      {"Quillor", 0},  // only the first letter in capitals
      {"pelmo.net", 0}, {"Pelmo", 0}, {"Tidepost", 0},
  };
  transfer::Form form(c());
  for (const Case& k : cases) {
    // Each window lives only for its loop iteration, so each check sees just that one window.
    tpt::TestWindow w(QString::fromUtf8(k.title));
    EXPECT_EQ(transfer::PosWndChk(c(), form), k.want) << k.title;
  }
  EXPECT_EQ(transfer::PosWndChk(c(), form), 0);  // no window at all
}

TEST_F(UtilWindows, PosWndChkYieldsBetweenWindows) {
  tpt::TestWindow a(QStringLiteral("one")), b(QStringLiteral("two")), d(QStringLiteral("three"));
  transfer::Form form(c());
  int before = env_.ui.events;
  EXPECT_EQ(transfer::PosWndChk(c(), form), 0);
  // Three windows that do not match lead to three processed UI events, one yield for each window.
  EXPECT_EQ(env_.ui.events - before, 3);
}

}  // namespace
