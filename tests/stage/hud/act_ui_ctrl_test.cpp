// The in-stage display's frame on the null device: which pieces each
// display state draws, what its update does by state, where a package
// with a missing texture stops the binding, when the enemy gauges may
// show, the menus it starts beside it, and the tower question.
#include "stage/hud/act_ui_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/text_table.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "hud_fixture.h"
#include "stage/hud/pause_menu.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"

namespace {

using ActUiCtrl::HudPiece;
using qv::test::HudTest;

// The observer lambdas capture nothing, so they record into file globals. These outlive a test,
// which is why a test clears them just before the step it measures.
std::vector<HudPiece> g_drawn;
std::vector<std::pair<int, int>> g_changes;

using P = HudPiece;
// The order matters: the recorded vector is compared element by element, so a piece drawn earlier
// or later than listed here fails even when the same set is drawn.
const std::vector<HudPiece> k2D = {P::kComboCounter, P::kComboDamage,   P::kDefeatCounter,
                                   P::kGaugePanel,   P::kCaption,       P::kSkillWindow,
                                   P::kMiniMap,      P::kRemainingLine, P::kMessageLine};

// The first list is taken by value, so k2D and the other inputs stay unchanged and calls can be
// nested.
std::vector<HudPiece> Join(std::vector<HudPiece> a, const std::vector<HudPiece>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(HudTest, EachDisplayStateDrawsItsPieces) {
  struct Case {
    const char* what;
    int state;
    // The first two switches cut groups and the two settings cut single pieces. Against the play
    // list, gauges off drops the damage numbers and the first six entries of k2D, map off drops
    // the mini map with the remaining line, and map_setting off drops the mini map alone.
    bool gauges, map, damage_setting, map_setting;
    std::vector<HudPiece> drawn;
  };
  // Two pieces, the nine of k2D, then the music note: twelve in draw order. The pause row has the
  // same first eleven and ends with the pause menu instead.
  const std::vector<HudPiece> play = Join(Join({P::kCostumeBreak, P::kDamageNumbers}, k2D), {P::kMusicNote});
  const Case cases[] = {
      {"hidden", 8, true, true, true, true, {}},
      {"viewer", 3, true, true, true, true, {P::kCostumeBreak}},
      {"costume break", 4, true, true, true, true, {P::kCostumeBreak}},
      {"continue prompt", 2, true, true, true, true, {P::kCostumeBreak, P::kContinuePrompt}},
      {"result", 5, true, true, true, true, {P::kCostumeBreak, P::kResult}},
      {"tower question", 6, true, true, true, true, {P::kCostumeBreak, P::kResult}},
      {"play", 0, true, true, true, true, play},
      {"starting", 9, true, true, true, true, play},
      {"pause", 1, true, true, true, true,
       Join(Join({P::kCostumeBreak, P::kDamageNumbers}, k2D), {P::kPauseMenu})},
      {"closed", 7, true, true, true, true, Join({P::kCostumeBreak, P::kDamageNumbers}, k2D)},
      {"gauges hidden",
       0,
       false,
       true,
       true,
       true,
       {P::kCostumeBreak, P::kMiniMap, P::kRemainingLine, P::kMessageLine, P::kMusicNote}},
      {"map hidden",
       0,
       true,
       false,
       true,
       true,
       {P::kCostumeBreak, P::kDamageNumbers, P::kComboCounter, P::kComboDamage, P::kDefeatCounter,
        P::kGaugePanel, P::kCaption, P::kSkillWindow, P::kMessageLine, P::kMusicNote}},
      {"damage numbers off", 0, true, true, false, true,
       Join(Join({P::kCostumeBreak}, k2D), {P::kMusicNote})},
      {"mini map off",
       0,
       true,
       true,
       true,
       false,
       {P::kCostumeBreak, P::kDamageNumbers, P::kComboCounter, P::kComboDamage, P::kDefeatCounter,
        P::kGaugePanel, P::kCaption, P::kSkillWindow, P::kRemainingLine, P::kMessageLine, P::kMusicNote}},
  };
  StartDisplay(qv::test::TestHudPackagePlan());
  ActUiCtrl::SetDrawObserver([](HudPiece p) { g_drawn.push_back(p); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four inputs are written for each case, so a row that turns one off cannot leak into the
    // next. The gauges column drives kDisplayAll and the map column drives kDisplay2D.
    SetStageDisplaySwitch(kDisplayAll, c.gauges ? 1 : 0);
    SetStageDisplaySwitch(kDisplay2D, c.map ? 1 : 0);
    SetDamageNumbersShown(c.damage_setting ? 1 : 0);
    SetMiniMapShown(c.map_setting ? 1 : 0);
    ActUiCtrl::SetState(c.state);
    // Cleared after the state is set and right before the draw, so the list holds the pieces of
    // this one frame.
    g_drawn.clear();
    ActUiCtrl::Draw();
    EXPECT_EQ(g_drawn, c.drawn);
  }
}

TEST_F(HudTest, UpdateKeepsEachStateWithoutInputAndReportsEachStateChange) {
  struct Case {
    int state, after;
  };
  // The pause menu and the prompt wait for an answer; a closed pause menu
  // gives state 7 at its next update.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {0, 0}, {9, 9}};
  StartDisplay(qv::test::TestHudPackagePlan());
  ActUiCtrl::SetStateObserver([](int from, int to) { g_changes.emplace_back(from, to); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ActUiCtrl::SetState(c.state);
    // SetState reports its own change to the observer, so the log is emptied here to leave what
    // Update alone does.
    g_changes.clear();
    ActUiCtrl::Update();
    EXPECT_EQ(ActUiCtrl::GetState(), c.after);
    if (c.after != c.state) {
      EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{c.state, c.after}}));
    } else {
      EXPECT_TRUE(g_changes.empty());
    }
  }
  // The loop ends in state 9. This call puts the display in state 1, and the clear below drops
  // that change, so the pair {1, 7} comes from the update.
  ActUiCtrl::OpenPauseSubMenu(true);
  g_changes.clear();
  ActUiCtrl::Update();
  EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{1, 7}}));
  EXPECT_EQ(ActUiCtrl::GetPauseResult(), 1);
  // Setting the same state again is no change.
  ActUiCtrl::SetState(9);
  // Drops the change from 7 to 9 made just above. After it, both the repeated SetState(9) and
  // Start, which also sets 9, must stay silent.
  g_changes.clear();
  ActUiCtrl::SetState(9);
  ActUiCtrl::Start();
  EXPECT_TRUE(g_changes.empty());
}

