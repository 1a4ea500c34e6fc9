// The settings pages as the settings screen runs them: the sound and
// camera, game, video and device pages, one table of cases each, and what
// every page shares (menu/config_pages_fixture.h).
#include "menu/config/config_pages.h"

#include <gtest/gtest.h>

#include "game/settings.h"
#include "menu/config/config_pages_fixture.h"
#include "support/flag_table_rig.h"

namespace qv::test {
namespace {

// Each row of the table becomes one run in RunCases: the record is reset, the setter called, the
// page opened, the cursor tapped down to the starting row, then the script runs and the getter is
// read. The getter is called after the script, so it sees the live record and not a copy from
// before.
TEST_F(ConfigPagesTest, SoundAndCameraPage) {
  // MusicCategory gives -1 when the engine record, its volumes or the category is missing. As -1
  // differs from the 0.125 put there beforehand, each case would then seem to have applied its
  // settings, so the test stops here instead.
  ASSERT_GT(MusicCategory(), -1.0f) << "the rig's engine has no music category";
  // Also the field of the cases that only move the cursor: there 100 is simply the value after a
  // reset of the settings, and shows that the move changed no volume.
  const auto music = [] { return GetMusicVolume(); };
  // Gives back a setter for a case to run later. The inner lambda copies v, because the outer call
  // has long returned when RunCases gets to the setter; a captured reference would dangle.
  const auto music_at = [](int v) { return [v] { SetMusicVolume(v); }; };
  // The cues are compared one by one and in order, so their number matters. Holding the voice bar
  // from row 0 gives two: one as the pointer moves the cursor to row 2, one as the volume goes to
  // 0; the second held frame changes nothing more and adds none. The last member is read from the
  // music category, yet it is true for camera and language changes too, since any change on this
  // page pushes the volumes along.
  const std::vector<Case> cases = {
      {"a volume at 100 with right held stays 100, silent, nothing applied",
       music_at(100),
       0,
       {{Act::kHoldRight}},
       music,
       100,
       0,
       kNone,
       false},
      {"left from 100 gives 99, heard at once",
       music_at(100),
       0,
       {{Act::kLeft}},
       music,
       99,
       0,
       kCursor,
       true},
      {"a volume at 0 with left stays 0", music_at(0), 0, {{Act::kLeft}}, music, 0, 0, kNone, false},
      {"the bar held at its left edge gives 0",
       music_at(70),
       0,
       {{Act::kBarLeft, "bgm_vol_bar"}},
       music,
       0,
       0,
       kCursor,
       true},
      {"the bar held at its right edge gives 100",
       music_at(0),
       0,
       {{Act::kBarRight, "bgm_vol_bar"}},
       music,
       100,
       0,
       kCursor,
       true},
      {"holding another bar moves the cursor to its row and sets that volume",
       music_at(40),
       0,
       {{Act::kBarLeft, "voice_vol_bar"}},
       [] { return GetVoiceVolume(); },
       0,
       2,
       {"CURSOR", "CURSOR"},
       true},
      {"down from the reset row goes to row 0", nullptr, 8, {{Act::kDown}}, music, 100, 0, kCursor, false},
      {"up from row 0 goes to the reset row", nullptr, 0, {{Act::kUp}}, music, 100, 8, kCursor, false},
      {"decide off the reset row does nothing and plays nothing",
       music_at(40),
       3,
       {{Act::kDecide}},
       music,
       40,
       3,
       kNone,
       false},
      {"the reset question starts on no, and no changes nothing",
       music_at(40),
       8,
       {{Act::kDecide}, {Act::kAnswerNo}},
       music,
       40,
       8,
       {"DECIDE", "*"},
       false},
      {"yes resets the volumes and applies them",
       music_at(40),
       8,
       {{Act::kDecide}, {Act::kAnswerYes}},
       music,
       100,
       8,
       {"DECIDE", "*"},
       true},
      {"yes resets the camera speed",
       [] { SetCameraSpeed(2); },
       8,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return GetCameraSpeed(); },
       1,
       8,
       {"DECIDE", "*"},
       true},
      {"yes resets the voice language while unlocked",
       [] { SetVoiceLanguage(1); },
       8,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return GetVoiceLanguage(); },
       0,
       8,
       {"DECIDE", "*"},
       true},
      {"camera speed wraps right from fast to slow",
       [] { SetCameraSpeed(2); },
       7,
       {{Act::kRight}},
       [] { return GetCameraSpeed(); },
       0,
       7,
       kCursor,
       true},
      {"camera speed wraps left from slow to fast",
       [] { SetCameraSpeed(0); },
       7,
       {{Act::kLeft}},
       [] { return GetCameraSpeed(); },
       2,
       7,
       kCursor,
       true},
      {"a click on lang_jp chooses Japanese",
       nullptr,
       0,
       {{Act::kClick, "lang_jp"}},
       [] { return GetVoiceLanguage(); },
       1,
       4,
       {"CURSOR", "CURSOR"},
       true},
      {"a click on the chosen language changes nothing",
       nullptr,
       4,
       {{Act::kClick, "lang_en"}},
       [] { return GetVoiceLanguage(); },
       0,
       4,
       kNone,
       false},
      {"right on the camera up/down row inverts it",
       nullptr,
       5,
       {{Act::kRight}},
       [] { return IsCameraInvertY() ? 1 : 0; },
       1,
       5,
       kCursor,
       true},
      {"a click on camlr_inver inverts left/right",
       nullptr,
       6,
       {{Act::kClick, "camlr_inver"}},
       [] { return IsCameraInvertX() ? 1 : 0; },
       1,
       6,
       kCursor,
       true},
      {"hovering the reset button moves the cursor there",
       nullptr,
       0,
       {{Act::kHover, "default_button"}},
       music,
       100,
       8,
       kCursor,
       false},
  };
  RunCases(&sound_, 0, cases);
}

