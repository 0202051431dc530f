// Functions and the date-time collation that rewritten statements rely on,
// registered on every SQLite database the layer opens.

#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/dialect_datetime.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace db::dialect {

int FormatCanonical(const DateTimeParts& p, char* buf, bool withMsec) {
  if (withMsec)
    return std::snprintf(buf, 32, "%04d/%02d/%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                         p.minute, p.second, p.msec);
  return std::snprintf(buf, 32, "%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                       p.second);
}

// Civil-calendar dates (proleptic Gregorian) from day numbers counted from
// 1899/12/30.
void DateFromEpochDays(std::int64_t days, int& y, int& m, int& d) {
  // Days counted from 0000/03/01 (1899/12/30 is day 693899 of that count).
  const std::int64_t z = days + 693899;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

namespace {

// ---------------------------------------------------------------- messages

const char* const kTypeMismatch = "型が一致しません。";
const char* const kDateConversionFailed =
    "文字列から日付や時刻、またはその両方を変換しているときに、変換が失敗しました。";
const char* const kMoneyConversionFailed = "char 値を money に変換できません。char 値の構文が正しくありません。";
const char* const kMoneyOverflow = kMoneyOverflowDescription;

// ---------------------------------------------------------------- helpers

const char* TextOf(sqlite3_value* v, int& n) {
  const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
  n = sqlite3_value_bytes(v);
  return s ? s : "";
}

bool IsTextValue(sqlite3_value* v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_TEXT || t == SQLITE_BLOB;
}

// A date serial (days and fraction) from the given epoch day; the fraction
// counts away from zero before the epoch, as the automation date does.
bool PartsFromSerial(double serial, std::int64_t epochOffset, DateTimeParts& p) {
  if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return false;
  const double whole = std::trunc(serial);
  std::int64_t ms = std::llround(std::fabs(serial - whole) * 86400000.0);
  std::int64_t days = static_cast<std::int64_t>(whole) + epochOffset;
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  DateFromEpochDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p.year >= 1 && p.year <= 9999;
}

enum class DateSource { Jet, SqlServer };

// Reads a value as a date-time: text in the forms of ParseDateTime, numbers as
// date serials (Jet counts from 1899/12/30, SQL Server from 1900/01/01).
bool ValueToParts(sqlite3_value* v, DateSource source, unsigned flags, DateTimeParts& p) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return PartsFromSerial(sqlite3_value_double(v), source == DateSource::Jet ? 0 : 2, p);
    case SQLITE_TEXT: {
      int n = 0;
      const char* s = TextOf(v, n);
      return ParseDateTime(s, n, p, flags);
    }
    default:
      return false;
  }
}

void ResultCanonical(sqlite3_context* ctx, const DateTimeParts& p, bool withMsec = false) {
  char buf[32];
  const int n = FormatCanonical(p, buf, withMsec);
  sqlite3_result_text(ctx, buf, n, SQLITE_TRANSIENT);
}

// UTF-8 byte length of the first `units` UTF-16 code units of s (a character
// outside the basic plane counts two units and is never split).
int PrefixBytes(const char* s, int n, std::int64_t units) {
  int i = 0;
  while (i < n && units > 0) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const int u = len == 4 ? 2 : 1;
    if (u > units || i + len > n) break;
    units -= u;
    i += len;
  }
  return i;
}

std::int64_t Utf16Length(const char* s, int n) {
  std::int64_t units = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// ---------------------------------------------------------------- tp_now

void NowFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* clock = static_cast<const Connection::Clock*>(sqlite3_user_data(ctx));
  const QDateTime now = (clock && *clock) ? (*clock)() : QDateTime::currentDateTime();
  if (!now.isValid()) {
    sqlite3_result_null(ctx);
    return;
  }
  DateTimeParts p;
  const QDate d = now.date();
  const QTime t = now.time();
  p.year = d.year(), p.month = d.month(), p.day = d.day();
  p.hour = t.hour(), p.minute = t.minute(), p.second = t.second(), p.msec = t.msec();
  ResultCanonical(ctx, p, sqlite3_value_int(argv[0]) > 0);
}

// ---------------------------------------------------------------- left/right

void LeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::int64_t count = sqlite3_value_int64(argv[1]);
  if (count < 0) {
    sqlite3_result_error(ctx,
                         left ? "left 関数に無効な長さのパラメーターが渡されました。"
                              : "right 関数に無効な長さのパラメーターが渡されました。",
                         -1);
    return;
  }
  int n = 0;
  const char* s = TextOf(argv[0], n);
  if (left) {
    sqlite3_result_text(ctx, s, PrefixBytes(s, n, count), SQLITE_TRANSIENT);
    return;
  }
  const std::int64_t total = Utf16Length(s, n);
  const int skip = total > count ? PrefixBytes(s, n, total - count) : 0;
  sqlite3_result_text(ctx, s + skip, n - skip, SQLITE_TRANSIENT);
}

void LeftFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, true); }
void RightFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, false); }

// ---------------------------------------------------------------- money

// The shortest plain decimal text that reads back as d (no exponent);
// buf holds kShortestFixed characters.
constexpr int kShortestFixed = 400;

