// A lip-sync pack over arbitrary file contents: loaded into a slot with
// the loader's checks, indexed by the lip-sync name table, then every
// entry name searched for with and without its suffix and cut short. A
// search gives an entry of the pack, whole inside its group, or nothing;
// a voice too long for the key finds nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv/portrait/adv_lipsync.h"
#include "assets/cat_asset.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

struct Rig {
  CCatAsset cat;
  CLipSyncTable table;
  Rig() {
    if (!InitMemoryArena()) std::abort();
    GetGameMem()->Init();
    cat.Init();
    if (!cat.MakeBuff(1)) std::abort();
  }
};

void CheckFound(const CatAssetInfo* slot, const LipSyncEntry& e) {
  if (e.data == nullptr) return;
  const uint8_t* base = slot->groupBuffer[kCatData];
  if (base == nullptr || e.size < 0 || e.data < base || e.data + e.size > base + slot->groupSize[kCatData])
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  CatAssetInfo* slot = rig.cat.FindSlot("LIPSYNC_MP");
  GameMemArea* area = GetGameMem()->FindArea("lipsync_mp");
  if (CatLoadFromMemory(slot, area, "lipsync.cat", data, size, nullptr)) {
    for (const bool env : {true, false}) {
      rig.table.Release();
      rig.table.Load(slot, env, 0);
      const int32_t count = CountCatEntries(slot, kCatData, nullptr);
      if (rig.table.Count() != (count > 0 ? count : 0)) __builtin_trap();
      for (int32_t i = 0; i < count && i < 4096; ++i) {
        const char* name = nullptr;
        GetCatEntry(slot, i, kCatData, nullptr, &name);
        if (name == nullptr) continue;
        const std::string full = name;
        const std::string suffix = rig.table.Suffix();
        CheckFound(slot, rig.table.Find(full.c_str()));
        if (full.size() < suffix.size() ||
            full.compare(full.size() - suffix.size(), suffix.size(), suffix) != 0)
          continue;
        const std::string voice = full.substr(0, full.size() - suffix.size());
        const LipSyncEntry e = rig.table.Find(voice.c_str());
        CheckFound(slot, e);
        if (full.size() > CLipSyncTable::kKeyBytes - 1 && e.data != nullptr) __builtin_trap();
        CheckFound(slot, rig.table.Find(voice.substr(0, voice.size() / 2).c_str()));
      }
    }
  }
  rig.table.Release();
  if (rig.table.Find("").data != nullptr) __builtin_trap();
  ReleaseCatSlotData(slot, false);
  GetGameMem()->ReleaseArea("lipsync_mp");
  return 0;
}
