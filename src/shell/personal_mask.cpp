#include "shell/personal_mask.h"

#include <QSet>

namespace shell {

namespace {

// A quoted piece is taken for a cut-short secret only from this length on.
constexpr qsizetype kMinSecretPiece = 4;

}  // namespace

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

QString HideSecrets(QString text, const QStringList& secrets) {
  const auto isSecretPart = [&secrets](QStringView part) {
    for (const QString& s : secrets) {
      if (s.isEmpty()) continue;
      if (part == s || (part.size() >= kMinSecretPiece && s.contains(part))) return true;
    }
    return false;
  };
  QString out;
  qsizetype from = 0;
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