// The lock shows in three ways: a click on either language is refused with ERROR, right on the row
// is silently ignored, and a reset leaves the language alone while it still restores the rest.
TEST_F(ConfigPagesTest, SoundAndCameraPageWithTheLanguageLocked) {
  const auto language = [] { return GetVoiceLanguage(); };
  // Both values differ from what a reset writes (language 0, music 100). A language still at 1
  // after "yes" was therefore kept, and a music volume of 100 was really set.
  const auto japanese = [] {
    SetVoiceLanguage(1);
    SetMusicVolume(30);
  };
  // The click cases start on row 4, the language row itself, so the pointer's arrival moves no
  // cursor and ERROR is the only cue expected.
  const std::vector<Case> cases = {
      {"a click on lang_jp plays ERROR and changes nothing",
       nullptr,
       4,
       {{Act::kClick, "lang_jp"}},
       language,
       0,
       4,
       {"ERROR"},
       false},
      {"a click on lang_en plays ERROR too",
       japanese,
       4,
       {{Act::kClick, "lang_en"}},
       language,
       1,
       4,
       {"ERROR"},
       false},
      {"right on the language row does nothing", japanese, 4, {{Act::kRight}}, language, 1, 4, kNone, false},
      {"the reset keeps the language",
       japanese,
       8,
       {{Act::kDecide}, {Act::kAnswerYes}},
       language,
       1,
       8,
       {"DECIDE", "*"},
       true},
      {"and sets the volumes",
       japanese,
       8,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return GetMusicVolume(); },
       100,
       8,
       {"DECIDE", "*"},
       true},
  };
  // The 1 is handed to OpenPage as the language lock for each case. RunCases closes and releases
  // the page after the last one, so the part below has to open it again.
  RunCases(&sound_, 0, cases, 1);

  // The question carries the reason as its second line.
  ResetSystemSettings();
  ASSERT_NO_FATAL_FAILURE(Open(&sound_, 0, 1));
  // Group 1 is the grey look of a mesh and group 0 the plain one; the lock puts the language
  // options into group 1 whatever row the cursor is on.
  EXPECT_EQ(sound_.GetMeshGroup(cConfigUi_SoundCam_Kalvex::kLanguageMesh), 1) << "the language options grey";
  const std::string expected =
      std::string(GetGameText("KX_CONFIG_RESET_WIN", 0)) + "\n" + GetGameText("CONFIG_NG_LANG_DEFAULT", 0);
  EXPECT_EQ(sound_.GetLockedQuestion(), expected);
  // Eight taps from row 0 reach row 8 only if the cursor also stops on the locked language row.
  // Were row 4 passed over, the eighth tap would wrap round to row 0.
  for (int n = 0; n < 8; ++n) Tap(kKeyDown);
  ASSERT_EQ(sound_.GetCursorRow(), 8);
  // Step overwrites this text only in frames where the window draws glyphs, so an older message
  // would otherwise stay and could be taken for this one.
  message_.clear();
  Tap(kKeyDecide);
  for (int n = 0; n < kFrameLimit && WindowOf(kMessageWinYesNo)->GetCurrentClip(0) != 1; ++n) Step();
  // The loop ends once the window is in the clip that Answer also waits for before it sends keys;
  // one more frame catches the text as it is drawn there.
  Step();
  const std::string first = GetGameText("KX_CONFIG_RESET_WIN", 0);
  const std::string second = GetGameText("CONFIG_NG_LANG_DEFAULT", 0);
  // The line break draws no glyph, so the caught text is the two lines joined directly. This is an
  // ASSERT because the checks below use first.size() as the index of the second line's first
  // glyph.
  ASSERT_EQ(message_, first + second);
  // The reason stands on the line below the question.
  EXPECT_GT(message_glyphs_[first.size()].top, message_glyphs_[first.size() - 1].bottom - 1.0f);
  // On one continued line the next glyph would stand to the right of the one before it. Lying
  // further left, together with the lower top, shows a real new line.
  EXPECT_LT(message_glyphs_[first.size()].left, message_glyphs_[first.size() - 1].left);
  // The help text is empty while the question is up.
  EXPECT_STREQ(sound_.GetWindowFrame()->GetText(), "");
  // Answer runs on until the window has closed and the page is no longer busy, so the page is not
  // closed below with its question still open.
  Answer(false);

  // Opened again without the lock, the options are plain.
  sound_.ClosePage();
  // The layout is still bound, since the page was closed but not released. No frame runs before
  // the check, so OpenPage itself has to put the options back into the plain group.
  sound_.OpenPage(0);
  EXPECT_EQ(sound_.GetMeshGroup(cConfigUi_SoundCam_Kalvex::kLanguageMesh), 0);
}

