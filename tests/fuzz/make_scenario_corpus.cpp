// Writes crafted scenario packages, good and broken: the files the
// scenario-dump end-to-end test reads; with --fuzz, the same tables (and
// worse ones) as inputs of the scenario_tables fuzz target.
// usage: make_scenario_corpus FOLDER
//        make_scenario_corpus --fuzz FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/flag_table_writer.h"
#include "support/scenario_writer.h"

namespace {

using qv::test::BuildEventTable;
using qv::test::BuildFlagTable;
using qv::test::BuildQuestEventTable;
using qv::test::BuildQuestTable;
using qv::test::BuildScenarioPackage;
using qv::test::BuildScenarioTables;
using qv::test::CorpusFile;
using qv::test::EventRowPlan;
using qv::test::FlagRowPlan;
using qv::test::QuestEventRowPlan;
using qv::test::QuestRowPlan;
using qv::test::ScenarioPlan;
using Tables = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// "Chapter 3" in cp932, and two bytes that are no cp932 at all.
constexpr char kChapter3[] = "\x91\xE6\x33\x8F\xCD";
constexpr char kNotCp932[] = "\xFF\xFE";

// Two flags of each kind in banks 0..3, the flags the events and quests
// below name, and a two-bit flag for a locked event.
std::vector<FlagRowPlan> Flags() {
  std::vector<FlagRowPlan> rows;
  for (int16_t kind = 0; kind < 5; ++kind) {
    for (int16_t bank = 0; bank < 4; bank += 3) {
      rows.push_back({kind, bank, "k" + std::to_string(kind) + "_b" + std::to_string(bank), 0, 0});
    }
  }
  rows.push_back({0, 1, "adv000", 1, 0});
  rows.push_back({2, 1, "adv001", 0, 0});
  rows.push_back({1, 1, "adv002", 0, 1});
  rows.push_back({2, 0, "City_Id", 0, 3});
  rows.push_back({2, 2, "Counter", 1, -7});
  rows.push_back({0, 1, "q1_00", 0, 0});
  rows.push_back({0, 1, "q1_01", 0, 0});
  rows.push_back({0, 1, "Op_q1_00", 0, 0});
  rows.push_back({0, 1, "Op_q1_01", 0, 0});
  return rows;
}

std::vector<EventRowPlan> Events() {
  EventRowPlan first{"adv000", 0, 0, 1, 1, 1};
  EventRowPlan second{"adv001", 6, 2, -3, 0, 1};
  second.conditions[0] = {"adv000", "ON"};
  second.conditions[2] = {"City_Id", ">=3"};
  second.conditions[4] = {"Counter", "!=-7"};
  // A pair with a flag and no text is not used.
  second.conditions[1] = {"q1_00", ""};
  EventRowPlan third{"adv002", 319, 0, 32767, 1, 0};
  third.conditions[1] = {"adv002", "UNLOCK"};
  return {first, second, third};
}

QuestRowPlan Quest(std::string name, int16_t dungeon) {
  QuestRowPlan q;
  q.name = std::move(name);
  q.dungeon = dungeon;
  return q;
}

std::vector<QuestRowPlan> Quests() {
  QuestRowPlan first = Quest("q1_00", 1);
  first.board_text = std::string("Clear the gate ") + kChapter3;
  first.board_text2 = "Gate";
  first.detail_text = "Two guards\nand a key";
  first.long_text = "Reach the gate before the bell.";
  first.note_text = std::string("bad ") + kNotCp932;
  first.marks_a = 0x5;
  first.marks_b = 0x80000000u;
  first.board_value = 2;
  first.kind = 1;
  first.rule = 4;
  first.board_number = 12;
  first.goal_type = 3;
  first.goal_entries = 2;
  first.goal_counts = {3, 1};
  first.goal_keys = {0x1234ABCD, -1};
  first.goal_indices = {4, 0, 7};
  first.label_count = 1;
  first.labels = {0xCAFEF00Du};
  QuestRowPlan second = Quest("q1_01", 10);
  second.board_text = "Floors";
  return {first, second};
}

std::vector<QuestEventRowPlan> QuestEvents() {
  QuestEventRowPlan first{"q1_00", 1, 1};
  first.conditions[0] = {"adv000", "ON"};
  first.conditions[4] = {"adv001", ">0"};
  QuestEventRowPlan second{"q1_01", 3, 0};
  return {first, second};
}

ScenarioPlan Good() { return {Flags(), Events(), Quests(), QuestEvents()}; }

// Every name and text filling its whole field, none terminated.
ScenarioPlan FullFields() {
  ScenarioPlan plan;
  plan.flags = {{2, 1, std::string(20, 'F'), 0, 0}, {0, 1, "after", 0, 1}};
  EventRowPlan event{std::string(24, 'E'), 1};
  event.conditions[0] = {std::string(20, 'C'), ">=" + std::string(18, '9')};
  event.conditions[3] = {"after", std::string(20, 'q')};
  plan.events = {event, {"after", 2}};
  QuestRowPlan quest = Quest(std::string(20, 'Q'), 0);
  quest.board_text = std::string(40, 'B');
  quest.board_text2 = std::string(28, 'b');
  quest.detail_text = std::string(68, 'D');
  quest.long_text = std::string(200, 'L');
  quest.note_text = std::string(64, 'N');
  plan.quests = {quest, Quest("after", 1)};
  QuestEventRowPlan quest_event{std::string(24, 'V'), 2, 1};
  quest_event.conditions[4] = {std::string(20, 'c'), std::string(20, '<')};
  plan.quest_events = {quest_event, {"after", 1, 0}};
  return plan;
}

// The good tables with one of them replaced.
Tables GoodTablesWith(const std::string& name, std::vector<uint8_t> bytes) {
  Tables tables = BuildScenarioTables(Good());
  for (auto& [entry, table] : tables) {
    if (entry == name) table = std::move(bytes);
  }
  return tables;
}

Tables GoodTablesWithout(const std::string& name) {
  Tables tables;
  for (auto& table : BuildScenarioTables(Good())) {
    if (table.first != name) tables.push_back(std::move(table));
  }
  return tables;
}

// Each table of the good plan with a count one past its rows.
Tables CountPastEnd(const std::string& name) {
  const ScenarioPlan plan = Good();
  if (name == "FLAG") return GoodTablesWith(name, BuildFlagTable(plan.flags, plan.flags.size() + 1));
  if (name == "EVENT") return GoodTablesWith(name, BuildEventTable(plan.events, plan.events.size() + 1));
  if (name == "QUEST") return GoodTablesWith(name, BuildQuestTable(plan.quests, plan.quests.size() + 1));
  return GoodTablesWith(name, BuildQuestEventTable(plan.quest_events, plan.quest_events.size() + 1));
}

std::vector<CorpusFile> Packages() {
  std::vector<CorpusFile> files;
  files.push_back({"good.cat", BuildScenarioPackage(Good())});
  files.push_back({"full_fields.cat", BuildScenarioPackage(FullFields())});
  for (const char* name : {"FLAG", "EVENT", "QUEST", "QUEST_EV"}) {
    files.push_back({std::string(name) + "_count_past_end.cat", BuildScenarioPackage(CountPastEnd(name))});
  }
  files.push_back({"EVENT_2_bytes.cat", BuildScenarioPackage(GoodTablesWith("EVENT", {1, 0}))});
  files.push_back({"flag_kind_9.cat", BuildScenarioPackage(GoodTablesWith(
                                          "FLAG", BuildFlagTable({{9, 0, "bad_kind"}, {0, 0, "good"}})))});
  files.push_back({"no_QUEST_EV.cat", BuildScenarioPackage(GoodTablesWithout("QUEST_EV"))});
  files.push_back({"empty.cat", {}});
  const std::string text = "FLAG EVENT QUEST QUEST_EV: not a packed file\n";
  files.push_back({"not_a_cat.cat", std::vector<uint8_t>(text.begin(), text.end())});
  return files;
}

// ------------------------------------------------------------ fuzz inputs
// A fuzz input: four uint32 lengths (FLAG, EVENT, QUEST, QUEST_EV), ten
// uint32 words of the timing mask, an int32 group, then the four parts in
// that order.
struct FuzzInput {
  Tables tables;
  uint32_t mask[10] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                       0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t group = -1;
  // A length to write in place of a part's own (index, length).
  int lied_part = -1;
  uint32_t lied_length = 0;
};

template <class T>
void Append(std::vector<uint8_t>* bytes, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes->insert(bytes->end(), p, p + sizeof value);
}

std::vector<uint8_t> FuzzBytes(const FuzzInput& input) {
  std::vector<uint8_t> bytes;
  for (size_t t = 0; t < input.tables.size(); ++t) {
    const auto length = static_cast<uint32_t>(input.tables[t].second.size());
    Append(&bytes, static_cast<int>(t) == input.lied_part ? input.lied_length : length);
  }
  for (uint32_t word : input.mask) Append(&bytes, word);
  Append(&bytes, input.group);
  for (const auto& table : input.tables) bytes.insert(bytes.end(), table.second.begin(), table.second.end());
  return bytes;
}

FuzzInput Fuzz(Tables tables) {
  FuzzInput input;
  input.tables = std::move(tables);
  return input;
}

// Events whose timing bits and priorities lie at and past their ranges,
// more of them eligible than a pick takes.
ScenarioPlan EdgeEvents() {
  ScenarioPlan plan;
  plan.flags = {{1, 1, "two_locked", 0, 0}, {1, 1, "two_played", 0, 3}, {2, 0, "big", 0, 2147483647}};
  const int16_t timings[] = {-32768, -1, 0, 31, 32, 319, 320, 32767};
  const int16_t priorities[] = {32767, -32768, 0, -1};
  for (int i = 0; i < 64; ++i) {
    EventRowPlan event{"ev" + std::to_string(i),        timings[i % 8],
                       static_cast<int16_t>(i % 3 - 1), priorities[i % 4],
                       static_cast<int16_t>(i % 2),     static_cast<int16_t>(i % 5)};
    if (i % 7 == 0) event.conditions[i % 5] = {"big", ">=2147483647"};
    plan.events.push_back(event);
  }
  plan.events.push_back({"two_locked", 0, 0, 0, 1, 1});
  plan.events.push_back({"two_played", 0, 0, 0, 1, 1});
  return plan;
}

// Quests whose counts and numbers run past their arrays and ranges, and
// more open quest events than the pending list holds.
ScenarioPlan EdgeQuests() {
  ScenarioPlan plan;
  // Open flags for all, cleared flags for every third quest, and the
  // dungeon flags the opening sets, so the dungeon lists fill.
  for (int d = 0; d < 12; ++d)
    plan.flags.push_back({0, 1, "DUNGEON" + std::string(d < 10 ? "0" : "") + std::to_string(d)});
  // (Appended: GCC 12's optimiser warns wrongly about a literal or string
  // + a temporary string.)
  for (int i = 0; i < 120; ++i) {
    plan.flags.push_back({0, 1, std::string("Op_q").append(std::to_string(i))});
    if (i % 3 == 0) plan.flags.push_back({0, 1, std::string("q").append(std::to_string(i)), 0, 1});
    QuestRowPlan quest = Quest(std::string("q").append(std::to_string(i)), static_cast<int16_t>(i % 14 - 2));
    quest.goal_entries = i % 2 == 0 ? 32767 : -32768;
    quest.label_count = static_cast<int16_t>(i % 3 == 0 ? 17 : -1);
    quest.kind = static_cast<int16_t>(i % 3);
    quest.board_value = 2;
    plan.quests.push_back(quest);
    plan.quest_events.push_back({std::string("q").append(std::to_string(i)), static_cast<int16_t>(i % 6), 1});
  }
  plan.quests.push_back(Quest("q2_07", 5));
  plan.quests.back().kind = 1;
  plan.quests.push_back(Quest("colosseum03", 0));
  plan.quests.push_back(Quest("floor12", 0));
  plan.quests.push_back(Quest("q3_00", -32768));
  plan.quest_events.push_back({"q3_00", 3, 1});
  return plan;
}

// Names without terminators, more of them than the game's reader keeps
// copies of at once, and condition texts of 20 bytes.
ScenarioPlan Unterminated() {
  ScenarioPlan plan;
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::string(19, static_cast<char>('a' + i)) + std::to_string(i);
    plan.flags.push_back({2, 1, name, 0, i});
    EventRowPlan event{std::string(24, static_cast<char>('a' + i)), 0, 0, 0, 0, 1};
    for (auto& pair : event.conditions) pair = {name, "<=" + std::string(18, '1')};
    plan.events.push_back(event);
    plan.quests.push_back(Quest(name, static_cast<int16_t>(i)));
    QuestEventRowPlan quest_event{std::string(24, static_cast<char>('a' + i)), 1, 1};
    for (auto& pair : quest_event.conditions) pair = {name, std::string(20, '-')};
    plan.quest_events.push_back(quest_event);
  }
  return plan;
}

