// A playable character loaded from one packed asset file bound as both
// "MODEL" and "COS" (so its physics records "physics_cos", "physics_here"
// and "physics_bust" are found wherever the file holds them), then spawned
// (physics set-up and pose reset), stepped and applied for two frames, and
// restarted: whatever the records say, the pools stay within 500 nodes and
// links, every link joins nodes in use, a parent comes before its child
// and no entry table holds more than 120 entries.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "chara/playable/playable_character.h"
#include "fuzz/chara_fuzz_rig.h"

namespace {

constexpr const char* kArea = "CHARA_PHYSICS_FUZZ_MEM";
constexpr int32_t kAreaBytes = 4 << 20;

void CheckPools(const CPlayPhysics& p) {
  const PhysicsChainSet& cs = p.chainSet;
  if (cs.iNodeCount < 0 || cs.iNodeCount > CPlayPhysics::kMaxNodes) __builtin_trap();
  if (cs.iLinkCount < 0 || cs.iLinkCount > CPlayPhysics::kMaxLinks) __builtin_trap();
  if (cs.iCostumeEntryCount < 0 || cs.iCostumeEntryCount > CPlayPhysics::kMaxEntries) __builtin_trap();
  if (cs.iHairEntryCount < 0 || cs.iHairEntryCount > CPlayPhysics::kMaxEntries) __builtin_trap();
  for (int i = 0; i < cs.iLinkCount; ++i) {
    const PhysicsLink& l = cs.pLinks[i];
    if (l.iNodeA < 0 || l.iNodeA >= cs.iNodeCount || l.iNodeB < 0 || l.iNodeB >= cs.iNodeCount)
      __builtin_trap();
  }
  for (int i = 0; i < cs.iNodeCount; ++i) {
    if (cs.pNodes[i].iParent >= i) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetupCharaFuzz(kArea, kAreaBytes);
  if (!ready || size > kAreaBytes / 8) return 0;
  // The work buffer and the character's memory are taken once: both are
  // large, and taking them anew for every input cost more than the load.
  static std::vector<uint8_t> buffer(static_cast<size_t>(GetPlayableCharacterMemorySize()));
  static void* storage =
      ::operator new (sizeof(CPlayableCharacter), std::align_val_t{alignof(CPlayableCharacter)});
  CCatAsset cat;
  if (LoadFuzzCat(&cat, kArea, data, size, {"MODEL", "COS"})) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    auto* c = new (storage) CPlayableCharacter;
    c->Reset();
    c->pCatAsset = &cat;
    c->LoadCharacterModelParts();
    CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
    c->LoadResources(1, 1, nullptr, &work, nullptr);
    c->SetupPhysics();
    c->ResetPhysicsPose(0);
    CheckPools(c->physics);
    for (int frame = 0; frame < 2; ++frame) {
      c->StepPhysics(1.0f / 60.0f);
      c->physics.SwapBuffers();
      c->ApplyPhysicsPose();
    }
    c->LoadPhysicsParams();
    c->ResetPhysicsPose(1);
    c->ResetPhysicsPose(1);
    CheckPools(c->physics);
    c->Release();
    c->~CPlayableCharacter();
  }
  cat.Release();
  return 0;
}
