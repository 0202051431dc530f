#pragma once
// A store with its head office for the sales restore tests: the shared test
// world (support/test_world.h) with the store's staff (the head office's E01
// is the store's S01).

#include "support/test_world.h"

namespace tpt::sales {

using tpt::IsNull;
using tpt::KindName;
using tpt::kOtherStore;
using tpt::kRunDay;
using tpt::kStoreCode;
using tpt::Lit;
using tpt::Row;
using tpt::StoreKind;
using tpt::Text;

class StoreWorld : public TestWorld {
 public:
  explicit StoreWorld(StoreKind kind);
};

}  // namespace tpt::sales
