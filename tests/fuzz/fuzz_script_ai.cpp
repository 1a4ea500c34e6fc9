// The script brain's reading of an action table over arbitrary "AI"
// chunks: the first four bytes give the level, the next four the
// situation bits, the rest is the chunk (version word first). Whatever the
// reader keeps, the level record read lies inside the table, and a pick is
// -1 or a qualifying entry inside the count.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/data/chara_data.h"
#include "stage/ai/script_ai.h"
#include "system/random.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

ScriptSituation Situation(uint32_t bits, int32_t level) {
  ScriptSituation s;
  s.band_index = static_cast<int>(bits & 3u);
  s.target_above = (bits & 4u) != 0;
  s.target_below = (bits & 8u) != 0;
  s.in_mode_two = (bits & 16u) != 0;
  s.in_reaction = (bits & 32u) != 0;
  s.frozen = (bits & 64u) != 0;
  s.hp_percent = static_cast<float>((bits >> 8) & 127u);
  s.hp_full = s.hp_percent >= 100.0f;
  s.recent_hits = static_cast<int32_t>((bits >> 15) & 15u);
  s.target_attacking = (bits & (1u << 19)) != 0;
  s.target_action_time = static_cast<float>(level & 255);
  s.in_escape_dash = (bits & (1u << 20)) != 0;
  s.visible = (bits & (1u << 21)) != 0;
  s.time_on_field = static_cast<float>(level);
  s.can_step = (bits & (1u << 22)) != 0;
  s.can_escape = (bits & (1u << 23)) != 0;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int32_t level = 0;
  uint32_t bits = 0;
  std::memcpy(&level, data, 4);
  std::memcpy(&bits, data + 4, 4);
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> chunk(data + 8, data + size);
  DataCursor cursor = MakeDataCursor(chunk.data(), static_cast<int64_t>(chunk.size()));
  int32_t version = 0;
  if (!CopyAndAdvance(&version, &cursor, 4)) return 0;
  static auto table = std::make_unique<AiRecord>();
  *table = AiRecord{};
  ReadAiRecord(version, &cursor, table.get());

  const int count = GetAiEntryCount(*table);
  Check(count >= 0 && count <= kAiEntryCapacity);
  const AiLevelParams params = GetAiLevelParams(*table, level);
  ScriptSituation s = Situation(bits, level);
  s.think_base = GetThinkBaseTime(params, s.band_index, s.in_mode_two, s.in_reaction);
  NewThinkInterval(s.think_base);
  AiUseCounters uses{};
  FillUseCounters(*table, &uses);
  GetGameRandom()->SetSeed(bits);
  for (int round = 0; round < 8; ++round) {
    const int pick = PickWeightedEntry(*table, level, s, uses);
    Check(pick >= -1 && pick < count);
    if (pick < 0) break;
    Check(EntryQualifies(table->entries[pick], level, s, uses[pick]));
    --uses[pick];
  }
  return 0;
}
