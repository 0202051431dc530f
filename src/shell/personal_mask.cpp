/*
 * Recognises columns that hold personal data and hides their values in logged SQL statements and
 * error descriptions. PersonalValues collects values, from raw text or from quoted literals of
 * personal columns, and lets callers exempt some with KeepReadable. It then masks the rest in two
 * ways. Statement goes through MaskQuotedValues, which replaces whole quoted literals, while
 * Description also hides partial quoted pieces and bare occurrences. HideSecrets does a similar
 * pass for a separate list of secrets.
 */
#include "shell/personal_mask.h"

#include "platform/db/recordset.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace shell {

namespace {

// A quoted piece is taken for a cut-short secret only from this length on.
constexpr qsizetype kMinSecretPiece = 4;

// Names are compared after db::FoldName, so these spellings only need to fold to the same text as
// the real column names.
const char* const kPersonalColumns[] = {
    "顧客名",         "カナ名",         "郵便番号",       "住所1",          "住所2",
    "住所3",          "電話番号",       "携帯番号",       "FAX",            "PCe_mailアドレス",
    "携帯e_mailアドレス", "誕生年",     "誕生月",         "誕生日",         "紹介者",
    "勤務先名",       "勤務先部署",     "勤務先役職",     "勤務先郵便番号", "勤務先住所1",
    "勤務先住所2",    "勤務先住所3",    "勤務先電話番号", "勤務先FAX",      "結婚記念日_年",
    "結婚記念日_月",  "結婚記念日_日",  "CTI電話番号",    "CTI携帯番号",    "従業者名",
    "従業者カナ名",   "呼名",
};

// The family members' columns: 家族<n>_氏名 and 家族<n>_生年月日_<part>.
bool IsFamilyColumn(const QString& folded) {
  // A family column is folded 家族, at least one digit, then exactly _氏名 or anything starting with
  // _生年月日_. So 家族12_氏名 matches, and 家族_氏名 does not.
  static const QString kFamily = db::FoldName(QStringLiteral("家族"));
  if (!folded.startsWith(kFamily)) return false;
  qsizetype i = kFamily.size();
  const qsizetype digits = i;
  while (i < folded.size() && folded.at(i).isDigit()) ++i;
  if (i == digits) return false;
  const QStringView rest = QStringView(folded).mid(i);
  static const QString kName = db::FoldName(QStringLiteral("_氏名"));
  static const QString kBirth = db::FoldName(QStringLiteral("_生年月日_"));
  return rest == kName || rest.startsWith(kBirth);
}

// A value short enough to stand for unrelated figures in free text.
bool IsShortNumber(const QString& value) {
  // Only values of up to three digits count; Description does not search them unquoted, so a value
  // like "3" does not hide every 3 in the text.
  if (value.size() >= 4) return false;
  return std::all_of(value.begin(), value.end(), [](QChar ch) { return ch.isDigit(); });
}

}  // namespace

bool IsPersonalColumn(const QString& column) {
  static const QSet<QString> names = [] {
    QSet<QString> out;
    for (const char* n : kPersonalColumns) out.insert(db::FoldName(QString::fromUtf8(n)));
    return out;
  }();
  // The column is trimmed and folded before both checks.
  const QString folded = db::FoldName(column.trimmed());
  return names.contains(folded) || IsFamilyColumn(folded);
}

void PersonalValues::Clear() {
  values_.clear();
  pieces_.clear();
  readable_.clear();
}

void PersonalValues::Add(const QString& value) {
  // A value containing NUL also records its NUL-separated parts, so Description can find each part
  // alone; the whole value is kept with the NULs removed.
  if (value.contains(QChar(0))) {
    for (const QString& piece : value.split(QChar(0), Qt::SkipEmptyParts)) pieces_ << piece;
  }
  QString whole = value;
  whole.remove(QChar(0));
  // Empty values are not collected, so they never match.
  if (!whole.isEmpty()) values_ << whole;
}

void PersonalValues::AddLiteral(const QString& literal) {
  // Only text that starts and ends with an apostrophe is taken. The quotes are stripped and
  // doubled apostrophes undone, e.g. 'a''b' becomes a'b.
  if (literal.size() < 2 || !literal.startsWith(QLatin1Char('\'')) || !literal.endsWith(QLatin1Char('\'')))
    return;
  QString value = literal.mid(1, literal.size() - 2);
  value.replace(QStringLiteral("''"), QStringLiteral("'"));
  Add(value);
}

void PersonalValues::AddColumn(const QString& column, const QString& literal) {
  if (IsPersonalColumn(column)) AddLiteral(literal);
}

void PersonalValues::KeepReadable(const QString& value) { readable_ << value; }

// Values passed to KeepReadable are left out; the comparison is exact.
QStringList PersonalValues::Hidden() const {
  QStringList out;
  for (const QString& v : values_)
    if (!readable_.contains(v)) out << v;
  return out;
}

QString PersonalValues::Statement(const QString& statement) const {
  QString text = statement;
  // NULs are removed first, as Add does when storing values, so a value that had NUL still
  // matches.
  text.remove(QChar(0));
  return MaskQuotedValues(text, Hidden());
}

