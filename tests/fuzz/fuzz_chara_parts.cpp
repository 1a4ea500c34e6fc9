// A character's part slots from a package whose "CHARA_ACC" (twice, under
// "MODEL") and "COS_ACC" (under "COS") entries hold arbitrary bytes: at
// most four accessory records are taken, each whole and inside its entry,
// in the slots 7 to 10 one after the other, each with one variant.
#include <cstdint>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/character/character.h"
#include "support/chara_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr const char* kArea = "CHARA_FUZZ_MEM";
constexpr int32_t kAreaBytes = 1 << 20;

bool Setup() {
  if (!InitMemoryArena() || !SetupMemoryMap()) return false;
  GetGameMem()->Init();
  for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
    GetGameMem()->ReserveArea(kArea, kind, kAreaBytes, 16);
  }
  return true;
}

bool Load(CCatAsset* cat, const char* label, const qv::test::CharaLabelPlan& plan) {
  const std::vector<uint8_t> bytes = qv::test::BuildCharaLabelCat(plan);
  return CatLoadFromMemory(cat->FindSlot(label), GetGameMem()->FindArea(kArea), label, bytes.data(),
                           bytes.size(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  if (!ready || size > kAreaBytes / 4) return 0;
  ClearCatShareTable();
  const std::vector<uint8_t> entry(data, data + size);
  qv::test::CharaLabelPlan model;
  model.raw_entries = {qv::test::CatEntry::Bytes("CHARA_ACC", entry),
                       qv::test::CatEntry::Bytes("CHARA_ACC", entry)};
  qv::test::CharaLabelPlan cos;
  cos.raw_entries = {qv::test::CatEntry::Bytes("COS_ACC", entry)};

  CCatAsset cat;
  cat.Init();
  if (cat.MakeBuff(2) && Load(&cat, "MODEL", model) && Load(&cat, "COS", cos)) {
    CCharacter c;
    c.Reset();
    c.pCatAsset = &cat;
    c.LoadCharacterModelParts();
    const int taken = c.iCharaAccCount + c.iCosAccCount;
    if (c.iCharaAccCount < 0 || c.iCosAccCount < 0 || taken > 4) __builtin_trap();
    if (c.GetEntryCount() != CCharacter::kPartSlots) __builtin_trap();
    for (int k = 0; k < 4; ++k) {
      const int32_t slot = c.accessoryParts[k].iPartSlot;
      if (slot != (k < taken ? 7 + k : -1)) __builtin_trap();
      if (c.GetVariantCount(7 + k) != (k < taken ? 1 : 0)) __builtin_trap();
    }
    c.Release();
  }
  cat.Release();
  return 0;
}
