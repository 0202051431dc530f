// The value forms: how each kind of value becomes statement text.

#include "platform/db/db_error.h"
#include "shell/value_forms.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <vector>

namespace {

using shell::forms::Form;
using shell::forms::Render;
using db::Value;

// Text, Money and At build the kinds of db::Value the cases need, and At defaults to midnight.
Value Text(const char* s) { return Value(QString::fromUtf8(s)); }
Value Money(double v) { return Value(db::Currency::FromDouble(v)); }
Value At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return Value(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// One rendering case: the form, the input value, and the expected text, or nullptr when Render
// must throw a DbError with the type-mismatch description.
struct Case {
  const char* what;
  Form form;
  Value value;
  const char* expected;  // nullptr: type mismatch
};

// A stand-in for the staff master: E-numbers map to S-codes, others pass.
QString Staff(const QString& code) {
  if (code == QLatin1String("E01")) return QStringLiteral("S01");
  return code;
}

// Forms differ mostly in what null and empty become. A, D, G and FullDateTime give '' for null,
// and T, S, K and MN give NULL for null but '' for empty. V gives NULL for both, BV and MV give 0
// for both, and B0 gives 0 for null but rejects empty. M forms wrap numbers in CAST(... as money),
// S drops CR, LF and NUL, and Y turns 1900/01/01 and 1900/12/31 into NULL. F maps null and true to
// '1', and numeric and date forms reject text that does not read as their kind.
TEST(ValueForms, EachFormFollowsItsNullEmptyAndValueRules) {
  const std::vector<Case> cases = {
      {"A null", Form::A, Value(), "''"},
      {"A empty", Form::A, Text(""), "''"},
      {"A apostrophe doubled", Form::A, Text("O'Hara"), "'O''Hara'"},
      {"A number as text", Form::A, Value(30), "'30'"},
      {"A yes/no", Form::A, Value(true), "'True'"},
      {"T null", Form::T, Value(), "NULL"},
      {"T empty", Form::T, Text(""), "''"},
      {"T date", Form::T, At(2014, 1, 5, 10, 30), "'2014/01/05 10:30:00'"},
      {"V null", Form::V, Value(), "NULL"},
      {"V empty", Form::V, Text(""), "NULL"},
      {"V value", Form::V, Text("1"), "'1'"},
      {"S null", Form::S, Value(), "NULL"},
      {"S empty", Form::S, Text(""), "''"},
      {"S memo", Form::S, Value(QStringLiteral("it's\r\nfi") + QChar(0) + QStringLiteral("ne")),
       "'it''sfine'"},
      {"K null", Form::K, Value(), "NULL"},
      {"K empty", Form::K, Text(""), "''"},
      {"K converted", Form::K, Text("E01"), "'S01'"},
      {"K unknown passes, quoted", Form::K, Text("X'1"), "'X''1'"},
      {"N null", Form::N, Value(), "NULL"},
      {"N number", Form::N, Value(12), "12"},
      {"N numeric text", Form::N, Text(" 12.50 "), "12.5"},
      {"N empty", Form::N, Text(""), nullptr},
      {"N word", Form::N, Text("12; delete from x"), nullptr},
      {"N infinity", Form::N, Text("inf"), nullptr},
      {"N date", Form::N, At(2014, 1, 5), nullptr},
      {"B null", Form::B, Value(), nullptr},
      {"B decimal", Form::B, Value(3.25), "3.25"},
      {"B negative money", Form::B, Money(-0.5), "-0.5"},
      {"B yes/no", Form::B, Value(true), "-1"},
      {"B0 null", Form::B0, Value(), "0"},
      {"B0 empty", Form::B0, Text(""), nullptr},
      {"BV null", Form::BV, Value(), "0"},
      {"BV empty", Form::BV, Text(""), "0"},
      {"BV money", Form::BV, Money(12.5), "12.5"},
      {"M null", Form::M, Value(), nullptr},
      {"M empty", Form::M, Text(""), nullptr},
      {"M money", Form::M, Money(1000), "CAST(1000 as money)"},
      {"M word", Form::M, Text("1 as money); drop table x; --"), nullptr},
      {"M0 null", Form::M0, Value(), "CAST(0 as money)"},
      {"M0 value", Form::M0, Value(250), "CAST(250 as money)"},
      {"MN null", Form::MN, Value(), "NULL"},
      {"MN value", Form::MN, Money(-5), "CAST(-5 as money)"},
      {"MV null", Form::MV, Value(), "0"},
      {"MV empty", Form::MV, Text(""), "0"},
      {"MV value", Form::MV, Value(7), "CAST(7 as money)"},
      {"D null", Form::D, Value(), "''"},
      {"D date part", Form::D, At(2013, 12, 27, 9, 5), "'2013/12/27'"},
      {"D date text", Form::D, Text("2013/12/27 09:05:00"), "'2013/12/27'"},
      {"D word", Form::D, Text("tomorrow"), nullptr},
      {"G null", Form::G, Value(), "''"},
      {"G time of sale", Form::G, At(2013, 12, 27, 9, 5), "'2013/12/27 9:05:00'"},
      {"G midnight", Form::G, At(2013, 12, 27), "'2013/12/27'"},
      {"G time only", Form::G, At(1899, 12, 30, 9, 5), "'9:05:00'"},
      {"Y null", Form::Y, Value(), "NULL"},
      {"Y empty", Form::Y, Text(""), nullptr},
      {"Y 1900", Form::Y, At(1900, 1, 1), "NULL"},
      {"Y 1900 as text", Form::Y, Text("1900/12/31"), "NULL"},
      {"Y 1901", Form::Y, At(1901, 1, 1), "'1901/01/01'"},
      {"F null", Form::F, Value(), "'1'"},
      {"F zero", Form::F, Value(0), "'0'"},
      {"F one", Form::F, Value(1), "'1'"},
      {"F true", Form::F, Value(true), "'1'"},
      {"F false", Form::F, Value(false), "'0'"},
      {"F zero text", Form::F, Text("0"), "'0'"},
      {"F word", Form::F, Text("yes"), nullptr},
      {"full date-time", Form::FullDateTime, At(2013, 12, 27, 9, 5), "'2013/12/27 09:05:00'"},
      {"full date-time midnight", Form::FullDateTime, At(2013, 12, 27), "'2013/12/27 00:00:00'"},
      {"full date-time null", Form::FullDateTime, Value(), "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A mismatch case fails if anything renders, and it passes only with the type-mismatch
    // description.
    if (c.expected) {
      EXPECT_EQ(Render(c.form, c.value, Staff), QString::fromUtf8(c.expected));
    } else {
      try {
        const QString text = Render(c.form, c.value, Staff);
        ADD_FAILURE() << "rendered " << text.toStdString();
      } catch (const db::DbError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("型が一致しません。"));
      }
    }
  }
}

// The staff converter is skipped for null and empty codes, while a number is converted once and
// quoted as text. Without a converter, Render on the code E01 throws std::invalid_argument.
TEST(ValueForms, StaffConversionRunsOnlyForNonEmptyCodes) {
  int calls = 0;
  auto count = [&](const QString& code) {
    ++calls;
    return code;
  };
  Render(Form::K, Value(), count);
  Render(Form::K, Text(""), count);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Render(Form::K, Value(7), count), QStringLiteral("'7'"));
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(Render(Form::K, Text("E01")), std::invalid_argument);
}

}  // namespace
