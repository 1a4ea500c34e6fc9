#pragma once
// The display's interactive windows as the stage runs them, on the null
// device: the common widgets' rig (scripted keys and mouse over the test
// data folder's pointer rectangles, the sound front end with the system
// bank's cues collected), the menu title and help window bound to the
// common package, the game texts of the pause menu, a fake message window
// and fakes of the menus' pages. A frame is the stage's: input poll,
// pointer, menu snapshot, then the display's Update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/pause_menu.h"
#include "support/name_key.h"
#include "support/text_table_writer.h"
#include "ui/common_win_fixture.h"

namespace qv::test {

inline constexpr int32_t kKeyGoUp = qv::platform::kKeyUp;
inline constexpr int32_t kKeyGoDown = qv::platform::kKeyDown;

// A page that stays open for `frames` updates, counting its calls.
struct FakePage {
  int frames = 1;
  int opened = 0, updates = 0, moves = 0, draws = 0;
  int open_argument = -1;
  bool open = false;
  void Open() {
    ++opened;
    open = true;
  }
  void Update() {
    ++updates;
    if (updates >= frames) open = false;
  }
};

class FakeSetupMenu final : public FlowSetupMenu {
 public:
  void Init() override {}
  void SetCharacters(int, int, int) override {}
  void Load() override {}
  void Bind() override {}
  void Release() override {}
  void Open() override { page.Open(); }
  void Move() override { ++page.moves; }
  void Update(float) override { page.Update(); }
  void Draw() override { ++page.draws; }
  bool IsActive() const override { return page.open; }
  FakePage page;
};

class FakeSettingsScreen final : public FlowSettingsScreen {
 public:
  void Init() override {}
  bool Load() override { return false; }
  void Setup() override {}
  void Open(int stage) override {
    page.Open();
    page.open_argument = stage;
  }
  void Advance(float) override { ++page.moves; }
  void Update() override { page.Update(); }
  bool IsOpen() const override { return page.open; }
  void Draw() override { ++page.draws; }
  void Release() override {}
  FakePage page;
};

class FakeSubMenu final : public FlowSetupSubMenu {
 public:
  void Open() override { page.Open(); }
  void Move() override { ++page.moves; }
  void Update(float) override { page.Update(); }
  void Draw() override { ++page.draws; }
  int GetEndState() const override { return page.open ? 0 : kEnded; }
  FakePage page;
};

// The yes/no window of the restart and retire questions.
struct FakeQuestion {
  std::string text;
  int opened = -1;
  bool default_yes = false;
  bool closed = true;
  int answer = -1;
};
inline FakeQuestion& Question() {
  static FakeQuestion q;
  return q;
}
inline const MessageWinHooks kFakeQuestionWindow{
    .set_text = [](const char* text) { Question().text = text != nullptr ? text : ""; },
    .set_pages = nullptr,
    .set_default = [](bool yes) { Question().default_yes = yes; },
    .set_lead_voice = nullptr,
    .open =
        [](int kind) {
          Question().opened = kind;
          Question().closed = false;
        },
    .close_wait = nullptr,
    .is_closed = [] { return Question().closed; },
    .get_answer = [] { return Question().answer; },
    .get_page = nullptr,
};

inline const char* const kPauseItemHelp[CPauseMenu::kItems] = {"AB", "BA", "CA", "DA",
                                                               "EA", "FA", "AC", "AD"};

class PauseTest : public CommonWinTest {
 protected:
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& b : {std::pair{2, kKeyGoUp}, std::pair{4, kKeyGoDown}}) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
    InitTextTables();
    std::vector<TextEntry> texts = {{NameKey("PAUSE_TOP"), "BAD"},
                                    {NameKey("PAUSE_RESTART"), "RESTART"},
                                    {NameKey("PAUSE_RETIRE"), "RETIRE"}};
    for (const char* help : kPauseItemHelp) texts.push_back({NameKey("PAUSE_ITEM"), help});
    help_texts_ = BuildTextTable(texts);
    ASSERT_TRUE(BindTextTable(kTextHelp, help_texts_.data(), static_cast<int32_t>(help_texts_.size())));
    GetMenuTitleUi()->Init();
    GetMenuTitleUi()->SetCommonLayout();
    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    Question() = FakeQuestion{};
    SetMessageWinHooks(&kFakeQuestionWindow);
    SetGameMode(kGameModeVersus);
    ActUiCtrl::SetMenus(&setup_, nullptr, &settings_);
    ActUiCtrl::SetSubMenus(&commands_, &medals_);
    ActUiCtrl::SetQuitQuestion([] { ++QuitQuestions(); });
    QuitQuestions() = 0;
    ActUiCtrl::Init();
  }

  void TearDown() override {
    ActUiCtrl::SetQuitQuestion(nullptr);
    ActUiCtrl::SetSubMenus(nullptr, nullptr);
    ActUiCtrl::SetMenus(nullptr, nullptr, nullptr);
    ActUiCtrl::Release();
    SetMessageWinHooks(nullptr);
    SetGameMode(kGameModeStory);
    GetHelpWin()->Release();
    GetMenuTitleUi()->Release();
    ReleaseTextTables();
    CommonWinTest::TearDown();
  }

  static int& QuitQuestions() {
    static int n = 0;
    return n;
  }

  // One frame of the stage with the display's update.
  void StageFrame() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    ActUiCtrl::Update();
    CollectCues();
  }
  // Each key down for one frame, then up for one.
  void Press(const std::vector<int32_t>& keys) {
    for (int32_t k : keys) input_.PressKey(k);
    StageFrame();
    for (int32_t k : keys) input_.ReleaseKey(k);
    StageFrame();
  }
  // The pause menu opened and a frame run, with no cue heard yet.
  void OpenPause() {
    ActUiCtrl::OpenPause();
    StageFrame();
    ClearCues();
    cues_.clear();
  }
  // Moves the cursor down to the item.
  void CursorTo(int item) {
    while (ActUiCtrl::GetPauseMenu()->GetCursor() != item) Press({kKeyGoDown});
    ClearCues();
    cues_.clear();
  }
  // The centre of the pause screen's named rectangle.
  void PointerOnto(const char* name) {
    for (const TestPointerRect& r : TestPointerRects()) {
      if (r.screen == CPauseMenu::kPointerScreen && std::string(r.name) == name) {
        MoveCursorTo(r.x + r.width / 2, r.y + r.height / 2);
        return;
      }
    }
    ADD_FAILURE() << "no rectangle " << name;
  }

  bool Heard(const char* cue) const {
    for (const std::string& c : cues_) {
      if (c == cue) return true;
    }
    return false;
  }

  std::vector<uint8_t> help_texts_;
  FakeSetupMenu setup_;
  FakeSettingsScreen settings_;
  FakeSubMenu commands_, medals_;
};

}  // namespace qv::test
