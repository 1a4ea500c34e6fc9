// The program registers the particle framework's node kinds into the effect
// runtime's by-type table; every type without a kind stays inert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// The node types with a kind of their own, as each kind lands.
const std::vector<uint32_t> kRegisteredTypes = {0, 2, 3, 4, 5, 6, 7, 17};

TEST(EffectNodeTypesWiringTest, TheProgramRegistersTheParticleKindsAndLeavesTheRestInert) {
  FxClearNodeTypes();
  RegisterGameHooks();
  const std::span<const uint32_t> registered = FxParticleNodeTypes();
  EXPECT_EQ(std::vector<uint32_t>(registered.begin(), registered.end()), kRegisteredTypes);
  for (uint32_t type = 0; type <= 20; ++type) {
    const bool kind =
        std::find(kRegisteredTypes.begin(), kRegisteredTypes.end(), type) != kRegisteredTypes.end();
    EXPECT_EQ(FxIsNodeTypeRegistered(type), kind) << "type " << type;
  }
  FxClearNodeTypes();
}

}  // namespace
