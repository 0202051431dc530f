#include "platform/db/value.h"

#include "platform/db/db_error.h"
#include "platform/db/dialect_datetime.h"

#include <QDate>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace db {

namespace {

// Days between the automation-date epoch (1899/12/30) and a date.
const QDate kOleEpoch(1899, 12, 30);

// A double in plain decimal with at most 15 significant digits (the general
// conversion of the original), never in exponent form.
QString PlainDecimal(double d) {
  // NaN and the infinities have no digits to expand, so they get fixed words. Zero is caught here
  // because %g would print negative zero as "-0".
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  if (d == 0) return QStringLiteral("0");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  QString s = QString::fromLatin1(buf);
  if (!s.contains(QLatin1Char('e'))) return s;
  // Expand the exponent form: digits and decimal point position.
  int e = s.indexOf(QLatin1Char('e'));
  // Worked example: 1.5e-07 gives exp -7, mant "1.5", intLen 1 and digits "15", so point is -6 and
  // the result is "0." plus six zeros plus "15", which is 0.00000015.
  int exp = s.mid(e + 1).toInt();
  QString mant = s.left(e);
  bool neg = mant.startsWith(QLatin1Char('-'));
  if (neg) mant.remove(0, 1);
  int dot = mant.indexOf(QLatin1Char('.'));
  QString digits = mant;
  int intLen = dot < 0 ? mant.size() : dot;
  if (dot >= 0) digits.remove(dot, 1);
  int point = intLen + exp;  // position of the decimal point within digits
  QString out;
  if (point <= 0) {
    out = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
  } else if (point >= digits.size()) {
    out = digits + QString(point - digits.size(), QLatin1Char('0'));
  } else {
    out = digits.left(point) + QLatin1Char('.') + digits.mid(point);
  }
  // Trailing zeros are trimmed only when a point exists, because the branch that pads with zeros
  // produces a whole number whose zeros are significant.
  if (out.contains(QLatin1Char('.'))) {
    while (out.endsWith(QLatin1Char('0'))) out.chop(1);
    if (out.endsWith(QLatin1Char('.'))) out.chop(1);
  }
  return neg ? QLatin1Char('-') + out : out;
}

// Reads [sign]digits[.digits] as ten-thousandths. Rounding looks only at the fifth decimal and
// applies to the magnitude before the sign, so "0.00005" gives 1, "-0.00005" gives -1 and
// "0.000049999" gives 0. Empty text, a lone sign, a lone point or any trailing character gives
// false.
bool ParseDecimalToScaled(const QString& text, std::int64_t& scaled) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  int pos = 0;
  bool neg = false;
  if (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+')) {
    neg = t.at(0) == QLatin1Char('-');
    ++pos;
  }
  __int128 intPart = 0;
  int intDigits = 0;
  // The integer part accepts ASCII digits only. Bounding intPart to max/10000 keeps the later
  // multiplication by 10000 within range, and the 128-bit type holds the product computed before
  // each check.
  while (pos < t.size() && t.at(pos).isDigit() && t.at(pos).unicode() < 128) {
    intPart = intPart * 10 + (t.at(pos).unicode() - '0');
    if (intPart > std::numeric_limits<std::int64_t>::max() / 10000) return false;
    ++pos;
    ++intDigits;
  }
  std::int64_t frac = 0;
  int fracDigits = 0;
  bool roundUp = false;
  if (pos < t.size() && t.at(pos) == QLatin1Char('.')) {
    ++pos;
    while (pos < t.size() && t.at(pos).unicode() >= '0' && t.at(pos).unicode() <= '9') {
      int d = t.at(pos).unicode() - '0';
      if (fracDigits < 4) frac = frac * 10 + d;
      else if (fracDigits == 4) roundUp = d >= 5;
      ++fracDigits;
      ++pos;
    }
  }
  // "5." and ".5" are accepted; "." and "-" have no digits and are rejected.
  if (pos != t.size() || (intDigits == 0 && fracDigits == 0)) return false;
  for (int i = fracDigits; i < 4; ++i) frac *= 10;
  // Example: "12.5" gives intPart 12 and frac 5, padded to 5000, so v is 125000.
  const __int128 v = intPart * 10000 + frac + (roundUp ? 1 : 0);
  const __int128 signedValue = neg ? -v : v;
  // The integer-part bound still lets the fraction push the value past the int64 maximum; that
  // case is rejected here.
  if (signedValue > std::numeric_limits<std::int64_t>::max() || signedValue < std::numeric_limits<std::int64_t>::min())
    return false;
  scaled = static_cast<std::int64_t>(signedValue);
  return true;
}

}  // namespace

