#pragma once
// The one error type of the database layer (the provider's error object).

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace db {

// The provider's general failure: refused statements and failed connections.
inline constexpr std::int32_t kGeneralFailure = static_cast<std::int32_t>(0x80004005u);
// The provider's error for a value that cannot be converted (a text compared
// with a date-time column that is no date-time).
inline constexpr std::int32_t kConversionFailed = static_cast<std::int32_t>(0x80040E07u);
// The provider's no-current-row error (reading a field at EOF / BOF).
inline constexpr std::int32_t kNoCurrentRow = static_cast<std::int32_t>(0x800A0BCDu);
// The provider's number for a command time-out (description below).
inline constexpr std::int32_t kCommandTimeout = static_cast<std::int32_t>(0x80040E31u);
// The provider's item-not-found error (a field name or ordinal that the
// result set does not have).
inline constexpr std::int32_t kItemNotFound = static_cast<std::int32_t>(0x800A0CC1u);
// The provider's error for an operation on a closed object.
inline constexpr std::int32_t kObjectClosed = static_cast<std::int32_t>(0x800A0E78u);

// The providers' own descriptions of these errors.
inline const char* const kNoCurrentRowDescription =
    "BOF と EOF のいずれかが True になっているか、または現在のレコードが削除されています。"
    "要求された操作には、現在のレコードが必要です。";
inline const char* const kItemNotFoundDescription =
    "要求された名前、または序数に対応する項目がコレクションで見つかりません。";
inline const char* const kObjectClosedDescription =
    "オブジェクトが閉じている場合は、操作は許可されません。";
inline const char* const kObjectOpenDescription =
    "オブジェクトが開いている場合は、操作は許可されません。";

// The description of a failed conversion of a text to a date-time.
inline const char* const kDateConversionDescription =
    "文字列から日付や時刻、またはその両方を変換しているときに、変換が失敗しました。";

// The engines' description of a value beyond the money range.
inline const char* const kMoneyOverflowDescription =
    "式をデータ型 money に変換中に、算術オーバーフロー エラーが発生しました。";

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

// Whether the database refused a statement because a table or column that it
// names does not exist: SQLite's "no such table" and "no such column" (the
// store file and the "sqlite:" catalogs), SQL Server's errors 208 and 207
// (SQLSTATE 42S02, 42S22). Any other error (a lost or closed connection, I/O,
// a damaged file, a time-out, an error raised while a row is read) is not.
bool IsMissingObject(const DbError& error);

// The error of a commit that the database refused (the transaction has
// ended): the database's error as it gave it, known for a commit's.
class CommitRefused : public DbError {
 public:
  explicit CommitRefused(const DbError& error) : DbError(error) {}
};

}  // namespace db
