/*
 * Builds the shared TestWorld for store kStore on the given kind.
 */
#include "corrections/correction_world.h"

namespace tpt::corrections {

CorrectionWorld::CorrectionWorld(StoreKind kind) : TestWorld(kind, kStore) {}

}  // namespace tpt::corrections
