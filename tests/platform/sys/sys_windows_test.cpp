/*
 * Tests X11Windows against a private Xvfb server from sys_xvfb.h, which points DISPLAY at it; the
 * fixture skips each test when the server cannot start. TestWindow puts titled top-level windows
 * on that display, and Pump lets one act on a close request.
 */
#include "platform/sys/x11_windows.h"

#include "platform/sys/sys_xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SysWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.Ok()) GTEST_SKIP() << "Xvfb could not be started";
  }
  tpt::Xvfb xvfb_;
};

bool Contains(const std::vector<std::uint32_t>& v, std::uint32_t id) {
  return std::find(v.begin(), v.end(), id) != v.end();
}

TEST_F(SysWindows, VisibleTitledWindowsAreListedWithTheirTitles) {
  tpt::TestWindow a(QStringLiteral("Pelmo.net 売上"));
  tpt::TestWindow b(QStringLiteral("second"));
  tpt::TestWindow hidden(QStringLiteral("hidden"), /*map=*/false);
  // Braces avoid the most vexing parse: with parentheses and QString() this line would declare a
  // function, not a window.
  tpt::TestWindow untitled{QString()};

  sys::X11Windows x;
  auto list = x.TopLevelWindows();
  EXPECT_TRUE(Contains(list, a.Id()));
  EXPECT_TRUE(Contains(list, b.Id()));
  EXPECT_FALSE(Contains(list, hidden.Id()));
  EXPECT_FALSE(Contains(list, untitled.Id()));
  // Topmost first: b was mapped after a.
  auto ia = std::find(list.begin(), list.end(), a.Id());
  auto ib = std::find(list.begin(), list.end(), b.Id());
  EXPECT_LT(ib, ia);

  EXPECT_EQ(x.Title(a.Id()), QStringLiteral("Pelmo.net 売上"));
  EXPECT_EQ(x.Title(untitled.Id()), QString());
  EXPECT_TRUE(x.IsVisible(a.Id()));
  EXPECT_FALSE(x.IsVisible(hidden.Id()));
}

TEST_F(SysWindows, ACloseRequestMakesTheWindowGoAway) {
  tpt::TestWindow a(QStringLiteral("closable"));
  sys::X11Windows x;
  ASSERT_TRUE(x.RequestClose(a.Id()));
  // RequestClose only sends the request; the window goes away once Pump handles it and destroys
  // the window.
  EXPECT_TRUE(a.Pump(2000));
  EXPECT_FALSE(Contains(x.TopLevelWindows(), a.Id()));
  // A close request for a window that no longer exists gives false.
  EXPECT_FALSE(x.RequestClose(a.Id()));  // gone
}

TEST(SysWindowsXvfb, TheServerEndsWithItsTest) {
  pid_t pid = -1;
  {
    tpt::Xvfb xvfb;
    if (!xvfb.Ok()) GTEST_SKIP() << "Xvfb could not be started";
    pid = xvfb.Pid();
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  // Signal 0 only checks that the pid exists, which fails once the destructor has ended and
  // collected the server.
  EXPECT_NE(::kill(pid, 0), 0);  // ended and collected
}

TEST(SysWindowsNoDisplay, AnUnreachableDisplayRaises) {
  // No server runs on display :987, so constructing X11Windows throws X11Error.
  EXPECT_THROW(sys::X11Windows(QStringLiteral(":987")), sys::X11Error);
}

}  // namespace