int ShortestFixed(double d, char* buf) {
  return static_cast<int>(std::to_chars(buf, buf + kShortestFixed, d, std::chars_format::fixed).ptr - buf);
}

// Plain decimal text (blanks around, a sign, thousands separators) to
// ten-thousandths, rounded half away from zero at the fourth decimal.
enum class MoneyParse { Ok, Invalid, Overflow };

MoneyParse ParseMoney(const char* s, int n, std::int64_t& scaled) {
  int i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  if (i == n) {  // SQL Server reads the empty text as 0
    scaled = 0;
    return MoneyParse::Ok;
  }
  bool neg = false;
  if (s[i] == '-' || s[i] == '+') neg = s[i++] == '-';
  constexpr std::int64_t kMax = 922337203685477LL;  // whole part of the money range
  std::int64_t whole = 0;
  int digits = 0;
  for (; i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == ','); ++i) {
    if (s[i] == ',') continue;
    whole = whole * 10 + (s[i] - '0');
    if (whole > kMax) return MoneyParse::Overflow;
    ++digits;
  }
  std::int64_t frac = 0;
  int fracDigits = 0;
  bool roundUp = false;
  if (i < n && s[i] == '.') {
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++fracDigits) {
      if (fracDigits < 4) frac = frac * 10 + (s[i] - '0');
      else if (fracDigits == 4) roundUp = s[i] >= '5';
    }
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) return MoneyParse::Invalid;
  if (i != n || (digits == 0 && fracDigits == 0)) return MoneyParse::Invalid;
  for (int k = fracDigits; k < 4; ++k) frac *= 10;
  // The money range: -922,337,203,685,477.5808 to 922,337,203,685,477.5807.
  const __int128 v = static_cast<__int128>(whole) * 10000 + frac + (roundUp ? 1 : 0);
  const __int128 signedValue = neg ? -v : v;
  if (signedValue > std::numeric_limits<std::int64_t>::max() || signedValue < std::numeric_limits<std::int64_t>::min())
    return MoneyParse::Overflow;
  scaled = static_cast<std::int64_t>(signedValue);
  return MoneyParse::Ok;
}

// ---------------------------------------------------------------- exact money

// A decimal number: m / 10^scale.
struct Decimal {
  __int128 m = 0;
  int scale = 0;
};

constexpr int kMaxScale = 18;

enum class DecimalRead { Ok, Null, Inexact, Invalid, Overflow };

// Plain decimal digits with an optional point ("-12.5", "0.00001"), rounded
// half away from zero at kMaxScale decimals; false beyond 128 bits.
bool ParseDecimalText(const char* s, int n, Decimal& out) {
  int i = 0;
  bool neg = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  __int128 m = 0;
  int scale = 0, digits = 0;
  bool point = false, roundUp = false;
  for (; i < n; ++i) {
    if (s[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') break;
    ++digits;
    if (point && scale == kMaxScale) continue;  // rounded below
    if (__builtin_mul_overflow(m, static_cast<__int128>(10), &m) ||
        __builtin_add_overflow(m, static_cast<__int128>(s[i] - '0'), &m))
      return false;
    if (point) ++scale;
  }
  if (!digits || i != n) return false;
  // The first digit beyond kMaxScale decimals, if any.
  const char* p = static_cast<const char*>(std::memchr(s, '.', static_cast<std::size_t>(n)));
  if (p && (s + n) - (p + 1) > kMaxScale) roundUp = p[1 + kMaxScale] >= '5';
  if (roundUp && __builtin_add_overflow(m, static_cast<__int128>(1), &m)) return false;
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  out.m = neg ? -m : m;
  out.scale = scale;
  return true;
}

// An operand of money arithmetic. A floating-point value is taken as the
// decimal it is written as: the shortest text that reads back as the same
// number (every amount within the money range that the number can hold
// keeps its digits), rounded at kMaxScale decimals; a text is read as money.
// An exact value handed from one money function to the next: the 128-bit
// digits and the scale (see MoneyExpressionFunc's 'x').
constexpr int kExactBytes = static_cast<int>(sizeof(__int128)) + 1;

bool ReadExact(sqlite3_value* v, Decimal& out) {
  if (sqlite3_value_type(v) != SQLITE_BLOB || sqlite3_value_bytes(v) != kExactBytes) return false;
  const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(v));
  std::memcpy(&out.m, b, sizeof out.m);
  out.scale = b[sizeof out.m];
  return out.scale <= kMaxScale;
}

DecimalRead ReadDecimal(sqlite3_value* v, Decimal& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return DecimalRead::Null;
    case SQLITE_BLOB:
      if (ReadExact(v, out)) return DecimalRead::Ok;
      break;
    case SQLITE_INTEGER:
      out.m = sqlite3_value_int64(v);
      out.scale = 0;
      return DecimalRead::Ok;
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      if (!std::isfinite(d) || std::fabs(d) >= 1e36) return DecimalRead::Inexact;
      char buf[kShortestFixed];
      const int n = ShortestFixed(d, buf);
      return ParseDecimalText(buf, n, out) ? DecimalRead::Ok : DecimalRead::Inexact;
    }
    default: break;
  }
  int n = 0;
  const char* s = TextOf(v, n);
  std::int64_t scaled = 0;
  switch (ParseMoney(s, n, scaled)) {
    case MoneyParse::Ok:
      out.m = scaled;
      out.scale = 4;
      return DecimalRead::Ok;
    case MoneyParse::Invalid: return DecimalRead::Invalid;
    case MoneyParse::Overflow: return DecimalRead::Overflow;
  }
  return DecimalRead::Invalid;
}

