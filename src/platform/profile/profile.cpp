/*
 * Reads and rewrites INI files line by line. ReadFile decodes the whole file into lines and
 * remembers its line end and byte-order mark. Lookup walks those lines with SectionName and
 * ParseKeyLine, tracks whether the current section matches, and feeds GetInt and GetString.
 * WriteString makes a similar walk, edits the line list in memory and writes it back through
 * QSaveFile. Nothing is cached, so each call reads the file anew and sees what the call before it
 * wrote.
 */
#include "platform/profile/profile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <climits>
#include <optional>

namespace profile {
namespace {

// The lines of a file plus what is needed to write it back in its own style; a file that does not
// exist yet starts as an empty list with CRLF and no mark.
struct FileText {
  QStringList lines;     // without line ends
  bool crlf = true;      // line end to write back
  bool bom = false;      // the file began with a UTF-8 byte-order mark
  bool endsWithNewline = true;
};

bool IsBlank(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); }

QString TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.mid(b, e - b).toString();
}

// Strict UTF-8 is tried first, and any invalid sequence sends the whole file to CP932. Latin-1 is
// used only when no CP932 codec is available. A leading mark forces UTF-8 without checking the
// rest.
QString DecodeBytes(const QByteArray& raw, bool* bom) {
  QByteArray bytes = raw;
  *bom = bytes.startsWith("\xEF\xBB\xBF");
  if (*bom) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  // Not UTF-8: a file written by the Windows programs, in the Japanese code page.
  QStringDecoder cp932("windows-31j");
  if (cp932.isValid()) return cp932.decode(bytes);
  return QString::fromLatin1(bytes);
}

std::optional<FileText> ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  FileText ft;
  const QString text = DecodeBytes(f.readAll(), &ft.bom);
  // Example: "a\r\nb\r\n" gives CRLF, "a\nb\n" gives LF, and an empty file or one with no line end
  // at all defaults to CRLF.
  ft.crlf = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'));
  ft.endsWithNewline = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
  // Example: "a\r\nb\r\n" splits into "a\r", "b\r" and "". The final empty piece is dropped
  // because the text ends with a newline, and the loop below strips the carriage returns.
  ft.lines = text.split(QLatin1Char('\n'));
  if (ft.endsWithNewline) ft.lines.removeLast();
  for (QString& l : ft.lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  return ft;
}

// A section header "[name]" (leading blanks allowed): the name, trimmed.
std::optional<QString> SectionName(const QString& line) {
  const QString t = TrimBlanks(line);
  if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
  qsizetype close = t.indexOf(QLatin1Char(']'));
  // An unclosed header such as "[abc" still counts, with the name "abc"; text after "]" is
  // ignored.
  if (close < 0) close = t.size();
  return TrimBlanks(QStringView(t).mid(1, close - 1));
}

// A key line "name = value": the trimmed name and raw value part.
struct KeyLine {
  QString name;
  QString value;
};

std::optional<KeyLine> ParseKeyLine(const QString& line) {
  const QString t = TrimBlanks(line);
  if (t.isEmpty()) return std::nullopt;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  // A line without "=" is taken as a key with an empty value, so it can match a lookup or be
  // replaced by a write.
  if (eq < 0) return KeyLine{t, QString()};
  return KeyLine{TrimBlanks(QStringView(t).left(eq)), TrimBlanks(QStringView(t).mid(eq + 1))};
}

