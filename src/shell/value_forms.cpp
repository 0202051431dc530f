/*
 * Turns database values into statement text for each value form. Render applies each form's rule
 * for Null and the empty text, and builds the rest from GeneralText, quoting, sql::Number and
 * Money. DateTimeOf and IsFalse accept only values of a fitting kind and otherwise end in
 * sql::ThrowTypeMismatch, so a wrong value makes Render raise instead of emitting text.
 */
#include "shell/value_forms.h"

#include "shell/log.h"
#include "shell/sql_literal.h"

#include <QDate>
#include <QTime>
#include <stdexcept>

namespace shell::forms {

namespace {

const QString kNull = QStringLiteral("NULL");
const QString kEmpty = QStringLiteral("''");
const QString kZero = QStringLiteral("0");

// The day the databases give a value that holds only a time of day.
const QDate kTimeOnlyDay(1899, 12, 30);

QString Quoted(const db::Value& value) { return sql::Quote(GeneralText(value)); }

}  // namespace

bool IsNullOrEmpty(const db::Value& value) {
  if (value.IsNull()) return true;
  const QString* text = value.AsText();
  // Only Null and the Text kind count; a zero or any other non-text value is never empty.
  return text && text->isEmpty();
}

QString GeneralText(const db::Value& value) {
  if (value.kind() == db::Value::Kind::DateTime) {
    const QDateTime t = value.ToDateTime();
    // Example: 1899-12-30 09:05:00 gives 9:05:00, with the hour lacking a leading zero; any other
    // day falls through to ToString.
    if (t.isValid() && t.date() == kTimeOnlyDay) return t.time().toString(QStringLiteral("H:mm:ss"));
  }
  return value.ToString();
}

QString Money(const db::Value& value) {
  return QStringLiteral("CAST(") + sql::Number(value) + QStringLiteral(" as money)");
}

QDateTime DateTimeOf(const db::Value& value) {
  switch (value.kind()) {
    case db::Value::Kind::DateTime: {
      const QDateTime t = value.ToDateTime();
      if (t.isValid()) return t;
      break;
    }
    case db::Value::Kind::Text: {
      // A blank text raises type mismatch instead of being parsed.
      if (value.AsText()->trimmed().isEmpty()) break;
      const QDateTime t = db::ParseDateTimeText(*value.AsText());
      if (t.isValid()) return t;
      break;
    }
    default:
      break;
  }
  sql::ThrowTypeMismatch();
}

bool IsFalse(const db::Value& value) {
  using K = db::Value::Kind;
  switch (value.kind()) {
    case K::Boolean:
      return !value.ToBool();
    case K::Integer:
    case K::Double:
    case K::Currency:
      return value.ToDouble() == 0;
    case K::Text: {
      const QString t = value.AsText()->trimmed();
      if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return true;
      if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return false;
      bool ok = false;
      const double d = t.toDouble(&ok);
      // d == d rejects NaN, so a text reading as NaN raises; " 0.0 " gives true and "1" gives
      // false.
      if (ok && d == d) return d == 0;
      break;
    }
    default:
      break;
  }
  sql::ThrowTypeMismatch();
}

QString Render(Form form, const db::Value& value, const StaffConverter& staff) {
  const bool isNull = value.IsNull();
  const bool nullOrEmpty = IsNullOrEmpty(value);
  switch (form) {
    case Form::A:
    case Form::G:
      return Quoted(value);  // Null and the empty text both give ''
    case Form::T:
      return isNull ? kNull : Quoted(value);
    case Form::V:
      return nullOrEmpty ? kNull : Quoted(value);
    case Form::S:
      if (isNull) return kNull;
      if (nullOrEmpty) return kEmpty;
      return sql::QuoteConverted(SqlStrCnv(GeneralText(value)));
    case Form::K:
      if (isNull) return kNull;
      if (nullOrEmpty) return kEmpty;
      if (!staff) throw std::invalid_argument("form K needs a staff-code conversion");
      return sql::Quote(staff(GeneralText(value)));
    case Form::N:
      return isNull ? kNull : sql::Number(value);
    case Form::B:
      return sql::Number(value);
    case Form::B0:
      return isNull ? kZero : sql::Number(value);
    case Form::BV:
      return nullOrEmpty ? kZero : sql::Number(value);
    case Form::M:
      return Money(value);
    case Form::M0:
      return isNull ? QStringLiteral("CAST(0 as money)") : Money(value);
    case Form::MN:
      return isNull ? kNull : Money(value);
    case Form::MV:
      return nullOrEmpty ? kZero : Money(value);
    case Form::D:
      // Null and the empty text give '' before DateTimeOf runs, so only other values can raise
      // here.
      return nullOrEmpty ? kEmpty : sql::Quote(sql::DateText(DateTimeOf(value).date()));
    case Form::Y:
      if (isNull) return kNull;
      // A time-only value, stored on 1899-12-30, falls on or before 1900 and so gives NULL.
      return DateTimeOf(value).date().year() <= 1900 ? kNull : Quoted(value);
    case Form::F:
      if (isNull) return QStringLiteral("'1'");
      return IsFalse(value) ? QStringLiteral("'0'") : QStringLiteral("'1'");
    case Form::FullDateTime:
      if (nullOrEmpty) return kEmpty;
      return sql::Quote(DateTimeOf(value).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    case Form::F0:
      // Null counts as false in F0 and FN, but as true in F above.
      return isNull || IsFalse(value) ? kZero : QStringLiteral("1");
    case Form::FN:
      return isNull || IsFalse(value) ? kNull : QStringLiteral("1");
  }
  // Reached only for a value outside the enumerators handled above.
  throw std::invalid_argument("unknown value form");
}

}  // namespace shell::forms