// d rounded once, half away from zero, at scale decimals (0.000049 at four
// is 0, not 0.0001 by way of 0.00005).
Decimal RoundedAt(const Decimal& d, int scale) {
  if (d.scale <= scale) return d;
  __int128 unit = 1;
  for (int k = scale; k < d.scale; ++k) unit *= 10;
  __int128 q = d.m / unit;
  const __int128 r = d.m % unit;
  if ((r < 0 ? -r : r) * 2 >= unit) q += d.m < 0 ? -1 : 1;
  return Decimal{q, scale};
}

bool Rescale(Decimal& d, int scale) {
  while (d.scale < scale) {
    if (__builtin_mul_overflow(d.m, static_cast<__int128>(10), &d.m)) return false;
    ++d.scale;
  }
  return true;
}

bool AddDecimal(Decimal& acc, Decimal v, bool subtract) {
  const int scale = std::max(acc.scale, v.scale);
  if (!Rescale(acc, scale) || !Rescale(v, scale)) return false;
  return subtract ? !__builtin_sub_overflow(acc.m, v.m, &acc.m) : !__builtin_add_overflow(acc.m, v.m, &acc.m);
}

bool MultiplyDecimal(Decimal& acc, const Decimal& v) {
  if (__builtin_mul_overflow(acc.m, v.m, &acc.m)) return false;
  acc.scale += v.scale;
  // Beyond the scale kept: rounded half away from zero.
  acc = RoundedAt(acc, kMaxScale);
  return true;
}

// Whether |d| is within the money range (922,337,203,685,477.5807).
bool InMoneyRange(Decimal d) {
  Decimal limit{std::numeric_limits<std::int64_t>::max(), 4};
  if (d.scale < 4 && !Rescale(d, 4)) return false;
  if (!Rescale(limit, d.scale)) return true;
  return d.m <= limit.m && d.m >= -limit.m;
}

std::string DecimalText(const Decimal& d) {
  char digits[64];
  int n = 0;
  const bool neg = d.m < 0;
  unsigned __int128 a = neg ? -static_cast<unsigned __int128>(d.m) : static_cast<unsigned __int128>(d.m);
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(a % 10));
    a /= 10;
  } while (a != 0 || n <= d.scale);
  std::string text;
  if (neg) text += '-';
  for (int k = n - 1; k >= 0; --k) {
    text += digits[k];
    if (k == d.scale && d.scale > 0) text += '.';
  }
  return text;
}

double DecimalToDouble(const Decimal& d) { return std::strtod(DecimalText(d).c_str(), nullptr); }

// A money result: a whole number as an integer, anything else as the
// floating-point value nearest to the decimal (whose shortest text, as the
// next money function and the reader take it, gives the decimal back up to
// 15 significant digits, and mostly up to 17);
// beyond the money range the engines' arithmetic-overflow error.
void ResultDecimal(sqlite3_context* ctx, Decimal d) {
  while (d.scale > 0 && d.m % 10 == 0) {
    d.m /= 10;
    --d.scale;
  }
  if (!InMoneyRange(d)) {
    sqlite3_result_error(ctx, kMoneyOverflow, -1);
    return;
  }
  if (d.scale == 0 && d.m <= std::numeric_limits<std::int64_t>::max() &&
      d.m >= std::numeric_limits<std::int64_t>::min()) {
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(d.m));
    return;
  }
  sqlite3_result_double(ctx, DecimalToDouble(d));
}

// d rounded half away from zero at the fourth decimal.
Decimal RoundedToMoney(const Decimal& d) { return RoundedAt(d, 4); }

// A value for the next money function, exact: beyond the money range the
// overflow error, as ResultDecimal.
void ResultExact(sqlite3_context* ctx, const Decimal& d) {
  if (!InMoneyRange(d)) {
    sqlite3_result_error(ctx, kMoneyOverflow, -1);
    return;
  }
  unsigned char b[kExactBytes];
  std::memcpy(b, &d.m, sizeof d.m);
  b[sizeof d.m] = static_cast<unsigned char>(d.scale);
  sqlite3_result_blob(ctx, b, kExactBytes, SQLITE_TRANSIENT);
}

void ResultReadError(sqlite3_context* ctx, DecimalRead r) {
  sqlite3_result_error(ctx, r == DecimalRead::Overflow ? kMoneyOverflow : kMoneyConversionFailed, -1);
}

