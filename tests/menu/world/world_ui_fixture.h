#pragma once
// The world-map hub's widget set as the hub runs it, on the null device:
// the common package of the common-window writer (with "NEW", "CUR_WIDTH",
// "CUR_LENGTH", "TITLE" and "HELP_WIN"), the world package of the world
// writer published as "UI" / "WORLD" in a data folder of the test's own
// and loaded through the loader, a scenario whose open quests each case
// chooses by place, texts of our own in tables 1 and 3 (font 0's letters
// ' ' and 'A'..'E' only), the scripted keyboard and mouse over the test
// data folder's rectangles and the sound front end whose system cues are
// collected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "menu/world/world_ui.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/world_ui_writer.h"
#include "system/system_settings.h"
#include "ui/common_win_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {

inline constexpr int32_t kKeyWorldUp = qv::platform::kKeyUp;
inline constexpr int32_t kKeyWorldDown = qv::platform::kKeyDown;

// A quest of a case: its place, whether it is open and cleared, and
// whether it counts towards the completion rate.
struct WorldQuest {
  int16_t place = 0;
  bool open = true;
  bool cleared = false;
  bool counted = true;
};

class WorldUiTest : public CommonWinTest {
 protected:
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/world.cat", BuildWorldUiPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"WORLD", "", "", "WORLD", "ui/world.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    ReserveUiArea(kWorldMemArea);

    InitTextTables();
    std::vector<TextEntry> help = {{NameKey("WORLD_TOP_HELP"), "E"}};
    for (const char* line : kMenuHelp) help.push_back({NameKey("WORLD_MENU_HELP"), line});
    BindTexts(1, help);
    std::vector<TextEntry> names;
    for (int p = 0; p < kWorldPlaces; ++p) {
      char label[16];
      std::snprintf(label, sizeof label, "DUNGEON%02d", p);
      names.push_back({NameKey(label), p == kLongNamePlace ? kLongName : "AB"});
    }
    BindTexts(3, names);

    const std::pair<int, int32_t> keys[] = {{2, kKeyWorldUp}, {4, kKeyWorldDown}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    ResetSystemSettings();
    GetMenuTitleUi()->Init();
    GetMenuTitleUi()->SetCommonLayout();
    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    WorldUi::Construct();
    world_ = GetWorldUi();
  }

  void TearDown() override {
    if (world_ != nullptr) world_->Release();
    WorldUi::Destroy();
    GetHelpWin()->Release();
    GetMenuTitleUi()->Release();
    scenario_.reset();
    ReleaseTextTables();
    ResetSystemSettings();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    CommonWinTest::TearDown();
  }

  void BindTexts(int kind, const std::vector<TextEntry>& entries) {
    texts_.push_back(BuildTextTable(entries));
    ASSERT_TRUE(BindTextTable(kind, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
  }

  // The quests installed, then the set initialised, loaded and bound (the
  // bind reads the open places and the completion rate).
  void Start(const std::vector<WorldQuest>& quests, const std::vector<std::string>& set_flags = {}) {
    ScenarioPlan plan;
    for (const std::string& f : set_flags) plan.flags.push_back({0, 1, f});
    for (size_t i = 0; i < quests.size(); ++i) {
      const std::string name = "q_" + std::to_string(i);
      QuestRowPlan row;
      row.name = name;
      row.dungeon = quests[i].place;
      row.marks_a = 0x3FF;
      plan.quests.push_back(row);
      plan.quest_events.push_back({name, 1, static_cast<int16_t>(quests[i].counted ? 1 : 0), {}});
      plan.flags.push_back({0, 1, name});
      plan.flags.push_back({0, 1, "Op_" + name});
    }
    scenario_.emplace(plan);
    for (const std::string& f : set_flags) SetFlagValue(f.c_str(), 1);
    for (size_t i = 0; i < quests.size(); ++i) {
      const std::string name = "q_" + std::to_string(i);
      if (quests[i].open) SetFlagValue(("Op_" + name).c_str(), 1);
      if (quests[i].cleared) SetFlagValue(name.c_str(), 1);
    }
    world_->Init();
    ASSERT_TRUE(world_->Load());
    ASSERT_GE(StepUntilIdle(), 0);
    ASSERT_TRUE(world_->Bind());
    ASSERT_NE(world_->GetMenu()->GetModel(0), nullptr);
    MoveCursorTo(1900.0f, 1060.0f);
  }

  // One frame of the hub: input, Move, Update, the title's and help
  // window's steps, Draw.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    world_->Move();
    GetMenuTitleUi()->Move();
    GetHelpWin()->Move();
    world_->Update(dt_);
    GetMenuTitleUi()->Update(dt_);
    GetHelpWin()->Update(dt_);
    CaughtGlyphs().clear();
    world_->Draw();
    glyphs_ = CaughtGlyphs();
    CollectCues();
    SoundEngineUpdate();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  // Frames until the widget's clip is current; false past the limit.
  bool Settle(CMenuBaseUi* widget, int clip) {
    for (int n = 0; n < kFrameLimit; ++n) {
      if (widget->IsClipCurrent(clip)) return true;
      Step();
    }
    return widget->IsClipCurrent(clip);
  }
  int Count(const char* cue) const { return static_cast<int>(std::count(cues_.begin(), cues_.end(), cue)); }

  static constexpr const char* kMenuHelp[7] = {"A", "B", "C", "D", "AA", "BB", "CC"};
  static constexpr int kLongNamePlace = 9;
  static constexpr const char* kLongName = "ABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDE";

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  std::vector<std::vector<uint8_t>> texts_;
  float dt_ = 1.0f;
  std::vector<DrawnGlyph> glyphs_;
  WorldUi* world_ = nullptr;
};

}  // namespace qv::test
