// Fiscal year, tax rate, tax split and remainder routines.

#include "shell/fiscal_tax.h"
#include "shell/sql_literal.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace {

namespace sql = shell::sql;

// Writes the store's 管理テーブル row for NendoGet. An empty text is stored
// as an empty text, nullptr as Null.
void WriteControlRow(tpt::Env& env, const char* year, const char* proc, const char* start,
                     const char* end) {
  // A fresh store file is created and opened; 管理テーブル is then cleared so the routine reads exactly
  // the one row inserted below.
  env.CreateStoreFile();
  db::Connection cn = env.OpenStoreFile();
  // lit sends nullptr as the bare NULL keyword and any other text, the empty one included, through
  // sql::Quote, which is how NendoEmptyEnd gets an empty 年度終了日 while env2 in LogsOnlyWhenItGivesUp
  // gets a Null 年度.
  const auto lit = [](const char* v) { return v ? sql::Quote(QString::fromUtf8(v)) : QStringLiteral("NULL"); };
  cn.Execute(QStringLiteral("delete from 管理テーブル"));
  cn.Execute(QStringLiteral("insert into 管理テーブル (会員番号, 会員名, 年度, 処理日, 年度開始日, 年度終了日) "
                            "values ('1234', '店', ") +
             lit(year) + QStringLiteral(", ") + lit(proc) + QStringLiteral(", ") + lit(start) +
             QStringLiteral(", ") + lit(end) + QStringLiteral(")"));
  // The writing connection is closed before env.OpenLocal, after which the cases call the routines
  // with env.c().
  cn.Close();
  env.OpenLocal();
}

// Chooses which routine a Case row drives in the switch below; fields a kind does not use stay 0
// or nullptr.
enum class Kind { Nendo, Rate, Tax, Hasu };

// One table for the four routines:
//  Nendo: s1 = 処理日, s2 = 年度終了日 (年度 "2013" from 2013/04/01), s3 =
//         the expected year, nullptr for false.
//  Rate:  s1 = the date; e1 = the rate (new 10 from 2019/10/01, old 8).
//  Tax:   n = amount, s1 = kind, rate, s2 = rounding; e1 = net, e2 = tax.
//  Hasu:  n = amount, s1 = code; e1 = remainder.
struct Case {
  // Becomes the gtest parameter name through the lambda given to INSTANTIATE_TEST_SUITE_P, so each
  // must be unique and made only of letters, digits and underscores.
  const char* name;
  Kind kind;
  // Amount in whole units; the Hasu branch multiplies it by 10000 to build the scaled
  // db::Currency.
  std::int64_t n;
  const char* s1;
  int rate;
  const char* s2;
  const char* s3;
  std::int64_t e1;
  std::int64_t e2;
};

// Preset into net and tax before TaxCalc runs: UnknownKind expects net still at this value while
// tax reads 0, so for kind "3" TaxCalc sets tax but leaves net unwritten.
constexpr std::int64_t kUntouched = -99999;

