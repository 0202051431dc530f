/*
 * Builds the store's test world from the shared one, then adds the store's staff.
 */
#include "sales/store_world.h"

namespace tpt::sales {

StoreWorld::StoreWorld(StoreKind kind) : TestWorld(kind, kStoreCode) { AddStoreStaff(); }

}  // namespace tpt::sales
