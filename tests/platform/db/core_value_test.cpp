// Values, their general conversion to text, date-time text, money, name
// folding and connection-string parsing.

#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <random>

using db::Currency;
using db::Value;

namespace {

// Builds a local date-time; any part not given is zero.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Doubles print without an exponent or trailing zeros, and 0.1 + 0.2 prints as 0.3. Currency is
// scaled by 10000, so 12345000 prints as 1234.5. A time of midnight prints the date only, even
// with 500 ms, and the hour has no leading zero.
TEST(Value, GeneralConversionToText) {
  struct Case { Value v; const char* text; };
  const Case cases[] = {
      {Value(), ""},
      {Value(QStringLiteral("abc")), "abc"},
      {Value(std::int64_t{-42}), "-42"},
      {Value(0.1 + 0.2), "0.3"},
      {Value(2.5), "2.5"},
      {Value(1e20), "100000000000000000000"},
      {Value(1.5e-7), "0.00000015"},
      {Value(-1234567.125), "-1234567.125"},
      {Value(100.0), "100"},
      {Value(Currency{12345000}), "1234.5"},
      {Value(Currency{-1}), "-0.0001"},
      {Value(Currency{0}), "0"},
      {Value(true), "True"},
      {Value(false), "False"},
      {Value(At(2026, 12, 14)), "2026/12/14"},
      {Value(At(2026, 1, 4, 9, 5, 7)), "2026/01/04 9:05:07"},
      {Value(At(2026, 1, 4, 0, 0, 0, 500)), "2026/01/04"},
      {Value(At(2026, 1, 4, 23, 59, 59)), "2026/01/04 23:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.ToString(), QString::fromUtf8(c.text)) << c.text;
}

// ok turns false for null, empty or non-numeric text. Text is read after trimming and leading
// zeros. True reads as -1. Halves go to the even integer, so 2.5 gives 2 and 3.5 gives 4. Date
// 1900-01-01 12:00 reads as 2.5, which puts day 0 at 1899-12-30 with the time of day as the
// fraction, and 2.5 reads back to that same date and time.
TEST(Value, NumericReadings) {
  bool ok = true;
  EXPECT_EQ(Value().ToDouble(&ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Value(QStringLiteral(" 12.5 ")).ToDouble(&ok), 12.5);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Value(QStringLiteral("")).ToDouble(&ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Value(QStringLiteral("x1")).ToInt64(&ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Value(QStringLiteral("0012")).ToInt64(), 12);
  EXPECT_EQ(Value(true).ToInt64(), -1);  // as the original's True
  EXPECT_EQ(Value(2.5).ToInt64(), 2);    // banker's rounding
  EXPECT_EQ(Value(3.5).ToInt64(), 4);
  EXPECT_EQ(Value(Currency{15000}).ToDouble(), 1.5);
  EXPECT_EQ(Value(At(1900, 1, 1, 12)).ToDouble(), 2.5);
  EXPECT_TRUE(Value(QStringLiteral("True")).ToBool());
  EXPECT_TRUE(Value(QStringLiteral("-1")).ToBool());
  EXPECT_FALSE(Value(QStringLiteral("0")).ToBool());
  EXPECT_FALSE(Value().ToBool());
  EXPECT_EQ(Value(QStringLiteral("2026/12/14 9:05")).ToDateTime(), At(2026, 12, 14, 9, 5));
  EXPECT_FALSE(Value(QStringLiteral("")).ToDateTime().isValid());
  EXPECT_EQ(Value(2.5).ToDateTime(), At(1900, 1, 1, 12));
}

TEST(Value, Money) {
  struct Case { double in; std::int64_t scaled; };
  // The expected values round the fifth decimal away from zero for both signs. Amounts near 2^39
  // still keep their last of four decimals.
  const Case fromDouble[] = {{1.23455, 12346},
                             {-1.23455, -12346},
                             {0.00004, 0},
                             {1e10, 100000000000000},
                             {200000209600.7098, 2000002096007098},
                             {-100000049699.9999, -1000000496999999},
                             {549755813887.9999, 5497558138879999}};
  for (const Case& c : fromDouble) EXPECT_EQ(Currency::FromDouble(c.in).scaled, c.scaled) << c.in;

  struct TextCase { const char* text; bool ok; std::int64_t scaled; };
  // Text is trimmed. A fifth decimal rounds, so 7.99999 gives 80000 and -0.00005 gives -1.
  // Exponents, a second point and a lone sign are refused. The exact int64 limits are accepted,
  // and anything past them is refused.
  const TextCase fromText[] = {
      {"12.5", true, 125000},   {"-0.00005", true, -1}, {"3", true, 30000},  {" 7.99999 ", true, 80000},
      {".5", true, 5000},       {"", false, 0},         {"1e3", false, 0},   {"12.3.4", false, 0},
      {"abc", false, 0},        {"-", false, 0},
      // The money range and beyond it.
      {"922337203685477.5807", true, 9223372036854775807}, {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0}, {"922337203685477.9", false, 0}, {"-922337203685477.58085", false, 0},
  };
  for (const TextCase& c : fromText) {
    // out starts at -99 so that a result left unset would show. It is checked only when the parse
    // succeeds.
    Currency out{-99};
    EXPECT_EQ(db::ParseCurrencyText(QString::fromUtf8(c.text), out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out.scaled, c.scaled) << c.text;
    }
  }
}

// The ends of the money range print as they are; a double beyond the
// range, infinity or NaN is the overflow error, never a wrapped amount.
TEST(Value, MoneyRangeEnds) {
  EXPECT_EQ(Currency{INT64_MIN}.ToString(), QStringLiteral("-922337203685477.5808"));
  EXPECT_EQ(Currency{INT64_MAX}.ToString(), QStringLiteral("922337203685477.5807"));
  EXPECT_EQ(Currency{-1}.ToString(), QStringLiteral("-0.0001"));
  // 9e14 × 10000 = 9e18, which is still below the int64 maximum of about 9.22e18. 1e15 would give
  // 1e19, which is beyond it.
  EXPECT_EQ(Currency::FromDouble(9e14).scaled, 9000000000000000000LL);
  // 922337203685478.0 is the first whole amount above the maximum of 922337203685477.5807.
  for (double v : {1e15, -1e15, 922337203685478.0, -922337203685478.0, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    try {
      (void)Currency::FromDouble(v);
      ADD_FAILURE() << v << " not refused";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.Description(), QString::fromUtf8(db::kMoneyOverflowDescription)) << v;
    }
  }
}

// Every amount of four decimals below 2^39 reads back from its double.
TEST(Value, MoneyAmountsReadBackFromTheirDouble) {
  // A fixed seed makes every run draw the same amounts.
  std::mt19937_64 rng(20261215);
  for (int k = 0; k < 200000; ++k) {
    // The modulus is 2^39 × 10000, so each amount is below 2^39 with four decimals. Odd k gives a
    // negative amount.
    const std::int64_t scaled = static_cast<std::int64_t>(rng() % 5497558138880000ULL) * (k % 2 ? 1 : -1);
    // The amount goes through its text and strtod, so d is the double nearest to the decimal
    // amount.
    const double d = std::strtod(Currency{scaled}.ToString().toUtf8().constData(), nullptr);
    ASSERT_EQ(Currency::FromDouble(d).scaled, scaled) << Currency{scaled}.ToString().toStdString();
  }
}

// Slash or dash dates, one-digit month and day, times with or without seconds, and a T separator
// are all accepted. The fraction .1234567 keeps 123 ms. Blank text gives 1900-01-01, and a time
// alone falls on 1899-12-30. Impossible dates or hours, compact digits, dots, mixed separators and
// trailing text give an invalid value.
TEST(Value, DateTimeTextForms) {
  struct Case { const char* text; QDateTime expected; };
  const Case cases[] = {
      {"2026/12/14", At(2026, 12, 14)},
      {"2026/1/4", At(2026, 1, 4)},
      {"2026-12-14", At(2026, 12, 14)},
      {"2026/12/14 9:05:00", At(2026, 12, 14, 9, 5)},
      {"2026/12/14 09:05", At(2026, 12, 14, 9, 5)},
      {"2026-12-14T09:05:07.1234567", At(2026, 12, 14, 9, 5, 7, 123)},
      {"2026-12-14 09:05:07.5Z", At(2026, 12, 14, 9, 5, 7, 500)},
      {"  2026/12/14  ", At(2026, 12, 14)},
      {"", At(1900, 1, 1)},
      {"   ", At(1900, 1, 1)},
      {"9:05:00", At(1899, 12, 30, 9, 5)},
      {"2026/02/30", QDateTime()},
      {"2026/12/14 25:00", QDateTime()},
      {"20240401", QDateTime()},
      {"2026.12.14", QDateTime()},
      {"2026/12-14", QDateTime()},
      {"2026/12/14x", QDateTime()},
      {"abc", QDateTime()},
  };
  for (const Case& c : cases) {
    const QDateTime got = db::ParseDateTimeText(QString::fromUtf8(c.text));
    // Validity is compared first. Dates are compared only when a valid one is expected, because
    // two invalid values need no further check.
    EXPECT_EQ(got.isValid(), c.expected.isValid()) << c.text;
    if (c.expected.isValid()) {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

// Full-width letters, digits and the underscore fold to ASCII and are lowercased. Katakana of
// either width stays as it is.
TEST(Names, FoldedForCaseAndWidth) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"ID", "id"},          {"Ｉｄ", "id"},          {"住所１", "住所1"},     {"請求先＿１", "請求先_1"},
      {"ｶﾅ", "ｶﾅ"},          {"顧客コード", "顧客コード"}, {"ＷＥＢ送信日", "web送信日"}, {"already_low", "already_low"},
  };
  for (const Case& c : cases) EXPECT_EQ(db::FoldName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A default Recordset is closed with State 0. Each operation listed raises kObjectClosed, and each
// one is checked in its own try.
TEST(Recordset, ClosedAndEmptyRecordsetsRaiseTheProviderErrors) {
  db::Recordset closed;
  EXPECT_EQ(closed.State(), 0);
  closed.Close();  // closing twice is harmless
  for (auto op : std::initializer_list<std::function<void()>>{
           [&] { closed.RecordCount(); }, [&] { closed.Eof(); }, [&] { closed.MoveNext(); },
           [&] { closed.Fields(QStringLiteral("a")); }}) {
    try {
      op();
      ADD_FAILURE();
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.Number(), db::kObjectClosed);
    }
  }
  // One column A and one row holding 1.
  db::Recordset rs(QStringList{QStringLiteral("A")}, {{Value(1)}});
  db::Recordset copy = rs;  // copies walk on their own
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  EXPECT_FALSE(copy.Eof());
  EXPECT_EQ(copy.Fields(0), Value(1));
  try {
    // Moving past the end raises kNoCurrentRow instead of staying at Eof.
    rs.MoveNext();
    ADD_FAILURE();
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.Number(), db::kNoCurrentRow);
  }
  // Index 1 is past the only column.
  EXPECT_THROW(copy.Fields(1), db::DbError);
  // MoveFirst returns to the row after Eof. The name is found without regard to case.
  rs.MoveFirst();
  EXPECT_EQ(rs.Fields(QStringLiteral("a")), Value(1));
}

TEST(ConnectionStrings, KeysWithoutCaseAndQuotedValues) {
  // Keys match without case, and spaces around keys and values are dropped. Double or single
  // quotes keep semicolons, and a doubled quote inside them stands for one. An entry without = is
  // ignored.
  const auto cs = db::ConnectionString::Parse(QStringLiteral(
      "Provider=SQLOLEDB; Initial Catalog = TESTHQ ;User ID=sa;Password=\"p;w\"\"x\";"
      "Network Address=sqlite:/tmp/a b; Connect Timeout=600 ;Jet OLEDB:Database Password='it''s';junk;"));
  EXPECT_EQ(cs.Get({"provider"}), QStringLiteral("SQLOLEDB"));
  EXPECT_EQ(cs.Get({"initial catalog"}), QStringLiteral("TESTHQ"));
  EXPECT_EQ(cs.Get({"password"}), QStringLiteral("p;w\"x"));
  EXPECT_EQ(cs.Get({"network address"}), QStringLiteral("sqlite:/tmp/a b"));
  EXPECT_EQ(cs.Get({"connect timeout"}), QStringLiteral("600"));
  EXPECT_EQ(cs.Get({"jet oledb:database password"}), QStringLiteral("it's"));
  // server is absent, so the next key in the list gives the value.
  EXPECT_EQ(cs.Get({"server", "network address"}), QStringLiteral("sqlite:/tmp/a b"));
  EXPECT_FALSE(cs.Has({"junk"}));

  EXPECT_EQ(db::OdbcValue(QStringLiteral("plain")), QStringLiteral("plain"));
  // A value such as a;b}c is wrapped in braces with } doubled, and an empty value becomes {}.
  EXPECT_EQ(db::OdbcValue(QStringLiteral("a;b}c")), QStringLiteral("{a;b}}c}"));
  EXPECT_EQ(db::OdbcValue(QString()), QStringLiteral("{}"));
}

}  // namespace
