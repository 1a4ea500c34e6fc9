#pragma once
// Action tables for the script brain's tests: entries that qualify in a
// plain situation unless a test changes their words, and tables built in
// memory or read from an "AI" chunk the package writer made.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/data/chara_records.h"
#include "stage/ai/script_ai.h"

namespace script_rig {

using Words = std::array<int32_t, 16>;

// Levels 1..100, every band, stance 0 (not in mode 2), conditions 0, no use
// limit, no chain.
inline Words Entry(int32_t weight, int32_t type = kAiAttack, int32_t param = 0) {
  return Words{1, 100, 1, 1, 1, 1, 0, 0, 0, 0, weight, -1, -1, type, param, 0};
}

inline void PutEntry(AiRecord* table, int index, const Words& words) {
  std::memcpy(table->entries[index].words, words.data(), sizeof(Words));
}

inline std::unique_ptr<AiRecord> Table(const std::vector<Words>& entries) {
  auto table = std::make_unique<AiRecord>();
  *table = AiRecord{};
  table->iVersion = 101;
  table->iEntryCount = static_cast<int32_t>(entries.size());
  for (size_t i = 0; i < entries.size() && i < kAiEntryCapacity; ++i) {
    PutEntry(table.get(), static_cast<int>(i), entries[i]);
  }
  return table;
}

inline void SetLevelWord(AiRecord* table, int level, int word, int32_t value) {
  std::memcpy(table->params + ((level - 1) * kAiLevelWords + word) * 4, &value, 4);
}

}  // namespace script_rig
