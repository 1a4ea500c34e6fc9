// The loading screen bound to layouts the writer makes, on the null
// device: what each mode shows, the text's fades, the party's arrows and
// the countdown of IsFinished, with the tip and character texts of text
// table 1 and font 0 of the test data folder's widths (its glyph quads
// caught as they are drawn).
#include "ui/windows/loading_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/cast_rig.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "support/loading_screen_writer.h"
#include "support/name_key.h"
#include "support/rect_table_writer.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/ui_rig_writer.h"
#include "system/memory/game_mem.h"
#include "system/random.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/pointer_desktop.h"
#include "ui/ui_cat_fixture.h"
#include "ui/windows/loading_pictures_rig.h"

namespace {

using namespace qv::test;

std::vector<float>& GlyphAlphas() {
  static std::vector<float> alphas;
  return alphas;
}
void CatchGlyphs(const Vertex2D* v, int count) {
  for (int i = 0; i + 3 < count; i += 4) GlyphAlphas().push_back(v[i].a);
}

class LoadingScreenTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    StartUiCatObjects();
    GetCommonUi()->Init();
    GetCommonUi()->Move();
    ReserveUiArea("LOADING_TEST");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    package_file_ = BuildUiRigPackage(LoadingScreenLayouts());
    package_ = cat_.FindSlot("LOADING_TEST");
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(package_, "LOADING_TEST", "loading.cat", package_file_));

    // Tips "A".."E" (0..4) and a character text per entry, all of the
    // font's characters.
    std::vector<TextEntry> help;
    const char* tips[] = {"A", "B", "C", "D", "E"};
    for (const char* t : tips) help.push_back({NameKey("LOADING_GENERAL"), t});
    for (int n = 0; n < 20; ++n) help.push_back({NameKey("LOADING_CHARA"), n < 10 ? "AB" : "CD"});
    help_ = BuildTextTable(help);
    InitTextTables();
    ASSERT_TRUE(BindTextTable(kTextHelp, help_.data(), static_cast<int32_t>(help_.size())));

    InitTextState();
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(kTestFontChars), 6,
                               kTestFontWidthTable.data(), 0, 0));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    SetTextVertexObserver(&CatchGlyphs);

    screen_ = GetLoadingScreen();
    screen_->Reset();
    screen_->Build(package_);
    SetPointerClickMasked(0);
    ClearParty();
  }

  void TearDown() override {
    SetTextVertexObserver(nullptr);
    screen_->Destroy();
    screen_->Reset();
    ReleaseFonts();
    ReleaseTextTables();
    cat_.Release();
    GetCommonUi()->Release();
    SetPointerClickMasked(0);
    ClearParty();
    StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  // One frame of the post-draw pass; the glyph alphas drawn in it.
  std::vector<float> Frame() {
    GlyphAlphas().clear();
    // What the loader task tells the screen once a frame.
    screen_->SetLoaderIdle(IsLoaderIdle());
    screen_->Update();
    screen_->Draw();
    return GlyphAlphas();
  }

  // Calls of IsFinished, one a frame from Finish on, until it answers
  // true; the 1-based call that did, and the call that first found the
  // indicator's clip ended (or -1).
  std::pair<int, int> FinishAndPoll() {
    screen_->Finish();
    int ended_at = -1;
    for (int call = 1; call <= 200; ++call) {
      Frame();
      const bool ended = screen_->frame()->IsClipEnded(LoadingScreen::kIndicator);
      if (ended && ended_at < 0) ended_at = call;
      if (screen_->IsFinished()) return {call, ended_at};
    }
    return {-1, ended_at};
  }

  CCatAsset cat_;
  CatAssetInfo* package_ = nullptr;
  std::vector<uint8_t> package_file_, help_;
  LoadingScreen* screen_ = nullptr;
};

