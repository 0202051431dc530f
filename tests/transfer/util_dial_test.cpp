/*
 * Checks DialSet, the dial-up step of the transfer, against a fake nmcli placed first on the PATH.
 * Each test first sets the PATH, then builds the sys::RasDial, so the component finds either the
 * fake or no nmcli at all. The form's clock moves forward by the full length of each Pause but
 * sleeps only a tenth of it. Each test then checks the return value, whether "connection up" was
 * issued, the DialCount left behind, the dial timer and the log. A last test drives
 * FormTimer::Poll by hand with chosen times.
 */
#include "transfer/utilities.h"

#include "platform/sys/ras_dial.h"
#include "platform/sys/sys_fake_nmcli.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <thread>

namespace {

// A form whose clock runs ten times faster than real time, so that the
// fifteen-second wait of a failed dial takes a second and a half.
class FastForm : public transfer::Form {
 public:
  using transfer::Form::Form;
  // Counts the calls to Pause; the first test expects zero, which shows that no wait happened when
  // nothing was dialled.
  int pauses = 0;

 protected:
  // The fake time moves only inside Pause, so the code under test sees a whole wait go by while
  // the thread sleeps a tenth of it.
  Clock::time_point Now() override { return fake_; }
  void Pause(std::chrono::milliseconds d) override {
    ++pauses;
    // The clock jumps by the whole requested duration before the shortened sleep: a 1000 ms pause
    // moves Now by 1000 ms and sleeps 100 ms.
    fake_ += d;
    std::this_thread::sleep_for(d / 10);
  }

 private:
  // Starts at the real clock's reading when the form is built; only Pause moves it after that.
  Clock::time_point fake_ = Clock::now();
};

class UtilDial : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the PATH so that TearDown can restore it after a test prepends a folder or replaces
    // the PATH.
    savedPath_ = QString::fromLocal8Bit(std::getenv("PATH"));
    // Kind 1 turns dialling on; with kind 0 nothing is dialled at all.
    c().IniConKind = 1;
    c().IniConDial = QStringLiteral("Shop Line");
    // Preset to 77 so that a test can tell whether DialSet wrote the count; the first test expects
    // it unchanged.
    c().DialCount = 77;
  }
  // The last argument 1 lets setenv overwrite the PATH, which undoes both UsePath and the direct
  // setenv in WithoutNmcliTheDialFails.
  void TearDown() override { ::setenv("PATH", savedPath_.toLocal8Bit().constData(), 1); }

  // The component as start-up creates it: "nmcli" found on the PATH.
  void UsePath(const QString& folder) {
    ::setenv("PATH", (folder + u':' + savedPath_).toLocal8Bit().constData(), 1);
    // Built after the PATH change, so the new component looks up nmcli on the changed PATH.
    c().RasDial = std::make_unique<sys::RasDial>();
  }
  shell::Common& c() { return env_.c(); }
  bool Dialled() const {
    // True only if the fake recorded exactly this command for the configured connection name.
    return nm_.Calls().contains(QStringLiteral("connection up Shop Line"));
  }

  tpt::Env env_;
  tpt::FakeNmcli nm_;
  QString savedPath_;
};

TEST_F(UtilDial, NothingHappensWithoutDialUpOrWithALinkUp) {
  UsePath(nm_.Folder());
  FastForm form(c());
  c().IniConKind = 0;
  EXPECT_EQ(transfer::DialSet(c(), form), 0);
  EXPECT_TRUE(nm_.Calls().isEmpty());

  c().IniConKind = 1;
  // An active connection with the dial entry's name counts as a link that is already up: nothing
  // is dialled, the count stays 77, there is no pause and the timer stays off.
  nm_.AddActive("Shop Line:gsm");
  EXPECT_EQ(transfer::DialSet(c(), form), 0);
  EXPECT_FALSE(Dialled());
  EXPECT_EQ(c().DialCount, 77);
  EXPECT_EQ(form.pauses, 0);
  EXPECT_EQ(form.DialTimerInterval(), 0);
  EXPECT_TRUE(env_.LogLines().isEmpty());
}

