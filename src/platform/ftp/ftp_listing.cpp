/*
 * Parses FTP directory listing lines into FindData records and matches names against wildcard
 * patterns. ParseListLine sends a line that begins with a digit to the DOS parser and every other
 * line to the Unix parser, while ParseMlsdLine reads the semicolon-separated facts of an MLSD
 * line. Each parser rejects "." and "..", and SetSize splits sizes into two 32-bit halves.
 */
#include "platform/ftp/ftp_listing.h"

#include <QList>
#include <QRegularExpression>

namespace ftp {
namespace {

// Folders get 16 and every other entry kind gets 128, so symbolic links and devices count as plain
// files.
constexpr std::uint32_t kAttrDirectory = 16;
constexpr std::uint32_t kAttrNormal = 128;

// For example, 5000000000 bytes gives sizeHigh 1 and sizeLow 705032704.
void SetSize(FindData& out, std::uint64_t size) {
  out.sizeHigh = std::uint32_t(size >> 32);
  out.sizeLow = std::uint32_t(size & 0xFFFFFFFFu);
}

// When the text is not a decimal number, ok is false and size is left at 0.
bool ParseSize(const QByteArray& text, std::uint64_t& size) {
  bool ok = false;
  size = text.toULongLong(&ok);
  return ok;
}

// Returns 1 to 12 for a three-letter month name, ignoring case, and returns 0 otherwise, which
// callers treat as no month.
int MonthOf(const QByteArray& word) {
  static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                "jul", "aug", "sep", "oct", "nov", "dec"};
  const QByteArray lower = word.toLower();
  for (int i = 0; i < 12; ++i)
    if (lower == names[i]) return i + 1;
  return 0;
}

bool IsDotEntry(const QByteArray& name) { return name == "." || name == ".."; }

// Words of the line with the offset where each begins.
QList<QPair<qsizetype, QByteArray>> Words(const QByteArray& line) {
  QList<QPair<qsizetype, QByteArray>> words;
  qsizetype i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    qsizetype start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.append({start, line.mid(start, i - start)});
  }
  return words;
}

bool ParseUnix(const QByteArray& line, const QDate& today, FindData& out) {
  const auto words = Words(line);
  if (words.size() < 6) return false;
  const char kind = words[0].second.at(0);
  if (words[0].second.size() < 10 || !QByteArray("-dlbcps").contains(kind)) return false;
  // The date: a month name, a day, and a time or a year; the size before it.
  for (qsizetype m = 2; m + 3 < words.size(); ++m) {
    // The loop finds the first spot where a month, a numeric day and a numeric size line up, so
    // extra or missing owner columns do not matter. For "-rw-r--r-- 1 u g 12 Jan 1 12:34 name", m
    // is 5 and the name starts at word 8.
    const int month = MonthOf(words[m].second);
    bool dayOk = false;
    const int day = words[m + 1].second.toInt(&dayOk);
    std::uint64_t size = 0;
    if (!month || !dayOk || !ParseSize(words[m - 1].second, size)) continue;
    const QByteArray& yearOrTime = words[m + 2].second;
    QDate date;
    QTime time(0, 0);
    if (yearOrTime.contains(':')) {
      time = QTime::fromString(QString::fromLatin1(yearOrTime), QStringLiteral("H:mm"));
      date = QDate(today.year(), month, day);
      // A date more than one day past today is taken from the previous year, so a December entry
      // seen in March falls in the year before.
      if (date > today.addDays(1)) date = QDate(today.year() - 1, month, day);
    } else {
      date = QDate(yearOrTime.toInt(), month, day);
    }
    // An invalid date, such as Feb 29 in a non-leap year, rejects the whole line instead of trying
    // a later position.
    if (!date.isValid() || !time.isValid()) return false;
    QByteArray name = line.mid(words[m + 3].first);
    if (kind == 'l') {
      // For a link, the " -> target" part is dropped from the name.
      const qsizetype arrow = name.indexOf(" -> ");
      if (arrow >= 0) name.truncate(arrow);
    }
    if (IsDotEntry(name)) return false;
    out = FindData{};
    out.name = name;
    out.attributes = kind == 'd' ? kAttrDirectory : kAttrNormal;
    SetSize(out, size);
    out.lastWrite = QDateTime(date, time);
    return true;
  }
  return false;
}

