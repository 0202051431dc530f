#pragma once
// A field value as the database layer hands it out: Null, text, integer,
// double, currency (fixed point, 4 decimals), date-time or boolean.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>

namespace db {

// Fixed-point money with four decimals, stored as ten-thousandths.
struct Currency {
  std::int64_t scaled = 0;  // value * 10000
  static Currency FromDouble(double v);
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  // Plain decimal text without trailing zeros ("1234", "12.5", "-0.0001").
  QString ToString() const;
  friend bool operator==(const Currency&, const Currency&) = default;
};

class Value {
 public:
  enum class Kind { Null, Text, Integer, Double, Currency, DateTime, Boolean };

  Value() = default;  // Null
  Value(const QString& s) : v_(s) {}
  Value(const char* s) : v_(QString::fromUtf8(s)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(Currency c) : v_(c) {}
  Value(const QDateTime& t) : v_(t) {}
  Value(bool b) : v_(b) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsNumeric() const {
    auto k = kind();
    return k == Kind::Integer || k == Kind::Double || k == Kind::Currency || k == Kind::Boolean;
  }

  // The general conversion of a value to text: numbers in plain decimal,
  // booleans as True/False, date-times as yyyy/mm/dd H:mm:ss (time left out
  // at midnight), Null as the empty text.
  QString ToString() const;
  // Numeric reading; text is parsed (empty or non-numeric gives 0 and
  // ok=false), Null gives 0. As in the original, True reads as -1 and a
  // date-time as days since 1899/12/30 (the time of day as the fraction).
  double ToDouble(bool* ok = nullptr) const;
  std::int64_t ToInt64(bool* ok = nullptr) const;
  bool ToBool() const;
  // A date-time reading; text in the usual forms is parsed; invalid otherwise.
  QDateTime ToDateTime() const;

  const QString* AsText() const { return std::get_if<QString>(&v_); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, QString, std::int64_t, double, Currency, QDateTime, bool> v_;
};

// Parses date-time text in the forms the databases store or the statements
// carry: yyyy/m/d, yyyy-mm-dd, optional H:mm[:ss[.fff]], ISO with 'T'.
// The empty text gives 1900/01/01 00:00:00. Invalid when not a date.
QDateTime ParseDateTimeText(const QString& text);

// The general conversion of a date-time: yyyy/mm/dd, and " H:mm:ss" unless
// the time is midnight. An invalid date-time gives the empty text.
QString DateTimeToText(const QDateTime& dateTime);

// Reads plain decimal text ("-12.5", "3", "0.00005" rounds to 0.0001) as
// money. False when the text is not a number.
bool ParseCurrencyText(const QString& text, Currency& out);

}  // namespace db
