// The key-assignment, cheat and voice pages of the settings screen over the
// fixture "CONFIG" package (menu/config_pages_fixture.h): the key page
// with scripted keys, right button, wheel and pad, read back from the
// settings record and the input layer's key table; the cheat page over a
// flag table with its cheats' unlock flags; the voice page's rows and list.
#include "menu/config/config_key_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/settings.h"
#include "graphics/cat_objects.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "menu/config/config_cheat_voice_pages.h"
#include "menu/config/config_pages_fixture.h"
#include "menu/config/settings_screen.h"
#include "platform/window/input_devices.h"
#include "support/flag_table_rig.h"
#include "system/system_settings.h"

namespace qv::test {
namespace {

using qv::platform::kKeyE;
using qv::platform::kKeyL;
using qv::platform::kKeyMediaSelect;
using qv::platform::kKeyS;
using qv::platform::kKeyW;

// The device numbers as plain ints, passed to SetInputDevice and as the last argument of the
// record's GetKeyBinding and SetKeyBinding.
constexpr int kKeyboard = kInputDeviceKeyboard;
constexpr int kPad = kInputDevicePad;
using Page = cConfigUi_Keycon_Kalvex;

// Drives the key page through its states. A case calls OpenKeys first, then ToSlot to choose a
// slot, Listen to start the assignment, Press to give a key and AnswerDefault if the page asks.
// Results are read from the settings record, from the input layer through AppliedKey, and from the
// page itself.
class KeyPageTest : public ConfigPagesTest {
 protected:
  // The page open on the record's defaults, applied to the input layer
  // (the keys of the fixture are the defaults' for decide and the arrows).
  void OpenKeys() {
    // The record and the input layer outlive a case, so both are put back first. A case may have
    // moved the key for cancel or emptied an action, and the taps that follow depend on the
    // bindings applied here.
    ResetSystemSettings();
    ApplyInputBindings();
    // The screen's settings copy is taken right after the reset, so it holds the defaults. The
    // caution cases compare what is copied back with those defaults.
    SystemSettings copy{};
    CopySystemSettingsOut(&copy);
    SettingsScreen::Get()->SetSettingsCopyForTesting(copy);
    // A fatal assertion inside a helper only returns from that helper, so the wrapper is needed to
    // stop here when the page did not open.
    ASSERT_NO_FATAL_FAILURE(Open(&keys_, 4));
    // The pointer is parked and one frame run before the cues are cleared, so a case's cue list
    // begins with its own input.
    MoveCursorTo(1900.0f, 1060.0f);
    Step();
    ClearCues();
  }

  void ToSlot(int row, int column) {
    // Only down is tapped, so a row above the cursor is reached by wrapping past the last row. The
    // limit of two rounds makes a cursor that is stuck end in the assertion below and not in an
    // endless loop.
    for (int n = 0; n < 2 * Page::kRows && keys_.GetCursorRow() != row; ++n) Tap(kKeyDown);
    ASSERT_EQ(keys_.GetCursorRow(), row);
    // The column is 0 or 1, so one tap right has to be enough to reach the other one; the
    // assertion checks it.
    if (keys_.GetColumn() != column) Tap(kKeyGoRight);
    ASSERT_EQ(keys_.GetColumn(), column);
  }

  // Decide, released: the page listens.
  void Listen() {
    Tap(kKeyDecide);
    ASSERT_EQ(keys_.GetState(), Page::kListening);
    // The window's text is the visible sign of the listening state, so it is checked together with
    // the state.
    EXPECT_EQ(keys_.GetWindowFrame()->GetText(), std::string(GetGameText("KX_CONFIG_KEYCON_WAIT", 0)));
  }

  // A key down for a frame, then up; frames until the page settles or
  // asks.
  void Press(int32_t key) {
    // The key is down for exactly one frame, which is enough for the page to take it. After the
    // release the page may stay in kWaitAfter for a few frames; the loop ends early in kBrowsing
    // or kSwapQuestion and gives up after four frames.
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    for (int n = 0; n < 4 && keys_.GetState() == Page::kWaitAfter; ++n) Step();
  }