TEST_F(HudTest, AMissingTextureStopsTheBindingWhereThePieceNeedsIt) {
  using ActUiCtrl::GetBoundTexture;
  const qv::test::HudPackagePlan full = qv::test::TestHudPackagePlan();
  // Only entries 0..7 of "ACTION_UI": entry 8 (the skill gauge's Up layer)
  // is the first missing.
  qv::test::HudPackagePlan to_seven = full;
  // The end of the range is exclusive, so elements 8 to 11 go. Element 12, the pause strip, stays
  // in the plan, which is why this case still expects the pause texture.
  to_seven.textures.erase(to_seven.textures.begin() + 8, to_seven.textures.begin() + 12);
  qv::test::HudPackagePlan no_pause = full;
  // Removes the pause strip alone. The remaining columns stay true for this plan, so a missing
  // pause strip does not stop the rest of the binding.
  no_pause.textures.erase(no_pause.textures.begin() + 12);
  struct Case {
    const char* what;
    const qv::test::HudPackagePlan* plan;
    // The columns from skill onwards turn false together when entry 8 is missing: the binding goes
    // no further once it reaches the gap, so pieces bound later stay empty too.
    bool pause, meter, skill, digits, skill_window, caption, costume;
  };
  const Case cases[] = {
      {"complete", &full, true, true, true, true, true, true, true},
      {"entry 8 missing", &to_seven, true, true, false, false, false, false, false},
      {"pause strip missing", &no_pause, false, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDisplay(*c.plan);
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexPauseMenu) != nullptr, c.pause);
    // Expected in all three cases, since neither shortened plan takes away what the continue
    // prompt needs.
    EXPECT_NE(GetBoundTexture(ActUiCtrl::kTexContinue), nullptr);
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexMeter) != nullptr, c.meter);
    for (auto t : {ActUiCtrl::kTexSkillUp, ActUiCtrl::kTexSkillCenter, ActUiCtrl::kTexSkillDown,
                   ActUiCtrl::kTexDamageIcon}) {
      EXPECT_EQ(GetBoundTexture(t) != nullptr, c.skill) << t;
    }
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexDamageDigits) != nullptr, c.digits);
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexMapSheet) != nullptr, c.digits);
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexSkillWindow) != nullptr, c.skill_window);
    EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexCaption) != nullptr, c.caption);
    EXPECT_EQ(ActUiCtrl::GetCostumeBreakModel() != nullptr, c.costume);
    // A panel stopped before its layout draws nothing.
    ActUiCtrl::EnterPlayMode();
    ActUiCtrl::Update();
    ActUiCtrl::Draw();
    // The panel's draw count follows the skill textures, not the meter: with entry 8 missing the
    // meter is bound and the panel still draws nothing.
    EXPECT_EQ(ActUiCtrl::GetGaugePanel()->GetDrawCount() > 0, c.skill);
    // Ends this case's display before the next StartDisplay, so a texture bound from one package
    // cannot satisfy a check on the next.
    ActUiCtrl::Release();
  }
  // Without a package nothing is bound and nothing draws.
  ActUiCtrl::Init();
  ActUiCtrl::Setup();
  EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexPauseMenu), nullptr);
  EXPECT_EQ(GetBoundTexture(ActUiCtrl::kTexMeter), nullptr);
  ActUiCtrl::EnterPlayMode();
  ActUiCtrl::Update();
  ActUiCtrl::Draw();
  EXPECT_EQ(ActUiCtrl::GetGaugePanel()->GetDrawCount(), 0);
}

