/*
 * Builds the shared test world on this store's code, with its store staff added.
 */
#include "staff_cash/staff_cash_world.h"

namespace tpt::staff_cash {

World::World(StoreKind kind) : TestWorld(kind, kStoreCode, QStringLiteral("Store")) { AddStoreStaff(); }

}  // namespace tpt::staff_cash