TEST_F(ConfigPagesTest, SoundPageHelpTexts) {
  ASSERT_NO_FATAL_FAILURE(Open(&sound_, 0));
  // Both sides of each limit: 0 to 35 take text 0, 36 to 65 text 1, and 66 to 100 text 2.
  const struct { int volume, index; } volumes[] = {{0, 0}, {35, 0}, {36, 1}, {65, 1}, {66, 2}, {100, 2}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.volume);
    EXPECT_EQ(cConfigUi_SoundCam_Kalvex::VolumeHelpIndex(v.volume), v.index);
    // To v.volume through the page.
    SetMusicVolume(v.volume < 100 ? v.volume + 1 : 99);
    // The volume is set one step beside the wanted one and the page takes the last step, so the
    // help text comes from the page's own handling. For 35 the record starts at 36 and goes left;
    // 100 cannot be reached from above, so it starts at 99 and goes right.
    Tap(v.volume < 100 ? kKeyGoLeft : kKeyGoRight);
    ASSERT_EQ(GetMusicVolume(), v.volume);
    EXPECT_EQ(sound_.GetWindowFrame()->GetText(), GetGameText("KX_CONFIG_SOUNDCAM_VOL", v.index));
  }
  // The text index is not always the setting's value: language 0 shows text 1 and language 1 shows
  // text 0. A null label marks the reset row, whose help is an empty string.
  const struct {
    int row;
    std::function<void()> set;
    const char* label;
    int index;
  } rows[] = {
      {4, [] { SetVoiceLanguage(0); }, "KX_CONFIG_SOUNDCAM_LANG", 1},
      {4, [] { SetVoiceLanguage(1); }, "KX_CONFIG_SOUNDCAM_LANG", 0},
      {5, [] { SetCameraInvertY(1); }, "KX_CONFIG_SOUNDCAM_REVERSE", 1},
      {6, [] { SetCameraInvertX(0); }, "KX_CONFIG_SOUNDCAM_REVERSE", 0},
      {7, [] { SetCameraSpeed(2); }, "KX_CONFIG_SOUNDCAM_CAMSPEED", 2},
      {8, [] {}, nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    r.set();
    while (sound_.GetCursorRow() != r.row) Tap(kKeyDown);
    // The setters write the record without the page's knowledge. For the second entry of row 4 the
    // cursor is already there, so no key is tapped and no frame runs; without this call the first
    // entry's text would still be showing.
    sound_.RefreshHelp();
    if (r.label == nullptr) {
      EXPECT_STREQ(sound_.GetWindowFrame()->GetText(), "");
    } else {
      EXPECT_EQ(sound_.GetWindowFrame()->GetText(), GetGameText(r.label, r.index));
    }
  }
}

