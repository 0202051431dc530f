/*
 * Splits key=value text on ';' into an ordered list of pairs whose keys are trimmed and
 * lower-cased, keeping repeated keys and dropping segments without '=' or with an empty key.
 * Lookups walk that list from its end, so the last occurrence of a key is the one found; Get and
 * Has try a list of alternative keys in the given order. OdbcValue works the other way, producing
 * a value fit to be written back into an ODBC connection string.
 */
#include "platform/db/connection_string.h"

namespace db {

ConnectionString ConnectionString::Parse(const QString& text) {
  ConnectionString cs;
  const int n = text.size();
  int pos = 0;
  while (pos < n) {
    while (pos < n && (text.at(pos).isSpace() || text.at(pos) == QLatin1Char(';'))) ++pos;
    if (pos >= n) break;
    const int keyStart = pos;
    while (pos < n && text.at(pos) != QLatin1Char('=') && text.at(pos) != QLatin1Char(';')) ++pos;
    // A segment with no '=' is skipped whole; the loop resumes at its ';', which the leading skip
    // then consumes.
    if (pos >= n || text.at(pos) == QLatin1Char(';')) continue;  // a segment without '='
    const QString key = text.mid(keyStart, pos - keyStart).trimmed().toLower();
    ++pos;  // '='
    while (pos < n && (text.at(pos) == QLatin1Char(' ') || text.at(pos) == QLatin1Char('\t'))) ++pos;
    QString value;
    if (pos < n && (text.at(pos) == QLatin1Char('"') || text.at(pos) == QLatin1Char('\''))) {
      const QChar q = text.at(pos++);
      while (pos < n) {
        if (text.at(pos) == q) {
          // A doubled quote stands for one quote, so 'a''b' yields a'b.
          if (pos + 1 < n && text.at(pos + 1) == q) {
            value += q;
            pos += 2;
            continue;
          }
          // After the closing quote, any text up to the next ';' is ignored.
          ++pos;
          break;
        }
        value += text.at(pos++);
      }
      while (pos < n && text.at(pos) != QLatin1Char(';')) ++pos;
    } else {
      const int valueStart = pos;
      while (pos < n && text.at(pos) != QLatin1Char(';')) ++pos;
      value = text.mid(valueStart, pos - valueStart).trimmed();
    }
    // A segment such as "=x" has an empty key and is dropped.
    if (!key.isEmpty()) cs.items_.emplace_back(key, value);
  }
  return cs;
}

const QString* ConnectionString::Find(const char* key) const {
  const QString k = QString::fromLatin1(key);
  // The key is not folded here, so only a lower-case key can match the stored keys.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->first == k) return &it->second;
  }
  return nullptr;
}

QString ConnectionString::Get(std::initializer_list<const char*> keys) const {
  for (const char* k : keys) {
    if (const QString* v = Find(k)) return *v;
  }
  return QString();
}

bool ConnectionString::Has(std::initializer_list<const char*> keys) const {
  for (const char* k : keys) {
    if (Find(k)) return true;
  }
  return false;
}

QString OdbcValue(const QString& value) {
  bool plain = true;
  for (QChar c : value) {
    if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') ||
        c == QLatin1Char('=') || c.isSpace()) {
      plain = false;
      break;
    }
  }
  // An empty value is braced as well and comes back as "{}"; "a b" becomes "{a b}", and "x}y"
  // becomes "{x}}y}".
  if (plain && !value.isEmpty()) return value;
  QString v = value;
  v.replace(QLatin1String("}"), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

}  // namespace db
