/*
 * Builds the stock tests' store: the shared test world plus store staff and a 管理テーブル row for
 * fiscal year 2024.
 */
#include "stock_prepaid/stock_world.h"

namespace tpt::stock_prepaid {

World::World(StoreKind kind) : TestWorld(kind, kStoreCode, QStringLiteral("Store")) {
  AddStoreStaff();
  file.Execute(QStringLiteral(
      "insert into 管理テーブル (会員番号, 処理日, 年度, 年度開始日, 年度終了日) "
      "values ('0000123456', '2024/04/01', '2024', '2024/04/01', '2025/03/31')"));
}

}  // namespace tpt::stock_prepaid