TEST_F(HudTest, EnemyGaugesShowOnlyOutsideTheCostumeBreakWithTheSettingAndTheStageFlagOn) {
  struct Case {
    const char* what;
    int state;
    uint8_t setting, flag;
    bool shown;
  };
  // The first three rows show that play, starting and pause all allow the gauges. The last three
  // each break one condition and leave the other two met, so no condition can hide behind another.
  const Case cases[] = {
      {"play", 0, 1, 1, true},         {"starting", 9, 1, 1, true},
      {"pause", 1, 1, 1, true},        {"costume break", 4, 1, 1, false},
      {"setting off", 0, 0, 1, false}, {"stage flag clear", 0, 1, 0, false},
  };
  // No package is loaded here: the answer depends on the state, the setting and the stage flag,
  // not on bound textures.
  ActUiCtrl::Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::SetState(c.state);
    SetHpGaugeShown(c.setting);
    SetStageDisplaySwitch(kDisplayHealth, c.flag);
    EXPECT_EQ(ActUiCtrl::CanShowHpGauge(), c.shown);
  }
}

TEST_F(HudTest, TheModesSetTheirDisplayStates) {
  const struct {
    const char* name;
    void (*enter)();
    int state;
  } cases[] = {
      {"start", &ActUiCtrl::Start, 9},
      {"play", &ActUiCtrl::EnterPlayMode, 0},
      {"costume break", &ActUiCtrl::EnterCostumeBreakMode, 4},
      {"normal", &ActUiCtrl::EnterNormalMode, 0},
      {"pause", &ActUiCtrl::OpenPause, 1},
      {"pause closed", &ActUiCtrl::ClosePause, 0},
      {"viewer", &ActUiCtrl::EnterViewerMode, 3},
      {"continue prompt", &ActUiCtrl::OpenContinuePrompt, 2},
      {"result", &ActUiCtrl::ShowResult, 5},
      {"hidden", &ActUiCtrl::Hide, 8},
      {"retry", &ActUiCtrl::Restart, 9},
  };
  ActUiCtrl::Init();
  // The modes run in table order on one display with no reset between them. "pause closed"
  // therefore really goes from state 1 back to 0, and moving the row would lose that.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.enter();
    EXPECT_EQ(ActUiCtrl::GetState(), c.state);
  }
}

