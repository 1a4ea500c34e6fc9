#pragma once
// The settings pages as the settings screen runs them, on the null device:
// the "CONFIG" package of the config writer, its texts in table 1, the
// scripted keyboard, mouse and pad over the writer's rectangles on screen
// 6, the message window for the reset question, the sound front end with
// the system bank's cues collected. Each page is driven through a table of
// scripted cases: the settings before, the input, and what the live record,
// the cursor, the sounds and the sound engine show after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "graphics/device/display.h"
#include "input/input_settings.h"
#include "menu/config/config_cheat_voice_pages.h"
#include "menu/config/config_key_page.h"
#include "menu/config/config_pages.h"
#include "menu/config/settings_screen.h"
#include "sound/engine/sound_engine.h"
#include "support/config_writer.h"
#include "support/name_key.h"
#include "support/rect_table_writer.h"
#include "support/text_table_writer.h"
#include "system/system_settings.h"
#include "ui/common_win_fixture.h"

namespace qv::test {

inline constexpr const char* kArea = "CONFIG_PAGES_TEST";
inline constexpr int32_t kKeyUp = qv::platform::kKeyUp;
inline constexpr int32_t kKeyDown = qv::platform::kKeyDown;
inline constexpr int kMusicCategory = 3;
// Put on the music category before a case: an apply overwrites it.
inline constexpr float kUntouched = 0.125f;
// The cues of a case that plays nothing, or one cursor move.
inline const std::vector<std::string> kNone = {};
inline const std::vector<std::string> kCursor = {"CURSOR"};

enum class Act {
  kRight,
  kLeft,
  kUp,
  kDown,
  kDecide,
  kHoldRight,    // right held for 40 frames
  kHover,        // the pointer onto the rectangle's centre
  kClick,        // onto it, then a click
  kBarLeft,      // held one pixel inside the bar's left edge
  kBarRight,     // held one pixel inside its right edge
  kAnswerNo,     // the question's default answer
  kAnswerYes,    // left to "yes", then decide
  kPadIn,        // a pad connects
  kWheelToward,  // the wheel turned toward the user (down the list)
  kWheelAway,    // away from the user (up the list)
  kBarBottom,    // the scroll bar held one pixel above its bottom edge
};
struct Action {
  Act act;
  const char* rect = nullptr;
};

struct Case {
  const char* what;
  std::function<void()> before;  // the record before the page opens
  int row;                       // the cursor row the script starts on
  std::vector<Action> script;
  std::function<int()> field;  // what the case checks in the record
  int value;
  int cursor;
  std::vector<std::string> cues;  // the system cues played, in order; "*": the window's are let be
  bool applied = false;           // the sound page pushed the record into the engine
};

class ConfigPagesTest : public CommonWinTest {
 protected:
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    // The key page restores from the screen's copy of the settings.
    SettingsScreen::Construct();
    ASSERT_NO_FATAL_FAILURE(BindKeys());
    InitTextTables();
    std::vector<TextEntry> texts;
    for (const TestText& t : ConfigTexts()) texts.push_back({NameKey(t.label), t.text});
    text_file_ = BuildTextTable(texts);
    ASSERT_TRUE(BindTextTable(1, text_file_.data(), static_cast<int32_t>(text_file_.size())));

    // The folder's rectangles with the pages' on screen 6.
    std::vector<RectScreen> screens(kTestPointerScreens);
    for (const TestPointerRect& r : TestPointerRects()) {
      if (FindConfigRect(r.name) == nullptr)
        screens.at(r.screen).push_back({r.name, r.x, r.y, r.width, r.height});
    }
    for (const TestPointerRect& r : ConfigPageRects()) {
      screens.at(r.screen).push_back({r.name, r.x, r.y, r.width, r.height});
    }
    rects_ = BuildRectTable(screens);
    GetPointerState().SetTable(rects_.data(), rects_.size());
    // As the screen runs its pages: clicks are no decide button.
    SetPointerClickMasked(1);