QString PersonalValues::Description(const QString& description) const {
  // Every form in which a description may repeat a value: as it is, with its
  // apostrophes doubled as in the statement, and the parts around a NUL.
  QStringList forms;
  // pieces_ join the candidates here, though Statement does not use them.
  for (const QString& v : Hidden() + pieces_) {
    if (readable_.contains(v)) continue;
    forms << v;
    QString doubled = v;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (doubled != v) forms << doubled;
  }
  forms.removeDuplicates();
  if (forms.isEmpty()) return description;
  // The longest form bounds the quoted spans worth checking below.
  qsizetype longest = 0;
  for (const QString& f : forms) longest = std::max(longest, f.size());

  const qsizetype n = description.size();
  std::vector<bool> hide(static_cast<std::size_t>(n), false);
  auto mark = [&hide](qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to; ++k) hide[static_cast<std::size_t>(k)] = true;
  };
  // Quoted: the text between two apostrophes that is a hidden value or its
  // beginning or end.
  std::vector<qsizetype> quotes;
  for (qsizetype i = 0; i < n; ++i)
    if (description.at(i) == QLatin1Char('\'')) quotes.push_back(i);
  // Every pair of apostrophes is tried, not only neighbours, and the span between them is marked
  // when it begins or ends some form, so a value cut on either side is caught. The inner loop
  // stops once the span exceeds the longest form, since later quotes only lengthen it.
  for (std::size_t a = 0; a < quotes.size(); ++a) {
    for (std::size_t b = a + 1; b < quotes.size(); ++b) {
      const qsizetype from = quotes[a] + 1;
      const qsizetype length = quotes[b] - from;
      if (length > longest) break;
      if (length == 0) continue;
      const QStringView piece = QStringView(description).mid(from, length);
      for (const QString& f : forms) {
        if (f.startsWith(piece) || f.endsWith(piece)) {
          mark(from, quotes[b]);
          break;
        }
      }
    }
  }
  // Unquoted: a whole value where it stands.
  for (const QString& f : forms) {
    // The unquoted search skips one-character forms and short numbers; each match is marked, and
    // the search resumes after it.
    if (f.size() < 2 || IsShortNumber(f)) continue;
    for (qsizetype at = description.indexOf(f); at >= 0; at = description.indexOf(f, at + f.size()))
      mark(at, at + f.size());
  }

  QString out;
  out.reserve(n);
  // Each run of marked characters becomes one kHiddenValue, so adjacent hidden values collapse
  // into one marker; the apostrophes around a quoted span are not marked.
  for (qsizetype i = 0; i < n;) {
    if (!hide[static_cast<std::size_t>(i)]) {
      out += description.at(i++);
      continue;
    }
    out += kHiddenValue;
    while (i < n && hide[static_cast<std::size_t>(i)]) ++i;
  }
  return out;
}

QString MaskQuotedValues(const QString& statement, const QStringList& values) {
  QSet<QString> hidden;
  for (const QString& v : values) {
    if (!v.isEmpty()) hidden.insert(v);
  }
  // With nothing to hide, the statement is returned unchanged.
  if (hidden.isEmpty()) return statement;
  QString out;
  out.reserve(statement.size());
  const qsizetype n = statement.size();
  qsizetype i = 0;
  while (i < n) {
    if (statement.at(i) != QLatin1Char('\'')) {
      out += statement.at(i++);
      continue;
    }
    // A quoted literal: up to the closing apostrophe ('' inside is one).
    qsizetype j = i + 1;
    QString value;
    bool closed = false;
    while (j < n) {
      if (statement.at(j) == QLatin1Char('\'')) {
        if (j + 1 < n && statement.at(j + 1) == QLatin1Char('\'')) {
          value += QLatin1Char('\'');
          j += 2;
          continue;
        }
        closed = true;
        ++j;
        break;
      }
      value += statement.at(j++);
    }
    // A literal cut short at the end of the text (a statement logged as far
    // as it was built) is hidden when it begins a hidden value.
    bool hide = hidden.contains(value);
    if (!hide && !closed && !value.isEmpty()) {
      for (const QString& h : hidden) {
        if (h.startsWith(value)) {
          hide = true;
          break;
        }
      }
    }
    // A hidden literal keeps its opening apostrophe, and its closing one only if it was closed.
    // Any other literal is copied from the original text, doubled apostrophes included.
    if (hide) {
      out += QLatin1Char('\'') + kHiddenValue;
      if (closed) out += QLatin1Char('\'');
    } else {
      out += statement.mid(i, j - i);
    }
    i = j;
  }
  return out;
}

QString HideSecrets(QString text, const QStringList& secrets) {
  const auto isSecretPart = [&secrets](QStringView part) {
    for (const QString& s : secrets) {
      if (s.isEmpty()) continue;
      // A quoted part counts when it equals a secret or, from kMinSecretPiece characters on,
      // appears inside one. With the secret abcdefgh, 'cdef' is hidden and 'cde' is not.
      if (part == s || (part.size() >= kMinSecretPiece && s.contains(part))) return true;
    }
    return false;
  };
  QString out;
  qsizetype from = 0;
  // Each closing apostrophe also opens the next part, so the text between any two neighbouring
  // apostrophes is checked. A hidden part keeps both apostrophes, because from restarts at the
  // closing one.
  for (qsizetype open = text.indexOf(QLatin1Char('\'')); open >= 0;) {
    const qsizetype close = text.indexOf(QLatin1Char('\''), open + 1);
    if (close < 0) break;
    const QStringView part = QStringView(text).mid(open + 1, close - open - 1);
    if (!part.isEmpty() && isSecretPart(part)) {
      out += QStringView(text).mid(from, open + 1 - from);
      out += kHiddenValue;
      from = close;
    }
    open = close;
  }
  out += QStringView(text).mid(from);
  text = out;
  // Every remaining whole occurrence of each secret, quoted or not, is then replaced, along with
  // its apostrophe-doubled form.
  for (const QString& s : secrets) {
    if (s.isEmpty()) continue;
    text.replace(s, kHiddenValue);
    QString doubled = s;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (doubled != s) text.replace(doubled, kHiddenValue);
  }
  return text;
}

}  // namespace shell
