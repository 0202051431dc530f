#pragma once
// The literal helpers: the only way a value enters SQL text.
//  - Quote: a text between apostrophes, its apostrophes doubled.
//  - Number: a bare number, rendered from a numeric value; a text that is not
//    a number raises a type-mismatch error (never pasted bare).
//  - Dates in the general form (yyyy/mm/dd, time H:mm:ss when not midnight).

#include "platform/db/value.h"
#include "shell/ui.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace shell {
struct Common;
}

namespace shell::sql {

// 'text' with every apostrophe doubled.
QString Quote(const QString& text);
// The general conversion of the value (forms::GeneralText), quoted. Null
// gives ''.
QString Quote(const db::Value& value);
// Text that has already been through SqlStrCnv: put between apostrophes as it is.
QString QuoteConverted(const QString& convertedText);

// A bare number in plain decimal. A double is written by the general
// conversion: at most 15 significant digits, never in exponent form (0.1,
// 1234.5, 0.333333333333333). Raises db::DbError (type mismatch) for Null,
// a date, a text that is not a number and a double that is not finite.
QString Number(const db::Value& value);
QString Number(std::int64_t value);
QString Number(double value);

// yyyy/mm/dd
QString DateText(const QDate& date);
// The general conversion of a date-time: yyyy/mm/dd, plus " H:mm:ss" unless midnight.
QString DateTimeText(const QDateTime& dateTime);

// 'yyyy/mm/dd': a date for statements.
QString QuoteDate(const QDate& date);
// #yyyy/mm/dd#: a date in the Jet form of the store database file.
QString JetDate(const QDate& date);
// #yyyy/mm/dd H:mm:ss#: a date-time in that form (DateTimeText between #).
QString JetDateTime(const QDateTime& dateTime);

// A day and a date-time in a statement on the store side, in the form of
// where the store's data live (Common::StoreIsServer): quoted on the
// store-side server (QuoteDate, DateTimeText quoted), the Jet form in the
// store database file (JetDate, JetDateTime).
QString StoreDate(const Common& c, const QDate& date);
QString StoreDateTime(const Common& c, const QDateTime& dateTime);

// The text with every "'" replaced by the full-width "’". Lets the window
// process its events once for each apostrophe, and once more at the end when
// yieldAtEnd is set (as the master uploads expect).
QString QuoteCnv(Ui& ui, const QString& text, bool yieldAtEnd = false);

// Raises the type-mismatch error of Number (for helpers built on it).
[[noreturn]] void ThrowTypeMismatch();

}  // namespace shell::sql
