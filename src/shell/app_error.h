#pragma once
// The program's own error, and what a handler reads of the error it caught:
// its description and its number, whichever kind of error it is.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace shell {

// An error raised by the program itself, with its number, source and
// description (as the operations' handlers log it).
class AppError : public std::runtime_error {
 public:
  AppError(std::int32_t number, const QString& source, const QString& description);
  std::int32_t Number() const { return number_; }
  const QString& Source() const { return source_; }
  const QString& Description() const { return description_; }

 private:
  std::int32_t number_;
  QString source_;
  QString description_;
};

// The description of the error being handled; call inside a catch block.
QString CurrentErrorDescription();

// The number of the error being handled: a database error's or the
// program's own, the general failure for any other; call inside a catch
// block.
std::int32_t CurrentErrorNumber();

}  // namespace shell
