#pragma once
// Value forms: how a value read from one database becomes statement text for
// the other. Each form is named by a letter; the tables of the data operations
// name the form of every column they write.
//
//   form  Null              empty text        otherwise
//   A     ''                ''                quoted
//   T     NULL              ''                quoted
//   V     NULL              NULL              quoted
//   S     NULL              ''                SqlStrCnv, quoted
//   K     NULL              ''                staff-code conversion, quoted
//   N     NULL              (number)          bare number
//   B     (number)          (number)          bare number
//   B0    0                 (number)          bare number
//   BV    0                 0                 bare number
//   M     (money)           (money)           CAST(number as money)
//   M0    CAST(0 as money)  (money)           CAST(number as money)
//   MN    NULL              (money)           CAST(number as money)
//   MV    0                 0                 CAST(number as money)
//   D     ''                ''                the date part as yyyy/MM/dd, quoted
//   G     ''                ''                the general conversion, quoted
//   Y     NULL              (date)            NULL up to the year 1900, else
//                                             the general conversion, quoted
//   F     '1'               (flag)            '0' when the value is false, else '1'
//   F0    0                 (flag)            0 when the value is false, else 1 (bare)
//   FN    NULL              (flag)            NULL when the value is false, else 1 (bare)
//   FullDateTime  ''        ''                yyyy/MM/dd HH:mm:ss (two-digit
//                                             hours, time always present), quoted
//
// "(number)", "(money)", "(date)" and "(flag)": no rule of its own applies, so
// the value must be a number (a date, a flag). A bare number is rendered only
// from a numeric value or a text that reads as a number; anything else
// (Null, an empty text, a word) raises db::DbError with the type-mismatch
// description, which sends the running operation to its error handler. A text
// is never pasted bare into a statement.

#include "platform/db/value.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace shell::forms {

enum class Form {
  A, T, V, S, K, N, B, B0, BV, M, M0, MN, MV, D, G, Y, F,
  FullDateTime, F0, FN,
};

// The staff-code conversion that form K applies to a non-empty code
// (StaffCodeCnv2: head-office 社員番号 to the store's 従業者コード).
using StaffConverter = std::function<QString(const QString&)>;

// The statement text of the value in the form. staff is required for form K
// (std::invalid_argument without it). Raises db::DbError (type mismatch) when
// the form needs a number, a date or a flag and the value is none.
QString Render(Form form, const db::Value& value, const StaffConverter& staff = {});

// --- the pieces the forms are made of ------------------------------------

// The general conversion of a value to text: numbers in plain decimal,
// yes/no as True/False, a date-time as yyyy/MM/dd H:mm:ss (the time left out
// at midnight, the date left out when only a time of day is stored), Null as
// the empty text.
QString GeneralText(const db::Value& value);
// Null, or a text of length zero.
bool IsNullOrEmpty(const db::Value& value);
// "CAST(" number " as money)"; raises type mismatch when the value is no number.
QString Money(const db::Value& value);
// The value as a date-time: a date-time value, or a text in one of the stored
// forms. Raises type mismatch otherwise (also for Null and the empty text).
QDateTime DateTimeOf(const db::Value& value);
// Whether the value equals false (0); raises type mismatch for a value that is
// neither a number, a yes/no value nor a text reading as one.
bool IsFalse(const db::Value& value);

}  // namespace shell::forms