// The menus as the display drives them, logging each call.
std::vector<std::string> g_calls;

// The three logging menus write to one shared log, so a comparison checks the order of calls
// across menus as well as the calls themselves.
class LoggingSetupMenu final : public FlowSetupMenu {
 public:
  void Init() override { g_calls.push_back("setup init"); }
  void SetCharacters(int first, int second, int party) override {
    // The arguments are part of the entry, so a swapped pair of characters shows up as a different
    // string.
    g_calls.push_back("setup characters " + std::to_string(first) + " " + std::to_string(second) + " " +
                      std::to_string(party));
  }
  void Load() override { g_calls.push_back("setup load"); }
  void Bind() override { g_calls.push_back("setup bind"); }
  void Release() override { g_calls.push_back("setup release"); }
};

class LoggingCharSel final : public FlowCharSel {
 public:
  void Init() override { g_calls.push_back("charsel init"); }
  void Load() override { g_calls.push_back("charsel load"); }
  void Bind() override { g_calls.push_back("charsel bind"); }
  void Release() override { g_calls.push_back("charsel release"); }
  // Leaves no entry, so a call to it would not disturb the compared sequences.
  void AdvanceModels(float) override {}
};

class LoggingSettings final : public FlowSettingsScreen {
 public:
  void Init() override { g_calls.push_back("settings init"); }
  bool Load() override {
    g_calls.push_back("settings load");
    return true;
  }
  void Setup() override { g_calls.push_back("settings setup"); }
  void Open(int) override {}
  void Advance(float) override {}
  void Update() override {}
  bool IsOpen() const override { return false; }
  void Draw() override {}
  void Release() override { g_calls.push_back("settings release"); }
};

TEST_F(HudTest, TheDisplayStartsAndEndsTheMenusBesideIt) {
  LoggingSetupMenu setup;
  LoggingCharSel char_sel;
  LoggingSettings settings;
  SetPartySize(2);
  // Two different ids, so the logged "3 5" also proves which member is passed first.
  SetPartyMember(0, 3, false);
  SetPartyMember(1, 5, false);
  // The display keeps pointers to these local objects and calls them from here on. They must be
  // detached with null menus before the test returns, or a later Release would reach dead objects.
  ActUiCtrl::SetMenus(&setup, &char_sel, &settings);
  g_calls.clear();
  ActUiCtrl::Init();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"setup init", "charsel init", "settings init"}));
  g_calls.clear();
  ActUiCtrl::Load();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"setup characters 3 5 1", "setup load", "settings load"}));
  // Each member's record starts with its id and nothing else.
  EXPECT_EQ(GetStagePlayerRecord(1)->id_name, GetPartyMemberName(1));
  EXPECT_EQ(GetStagePlayerRecord(1)->hp, 0);
  // The package has to be in place before Setup, which binds from it.
  LoadPackage(qv::test::TestHudPackagePlan());
  g_calls.clear();
  ActUiCtrl::Setup();
  // The character select takes no part here or in Load: the display starts and releases it, but
  // does not load or bind it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"setup bind", "settings setup"}));
  g_calls.clear();
  ActUiCtrl::Release();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"settings release", "setup release", "charsel release"}));
  // A texture missing where the binding stops leaves the menus unbound.
  qv::test::HudPackagePlan no_meter = qv::test::TestHudPackagePlan();
  // Takes out elements 0 to 11, so the binding stops before it gets to the menus.
  no_meter.textures.erase(no_meter.textures.begin(), no_meter.textures.begin() + 12);
  ActUiCtrl::Init();
  LoadPackage(no_meter);
  g_calls.clear();
  ActUiCtrl::Setup();
  EXPECT_TRUE(g_calls.empty());
  // Without menus the calls do nothing.
  ActUiCtrl::SetMenus(nullptr, nullptr, nullptr);
  g_calls.clear();
  ActUiCtrl::Init();
  ActUiCtrl::Load();
  ActUiCtrl::Release();
  EXPECT_TRUE(g_calls.empty());
}