  // The message window's answer: yes is its default for the swap question,
  // no for the reset question.
  void AnswerDefault() {
    // Decide is tapped only once the window plays clip 1. The limit lets a window that never gets
    // there fail in the caller's checks instead of hanging the test.
    for (int n = 0; n < kFrameLimit && WindowOf(kMessageWinYesNo)->GetCurrentClip(0) != 1; ++n) Step();
    Tap(kKeyDecide);
    // Both conditions are needed: the message window can be closed while the page still has work
    // to do for the answer.
    for (int n = 0; n < kFrameLimit && (!IsMessageWinClosed() || keys_.IsBusy()); ++n) Step();
  }

  // Reads the input layer's table, not the record, so a case can tell a binding that was stored
  // from one that is in effect. The first argument is a page row, while GetKeyBinding takes an
  // action; the two numberings differ, as row 2 edits action 3 and row 3 edits action 2.
  static int32_t AppliedKey(int page_row, int slot) {
    int32_t table[kInputActionCount][kKeySlotCount];
    GetKeyBindings(table);
    return table[Page::kTable[page_row].input_action][slot];
  }
};

// One scripted case: the label for the failure trace, and a body that captures the fixture and
// makes its own checks.
struct KeyCase {
  const char* what;
  std::function<void()> run;
};

// Runs the assignment cases one after another on a single fixture, so each one relies on OpenKeys
// before it and on the clean-up after it to start from the defaults.
TEST_F(KeyPageTest, AssignsKeysAndPadInputs) {
  const std::vector<KeyCase> cases = {
      {"e Key into the second slot of row 0, free: bound and applied at once",
       [this] {
         ToSlot(0, 1);
         Listen();
         Press(kKeyE);
         EXPECT_EQ(keys_.GetState(), Page::kBrowsing) << "no question";
         // The record and the input layer are checked separately, since the page has to write the
         // first and apply it to the second without waiting for the screen to close.
         EXPECT_EQ(GetKeyBinding(0, 1, kKeyboard), kKeyE);
         EXPECT_EQ(AppliedKey(0, 1), kKeyE);
         // The first stick's up now follows E.
         input_.PressKey(kKeyE);
         Step();
         Float4 stick{};
         GetPadStick(&stick, 0, 0);
         input_.ReleaseKey(kKeyE);
         Step();
         // Up on the stick is negative y.
         EXPECT_LT(stick.y, 0.0f);
         // One cue for the move to the second column, one for the decide that starts listening and
         // one for the key that was bound. Holding E afterwards plays nothing.
         EXPECT_EQ(cues_, (std::vector<std::string>{"CURSOR", "DECIDE", "DECIDE"}));
       }},
      {"the key of the cursor's own slot asks, and yes leaves it as it was",
       [this] {
         ToSlot(0, 0);
         Listen();
         // W already sits in this slot, so the page finds it in use and asks, even though the
         // holder is the action being edited.
         Press(kKeyW);
         ASSERT_EQ(keys_.GetState(), Page::kSwapQuestion);
         // Entry 0 of the pending swap carries the pressed key's code, and entry 1 the action that
         // holds it now.
         EXPECT_EQ(keys_.GetPendingSwap(0).code, kKeyW);
         EXPECT_EQ(keys_.GetPendingSwap(1).action, 0);
         AnswerDefault();
         EXPECT_EQ(GetKeyBinding(0, 0, kKeyboard), kKeyW);
         // The second slot stays empty: answering yes must not leave W in both slots of the
         // action.
         EXPECT_EQ(GetKeyBinding(0, 1, kKeyboard), 0);
         // The pending code goes back to -1 once the question has been answered.
         EXPECT_EQ(keys_.GetPendingSwap(0).code, -1);
       }},
      {"another action's key into an empty second slot: that action loses it",
       [this] {
         ToSlot(0, 1);
         Listen();
         Press(kKeyS);  // the first slot of action 1 (row 1)
         ASSERT_EQ(keys_.GetState(), Page::kSwapQuestion);
         AnswerDefault();
         EXPECT_EQ(message_, GetGameText("KX_CONFIG_HELP_KEY_USED_ALREADY", 0));
         EXPECT_EQ(GetKeyBinding(0, 1, kKeyboard), kKeyS);
         // There is nothing to give in exchange, because the target slot was empty. Action 1 had S
         // as its only key, so it now has none in either slot, and that makes the keyboard's sets
         // invalid.
         EXPECT_EQ(GetKeyBinding(1, 0, kKeyboard), 0);
         EXPECT_EQ(AppliedKey(1, 0), 0);
         EXPECT_TRUE(Page::IsKeyboardInvalid());
         EXPECT_TRUE(Page::IsInvalid());
         // Until action 1 gets a key again.
         ToSlot(1, 0);
         Listen();
         // J is free, so this assignment needs no answer, and one key for action 1 is enough to
         // make the sets valid again.
         Press(qv::platform::kKeyJ);
         EXPECT_EQ(GetKeyBinding(1, 0, kKeyboard), qv::platform::kKeyJ);
         EXPECT_FALSE(Page::IsInvalid());
       }},
      {"while listening, the cancel key L is taken like any other",
       [this] {
         ToSlot(2, 1);
         Listen();
         // L normally cancels. If the page still acted on cancel here, this press would end the
         // listening and no question would come.
         Press(kKeyL);
         ASSERT_EQ(keys_.GetState(), Page::kSwapQuestion);
         EXPECT_EQ(keys_.GetPendingSwap(1).action, 14) << "the cancel action holds it";
         AnswerDefault();
         EXPECT_EQ(GetKeyBinding(3, 1, kKeyboard), kKeyL) << "row 2 edits action 3";
         // The cancel action is left without a key in the record. The reset in OpenKeys gives it
         // back before the next case.
         EXPECT_EQ(GetKeyBinding(14, 0, kKeyboard), 0);
       }},
      {"a right click cancels the listening and blocks the mouse for 3 frames",
       [this] {
         ToSlot(4, 0);
         Listen();
         // The cues of the cursor moves and of decide are dropped, so the list below holds only
         // what the right click played.
         ClearCues();
         // Button 1 is the right button. It is held for one frame and up for the next, and only
         // after that are the state and the block count read.
         input_.SetMouseButton(1, true);
         Step();
         input_.SetMouseButton(1, false);
         Step();
         EXPECT_EQ(keys_.GetState(), Page::kWaitAfter);
         EXPECT_EQ(GetMouseBlockFrames(), 3);
         EXPECT_EQ(cues_, (std::vector<std::string>{"CANCEL"}));
         Step();
         EXPECT_EQ(keys_.GetState(), Page::kBrowsing);
         // The cancelled slot keeps its default key.
         EXPECT_EQ(GetKeyBinding(4, 0, kKeyboard), DefaultKeyBinding(4));
       }},
      {"Mediaselect Key is never matched by the scan",
       [this] {
         ToSlot(0, 1);
         Listen();
         input_.PressKey(kKeyMediaSelect);
         // The key is held over several frames, so the check does not depend on which frame the
         // scan looks at it.
         for (int n = 0; n < 3; ++n) Step();
         EXPECT_EQ(keys_.GetState(), Page::kListening);
         input_.ReleaseKey(kKeyMediaSelect);
         Step();
         // The case ends with the page still listening, and the loop's ClosePage has to cope with
         // that state.
         EXPECT_EQ(GetKeyBinding(0, 1, kKeyboard), 0);
       }},
      {"the pad: id 12 bound, id 24 never",
       [this] {
         // Button A (id 12) made free: decide on Button 10 instead.
         SetKeyBinding(15, 0, 9, kPad);
         // The pad is connected and made the device in use before the bindings are applied. After
         // that the slot is chosen with the pointer and the left button, not with the scripted
         // keys.
         input_.pad_connected = true;
         SetInputDevice(kPad);
         ApplyInputBindings();
         Step();
         // The pointer chooses the second slot of row 0.
         PointAt("remap_R01");
         Step();
         input_.SetMouseButton(0, true);
         Step();
         input_.SetMouseButton(0, false);
         Step();
         Step();
         ASSERT_EQ(keys_.GetState(), Page::kListening);
         EXPECT_EQ(keys_.GetColumn(), 1);
         // Nothing held: the page keeps listening, binding nothing.
         for (int n = 0; n < 3; ++n) Step();
         EXPECT_EQ(keys_.GetState(), Page::kListening);
         // An empty pad slot holds kNoPadSource, not 0 as an empty keyboard slot does.
         EXPECT_EQ(GetKeyBinding(0, 1, kPad), kNoPadSource);
         input_.pad.buttons = qv::platform::kPadA;
         // The packet number goes up with each change of the scripted buttons, so the pad's state
         // counts as new.
         ++input_.pad.packet;
         Step();
         EXPECT_EQ(GetKeyBinding(0, 1, kPad), kPadSourceA);
         // The binding is made in the frame the button goes down, but the page waits while it is
         // held and returns to browsing only after the release. Otherwise the same press could act
         // again on the page.
         EXPECT_EQ(keys_.GetState(), Page::kWaitAfter);
         input_.pad.buttons = 0;
         ++input_.pad.packet;
         Step();
         EXPECT_EQ(keys_.GetState(), Page::kBrowsing);
         EXPECT_STREQ(keys_.GetSlotText(0, 1), "Button  1");
       }},
      {"the reset, answered yes, restores both devices' defaults and applies them",
       [this] {
         // Both devices get values that differ from the defaults, in first and second slots, so a
         // reset that missed a device or a slot would show.
         SetKeyBinding(0, 1, kKeyE, kKeyboard);
         SetKeyBinding(5, 0, kKeyMediaSelect, kKeyboard);
         SetKeyBinding(3, 0, 9, kPad);
         SetKeyBinding(3, 1, 8, kPad);
         // The changed keys are applied too; without this the input layer would hold the defaults
         // already and the last two checks would prove nothing.
         ApplyInputBindings();
         // Up from row 0 wraps to the reset row, the last one.
         Tap(kKeyUp);
         ASSERT_EQ(keys_.GetCursorRow(), Page::kResetRow);
         Tap(kKeyDecide);
         ASSERT_EQ(keys_.GetState(), Page::kResetQuestion);
         Answer(true);
         for (int a = 0; a < kSettingsActions; ++a) {
           EXPECT_EQ(GetKeyBinding(a, 0, kKeyboard), DefaultKeyBinding(a)) << a;
           EXPECT_EQ(GetKeyBinding(a, 1, kKeyboard), 0) << a;
           EXPECT_EQ(GetKeyBinding(a, 0, kPad), DefaultPadBinding(a)) << a;
           EXPECT_EQ(GetKeyBinding(a, 1, kPad), kNoPadSource) << a;
         }
         // The record alone is not enough: E has to be gone from the input layer as well.
         EXPECT_EQ(AppliedKey(0, 1), 0);
         EXPECT_EQ(AppliedKey(5, 0), DefaultKeyBinding(5));
       }},
      {"the pad in use with the keyboard's sets invalid: the caution, the copy back",
       [this] {
         // Action 6 loses its only key, which makes the keyboard's sets invalid while the pad is
         // the device in use.
         SetKeyBinding(6, 0, 0, kKeyboard);
         input_.pad_connected = true;
         SetInputDevice(kPad);
         Step();
         EXPECT_EQ(keys_.GetState(), Page::kCaution);
         // The keyboard is not in use here, and its sets are repaired in the frame the notice
         // opens. In the next case the pad's sets wait until the notice has closed.
         EXPECT_EQ(GetKeyBinding(6, 0, kKeyboard), DefaultKeyBinding(6)) << "copied back at once";
         // The fixture's keys still reach the window: nothing applied the pad.
         AnswerDefault();
         EXPECT_EQ(message_, GetGameText("KX_KEYCON_CAUTION", 0));
         EXPECT_EQ(keys_.GetState(), Page::kBrowsing);
         EXPECT_FALSE(Page::IsInvalid());
       }},
      {"a pad removed while its sets are invalid: the caution, the copy back on close",
       [this] {
         // The removal is scripted as its result: no pad connected, the keyboard in use, and one
         // action of the pad left without an input.
         SetKeyBinding(2, 0, kNoPadSource, kPad);
         SetInputDevice(kKeyboard);
         Step();
         EXPECT_EQ(keys_.GetState(), Page::kCaution);
         EXPECT_EQ(GetKeyBinding(2, 0, kPad), kNoPadSource) << "not before the notice closes";
         AnswerDefault();
         EXPECT_EQ(GetKeyBinding(2, 0, kPad), DefaultPadBinding(2));
         EXPECT_EQ(keys_.GetState(), Page::kBrowsing);
       }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenKeys());
    message_.clear();
    // An ASSERT inside the body returns from the lambda only, so the clean-up below still runs and
    // the next case starts as usual.
    c.run();
    keys_.ClosePage();
    keys_.Release();
    // OpenKeys does not touch the pad's state or the chosen device, so both are put back here for
    // the next case.
    input_.pad_connected = false;
    input_.pad = {};
    SetInputDevice(kKeyboard);
    ClearCues();
  }
}

TEST_F(KeyPageTest, ScrollsTheListWithTheCursor) {
  // The list has rows 0 to 19 with eight visible, so the top runs from 0 to 12, and row 20 is the
  // reset. Down from row 7 at top 0 needs top 1 to show row 8. The wheel keeps the position on
  // screen: from row 19 at top 12, position 7, it wraps to top 0 and row 7, and from row 2 at top
  // 0 it goes to top 12 and row 14.
  const struct {
    const char* what;
    std::vector<Action> before;
    Act act;
    int row, top;
  } cases[] = {
      {"row 7, top 0, down", {}, Act::kDown, 8, 1},
      {"row 19, top 12, down", {}, Act::kDown, 20, 12},
      {"row 20, down", {}, Act::kDown, 0, 0},
      {"row 0, top 0, up", {}, Act::kUp, 20, 0},
      {"row 20, up", {{Act::kUp}}, Act::kUp, 19, 12},
      {"the wheel down at top 12 returns to the start", {}, Act::kWheelToward, 7, 0},
      {"the wheel up at top 0 goes to the end", {}, Act::kWheelAway, 14, 12},
      {"the bar held at its bottom edge", {}, Act::kBarBottom, 12, 12},
      {"the wheel on the reset row keeps the cursor there", {{Act::kUp}}, Act::kWheelToward, 20, 1},
      {"the bar on the reset row keeps it there", {{Act::kUp}}, Act::kBarBottom, 20, 12},
  };
  // The number of down taps before each case, in the order of the table above. A case added there
  // needs its entry at the same place here.
  const int start_rows[] = {7, 19, 20, 0, 0, 19, 2, 0, 0, 0};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenKeys());
    for (int i = 0; i < start_rows[n]; ++i) Tap(kKeyDown);
    ++n;
    for (const Action& a : c.before) Run(a);
    Run({c.act});
    EXPECT_EQ(keys_.GetCursorRow(), c.row);
    EXPECT_EQ(keys_.GetTop(), c.top);
    // Whatever the list did, decide acts on a real row or asks the reset.
    Tap(kKeyDecide);
    EXPECT_EQ(keys_.GetState(), c.row == Page::kResetRow ? Page::kResetQuestion : Page::kListening);
    // The question is answered no, so it neither changes the record nor stays up into the next
    // case.
    if (keys_.GetState() == Page::kResetQuestion) Answer(false);
    keys_.ClosePage();
    keys_.Release();
  }
}

