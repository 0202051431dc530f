/*
 * Builds the program's own error and, for a handler, reads back the description and number of
 * whatever error is in flight, by rethrowing it and matching its kind.
 */
#include "shell/app_error.h"

#include "platform/db/db_error.h"

namespace shell {

AppError::AppError(std::int32_t number, const QString& source, const QString& description)
    : std::runtime_error(description.toStdString()),
      number_(number),
      source_(source),
      description_(description) {}

QString CurrentErrorDescription() {
  try {
    // Rethrows the error being handled; with no active exception, the language calls
    // std::terminate.
    throw;
  } catch (const db::DbError& e) {
    return e.Description();
  } catch (const AppError& e) {
    return e.Description();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("予期しないエラーです。");
  }
}

std::int32_t CurrentErrorNumber() {
  try {
    throw;
  } catch (const db::DbError& e) {
    return e.Number();
  } catch (const AppError& e) {
    return e.Number();
  } catch (...) {
    return db::kGeneralFailure;
  }
}

}  // namespace shell