bool SameName(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString Unquote(const QString& v) {
  if (v.size() >= 2) {
    const QChar q = v.front();
    // Only a matching pair is removed: "'x'" gives x, while "'x" and a lone quote stay as they
    // are.
    if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
      return v.mid(1, v.size() - 2);
  }
  return v;
}

// The value of section/key, or nothing when the file, section or key is missing.
std::optional<QString> Lookup(const QString& file, const QString& section, const QString& key) {
  const auto ft = ReadFile(file);
  if (!ft) return std::nullopt;
  bool inSection = false;
  for (const QString& line : ft->lines) {
    if (auto name = SectionName(line)) {
      // Each header sets the flag again, so a later section of the same name is searched too; the
      // first matching key in file order wins.
      inSection = SameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto kl = ParseKeyLine(line); kl && SameName(kl->name, key)) return Unquote(kl->value);
  }
  return std::nullopt;
}

bool HasLineBreak(const QString& s) {
  return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Example: bufferSize 256 keeps at most 255 characters, leaving room for the terminating zero of a
// Windows buffer; 1 or less gives an empty text.
QString Cut(const QString& s, int bufferSize) {
  if (bufferSize <= 1) return QString();
  return s.left(bufferSize - 1);
}

}  // namespace

int GetInt(const QString& file, const QString& section, const QString& key, int def) {
  const auto v = Lookup(file, section, key);
  // An empty value gives def, like a missing key; a value with no leading digits, such as "abc",
  // gives 0.
  if (!v || v->isEmpty()) return def;
  qsizetype i = 0;
  bool negative = false;
  if (i < v->size() && ((*v)[i] == QLatin1Char('-') || (*v)[i] == QLatin1Char('+'))) {
    negative = (*v)[i] == QLatin1Char('-');
    ++i;
  }
  long long n = 0;
  for (; i < v->size() && (*v)[i] >= QLatin1Char('0') && (*v)[i] <= QLatin1Char('9'); ++i) {
    n = n * 10 + ((*v)[i].unicode() - u'0');
    // The magnitude stops at INT_MAX+1 so a long digit run cannot overflow: "-99999999999" gives
    // INT_MIN, and "99999999999" gives INT_MAX after the clamp below.
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

QString GetString(const QString& file, const QString& section, const QString& key,
                  const QString& def, int bufferSize) {
  if (auto v = Lookup(file, section, key)) return Cut(*v, bufferSize);
  QString d = def;
  while (d.endsWith(QLatin1Char(' '))) d.chop(1);
  return Cut(d, bufferSize);
}

bool WriteString(const QString& file, const QString& section, const QString& key,
                 const QString& value) {
  // A line break would end the line early: what follows could start a
  // section or a key of its own.
  for (const QString* part : {&section, &key, &value})
    if (HasLineBreak(*part)) return false;

  FileText ft;
  if (QFile::exists(file)) {
    auto read = ReadFile(file);
    if (!read) return false;
    ft = std::move(*read);
  }

  const QString newLine = key + QLatin1Char('=') + value;
  qsizetype sectionAt = -1;   // header line of the first matching section
  qsizetype lastEntry = -1;   // last non-blank line of that section
  bool done = false;
  bool inSection = false;
  for (qsizetype i = 0; i < ft.lines.size() && !done; ++i) {
    const QString& line = ft.lines[i];
    if (auto name = SectionName(line)) {
      // Unlike Lookup, only the first section of that name is searched, because the walk stops at
      // the next header; a key in a later section of the same name is neither found nor changed.
      if (inSection) break;  // end of the matching section
      inSection = SameName(*name, section);
      // lastEntry starts at the header, so a key added to an empty section lands right after it.
      if (inSection) sectionAt = lastEntry = i;
      continue;
    }
    if (!inSection) continue;
    if (!TrimBlanks(line).isEmpty()) lastEntry = i;
    if (auto kl = ParseKeyLine(line); kl && SameName(kl->name, key)) {
      // The key keeps its spelling from the file, and the blanks around "=" are dropped.
      ft.lines[i] = kl->name + QLatin1Char('=') + value;
      done = true;
    }
  }
  if (!done) {
    if (sectionAt >= 0) {
      // Inserting after the last non-blank line keeps the blank lines that separate this section
      // from the next one below the new key.
      ft.lines.insert(lastEntry + 1, newLine);
    } else {
      // A blank line separates the new section from the text before it, unless the file already
      // ends with one.
      if (!ft.lines.isEmpty() && !TrimBlanks(ft.lines.last()).isEmpty()) ft.lines.append(QString());
      ft.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
      ft.lines.append(newLine);
    }
  }

  const QString eol = ft.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text = ft.lines.join(eol);
  // Every line, the last one included, ends with the line end the file already used.
  if (!ft.lines.isEmpty()) text += eol;
  QByteArray bytes = text.toUtf8();
  if (ft.bom) bytes.prepend("\xEF\xBB\xBF");

  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file in place; cancelWriting discards the partial copy.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace profile