TEST_F(LoadingScreenTest, EachModeShowsWhatItShouldAndClosesOnTheSixteenthCallAfterItsClip) {
  struct Case {
    const char* what;
    int mode;
    int party;  // members (characters 0 and 1)
    bool panel, text;
    const char* bone;
  };
  const Case cases[] = {
      {"mode 0: the indicator alone", 0, 0, false, false, nullptr},
      {"mode 1: a tip", 1, 0, true, true, "font_03"},
      {"mode 2: the party's text", 2, 2, true, true, "font_02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearParty();
    SetPartySize(c.party);
    for (int j = 0; j < c.party; ++j) SetPartyMember(j, j, false);
    SetPointerClickMasked(0);
    screen_->Start(c.mode);
    EXPECT_EQ(IsPointerClickMasked(), 1) << "the screen takes the pointer";
    EXPECT_TRUE(screen_->IndicatorShown());
    std::vector<float> alphas;
    for (int n = 1; n <= 50; ++n) alphas = Frame();
    EXPECT_TRUE(screen_->IsReady());
    EXPECT_EQ(screen_->frame()->IsVisible(LoadingScreen::kPanel), c.panel);
    EXPECT_TRUE(screen_->frame()->IsVisible(LoadingScreen::kIndicator));
    EXPECT_EQ(!alphas.empty(), c.text);
    if (c.text) {
      EXPECT_STREQ(screen_->text_bone(), c.bone);
      // Faded in over 50 updates of 0.02.
      EXPECT_NEAR(alphas.front(), 1.0f, 0.01f);
      EXPECT_NEAR(screen_->text_alpha(), 1.0f, 1e-4f);
    }
    const auto [call, ended_at] = FinishAndPoll();
    if (c.mode == 2) {
      // The closing clip runs into the looping prompt until the player
      // leaves: no answer.
      EXPECT_EQ(call, -1);
      EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 7);
      continue;
    }
    ASSERT_GT(ended_at, 0);
    EXPECT_EQ(call, ended_at + 15) << "the sixteenth call after the closing clip ended";
    EXPECT_EQ(IsPointerClickMasked(), 0) << "the saved mask is back";
    EXPECT_FALSE(screen_->IndicatorShown());
    EXPECT_TRUE(Frame().empty()) << "nothing drawn once closed";
  }
}

TEST_F(LoadingScreenTest, TheTextFadesOutOverFiveUpdatesWhenItCloses) {
  screen_->Start(1);
  for (int n = 1; n <= 10; ++n) {
    Frame();
    EXPECT_NEAR(screen_->text_alpha(), 0.02f * n, 1e-4f) << "update " << n;
  }
  for (int n = 0; n < 45; ++n) Frame();
  screen_->Finish();
  for (int n = 1; n <= 5; ++n) {
    Frame();
    EXPECT_NEAR(screen_->text_alpha(), 1.0f - 0.2f * n, 1e-4f) << "update " << n;
  }
  Frame();
  EXPECT_EQ(screen_->text_alpha(), 0.0f);
}

TEST_F(LoadingScreenTest, ModeOnePicksEachOfTheFiveTipsOverRepeatedStarts) {
  GetGameRandom()->SetSeed(12345);
  std::set<std::string> seen;
  for (int n = 0; n < 60; ++n) {
    screen_->Start(1);
    ASSERT_NE(screen_->text(), nullptr);
    seen.insert(screen_->text());
    FinishAndPoll();
  }
  EXPECT_EQ(seen, (std::set<std::string>{"A", "B", "C", "D", "E"}));
}

TEST_F(LoadingScreenTest, ThePartyDecidesTheArrowsAndTheVariant) {
  struct Case {
    const char* what;
    int members;
    int first;
    bool second_form;
    bool left_right, up_down;
    int variant;
    int text_entry;  // of "LOADING_CHARA"
  };
  const Case cases[] = {
      {"one member", 1, 3, false, false, true, 0, 3},
      {"second form", 2, 3, true, true, true, 1, 13},
      {"character 8 has no second form", 2, 8, true, true, false, 0, 8},
      {"character 9", 1, 9, false, false, false, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearParty();
    SetPartySize(c.members);
    SetPartyMember(0, c.first, c.second_form);
    if (c.members > 1) SetPartyMember(1, 1, false);
    screen_->Start(2);
    EXPECT_EQ(screen_->character(0), c.first);
    EXPECT_EQ(screen_->character(1), c.members > 1 ? 1 : -1);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowLeft)->IsVisible(0), c.left_right);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowRight)->IsVisible(0), c.left_right);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowUp)->IsVisible(0), c.up_down);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowDown)->IsVisible(0), c.up_down);
    EXPECT_EQ(screen_->variant(), c.variant);
    EXPECT_EQ(screen_->text(), GetLabelText(kTextHelp, "LOADING_CHARA", c.text_entry));
    Frame();
    screen_->Finish();
    for (int n = 0; n < 20; ++n) screen_->IsFinished();
    screen_->Reset();
    screen_->Build(package_);
  }
}