// The message window as the tower question uses it.
struct FakeWindow {
  std::string text;
  // Starts at -1 so that the expected kind 2 can only come from the open hook.
  int opened = -1;
  bool lead_voice = false;
  bool closed = false;
  int answer = -1;
};
FakeWindow g_window;

// The set_text hook copies the text into a string, so the check does not depend on the caller's
// buffer. A question that began to use one of the null hooks would need a fake for it here.
const MessageWinHooks kFakeWindow{
    .set_text = [](const char* text) { g_window.text = text; },
    .set_pages = nullptr,
    .set_default = nullptr,
    .set_lead_voice = [] { g_window.lead_voice = true; },
    .open = [](int kind) { g_window.opened = kind; },
    .close_wait = nullptr,
    .is_closed = [] { return g_window.closed; },
    .get_answer = [] { return g_window.answer; },
    .get_page = nullptr,
};

TEST_F(HudTest, TheTowerQuestionAsksWithTheFloorAndReadsTheAnswer) {
  InitTextTables();
  const std::string long_text(300, 'A');
  struct Case {
    const char* what;
    std::string first, second;
    int floor;
    std::string text;
  };
  // The floor fills at least two places: 7 is written as " 7", giving "Go on from 7?", while 12
  // follows "Floor" directly. In the long case 300 letters already exceed 255, so the number and
  // the question mark are cut off.
  const Case cases[] = {
      {"floor 7", "Go on from", "?", 7, "Go on from 7?"},
      {"floor 12", "Floor", "", 12, "Floor12"},
      // Texts that would overflow the buffer are cut to its 255 characters.
      {"too long", long_text, "?", 7, long_text.substr(0, 255)},
  };
  SetMessageWinHooks(&kFakeWindow);
  ActUiCtrl::Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both texts share one name hash, so their order in the table is what tells the part before
    // the floor from the part after it.
    const std::vector<uint8_t> table = qv::test::BuildTextTable(
        {{HashName("TOWER_QUESTION"), c.first}, {HashName("TOWER_QUESTION"), c.second}});
    ASSERT_TRUE(BindTextTable(kTextHelp, table.data(), static_cast<int32_t>(table.size())));
    // A fresh window for each case, so an earlier open, voice or close cannot satisfy the checks
    // below.
    g_window = FakeWindow{};
    ActUiCtrl::ShowResult();
    ActUiCtrl::AskTowerQuestion(c.floor);
    EXPECT_EQ(g_window.text, c.text);
    EXPECT_EQ(ActUiCtrl::GetTowerQuestionText(), c.text);
    EXPECT_EQ(g_window.opened, 2);
    EXPECT_TRUE(g_window.lead_voice);
    EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudTowerQuestion);
    EXPECT_FALSE(ActUiCtrl::IsTowerQuestionClosed());
    g_window.closed = true;
    EXPECT_TRUE(ActUiCtrl::IsTowerQuestionClosed());
    // Only 1 counts as a yes; 0 and -1 both read as declined.
    for (int answer : {0, 1, -1}) {
      g_window.answer = answer;
      EXPECT_EQ(ActUiCtrl::IsTowerQuestionDeclined(), answer != 1) << answer;
    }
    // Released while the table's bytes are still alive, then initialised again so the next case
    // binds into empty tables. After the last case this leaves one set, which the call below the
    // loop releases.
    ReleaseTextTables();
    InitTextTables();
  }
  ReleaseTextTables();
  // The hooks are global, so they are taken out again to keep later tests from reaching the fake
  // window.
  SetMessageWinHooks(nullptr);
}

}  // namespace
