#pragma once
// Date-time texts of the SQLite databases, read without Qt: the forms the
// statements carry and the databases store (yyyy/m/d, yyyy-mm-dd, yyyymmdd,
// an optional time H:mm[:ss[.fff]] after a blank or 'T', a time alone), turned
// into a 64-bit key that orders as the date-times do, and the one canonical
// text the layer writes ("yyyy/MM/dd HH:mm:ss").

#include <cstdint>

namespace db::dialect {

struct DateTimeParts {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

enum ParseFlags : unsigned {
  kBlankIsBaseDate = 1,  // blank text is 1900/01/01 00:00:00 (as SQL Server reads '')
  kAllowMonthFirst = 2,  // also m/d/yyyy (the order of Jet's #...# literals)
  kSeparatedDateOnly = 4,  // the date only as yyyy/m/d or yyyy-m-d (not yyyymmdd, not '.')
};

namespace detail {

inline bool IsBlankUnit(unsigned c) { return c == ' ' || c == '\t'; }
inline bool IsDigitUnit(unsigned c) { return c >= '0' && c <= '9'; }

inline int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Reads 1..maxDigits digits; returns the count read (0 when none).
template <typename Ch>
int ReadDigits(const Ch* s, int n, int& pos, int maxDigits, int& value) {
  int count = 0, v = 0;
  while (pos < n && count < maxDigits && IsDigitUnit(static_cast<unsigned>(s[pos]))) {
    v = v * 10 + (static_cast<int>(s[pos]) - '0');
    ++pos;
    ++count;
  }
  if (count) value = v;
  return count;
}

template <typename Ch>
bool ReadTime(const Ch* s, int n, int& pos, DateTimeParts& p) {
  if (!ReadDigits(s, n, pos, 2, p.hour)) return false;
  if (pos >= n || s[pos] != ':') return false;
  ++pos;
  if (!ReadDigits(s, n, pos, 2, p.minute)) return false;
  if (pos < n && s[pos] == ':') {
    ++pos;
    if (!ReadDigits(s, n, pos, 2, p.second)) return false;
    if (pos < n && s[pos] == '.') {
      ++pos;
      int digits = 0, frac = 0;
      while (pos < n && IsDigitUnit(static_cast<unsigned>(s[pos]))) {
        if (digits < 3) frac = frac * 10 + (static_cast<int>(s[pos]) - '0');
        ++digits;
        ++pos;
      }
      if (!digits) return false;
      for (int i = digits; i < 3; ++i) frac *= 10;
      p.msec = frac;
    }
  }
  return p.hour < 24 && p.minute < 60 && p.second < 60;
}

}  // namespace detail

// Parses a date-time text (UTF-8 bytes or UTF-16 units). False when the text
// is not a date-time in one of the forms above.
template <typename Ch>
bool ParseDateTime(const Ch* s, int n, DateTimeParts& out, unsigned flags = kBlankIsBaseDate) {
  using namespace detail;
  int b = 0;
  while (b < n && IsBlankUnit(static_cast<unsigned>(s[b]))) ++b;
  while (n > b && IsBlankUnit(static_cast<unsigned>(s[n - 1]))) --n;
  DateTimeParts p;
  if (b == n) {
    if (!(flags & kBlankIsBaseDate)) return false;
    out = p;
    return true;
  }
  int pos = b;
  int first = 0;
  const int firstDigits = ReadDigits(s, n, pos, 8, first);
  if (!firstDigits) return false;
  if (pos < n && s[pos] == ':') {
    // A time of day alone lies on the automation-date epoch.
    pos = b;
    p.year = 1899, p.month = 12, p.day = 30;
    if (!ReadTime(s, n, pos, p) || pos != n) return false;
    out = p;
    return true;
  }
  if (firstDigits == 8 && !(flags & kSeparatedDateOnly)) {  // yyyymmdd
    p.year = first / 10000;
    p.month = first / 100 % 100;
    p.day = first % 100;
  } else {
    if (pos >= n) return false;
    const auto sep = s[pos];
    if (sep != '/' && sep != '-' && (sep != '.' || (flags & kSeparatedDateOnly))) return false;
    ++pos;
    int second = 0, third = 0;
    if (!ReadDigits(s, n, pos, 2, second)) return false;
    if (pos >= n || s[pos] != sep) return false;
    ++pos;
    if (firstDigits == 4) {
      if (!ReadDigits(s, n, pos, 2, third)) return false;
      p.year = first, p.month = second, p.day = third;
    } else if ((flags & kAllowMonthFirst) && firstDigits <= 2 && sep == '/') {
      if (ReadDigits(s, n, pos, 4, third) != 4) return false;
      p.year = third, p.month = first, p.day = second;
    } else {
      return false;
    }
  }
  if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month))
    return false;
  if (pos < n) {
    if (s[pos] == 'T') {
      ++pos;
    } else if (IsBlankUnit(static_cast<unsigned>(s[pos]))) {
      while (pos < n && IsBlankUnit(static_cast<unsigned>(s[pos]))) ++pos;
    } else {
      return false;
    }
    if (!ReadTime(s, n, pos, p)) return false;
    if (pos < n && s[pos] == 'Z') ++pos;
    if (pos != n) return false;
  }
  out = p;
  return true;
}

// A key that orders as the date-times do.
inline std::int64_t DateTimeKey(const DateTimeParts& p) {
  std::int64_t k = p.year;
  k = k * 16 + p.month;
  k = k * 32 + p.day;
  k = k * 32 + p.hour;
  k = k * 64 + p.minute;
  k = k * 64 + p.second;
  return k * 1024 + p.msec;
}

// Writes "yyyy/MM/dd HH:mm:ss" (and ".zzz" when withMsec) into buf (at least
// 24 bytes); returns the length.
int FormatCanonical(const DateTimeParts& p, char* buf, bool withMsec = false);

// The date of a day count since 1899/12/30 (the automation date).
void DateFromEpochDays(std::int64_t days, int& y, int& m, int& d);

}  // namespace db::dialect