    ReserveUiArea(kArea);
    config_cat_.Init();
    ASSERT_TRUE(config_cat_.MakeBuff(1));
    slot_ = config_cat_.FindSlot(kArea);
    config_file_ = BuildConfigPackage();
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(slot_, kArea, "config.cat", config_file_));
    ResetSystemSettings();
    cConfigUi_Win_Kalvex::ClearFrameStretchMark();
  }

  void TearDown() override {
    for (CConfigPageUi* page : Pages()) page->Release();
    config_cat_.Release();
    ReleaseTextTables();
    ResetSystemSettings();
    cConfigUi_Win_Kalvex::ClearFrameStretchMark();
    input_.pad_connected = false;
    SettingsScreen::Destroy();
    CommonWinTest::TearDown();
  }

  // The fixture's keys with up and down: an apply of the record's
  // bindings replaces them.
  static void BindKeys() {
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const std::pair<int, int32_t> bindings[] = {{0, kKeyNothing},  {1, kKeyBack},       {2, kKeyUp},
                                                {3, kKeyGoRight},  {4, kKeyDown},       {5, kKeyGoLeft},
                                                {6, kKeyPrevious}, {7, kKeyNext},       {9, kKeyCancel},
                                                {10, kKeyDecide},  {14, kKeyStickLeft}, {15, kKeyStickRight}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
  }

  std::vector<CConfigPageUi*> Pages() {
    return {&sound_, &game_, &video_, &device_, &keys_, &cheats_, &voices_};
  }

  void Bind(CConfigPageUi* page, int tab) {
    page->Init();
    page->SetLayout(slot_, kConfigPageLayouts[tab]);
  }

  // One frame as the screen runs the current page, with the system task's
  // message window.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->Update(1.0f);
    page_->Move();
    page_->HandleInput();
    MoveMessageWin();
    CaughtGlyphs().clear();
    DrawMessageWin();
    if (!CaughtGlyphs().empty()) {
      message_ = Shown();
      message_glyphs_ = CaughtGlyphs();
    }
    CollectCues();
  }

  void Tap(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }

  // Opens the page and runs it until its loop clip.
  void Open(CConfigPageUi* page, int tab, int language_lock = 0) {
    Bind(page, tab);
    page_ = page;
    if (tab == 0) {
      sound_.OpenPage(language_lock);
    } else {
      page->OpenPage();
    }
    for (int n = 0; n < kFrameLimit && !page->IsInLoopClip(); ++n) Step();
    ASSERT_TRUE(page->IsInLoopClip());
  }

  void PointAt(const char* name, float fx = 0.5f) {
    const TestPointerRect* r = FindConfigRect(name);
    ASSERT_NE(r, nullptr) << name;
    MoveCursorTo(r->x + r->width * fx, r->y + r->height / 2);
  }

  void Answer(bool yes) {
    for (int n = 0; n < kFrameLimit && WindowOf(kMessageWinYesNo)->GetCurrentClip(0) != 1; ++n) Step();
    if (yes) Tap(kKeyGoLeft);
    Tap(kKeyDecide);
    for (int n = 0; n < kFrameLimit && (!IsMessageWinClosed() || page_->IsBusy()); ++n) Step();
  }

  void Run(const Action& a) {
    switch (a.act) {
      case Act::kRight:
        return Tap(kKeyGoRight);
      case Act::kLeft:
        return Tap(kKeyGoLeft);
      case Act::kUp:
        return Tap(kKeyUp);
      case Act::kDown:
        return Tap(kKeyDown);
      case Act::kDecide:
        return Tap(kKeyDecide);
      case Act::kHoldRight:
        input_.PressKey(kKeyGoRight);
        for (int i = 0; i < 40; ++i) Step();
        input_.ReleaseKey(kKeyGoRight);
        return Step();
      case Act::kHover:
        PointAt(a.rect);
        return Step();
      case Act::kClick:
        PointAt(a.rect);
        Step();
        input_.SetMouseButton(0, true);
        Step();
        input_.SetMouseButton(0, false);
        return Step();
      case Act::kBarLeft:
      case Act::kBarRight: {
        const TestPointerRect* r = FindConfigRect(a.rect);
        ASSERT_NE(r, nullptr);
        // One screen pixel (1.5 layout units) inside the edge.
        const float x = a.act == Act::kBarLeft ? r->x + 1.5f : r->x + r->width - 1.5f;
        MoveCursorTo(x, r->y + r->height / 2);
        Step();
        input_.SetMouseButton(0, true);
        Step();
        Step();
        input_.SetMouseButton(0, false);
        return Step();
      }
      case Act::kAnswerNo:
        return Answer(false);
      case Act::kAnswerYes:
        return Answer(true);
      case Act::kPadIn:
        input_.pad_connected = true;
        return Step();
      case Act::kWheelToward:
      case Act::kWheelAway:
        // The wheel's count turns into the code the pages read.
        input_.TurnWheel(a.act == Act::kWheelToward ? -120 : 120);
        return Step();
      case Act::kBarBottom: {
        const TestPointerRect* r = FindConfigRect("scroll_bar");
        ASSERT_NE(r, nullptr);
        MoveCursorTo(r->x + r->width / 2, r->y + r->height - 1.5f);
        Step();
        input_.SetMouseButton(0, true);
        Step();
        Step();
        input_.SetMouseButton(0, false);
        return Step();
      }
    }
  }

  static float MusicCategory() {
    const SoundEngineRecord* engine = GetSoundEngineRecord();
    if (engine == nullptr || engine->categoryVolumes == nullptr || engine->categoryCount <= kMusicCategory) {
      return -1.0f;
    }
    return engine->categoryVolumes[kMusicCategory];
  }

  void RunCases(CConfigPageUi* page, int tab, const std::vector<Case>& cases, int language_lock = 0) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ResetSystemSettings();
      ASSERT_NO_FATAL_FAILURE(BindKeys());
      if (c.before) c.before();
      ASSERT_NO_FATAL_FAILURE(Open(page, tab, language_lock));
      // The page's own cursor, moved there with the buttons.
      for (int n = 0; n < page->GetRowCount() && page->GetCursorRow() != c.row; ++n) Tap(kKeyDown);
      ASSERT_EQ(page->GetCursorRow(), c.row);
      // The pointer rests off every rectangle.
      MoveCursorTo(1900.0f, 1060.0f);
      Step();
      ClearCues();
      SetSoundCategoryVolume(kMusicCategory, kUntouched);
      message_.clear();
      for (const Action& a : c.script) ASSERT_NO_FATAL_FAILURE(Run(a));
      EXPECT_EQ(c.field(), c.value);
      EXPECT_EQ(page->GetCursorRow(), c.cursor);
      EXPECT_FALSE(page->IsBusy());
      const bool loose = std::find(c.cues.begin(), c.cues.end(), "*") != c.cues.end();
      if (loose) {
        // The message window plays its own sounds (its cursor too): the
        // listed ones are checked, each at least once, and no refusal.
        for (const std::string& cue : c.cues) {
          if (cue != "*") {
            EXPECT_NE(std::find(cues_.begin(), cues_.end(), cue), cues_.end()) << cue;
          }
        }
        EXPECT_EQ(std::find(cues_.begin(), cues_.end(), "ERROR"), cues_.end());
      } else {
        EXPECT_EQ(cues_, c.cues);
      }
      if (tab == 0) {
        EXPECT_EQ(MusicCategory() != kUntouched, c.applied)
            << "music category " << MusicCategory() << ", music volume " << GetMusicVolume();
      }
      page->ClosePage();
      page->Release();
      input_.pad_connected = false;
      ClearCues();
    }
  }

  CCatAsset config_cat_;
  CatAssetInfo* slot_ = nullptr;
  std::vector<uint8_t> config_file_;
  std::vector<uint8_t> text_file_;
  std::string message_;
  std::vector<DrawnGlyph> message_glyphs_;
  CConfigPageUi* page_ = nullptr;
  cConfigUi_SoundCam_Kalvex sound_;
  cConfigUi_Game_Kalvex game_;
  cConfigUi_Video_Kalvex video_;
  cConfigUi_Device_Kalvex device_;
  cConfigUi_Keycon_Kalvex keys_;
  cConfigUi_Cheat_Kalvex cheats_;
  cConfigUi_Voice_Kalvex voices_;
};

}  // namespace qv::test