TEST_F(ConfigPagesTest, GamePage) {
  const auto speed = [] { return GetMessageSpeed(); };
  // As with the volumes, v is copied into the setter that RunCases calls later.
  const auto speed_at = [](int v) { return [v] { SetMessageSpeed(v); }; };
  // These cases leave out the last member, which stays false and is only checked for the sound
  // page. Each "yes" case starts from a value the reset has to change: speed 2 to 0, HP gauge 0 to
  // 1, auto-advance 60 to 0. In the cursor cases the speed of 0 is just the reset value.
  const std::vector<Case> cases = {
      {"message speed wraps right from all at once to slow",
       speed_at(3),
       4,
       {{Act::kRight}},
       speed,
       0,
       4,
       kCursor},
      {"message speed wraps left from slow to all at once",
       speed_at(0),
       4,
       {{Act::kLeft}},
       speed,
       3,
       4,
       kCursor},
      {"a click on msgdisp_fast", speed_at(0), 4, {{Act::kClick, "msgdisp_fast"}}, speed, 2, 4, kCursor},
      {"right switches the damage numbers off",
       nullptr,
       0,
       {{Act::kRight}},
       [] { return IsDamageNumbersShown() ? 1 : 0; },
       0,
       0,
       kCursor},
      {"a click on btn_off03 hides the minimap from row 0",
       nullptr,
       0,
       {{Act::kClick, "btn_off03"}},
       [] { return IsMiniMapShown() ? 1 : 0; },
       0,
       2,
       {"CURSOR", "CURSOR"}},
      {"a click on the chosen switch changes nothing",
       nullptr,
       3,
       {{Act::kClick, "btn_on04"}},
       [] { return IsSubtitlesShown() ? 1 : 0; },
       1,
       3,
       kNone},
      {"auto-advance at 100 with right held stays 100",
       [] { SetMessageAuto(100); },
       5,
       {{Act::kHoldRight}},
       [] { return GetMessageAuto(); },
       100,
       5,
       kNone},
      {"the auto-advance bar at its right edge gives 100",
       nullptr,
       5,
       {{Act::kBarRight, "msgauto_bar"}},
       [] { return GetMessageAuto(); },
       100,
       5,
       kCursor},
      {"down from the reset row goes to row 0", nullptr, 6, {{Act::kDown}}, speed, 0, 0, kCursor},
      {"up from row 0 goes to the reset row", nullptr, 0, {{Act::kUp}}, speed, 0, 6, kCursor},
      {"decide off the reset row does nothing", speed_at(2), 4, {{Act::kDecide}}, speed, 2, 4, kNone},
      {"no to the reset changes nothing",
       speed_at(2),
       6,
       {{Act::kDecide}, {Act::kAnswerNo}},
       speed,
       2,
       6,
       {"DECIDE", "*"}},
      {"yes resets the message speed",
       speed_at(2),
       6,
       {{Act::kDecide}, {Act::kAnswerYes}},
       speed,
       0,
       6,
       {"DECIDE", "*"}},
      {"yes switches the HP gauge on",
       [] { SetHpGaugeShown(0); },
       6,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return IsHpGaugeShown() ? 1 : 0; },
       1,
       6,
       {"DECIDE", "*"}},
      {"yes clears the auto-advance",
       [] { SetMessageAuto(60); },
       6,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return GetMessageAuto(); },
       0,
       6,
       {"DECIDE", "*"}},
  };
  RunCases(&game_, 1, cases);
}