// Worked rounding: with tax included, 1001 at 8% gives 1001 × 8 / 108 = 74.15, so truncation
// yields tax 74 and net 927, and rounding up yields tax 75 and net 926. With tax added at 1%, 1245
// gives 12.45 → 12, 1250 gives 12.5 → 13, and -1250 gives -13. Code 2 takes the last digit modulo
// 5 (7 → 2, 5 → 0), and code 3 keeps the sign, so -1237 gives -37.
const Case kCases[] = {
    // Fiscal years.
    {"NendoInside", Kind::Nendo, 0, "2013/12/27", 0, "2014/03/31", "2013", 0, 0},
    {"NendoLater", Kind::Nendo, 0, "2015/05/10", 0, "2014/03/31", "2015", 0, 0},
    {"NendoEarlier", Kind::Nendo, 0, "2012/06/30", 0, "2014/03/31", "2012", 0, 0},
    {"NendoFirstDay", Kind::Nendo, 0, "2013/04/01", 0, "2014/03/31", "2013", 0, 0},
    {"NendoEmptyEnd", Kind::Nendo, 0, "2013/12/27", 0, "", nullptr, 0, 0},
    {"NendoShortSpanGivesUp", Kind::Nendo, 0, "2015/05/10", 0, "2013/04/02", nullptr, 0, 0},
    // Tax rates.
    {"RateOnStartDay", Kind::Rate, 0, "2019/10/01", 0, nullptr, nullptr, 10, 0},
    {"RateDayBefore", Kind::Rate, 0, "2019/09/30", 0, nullptr, nullptr, 8, 0},
    // Tax added on top.
    {"AddedHalf", Kind::Tax, 1000, "1", 8, "0", nullptr, 1000, 80},
    {"AddedTruncated", Kind::Tax, 1000, "1", 8, "1", nullptr, 1000, 80},
    {"AddedUp", Kind::Tax, 1000, "1", 8, "2", nullptr, 1000, 80},
    {"AddedFirstDigit4", Kind::Tax, 1245, "1", 1, "0", nullptr, 1245, 12},
    {"AddedFirstDigit5", Kind::Tax, 1250, "1", 1, "0", nullptr, 1250, 13},
    {"AddedNegativeHalf", Kind::Tax, -1250, "1", 1, "0", nullptr, -1250, -13},
    {"AddedUnknownRounding", Kind::Tax, 1000, "1", 8, "7", nullptr, 1000, 0},
    // Tax included.
    {"IncludedHalf", Kind::Tax, 1050, "0", 5, "0", nullptr, 1000, 50},
    {"IncludedTruncated", Kind::Tax, 1001, "0", 8, "1", nullptr, 927, 74},
    {"IncludedUp", Kind::Tax, 1001, "0", 8, "2", nullptr, 926, 75},
    {"IncludedUpWholeTax", Kind::Tax, 1080, "0", 8, "2", nullptr, 1000, 80},
    {"IncludedUpNegative", Kind::Tax, -1001, "0", 8, "2", nullptr, -926, -75},
    {"IncludedUnknownRounding", Kind::Tax, 1001, "0", 8, "x", nullptr, 1001, 0},
    // No tax, unknown kind.
    {"NoTax", Kind::Tax, 1234, "2", 10, "0", nullptr, 1234, 0},
    {"UnknownKind", Kind::Tax, 1234, "3", 8, "0", nullptr, kUntouched, 0},
    // Below one unit: the rules leave 0.
    {"AddedBelowOneHalf", Kind::Tax, 10, "1", 8, "0", nullptr, 10, 0},
    {"AddedBelowOneUp", Kind::Tax, 5, "1", 8, "2", nullptr, 5, 0},
    {"IncludedBelowOneUp", Kind::Tax, 10, "0", 8, "2", nullptr, 10, 0},
    {"IncludedNetBelowOneHalf", Kind::Tax, 1, "0", 8, "0", nullptr, 0, 1},
    // Remainders.
    {"HasuLastDigit", Kind::Hasu, 1237, "1", 0, nullptr, nullptr, 7, 0},
    {"HasuBelowFive7", Kind::Hasu, 1237, "2", 0, nullptr, nullptr, 2, 0},
    {"HasuBelowFive5", Kind::Hasu, 1235, "2", 0, nullptr, nullptr, 0, 0},
    {"HasuBelowFive4", Kind::Hasu, 1234, "2", 0, nullptr, nullptr, 4, 0},
    {"HasuLastTwo", Kind::Hasu, 1237, "3", 0, nullptr, nullptr, 37, 0},
    {"HasuLastTwoNegative", Kind::Hasu, -1237, "3", 0, nullptr, nullptr, -37, 0},
    {"HasuOneDigitNegative", Kind::Hasu, -7, "3", 0, nullptr, nullptr, -7, 0},
    {"HasuZero1", Kind::Hasu, 0, "1", 0, nullptr, nullptr, 0, 0},
    {"HasuZero2", Kind::Hasu, 0, "2", 0, nullptr, nullptr, 0, 0},
    {"HasuZero3", Kind::Hasu, 0, "3", 0, nullptr, nullptr, 0, 0},
    {"HasuEmptyCode", Kind::Hasu, 1237, "", 0, nullptr, nullptr, 0, 0},
    {"HasuOtherCode", Kind::Hasu, 1237, "4", 0, nullptr, nullptr, 0, 0},
};

class FiscalTax : public testing::TestWithParam<Case> {};