// CAST(v AS money): v rounded half away from zero at the fourth decimal.
void MoneyFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  std::int64_t scaled = 0;
  MoneyParse r = MoneyParse::Ok;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      sqlite3_result_null(ctx);
      return;
    case SQLITE_BLOB: {
      Decimal exact;
      if (!ReadExact(v, exact)) break;
      ResultDecimal(ctx, RoundedToMoney(exact));
      return;
    }
    case SQLITE_INTEGER: {
      const std::int64_t i = sqlite3_value_int64(v);
      if (i > 922337203685477LL || i < -922337203685477LL) r = MoneyParse::Overflow;
      else {
        sqlite3_result_int64(ctx, i);
        return;
      }
      break;
    }
    case SQLITE_FLOAT: {
      // Rounded from the decimal form the number is written in.
      const double d = sqlite3_value_double(v);
      // A number below 1e11 whose ten-thousandths come out whole: those
      // are its digits.
      const double tenThousandths = d * 10000.0;
      if (std::fabs(d) < 1e11 && tenThousandths == std::nearbyint(tenThousandths)) {
        scaled = static_cast<std::int64_t>(tenThousandths);
        break;
      }
      if (!std::isfinite(d) || std::fabs(d) >= 1e15) {
        r = MoneyParse::Overflow;
        break;
      }
      // The shortest text that reads back as the same number: the decimal
      // the number was written as, also beyond 15 digits.
      char buf[kShortestFixed];
      const int n = ShortestFixed(d, buf);
      r = ParseMoney(buf, n, scaled);
      break;
    }
    default: {
      int n = 0;
      const char* s = TextOf(v, n);
      r = ParseMoney(s, n, scaled);
      break;
    }
  }
  if (r == MoneyParse::Invalid) {
    sqlite3_result_error(ctx, kMoneyConversionFailed, -1);
  } else if (r == MoneyParse::Overflow) {
    sqlite3_result_error(ctx, kMoneyOverflow, -1);
  } else if (scaled % 10000 == 0) {
    sqlite3_result_int64(ctx, scaled / 10000);
  } else {
    sqlite3_result_double(ctx, static_cast<double>(scaled) / 10000.0);
  }
}

enum class MoneyOp { Add, Subtract, Multiply };

// a + b, a - b, a * b of money: exact in decimal.
template <MoneyOp op>
void MoneyArithmeticFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Decimal a, b;
  const DecimalRead ra = ReadDecimal(argv[0], a);
  const DecimalRead rb = ReadDecimal(argv[1], b);
  if (ra == DecimalRead::Null || rb == DecimalRead::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  for (DecimalRead r : {ra, rb}) {
    if (r == DecimalRead::Invalid || r == DecimalRead::Overflow) {
      ResultReadError(ctx, r);
      return;
    }
  }
  if (ra == DecimalRead::Ok && rb == DecimalRead::Ok) {
    const bool ok = op == MoneyOp::Multiply ? MultiplyDecimal(a, b) : AddDecimal(a, b, op == MoneyOp::Subtract);
    if (ok) {
      ResultDecimal(ctx, a);
      return;
    }
  }
  sqlite3_result_error(ctx, kMoneyOverflow, -1);
}

// a / b rounded half away from zero at `scale` decimals; false beyond 128
// bits. b is not zero.
bool DivideRounded(const Decimal& a, const Decimal& b, int scale, Decimal& q) {
  // a / b * 10^scale = a.m * 10^(b.scale + scale - a.scale) / b.m
  Decimal num{a.m, 0}, den{b.m, 0};
  const int e = b.scale + scale - a.scale;
  if (!Rescale(num, e > 0 ? e : 0) || !Rescale(den, e < 0 ? -e : 0)) return false;
  __int128 n = num.m, d = den.m;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 quotient = n / d;
  const __int128 rest = n % d < 0 ? -(n % d) : n % d;
  if (rest >= d - rest) quotient += n < 0 ? -1 : 1;
  q = Decimal{quotient, scale};
  return true;
}

// a % b, exact: the sign of a, as the engines' modulo. b is not zero.
bool Remainder(Decimal& a, Decimal b) {
  const int scale = std::max(a.scale, b.scale);
  if (!Rescale(a, scale) || !Rescale(b, scale)) return false;
  a.m %= b.m;
  return true;
}

constexpr const char* kDivideByZero = "Divide by zero error encountered.";
constexpr const char* kNumberQuotient =
    "Money arithmetic: a quotient of two numbers with decimals (neither of them money) is not supported; "
    "write one of them as money (CAST(... AS money)).";

void PlusFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv);