TEST_F(KeyPageTest, LabelsFollowTheListAndNamesStayInTheirTables) {
  ASSERT_NO_FATAL_FAILURE(OpenKeys());
  const CTexture* icons = GetCatTexture(slot_, kConfigKeyIconEntry, 0);
  ASSERT_NE(icons, nullptr);
  // Ten steps down put the cursor on row 10 as the last of eight visible rows, so the top is 10 -
  // 7 = 3.
  for (int i = 0; i < 10; ++i) Tap(kKeyDown);
  ASSERT_EQ(keys_.GetTop(), 3);
  CTexture* set = keys_.GetLabelSet();
  ASSERT_NE(set, nullptr);
  // The label slots do not run in list order. With top 3, slot 5 shows row 3 at position 0, slot 7
  // shows row 4 at position 1 and slot 8 shows row 10 at position 7.
  EXPECT_EQ(set->GetTexture(5), icons->GetTexture(3));
  EXPECT_EQ(set->GetTexture(8), icons->GetTexture(10));
  EXPECT_EQ(set->GetTexture(7), icons->GetTexture(4));

  // The names: visible position 0 is row 3 (action 2, "d Key").
  EXPECT_STREQ(keys_.GetSlotText(0, 0), "d Key");
  // An empty second slot is drawn as "NONE" too, the same text as a value without a name.
  EXPECT_STREQ(keys_.GetSlotText(0, 1), "NONE");
  // Values the tables lack draw "NONE".
  for (int32_t value : {static_cast<int32_t>(kKeyMediaSelect), 300, -3}) {
    SetKeyBinding(2, 1, value, kKeyboard);
    EXPECT_STREQ(keys_.GetSlotText(0, 1), "NONE") << value;
  }
  // The slot text is looked up for the device in use, so the pad's values need the pad chosen
  // first.
  SetInputDevice(kPad);
  for (int32_t value : {25, -1, 1000}) {
    SetKeyBinding(2, 1, value, kPad);
    EXPECT_STREQ(keys_.GetSlotText(0, 1), "NONE") << value;
  }
  SetInputDevice(kKeyboard);
  // The keyboard lookup answers null for a key it lacks and leaves "NONE" to the slot text, while
  // the pad lookup gives "NONE" itself for id 24.
  EXPECT_EQ(FindKeyboardKeyName(kKeyMediaSelect), nullptr);
  EXPECT_STREQ(FindKeyboardKeyName(qv::platform::kKeyMail), "Mail Key");
  EXPECT_STREQ(FindKeyboardKeyName(40), "\" Key");
  EXPECT_STREQ(FindPadInputName(24), "NONE");
  // Every row's defaults are the record's, and the row of each input-layer
  // action is its own.
  for (int row = 0; row < Page::kActions; ++row) {
    EXPECT_EQ(Page::kTable[row].default_key, DefaultKeyBinding(Page::kTable[row].action)) << row;
    EXPECT_EQ(Page::kTable[row].default_pad, DefaultPadBinding(Page::kTable[row].action)) << row;
    // RowOfInputAction has to be the inverse of the table. Two rows with the same input action
    // would make this fail for one of them.
    EXPECT_EQ(Page::RowOfInputAction(Page::kTable[row].input_action), row);
  }
  // An input action that no row edits gives -1.
  EXPECT_EQ(Page::RowOfInputAction(20), -1);
}

