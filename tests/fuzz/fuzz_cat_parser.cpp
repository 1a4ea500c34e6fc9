// The cat head and group parser over arbitrary file contents: the reader
// of a cat held whole in memory, and the loader's checks, layout and
// binding of a slot, after which every entry, name and extra record must
// lie inside the group it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/cat_asset.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

struct Rig {
  CCatAsset cat;
  Rig() {
    if (!InitMemoryArena()) std::abort();
    GetGameMem()->Init();
    cat.Init();
    if (!cat.MakeBuff(1)) std::abort();
  }
};

volatile uint8_t g_sink;

void Touch(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) g_sink = static_cast<uint8_t>(g_sink + p[i]);
}

// The type's group buffer holds [p, p + n).
void CheckInside(const CatAssetInfo* slot, int32_t type, const void* p, size_t n) {
  const uint8_t* base = slot->groupBuffer[type];
  const auto* q = static_cast<const uint8_t*>(p);
  if (base == nullptr || q < base || q + n > base + slot->groupSize[type]) __builtin_trap();
}

void ReadWhole(const uint8_t* data, size_t size) {
  CatHeadGroupCount(data, size);
  for (int32_t type = 0; type <= kCatTypeCount; ++type) {
    const int32_t n = CatGroupEntryCount(data, size, type);
    for (int32_t k = 0; k < n && k < 4096; ++k) {
      int32_t bytes = 0;
      const uint8_t* e = CatGroupEntryData(data, size, type, k, &bytes);
      if (e == nullptr) continue;
      if (e < data || e + bytes > data + size) __builtin_trap();
      Touch(e, static_cast<size_t>(bytes));
    }
  }
}

void WalkSlot(const CatAssetInfo* slot) {
  for (int32_t type = 0; type < kCatEntryTypeCount; ++type) {
    const int32_t count = slot->firstIndex[type] < 0 ? 0 : slot->entryCount[type];
    for (int32_t i = 0; i < count; ++i) {
      int32_t bytes = 0;
      const char* name = nullptr;
      const uint8_t* e = GetCatEntry(slot, i, type, &bytes, &name);
      if (e != nullptr) CheckInside(slot, type, e, static_cast<size_t>(bytes));
      if (name != nullptr) CheckInside(slot, type, name, std::strlen(name) + 1);
      const int32_t g = slot->firstIndex[type] + i;
      if (const char* alt = GetCatEntryAltPtr1(slot, g)) {
        CheckInside(slot, kCatNames, alt, std::strlen(alt) + 1);
        if (FindCatEntryIndex(slot, alt, slot->occurrenceTable[g], type) > i) __builtin_trap();
      }
      if (const uint8_t* extra = GetCatEntryAltPtr2(slot, g)) CheckInside(slot, kCatNames, extra, 1);
    }
    CountCatEntries(slot, type, "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  ReadWhole(data, size);

  CatAssetInfo* slot = rig.cat.FindSlot("FUZZ");
  GameMemArea* area = GetGameMem()->FindArea("FUZZ_MEM");
  const char* error = nullptr;
  if (CatLoadFromMemory(slot, area, "fuzz.cat", data, size, &error)) {
    WalkSlot(slot);
  } else if (error == nullptr || IsCatSlotLoaded(slot) || slot->ppFilePtr != nullptr) {
    __builtin_trap();
  }
  ReleaseCatSlotData(slot, false);
  // Only the slot nodes stay taken from the work area.
  if (rig.cat.WorkArea()->Count() != 1) __builtin_trap();
  GetGameMem()->ReleaseArea("FUZZ_MEM");
  return 0;
}