TEST_F(ConfigPagesTest, VideoPage) {
  const auto row = [] { return GetResolutionIndex(); };
  const auto mode = [] { return GetDisplayMode(); };
  // The resolution runs over ten rows, 0 to 9, and the mode over three, 0 to 2; both wrap at
  // either end. The reset cases start from 1 in both, as the defaults are row 5 and mode 0 and an
  // unchanged value would prove nothing.
  const std::vector<Case> cases = {
      {"right wraps the resolution from 9 to 0",
       [] { SetResolutionIndex(9); },
       0,
       {{Act::kRight}},
       row,
       0,
       0,
       kCursor},
      {"left wraps it from 0 to 9", [] { SetResolutionIndex(0); }, 0, {{Act::kLeft}}, row, 9, 0, kCursor},
      {"screen mode wraps right from borderless to window",
       [] { SetDisplayMode(2); },
       1,
       {{Act::kRight}},
       mode,
       0,
       1,
       kCursor},
      {"screen mode wraps left from window to borderless",
       [] { SetDisplayMode(0); },
       1,
       {{Act::kLeft}},
       mode,
       2,
       1,
       kCursor},
      {"a click on fullsc_border", nullptr, 1, {{Act::kClick, "fullsc_border"}}, mode, 2, 1, kCursor},
      {"yes resets the resolution to row 5",
       [] { SetResolutionIndex(1); },
       2,
       {{Act::kDecide}, {Act::kAnswerYes}},
       row,
       5,
       2,
       {"DECIDE", "*"}},
      {"and the mode to window",
       [] { SetDisplayMode(1); },
       2,
       {{Act::kDecide}, {Act::kAnswerYes}},
       mode,
       0,
       2,
       {"DECIDE", "*"}},
      {"down from the reset row goes to row 0", nullptr, 2, {{Act::kDown}}, mode, 0, 0, kCursor},
  };
  RunCases(&video_, 2, cases);
  EXPECT_FALSE(IsDisplayModeChangePending()) << "the page applies nothing itself";

  // An arrow click changes the resolution whatever row the cursor is on.
  ResetSystemSettings();
  // Row 4 lies inside the list, so the right arrow's step to 5 and the left arrow's step back to 4
  // are told apart from a wrap.
  SetResolutionIndex(4);
  ASSERT_NO_FATAL_FAILURE(Open(&video_, 2));
  PointAt("reso_rbutton");
  Step();
  ASSERT_EQ(video_.GetCursorRow(), 0) << "the hover moves the cursor";
  // The pointer stays on the arrow while the key moves the cursor to row 1. A resting pointer must
  // not pull the cursor back, or the click below could not be tried from another row.
  Tap(kKeyDown);
  ASSERT_EQ(video_.GetCursorRow(), 1);
  // The arrows loop once their in clips are over.
  for (int n = 0; n < kFrameLimit && !video_.GetRightArrow()->IsInLoopClip(); ++n) Step();
  // Drops the cues of the hover and the key, so that the single CURSOR expected below belongs to
  // the click.
  ClearCues();
  // Pressed where the pointer already rests. Moving it onto the arrow again would count as a hover
  // and take the cursor back to row 0 before the click.
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(GetResolutionIndex(), 5);
  EXPECT_EQ(video_.GetCursorRow(), 1);
  EXPECT_EQ(cues_, kCursor);
  EXPECT_TRUE(video_.GetRightArrow()->IsClipCurrent(cConfigUi_Cur_Kalvex::kClipPush));
  EXPECT_TRUE(video_.GetLeftArrow()->IsInLoopClip());
  // Going over to the other arrow is a new hover, so the cursor jumps from row 1 to 0 and has to
  // be moved down again before the second click.
  PointAt("reso_lbutton");
  Step();
  EXPECT_EQ(video_.GetCursorRow(), 0);
  Tap(kKeyDown);
  for (int n = 0; n < kFrameLimit && !video_.GetLeftArrow()->IsInLoopClip(); ++n) Step();
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(GetResolutionIndex(), 4);
  EXPECT_TRUE(video_.GetLeftArrow()->IsClipCurrent(cConfigUi_Cur_Kalvex::kClipPush));
  // Back to the loop after the push, and out on close.
  for (int n = 0; n < kFrameLimit && !video_.GetLeftArrow()->IsInLoopClip(); ++n) Step();
  EXPECT_TRUE(video_.GetLeftArrow()->IsInLoopClip());
  // The arrows follow the page: closing it sends them into their out clip from the loop they had
  // returned to.
  video_.ClosePage();
  EXPECT_TRUE(video_.GetLeftArrow()->IsClipCurrent(cConfigUi_Cur_Kalvex::kClipOut));
}

