#pragma once
// The scenario package's four tables made from scratch, every field at its
// documented byte offset: "EVENT" rows of 236 bytes, "QUEST" rows of 584
// and "QUEST_EV" rows of 232 (the "FLAG" table comes from
// flag_table_writer.h), and the whole package as a cat with one raw-data
// entry per table.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/flag_table_writer.h"

namespace qv::test {

// One condition pair: a flag name and a condition text (both cut to 20
// bytes; a text of 20 has no terminator).
struct ConditionPlan {
  std::string flag;
  std::string text;
};

struct EventRowPlan {
  std::string name;  // cut to 24 bytes
  int16_t timing_bit = 0;
  int16_t kind = 0;
  int16_t priority = 0;
  int16_t once = 0;
  int16_t counted = 0;
  std::array<ConditionPlan, 5> conditions{};
};

struct QuestRowPlan {
  std::string name{};  // cut to 20 bytes
  std::string board_text{};
  int16_t dungeon = 0;
  uint32_t marks_a = 0;
  std::string board_text2{};
  uint32_t marks_b = 0;
  int16_t board_value = 0;
  int16_t kind = 0;
  int16_t rule = 0;
  int16_t board_number = 0;
  int16_t goal_type = 0;
  int16_t goal_entries = 0;
  std::array<int16_t, 8> goal_counts{};
  std::array<int32_t, 8> goal_keys{};
  std::array<int16_t, 13> goal_indices{};
  int16_t label_count = 0;
  std::array<uint32_t, 16> labels{};
  std::string detail_text{};  // 252, 68 bytes
  std::string long_text{};    // 320, 200 bytes
  std::string note_text{};    // 520, 64 bytes
};

struct QuestEventRowPlan {
  std::string name;  // cut to 24 bytes
  int16_t category = 0;
  int16_t counted = 0;
  std::array<ConditionPlan, 5> conditions{};
};

// Documented row sizes and field offsets.
inline constexpr size_t kEventRowSize = 236, kQuestRowSize = 584, kQuestEventRowSize = 232;

// Each table: a uint32 count (the rows' number unless `count` >= 0), then
// the rows.
std::vector<uint8_t> BuildEventTable(const std::vector<EventRowPlan>& rows, int64_t count = -1);
std::vector<uint8_t> BuildQuestTable(const std::vector<QuestRowPlan>& rows, int64_t count = -1);
std::vector<uint8_t> BuildQuestEventTable(const std::vector<QuestEventRowPlan>& rows, int64_t count = -1);

struct ScenarioPlan {
  std::vector<FlagRowPlan> flags{};
  std::vector<EventRowPlan> events{};
  std::vector<QuestRowPlan> quests{};
  std::vector<QuestEventRowPlan> quest_events{};
};
// The four tables' bytes, by entry name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildScenarioTables(const ScenarioPlan& plan);
// The package: a cat whose raw-data group names its entries "FLAG",
// "EVENT", "QUEST" and "QUEST_EV"; `tables` may hold broken bytes.
std::vector<uint8_t> BuildScenarioPackage(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables);
inline std::vector<uint8_t> BuildScenarioPackage(const ScenarioPlan& plan) {
  return BuildScenarioPackage(BuildScenarioTables(plan));
}

}  // namespace qv::test
