#pragma once
// Helpers of the connection, store-identity, login, start-up and probe tests.

#include "support/env.h"

#include <QString>

namespace conntest {

// The store file with its row of 管理テーブル and values of 変数テーブル,
// written through a connection of its own.
class StoreRows {
 public:
  explicit StoreRows(tpt::Env& env);
  // 会員番号 as the SQL text given (a number or a quoted text); the other
  // columns as SQL texts too.
  void Control(const QString& memberNo, const QString& newTaxRate = QStringLiteral("10"),
               const QString& name = QStringLiteral("'青山店'"),
               const QString& hasuKbn = QStringLiteral("'2'"));
  // value: the SQL text of 変数 ("'1'", "NULL").
  void Variable(const QString& storeCode, const QString& code, const QString& value);
  db::Connection& cn() { return cn_; }

 private:
  db::Connection cn_;
};

// Creates the store-side server catalog pelmoSQL in the env's server folder,
// with the store's staff master; returns a connection to it.
db::Connection CreateStoreServer(tpt::Env& env);

}  // namespace conntest