// tp_mx(signature, v1, ..., vn): a chain of money arithmetic in one call,
// exact in decimal. The signature holds two characters per value: the
// operator before it ('+', '-', '*', '/' or '%'; for v1 its sign, '+' or
// '-') and its type ('m' money, 'n' anything else). '*' '/' and '%' bind
// before '+' and '-', each level from the left. A quotient with a money
// operand is money: the exact quotient rounded half away from zero at the
// fourth decimal. Whole numbers that are not money divide to a whole
// number (truncated); a quotient of other numbers that are not money is
// refused. '%' is exact (the sign of the dividend). A zero divisor is the
// engines' divide-by-zero error; a Null value makes the result Null (before
// any divisor is looked at); beyond the money range (or 128 bits) the
// engines' arithmetic-overflow error.
void MoneyExpressionFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int n = 0;
  const char* signature = TextOf(argv[0], n);
  // A leading 'x': the value goes to another money function, exact ('y':
  // negated); 'r': it is read, rounded once to four decimals here from the
  // exact value.
  const char result =
      n % 2 == 1 && (signature[0] == 'x' || signature[0] == 'y' || signature[0] == 'r') ? signature[0] : 0;
  if (result) {
    ++signature;
    --n;
  }
  if (n != 2 * (argc - 1) || n < 2) {
    sqlite3_result_error(ctx, "tp_mx: bad signature", -1);
    return;
  }
  // Only '+' and no money: with a text among the values it is the engines'
  // '+' of texts (joined) and numbers, as tp_plus reckons it.
  bool joins = true;
  for (int k = 0; k < n && joins; k += 2) joins = signature[k] == '+' && signature[k + 1] == 'n';
  for (int k = 1; joins && k < argc; ++k) {
    if (sqlite3_value_type(argv[k]) == SQLITE_TEXT) return PlusFunc(ctx, argc - 1, argv + 1);
  }
  // A Null anywhere makes the result Null (and no divisor is looked at).
  for (int k = 1; k < argc; ++k) {
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  Decimal total, term;
  bool termWhole = false, termMoney = false, termNegative = false;
  bool allWhole = true;  // every value a whole number that is not money
  auto overflow = [&] { sqlite3_result_error(ctx, kMoneyOverflow, -1); };
  auto addTerm = [&] { return AddDecimal(total, term, termNegative); };
  for (int k = 0; k < argc - 1; ++k) {
    sqlite3_value* arg = argv[k + 1];
    Decimal v;
    const DecimalRead r = ReadDecimal(arg, v);
    if (r == DecimalRead::Invalid || r == DecimalRead::Overflow) {
      ResultReadError(ctx, r);
      return;
    }
    if (r != DecimalRead::Ok) return overflow();
    const char op = signature[2 * k];
    const bool money = signature[2 * k + 1] == 'm';
    // Whole: an integer, or an exact value without decimals (a group of
    // whole numbers); 1.00 is no whole number.
    const bool whole = !money && (sqlite3_value_type(arg) == SQLITE_INTEGER ||
                                  (sqlite3_value_type(arg) == SQLITE_BLOB && v.scale == 0));
    allWhole = allWhole && whole;
    if (k == 0 || op == '+' || op == '-') {
      if (k > 0 && !addTerm()) return overflow();
      term = v;
      termWhole = whole;
      termMoney = money;
      termNegative = op == '-';
      continue;
    }
    if (op == '*') {
      if (!MultiplyDecimal(term, v)) return overflow();
    } else if (op == '/' || op == '%') {
      if (v.m == 0) {
        sqlite3_result_error(ctx, kDivideByZero, -1);
        return;
      }
      if (op == '%') {
        if (!Remainder(term, v)) return overflow();
      } else if (termMoney || money) {
        if (!DivideRounded(term, v, 4, term)) return overflow();
      } else if (termWhole && whole) {
        term.m /= v.m;
      } else {
        sqlite3_result_error(ctx, kNumberQuotient, -1);
        return;
      }
    } else {
      sqlite3_result_error(ctx, "tp_mx: bad signature", -1);
      return;
    }
    termWhole = termWhole && whole;
    termMoney = termMoney || money;
  }
  if (!addTerm()) return overflow();
  if (result == 'y') total.m = -total.m;
  // Handed on, a value reckoned from anything but whole numbers keeps a
  // decimal, so that it does not divide as a whole number (-(3 - 4.00)).
  if (!allWhole && total.scale == 0 && !Rescale(total, 1)) return overflow();
  if (result == 'x' || result == 'y') ResultExact(ctx, total);
  else ResultDecimal(ctx, result == 'r' ? RoundedToMoney(total) : total);
}

// The state of a money sum. SQLite's aggregate memory is aligned for 8
// bytes only, so the 128-bit sum is kept as bytes and copied in and out.
struct MoneySum {
  unsigned char sum[sizeof(__int128)];
  int scale;
  std::int64_t count;
  bool inexact;
  bool failed;

  Decimal Sum() const {
    Decimal d;
    std::memcpy(&d.m, sum, sizeof sum);
    d.scale = scale;
    return d;
  }
  void SetSum(const Decimal& d) {
    std::memcpy(sum, &d.m, sizeof sum);
    scale = d.scale;
  }
};

void MoneySumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<MoneySum*>(sqlite3_aggregate_context(ctx, sizeof(MoneySum)));
  if (!s || s->failed) return;
  Decimal v;
  const DecimalRead r = ReadDecimal(argv[0], v);
  if (r == DecimalRead::Null) return;
  if (r == DecimalRead::Invalid || r == DecimalRead::Overflow) {
    s->failed = true;
    ResultReadError(ctx, r);
    return;
  }
  ++s->count;
  Decimal sum = s->Sum();
  if (r != DecimalRead::Ok || !AddDecimal(sum, v, false)) s->inexact = true;
  else s->SetSum(sum);
}

MoneySum* FinalSum(sqlite3_context* ctx) {
  auto* s = static_cast<MoneySum*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->count == 0) {
    if (!s || !s->failed) sqlite3_result_null(ctx);
    return nullptr;
  }
  if (s->failed) return nullptr;
  return s;
}

void MoneySumFinal(sqlite3_context* ctx) {
  MoneySum* s = FinalSum(ctx);
  if (!s) return;
  if (s->inexact) sqlite3_result_error(ctx, kMoneyOverflow, -1);
  else ResultDecimal(ctx, s->Sum());
}

