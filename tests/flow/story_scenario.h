#pragma once
// The scenario the story flow's tests run over, built by the scenario
// writer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/scenario_writer.h"

namespace qv::test {

inline EventRowPlan StoryEvent(const std::string& name, int16_t timing, int16_t kind = 0) {
  EventRowPlan e;
  e.name = name;
  e.timing_bit = timing;
  e.kind = kind;
  e.once = 1;  // each plays once: the scripted scene marks it seen
  return e;
}

inline QuestRowPlan StoryQuest(const std::string& name, int16_t dungeon, int16_t kind = 0) {
  QuestRowPlan q;
  q.name = name;
  q.dungeon = dungeon;
  q.kind = kind;
  return q;
}

// The story's scenario: the two openings, one scene per timing bit 1..6,
// character events (one whose name only a number past two digits makes),
// the quests the flow names and one irregular quest; the quest-event and
// "adv301" / "adv304" rows the counters count.
// Rows named in `without` are left out of the EVENT and QUEST tables.
inline ScenarioPlan StoryScenario(const std::vector<std::string>& without = {}) {
  constexpr int16_t kBit = 0, kTwoBit = 1, kInt32 = 2;
  constexpr int16_t kBankRun = 0, kBankGame = 1, kBankSystem = 2;
  ScenarioPlan plan;
  for (const char* name :
       {"q1_00",           "q1_01",       "q1_02",       "q1_03",      "q3_00",       "q3_06",
        "q2_irr",          "Op_q3_00",    "Ending",      "Clear_Flag", "Quest_Clear", "Quest_Failed",
        "Irregular_Quest", "n08_Henshin", "n09_Henshin", "adv000_1",   "adv000_2",    "ev_t1",
        "ev_t2",           "ev_t3",       "ev_t4",       "ev_t5",      "ev_t6",       "adv507_n03_02",
        "adv507_n100_02",  "adv301_a",    "adv301_b",    "adv304_a",   "adv304_b",    "adv3xx",
        "qe_1a",           "qe_1b",       "qe_2a",       "qe_3a",      "qe_4a",       "qe_4b"}) {
    plan.flags.push_back({kBit, kBankGame, name});
  }
  plan.flags.push_back({kBit, kBankSystem, "OpeningMovie"});
  for (const char* name : {"Quest_Id", "Chara_Id", "City_Id", "Irregular_ClearCnt", "Irregular_ChkCnt",
                           "Pair_ClearCnt", "Skill_ClearCnt", "adv301_Cnt", "adv304_Cnt"}) {
    plan.flags.push_back({kInt32, kBankRun, name});
  }
  for (int c : {2, 3, 4}) {
    for (int n = 0; n < 3; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, n);
      // Character 4's are two-bit flags: set means on (3), not 1.
      plan.flags.push_back({c == 4 ? kTwoBit : kBit, kBankGame, name});
    }
  }
  std::vector<EventRowPlan> events = {
      StoryEvent("adv000_1", 0, 4),    StoryEvent("adv000_2", 0, 5), StoryEvent("ev_t1", 1),
      StoryEvent("ev_t2", 2),          StoryEvent("ev_t3", 3),       StoryEvent("ev_t4", 4),
      StoryEvent("ev_t5", 5, 2),       StoryEvent("ev_t6", 6),       StoryEvent("adv507_n03_02", 0, 3),
      StoryEvent("adv507_n100_02", 0), StoryEvent("adv301_a", 0),    StoryEvent("adv301_b", 0),
      StoryEvent("adv304_a", 0),       StoryEvent("adv304_b", 0),    StoryEvent("adv3xx", 0),
  };
  const auto kept = [&](const std::string& name) {
    for (const std::string& left_out : without) {
      if (name == left_out) return false;
    }
    return true;
  };
  for (const EventRowPlan& e : events) {
    if (kept(e.name)) plan.events.push_back(e);
  }
  for (const QuestRowPlan& q :
       {StoryQuest("q1_00", 3), StoryQuest("q1_01", 5), StoryQuest("q1_02", 1), StoryQuest("q1_03", 1),
        StoryQuest("q3_00", 7), StoryQuest("q3_06", 9), StoryQuest("q2_irr", 2, 1)}) {
    if (kept(q.name)) plan.quests.push_back(q);
  }
  for (const auto& [name, category] : std::vector<std::pair<const char*, int16_t>>{
           {"qe_1a", 1}, {"qe_1b", 1}, {"qe_2a", 2}, {"qe_3a", 3}, {"qe_4a", 4}, {"qe_4b", 4}}) {
    QuestEventRowPlan row;
    row.name = name;
    row.category = category;
    plan.quest_events.push_back(row);
  }
  return plan;
}

}  // namespace qv::test
