#pragma once
// The character select as its owners run it, on the null device: its
// package of the char-select writer published as "UI" / "CHARSEL" in a
// data folder of the test's own and loaded through the loader, a scenario
// whose quests allow the characters each case chooses, the text
// "Chara_Sel" in table 17, the message window, the scripted keyboard and
// mouse over the test data folder's rectangles (screen 2), and the sound
// front end whose system cues are collected and whose voice cues tell the
// line (character c's line n is cue c + n).
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "support/char_sel_writer.h"
#include "support/flag_table_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"
#include "system/system_settings.h"
#include "ui/menu_assets.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {

inline constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
inline constexpr int32_t kKeyDownward = qv::platform::kKeyDown;
inline constexpr int32_t kKeyForm = qv::platform::kKeyF;  // 0x800

// One quest for a case: its name, the characters it marks, its kind (1
// irregular) and whether its quest-event row makes it a pair quest.
struct QuestSetUp {
  std::string name = "q_test";
  std::vector<int> allowed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  int16_t kind = 0;
  bool pair = false;
  int game_mode = 0;
  bool adv200 = true;
};

class CharSelTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    package_ = BuildCharSelPackage();
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", package_));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    texts_ = BuildTextTable({{NameKey("Chara_Sel"), "BEAD"}});
    ASSERT_TRUE(BindTextTable(17, texts_.data(), static_cast<int32_t>(texts_.size())));

    const std::pair<int, int32_t> keys[] = {{2, kKeyUpward}, {4, kKeyDownward}, {11, kKeyForm}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    ResetSystemSettings();

    CMenuCharSel::Construct();
    sel_ = GetCharSelMenu();
    sel_->Init();
    sel_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    ASSERT_EQ(sel_->IsLoaded(), 1);
    sel_->Bind();
    ASSERT_NE(sel_->GetLayer().GetRowModel(0), nullptr);
  }

  void TearDown() override {
    if (sel_ != nullptr) sel_->Release();
    CMenuCharSel::Destroy();
    ReleaseCharSelUiAsset();
    scenario_.reset();
    ReleaseTextTables();
    ResetSystemSettings();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    MessageWinTest::TearDown();
  }

  // Installs the quest as the current mission, with the flags the cases
  // read; the tutorial counts as seen.
  void InstallQuest(const QuestSetUp& q) {
    scenario_.reset();
    QuestRowPlan row;
    row.name = q.name;
    row.kind = q.kind;
    for (int c : q.allowed) row.marks_a |= 1u << c;
    QuestEventRowPlan event{q.name, static_cast<int16_t>(q.pair ? 3 : 0), 1};
    std::vector<FlagRowPlan> flags = {
        {0, 0, "adv200"}, {0, 0, q.name}, {0, 0, "adv503_n02"}, {2, 1, "SET_ACCE009", 0, -1}};
    scenario_.emplace(ScenarioPlan{flags, {}, {row}, {event}});
    SetFlagValue("adv200", q.adv200 ? 1 : 0);
    SetCurrentMissionId(0);
    SetGameMode(q.game_mode);
    MarkTutorialSeen(4);
  }

  // One frame as an owner runs the select, with the system task's window.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    sel_->Update();
    sel_->AdvanceModels(1.0f);
    sel_->UpdateModels();
    MoveMessageWin();
    CaughtGlyphs().clear();
    DrawMessageWin();
    if (!CaughtGlyphs().empty()) notice_ = Shown();
    CollectCues();
    // The engine's frame: stopped cues leave their slots.
    SoundEngineUpdate();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void Press(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) input_.PressKey(k);
    Step();
    for (int32_t k : keys) input_.ReleaseKey(k);
    Step();
  }
  void Press(int32_t key) { Press({key}); }
  void PointAt(int rect) { MoveCursorOnto(kTestCharSelRects[rect]); }
  void Click(int rect) {
    PointAt(rect);
    Step();
    input_.SetMouseButton(0, true);
    Step();
    input_.SetMouseButton(0, false);
    Step();
  }

  // Starts a selection and runs it until it takes input; the cues and
  // the voice of the opening are forgotten.
  void Open(int mode, int value = -1, bool no_cancel = false) {
    // The pointer away from every rectangle, so that the case's first
    // point at one is a move.
    MoveCursorTo(10.0f, 10.0f);
    sel_->SetNoCancel(no_cancel);
    sel_->Start(mode, value);
    sel_->PlayOpen(true);
    if (mode == 1) sel_->SetCursor(true);
    for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
    ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
    Step();
    ClearCues();
    StopCurrentVoice();
  }

  // Frames until the result is set; how many, or -1.
  int RunUntilResult() {
    for (int n = 1; n <= kFrameLimit; ++n) {
      Step();
      if (sel_->GetResult() != 0) return n;
    }
    return -1;
  }

  // The cursor as (row, column).
  std::pair<int, int> Cursor() const { return {sel_->GetCursorRow(), sel_->GetCursorColumn()}; }

  // The pattern a material shows on a row: the number of its override
  // place, -1 when it has none.
  int Pattern(int row, const char* material) const {
    ModelInstance* m = sel_->GetLayer().GetRowModel(row);
    if (m == nullptr) return -2;
    for (int i = 0; i < 16; ++i) {
      const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
      if (place.name_hash == HashName(material)) return place.number;
    }
    return -1;
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  std::vector<uint8_t> package_;
  std::vector<uint8_t> texts_;
  std::string notice_;
  CMenuCharSel* sel_ = nullptr;
};

}  // namespace qv::test
