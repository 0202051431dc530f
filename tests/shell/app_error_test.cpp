// What a handler reads of the error it caught: description and number.

#include "platform/db/db_error.h"
#include "shell/app_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

TEST(AppError, DescriptionAndNumberOfTheErrorBeingHandled) {
  // Each case throws one kind of thing and gives the description and number a handler must then
  // read.
  struct Case {
    const char* name;
    std::function<void()> raise;
    QString description;
    std::int32_t number;
  };
  const Case cases[] = {
      {"database", [] { throw db::DbError(db::kCommandTimeout, QStringLiteral("時間切れになりました。")); },
       QStringLiteral("時間切れになりました。"), db::kCommandTimeout},
      {"program", [] { throw shell::AppError(94, QString(), QStringLiteral("Null の使い方が不正です。")); },
       QStringLiteral("Null の使い方が不正です。"), 94},
      {"other", [] { throw std::runtime_error("rows"); }, QStringLiteral("rows"), db::kGeneralFailure},
      {"not an exception", [] { throw 7; }, QStringLiteral("予期しないエラーです。"), db::kGeneralFailure},
  };
  for (const Case& k : cases) {
    try {
      k.raise();
      // Reached only if raise returned without throwing.
      ADD_FAILURE() << k.name;
    } catch (...) {
      // Both readers run inside the catch block, while the exception is still being handled. A
      // DbError keeps its own code, an AppError its number, and a std exception gives its what()
      // text with kGeneralFailure. A thrown non-exception gives a fixed text with kGeneralFailure.
      EXPECT_EQ(shell::CurrentErrorDescription(), k.description) << k.name;
      EXPECT_EQ(shell::CurrentErrorNumber(), k.number) << k.name;
    }
  }
}

}  // namespace
