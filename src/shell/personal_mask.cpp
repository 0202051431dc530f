#include "shell/personal_mask.h"

#include <QSet>

namespace shell {

QString MaskQuotedValues(const QString& statement, const QStringList& values) {
  QSet<QString> hidden;
  for (const QString& v : values) {
    if (!v.isEmpty()) hidden.insert(v);
  }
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

}  // namespace shell
