/*
 * Drives RasDial against the scripted nmcli from sys_fake_nmcli.h, whose answer to a dial is
 * chosen with SetMode and whose calls are logged. Dial only starts nmcli and returns; DialStatus
 * stays kDialling until that request ends, then gives 0 or nmcli's exit code, and ConnText names
 * the active dial-up connections.
 */
#include "platform/sys/ras_dial.h"

#include "platform/sys/sys_fake_nmcli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 10 ms for at most 5 s and returns the last status, which can still be kDialling when
// the deadline passes.
long WaitWhileDialling(sys::RasDial& ras) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  long st = ras.DialStatus();
  while (st == sys::RasDial::kDialling && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    st = ras.DialStatus();
  }
  return st;
}

TEST(SysRasDial, ADialThatConnects) {
  tpt::FakeNmcli nm;
  sys::RasDial ras(nm.Program());
  EXPECT_EQ(ras.DialStatus(), 0);     // nothing going on
  EXPECT_EQ(ras.ConnText(), QString());  // only a wired link is up

  auto t0 = Clock::now();
  // The entry name holds a colon, which the script escapes in its active list, yet ConnText must
  // show the name as dialled.
  EXPECT_EQ(ras.Dial(QStringLiteral("Office:Line")), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(150));  // does not wait for nmcli
  EXPECT_EQ(ras.DialStatus(), sys::RasDial::kDialling);
  EXPECT_EQ(ras.ConnText(), QString());
  EXPECT_EQ(WaitWhileDialling(ras), 0);
  EXPECT_EQ(ras.ConnText(), QStringLiteral("Office:Line"));
  EXPECT_TRUE(nm.Calls().contains(QStringLiteral("connection up Office:Line")));
}

TEST(SysRasDial, BeforeAnyDialTheActiveDialUpLinksAreShown) {
  tpt::FakeNmcli nm;
  nm.AddActive("Mobile:gsm");
  nm.AddActive("Home VPN:vpn");
  nm.AddActive("DSL:pppoe");
  sys::RasDial ras(nm.Program());
  // Only the gsm and pppoe lines count: the ethernet and vpn entries are left out, and names are
  // joined with a comma and a blank.
  EXPECT_EQ(ras.ConnText(), QStringLiteral("Mobile, DSL"));
}

TEST(SysRasDial, AFailedDialKeepsNmclisExitCode) {
  tpt::FakeNmcli nm;
  nm.SetMode("fail");
  sys::RasDial ras(nm.Program());
  EXPECT_EQ(ras.Dial(QStringLiteral("Entry")), 0);
  EXPECT_EQ(WaitWhileDialling(ras), 4);
  EXPECT_EQ(ras.DialStatus(), 4);
  EXPECT_EQ(ras.ConnText(), QString());
}

TEST(SysRasDial, WithoutNmcliDialFailsAtOnce) {
  sys::RasDial ras(QStringLiteral("/nonexistent/nmcli"));
  // With no runnable nmcli, Dial gives kNotStarted at once and DialStatus keeps reporting it.
  EXPECT_EQ(ras.Dial(QStringLiteral("Entry")), sys::RasDial::kNotStarted);
  EXPECT_EQ(ras.DialStatus(), sys::RasDial::kNotStarted);
  EXPECT_EQ(ras.ConnText(), QString());
}

TEST(SysRasDial, ARequestStillRunningIsAbandonedByTheNextDialAndAtTheEnd) {
  tpt::FakeNmcli nm;
  nm.SetMode("hang");
  auto t0 = Clock::now();
  {
    sys::RasDial ras(nm.Program());
    EXPECT_EQ(ras.Dial(QStringLiteral("A")), 0);
    // In hang mode each nmcli sleeps 30 s; the second dial abandons the first request and leaving
    // the block destroys ras, and both must happen well within 3 s.
    EXPECT_EQ(ras.Dial(QStringLiteral("B")), 0);
    EXPECT_EQ(ras.DialStatus(), sys::RasDial::kDialling);
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
}

}  // namespace