// Mode 2 with the keys of the scripted input source: the switches and
// leaving.
class LoadingScreenInputTest : public LoadingScreenTest {
 protected:
  static constexpr int32_t kKeyUp = qv::platform::kKeyUp;
  static constexpr int32_t kKeyDown = qv::platform::kKeyDown;
  static constexpr int32_t kKeyLeft = qv::platform::kKeyLeft;
  static constexpr int32_t kKeyRight = qv::platform::kKeyRight;
  static constexpr int32_t kKeyDecide = qv::platform::kKeyK;

  void SetUp() override {
    LoadingScreenTest::SetUp();
    if (HasFatalFailure()) return;
    qv::platform::SetInputSourceForTesting(&input_);
    InitPacingState();
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetPointerInputMasked(0);
    SetPointerClickMasked(0);
    SetPadThresholds();
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    // Rows 2 up, 3 right, 4 down, 5 left, 10 decide.
    const struct {
      int row;
      int32_t key;
    } bindings[] = {{2, kKeyUp}, {3, kKeyRight}, {4, kKeyDown}, {5, kKeyLeft}, {10, kKeyDecide}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.key, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.row, keys));
    }
    UseTestPointerRects(&rects_);
    InputFrame();
  }
  void TearDown() override {
    GetPointerState().Clear();
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    LoadingScreenTest::TearDown();
  }

  void InputFrame() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    Frame();
  }
  // The cursor onto the centre of a rectangle of the test data folder.
  void MoveCursorOnto(const char* name) {
    for (const TestPointerRect& r : TestPointerRects()) {
      if (std::string(r.name) != name) continue;
      OnMouseMove(static_cast<int32_t>(std::lround((r.x + r.width / 2) * 1280.0f / 1920.0f)),
                  static_cast<int32_t>(std::lround((r.y + r.height / 2) * 720.0f / 1080.0f)));
      return;
    }
    ADD_FAILURE() << "no rectangle " << name;
  }
  // A click on the rectangle: the button goes down over it, and the frame
  // of its release also presses `key` when one is given.
  void ClickOn(const char* name, int32_t key = 0) {
    MoveCursorOnto(name);
    InputFrame();
    input_.SetMouseButton(0, true);
    InputFrame();
    input_.SetMouseButton(0, false);
    if (key != 0) input_.PressKey(key);
    InputFrame();
    if (key != 0) input_.ReleaseKey(key);
  }
  // Starts mode 2 with the members (and the first one's form) and runs
  // frames until the screen is ready.
  void StartParty(std::vector<int> members, bool second_form = false) {
    ClearParty();
    SetPartySize(static_cast<int>(members.size()));
    for (size_t j = 0; j < members.size(); ++j)
      SetPartyMember(static_cast<int>(j), members[j], j == 0 && second_form);
    screen_->Start(2);
    for (int n = 0; n < 10 && !screen_->IsReady(); ++n) {
      StepUntilIdle();
      InputFrame();
    }
    ASSERT_TRUE(screen_->IsReady());
    for (int n = 0; n < 10; ++n) InputFrame();
  }
  // The arrow playing its press clip, or -1.
  int PressedArrow() {
    for (int k = 0; k < 4; ++k) {
      if (screen_->arrow(k)->GetCurrentClip(0) == 4) return k;
    }
    return -1;
  }
  TextureRecord* PanelTexture() {
    return screen_->frame()->GetModel(LoadingScreen::kPanel)->GetTextureSet()->GetTexture(0);
  }
  void Tap(int32_t key) {
    input_.PressKey(key);
    InputFrame();
    input_.ReleaseKey(key);
    InputFrame();
  }

  qv::platform::ScriptedInputSource input_;
  std::vector<uint8_t> rects_;
};

