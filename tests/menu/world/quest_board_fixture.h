#pragma once
// The quest board, its party page and the city news list as the hub runs
// them, on the null device: the common package of the common-window writer
// (with "NEW", "CUR_WIDTH", "CUR_LENGTH", "SCROLL" and "HELP_WIN"), the
// char-select, quest and news packages published as "UI" / "CHARSEL",
// "QUEST" and "GAMENEWS" in a data folder of the test's own and loaded
// through the loader, a scenario of quests on place 0 that each case
// chooses, texts of our own in tables 0, 1, 9 and 17 (font 0's letters
// ' ' and 'A'..'E' only, so that the caught glyphs spell them), the
// scripted keyboard and mouse over the test data folder's rectangles and
// the sound front end whose system cues are collected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "menu/world/game_news.h"
#include "menu/world/quest_board.h"
#include "support/char_sel_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/quest_ui_writer.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/system_settings.h"
#include "ui/common_win_fixture.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/windows/tutorial_manager.h"

namespace qv::test {

inline constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
inline constexpr int32_t kKeyDownward = qv::platform::kKeyDown;

// One quest of a board case.
struct BoardQuest {
  std::string name;
  std::string list_name = "A";
  int16_t party = 1;
  int16_t kind = 0;  // 1 irregular
  bool cleared = false;
  std::string title = "C";
  std::string short_text = "D";
  std::vector<uint32_t> rewards = {};
};

// The game texts every case has.
inline constexpr const char* kIrregularTitle = "EEEEE";
inline constexpr const char* kHatena = "DDD";

class QuestBoardTest : public CommonWinTest {
 protected:
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", BuildCharSelPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/quest.cat", BuildQuestUiPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/gamenews.cat", BuildGameNewsUiPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI",
                            {FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}},
                             FnmEntry{"QUEST", "", "", "QUEST", "ui/quest.cat", 0, {}},
                             FnmEntry{"GAMENEWS", "", "", "GAMENEWS", "ui/gamenews.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    BindTexts(17, {{NameKey("Chara_Sel"), "BEAD"}});
    BindTexts(1, {{NameKey("QUEST_TEXT_U1"), "AB"},
                  {NameKey("QUEST_TEXT_D1"), "AC"},
                  {NameKey("QUEST_TEXT_U3"), "AD"},
                  {NameKey("QUEST_TEXT_U3"), "AE"},
                  {NameKey("QUEST_TEXT_D3"), "BA"},
                  {NameKey("QUEST_TEXT_NUM"), " E"},
                  {NameKey("IRREGULAR_QUEST"), kIrregularTitle},
                  {NameKey("NEWS_HATENA"), kHatena}});

    const std::pair<int, int32_t> keys[] = {{2, kKeyUpward}, {4, kKeyDownward}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    ResetSystemSettings();

    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    CMenuCharSel::Construct();
    CQuestSetCharTop::Construct();
    CQuestInfoTop::Construct();
    CGameNewsTop::Construct();
    sel_ = GetCharSelMenu();
    board_ = GetQuestInfoTop();
    news_ = GetGameNewsTop();
    sel_->Init();
    board_->Init();
    news_->Init();
    sel_->Load();
    board_->Load();
    news_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    sel_->Bind();
    board_->Bind();
    news_->Bind();
    ASSERT_NE(board_->GetLayer().GetRowModel(2), nullptr);
    ASSERT_NE(news_->GetLayer().GetRowModel(1), nullptr);
  }

  void TearDown() override {
    if (news_ != nullptr) news_->Release();
    if (board_ != nullptr) board_->Release();
    if (sel_ != nullptr) sel_->Release();
    CGameNewsTop::Destroy();
    CQuestInfoTop::Destroy();
    CQuestSetCharTop::Destroy();
    CMenuCharSel::Destroy();
    GetHelpWin()->Release();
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

  // The quests on place 0, every one open, and the list the hub would
  // hand the board (last row first). The tutorials count as seen.
  void InstallQuests(const std::vector<BoardQuest>& quests, const std::vector<FlagRowPlan>& more_flags = {}) {
    scenario_.reset();
    ScenarioPlan plan;
    plan.flags = {{0, 0, "adv200"}, {0, 0, "adv503_n00"}, {2, 1, "SET_ACCE009", 0, -1}};
    for (const FlagRowPlan& f : more_flags) plan.flags.push_back(f);
    for (const BoardQuest& q : quests) {
      QuestRowPlan row;
      row.name = q.name;
      row.board_text = q.list_name;
      row.dungeon = 0;
      row.marks_a = 0x3FF;
      row.board_value = q.party;
      row.kind = q.kind;
      row.board_number = 7;
      row.board_text2 = q.short_text;
      row.detail_text = q.title;
      row.long_text = "A";
      row.note_text = "B";
      row.label_count = static_cast<int16_t>(q.rewards.size());
      for (size_t i = 0; i < q.rewards.size() && i < row.labels.size(); ++i) row.labels[i] = q.rewards[i];
      plan.quests.push_back(row);
      plan.quest_events.push_back({q.name, 1, 1, {}});
      plan.flags.push_back({0, 1, q.name});
      plan.flags.push_back({0, 1, "Op_" + q.name});
    }
    scenario_.emplace(plan);
    SetFlagValue("adv200", 1);
    for (const BoardQuest& q : quests) {
      SetFlagValue(("Op_" + q.name).c_str(), 1);
      if (q.cleared) SetFlagValue(q.name.c_str(), 1);
    }
    MarkTutorialSeen(4);
    MarkTutorialSeen(CQuestInfoTop::kTutorial);
    list_.assign(CQuestInfoTop::kMaxQuests, -1);
    count_ = ListOpenQuestsOfDungeon(0, list_.data(), CQuestInfoTop::kMaxQuests, nullptr);
  }

  // The list handed over, the board opened and run until it takes input.
  void OpenBoard(bool direct = false) {
    MoveCursorTo(10.0f, 10.0f);
    board_->SetList(0, list_.data(), count_);
    ASSERT_TRUE(board_->Open(direct));
    if (direct) return;
    for (int n = 0; n < kFrameLimit && board_->GetWindowState() != CQuestInfoTop::kWindowRunning; ++n) Step();
    ASSERT_EQ(board_->GetWindowState(), CQuestInfoTop::kWindowRunning);
    Step();
    ClearCues();
    StopCurrentVoice();
  }

  // One frame of the hub with the board: input, Move, Update(1), Draw.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    board_->Move();
    board_->Update(dt_);
    CaughtGlyphs().clear();
    board_->Draw();
    glyphs_ = CaughtGlyphs();
    // The system task's window (the select's notice in direct mode).
    MoveMessageWin();
    DrawMessageWin();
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
  // Frames until the board is inactive; how many, or -1.
  int RunUntilEnded() {
    for (int n = 1; n <= kFrameLimit; ++n) {
      Step();
      if (!board_->IsActive()) return n;
    }
    return -1;
  }

  // The text spelled by the glyphs of the last drawn frame.
  std::string Drawn() const {
    std::string s;
    for (const DrawnGlyph& g : glyphs_) s += g.c;
    return s;
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  std::vector<std::vector<uint8_t>> texts_;
  std::vector<int> list_;
  int count_ = 0;
  float dt_ = 1.0f;
  std::vector<DrawnGlyph> glyphs_;
  CMenuCharSel* sel_ = nullptr;
  CQuestInfoTop* board_ = nullptr;
  CGameNewsTop* news_ = nullptr;
};

}  // namespace qv::test
