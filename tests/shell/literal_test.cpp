/*
 * Checks the SQL literal helpers: Quote wraps text in apostrophes and doubles any inside, giving
 * '' for an empty or Null input, and QuoteConverted leaves already doubled pairs as they are.
 * Number turns only numeric values into literal text and throws db::DbError for anything else.
 */
#include "platform/db/db_error.h"
#include "shell/sql_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using shell::sql::Number;
using shell::sql::Quote;

TEST(SqlLiteral, QuoteDoublesApostrophes) {
  EXPECT_EQ(Quote(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
  EXPECT_EQ(Quote(QString()), QStringLiteral("''"));
  EXPECT_EQ(Quote(db::Value()), QStringLiteral("''"));
  EXPECT_EQ(shell::sql::QuoteConverted(QStringLiteral("a''b")), QStringLiteral("'a''b'"));
  EXPECT_EQ(shell::sql::QuoteConverted(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
}

TEST(SqlLiteral, NumbersComeOnlyFromNumericValues) {
  EXPECT_EQ(Number(db::Value(42)), QStringLiteral("42"));
  EXPECT_EQ(Number(db::Value(12.5)), QStringLiteral("12.5"));
  EXPECT_EQ(Number(db::Value(QStringLiteral(" 7 "))), QStringLiteral("7"));
  EXPECT_EQ(Number(db::Value(QStringLiteral("-3.25"))), QStringLiteral("-3.25"));
  // A true value becomes -1.
  EXPECT_EQ(Number(db::Value(true)), QStringLiteral("-1"));
  // Empty text, hex, exponent form, inf, nan and text with trailing SQL are each rejected with
  // db::DbError.
  for (const char* bad : {"", "abc", "1;DROP TABLE x", "inf", "nan", "0x10", "1e5", "--1"}) {
    EXPECT_THROW(Number(db::Value(QString::fromUtf8(bad))), db::DbError) << bad;
  }
  EXPECT_THROW(Number(db::Value()), db::DbError);
  EXPECT_THROW(Number(std::numeric_limits<double>::quiet_NaN()), db::DbError);
  EXPECT_THROW(Number(db::Value(std::numeric_limits<double>::infinity())), db::DbError);
}
