#pragma once
// A scenario installed in the game's tables from the writer's tables for
// one test: the "FLAG" table in the flag store, the "EVENT", "QUEST" and
// "QUEST_EV" tables in the scenario tables, the game record and the flag
// banks reset to their defaults. Everything is emptied when it goes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "support/scenario_writer.h"

namespace qv::test {

class InstalledScenario {
 public:
  explicit InstalledScenario(const ScenarioPlan& plan) : tables_(BuildScenarioTables(plan)) {
    for (auto& [name, bytes] : tables_) {
      const auto size = static_cast<int32_t>(bytes.size());
      if (name == "FLAG") LoadFlagTable(bytes.data(), size);
      if (name == "EVENT") {
        EXPECT_TRUE(SetEventTable(bytes.data(), size));
      }
      if (name == "QUEST") {
        EXPECT_TRUE(SetQuestTable(bytes.data(), size));
      }
      if (name == "QUEST_EV") {
        EXPECT_TRUE(SetQuestEventTable(bytes.data(), size));
      }
    }
    ResetGameData(0);
    ResetFlagBank0(0);
    ResetFlagBank1(0);
    ResetFlagBank2(0);
  }
  ~InstalledScenario() {
    ReleaseScenarioData();
    ResetFlagStore();
  }
  InstalledScenario(const InstalledScenario&) = delete;
  InstalledScenario& operator=(const InstalledScenario&) = delete;

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables_;
};

}  // namespace qv::test