// avg() of money is money: the exact mean rounded half away from zero at
// the fourth decimal.
void MoneyAvgFinal(sqlite3_context* ctx) {
  MoneySum* s = FinalSum(ctx);
  if (!s) return;
  Decimal mean;
  if (s->inexact || !DivideRounded(s->Sum(), Decimal{s->count, 0}, 4, mean)) {
    sqlite3_result_error(ctx, kMoneyOverflow, -1);
    return;
  }
  ResultDecimal(ctx, mean);
}

// ---------------------------------------------------------------- convert

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// SQL Server's date styles; -1 when the style is not one of them.
int FormatStyle(const DateTimeParts& p, int style, char* buf) {
  const int yy = p.year % 100;
  switch (style) {
    case 0:
    case 100: {
      const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
      return std::snprintf(buf, 64, "%s %2d %04d %2d:%02d%s", kMonthNames[p.month - 1], p.day, p.year, h12,
                           p.minute, p.hour < 12 ? "AM" : "PM");
    }
    case 1: return std::snprintf(buf, 64, "%02d/%02d/%02d", p.month, p.day, yy);
    case 101: return std::snprintf(buf, 64, "%02d/%02d/%04d", p.month, p.day, p.year);
    case 2: return std::snprintf(buf, 64, "%02d.%02d.%02d", yy, p.month, p.day);
    case 102: return std::snprintf(buf, 64, "%04d.%02d.%02d", p.year, p.month, p.day);
    case 3: return std::snprintf(buf, 64, "%02d/%02d/%02d", p.day, p.month, yy);
    case 103: return std::snprintf(buf, 64, "%02d/%02d/%04d", p.day, p.month, p.year);
    case 8:
    case 108: return std::snprintf(buf, 64, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    case 11: return std::snprintf(buf, 64, "%02d/%02d/%02d", yy, p.month, p.day);
    case 111: return std::snprintf(buf, 64, "%04d/%02d/%02d", p.year, p.month, p.day);
    case 12: return std::snprintf(buf, 64, "%02d%02d%02d", yy, p.month, p.day);
    case 112: return std::snprintf(buf, 64, "%04d%02d%02d", p.year, p.month, p.day);
    case 20:
    case 120:
      return std::snprintf(buf, 64, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                           p.second);
    case 21:
    case 121:
      return std::snprintf(buf, 64, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                           p.minute, p.second, p.msec);
    case 23: return std::snprintf(buf, 64, "%04d-%02d-%02d", p.year, p.month, p.day);
    case 126:
      return std::snprintf(buf, 64, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                           p.minute, p.second, p.msec);
    default: return -1;
  }
}

// tp_convert(value, length, style, pad): convert(char(length), value, style).
// With a style, a value that reads as a date-time is written in that style;
// anything else is converted as text. The result is cut to length UTF-16
// units (-1: no limit) and, for char, padded with blanks to length.
void ConvertFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::int64_t length = sqlite3_value_int64(argv[1]);
  const int style = sqlite3_value_int(argv[2]);
  const bool pad = sqlite3_value_int(argv[3]) != 0;
  char buf[64];
  const char* s = nullptr;
  int n = 0;
  DateTimeParts p;
  if (style >= 0 && sqlite3_value_type(argv[0]) == SQLITE_TEXT &&
      ValueToParts(argv[0], DateSource::SqlServer, kBlankIsBaseDate, p)) {
    n = FormatStyle(p, style, buf);
    if (n < 0) {
      const std::string msg = std::to_string(style) +
                              " は、datetime から文字列に変換するときに有効なスタイル番号ではありません。";
      sqlite3_result_error(ctx, msg.c_str(), -1);
      return;
    }
    s = buf;
  } else {
    s = TextOf(argv[0], n);
  }
  if (length >= 0) n = PrefixBytes(s, n, length);
  const std::int64_t units = Utf16Length(s, n);
  if (pad && length >= 0 && units < length) {
    std::string out(s, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(length - units), ' ');
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    return;
  }
  sqlite3_result_text(ctx, s, n, SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------- cdate, CAST as datetime

// A value read as a date-time and written in the canonical form; Null stays
// Null, a value that is not a date-time is the given error.
void DateValue(sqlite3_context* ctx, sqlite3_value* v, DateSource source, unsigned flags, const char* error) {
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  DateTimeParts p;
  if (!ValueToParts(v, source, flags, p)) {
    sqlite3_result_error(ctx, error, -1);
    return;
  }
  ResultCanonical(ctx, p, p.msec != 0);
}

// Jet's CDate. A date-time column of the store file cannot hold the empty
// text in Jet; where an SQLite file holds one, CDate gives Null for it (so a
// condition on it is simply not met) rather than failing the statement.
void CdateFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    int n = 0;
    const char* s = TextOf(argv[0], n);
    DateTimeParts p;
    if (ParseDateTime(s, n, p, kBlankIsBaseDate) && !ParseDateTime(s, n, p, 0)) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  DateValue(ctx, argv[0], DateSource::Jet, kAllowMonthFirst, kTypeMismatch);
}

// SQL Server's CAST and convert to datetime: the empty text is 1900/01/01.
void DatetimeFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  DateValue(ctx, argv[0], DateSource::SqlServer, kBlankIsBaseDate, kDateConversionFailed);
}

