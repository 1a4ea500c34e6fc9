/*
 * Ties each node type code to the function that builds its callback row. Registration walks one
 * constant table and passes each row on to the runtime, and the list of types is derived from that
 * same table. The names come from a separate switch.
 */
#include "effect/particle/fx_particle_types.h"

#include <array>
#include <cstddef>

#include "effect/particle/emitter/fx_emitter_kinds.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/particle/fx_mesh.h"
#include "effect/particle/fx_ref.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace {

struct KindRow {
  uint32_t type;
  // A function rather than a finished row, so each row is built only when registration runs.
  FxNodeTypeRow (*row)();
};

// One line per node kind, as each kind is built.
constexpr std::array<KindRow, 8> kKinds{{
    {kFxNodeGroup, &FxGroupNodeTypeRow},
    {kFxNodeQuadB, &FxQuadBNodeTypeRow},
    {kFxNodeQuadA, &FxQuadANodeTypeRow},
    {kFxNodePoint, &FxPointNodeTypeRow},
    {kFxNodeMesh, &FxMeshNodeTypeRow},
    {kFxNodeModel, &FxModelNodeTypeRow},
    {kFxNodeTrail, &FxTrailNodeTypeRow},
    {kFxNodeRef, &FxRefNodeTypeRow},
}};

// Derived from kKinds so that the two cannot drift apart.
constexpr std::array<uint32_t, kKinds.size()> kTypes = [] {
  std::array<uint32_t, kKinds.size()> types{};
  for (std::size_t i = 0; i < kKinds.size(); ++i) types[i] = kKinds[i].type;
  return types;
}();

}  // namespace

void FxRegisterParticleNodeTypes() {
  for (const KindRow& k : kKinds) FxRegisterNodeType(k.type, k.row());
}

// The span views a constant with static storage, so it stays valid after the call.
std::span<const uint32_t> FxParticleNodeTypes() { return kTypes; }

// Does not consult kKinds, so a new kind needs its own case here; without one it reads as "field"
// or "unknown".
const char* FxNodeKindName(uint32_t type) {
  switch (type) {
    case kFxNodeGroup:
      return "FxGroup";
    case kFxNodeQuadB:
      return "FxQuadB";
    case kFxNodeQuadA:
      return "FxQuadA";
    case kFxNodePoint:
      return "FxPoint";
    case kFxNodeMesh:
      return "FxMesh";
    case kFxNodeModel:
      return "FxModel";
    case kFxNodeTrail:
      return "FxTrail";
    case kFxNodeRef:
      return "FxRef";
    default:
      return type >= 9 && type <= 15 ? "field" : "unknown";
  }
}