TEST_P(FiscalTax, Case) {
  const Case& k = GetParam();
  switch (k.kind) {
    case Kind::Nendo: {
      tpt::Env env;
      // Every Nendo case shares 年度 2013 and start 2013/04/01, and only 処理日 and 年度終了日 vary; for
      // example, 2015/05/10 against an end of 2014/03/31 gives 2015.
      WriteControlRow(env, "2013", k.s1, "2013/04/01", k.s2);
      // A value that a failed NendoGet must leave unchanged.
      QString year = QStringLiteral("before");
      const bool ok = shell::NendoGet(env.c(), year);
      EXPECT_EQ(ok, k.s3 != nullptr);
      EXPECT_EQ(year, k.s3 ? QString::fromUtf8(k.s3) : QStringLiteral("before"));
      break;
    }
    case Kind::Rate: {
      tpt::Env env;
      // Dates on or after NewTaxStart take NewTaxRate: 2019/10/01 gives 10 and 2019/09/30 gives 8.
      env.c().NewTaxRate = 10;
      env.c().OldTaxRate = 8;
      env.c().NewTaxStart = QDate(2019, 10, 1);
      EXPECT_EQ(shell::TaxRateGet(env.c(), QDate::fromString(QString::fromUtf8(k.s1), "yyyy/MM/dd")),
                k.e1);
      break;
    }
    case Kind::Tax: {
      std::int32_t net = kUntouched, tax = kUntouched;
      // TaxCalc returns 0 in every listed case, unknown kind and rounding codes included; its
      // results come only through net and tax.
      EXPECT_EQ(shell::TaxCalc(static_cast<std::int32_t>(k.n), QString::fromUtf8(k.s1),
                               static_cast<std::int16_t>(k.rate), QString::fromUtf8(k.s2), net, tax),
                0);
      EXPECT_EQ(net, k.e1);
      EXPECT_EQ(tax, k.e2);
      break;
    }
    case Kind::Hasu:
      // Both sides are in units of 1/10000: 1237 becomes 12370000, and an expected remainder of 7
      // is compared as 70000.
      EXPECT_EQ(shell::HasuGet(db::Currency{k.n * 10000}, QString::fromUtf8(k.s1)).scaled, k.e1 * 10000);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FiscalTax, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The step bound answers with one handler line; a missing value with none.
TEST(NendoGet, LogsOnlyWhenItGivesUp) {
  tpt::Env env;
  // The one-day span between start and end cannot reach 2015/05/10 before the step bound, so
  // NendoGet gives up.
  WriteControlRow(env, "2013", "2015/05/10", "2013/04/01", "2013/04/02");
  QString year;
  EXPECT_FALSE(shell::NendoGet(env.c(), year));
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(NendoGet):"))) << lines[0].toStdString();
  // The window gets one turn per step, so the turn count equals kNendoMaxSteps when the bound is
  // hit.
  EXPECT_EQ(env.ui.events, shell::kNendoMaxSteps);

  tpt::Env env2;
  // A Null 年度 makes NendoGet fail without writing any log line.
  WriteControlRow(env2, nullptr, "2015/05/10", "2013/04/01", "2014/03/31");
  EXPECT_FALSE(shell::NendoGet(env2.c(), year));
  EXPECT_TRUE(env2.LogLines().isEmpty());
}

// 29 February steps to 28 February; the window gets a turn after each step.
TEST(NendoGet, LeapDayBoundsStepAsCalendarYears) {
  tpt::Env env;
  // One step moves the end from 2012/02/29 to 2013/02/28, which covers 処理日 2013/02/28 and gives
  // year 2012 after a single turn.
  WriteControlRow(env, "2011", "2013/02/28", "2011/03/01", "2012/02/29");
  QString year;
  EXPECT_TRUE(shell::NendoGet(env.c(), year));
  EXPECT_EQ(year, QStringLiteral("2012"));
  EXPECT_EQ(env.ui.events, 1);
}

// An empty 管理テーブル is an error that is logged.
TEST(NendoGet, EmptyControlTableIsLogged) {
  tpt::Env env;
  env.CreateStoreFile();
  db::Connection cn = env.OpenStoreFile();
  cn.Execute(QStringLiteral("delete from 管理テーブル"));
  cn.Close();
  env.OpenLocal();
  // With no row, this value has to survive the failed call untouched.
  QString year = QStringLiteral("x");
  EXPECT_FALSE(shell::NendoGet(env.c(), year));
  EXPECT_EQ(year, QStringLiteral("x"));
  ASSERT_EQ(env.LogLines().size(), 1);
  EXPECT_TRUE(env.LogLines()[0].contains(QStringLiteral("(NendoGet):")));
}

}  // namespace
