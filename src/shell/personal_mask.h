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

}  // namespace shell