TEST_F(ConfigPagesTest, DevicePage) {
  const auto device = [] { return GetInputDevice(); };
  const auto on_pad = [] { SetInputDevice(1); };
  // Device 0 is the keyboard and 1 the pad. Only the click on the missing pad is answered with
  // ERROR; the key is ignored silently. on_pad writes the record directly, so those cases need no
  // pad connected, and RunCases disconnects the pad after each case so that kPadIn does not reach
  // the next one.
  const std::vector<Case> cases = {
      {"without a pad, right on the device row does nothing silently",
       nullptr,
       0,
       {{Act::kRight}},
       device,
       0,
       0,
       kNone},
      {"without a pad, a click on contoroll_pad plays ERROR",
       nullptr,
       0,
       {{Act::kClick, "contoroll_pad"}},
       device,
       0,
       0,
       {"ERROR"}},
      {"from the pad, left goes back to the keyboard", on_pad, 0, {{Act::kLeft}}, device, 0, 0, kCursor},
      {"a click on contoroll_key", on_pad, 0, {{Act::kClick, "contoroll_key"}}, device, 0, 0, kCursor},
      {"with a pad, a click on contoroll_pad chooses it",
       nullptr,
       0,
       {{Act::kPadIn}, {Act::kClick, "contoroll_pad"}},
       device,
       1,
       0,
       kCursor},
      {"yes resets to the keyboard",
       on_pad,
       1,
       {{Act::kDecide}, {Act::kAnswerYes}},
       device,
       0,
       1,
       {"DECIDE", "*"}},
      {"up from row 0 goes to the reset row", nullptr, 0, {{Act::kUp}}, device, 0, 1, kCursor},
  };
  // Choosing a device replaces the key table, so this table of cases depends on RunCases binding
  // the fixture's keys again before each of them.
  RunCases(&device_, 3, cases);
}

TEST_F(ConfigPagesTest, DevicePageAppliesTheBindingsOfTheChosenDevice) {
  // The record's keyboard set binds a key that the fixture does not; an
  // apply puts it into the key table, the pad's apply empties that.
  constexpr int32_t kMarker = qv::platform::kKeyM;
  // The marker has to be unbound at the start, otherwise finding it bound at the end would not
  // show that the page applied anything.
  ASSERT_FALSE(IsKeyBound(kMarker));
  ASSERT_NO_FATAL_FAILURE(Open(&device_, 3));
  // This goes into the keyboard's set while the page already stands on the keyboard. It takes a
  // change of device to bring it into the key table, which is why the test goes to the pad and
  // back.
  SetKeyBinding(19, 0, kMarker, kInputDeviceKeyboard);
  input_.pad_connected = true;
  // A frame for the input to notice the pad; without one, right on the device row does nothing.
  Step();
  Tap(kKeyGoRight);
  EXPECT_EQ(GetInputDevice(), 1);
  EXPECT_FALSE(IsKeyBound(kMarker)) << "the pad's bindings: every key cleared";
  // The keys are gone; the pointer goes back to the keyboard.
  PointAt("contoroll_key");
  Step();
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(GetInputDevice(), 0);
  EXPECT_TRUE(IsKeyBound(kMarker)) << "the keyboard's bindings from the record";
}