std::vector<CorpusFile> FuzzInputs() {
  std::vector<CorpusFile> files;
  files.push_back({"good.bin", FuzzBytes(Fuzz(BuildScenarioTables(Good())))});
  FuzzInput city = Fuzz(BuildScenarioTables(Good()));
  std::fill(std::begin(city.mask), std::end(city.mask), 0u);
  city.mask[0] = 1u << 6;
  city.group = 2;
  files.push_back({"good_city_group_2.bin", FuzzBytes(city)});
  files.push_back({"full_fields.bin", FuzzBytes(Fuzz(BuildScenarioTables(FullFields())))});
  files.push_back({"unterminated.bin", FuzzBytes(Fuzz(BuildScenarioTables(Unterminated())))});
  files.push_back({"edge_events.bin", FuzzBytes(Fuzz(BuildScenarioTables(EdgeEvents())))});
  FuzzInput group0 = Fuzz(BuildScenarioTables(EdgeEvents()));
  group0.group = 0;
  files.push_back({"edge_events_group_0.bin", FuzzBytes(group0)});
  files.push_back({"edge_quests.bin", FuzzBytes(Fuzz(BuildScenarioTables(EdgeQuests())))});
  for (const char* name : {"FLAG", "EVENT", "QUEST", "QUEST_EV"}) {
    files.push_back({std::string(name) + "_count_past_end.bin", FuzzBytes(Fuzz(CountPastEnd(name)))});
  }
  const ScenarioPlan good = Good();
  files.push_back(
      {"counts_4294967295.bin", FuzzBytes(Fuzz({
                                    {"FLAG", BuildFlagTable(good.flags, 4294967295LL)},
                                    {"EVENT", BuildEventTable(good.events, 4294967295LL)},
                                    {"QUEST", BuildQuestTable(good.quests, 4294967295LL)},
                                    {"QUEST_EV", BuildQuestEventTable(good.quest_events, 4294967295LL)},
                                }))});
  files.push_back(
      {"tables_of_2_bytes.bin",
       FuzzBytes(Fuzz({{"FLAG", {1, 0}}, {"EVENT", {1, 0}}, {"QUEST", {1, 0}}, {"QUEST_EV", {1, 0}}}))});
  FuzzInput long_part = Fuzz(BuildScenarioTables(Good()));
  long_part.lied_part = 1;
  long_part.lied_length = 0xFFFFFFF0u;
  files.push_back({"length_past_input.bin", FuzzBytes(long_part)});
  std::vector<uint8_t> short_head = FuzzBytes(Fuzz(BuildScenarioTables(Good())));
  short_head.resize(10);
  files.push_back({"short_head.bin", short_head});
  files.push_back({"empty.bin", {}});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--fuzz") != 0) {
    return qv::test::WriteCorpusFolder(argv[1], Packages()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--fuzz") == 0) {
    return qv::test::WriteCorpusFolder(argv[2], FuzzInputs()) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: make_scenario_corpus FOLDER\n       make_scenario_corpus --fuzz FOLDER\n");
  return 1;
}