// ---------------------------------------------------------------- format

int RunLength(const char* f, int n, int i) {
  int k = i;
  while (k < n && f[k] == f[i]) ++k;
  return k - i;
}

void AppendNumber(std::string& out, int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out += buf;
}

// The date parts of a format pattern. vb: the Jet/VB rules (letters without
// regard to case; "m" after an hour is the minute; "n" is the minute). Else
// the SQL Server (.NET) rules: M month, m minute, H/h 24/12-hour clock.
std::string FormatDate(const DateTimeParts& p, const char* f, int n, bool vb) {
  std::string out;
  bool afterHour = false;
  for (int i = 0; i < n;) {
    const char raw = f[i];
    const char c = vb && raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw + 32) : raw;
    const int run = RunLength(f, n, i);
    if (raw == '\\' && i + 1 < n) {
      out += f[i + 1];
      i += 2;
      continue;
    }
    if (raw == '"' || (!vb && raw == '\'')) {
      int k = i + 1;
      while (k < n && f[k] != raw) out += f[k++];
      i = k + 1;
      continue;
    }
    bool hour = false;
    if (c == 'y') {
      if (run >= 3) AppendNumber(out, p.year, 4);
      else AppendNumber(out, p.year % 100, run == 2 ? 2 : 1);
    } else if (c == 'd' && run <= 2) {
      AppendNumber(out, p.day, run);
    } else if ((vb && c == 'm' && !afterHour) || (!vb && c == 'M')) {
      AppendNumber(out, p.month, run >= 2 ? 2 : 1);
    } else if ((vb && (c == 'm' || c == 'n')) || (!vb && c == 'm')) {
      AppendNumber(out, p.minute, run >= 2 ? 2 : 1);
    } else if (c == 'h' || c == 'H') {
      const int h = (!vb && c == 'h') ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
      AppendNumber(out, h, run >= 2 ? 2 : 1);
      hour = true;
    } else if (c == 's') {
      AppendNumber(out, p.second, run >= 2 ? 2 : 1);
    } else if (!vb && c == 'f') {
      int ms = p.msec;
      const int digits = run > 3 ? 3 : run;
      for (int k = digits; k < 3; ++k) ms /= 10;
      AppendNumber(out, ms, digits);
    } else {
      out.append(f + i, static_cast<std::size_t>(run));
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (hour) afterHour = true;
    else if (letter) afterHour = false;
    i += run;
  }
  return out;
}

void FormatCommon(sqlite3_context* ctx, sqlite3_value** argv, bool vb) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  DateTimeParts p;
  if (!ValueToParts(argv[0], vb ? DateSource::Jet : DateSource::SqlServer, 0, p)) {
    // Not a date: the value's text as it is.
    int n = 0;
    const char* s = TextOf(argv[0], n);
    sqlite3_result_text(ctx, s, n, SQLITE_TRANSIENT);
    return;
  }
  int fn = 0;
  const char* f = TextOf(argv[1], fn);
  const std::string out = FormatDate(p, f, fn, vb);
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void FormatVbFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { FormatCommon(ctx, argv, true); }
void FormatNetFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { FormatCommon(ctx, argv, false); }

// ---------------------------------------------------------------- '+'

// A number written as text (blanks around allowed), as the engines read a
// text operand of an addition.
bool TextToNumber(const char* s, int n, bool& isInt, std::int64_t& i, double& d) {
  std::string t(s, static_cast<std::size_t>(n));
  const auto b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  t = t.substr(b, t.find_last_not_of(" \t") - b + 1);
  char* end = nullptr;
  errno = 0;
  const long long ll = std::strtoll(t.c_str(), &end, 10);
  if (*end == '\0' && errno == 0) {
    isInt = true;
    i = ll;
    return true;
  }
  const double dd = std::strtod(t.c_str(), &end);
  if (*end != '\0' || t.find_first_of("xXnN") != std::string::npos) return false;
  isInt = false;
  d = dd;
  return true;
}

struct Operand {
  enum Kind { Text, Int, Real } kind = Int;
  std::string text;
  std::int64_t i = 0;
  double d = 0;

  bool ToNumber(sqlite3_context* ctx) {
    if (kind != Text) return true;
    bool isInt = false;
    if (!TextToNumber(text.data(), static_cast<int>(text.size()), isInt, i, d)) {
      const std::string msg = "値 '" + text + "' を数値に変換できませんでした。";
      sqlite3_result_error(ctx, msg.c_str(), -1);
      return false;
    }
    kind = isInt ? Int : Real;
    return true;
  }
  double AsReal() const { return kind == Int ? static_cast<double>(i) : d; }
};

Operand ReadOperand(sqlite3_value* v) {
  Operand o;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      o.kind = Operand::Int;
      o.i = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      o.kind = Operand::Real;
      o.d = sqlite3_value_double(v);
      break;
    default: {
      int n = 0;
      const char* s = TextOf(v, n);
      o.kind = Operand::Text;
      o.text.assign(s, static_cast<std::size_t>(n));
      break;
    }
  }
  return o;
}