// The pages whose rows come later: cursor, reset row and question, and
// their reset meshes, within their rows whatever arrives.
TEST_F(ConfigPagesTest, EveryPageKeepsItsCursorWithinItsRows) {
  // The reset row is the last on each page: the sound page has 9 rows, so its reset row is 8, and
  // mesh 48 is the button that turns from grey to plain there.
  const struct {
    CConfigPageUi* page;
    int tab, rows, reset_mesh;
  } pages[] = {{&sound_, 0, 9, 48}, {&game_, 1, 7, 45},   {&video_, 2, 3, 15},  {&device_, 3, 2, 8},
               {&keys_, 4, 21, 25}, {&cheats_, 5, 7, 43}, {&voices_, 6, 12, 57}};
  // Every cheat unlocked, so that the cheat page's cursor passes over
  // none.
  std::vector<FlagRowPlan> flags;
  for (const char* name :
       {"CheatHenshin", "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe", "CheatSkill"}) {
    flags.push_back({kFlagBit, 2, name});
  }
  // Installed before the unlocks below and kept until the test ends, so the flags are there for
  // the whole loop over the pages.
  InstalledFlagTable cheat_flags(flags);
  for (int i = 0; i < kCheatCount; ++i) SetCheatUnlocked(i, 1);
  for (const auto& p : pages) {
    SCOPED_TRACE(p.tab);
    ASSERT_NO_FATAL_FAILURE(Open(p.page, p.tab));
    EXPECT_EQ(p.page->GetRowCount(), p.rows);
    EXPECT_EQ(p.page->GetMeshGroup(p.reset_mesh), 1) << "grey off the reset row";
    std::set<int> seen;
    // Two taps more than there are rows, to go past the wrap. On the sound page the eleven taps
    // visit 1 to 8, then 0, 1 and 2.
    for (int n = 0; n < p.rows + 2; ++n) {
      Tap(kKeyDown);
      seen.insert(p.page->GetCursorRow());
    }
    // The set is sorted, so its first and last entries are the lowest and highest row seen. With
    // exactly as many different rows as the page has, from 0 to the last, none was skipped and
    // none lay outside.
    EXPECT_EQ(static_cast<int>(seen.size()), p.rows);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), p.rows - 1);
    while (p.page->GetCursorRow() != p.rows - 1) Tap(kKeyUp);
    // Gives the page a frame on its reset row before the mesh group is read.
    Step();
    EXPECT_EQ(p.page->GetMeshGroup(p.reset_mesh), 0) << "plain on the reset row";
    // Nodes the layout has are found; the reset row's arrow node too
    // where the page names one.
    EXPECT_GE(p.page->GetSelectNode(0), 0);
    EXPECT_GE(p.page->GetCursorNode(0), 0);
    // On the reset row decide opens the question, and the page stays busy until it is answered.
    // "No" is enough here; what "yes" does is left to the tests of the single pages.
    Tap(kKeyDecide);
    EXPECT_TRUE(p.page->IsBusy());
    Answer(false);
    EXPECT_FALSE(p.page->IsBusy());
    p.page->ClosePage();
    p.page->Release();
  }
}

