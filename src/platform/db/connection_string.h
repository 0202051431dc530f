#pragma once
// Connection strings: key=value pairs separated by ';'. Keys match without
// regard to case; a value may be quoted with " or ' (the quote doubled inside).

#include <QString>
#include <utility>
#include <vector>

namespace db {

class ConnectionString {
 public:
  static ConnectionString Parse(const QString& text);

  // The value of the first of the keys that is present (last occurrence of a
  // key wins); empty when none is.
  QString Get(std::initializer_list<const char*> keys) const;
  bool Has(std::initializer_list<const char*> keys) const;
  const std::vector<std::pair<QString, QString>>& Items() const { return items_; }

 private:
  const QString* Find(const char* key) const;
  std::vector<std::pair<QString, QString>> items_;  // key folded to lower case
};

// Quotes an ODBC connection-string value in braces when it needs it.
QString OdbcValue(const QString& value);

}  // namespace db