TEST_F(UtilDial, ADialThatConnectsEndsTheWait) {
  UsePath(nm_.Folder());
  FastForm form(c());
  EXPECT_EQ(transfer::DialSet(c(), form), 0);
  EXPECT_TRUE(Dialled());
  // The count records the ticks spent waiting; a connection that comes up ends the wait before the
  // fifteenth tick.
  EXPECT_LT(c().DialCount, 15);
  EXPECT_EQ(form.DialTimerInterval(), 0);
  EXPECT_EQ(c().RasDial->ConnText(), QStringLiteral("Shop Line"));
  EXPECT_TRUE(env_.LogLines().isEmpty());
}

TEST_F(UtilDial, AFailedDialIsLoggedWithItsStatusAfterFifteenTicks) {
  nm_.SetMode("fail");
  UsePath(nm_.Folder());
  FastForm form(c());
  EXPECT_EQ(transfer::DialSet(c(), form), -1);
  EXPECT_TRUE(Dialled());
  // In fail mode the wait runs all fifteen ticks and DialSet returns -1.
  EXPECT_EQ(c().DialCount, 15);
  EXPECT_EQ(form.DialTimerInterval(), 0);
  // The single log line ends with the program name, the routine, the message and the connection
  // name, followed by the status from the fake's fail mode in parentheses.
  ASSERT_EQ(env_.LogLines().size(), 1);
  EXPECT_TRUE(env_.LogLines().first().endsWith(
      c().ProgramName + QStringLiteral("(DialSet):接続できませんでした(Tidepost.exe) Shop Line(4)")))
      << env_.LogLines().first().toStdString();
}

TEST_F(UtilDial, WithoutNmcliTheDialFails) {
  // A fresh empty folder becomes the whole PATH, so no nmcli can be found.
  QTemporaryDir empty;
  ::setenv("PATH", empty.path().toLocal8Bit().constData(), 1);
  c().RasDial = std::make_unique<sys::RasDial>();
  FastForm form(c());
  EXPECT_EQ(transfer::DialSet(c(), form), -1);
  ASSERT_EQ(env_.LogLines().size(), 1);
  // The log still names the connection, but with the status that the component reports when nmcli
  // cannot be run.
  EXPECT_TRUE(env_.LogLines().first().endsWith(QStringLiteral(" Shop Line(127)")));
}

TEST(UtilDialTimer, TheDialTimerTicksOncePerIntervalWhileSet) {
  transfer::FormTimer t;
  int ticks = 0;
  t.OnTimer = [&] { ++ticks; };
  auto t0 = transfer::FormTimer::Clock::now();
  using ms = std::chrono::milliseconds;
  // Poll returns false at any time while no interval has been set.
  EXPECT_FALSE(t.Poll(t0 + ms(5000)));  // not started
  t.SetInterval(1000, t0);
  EXPECT_FALSE(t.Poll(t0 + ms(999)));
  EXPECT_TRUE(t.Poll(t0 + ms(1000)));
  // The interval is 1000 ms and two intervals have passed since the tick at 1000 ms, yet Poll
  // ticks only once. The next tick then comes at 4500 ms and not at 4000 ms, so the schedule
  // restarts from this poll.
  EXPECT_TRUE(t.Poll(t0 + ms(3500)));  // late: one tick, not two
  EXPECT_FALSE(t.Poll(t0 + ms(4000)));
  EXPECT_TRUE(t.Poll(t0 + ms(4500)));
  // An interval of 0 stops the timer, even a long time later.
  t.SetInterval(0, t0);
  EXPECT_FALSE(t.Poll(t0 + ms(99999)));
  // Three polls returned true, and each of them ran OnTimer once.
  EXPECT_EQ(ticks, 3);
}

}  // namespace
