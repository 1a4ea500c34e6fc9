// The world-map hub's step machine as the task system runs it, on the null
// device: the hub task under a root whose signal word it writes, its update,
// step and draw callbacks called in a frame's order, the loader finishing
// what a frame queued, the system's shared requests, the message window and
// the screen fade stepped after it. Over the world, quest, char-select and
// news packages of our writers, a text-only tutorial 5, quests of our own,
// the sound test's package, the test data folder's texts, scripted keys and
// the sound front end with the test data folder's music. The set-up menu
// finds no package and closes on cancel; the settings screen finds no
// package and closes at its first update.
#include "menu/world/world_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "menu/char_sel_menu.h"
#include "menu/config/settings_screen.h"
#include "menu/medal_pages.h"
#include "menu/menu_hooks.h"
#include "menu/setup/setup_menu.h"
#include "menu/world/game_news.h"
#include "menu/world/quest_board.h"
#include "menu/world/sound_top.h"
#include "menu/world/world_ui.h"
#include "platform/core/achievement_store.h"
#include "sound/sound_front.h"
#include "support/char_sel_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/quest_ui_writer.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/tutorial_writer.h"
#include "support/world_ui_writer.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/system_settings.h"
#include "system/task.h"
#include "ui/common_win_fixture.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_loaders.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace qv::test {
namespace {

// A quest of a case: its place, and whether it is cleared and counted.
struct HubQuest {
  int16_t place = 0;
  bool cleared = false;
  bool counted = true;
};

// The quit question's hook: counts its calls.
int g_close_questions = 0;

// The message window's banks, with the test data folder's music bank (each
// cue its own tone).
std::vector<FrontBankPlan> HubBanks() {
  std::vector<FrontBankPlan> banks = StandardBanks();
  const TestSoundBank& music = TestSoundBanks().at(0);
  for (FrontBankPlan& bank : banks) {
    if (bank.name != "BGM") continue;
    bank.cues = music.cues;
    bank.hertz.clear();
    for (size_t i = 0; i < music.cues.size(); ++i) bank.hertz.push_back(TestCueHertz(music, i));
  }
  return banks;
}

class WorldMapSceneTest : public CommonWinTest {
 protected:
  WorldMapSceneTest() { banks_ = HubBanks(); }

  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/world.cat", BuildWorldUiPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", BuildCharSelPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/quest.cat", BuildQuestUiPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/gamenews.cat", BuildGameNewsUiPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/sound.cat", BuildSoundUiPackage()));
    TutorialPackagePlan tutorial;
    tutorial.number = kWorldMapTutorial;
    tutorial.kind = 0;
    tutorial.count = 2;
    ASSERT_TRUE(WriteBytes(data_ + "/ui/tuto05.cat", BuildTutorialPackage(tutorial)));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI",
                            {FnmEntry{"WORLD", "", "", "WORLD", "ui/world.cat", 0, {}},
                             FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}},
                             FnmEntry{"QUEST", "", "", "QUEST", "ui/quest.cat", 0, {}},
                             FnmEntry{"GAMENEWS", "", "", "GAMENEWS", "ui/gamenews.cat", 0, {}},
                             FnmEntry{"SOUND", "", "", "SOUND", "ui/sound.cat", 0, {}},
                             FnmEntry{"TUTORIAL", "tuto05", "", "tuto05", "ui/tuto05.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    ReserveUiArea(kWorldMemArea);

    InitTextTables();
    // The test data folder's texts of the hub, the board, the sound test
    // and the tutorial.
    for (int kind : {1, 3, 9, 10, 11, 12, 17}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : TestGameTexts()) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      BindTexts(kind, entries);
    }
    const std::pair<int, int32_t> keys[] = {{2, qv::platform::kKeyUp}, {4, qv::platform::kKeyDown}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    ResetSystemSettings();
    ASSERT_EQ(InitScreenFade(), 1);
    GetMenuTitleUi()->Init();
    GetMenuTitleUi()->SetCommonLayout();
    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    WorldUi::Construct();
    CMenuCharSel::Construct();
    CQuestSetCharTop::Construct();
    CQuestInfoTop::Construct();
    CGameNewsTop::Construct();
    CSetupMenuMedalCollection::Construct();
    CSetupMenuMedalCollection_Grandchild::Construct();
    CSetupMenuTop::Construct(0);
    CSoundTop::Construct();
    SettingsScreen::Construct();
    g_close_questions = 0;
    static constexpr MenuHooks kHooks{.confirm_close = [](int) { ++g_close_questions; },
                                      .lead_form_id = nullptr,
                                      .draw_cross_fade = nullptr};
    SetMenuHooks(kHooks);

    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }

