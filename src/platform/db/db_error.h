#pragma once
// The one error type of the database layer (the provider's error object).

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace db {

// The provider's general failure: refused statements and failed connections.
inline constexpr std::int32_t kGeneralFailure = static_cast<std::int32_t>(0x80004005u);
// The provider's no-current-row error (reading a field at EOF / BOF).
inline constexpr std::int32_t kNoCurrentRow = static_cast<std::int32_t>(0x800A0BCDu);
// The exact description of a command time-out.
inline const char* const kTimeoutDescription = "時間切れになりました。";

class DbError : public std::runtime_error {
 public:
  DbError(std::int32_t number, const QString& description, const QString& sqlState = {},
          std::int64_t nativeCode = 0);

  std::int32_t Number() const { return number_; }
  const QString& Description() const { return description_; }
  const QString& SqlState() const { return sqlState_; }
  std::int64_t NativeCode() const { return nativeCode_; }
  bool IsTimeout() const { return description_ == QString::fromUtf8(kTimeoutDescription); }

 private:
  std::int32_t number_;
  QString description_;
  QString sqlState_;
  std::int64_t nativeCode_;
};

}  // namespace db
