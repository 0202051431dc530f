#pragma once
// Keeping personal values out of log lines. An operation that writes a
// person's name, address, telephone numbers, e-mail addresses or birth date
// collects the values of the statement it builds (PersonalValues); its error
// line shows each of them as "********", in the statements and in the error
// description alike, whatever the head office's cipher flag. Codes stay
// readable, so that the row can be found.

#include <QString>
#include <QStringList>

namespace shell {

// The placeholder that stands in a logged statement for a hidden value.
inline const QString kHiddenValue = QStringLiteral("********");

// Whether a column holds a person's personal data: names and kana names of
// customers, family members, introducers, callers and staff (呼名 too),
// postal codes, addresses, telephone, mobile and fax numbers, e-mail
// addresses, birth date parts and the customer's workplace and wedding
// anniversary. Compared without regard to the width of digits and letters.
bool IsPersonalColumn(const QString& column);

// The values to hide in the error line of the statement being built.
class PersonalValues {
 public:
  void Clear();
  bool IsEmpty() const { return values_.isEmpty(); }
  const QStringList& Values() const { return values_; }

  // A value as the statement's literal holds it (apostrophes undoubled).
  // Empty values show nothing and are not kept.
  void Add(const QString& value);
  // The value of a literal as it goes into the statement text ('O''Neil');
  // anything else (NULL, a number, getdate()) holds no text to hide.
  void AddLiteral(const QString& literal);
  // AddLiteral when the column is personal.
  void AddColumn(const QString& column, const QString& literal);
  // A value that stays readable although a personal value may equal it (the
  // code of the row).
  void KeepReadable(const QString& value);

  // The statement as logged: NULs taken out, every literal that holds a
  // hidden value (or, cut short at the end, its beginning) as "********".
  QString Statement(const QString& statement) const;
  // The error description as logged: where it quotes a hidden value, whole
  // or cut short (a server's truncation error; the layer's refusal of a NUL
  // quotes the text before it), the quoted text is "********"; elsewhere a
  // hidden value is replaced where it stands whole, but for a short number
  // (a birth month or day), which would hide unrelated figures.
  QString Description(const QString& description) const;

 private:
  QStringList Hidden() const;
  QStringList values_;    // as the literals hold them, NULs taken out
  QStringList pieces_;    // the parts of a value around its NULs
  QStringList readable_;
};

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