  void TearDown() override {
    // A hub still running is ended as its parent would see it killed.
    if (hub_ != nullptr && hub_->in_use) TaskKill(hub_);
    if (root_ != nullptr) TaskKill(root_);
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    SetMenuHooks(MenuHooks{});
    // A tutorial left running is closed, as its owner would close it.
    for (int i = 0; i < 400 && !GetTutorialManager()->IsIdle(); ++i) {
      if (i % 2 == 0) {
        input_.PressKey(kKeyCancel);
      } else {
        input_.ReleaseKey(kKeyCancel);
      }
      Frame();
    }
    input_.ReleaseKey(kKeyCancel);
    EXPECT_TRUE(GetTutorialManager()->IsIdle()) << "a tutorial left running";
    ReleaseTutorialPictureUi();
    GetTutorialPackageLoader()->Release();
    SettingsScreen::Destroy();
    CSoundTop::Destroy();
    CSetupMenuTop::Destroy(0);
    CSetupMenuMedalCollection_Grandchild::Destroy();
    CSetupMenuMedalCollection::Destroy();
    CGameNewsTop::Destroy();
    CQuestInfoTop::Destroy();
    CQuestSetCharTop::Destroy();
    CMenuCharSel::Destroy();
    WorldUi::Destroy();
    GetHelpWin()->Release();
    GetMenuTitleUi()->Release();
    ReleaseCrossFadeTexture();
    StopScreenFade();
    scenario_.reset();
    ReleaseTextTables();
    ResetSystemSettings();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    CommonWinTest::TearDown();
  }