TEST_F(LoadingScreenInputTest, ASlotSwitchOntoCharacterEightResetsTheVariantAndDecideLeavesOnlyAfterFinish) {
  SetPartySize(2);
  SetPartyMember(0, 3, true);
  SetPartyMember(1, 8, false);
  screen_->Start(2);
  for (int n = 0; n < 10; ++n) InputFrame();
  ASSERT_TRUE(screen_->IsReady());
  EXPECT_EQ(screen_->variant(), 1);

  // Right: the panel closes, the text fades out over 5 updates, then the
  // other member shows with its variant reset and no up or down arrows.
  Tap(kKeyRight);
  EXPECT_EQ(screen_->input_state(), 1);
  EXPECT_FLOAT_EQ(screen_->alpha_step(), -0.2f);
  for (int n = 0; n < 20 && screen_->input_state() == 1; ++n) InputFrame();
  EXPECT_EQ(screen_->input_state(), 0);
  EXPECT_EQ(screen_->current(), 1);
  EXPECT_EQ(screen_->variant(), 0);
  EXPECT_FALSE(screen_->arrow(LoadingScreen::kArrowUp)->IsVisible(0));
  EXPECT_FALSE(screen_->arrow(LoadingScreen::kArrowDown)->IsVisible(0));
  EXPECT_FLOAT_EQ(screen_->alpha_step(), 0.05f);
  EXPECT_EQ(screen_->text(), GetLabelText(kTextHelp, "LOADING_CHARA", 8));

  // Decide before Finish does nothing.
  Tap(kKeyDecide);
  EXPECT_EQ(screen_->input_state(), 0);

  screen_->Finish();
  for (int n = 0; n < 30; ++n) {
    InputFrame();
    EXPECT_FALSE(screen_->IsFinished()) << "the prompt waits for the player";
  }
  EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 7);
  Tap(kKeyDecide);
  EXPECT_EQ(screen_->input_state(), 2);
  EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 9);
  bool finished = false;
  for (int n = 0; n < 40 && !finished; ++n) {
    InputFrame();
    finished = screen_->IsFinished();
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(IsPointerClickMasked(), 0) << "the mask held before Start is back";
  EXPECT_FALSE(IsScreenFadeIdle()) << "the fade-in from black started";
  // The pictures wait for the display thread's next update.
  EXPECT_TRUE(screen_->IsReleasePending());
  InputFrame();
  EXPECT_FALSE(screen_->IsReleasePending());
}

TEST_F(LoadingScreenInputTest, TheRectanglesDecideBeforeTheButtonsAndWhatTheScreenCannotUseDoesNothing) {
  constexpr int kNone = -1, kLeft = LoadingScreen::kArrowLeft, kRight = LoadingScreen::kArrowRight,
                kUp = LoadingScreen::kArrowUp, kDown = LoadingScreen::kArrowDown;
  struct Case {
    const char* what;
    std::vector<int> members;
    bool finished;
    const char* rect;  // clicked, or null
    int32_t key;       // pressed in the click's frame, or alone; 0 none
    int state;         // input state after: 0 waiting, 1 switching, 2 leaving
    int arrow;         // the arrow pressed
  };
  const Case cases[] = {
      {"arrow_left", {3, 5}, false, "arrow_left", 0, 1, kLeft},
      {"arrow_right", {3, 5}, false, "arrow_right", 0, 1, kRight},
      {"arrow_up", {3, 5}, false, "arrow_up", 0, 1, kUp},
      {"arrow_down", {3, 5}, false, "arrow_down", 0, 1, kDown},
      {"left key", {3, 5}, false, nullptr, kKeyLeft, 1, kLeft},
      {"right key", {3, 5}, false, nullptr, kKeyRight, 1, kRight},
      {"up key", {3, 5}, false, nullptr, kKeyUp, 1, kUp},
      {"down key", {3, 5}, false, nullptr, kKeyDown, 1, kDown},
      {"arrow_left, one member", {3}, false, "arrow_left", 0, 0, kNone},
      {"arrow_right, one member", {3}, false, "arrow_right", 0, 0, kNone},
      {"left key, one member", {3}, false, nullptr, kKeyLeft, 0, kNone},
      {"right key, one member", {3}, false, nullptr, kKeyRight, 0, kNone},
      {"arrow_up, character 9", {9, 5}, false, "arrow_up", 0, 0, kNone},
      {"down key, character 8", {8, 5}, false, nullptr, kKeyDown, 0, kNone},
      {"btn_advance before Finish", {3, 5}, false, "btn_advance", 0, 0, kNone},
      {"decide before Finish", {3, 5}, false, nullptr, kKeyDecide, 0, kNone},
      {"btn_advance after Finish", {3, 5}, true, "btn_advance", 0, 2, kNone},
      {"decide after Finish", {3, 5}, true, nullptr, kKeyDecide, 2, kNone},
      // A click on a rectangle decides alone: the key of its frame is
      // not read, even when the click could do nothing.
      {"arrow_up with the right key", {3, 5}, false, "arrow_up", kKeyRight, 1, kUp},
      {"btn_advance before Finish with the right key", {3, 5}, false, "btn_advance", kKeyRight, 0, kNone},
      {"arrow_left, one member, with decide after Finish", {3}, true, "arrow_left", kKeyDecide, 0, kNone},
      // A click elsewhere is no click on the screen: the key acts.
      {"elsewhere with the right key", {3, 5}, false, "list_01", kKeyRight, 1, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartParty(c.members));
    if (c.finished) {
      screen_->Finish();
      for (int n = 0; n < 20; ++n) InputFrame();
    }
    if (c.rect != nullptr) {
      ClickOn(c.rect, c.key);
    } else {
      input_.PressKey(c.key);
      InputFrame();
      input_.ReleaseKey(c.key);
    }
    EXPECT_EQ(screen_->input_state(), c.state);
    EXPECT_EQ(PressedArrow(), c.arrow);
    if (c.state == 2) {
      EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 9) << "the leaving clip";
    }
    InputFrame();
    screen_->Destroy();
    screen_->Reset();
    screen_->Build(package_);
  }
}