// ------------------------------------------------------------ cheat page

class CheatPageTest : public ConfigPagesTest {
 protected:
  // The flag table needs a row for each cheat's unlock flag, because the cases lock and unlock
  // cheats through that table.
  static std::vector<FlagRowPlan> CheatFlags() {
    std::vector<FlagRowPlan> rows;
    for (const char* name :
         {"CheatHenshin", "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe", "CheatSkill"}) {
      rows.push_back({kFlagBit, 2, name});
    }
    return rows;
  }
  // Builds a setup step and does not run it. It locks all cheats before it opens the listed ones,
  // so nothing is left from the case before. The list is captured by value, as the argument is
  // gone when the step runs.
  static std::function<void()> Unlocked(std::vector<int> cheats) {
    return [cheats] {
      for (int i = 0; i < kCheatCount; ++i) SetCheatUnlocked(i, 0);
      for (int i : cheats) SetCheatUnlocked(i, 1);
    };
  }
  // Built together with the test object, so the table is installed before SetUp runs.
  InstalledFlagTable flags_{CheatFlags()};
};

// Each case gives its setup, the start row, the script, a probe, the probe's expected value, the
// expected cursor row and the cues. Cheats are rows 0 to 5 and the reset is row 6; with 0 and 2
// unlocked, down goes 0, 2, 6 and back to 0.
TEST_F(CheatPageTest, PassesOverLockedCheats) {
  const auto cursor = [this] { return cheats_.GetCursorRow(); };
  const auto cheat0 = [] { return IsCheatEnabled(0) ? 1 : 0; };
  const std::vector<Case> cases = {
      {"0 and 2 unlocked: down from 0 goes to 2", Unlocked({0, 2}), 0, {{Act::kDown}}, cursor, 2, 2, kCursor},
      {"then to 6", Unlocked({0, 2}), 0, {{Act::kDown}, {Act::kDown}}, cursor, 6, 6, {"CURSOR", "CURSOR"}},
      {"then back to 0",
       Unlocked({0, 2}),
       0,
       {{Act::kDown}, {Act::kDown}, {Act::kDown}},
       cursor,
       0,
       0,
       {"CURSOR", "CURSOR", "CURSOR"}},
      {"up from 0 goes to 6", Unlocked({0, 2}), 0, {{Act::kUp}}, cursor, 6, 6, kCursor},
      {"0 locked, 1 unlocked: down from 6 goes to 1",
       Unlocked({1}),
       0,
       {{Act::kUp}, {Act::kDown}},
       cursor,
       1,
       1,
       {"CURSOR", "CURSOR"}},
      {"right on the locked start row changes nothing",
       Unlocked({1}),
       0,
       {{Act::kRight}},
       cheat0,
       0,
       0,
       kNone},
      {"a click on a locked cheat does nothing and plays nothing",
       Unlocked({1}),
       0,
       {{Act::kClick, "btn_on01"}},
       cheat0,
       0,
       0,
       kNone},
      {"a click on an unlocked cheat's on switches it",
       Unlocked({0}),
       0,
       {{Act::kClick, "btn_on01"}},
       cheat0,
       1,
       0,
       kCursor},
      {"right on an unlocked row switches it", Unlocked({0}), 0, {{Act::kRight}}, cheat0, 1, 0, kCursor},
      {"the reset turns every cheat off",
       [] {
         // Unlocked only returns the setup step, hence the second pair of parentheses that runs
         // it.
         Unlocked({0, 5})();
         SetCheatEnabled(0, 1);
         SetCheatEnabled(5, 1);
       },
       6,
       {{Act::kDecide}, {Act::kAnswerYes}},
       [] { return (IsCheatEnabled(0) ? 1 : 0) + (IsCheatEnabled(5) ? 1 : 0); },
       0,
       6,
       {"DECIDE", "*"}},
  };
  RunCases(&cheats_, 5, cases);
}