  // The helpers and state the cases' drivers use.
 public:
  void BindTexts(int kind, const std::vector<TextEntry>& entries) {
    texts_.push_back(BuildTextTable(entries));
    ASSERT_TRUE(BindTextTable(kind, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
  }

  // The quests "q_0".. installed, every one open.
  void Install(const std::vector<HubQuest>& quests) {
    scenario_.reset();
    ScenarioPlan plan;
    plan.flags = {
        {2, 0, "City_Id"}, {2, 0, "Chara_Id"}, {0, 2, "bgm001"}, {0, 2, "bgm002"}, {0, 0, "adv200"}};
    // A city event of the city timing for every city, and the city events'
    // flags of the news list (in bank 0: bank 1 is the quests').
    plan.events = {{"adv200", 6, 0, 1, 1, 0, {}}};
    for (int c = 0; c < 10; ++c) {
      for (int e = 0; e < 3; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, e);
        plan.flags.push_back({0, 0, name});
        std::snprintf(name, sizeof name, "adv507_n%02d_%02d", c, e);
        plan.flags.push_back({0, 0, name});
      }
    }
    for (size_t i = 0; i < quests.size(); ++i) {
      const std::string name = "q_" + std::to_string(i);
      QuestRowPlan row;
      row.name = name;
      row.board_text = "A";
      row.dungeon = quests[i].place;
      row.marks_a = 0x1;
      row.board_value = 1;
      plan.quests.push_back(row);
      plan.quest_events.push_back({name, 1, static_cast<int16_t>(quests[i].counted ? 1 : 0), {}});
      plan.flags.push_back({0, 1, name});
      plan.flags.push_back({0, 1, "Op_" + name});
    }
    scenario_.emplace(plan);
    // The title's music was heard: the sound test's entry 0 plays.
    SetFlagValue("bgm001", 1);
    for (size_t i = 0; i < quests.size(); ++i) {
      const std::string name = "q_" + std::to_string(i);
      SetFlagValue(("Op_" + name).c_str(), 1);
      if (quests[i].cleared) SetFlagValue(name.c_str(), 1);
    }
  }

  // The hub task under a parent of the test's own, with its start record.
  void Begin(const WorldMapRequest& request = {}) {
    if (root_ != nullptr) TaskKill(root_);
    root_ = TaskCreate(TaskGetRoot(), nullptr, nullptr);
    ASSERT_NE(root_, nullptr);
    hub_ = TaskCreateWithData(root_, &WorldMapSceneMove, nullptr, &request);
    ASSERT_NE(hub_, nullptr);
    TaskApplyPendingTree(root_);
    steps_.clear();
    fade_start_ = -1;
    MoveCursorTo(1900.0f, 1060.0f);
  }

  bool Running() const { return hub_ != nullptr && hub_->in_use != 0; }
  uint32_t HubStep() const { return Running() ? TaskGetParam(hub_) : UINT32_MAX; }

  // One frame as the task system runs it: input, the update pass, the
  // step machine, the system's requests, window and fade, the draw; the
  // callbacks installed in a frame take effect at the next.
  void Frame() {
    PollInputOnce();
    GetPointerState().Update();
    if (Running() && hub_->current.update.load() != nullptr) hub_->current.update.load()(hub_);
    if (Running()) {
      WorldMapSceneMove(hub_);
      if (Running()) steps_.insert(TaskGetParam(hub_));
      if (Running() && TaskGetParam(hub_) == 13 && fade_start_ < 0) fade_start_ = frames_;
    } else {
      GetTutorialManager()->Move();
    }
    // The system task, last in the pass: the common widgets and requests,
    // the menu snapshot the next frame's menus read, the fade, the window.
    GetMenuTitleUi()->Move();
    GetHelpWin()->Move();
    // The slot save ends at once, as one the player backed out of.
    if (!GetSaveRequest()->IsIdle()) {
      ++saves_;
      GetSaveRequest()->Reset();
    }
    GetRewardNotice()->Update();
    GetSysSaveRequest()->Update();
    UpdateMenuInput();
    UpdateScreenFade(1.0f);
    MoveMessageWin();
    GetMenuTitleUi()->Update(1.0f);
    GetHelpWin()->Update(1.0f);
    if (!IsLoaderIdle()) {
      ASSERT_GE(StepUntilIdle(), 0);
    }
    if (Running() && hub_->current.post_draw2.load() != nullptr) hub_->current.post_draw2.load()(hub_);
    DrawMessageWin();
    CollectCues();
    SoundEngineUpdate();
    ++frames_;
    TaskApplyPendingTree(root_);
  }
  bool Until(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool UntilStep(uint32_t step, int limit = 600) {
    return Until([&] { return HubStep() == step; }, limit);
  }
  void Tap(int32_t key, int settle = 6) {
    input_.PressKey(key);
    Frame();
    input_.ReleaseKey(key);
    for (int i = 0; i < settle; ++i) Frame();
  }
  // A normal hub up to its hub step, the tutorial seen.
  void ReachHub(const std::vector<HubQuest>& quests = {{0}}) {
    Install(quests);
    MarkTutorialSeen(kWorldMapTutorial);
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(UntilStep(kWorldMapHubStep)) << "step " << HubStep();
    // The hub menu takes input once its loop clip is current.
    for (int i = 0; i < 30; ++i) Frame();
  }
  // The hub menu's entry decided.
  void Decide(int entry) {
    GetWorldUi()->SetMenuEntry(entry);
    Tap(kKeyDecide, 0);
    Until([&] { return HubStep() != kWorldMapHubStep; }, 10);
  }
  // The question answered once it takes input: "no" as it starts, or
  // left onto "yes".
  void Answer(bool yes) {
    for (int i = 0; i < 30; ++i) Frame();
    if (yes) Tap(kKeyGoLeft);
    Tap(kKeyDecide, 0);
    Until([] { return IsMessageWinClosed(); }, 100);
  }
  // The sound test from the hub menu, once its list takes input.
  void OpenSoundTest() {
    Decide(3);
    ASSERT_TRUE(Until([] { return GetSoundTop()->GetWindowState() == CSoundTop::kOpen; }, 100))
        << "step " << HubStep() << ", window " << GetSoundTop()->GetWindowState();
    for (int i = 0; i < 10; ++i) Frame();
  }
  bool Visited(uint32_t step) const { return steps_.count(step) != 0; }
  int Signal() const { return static_cast<int>(TaskGetSignal(root_)); }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  std::vector<std::vector<uint8_t>> texts_;
  CTask* root_ = nullptr;
  CTask* hub_ = nullptr;
  std::set<uint32_t> steps_;
  int saves_ = 0;
  int frames_ = 0;
  int fade_start_ = -1;  // the frame whose step started the fade-out
};

std::string Steps(const std::set<uint32_t>& steps) {
  std::string s;
  for (uint32_t v : steps) s += " " + std::to_string(v);
  return s;
}

// Each way through the hub: the steps it must visit and must not, the exit
// value (0: still running), flags, music and the completion achievement.
TEST_F(WorldMapSceneTest, EachWayThroughTheHubVisitsItsStepsAndEndsAsItShould) {
  struct Case {
    const char* name;
    std::vector<HubQuest> quests;
    // Drives the hub from its hub step (the tutorial seen).
    std::function<void(WorldMapSceneTest&)> drive;
    std::vector<uint32_t> visited;
    std::vector<uint32_t> skipped;
    uint32_t final_step;  // UINT32_MAX: ended
    int exit_value;
    const char* music;  // null: none remembered
    int achievement;    // -1: not looked at
  };
  const Case cases[] = {
      {"no to the back question",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Tap(kKeyCancel);
         ASSERT_EQ(t.HubStep(), 11u);
         ASSERT_FALSE(IsMessageWinClosed());
         EXPECT_STREQ(GetCurrentBgmName(), kWorldMapMusic);
         t.Answer(false);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep))
             << "step " << t.HubStep() << (IsMessageWinClosed() ? ", closed" : ", open") << ", answer "
             << GetMessageWinAnswer();
         t.Frame();
         EXPECT_EQ(GetWorldUi()->GetMenuResult(), -1);
       },
       {6, 7, 8, 9, 10, 11},
       {12, 13},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       0},
      {"yes to the back question",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Tap(kKeyCancel);
         ASSERT_EQ(t.HubStep(), 11u);
         t.Answer(true);
         ASSERT_TRUE(t.Until([&] { return t.fade_start_ >= 0; }, 60));
         const int start = t.fade_start_;
         EXPECT_NEAR(GetScreenFadeState().duration, static_cast<float>(GetTargetFrameRate()), 0.001f);
         ASSERT_TRUE(t.Until([&] { return !t.Running(); }, 200));
         // One second's worth of frame periods, give or take the frame the
         // fade started in.
         EXPECT_NEAR(t.frames_ - start, GetTargetFrameRate(), 2);
         EXPECT_EQ(t.Signal(), kWorldMapToTitle);
       },
       {10, 11, 12, 13},
       {},
       UINT32_MAX,
       kWorldMapToTitle,
       nullptr,
       0},
      {"city 2",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Decide(1);
         ASSERT_TRUE(t.Until([] { return GetWorldUi()->GetCityMenu()->IsClipCurrent(1); }, 100));
         for (int i = 0; i < 2; ++i) t.Tap(qv::platform::kKeyDown);
         ASSERT_EQ(GetWorldUi()->GetCity(), 2);
         t.Tap(kKeyDecide, 0);
         ASSERT_TRUE(t.Until([&] { return !t.Running(); }, 200)) << "step " << t.HubStep();
         EXPECT_EQ(t.Signal(), kWorldMapFreeEvent);
         EXPECT_EQ(GetFlagValue("City_Id"), 2);
       },
       {20, 21, 12, 13},
       {23, 24},
       UINT32_MAX,
       kWorldMapFreeEvent,
       nullptr,
       0},
      {"a city event from the news list",
       {{0}},
       [](WorldMapSceneTest& t) {
         SetFlagValue("Op_adv507_n00_01", 1);
         t.Decide(1);
         ASSERT_TRUE(t.Until([] { return GetWorldUi()->GetCityMenu()->IsClipCurrent(1); }, 100));
         // Up from the first city wraps to the news entry.
         t.Tap(qv::platform::kKeyUp);
         ASSERT_EQ(GetWorldUi()->GetCity(), kWorldCityEvents);
         t.Tap(kKeyDecide, 0);
         ASSERT_TRUE(t.Until([] { return GetGameNewsTop()->GetState() == CGameNewsTop::kGrid; }, 200))
             << "step " << t.HubStep();
         // Character 0's page, its second event.
         t.Tap(kKeyDecide);
         ASSERT_TRUE(t.Until([] { return GetGameNewsTop()->GetState() == CGameNewsTop::kPage; }, 200));
         for (int i = 0; i < 10; ++i) t.Frame();
         t.Tap(qv::platform::kKeyDown);
         t.Tap(kKeyDecide, 0);
         ASSERT_TRUE(t.Until([&] { return !t.Running(); }, 300)) << "step " << t.HubStep();
         EXPECT_EQ(t.Signal(), kWorldMapCharacterEvent);
         EXPECT_EQ(GetFlagValue("Chara_Id"), 0);
         EXPECT_EQ(GetFlagValue("City_Id"), 1);
       },
       {20, 21, 23, 24, 12, 13},
       {},
       UINT32_MAX,
       kWorldMapCharacterEvent,
       nullptr,
       0},
      {"save from the hub menu",
       {{0}},
       [](WorldMapSceneTest& t) {
         GetWorldUi()->SetMenuResult(2);
         ASSERT_TRUE(t.UntilStep(40, 10));
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 10));
         EXPECT_EQ(t.saves_, 1);
         EXPECT_EQ(GetWorldMapSceneState().return_step, kWorldMapHubStep);
       },
       {38, 39, 40},
       {14, 15},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       0},
      {"save from the place list",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Decide(0);
         ASSERT_TRUE(t.UntilStep(15, 10));
         GetWorldUi()->SetPlaceResult(2);
         ASSERT_TRUE(t.UntilStep(40, 10));
         ASSERT_TRUE(t.UntilStep(15, 10));
         EXPECT_EQ(t.saves_, 1);
         t.Frame();
         EXPECT_EQ(GetWorldUi()->GetPlaceResult(), -1);
       },
       {14, 15, 38, 39, 40},
       {},
       15,
       0,
       kWorldMapMusic,
       0},
      {"completion short of 100 percent",
       [] {
         std::vector<HubQuest> q(1000, HubQuest{0, true});
         q[999].cleared = false;
         return q;
       }(),
       [](WorldMapSceneTest&) { EXPECT_NEAR(GetQuestCompletionPercent(), 99.9f, 0.001f); },
       {9},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       0},
      {"completion of 100 percent",
       {{0, true}, {0, true}},
       [](WorldMapSceneTest&) { EXPECT_FLOAT_EQ(GetQuestCompletionPercent(), 100.0f); },
       {9},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       1},
      {"the sound test left its music playing",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.OpenSoundTest();
         ASSERT_EQ(GetSoundTop()->GetCursor(), 0);
         t.Tap(kKeyDecide, 75);
         EXPECT_TRUE(GetSoundTop()->IsPlaying());
         t.Tap(kKeyCancel, 0);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 100));
       },
       {29, 30, 31},
       {},
       kWorldMapHubStep,
       0,
       "001_Title",
       -1},
      {"the sound test stopped the music",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.OpenSoundTest();
         // Entry 1, the hub's music: decide plays it as the test's own,
         // decide again stops it.
         t.Tap(qv::platform::kKeyDown);
         ASSERT_EQ(GetSoundTop()->GetCursor(), 1);
         t.Tap(kKeyDecide, 75);
         EXPECT_TRUE(GetSoundTop()->IsPlaying());
         t.Tap(kKeyDecide, 75);
         EXPECT_FALSE(IsBgmSet());
         t.Tap(kKeyCancel, 0);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 100));
       },
       {29, 30, 31},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       -1},
      {"the set-up menu",
       {{0}},
       [](WorldMapSceneTest& t) {
         MarkTutorialSeen(7);
         t.Decide(2);
         // The menu (no package here) takes input once opened; cancel
         // closes it.
         ASSERT_TRUE(t.Until([] { return GetSetupMenu()->GetStep() == CSetupMenuTop::kRunning; }, 30));
         EXPECT_FALSE(GetSetupMenu()->DrawsTutorial()) << "the hub draws the tutorial itself";
         t.Tap(kKeyCancel, 0);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 10));
         EXPECT_FALSE(IsPointerClickMasked());
         EXPECT_TRUE(GetWorldUi()->GetMenu()->GetCursor()->IsShown()) << "the hub menu's cursor back";
       },
       {26, 27, 28},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       -1},
      {"the settings screen",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Decide(5);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 10));
         EXPECT_TRUE(GetWorldUi()->GetMenu()->GetCursor()->IsShown()) << "the hub menu's cursor back";
       },
       {35, 36, 37},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       -1},
      {"the quit entry",
       {{0}},
       [](WorldMapSceneTest& t) {
         t.Decide(6);
         ASSERT_TRUE(t.UntilStep(kWorldMapHubStep, 10));
         EXPECT_EQ(g_close_questions, 1);
         t.Frame();
         EXPECT_EQ(GetWorldUi()->GetMenuResult(), -1);
       },
       {41, 42},
       {},
       kWorldMapHubStep,
       0,
       kWorldMapMusic,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ReachHub(c.quests));
    saves_ = 0;
    ASSERT_NO_FATAL_FAILURE(c.drive(*this));
    for (int i = 0; i < 5; ++i) Frame();
    for (uint32_t s : c.visited)
      EXPECT_TRUE(Visited(s)) << "step " << s << " not visited; visited" << Steps(steps_);
    for (uint32_t s : c.skipped) EXPECT_FALSE(Visited(s)) << "step " << s << " visited";
    EXPECT_EQ(HubStep(), c.final_step);
    EXPECT_EQ(GetWorldMapSceneState().exit_value, c.exit_value);
    if (c.music != nullptr) {
      EXPECT_STREQ(GetCurrentBgmName(), c.music);
    } else {
      EXPECT_FALSE(IsBgmSet());
    }
    if (c.achievement >= 0) {
      EXPECT_EQ(IsAchievementUnlocked(kWorldMapCompletionAchievement), c.achievement != 0);
    }
    if (Running()) TaskKill(hub_);
    ResetAchievementsForTesting();
    qv::platform::AchievementStoreShutdown();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
  }
}

