/*
 * Checks the literal builders that turn values into statement text. Quote wraps text in
 * apostrophes and doubles any inside it. Number accepts only values that read as plain decimal
 * numbers and throws db::DbError otherwise. Doubles and date-times follow one general conversion,
 * whichever builder they pass through. The store-side date builders read shell::Common, whose
 * StoreSqlAddress picks either the local database with hash-delimited dates or the server
 * connection with quoted dates.
 */
#include "platform/db/db_error.h"
#include "shell/common.h"
#include "shell/sql_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using shell::sql::Number;
using shell::sql::Quote;

// QuoteConverted treats an apostrophe pair as already doubled, so both a''b and a'b come out as
// 'a''b'. Quote on a null value or a null string yields the empty literal ''.
TEST(SqlLiteral, QuoteDoublesApostrophes) {
  EXPECT_EQ(Quote(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
  EXPECT_EQ(Quote(QString()), QStringLiteral("''"));
  EXPECT_EQ(Quote(db::Value()), QStringLiteral("''"));
  EXPECT_EQ(shell::sql::QuoteConverted(QStringLiteral("a''b")), QStringLiteral("'a''b'"));
  EXPECT_EQ(shell::sql::QuoteConverted(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
}

// Numeric text is trimmed and parsed again, so " 7 " gives 7, and a true yes/no value renders as
// -1. Hex, exponent, infinity, NaN, a doubled sign and any text with extra characters all throw,
// as does a null value or a raw NaN double.
TEST(SqlLiteral, NumbersComeOnlyFromNumericValues) {
  EXPECT_EQ(Number(db::Value(42)), QStringLiteral("42"));
  EXPECT_EQ(Number(db::Value(12.5)), QStringLiteral("12.5"));
  EXPECT_EQ(Number(db::Value(QStringLiteral(" 7 "))), QStringLiteral("7"));
  EXPECT_EQ(Number(db::Value(QStringLiteral("-3.25"))), QStringLiteral("-3.25"));
  EXPECT_EQ(Number(db::Value(true)), QStringLiteral("-1"));
  for (const char* bad : {"", "abc", "1;DROP TABLE x", "inf", "nan", "0x10", "1e5", "--1"}) {
    EXPECT_THROW(Number(db::Value(QString::fromUtf8(bad))), db::DbError) << bad;
  }
  EXPECT_THROW(Number(db::Value()), db::DbError);
  EXPECT_THROW(Number(std::numeric_limits<double>::quiet_NaN()), db::DbError);
  EXPECT_THROW(Number(db::Value(std::numeric_limits<double>::infinity())), db::DbError);
}

// A double goes in by the general conversion: at most 15 significant digits,
// plain decimal, the same digits as the quoted general form of the value.
TEST(SqlLiteral, DoublesTakeTheGeneralConversion) {
  // Each case runs three ways: Number on the raw double, Number on a db::Value holding it, and
  // Quote on that value compared with quoting the expected text, so all three paths must agree.
  // For example, 1/3 keeps 15 significant digits, giving 0.333333333333333, and
  // -1234567890123456789 rounds to 123456789012346 and then pads with zeros to its magnitude. No
  // exponent form is ever produced, -0.0 prints as 0 and 0.1 + 0.2 rounds to 0.3.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1234.5, "1234.5"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},
      {1e-11, "0.00000000001"},
      {0.000012345678901234567, "0.0000123456789012346"},
      {123456789012.345678, "123456789012.346"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {-1234567890123456789.0, "-1234567890123460000"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(Number(k.value), QString::fromUtf8(k.text));
    EXPECT_EQ(Number(db::Value(k.value)), QString::fromUtf8(k.text));
    EXPECT_EQ(Quote(db::Value(k.value)), Quote(QString::fromUtf8(k.text)));
  }
}

// A date-time value goes in by the general conversion: a time of day alone
// without the engine's zero day (a server would read that as another date),
// midnight as the date alone.
TEST(SqlLiteral, DateTimesTakeTheGeneralConversion) {
  // The zero day is 1899/12/30. On that date only the time is written, with the hour unpadded
  // (9:05:07), and a date at midnight drops its time.
  const struct {
    QDateTime value;
    const char* text;
  } cases[] = {
      {QDateTime(QDate(1899, 12, 30), QTime(10, 23)), "'10:23:00'"},
      {QDateTime(QDate(1899, 12, 30), QTime(9, 5, 7)), "'9:05:07'"},
      {QDateTime(QDate(2024, 4, 1), QTime(0, 0)), "'2024/04/01'"},
      {QDateTime(QDate(2024, 4, 1), QTime(8, 30, 15)), "'2024/04/01 8:30:15'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(Quote(db::Value(k.value)), QString::fromUtf8(k.text));
  }
}

TEST(SqlLiteral, StoreSideDatesFollowWhereTheStoreDataLive) {
  shell::Common c;
  const QDate day(2026, 12, 4);
  const QDateTime atNine(day, QTime(9, 5, 7));
  const QDateTime midnight(day, QTime(0, 0));
  // With an empty address the store is local (cnLocal) and dates take hash delimiters. With an
  // address it is a server (cnStore) and dates are quoted. In both cases a date-time at midnight
  // renders like a plain date.
  const struct {
    const char* address;  // StoreSqlAddress
    bool server;
    const char* date;
    const char* dateTime;  // a date-time stays a date-time
    const char* atMidnight;
  } cases[] = {
      {"", false, "#2026/12/04#", "#2026/12/04 9:05:07#", "#2026/12/04#"},
      {"192.0.2.10", true, "'2026/12/04'", "'2026/12/04 9:05:07'", "'2026/12/04'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address);
    // One Common is reused across the cases, so each pass sets StoreSqlAddress before anything
    // reads it.
    c.StoreSqlAddress = QString::fromUtf8(k.address);
    EXPECT_EQ(c.StoreIsServer(), k.server);
    EXPECT_EQ(&c.StoreDb(), k.server ? &c.cnStore : &c.cnLocal);
    EXPECT_EQ(shell::sql::StoreDate(c, day), QString::fromUtf8(k.date));
    EXPECT_EQ(shell::sql::StoreDateTime(c, atNine), QString::fromUtf8(k.dateTime));
    EXPECT_EQ(shell::sql::StoreDateTime(c, midnight), QString::fromUtf8(k.atMidnight));
  }
  // JetDateTime takes no Common, so it gives hash delimiters without looking at the store address.
  EXPECT_EQ(shell::sql::JetDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59))),
            QStringLiteral("#2026/01/02 23:59:59#"));
}
