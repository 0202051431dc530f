#pragma once
// Keeping personal values out of logged statements: a statement that fails
// while deciphered customer or reservation fields are written is logged with
// those values replaced by the placeholder used for passwords.

#include <QString>
#include <QStringList>

namespace shell {

// The placeholder that stands in a logged statement for a hidden value.
inline const QString kHiddenValue = QStringLiteral("********");

// The statement text with every quoted literal whose value is one of the
// given values (compared as the literal holds it, apostrophes undoubled)
// replaced by the quoted placeholder. Empty values are left alone (an empty
// literal shows nothing), as is everything outside the literals.
QString MaskQuotedValues(const QString& statement, const QStringList& values);

// Hides secret values (passwords) wherever a text such as an error
// description repeats them: whole, with doubled apostrophes, or cut short
// between apostrophes (a server's "Truncated value: 'pass'" shows only the
// part that fitted; a quoted piece counts from four characters on, since a
// short value such as '1' is found inside many a password). Each becomes
// kHiddenValue.
QString HideSecrets(QString text, const QStringList& secrets);

}  // namespace shell
