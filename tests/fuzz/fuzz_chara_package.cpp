// A playable character loaded from one packed asset file bound as "MODEL"
// (hair, head, body, accessories, weapons, records, "BREAK" and "FACIAL"
// all under the one label) through the cat loader into a work buffer of a
// playable character's size on the null device: whatever the file, the
// loader stays inside the buffer, reports no more than it holds, a kept
// "BREAK" table has at most three stages, and the character draws at
// every stage.
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "chara/playable_character.h"
#include "fuzz/null_device_rig.h"
#include "graphics/cat_objects.h"
#include "system/block_pool.h"
#include "system/game_mem.h"

namespace {

constexpr const char* kArea = "CHARA_PACKAGE_FUZZ_MEM";
constexpr int32_t kAreaBytes = 4 << 20;
constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuard = 0xA5;

bool Setup() {
  static NullDeviceRig rig;
  if (!SetupMemoryMap()) return false;
  SetCatObjectHooks(RendererCatObjectHooks());
  GetGameMem()->Init();
  for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
    GetGameMem()->ReserveArea(kArea, kind, kAreaBytes, 16);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  if (!ready || size > kAreaBytes / 4) return 0;
  ClearCatShareTable();
  CCatAsset cat;
  cat.Init();
  CatAssetInfo* slot = cat.MakeBuff(1) ? cat.FindSlot("MODEL") : nullptr;
  if (slot != nullptr &&
      CatLoadFromMemory(slot, GetGameMem()->FindArea(kArea), "MODEL", data, size, nullptr)) {
    BuildCatObjects(slot);
    const auto room = static_cast<size_t>(GetPlayableCharacterMemorySize());
    std::vector<uint8_t> buffer(room + kGuardBytes, kGuard);
    auto* c = new CPlayableCharacter;
    c->Reset();
    c->pCatAsset = &cat;
    c->LoadCharacterModelParts();
    CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(room)};
    const bool ok = c->LoadResources(1, 1, nullptr, &work, nullptr);
    if (work.used < 0 || static_cast<size_t>(work.used) > room) __builtin_trap();
    if (ok != (work.error == nullptr)) __builtin_trap();
    for (size_t i = room; i < buffer.size(); ++i) {
      if (buffer[i] != kGuard) __builtin_trap();
    }
    if (c->BreakStageCount() > kBreakStages) __builtin_trap();
    // Drawn at every stage with the outline pass: the costume's mesh map
    // stays inside its entries whatever the table and the body hold.
    Matrix44 identity;
    SetIdentityMatrix(&identity);
    c->SetFlag(kCastSecondPass);
    c->UpdatePartMatrices();
    for (int stage = 0; stage <= kBreakStages; ++stage) {
      c->SelectBreakStage(stage);
      c->Draw(identity, identity);
    }
    c->Release();
    delete c;
  }
  cat.Release();
  return 0;
}
