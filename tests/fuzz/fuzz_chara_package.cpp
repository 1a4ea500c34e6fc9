// A playable character loaded from one packed asset file bound as "MODEL"
// (hair, head, body, accessories, weapons, records, "BREAK" and "FACIAL"
// all under the one label) through the cat loader into a work buffer of a
// playable character's size on the null device: whatever the file, the
// loader stays inside the buffer, reports no more than it holds, a kept
// "BREAK" table has at most three stages, the level entry grants each
// equipment effect at most once, and the character draws at every stage.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "chara/playable/playable_character.h"
#include "fuzz/chara_fuzz_rig.h"

namespace {

constexpr const char* kArea = "CHARA_PACKAGE_FUZZ_MEM";
constexpr int32_t kAreaBytes = 4 << 20;
constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetupCharaFuzz(kArea, kAreaBytes);
  if (!ready || size > kAreaBytes / 4) return 0;
  // The work buffer and the character's memory are taken once: both are
  // large, and taking them anew for every input cost more than the load.
  const auto room = static_cast<size_t>(GetPlayableCharacterMemorySize());
  static std::vector<uint8_t> buffer(room + kGuardBytes);
  static void* storage =
      ::operator new (sizeof(CPlayableCharacter), std::align_val_t{alignof(CPlayableCharacter)});
  CCatAsset cat;
  if (LoadFuzzCat(&cat, kArea, data, size, {"MODEL"})) {
    std::fill(buffer.begin(), buffer.end(), kGuard);
    auto* c = new (storage) CPlayableCharacter;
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
    // The level's status grants each equipment effect at most once.
    for (int8_t n : c->cEquipEffect) {
      if (n < 0 || n > 1) __builtin_trap();
    }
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
    c->~CPlayableCharacter();
  }
  cat.Release();
  return 0;
}