Currency Currency::FromDouble(double v) {
  // Round half away from zero at the fourth decimal, of the decimal the
  // number is written as (the shortest text that reads back as the same
  // number): 0.00015 is 0.0002, though the nearest double lies below it,
  // and 200000209600.7098 keeps its fourth decimal. Infinity, NaN and
  // anything beyond the money range are the engines' overflow error.
  const double tenThousandths = v * 10000.0;
  // 2^63 ten-thousandths: the first amount beyond the range, on either side
  // (the range's own ends lie closer to it than a double can tell apart).
  constexpr double kLimit = 9223372036854775808.0;
  // The comparison is negated, so a NaN product also fails it and raises.
  if (!std::isfinite(v) || !(tenThousandths < kLimit && tenThousandths >= -kLimit))
    throw DbError(kGeneralFailure, QString::fromUtf8(kMoneyOverflowDescription));
  // Fast path: below 1e11, a product that is already whole is taken as it stands; for example,
  // 12.5 gives 125000.
  if (std::fabs(v) < 1e11 && tenThousandths == std::nearbyint(tenThousandths))
    return Currency{static_cast<std::int64_t>(tenThousandths)};
  // Otherwise the shortest fixed text that reads back as v is parsed, so rounding follows the
  // written decimal rather than the binary value. The range check keeps |v| below about 9.2e14, so
  // the text stays short.
  char g[400];
  const char* gend = std::to_chars(g, g + sizeof g, v, std::chars_format::fixed).ptr;
  std::int64_t scaled = 0;
  if (!ParseDecimalToScaled(QString::fromLatin1(g, static_cast<int>(gend - g)), scaled))
    throw DbError(kGeneralFailure, QString::fromUtf8(kMoneyOverflowDescription));
  return Currency{scaled};
}

QString Currency::ToString() const {
  // The magnitude unsigned: the range's minimum has no positive twin.
  const std::uint64_t a = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  const std::uint64_t whole = a / 10000;
  const std::uint64_t frac = a % 10000;
  QString s = QString::number(whole);
  if (frac != 0) {
    // Example: scaled 10500 gives frac 500, which is padded to "0500" and trimmed to "05", so the
    // text is "1.05".
    QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0'))) f.chop(1);
    s += QLatin1Char('.') + f;
  }
  if (scaled < 0) s.prepend(QLatin1Char('-'));
  return s;
}

bool ParseCurrencyText(const QString& text, Currency& out) {
  std::int64_t scaled = 0;
  if (!ParseDecimalToScaled(text, scaled)) return false;
  out.scaled = scaled;
  return true;
}

QString Value::ToString() const {
  switch (kind()) {
    // Null returns a null QString, which compares equal to the empty text.
    case Kind::Null: return QString();
    case Kind::Text: return std::get<QString>(v_);
    case Kind::Integer: return QString::number(std::get<std::int64_t>(v_));
    case Kind::Double: return PlainDecimal(std::get<double>(v_));
    case Kind::Currency: return std::get<Currency>(v_).ToString();
    case Kind::DateTime: return DateTimeToText(std::get<QDateTime>(v_));
    case Kind::Boolean: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
  }
  return QString();
}

double Value::ToDouble(bool* ok) const {
  bool good = true;
  double r = 0;
  switch (kind()) {
    case Kind::Null: good = false; break;
    case Kind::Text: {
      const QString t = std::get<QString>(v_).trimmed();
      r = t.toDouble(&good);
      if (!good) r = 0;
      break;
    }
    case Kind::Integer: r = static_cast<double>(std::get<std::int64_t>(v_)); break;
    case Kind::Double: r = std::get<double>(v_); break;
    case Kind::Currency: r = std::get<Currency>(v_).ToDouble(); break;
    case Kind::DateTime: {
      const QDateTime& t = std::get<QDateTime>(v_);
      if (!t.isValid()) { good = false; break; }
      // Example: 1899/12/29 12:00 gives days -1 and frac 0.5, so r is -1.5. ToDateTime reverses
      // this by taking the fraction from the absolute value.
      double days = static_cast<double>(kOleEpoch.daysTo(t.date()));
      double frac = t.time().msecsSinceStartOfDay() / 86400000.0;
      // Before the epoch the fraction counts away from zero.
      r = days < 0 ? days - frac : days + frac;
      break;
    }
    case Kind::Boolean: r = std::get<bool>(v_) ? -1.0 : 0.0; break;
  }
  if (ok) *ok = good;
  return r;
}

