// The version-up's look-ups and process routines.

#include "transfer/verup.h"

#include "platform/sys/sys_name_lock.h"
#include "transfer/verup_fixture.h"

#include <chrono>
#include <csignal>

namespace {

class VerUpCheckTest : public tpt::VerUpFixture {};

TEST_F(VerUpCheckTest, TheFlagOfEachKindForThisStoreAndHost) {
  // The arguments are the three version flags and CTIFLG for this store and host. Kind 1 reads
  // "1", kind 2 reads "2", kind 3 has Null and gives "0", and kind 4, CTIFLG, gives "0".
  AddRow("'1'", "'2'", "Null", "'0'");
  struct Case { const char* kind; const char* want; } cases[] = {
      {"1", "1"}, {"2", "2"}, {"3", "0"}, {"4", "0"}};
  for (const Case& k : cases)
    EXPECT_EQ(transfer::VerUpKanriCheck(c(), QString::fromLatin1(k.kind)), QString::fromLatin1(k.want)) << k.kind;
  EXPECT_EQ(c().cnHead.State(), 1);  // left open on the version-up database
  EXPECT_TRUE(LogTexts().isEmpty());

  // An unknown kind returns an empty string and writes one log line tagged with the routine.
  EXPECT_EQ(transfer::VerUpKanriCheck(c(), QStringLiteral("9")), QString());
  ASSERT_EQ(env_.LogLines().size(), 1);
  EXPECT_TRUE(env_.LogLines().first().contains(QStringLiteral("TidepostPro(VerUpKanriCheck):")));
}

TEST_F(VerUpCheckTest, TheRowMayNameTheUserInsteadOfTheHost) {
  // The host column holds the login name instead of the host name, and that row is still found.
  AddRow("'1'", "'1'", "'1'", "'1'", transfer::LoginNm(c()));
  EXPECT_EQ(transfer::VerUpKanriCheck(c(), QStringLiteral("3")), QStringLiteral("1"));
  // With another store code no row matches, and the result is "0".
  c().StoreCode = QStringLiteral("0000009999");
  EXPECT_EQ(transfer::VerUpKanriCheck(c(), QStringLiteral("3")), QStringLiteral("0"));
}

TEST_F(VerUpCheckTest, AHostNameWithAnApostropheStaysAValue) {
  AddRow("'1'", "'1'", "'1'", "'1'", QStringLiteral("o''brien"));
  // The apostrophes are taken as part of the values, so this store code matches no row and the
  // lookup returns "0".
  c().StoreCode = QStringLiteral("x' or '1'='1");
  EXPECT_EQ(transfer::VerUpKanriCheck(c(), QStringLiteral("1")), QStringLiteral("0"));
}

TEST_F(VerUpCheckTest, NamesOfThisMachine) {
  EXPECT_EQ(transfer::PcNameGet(c()), sys::HostName());
  EXPECT_FALSE(transfer::LoginNm(c()).isEmpty());
  EXPECT_TRUE(env_.LogLines().isEmpty());
}

TEST_F(VerUpCheckTest, ExeWakeEndEndsTheCtiProgramOnly) {
  // The lock keeps tests that start processes with the CTI name from running at the same time; the
  // test is skipped when such a process runs outside the tests.
  tpt::CtiProcessLock lock;
  if (tpt::CtiProcessLock::OtherCtiRunning()) GTEST_SKIP() << "a PelmoCTI.exe runs on this machine";
  EXPECT_FALSE(transfer::ExeWakeEnd(c()));
  // A process whose name differs only in letter case is not ended: the name is compared
  // case-sensitively.
  tpt::NamedProcess other(QStringLiteral("pelmocti.exe"));
  ASSERT_GT(other.Pid(), 0);
  EXPECT_FALSE(transfer::ExeWakeEnd(c()));

  tpt::NamedProcess cti(QStringLiteral("PelmoCTI.exe"));
  ASSERT_GT(cti.Pid(), 0);
  EXPECT_TRUE(transfer::ExeWakeEnd(c()));
  int code = 0;
  ASSERT_TRUE(cti.EndsWithin(5000, &code));
  // 128 + SIGKILL is the exit code of a process that was killed with SIGKILL.
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(other.Ended(false, &code));  // still running
}

TEST_F(VerUpCheckTest, ExeRunWaitTimeOuts) {
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  // A wait mode of 0 returns 259 without waiting; it comes back within 150 ms although the child
  // sleeps 200 ms.
  EXPECT_EQ(transfer::ExeRunWait(QStringLiteral("sleep 0.2"), 0, 0), 259);  // no wait
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(150));
  // A limit of -1 waits until the child exits and returns the child's exit code, here 5.
  EXPECT_EQ(transfer::ExeRunWait(QStringLiteral("sh -c \"sleep 0.1; exit 5\""), 6, -1), 5);  // no limit
  t0 = Clock::now();
  // A 100 ms limit returns 259 well before the five-second sleep ends.
  EXPECT_EQ(transfer::ExeRunWait(QStringLiteral("sleep 5"), 2, 100), 259);  // ended at the time-out
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
  // A command that cannot be started returns -1.
  EXPECT_EQ(transfer::ExeRunWait(QStringLiteral("no-such-program-here"), 1, 100), -1);
}

}  // namespace
