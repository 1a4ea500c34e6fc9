// The loading screen bound to layouts the writer makes, on the null
// device: what each mode shows, the text's fades, the party's arrows and
// the countdown of IsFinished, with the tip and character texts of text
// table 1 and font 0 of the test data folder's widths (its glyph quads
// caught as they are drawn).
#include "ui/loading_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/cast_rig.h"
#include "game/session_state.h"
#include "graphics/device/frame.h"
#include "graphics/font.h"
#include "graphics/screen_fade.h"
#include "graphics/texture.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/key_codes.h"
#include "platform/scripted_input.h"
#include "support/loading_screen_writer.h"
#include "support/name_key.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/ui_rig_writer.h"
#include "system/game_mem.h"
#include "system/random.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"

namespace {

using namespace qv::test;

// A function-local static, because the vertex observer is a plain function pointer with no fixture
// to write to. Frame clears it before each pass.
std::vector<float>& GlyphAlphas() {
  static std::vector<float> alphas;
  return alphas;
}
// Expects four vertices a glyph and keeps the alpha of the first. An incomplete last quad is
// dropped: a count of 10 gives the quads at 0 and 4 and skips the one at 8, since 8 + 3 is not
// below 10.
void CatchGlyphs(const Vertex2D* v, int count) {
  for (int i = 0; i + 3 < count; i += 4) GlyphAlphas().push_back(v[i].a);
}

class LoadingScreenTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be asked for before going on with a half-made rig.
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
    // Entries are numbered within their label: 0 to 9 hold one text and 10 to 19 the other. A
    // character's second form reads the entry ten further on, so character 3 uses entry 3 or 13.
    for (int n = 0; n < 20; ++n) help.push_back({NameKey("LOADING_CHARA"), n < 10 ? "AB" : "CD"});
    help_ = BuildTextTable(help);
    InitTextTables();
    ASSERT_TRUE(BindTextTable(kTextHelp, help_.data(), static_cast<int32_t>(help_.size())));

    InitTextState();
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(kTestFontChars), 6,
                               kTestFontWidthTable.data(), 0, 0));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    SetTextVertexObserver(&CatchGlyphs);

    // The screen is one shared object that outlives a test, so it is reset before it is bound to
    // this test's package.
    screen_ = GetLoadingScreen();
    screen_->Reset();
    screen_->Build(package_);
    SetPointerClickMasked(0);
    ClearParty();
  }

  // The screen goes before the package it was built from, and the observer goes first so that no
  // later draw reaches the glyph list.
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
    // Without the clear, glyphs of earlier frames would remain and an empty result could no longer
    // mean that this frame drew no text.
    GlyphAlphas().clear();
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
    // The limit turns a screen that never closes into an answer of -1 instead of a hang. Mode 2
    // relies on this.
    for (int call = 1; call <= 200; ++call) {
      Frame();
      // The clip is looked at after the frame and before IsFinished is asked, so both returned
      // numbers count the same calls. A clip found ended at call 30 with the answer at call 45
      // makes sixteen calls, 30 and 45 included.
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
  // Mode 2 stands last because its case leaves the screen open; TearDown then destroys and resets
  // it.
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
    // Only the last frame's alphas are kept. Fifty steps of 0.02 just reach 1.0, so a shorter run
    // would fail the checks on the fade below.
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
    // Start saved the mask set to 0 above and put 1 in its place, so 0 here shows that closing
    // restored the saved value.
    EXPECT_EQ(IsPointerClickMasked(), 0) << "the saved mask is back";
    EXPECT_FALSE(screen_->IndicatorShown());
    EXPECT_TRUE(Frame().empty()) << "nothing drawn once closed";
  }
}

TEST_F(LoadingScreenTest, TheTextFadesOutOverFiveUpdatesWhenItCloses) {
  screen_->Start(1);
  for (int n = 1; n <= 10; ++n) {
    // The fade moves once per Update, so update 10 stands at 0.2.
    Frame();
    EXPECT_NEAR(screen_->text_alpha(), 0.02f * n, 1e-4f) << "update " << n;
  }
  // With the ten above this makes 55 updates, five more than the fade-in needs. The alpha has to
  // stop at 1.0 for the fade-out below to start from there.
  for (int n = 0; n < 45; ++n) Frame();
  screen_->Finish();
  for (int n = 1; n <= 5; ++n) {
    Frame();
    EXPECT_NEAR(screen_->text_alpha(), 1.0f - 0.2f * n, 1e-4f) << "update " << n;
  }
  // A sixth step would reach -0.2 if the alpha were not held at zero.
  Frame();
  EXPECT_EQ(screen_->text_alpha(), 0.0f);
}