TEST_F(ConfigPagesTest, WindowFrameStretchesItsSharedModelOncePerLoad) {
  // Binding alone does the stretch. The page is not opened, so the rest positions are read with no
  // clip started.
  Bind(&sound_, 0);
  cConfigUi_Win_Kalvex* frame = sound_.GetWindowFrame();
  ModelInstance* model = frame->GetModel(0);
  ASSERT_NE(model, nullptr);
  // The mark is one for all frames, not one for each. SetUp clears it after loading the package;
  // with a mark left from an earlier load, the new model would stay unstretched.
  EXPECT_TRUE(cConfigUi_Win_Kalvex::IsFrameStretched());
  const auto rest_y = [&](int node) {
    Float4 rest{};
    EXPECT_TRUE(model->GetJointRest(&rest, frame->GetNode(node), nullptr));
    return rest.y;
  };
  const float base_y = kConfigWinCentre.y;
  const float half = kConfigWinHalf.y;
  // The top edge goes up by 12 and the bottom edge down by 12, so the frame grows by 24 in all,
  // while the main node moves up by 12.
  EXPECT_FLOAT_EQ(rest_y(cConfigUi_Win_Kalvex::kUp), base_y + half + 12.0f);
  EXPECT_FLOAT_EQ(rest_y(cConfigUi_Win_Kalvex::kDown), base_y - half - 12.0f);
  EXPECT_FLOAT_EQ(rest_y(cConfigUi_Win_Kalvex::kMain), base_y + 12.0f);
  // The other pages' frames share the model: no second stretch.
  Bind(&game_, 1);
  // Three pages have now bound the same model. Had each of them stretched it, the upper node would
  // stand 36 above its place and not 12.
  Bind(&video_, 2);
  EXPECT_FLOAT_EQ(rest_y(cConfigUi_Win_Kalvex::kUp), base_y + half + 12.0f);
  // A missing layout binds nothing and finds no node.
  cConfigUi_Win_Kalvex loose;
  loose.Init();
  loose.SetLayout(slot_, "NO_SUCH_LAYOUT");
  loose.SetLayout(nullptr, "CONF_WIN_KX");
  // Checked after both calls, the unknown name and the missing slot, so neither may leave a node
  // behind. The text "none" below is what a frame holds before it is given any help.
  for (int n = 0; n < cConfigUi_Win_Kalvex::kNodeCount; ++n) EXPECT_EQ(loose.GetNode(n), -1);
  EXPECT_STREQ(loose.GetText(), "none");
  loose.Release();
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The window frame's help text as the page draws it: at "font_00" raised
// by 12, at scale 0.6, white; nothing on the reset row, nothing for a text
// the table lacks.
TEST_F(ConfigPagesTest, WindowFrameDrawsTheHelpTextAboveItsFontNode) {
  ASSERT_NO_FATAL_FAILURE(Open(&game_, 1));
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  // Step collects glyphs into the same list, so it is emptied first and the result holds only what
  // this one Draw put there.
  const auto drawn = [&] {
    CaughtGlyphs().clear();
    game_.Draw(view, projection);
    return Shown();
  };
  const std::string help = GetGameText("KX_CONFIG_GAME_DMG", 0);
  ASSERT_EQ(drawn(), help);
  // A reference into the list that drawn() empties, so it may only be used before the next call of
  // drawn().
  const DrawnGlyph& first = CaughtGlyphs().front();
  // Layout coordinates start at the middle of the screen, at 480 by 272, with y going up, whereas
  // glyph positions count down from the top. So x is added and y subtracted, and the raise of 12
  // makes the top smaller.
  EXPECT_NEAR(first.left, 480.0f + kConfigWinFont.x, 1.0f);
  EXPECT_NEAR(first.top, 272.0f - (kConfigWinFont.y + 12.0f), 1.0f);
  // A glyph of the test font stands 16 high at scale 1.
  EXPECT_NEAR(first.bottom - first.top, 16.0f * 0.6f, 0.25f);
  EXPECT_FLOAT_EQ(first.alpha, 1.0f);

  while (game_.GetCursorRow() != game_.GetResetRow()) Tap(kKeyUp);
  EXPECT_EQ(drawn(), "") << "the reset row has no help";

  // Without its texts the page shows none, and runs on.
  ReleaseTextTables();
  // Set up again but with no table bound, so that a lookup runs and finds no text.
  InitTextTables();
  Tap(kKeyDown);
  ASSERT_EQ(game_.GetCursorRow(), 0);
  // A text that is not found gives null, unlike the empty string of the reset row. The Draw below
  // has to cope with it.
  EXPECT_EQ(game_.GetWindowFrame()->GetText(), nullptr);
  EXPECT_EQ(drawn(), "");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A page whose layout the package lacks, or bound to no name, finds no
// node: it still takes its input within its rows. Its window frame is the
// package's own, so the help text shows while a package is there.
TEST_F(ConfigPagesTest, PageWithoutItsLayoutRunsOnItsRows) {
  const struct {
    const char* layout;
    bool text;
  } cases[] = {{"NO_SUCH_LAYOUT", true}, {nullptr, false}};
  for (const auto& c : cases) {
    const char* layout = c.layout;
    SCOPED_TRACE(layout != nullptr ? layout : "no name");
    game_.Init();
    game_.SetLayout(slot_, layout);
    // A call without a slot after the real one must not undo it: in the first case the help text
    // is still expected below.
    game_.SetLayout(nullptr, "CONF_SEL_01_KX");
    EXPECT_EQ(game_.GetSelectNode(0), -1);
    EXPECT_EQ(game_.GetCursorNode(0), -1);
    // Open would insist on the loop clip, so the page is opened by hand here, and Step needs page_
    // to know which page to run.
    page_ = &game_;
    game_.OpenPage();
    Step();
    ClearCues();
    // From row 0 up wraps to the reset row, two downs go to 0 and then 1, and right switches the
    // HP gauge off: three moves and one change, hence four CURSOR cues.
    Tap(kKeyUp);
    EXPECT_EQ(game_.GetCursorRow(), game_.GetResetRow());
    Tap(kKeyDown);
    Tap(kKeyDown);
    Tap(kKeyGoRight);
    EXPECT_EQ(game_.GetCursorRow(), 1);
    EXPECT_FALSE(IsHpGaugeShown());
    EXPECT_EQ(cues_, (std::vector<std::string>{"CURSOR", "CURSOR", "CURSOR", "CURSOR"}));
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    CaughtGlyphs().clear();
    game_.Draw(view, projection);
    EXPECT_EQ(Shown(), c.text ? GetGameText("KX_CONFIG_GAME_HP", 0) : "");
    game_.ClosePage();
    game_.Release();
    // The second case needs the gauge on and the fixture's keys again. Without this it would start
    // with the gauge already off, and its press of right would not show the same change.
    ResetSystemSettings();
    ASSERT_NO_FATAL_FAILURE(BindKeys());
  }
}

}  // namespace
}  // namespace qv::test