// A first entry starts tutorial 5 at once; while it shows, the hub menu
// takes no input. Once seen, it starts again only on the help button.
TEST_F(WorldMapSceneTest, TheFirstEntryShowsTheTutorialAndTheMenuWaitsForIt) {
  Install({{0}});
  ASSERT_NO_FATAL_FAILURE(Begin());
  ASSERT_TRUE(UntilStep(kWorldMapHubStep));
  ASSERT_TRUE(Until([] { return !GetTutorialManager()->IsIdle(); }, 5));
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kWorldMapTutorial);
  ASSERT_TRUE(Until([] { return !IsMessageWinClosed(); }, 300));
  // The decide that closes the tutorial's page is not the menu's.
  for (int i = 0; i < 60 && !GetTutorialManager()->IsIdle(); ++i) {
    Tap(i % 2 == 0 ? kKeyDecide : kKeyCancel, 3);
    EXPECT_EQ(GetWorldUi()->GetMenuResult(), -1);
    EXPECT_EQ(HubStep(), kWorldMapHubStep);
  }
  ASSERT_TRUE(GetTutorialManager()->IsIdle());
  EXPECT_TRUE(IsTutorialSeen(kWorldMapTutorial));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_TRUE(GetTutorialManager()->IsIdle()) << "a seen tutorial does not start by itself";
  EXPECT_EQ(HubStep(), kWorldMapHubStep);
}

