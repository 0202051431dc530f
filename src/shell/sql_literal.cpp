#include "shell/sql_literal.h"

#include "platform/db/db_error.h"
#include "shell/value_forms.h"
#include "shell/common.h"

#include <cmath>

namespace shell::sql {

QString Quote(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('\'');
  for (QChar ch : text) {
    if (ch == QLatin1Char('\'')) out += QLatin1Char('\'');
    out += ch;
  }
  out += QLatin1Char('\'');
  return out;
}

// A date-time goes in by the general conversion: a time of day alone as
// H:mm:ss (a server reads the engine's zero day as another date), midnight as
// the date alone.
QString Quote(const db::Value& value) { return Quote(forms::GeneralText(value)); }

QString QuoteConverted(const QString& convertedText) {
  // A converted text has no lone apostrophe left; quote defensively anyway so
  // that a caller that skipped the conversion cannot break the statement.
  QString out = QStringLiteral("'");
  for (qsizetype i = 0; i < convertedText.size(); ++i) {
    QChar ch = convertedText[i];
    out += ch;
    if (ch == QLatin1Char('\'')) {
      if (i + 1 < convertedText.size() && convertedText[i + 1] == QLatin1Char('\'')) {
        out += QLatin1Char('\'');
        ++i;
      } else {
        out += QLatin1Char('\'');
      }
    }
  }
  out += QLatin1Char('\'');
  return out;
}

static db::DbError TypeMismatch() {
  return db::DbError(db::kGeneralFailure, QStringLiteral("型が一致しません。"));
}

QString Number(const db::Value& value) {
  using K = db::Value::Kind;
  switch (value.kind()) {
    case K::Integer:
    case K::Currency:
      return value.ToString();
    case K::Double:
      return Number(value.ToDouble());
    case K::Boolean:
      return value.ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case K::Text: {
      bool ok = false;
      const QString t = value.AsText()->trimmed();
      // Only a plain decimal number may go into the text bare: no "inf",
      // "nan", hexadecimal or exponent forms.
      bool digits = false;
      for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch.unicode() >= '0' && ch.unicode() <= '9') {
          digits = true;
        } else if (!((ch == QLatin1Char('-') || ch == QLatin1Char('+')) && i == 0) &&
                   ch != QLatin1Char('.')) {
          throw TypeMismatch();
        }
      }
      if (!digits) throw TypeMismatch();
      double d = t.toDouble(&ok);
      if (!ok) throw TypeMismatch();
      // Keep integers exact.
      bool iok = false;
      qlonglong i = t.toLongLong(&iok);
      if (iok) return QString::number(i);
      return Number(d);
    }
    case K::Null:
    case K::DateTime:
      break;
  }
  throw TypeMismatch();
}

QString Number(std::int64_t value) { return QString::number(value); }

QString Number(double value) {
  if (!std::isfinite(value)) throw TypeMismatch();
  // The general conversion of a double (at most 15 significant digits, in
  // plain decimal), the same text a value form quotes; negative zero is "0".
  return db::Value(value).ToString();
}

QString DateText(const QDate& date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

QString DateTimeText(const QDateTime& dt) {
  const QTime t = dt.time();
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return DateText(dt.date());
  return DateText(dt.date()) + QLatin1Char(' ') + t.toString(QStringLiteral("H:mm:ss"));
}

QString QuoteDate(const QDate& date) { return Quote(DateText(date)); }

QString JetDate(const QDate& date) { return QLatin1Char('#') + DateText(date) + QLatin1Char('#'); }

QString JetDateTime(const QDateTime& dateTime) {
  return QLatin1Char('#') + DateTimeText(dateTime) + QLatin1Char('#');
}

QString StoreDate(const Common& c, const QDate& date) {
  return c.StoreIsServer() ? QuoteDate(date) : JetDate(date);
}

QString StoreDateTime(const Common& c, const QDateTime& dateTime) {
  return c.StoreIsServer() ? Quote(DateTimeText(dateTime)) : JetDateTime(dateTime);
}

QString QuoteCnv(Ui& ui, const QString& text, bool yieldAtEnd) {
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(QLatin1Char('\'')); at >= 0;
       at = text.indexOf(QLatin1Char('\''), from)) {
    out += QStringView(text).mid(from, at - from);
    out += QChar(0x2019);
    from = at + 1;
    ui.DoEvents();
  }
  out += QStringView(text).mid(from);
  if (yieldAtEnd) ui.DoEvents();
  return out;
}

void ThrowTypeMismatch() { throw TypeMismatch(); }

}  // namespace shell::sql
