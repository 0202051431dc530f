#pragma once
// A store with its head office for the stock, prepaid and ticket tests: the
// shared test world (support/test_world.h) with the store's staff (the head
// office's E01 is the store's S01) and the store file's 管理テーブル row.

#include "support/test_world.h"

namespace tpt::stock_prepaid {

using tpt::KindName;
using tpt::kNullLit;
using tpt::kOtherStore;
using tpt::kRunDay;
using tpt::kStoreCode;
using tpt::Lit;
using tpt::Row;
using tpt::StoreKind;

class World : public TestWorld {
 public:
  explicit World(StoreKind kind);
};

}  // namespace tpt::stock_prepaid