// A first visit opens the board of the request's place at once, with the
// request's quest as the current mission, and skips the entry checks; the
// menus a first visit does not need are loaded all the same.
TEST_F(WorldMapSceneTest, AFirstVisitOpensTheBoardOfItsPlaceAtOnce) {
  Install({{0}, {3}, {3}, {5}});
  WorldMapRequest request{};
  request.first_visit = 1;
  request.quest = 2;
  request.dungeon = 3;
  ASSERT_NO_FATAL_FAILURE(Begin(request));
  ASSERT_TRUE(UntilStep(18));
  CQuestInfoTop* board = GetQuestInfoTop();
  EXPECT_TRUE(board->IsActive());
  EXPECT_TRUE(board->IsDirect());
  EXPECT_EQ(GetCurrentMissionId(), 2);
  EXPECT_EQ(GetWorldUi()->GetPlace(), 3);
  EXPECT_EQ(GetWorldMapSceneState().board_count, 2);
  EXPECT_EQ(board->GetQuestAt(board->GetCursor()), 2);
  for (uint32_t s : {6u, 7u, 8u, 9u, 10u}) EXPECT_FALSE(Visited(s)) << "step " << s;
  EXPECT_STREQ(GetCurrentBgmName(), kWorldMapMusic);
  EXPECT_NE(GetGameNewsTop()->GetLayer().GetRowModel(1), nullptr) << "the news list was loaded";
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(HubStep(), 18u);
}

// The board gets at most its hundred rows, however many quests a place has
// open.
TEST_F(WorldMapSceneTest, ThePlacesBoardHoldsAtMostAHundredQuests) {
  std::vector<HubQuest> quests(130, HubQuest{4});
  Install(quests);
  WorldMapRequest request{};
  request.first_visit = 1;
  request.quest = 129;
  request.dungeon = 4;
  ASSERT_NO_FATAL_FAILURE(Begin(request));
  ASSERT_TRUE(UntilStep(18));
  EXPECT_EQ(GetWorldMapSceneState().board_count, kWorldMapBoardRows);
  EXPECT_EQ(GetQuestInfoTop()->GetCount(), kWorldMapBoardRows);
}

}  // namespace
}  // namespace qv::test