bool ParseDos(const QByteArray& line, FindData& out) {
  static const QRegularExpression re(QStringLiteral(
      R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
  const QString text = QString::fromLatin1(line);
  const auto m = re.match(text);
  if (!m.hasMatch()) return false;
  int year = m.captured(3).toInt();
  // Two-digit years 00 to 69 become 2000 to 2069, and 70 to 99 become 1970 to 1999.
  if (m.captured(3).size() == 2) year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString half = m.captured(6).toUpper();
  // On a 12-hour clock, 03PM becomes 15, 12AM becomes 0 and 12PM stays 12.
  if (half == QLatin1String("PM") && hour < 12) hour += 12;
  if (half == QLatin1String("AM") && hour == 12) hour = 0;
  const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
  const QTime time(hour, m.captured(5).toInt());
  if (!date.isValid() || !time.isValid()) return false;
  // fromLatin1 maps one byte to one character, so the offset into the string is also a valid
  // offset into the bytes.
  const QByteArray name = line.mid(m.capturedStart(8));
  if (IsDotEntry(name)) return false;
  out = FindData{};
  out.name = name;
  const bool dir = m.captured(7) == QLatin1String("<DIR>");
  out.attributes = dir ? kAttrDirectory : kAttrNormal;
  std::uint64_t size = 0;
  if (!dir && !ParseSize(m.captured(7).toLatin1(), size)) return false;
  SetSize(out, size);
  out.lastWrite = QDateTime(date, time);
  return true;
}

}  // namespace

bool ParseMlsdLine(const QByteArray& rawLine, FindData& out) {
  QByteArray line = rawLine;
  while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
  const qsizetype space = line.indexOf(' ');
  if (space < 0) return false;
  // The name is everything after the first space, so a name may contain spaces and semicolons.
  const QByteArray name = line.mid(space + 1);
  if (name.isEmpty()) return false;
  FindData d;
  d.name = name;
  d.attributes = kAttrNormal;
  bool typed = false;
  for (const QByteArray& fact : line.left(space).split(';')) {
    const qsizetype eq = fact.indexOf('=');
    // A fact without '=', or with an empty key, is skipped.
    if (eq <= 0) continue;
    const QByteArray key = fact.left(eq).toLower();
    const QByteArray value = fact.mid(eq + 1);
    if (key == "type") {
      const QByteArray type = value.toLower();
      // cdir and pdir describe the listed folder itself and its parent.
      if (type == "cdir" || type == "pdir") return false;
      if (type == "dir") d.attributes = kAttrDirectory;
      typed = true;
    } else if (key == "size") {
      std::uint64_t size = 0;
      if (ParseSize(value, size)) SetSize(d, size);
    } else if (key == "modify" && value.size() >= 14) {
      const QDate date(value.left(4).toInt(), value.mid(4, 2).toInt(), value.mid(6, 2).toInt());
      const QTime time(value.mid(8, 2).toInt(), value.mid(10, 2).toInt(), value.mid(12, 2).toInt());
      if (date.isValid() && time.isValid()) d.lastWrite = QDateTime(date, time);
    }
  }
  // A line without a type fact is rejected.
  if (!typed || IsDotEntry(name)) return false;
  out = d;
  return true;
}

bool ParseListLine(const QByteArray& rawLine, const QDate& today, FindData& out) {
  QByteArray line = rawLine;
  while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
  if (line.isEmpty()) return false;
  // A "total 12" line reaches the Unix parser, which rejects it because it has fewer than six
  // words.
  if (line.at(0) >= '0' && line.at(0) <= '9') return ParseDos(line, out);
  return ParseUnix(line, today, out);
}

bool WildcardMatch(const QString& pattern, const QString& name) {
  // "*.*" also matches names that contain no dot.
  if (pattern.isEmpty() || pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) return true;
  // iterative matcher with one back-tracking point
  qsizetype p = 0, n = 0, star = -1, mark = 0;
  // star remembers the position after the last '*', and mark the name position it reached. On a
  // mismatch, the star takes one more character and matching resumes from there, so "a*c" matches
  // "abcbc" after the star grows to "bcb".
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace ftp