TEST_F(LoadingScreenTest, ModeOnePicksEachOfTheFiveTipsOverRepeatedStarts) {
  // The fixed seed makes the sequence of picks the same on every run, so the test cannot fail by
  // chance now and then.
  GetGameRandom()->SetSeed(12345);
  std::set<std::string> seen;
  for (int n = 0; n < 60; ++n) {
    screen_->Start(1);
    ASSERT_NE(screen_->text(), nullptr);
    seen.insert(screen_->text());
    // Runs the screen through to its close, so that the next Start begins from a closed screen.
    // The returned calls do not matter here.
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
  // The left and right arrows follow the number of members, the up and down arrows whether the
  // first character has a second form. In the third case the party asks for the second form of
  // character 8, yet the variant stays 0 and the text is entry 8, not 18.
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
    // A party place without a member reads as -1, since 0 is a valid character.
    EXPECT_EQ(screen_->character(1), c.members > 1 ? 1 : -1);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowLeft)->IsVisible(0), c.left_right);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowRight)->IsVisible(0), c.left_right);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowUp)->IsVisible(0), c.up_down);
    EXPECT_EQ(screen_->arrow(LoadingScreen::kArrowDown)->IsVisible(0), c.up_down);
    EXPECT_EQ(screen_->variant(), c.variant);
    // Compares the pointers, not the characters: entries 0 to 9 have the same text, so comparing
    // strings could not tell entry 3 from entry 8.
    EXPECT_EQ(screen_->text(), GetLabelText(kTextHelp, "LOADING_CHARA", c.text_entry));
    Frame();
    screen_->Finish();
    for (int n = 0; n < 20; ++n) screen_->IsFinished();
    // Polling alone does not close mode 2, so the screen is reset and bound again to give the next
    // party a fresh start.
    screen_->Reset();
    screen_->Build(package_);
  }
}

// Mode 2 with the keys of the scripted input source: the switches and
// leaving.
class LoadingScreenInputTest : public LoadingScreenTest {
 protected:
  static constexpr int32_t kKeyRight = qv::platform::kKeyRight;
  static constexpr int32_t kKeyDecide = qv::platform::kKeyK;

  void SetUp() override {
    LoadingScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // The scripted source is installed before the keyboard is set up and first polled, so the
    // polls read the test's keys.
    qv::platform::SetInputSourceForTesting(&input_);
    InitPacingState();
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetPointerInputMasked(0);
    SetPointerClickMasked(0);
    SetPadThresholds();
    // All bindings are emptied first, which leaves the two actions set below as the only ones with
    // a key.
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const int32_t right[kKeySlotCount] = {kKeyRight, 0, 0, 0};
    const int32_t decide[kKeySlotCount] = {kKeyDecide, 0, 0, 0};
    ASSERT_TRUE(SetActionKeys(3, right));
    ASSERT_TRUE(SetActionKeys(10, decide));
    // One frame with no key down, so that a test's first press is a change from released to
    // pressed.
    InputFrame();
  }
  void TearDown() override {
    ClearPadStates();
    ReleaseDirectInput();
    // The platform holds a plain pointer to the fixture's member, so it is taken back before the
    // fixture dies.
    qv::platform::SetInputSourceForTesting(nullptr);
    LoadingScreenTest::TearDown();
  }

  // The order matters: the poll reads the keys, the menu snapshot is made from the poll, and the
  // screen's Update comes last, so a key pressed before the call acts in the same frame.
  void InputFrame() {
    PollInputOnce();
    UpdateMenuInput();
    Frame();
  }
  // Takes two frames, one with the key down and one with it up, so the same key can be tapped
  // again. Tests that count updates have to include both.
  void Tap(int32_t key) {
    input_.PressKey(key);
    InputFrame();
    input_.ReleaseKey(key);
    InputFrame();
  }

  qv::platform::ScriptedInputSource input_;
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
  // The limit makes a switch that never ends fail at the next check instead of looping for ever.
  for (int n = 0; n < 20 && screen_->input_state() == 1; ++n) InputFrame();
  EXPECT_EQ(screen_->input_state(), 0);
  EXPECT_EQ(screen_->current(), 1);
  EXPECT_EQ(screen_->variant(), 0);
  EXPECT_FALSE(screen_->arrow(LoadingScreen::kArrowUp)->IsVisible(0));
  EXPECT_FALSE(screen_->arrow(LoadingScreen::kArrowDown)->IsVisible(0));
  // After a switch the text comes in at 0.05 an update, 20 updates in full, against the 50 updates
  // after Start.
  EXPECT_FLOAT_EQ(screen_->alpha_step(), 0.05f);
  EXPECT_EQ(screen_->text(), GetLabelText(kTextHelp, "LOADING_CHARA", 8));

  // Decide before Finish does nothing.
  Tap(kKeyDecide);
  EXPECT_EQ(screen_->input_state(), 0);

  screen_->Finish();
  // Thirty polls outlast the sixteen-call countdown of the other modes, so a countdown running
  // without the player would show here.
  for (int n = 0; n < 30; ++n) {
    InputFrame();
    EXPECT_FALSE(screen_->IsFinished()) << "the prompt waits for the player";
  }
  EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 7);
  Tap(kKeyDecide);
  EXPECT_EQ(screen_->input_state(), 2);
  EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kIndicator), 9);
  bool finished = false;
  // The answer comes only after the leaving clip and the countdown, so several frames are allowed,
  // again with a limit.
  for (int n = 0; n < 40 && !finished; ++n) {
    InputFrame();
    finished = screen_->IsFinished();
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(IsPointerClickMasked(), 0) << "the mask held before Start is back";
  EXPECT_FALSE(IsScreenFadeIdle()) << "the fade-in from black started";
  // The pictures wait for the display thread's next update.
  EXPECT_TRUE(screen_->IsReleasePending());
  // The frame inside this call runs the screen's Update and Draw, after which the release is no
  // longer pending.
  InputFrame();
  EXPECT_FALSE(screen_->IsReleasePending());
}

}  // namespace