std::int64_t Value::ToInt64(bool* ok) const {
  switch (kind()) {
    // Text is tried as an integer first, so long integer text keeps every digit instead of passing
    // through a double.
    case Kind::Integer:
      if (ok) *ok = true;
      return std::get<std::int64_t>(v_);
    case Kind::Boolean:
      if (ok) *ok = true;
      return std::get<bool>(v_) ? -1 : 0;
    case Kind::Text: {
      const QString t = std::get<QString>(v_).trimmed();
      bool good = false;
      qlonglong i = t.toLongLong(&good);
      if (good) {
        if (ok) *ok = true;
        return i;
      }
      break;
    }
    default: break;
  }
  bool good = false;
  double d = ToDouble(&good);
  if (ok) *ok = good;
  if (!good || std::isnan(d)) return 0;
  // Banker's rounding, as the original's integer conversion.
  double r = std::nearbyint(d);
  // Anything at or beyond ±9.2e18 is rejected so that the cast below stays inside the int64 range.
  if (r >= 9.2e18 || r <= -9.2e18) {
    if (ok) *ok = false;
    return 0;
  }
  return static_cast<std::int64_t>(r);
}

bool Value::ToBool() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return std::get<bool>(v_);
    // Text is true for "True" in any case or for non-zero numeric text. Any other text, including
    // text that does not parse, is false.
    case Kind::Text: {
      const QString t = std::get<QString>(v_).trimmed();
      if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
      if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
      bool good = false;
      double d = t.toDouble(&good);
      return good && d != 0;
    }
    default: return ToDouble() != 0;
  }
}

QDateTime Value::ToDateTime() const {
  switch (kind()) {
    case Kind::DateTime: return std::get<QDateTime>(v_);
    case Kind::Text: {
      const QString& t = std::get<QString>(v_);
      if (t.trimmed().isEmpty()) return QDateTime();
      return ParseDateTimeText(t);
    }
    case Kind::Integer:
    case Kind::Double:
    case Kind::Currency: {
      double d = ToDouble();
      // Day counts beyond 3e6 in either direction, and NaN, give an invalid date-time.
      if (std::isnan(d) || std::fabs(d) > 3e6) return QDateTime();
      double days = std::trunc(d);
      double frac = std::fabs(d - days);
      qint64 ms = std::llround(frac * 86400000.0);
      QDate date = kOleEpoch.addDays(static_cast<qint64>(days));
      // A fraction that rounds to a full day carries over: 0.9999999999 gives 86400000 ms, which
      // becomes midnight of the next date.
      if (ms >= 86400000) {
        date = date.addDays(1);
        ms = 0;
      }
      return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    }
    default: return QDateTime();
  }
}

QString DateTimeToText(const QDateTime& t) {
  if (!t.isValid()) return QString();
  const QDate d = t.date();
  const QTime tm = t.time();
  QString s = QString::asprintf("%04d/%02d/%02d", d.year(), d.month(), d.day());
  // Milliseconds are neither shown nor counted, so a time with only milliseconds prints as a bare
  // date. The hour is not padded.
  if (tm.hour() != 0 || tm.minute() != 0 || tm.second() != 0) {
    s += QString::asprintf(" %d:%02d:%02d", tm.hour(), tm.minute(), tm.second());
  }
  return s;
}

QDateTime ParseDateTimeText(const QString& text) {
  dialect::DateTimeParts p;
  // When the dialect rejects the text, the result is an invalid QDateTime. The returned parts are
  // used as they come, so QDate or QTime decides whether the result is valid.
  if (!dialect::ParseDateTime(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()), p,
                              dialect::kBlankIsBaseDate | dialect::kSeparatedDateOnly)) {
    return QDateTime();
  }
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

}  // namespace db
