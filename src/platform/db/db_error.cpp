#include "platform/db/db_error.h"

namespace db {

DbError::DbError(std::int32_t number, const QString& description, const QString& sqlState,
                 std::int64_t nativeCode)
    : std::runtime_error(description.toStdString()),
      number_(number),
      description_(description),
      sqlState_(sqlState),
      nativeCode_(nativeCode) {}

}  // namespace db