// a + b + ...: text with text is joined; otherwise both are numbers (a text
// that is not a number is an error, as on the original engines); Null with
// anything gives Null.
void PlusFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int k = 0; k < argc; ++k) {
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  Operand acc = ReadOperand(argv[0]);
  for (int k = 1; k < argc; ++k) {
    if (acc.kind == Operand::Text && IsTextValue(argv[k])) {
      int n = 0;
      const char* s = TextOf(argv[k], n);
      acc.text.append(s, static_cast<std::size_t>(n));
      continue;
    }
    Operand next = ReadOperand(argv[k]);
    if (!acc.ToNumber(ctx) || !next.ToNumber(ctx)) return;
    std::int64_t sum = 0;
    if (acc.kind == Operand::Int && next.kind == Operand::Int && !__builtin_add_overflow(acc.i, next.i, &sum)) {
      acc.i = sum;
      continue;
    }
    acc.d = acc.AsReal() + next.AsReal();
    acc.kind = Operand::Real;
  }
  switch (acc.kind) {
    case Operand::Text:
      sqlite3_result_text(ctx, acc.text.data(), static_cast<int>(acc.text.size()), SQLITE_TRANSIENT);
      break;
    case Operand::Int: sqlite3_result_int64(ctx, acc.i); break;
    case Operand::Real: sqlite3_result_double(ctx, acc.d); break;
  }
}

// ---------------------------------------------------------------- collation

// Both texts as date-times; the empty text is 1900/01/01 00:00:00. Texts that
// are not date-times sort after every date-time, among themselves as text.
int DateTimeCollation(void*, int n1, const void* p1, int n2, const void* p2) {
  const char* a = static_cast<const char*>(p1);
  const char* b = static_cast<const char*>(p2);
  DateTimeParts pa, pb;
  const bool okA = ParseDateTime(a, n1, pa);
  const bool okB = ParseDateTime(b, n2, pb);
  if (okA && okB) {
    const std::int64_t ka = DateTimeKey(pa), kb = DateTimeKey(pb);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  }
  if (okA != okB) return okA ? -1 : 1;
  const int c = std::memcmp(a, b, static_cast<std::size_t>(n1 < n2 ? n1 : n2));
  return c != 0 ? c : n1 - n2;
}

void Check(sqlite3* handle, int rc, const char* what) {
  if (rc != SQLITE_OK)
    throw DbError(kGeneralFailure, QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                                               QString::fromUtf8(sqlite3_errmsg(handle))));
}

}  // namespace

bool IsCanonicalDateTime(const char* s, int n) {
  if (n != 19 && n != 23) return false;
  static constexpr char kShape[] = "0000/00/00 00:00:00.000";
  for (int i = 0; i < n; ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == '0' ? !digit : s[i] != kShape[i]) return false;
  }
  DateTimeParts p;
  return ParseDateTime(s, n, p, 0);
}

void RegisterFunctions(sqlite3* handle, const Connection::Clock* clock) {
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static constexpr Fn kFunctions[] = {
      {"tp_left", 2, LeftFunc},          {"tp_right", 2, RightFunc},
      {"tp_money", 1, MoneyFunc},        {"tp_convert", 4, ConvertFunc},
      {"tp_cdate", 1, CdateFunc},        {"tp_datetime", 1, DatetimeFunc},
      {"tp_format_vb", 2, FormatVbFunc}, {"tp_format_net", 2, FormatNetFunc},
      {"tp_plus", -1, PlusFunc},
      {"tp_mx", -1, MoneyExpressionFunc},
      {"tp_madd", 2, MoneyArithmeticFunc<MoneyOp::Add>},
      {"tp_msub", 2, MoneyArithmeticFunc<MoneyOp::Subtract>},
      {"tp_mmul", 2, MoneyArithmeticFunc<MoneyOp::Multiply>},
  };
  // A "quoted" name is always a name, as on SQL Server: without this SQLite
  // reads an unknown one as a text, so that a [name] the table does not have
  // would give rows instead of an error.
  Check(handle, sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr), "DQS_DML");
  Check(handle, sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr), "DQS_DDL");
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  for (const Fn& f : kFunctions)
    Check(handle, sqlite3_create_function_v2(handle, f.name, f.args, kFlags, nullptr, f.fn, nullptr, nullptr, nullptr),
          f.name);
  Check(handle,
        sqlite3_create_function_v2(handle, "tp_msum", 1, kFlags, nullptr, nullptr, MoneySumStep, MoneySumFinal, nullptr),
        "tp_msum");
  Check(handle,
        sqlite3_create_function_v2(handle, "tp_mavg", 1, kFlags, nullptr, nullptr, MoneySumStep, MoneyAvgFinal, nullptr),
        "tp_mavg");
  // The clock is read once per statement run (SQLite evaluates a
  // deterministic function of constants once), as getdate() is on SQL Server.
  Check(handle,
        sqlite3_create_function_v2(handle, "tp_now", 1, kFlags, const_cast<Connection::Clock*>(clock), NowFunc,
                                   nullptr, nullptr, nullptr),
        "tp_now");
  Check(handle, sqlite3_create_collation_v2(handle, kDateTimeCollation, SQLITE_UTF8, nullptr, DateTimeCollation, nullptr),
        kDateTimeCollation);
}

}  // namespace db::dialect