TEST_F(LoadingScreenInputTest, TheTextFadesOutWhenASwitchBeginsAndBackInOverTwentyUpdates) {
  ASSERT_NO_FATAL_FAILURE(StartParty({3, 5}));
  for (int n = 0; n < 50; ++n) InputFrame();
  ASSERT_NEAR(screen_->text_alpha(), 1.0f, 1e-4f);
  // Out in five updates of -0.2, the switch's own first.
  input_.PressKey(kKeyUp);
  int out = 0;
  for (; out < 20 && screen_->text_alpha() > 1e-4f; ++out) {
    InputFrame();
    input_.ReleaseKey(kKeyUp);
    EXPECT_NEAR(screen_->text_alpha(), 0.8f - 0.2f * out, 1e-4f) << "update " << out;
  }
  EXPECT_EQ(out, 5);
  ASSERT_EQ(screen_->input_state(), 1) << "the panel's closing clip outlasts the fade";
  for (int n = 0; n < 20 && screen_->input_state() == 1; ++n) InputFrame();
  ASSERT_EQ(screen_->input_state(), 0);
  EXPECT_EQ(screen_->variant(), 1);
  // In over twenty updates of 0.05, the one that ended the switch first.
  EXPECT_NEAR(screen_->text_alpha(), 0.05f, 1e-4f);
  int in = 1;
  for (; in < 40 && screen_->text_alpha() < 1.0f - 1e-4f; ++in) InputFrame();
  EXPECT_EQ(in, 20);
}

TEST_F(LoadingScreenInputTest, TheMembersPicturesShowInTurnAndThePanelGetsItsOwnTextureBack) {
  LoadingPicturesRig pictures;
  ASSERT_NO_FATAL_FAILURE(pictures.Start({3}));
  TextureRecord* own = PanelTexture();
  ASSERT_NE(own, nullptr);
  // Member 0's picture file is absent; member 1's is there.
  ASSERT_NO_FATAL_FAILURE(StartParty({4, 3}));
  EXPECT_EQ(screen_->picture(0)->GetCount(), 0);
  ASSERT_EQ(screen_->picture(1)->GetCount(), 2);
  EXPECT_EQ(PanelTexture(), own) << "no picture for member 0";
  const struct {
    int current;
    TextureRecord* shows;
  } turns[] = {{1, screen_->picture(1)->GetTexture(0)}, {0, own}, {1, screen_->picture(1)->GetTexture(0)}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.current);
    Tap(kKeyRight);
    for (int n = 0; n < 20 && screen_->input_state() == 1; ++n) InputFrame();
    ASSERT_EQ(screen_->current(), turn.current);
    EXPECT_EQ(PanelTexture(), turn.shows);
  }
  // Leaving with the picture shown: the panel's own texture goes back, and
  // the pictures are freed at the next update.
  screen_->Finish();
  for (int n = 0; n < 20; ++n) InputFrame();
  Tap(kKeyDecide);
  bool finished = false;
  for (int n = 0; n < 40 && !finished; ++n) {
    InputFrame();
    finished = screen_->IsFinished();
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(PanelTexture(), own);
  InputFrame();
  EXPECT_EQ(screen_->picture(1)->GetCount(), 0);
  pictures.Stop();
}

// The screen as the game's frame threads run it: the loader task steps
// the queue and tells the screen in the update pass, a caller starts,
// finishes and polls it in its locked update (as the flows do), and the
// system task's post-draw runs Update and Draw on the display thread.
// IsFinished on the update thread only marks the pictures for release; the
// display thread's next Update frees them. Run under ThreadSanitizer too.
class LoadingScreenThreadTest : public LoadingScreenInputTest {
 protected:
  enum Step : uint32_t { kStart, kWaitReady, kPoll, kDone };

