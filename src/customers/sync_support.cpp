/*
 * Small helpers shared by the customer senders. They check that a column belongs to the customer
 * record, read flag values, strip NUL and line breaks from text, and turn values into dates or key
 * numbers. A name outside the known columns, or a key code that isn't a number, throws.
 */
#include "customers/detail/sync_support.h"

#include "customers/detail/customer_columns.h"
#include "platform/db/recordset.h"
#include "shell/sql_literal.h"
#include "shell/value_forms.h"

#include <stdexcept>

namespace customers::sync {

namespace {

// Columns of the head office's rows beside the record that the senders read
// or write.
constexpr const char* kFurther[] = {
    "顧客コード", "店舗コード", "暗号コード", "更新日", "最終店舗コード", "売上店舗コード",
    "変換日", "FelicaIdm", "優先1", "優先2", "優先3", "WEXUM入会日", "自動登録FLG",
};

}  // namespace

// Compares folded names against CustomerColumns() and then kFurther, and returns the name
// unchanged on the first match.
QString RecordColumn(const char* name) {
  const QString text = QString::fromUtf8(name);
  const QString folded = db::FoldName(text);
  for (const CustomerColumn& c : CustomerColumns())
    if (db::FoldName(c.name) == folded) return text;
  for (const char* f : kFurther)
    if (db::FoldName(QString::fromUtf8(f)) == folded) return text;
  // An unknown name is a std::logic_error, not a database error.
  throw std::logic_error("not a column of the customer record: " + std::string(name));
}

// A plain substring test on the head-office database name.
bool HeadNameHas(const shell::Common& c, const char* part) {
  return c.HeadDbName.contains(QString::fromUtf8(part));
}

// False for Null; true only for the exact text "1", so " 1" counts as false.
bool IsOne(const db::Value& value) {
  return !value.IsNull() && shell::forms::GeneralText(value) == QLatin1String("1");
}

// Null gives an empty string, so a comparison with "1" is false.
QString FlagText(const db::Value& value) { return value.IsNull() ? QString() : shell::forms::GeneralText(value); }

// Removes NUL, CR and LF; "a\r\nb" becomes "ab".
QString Cleaned(const QString& text) {
  QString out = text;
  out.remove(QChar(0));
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

// Null, empty text or a db::DbError during conversion give an invalid QDateTime; other exceptions
// pass through.
QDateTime DateOrInvalid(const db::Value& value) {
  if (shell::forms::IsNullOrEmpty(value)) return {};
  try {
    return shell::forms::DateTimeOf(value);
  } catch (const db::DbError&) {
    return {};
  }
}

QString HashDate(const db::Value& value) { return shell::sql::JetDateTime(shell::forms::DateTimeOf(value)); }

// Trims before parsing: " 12 " gives 12, while "1a" makes ThrowTypeMismatch throw.
int KeyNumber(const db::Value& code) {
  const QString text = shell::forms::GeneralText(code).trimmed();
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok) shell::sql::ThrowTypeMismatch();
  return n;
}

}  // namespace customers::sync