TEST_F(CheatPageTest, LockedCheatsShowThePlaceholderAndGreyMeshes) {
  // The locks are set before the page opens, so it is built with cheat 1 as the only unlocked one.
  Unlocked({1})();
  ASSERT_NO_FATAL_FAILURE(Open(&cheats_, 5));
  const CTexture* placeholder = GetCatTexture(slot_, kConfigCheatPlaceholderEntry, 0);
  const CTexture* own = GetCatTexture(slot_, kConfigPageLayouts[5], 0);
  ASSERT_NE(placeholder, nullptr);
  ASSERT_NE(own, nullptr);
  CTexture* set = cheats_.GetLabelSet();
  ASSERT_NE(set, nullptr);
  // Locked cheats 0 and 2 share the placeholder's first picture, while unlocked cheat 1 shows the
  // page's own picture at its own place.
  EXPECT_EQ(set->GetTexture(0), placeholder->GetTexture(0));
  EXPECT_EQ(set->GetTexture(1), own->GetTexture(1));
  EXPECT_EQ(set->GetTexture(2), placeholder->GetTexture(0));
  // Cheat i has its meshes at 7 + i and 13 + i. Cheat 0 is locked and has both in group 1; cheat 1
  // is unlocked and has 8 and 14 in group 0.
  EXPECT_EQ(cheats_.GetMeshGroup(7), 1);
  EXPECT_EQ(cheats_.GetMeshGroup(13), 1);
  EXPECT_EQ(cheats_.GetMeshGroup(8), 0);
  EXPECT_EQ(cheats_.GetMeshGroup(14), 0);
  // Its help text shows on the locked start row until the cursor moves.
  EXPECT_EQ(cheats_.GetWindowFrame()->GetText(), std::string(GetGameText("KX_CONFIG_CHEATS", 0)));
}