  void SetUp() override {
    LoadingScreenInputTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(pictures_.Start({3, 5}));
    ClearParty();
    SetPartySize(2);
    SetPartyMember(0, 3, false);
    SetPartyMember(1, 5, false);
    SetLoadingScreenService(screen_);
    current_ = this;
    TaskResetAll();
    CTask* root = TaskCreateRoot(nullptr);
    // The loader task as the game flow makes it: it steps the queue and
    // tells the screen whether the loader is idle.
    CTask* loader = TaskCreate(root, nullptr, &LoaderStep);
    ASSERT_NE(loader, nullptr);
    SetLoaderTask(loader);
    caller_ = TaskCreate(root, &CallerStep, nullptr);
    CTask* system = TaskCreate(root, nullptr, nullptr);
    ASSERT_NE(system, nullptr);
    TaskSetPostDraw(system, &SystemPostDraw);
    TaskSetPriority(system, 0x7fffffff);
    TaskApplyPendingTree(root);
    SetDrawEnabled(true);
  }

  void TearDown() override {
    SetDrawEnabled(false);
    SetLoaderTask(nullptr);
    TaskResetAll();
    SetLoadingScreenService(nullptr);
    pictures_.Stop();
    current_ = nullptr;
    LoadingScreenInputTest::TearDown();
  }

  // The caller's locked update: the input snapshot first, as the system
  // task takes it, then its step.
  static void CallerStep(CTask* task) {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    LoadingScreenThreadTest* t = current_;
    switch (TaskGetParam(task)) {
      case kStart:
        StartLoadingScreen(2);
        TaskSetParam(task, kWaitReady);
        break;
      case kWaitReady:
        if (t->screen_->IsReady()) {
          t->pictures_made_ = t->screen_->picture(0)->GetCount() + t->screen_->picture(1)->GetCount();
          FinishLoadingScreen();
          TaskSetParam(task, kPoll);
        }
        break;
      case kPoll:
        if (IsLoadingScreenFinished()) {
          t->pending_when_finished_ = t->screen_->IsReleasePending();
          TaskSetParam(task, kDone);
        }
        break;
      default:
        break;
    }
  }

  static void LoaderStep(CTask*) {
    LoadStep();
    GetLoadingScreenService()->SetLoaderIdle(IsLoaderIdle());
  }

  static void SystemPostDraw(CTask*) {
    current_->screen_->Update();
    current_->screen_->Draw();
  }

  uint32_t Step() const { return TaskGetParam(caller_); }
  bool RunUntil(uint32_t step) {
    for (int n = 0; n < 600 && Step() != step; ++n) TaskRunFrame();
    return Step() == step;
  }

  static inline LoadingScreenThreadTest* current_ = nullptr;
  LoadingPicturesRig pictures_;
  CTask* caller_ = nullptr;
  int pictures_made_ = -1;
  bool pending_when_finished_ = false;
};

TEST_F(LoadingScreenThreadTest, IsFinishedMarksThePicturesAndTheDisplayThreadFreesThem) {
  ASSERT_TRUE(RunUntil(kPoll)) << "the pictures were made once the loads were done";
  EXPECT_EQ(pictures_made_, 4) << "both members' two pictures";
  for (int n = 0; n < 20; ++n) TaskRunFrame();
  EXPECT_EQ(Step(), kPoll) << "the prompt waits for the player";
  // Pressed again until the screen leaves the prompt: the press is an edge
  // of one update pass, and the display thread, which reads it, may run
  // that pass's draw a frame late on a loaded machine.
  for (int n = 0; n < 30 && Step() == kPoll; ++n) {
    input_.PressKey(kKeyDecide);
    TaskRunFrame();
    input_.ReleaseKey(kKeyDecide);
    for (int k = 0; k < 30 && Step() == kPoll; ++k) TaskRunFrame();
  }
  ASSERT_TRUE(RunUntil(kDone));
  EXPECT_TRUE(pending_when_finished_) << "marked, not freed, on the update thread";
  TaskRunFrame();
  EXPECT_FALSE(screen_->IsReleasePending());
  EXPECT_EQ(screen_->picture(0)->GetCount(), 0);
  EXPECT_EQ(screen_->picture(1)->GetCount(), 0);
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

}  // namespace
