/*
 * Turns plans of flags, events, quests and quest events into table bytes, and those tables into
 * one cat package. BuildTable makes the zeroed buffer and the count, and each public builder hands
 * it a lambda that writes one row at fixed offsets. BuildScenarioTables names the four results and
 * BuildScenarioPackage wraps them. The offsets must stay within the row sizes declared in the
 * header, as the write helpers check no bounds.
 */
#include "support/scenario_writer.h"

#include <algorithm>
#include <cstring>

#include "support/cat_writer.h"

namespace qv::test {

namespace {

// Writes as many bytes as T has, in the host's byte order, so a field's type in the plan struct
// sets its width in the table. Copying with memcpy also lets `at` be unaligned.
template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

// A shorter text leaves the row's zero fill behind it, which ends the string; one that fills the
// field gets no terminator.
void PutText(std::vector<uint8_t>* bytes, size_t at, size_t field, const std::string& text) {
  std::memcpy(bytes->data() + at, text.data(), std::min(text.size(), field));
}

// Five pairs of 40 bytes take 200: in an event row they run from 36 to the row's end at 236, in a
// quest event row from 32 to 232.
void PutConditions(std::vector<uint8_t>* bytes, size_t at, const std::array<ConditionPlan, 5>& conditions) {
  for (size_t i = 0; i < conditions.size(); ++i) {
    PutText(bytes, at + 40 * i, 20, conditions[i].flag);
    PutText(bytes, at + 40 * i + 20, 20, conditions[i].text);
  }
}

// The buffer is sized by the real rows even when `count` overrides the header, so a test can make
// the two disagree: two rows with a count of 5 give a header of 5 and bytes for two. No rows give
// just the 4-byte count.
template <class Row, class Fill>
std::vector<uint8_t> BuildTable(const std::vector<Row>& rows, size_t row_size, int64_t count, Fill fill) {
  std::vector<uint8_t> bytes(4 + row_size * rows.size(), 0);
  Put(&bytes, 0, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(rows.size())));
  for (size_t i = 0; i < rows.size(); ++i) fill(&bytes, 4 + row_size * i, rows[i]);
  return bytes;
}

}  // namespace

std::vector<uint8_t> BuildEventTable(const std::vector<EventRowPlan>& rows, int64_t count) {
  return BuildTable(rows, kEventRowSize, count,
                    [](std::vector<uint8_t>* b, size_t at, const EventRowPlan& r) {
                      PutText(b, at, 24, r.name);
                      Put(b, at + 24, r.timing_bit);
                      Put(b, at + 26, r.kind);
                      Put(b, at + 28, r.priority);
                      Put(b, at + 30, r.once);
                      Put(b, at + 32, r.counted);
                      PutConditions(b, at + 36, r.conditions);
                    });
}

std::vector<uint8_t> BuildQuestTable(const std::vector<QuestRowPlan>& rows, int64_t count) {
  return BuildTable(rows, kQuestRowSize, count,
                    [](std::vector<uint8_t>* b, size_t at, const QuestRowPlan& r) {
                      PutText(b, at, 20, r.name);
                      PutText(b, at + 20, 40, r.board_text);
                      // A 16-bit value in front of a 4-byte aligned field, so bytes 62 and 63 stay
                      // zero.
                      Put(b, at + 60, r.dungeon);
                      Put(b, at + 64, r.marks_a);
                      PutText(b, at + 68, 28, r.board_text2);
                      Put(b, at + 96, r.marks_b);
                      Put(b, at + 100, r.board_value);
                      Put(b, at + 102, r.kind);
                      Put(b, at + 104, r.rule);
                      Put(b, at + 106, r.board_number);
                      Put(b, at + 108, r.goal_type);
                      Put(b, at + 110, r.goal_entries);
                      for (size_t i = 0; i < 8; ++i) Put(b, at + 112 + 2 * i, r.goal_counts[i]);
                      for (size_t i = 0; i < 8; ++i) Put(b, at + 128 + 4 * i, r.goal_keys[i]);
                      for (size_t i = 0; i < 13; ++i) Put(b, at + 160 + 2 * i, r.goal_indices[i]);
                      Put(b, at + 186, r.label_count);
                      for (size_t i = 0; i < 16; ++i) Put(b, at + 188 + 4 * i, r.labels[i]);
                      PutText(b, at + 252, 68, r.detail_text);
                      PutText(b, at + 320, 200, r.long_text);
                      PutText(b, at + 520, 64, r.note_text);
                    });
}

std::vector<uint8_t> BuildQuestEventTable(const std::vector<QuestEventRowPlan>& rows, int64_t count) {
  return BuildTable(rows, kQuestEventRowSize, count,
                    [](std::vector<uint8_t>* b, size_t at, const QuestEventRowPlan& r) {
                      PutText(b, at, 24, r.name);
                      Put(b, at + 24, r.category);
                      Put(b, at + 26, r.counted);
                      PutConditions(b, at + 32, r.conditions);
                    });
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildScenarioTables(const ScenarioPlan& plan) {
  return {
      {"FLAG", BuildFlagTable(plan.flags)},
      {"EVENT", BuildEventTable(plan.events)},
      {"QUEST", BuildQuestTable(plan.quests)},
      {"QUEST_EV", BuildQuestEventTable(plan.quest_events)},
  };
}

// The tables go in unchecked and in the order given.
std::vector<uint8_t> BuildScenarioPackage(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables) {
  CatGroup group;
  group.type = 9;
  group.entryNames = true;
  for (const auto& [name, bytes] : tables) group.entries.push_back(CatEntry::Bytes(name, bytes));
  CatPlan plan;
  plan.groups.push_back(group);
  plan.names.present = true;  // tables are found by entry name
  return BuildCat(plan).bytes;
}

}  // namespace qv::test
