// Arbitrary bytes installed as a "FLAG" table, then every row set and read
// by name and by hash: nothing is read or written outside the entry and the
// banks, and a refused table leaves no table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/progress/flag_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy (its storage is aligned for the rows), so any read
  // past the end is caught.
  std::vector<uint8_t> entry(data, data + size);
  ResetFlagStore();
  LoadFlagTable(entry.empty() ? nullptr : entry.data(), static_cast<int32_t>(entry.size()));
  const int count = CountFlagDefinitions(-1);
  if (count < 0 || (count > 0 && 4 + 40 * static_cast<int64_t>(count) > static_cast<int64_t>(size)))
    __builtin_trap();
  for (int i = 0; i < count; ++i) {
    const FlagDefinition* row = GetFlagDefinition(i, -1);
    if (row == nullptr) __builtin_trap();
    char name[sizeof row->name + 1] = {};
    std::memcpy(name, row->name, sizeof row->name);
    SetFlagValue(name, i * 7919);
    (void)GetFlagValue(name);
    (void)IsFlagSet(name);
    SetFlagValueByHash(row->name_hash, -i);
    (void)GetFlagValueByHash(row->name_hash);
    (void)GetFlagKindByHash(row->name_hash);
  }
  for (int bank = -1; bank < 5; ++bank) {
    // Counted once: each count walks the whole table.
    const int in_bank = CountFlagDefinitions(bank);
    for (int n = 0; n < in_bank && n < 64; ++n) {
      if (GetFlagDefinition(n, bank) == nullptr) __builtin_trap();
    }
  }
  ResetFlagBank0(1);
  ResetFlagBank1(0);
  ResetFlagBank2(1);
  ResetFlagStore();
  return 0;
}
