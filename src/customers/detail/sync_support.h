#pragma once
// What the customer uploads and pulls share: the names of the customer
// record they write, and the small text tests on the settings.

#include "platform/db/connection.h"
#include "shell/common.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace customers::sync {

// The canonical name of a column of the customer record (the record's own
// columns and the further columns the senders write); raises
// std::logic_error for a name that is neither, so a table of columns cannot
// name a column the record lacks.
QString RecordColumn(const char* name);

// HeadDbName contains the text (case-sensitive).
bool HeadNameHas(const shell::Common& c, const char* part);
// The value is "1" (Null and other texts are not).
bool IsOne(const db::Value& value);
// A flag of the head office's system row: the text, or empty when Null.
QString FlagText(const db::Value& value);

// Text with NUL, CR and LF removed (what SqlStrCnv takes out, apostrophes
// left single).
QString Cleaned(const QString& text);

// The value as a date-time for a comparison: invalid for Null, an empty
// text or a text that does not read as a date.
QDateTime DateOrInvalid(const db::Value& value);

// #date# literal for the store file (shell::sql::JetDateTime): formatted only
// from a date value or a text that reads as a date (type mismatch otherwise).
QString HashDate(const db::Value& value);

// The key number of a head-office row's 暗号コード (type mismatch when it is
// not a whole number).
int KeyNumber(const db::Value& code);

}  // namespace customers::sync