// ------------------------------------------------------------ voice page

TEST_F(ConfigPagesTest, VoicePageScrollsAndSwitches) {
  // Eleven voices with eight visible give tops 0 to 3, and row 11 is the reset. The wheel at top 3
  // on row 10, position 7, wraps to top 0 and row 7.
  const auto top = [this] { return voices_.GetTop(); };
  const auto voice2 = [] { return IsCharacterVoiceOn(2) ? 1 : 0; };
  const std::vector<Case> cases = {
      {"down from row 7 with top 0 scrolls to top 1", nullptr, 7, {{Act::kDown}}, top, 1, 8, kCursor},
      {"down from row 10 goes to row 11, top unchanged", nullptr, 10, {{Act::kDown}}, top, 3, 11, kCursor},
      {"down from 11 goes to row 0 with top 0", nullptr, 11, {{Act::kDown}}, top, 0, 0, kCursor},
      {"up from 11 sets top 3 and goes to row 10",
       nullptr,
       0,
       {{Act::kUp}, {Act::kUp}},
       top,
       3,
       10,
       {"CURSOR", "CURSOR"}},
      {"the wheel down at top 3 returns to top 0 at the same position",
       nullptr,
       10,
       {{Act::kWheelToward}},
       top,
       0,
       7,
       kCursor},
      {"the wheel up at top 0 goes to the end", nullptr, 2, {{Act::kWheelAway}}, top, 3, 5, kCursor},
      {"the bar at its bottom edge gives top 3", nullptr, 0, {{Act::kBarBottom}}, top, 3, 3, kCursor},
      {"the wheel on the reset row keeps the cursor there",
       nullptr,
       11,
       {{Act::kWheelToward}},
       top,
       0,
       11,
       kCursor},
      {"right on row 2 switches its voice off", nullptr, 2, {{Act::kRight}}, voice2, 0, 2, kCursor},
      {"a click on the off switch of position 2",
       nullptr,
       0,
       {{Act::kClick, "btn_off03"}},
       voice2,
       0,
       2,
       {"CURSOR", "CURSOR"}},
      {"the reset turns every voice on",
       [] { SetCharacterVoiceSwitch(2, 0); },
       11,
       {{Act::kDecide}, {Act::kAnswerYes}},
       voice2,
       1,
       11,
       {"DECIDE", "*"}},
  };
  RunCases(&voices_, 6, cases);

  // The names and windows of the visible rows follow the list.
  ResetSystemSettings();
  // Opened afresh on the defaults, since the last case left the cursor on the reset row.
  ASSERT_NO_FATAL_FAILURE(Open(&voices_, 6));
  for (int i = 0; i < 10; ++i) Tap(kKeyDown);
  // Row 10 is the last visible row, so the top is 10 - 7 = 3.
  ASSERT_EQ(voices_.GetTop(), 3);
  const CTexture* names = GetCatTexture(slot_, kConfigVoiceNameEntry, 0);
  const CTexture* windows = GetCatTexture(slot_, kConfigVoiceWindowEntry, 0);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(windows, nullptr);
  // Here the labels run in list order: slots 5 to 12 are the eight visible names, from row 3 up to
  // row 10. The windows follow from slot 13, again beginning with the top row.
  EXPECT_EQ(voices_.GetLabelSet()->GetTexture(5), names->GetTexture(3));
  EXPECT_EQ(voices_.GetLabelSet()->GetTexture(12), names->GetTexture(10));
  EXPECT_EQ(voices_.GetLabelSet()->GetTexture(13), windows->GetTexture(3));
  EXPECT_EQ(voices_.GetWindowFrame()->GetText(), std::string(GetGameText("KX_CONFIG_VOICE", 0)));
}

}  // namespace
}  // namespace qv::test
