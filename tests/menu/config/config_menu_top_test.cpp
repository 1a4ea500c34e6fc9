// The layer-style settings menu's pages driven directly, on the null
// device: the package of the config-layer writer, help, notice and button
// texts in tables 1 and 0, the cheat flags of a flag table, the scripted
// keyboard through the menu input snapshot, the message window for the
// notices and the sound front end with the system bank's cues collected.
// One table of cases: the settings before, the page and its script, and
// what the record, the page, the pictures, the texts and the sounds show
// after.
#include "menu/config/config_menu_top.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress/flag_store.h"
#include "game/settings.h"
#include "support/config_layer_writer.h"
#include "support/flag_table_rig.h"
#include "support/flag_table_writer.h"
#include "support/name_key.h"
#include "support/text_table_writer.h"
#include "system/system_settings.h"
#include "ui/message_window_fixture.h"
#include "ui/widgets/common_widgets.h"

namespace qv::test {
namespace {

// The name under which the area is reserved, its slot found and the package loaded; the three have
// to agree.
constexpr const char* kArea = "CONFIG_LAYER_TEST";
constexpr int32_t kKeyUp = qv::platform::kKeyUp;
constexpr int32_t kKeyDown = qv::platform::kKeyDown;

// The game texts, in the test font's letters; the place of a help text is
// told by its letters.
struct Text {
  // One game text. Entries with the same label are told apart by their place among the entries of
  // that label.
  const char* label;
  const char* text;
};
// The order matters. Root places 0 to 4 are "A" to "E", place 5 is the single CONFIG_HELP_LANG
// text "BA", and places 6 and 7 go on with "AA" and "AB". CONFIG_HELP_SHOW has only two texts, so
// the third display row finds none.
constexpr Text kGameTexts[] = {
    {"CONFIG_HELP", "A"},
    {"CONFIG_HELP", "B"},
    {"CONFIG_HELP", "C"},
    {"CONFIG_HELP", "D"},
    {"CONFIG_HELP", "E"},
    {"CONFIG_HELP", "AA"},
    {"CONFIG_HELP", "AB"},
    {"CONFIG_HELP_LANG", "BA"},
    {"CONFIG_HELP_SHOW", "CA"},
    {"CONFIG_HELP_SHOW", "CB"},
    {"CONFIG_NG_LANG_DEFAULT", "DEAD"},
    {"CONFIG_NG_LANG_CHANGE", "BEAD"},
};
// Names of buttons 0..3 only: button 4's is missing.
constexpr const char* kButtonNames[] = {"BA", "BB", "BC", "BD"};
// Sized by kCheatCount. The same names build the flag table in SetUp and again before each case.
constexpr const char* kCheatFlags[kCheatCount] = {"CheatHenshin", "CheatMuteki", "CheatTeppeki",
                                                  "CheatAtkKill", "CheatExe",    "CheatSkill"};

// The values index the key list in Press, so the two have to keep the same order.
enum class Key { kUp, kDown, kLeft, kRight, kDecide, kCancel };

// One case of the big table. With a null page nothing is opened and no opening frame is run, so
// the script must then be empty and the work is done in after.
struct Case {
  const char* what;
  // Runs after the record, the flags and the menu have been made new and before the page reads its
  // values, so the page sees what is set here.
  std::function<void()> before;  // the record and flags before the page reads them
  std::function<ConfigLayer*(CConfigMenuTop*)> page;
  std::vector<Key> script;
  // What holds once the page has read its values and been entered.
  std::function<void(CConfigMenuTop*)> while_open;
  std::function<void(CConfigMenuTop*)> after;
  // Cues of the opening frame are cleared before the script, so they do not belong in this list.
  std::vector<std::string> cues;  // the system cues the script played, in order
  bool check_cues = true;
};

// The x scale a node of the page's window carries.
float NodeScale(ConfigLayer* page, const char* node) {
  GeneralUIBase* window = page->GetWindow();
  ModelInstance* m = window != nullptr ? window->GetModel(0) : nullptr;
  if (m == nullptr) return -1.0f;
  const int bone = m->FindBone(node);
  const Matrix44* offset = bone >= 0 ? m->GetOffsetMatrix(bone) : nullptr;
  return offset != nullptr ? offset->r[0].x : -1.0f;
}

// A null line is read as an empty string, so a help text that is missing can be compared like the
// others.
std::string HelpLine() {
  const char* text = GetHelpWin()->GetText(1);
  return text != nullptr ? text : "";
}

// Sets up what a page needs to run without the rest of the game: texts, package, flag table, key
// bindings and a menu. Open brings up a page, Step runs one frame of it and Press sends one key.
class ConfigMenuTopTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    // A fatal failure in the base set-up only returns from that call, so it has to be checked
    // before the rest is built on it.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(BindUpDown());
    InitTextTables();
    std::vector<TextEntry> game;
    // The entries go in one by one, repeated labels included; their order decides the place of
    // each text.
    for (const Text& t : kGameTexts) game.push_back({NameKey(t.label), t.text});
    game_texts_ = BuildTextTable(game);
    // The table's bytes are held in a member, so the pointer given here stays good until TearDown
    // releases the text tables.
    ASSERT_TRUE(BindTextTable(kTextHelp, game_texts_.data(), static_cast<int32_t>(game_texts_.size())));
    std::vector<TextEntry> names;
    for (const char* n : kButtonNames) names.push_back({NameKey("KEY_CONFIG"), n});
    name_texts_ = BuildTextTable(names);
    ASSERT_TRUE(BindTextTable(kTextName, name_texts_.data(), static_cast<int32_t>(name_texts_.size())));

    // The area is reserved first, because the slot is then found under the same name and the
    // package loaded into it.
    ReserveUiArea(kArea);
    asset_.Init();
    ASSERT_TRUE(asset_.MakeBuff(1));
    slot_ = asset_.FindSlot(kArea);
    file_ = BuildConfigLayerPackage();
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(slot_, kArea, "config_layer.cat", file_));

    std::vector<FlagRowPlan> rows;
    for (const char* name : kCheatFlags) rows.push_back({kFlagBit, 2, name});
    // The flag table is in place before the menu is constructed and before a page asks which
    // cheats are unlocked.
    flags_.emplace(rows);
    ResetSystemSettings();
    CConfigMenuTop::Construct();
  }

  void TearDown() override {
    // Taken down in reverse: the windows go before the menu that owns the pages, and both before
    // the package they were opened from.
    ReleasePages();
    CConfigMenuTop::Destroy();
    flags_.reset();
    asset_.Release();
    ReleaseTextTables();
    ResetSystemSettings();
    // The help window is shared, so its line is emptied or it would show up in a later test.
    GetHelpWin()->SetText2(nullptr, 0.0f);
    MessageWinTest::TearDown();
  }

  // Up and down on top of the fixture's keys (an apply of the record's
  // bindings replaces them all).
  void BindUpDown() {
    // StartInputBindings wipes the whole table, so it has to come first; up and down would be lost
    // in the other order.
    StartInputBindings();
    for (const auto& b : {std::pair{2, kKeyUp}, std::pair{4, kKeyDown}}) {
      // The key goes into the first slot of the action, and 0 leaves the other slots empty.
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
  }
  void StartInputBindings() {
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    // Starting from an empty table keeps a key from also triggering an action that it had in the
    // record's bindings.
    SetKeyBindings(none);
    const std::pair<int, int32_t> bindings[] = {
        {3, kKeyGoRight}, {5, kKeyGoLeft}, {9, kKeyCancel}, {10, kKeyDecide}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
  }

  // The order of this list is relied on: the expected page numbers in the stack cases are given in
  // the same order.
  static std::vector<ConfigLayer*> Pages(CConfigMenuTop* top) {
    return {top->GetBase(),   top->GetVolume(),  top->GetVoice(), top->GetKey(),
            top->GetCamera(), top->GetVisible(), top->GetCheat(), top->GetLanguage()};
  }
  void ReleasePages() {
    // Called for all eight pages, including those a test never opened.
    for (ConfigLayer* page : Pages(CConfigMenuTop::Get())) page->ReleaseWindow();
  }

  // A fresh menu, as built at start-up.
  CConfigMenuTop* Fresh() {
    // The windows are released while their pages still exist. Pointers from the old menu, page_
    // included, are stale after the destroy until Open sets the page again.
    ReleasePages();
    CConfigMenuTop::Destroy();
    CConfigMenuTop::Construct();
    return CConfigMenuTop::Get();
  }

  // Opens the page directly and does not push it on the menu's stack. A test that needs it there,
  // to see it popped on close, pushes it itself.
  void Open(ConfigLayer* page) {
    page->Open(slot_);
    // The values are read before the page is entered, so a case's while_open already finds them.
    page->ReadSettings();
    page->Enter();
    // Step works on this page, so no frame may be run before the first Open.
    page_ = page;
  }

  // One frame as an owner would run the page, with the system task's
  // message window.
  void Step() {
    // The order is that of a real frame: devices, pointer and menu snapshot first, then the page
    // that reads them. A key pressed before Step is therefore seen by the page in the same frame.
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->HandleInput();
    page_->Update();
    page_->KeepRow();
    // The message window moves after the page, so a notice that the page opens in this frame is
    // already carried on here.
    MoveMessageWin();
    // Cleared before the draw, so the list holds this frame's glyphs only.
    CaughtGlyphs().clear();
    DrawMessageWin();
    // Kept only when something was drawn; the last notice can thus still be read after its window
    // has closed.
    if (!CaughtGlyphs().empty()) notice_ = Shown();
    CollectCues();
  }

  // A press costs two frames, one with the key down and one with it up. Without the second frame
  // the same key would not count as a new press the next time, and the slide cases count these
  // frames.
  void Press(Key key) {
    static constexpr int32_t kKeys[] = {kKeyUp, kKeyDown, kKeyGoLeft, kKeyGoRight, kKeyDecide, kKeyCancel};
    const int32_t k = kKeys[static_cast<int>(key)];
    input_.PressKey(k);
    Step();
    input_.ReleaseKey(k);
    Step();
  }

  // Frames until the message window has closed, answering its notice.
  void CloseNotice() {
    // A reset's apply puts the record's key bindings in place.
    ASSERT_NO_FATAL_FAILURE(BindUpDown());
    // Nothing runs if the window is closed already, so the loop over the cases can call this even
    // where no page was opened.
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) {
      // Decide is pressed at n = 10, 30, 50 and so on. The frames in between let the window open
      // and close, and a press that came too early is repeated.
      if (n % 20 == 10) {
        Press(Key::kDecide);
      } else {
        Step();
      }
    }
    ASSERT_TRUE(IsMessageWinClosed());
  }

  CCatAsset asset_;
  CatAssetInfo* slot_ = nullptr;
  std::vector<uint8_t> file_, game_texts_, name_texts_;
  // Optional so that the table can be taken out and installed anew between cases.
  std::optional<InstalledFlagTable> flags_;
  // Not owned: it points into the menu, which Fresh destroys.
  ConfigLayer* page_ = nullptr;
  std::string notice_;
};

// Runs the table of cases below, each on a new menu, a reset record and an emptied flag store.
TEST_F(ConfigMenuTopTest, ThePagesEditTheRecordByTheirRules) {
  using K = Key;
  const Case cases[] = {
      // ------------------------------------------------------------ stack
      {"four pages push, the fifth and a null page are refused, pop gives them back in reverse",
       nullptr,
       nullptr,
       {},
       nullptr,
       [](CConfigMenuTop* top) {
         ConfigLayerStack* stack = top->GetStack();
         // Popping an empty stack gives null and leaves the count at 0.
         EXPECT_EQ(stack->Pop(), nullptr);
         ConfigLayer* pages[] = {top->GetVolume(), top->GetVoice(), top->GetKey(), top->GetCamera()};
         // Null is refused with the stack empty here and with it full below, so the refusal does
         // not hang on the limit of four.
         EXPECT_FALSE(stack->Push(nullptr));
         for (ConfigLayer* p : pages) EXPECT_TRUE(stack->Push(p));
         EXPECT_FALSE(stack->Push(top->GetCheat()));
         EXPECT_FALSE(stack->Push(nullptr));
         EXPECT_EQ(stack->GetCount(), 4);
         // The refused pushes left no trace: the four pages come back last in, first out.
         for (int i = 3; i >= 0; --i) EXPECT_EQ(stack->Pop(), pages[i]);
         EXPECT_EQ(stack->Pop(), nullptr);
         EXPECT_EQ(stack->GetCount(), 0);
       },
       {}},
      {"every page holds the stack's address and its number",
       nullptr,
       nullptr,
       {},
       nullptr,
       [](CConfigMenuTop* top) {
         // In the order of Pages. The numbers are not unique: volume and camera share 5, key and
         // display share 7.
         const int numbers[] = {2, 5, 13, 7, 5, 7, 8, 3};
         std::vector<ConfigLayer*> pages = Pages(top);
         for (size_t i = 0; i < pages.size(); ++i) {
           EXPECT_EQ(pages[i]->GetPageNumber(), numbers[i]) << i;
           EXPECT_EQ(pages[i]->GetCursor(), 1) << i;
           EXPECT_EQ(pages[i]->GetPreviousRow(), 1) << i;
           // Each page is popped again by its own Close, so the stack never gets near its limit of
           // four although eight pages pass through.
           ASSERT_TRUE(top->GetStack()->Push(pages[i]));
           // A page closes by popping the stack it was given.
           pages[i]->Close(0);
           EXPECT_EQ(top->GetStack()->GetCount(), 0) << i;
         }
       },
       {},
       false},
      // ----------------------------------------------------------- volume
      {"volume: left at 0 stays 0 with no cue",
       [] { SetLegacyLevel0(0); },
       [](CConfigMenuTop* top) { return top->GetVolume(); },
       {K::kLeft},
       nullptr,
       [](CConfigMenuTop* top) {
         EXPECT_EQ(GetLegacyLevel0(), 0);
         // The gauge has to be exactly 0 at level 0, and no cue may sound, as nothing changed.
         EXPECT_EQ(NodeScale(top->GetVolume(), "j_gauge_00"), 0.0f);
       },
       {}},
      {"volume: each level clamps within 0..4 and its gauge is level / 4",
       [] {
         // Level 0 goes 3, 4 and stays; level 1 stays at 4 and then goes to 3; level 2 goes 1, 0
         // and stays. Raising level 0 plays CURSOR, lowering level 1 plays IMPROPER, and level 2
         // has no cue of its own. The two CURSOR2 are the row changes.
         SetLegacyLevel0(3);
         SetLegacyLevel1(4);
         SetLegacyLevel2(1);
       },
       [](CConfigMenuTop* top) { return top->GetVolume(); },
       {K::kRight, K::kRight, K::kDown, K::kRight, K::kLeft, K::kDown, K::kLeft, K::kLeft},
       nullptr,
       [](CConfigMenuTop* top) {
         EXPECT_EQ(GetLegacyLevel0(), 4);
         EXPECT_EQ(GetLegacyLevel1(), 3);
         EXPECT_EQ(GetLegacyLevel2(), 0);
         EXPECT_FLOAT_EQ(NodeScale(top->GetVolume(), "j_gauge_00"), 1.0f);
         // Level 3 of 4 is a scale of 0.75.
         EXPECT_FLOAT_EQ(NodeScale(top->GetVolume(), "j_gauge_01"), 0.75f);
         EXPECT_FLOAT_EQ(NodeScale(top->GetVolume(), "j_gauge_02"), 0.0f);
       },
       {"CURSOR", "CURSOR2", "IMPROPER", "CURSOR2"}},
      {"volume: cancel closes with clip 4",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetVolume(); },
       {K::kCancel},
       nullptr,
       [](CConfigMenuTop* top) {
         EXPECT_EQ(top->GetVolume()->GetWindow()->GetCurrentClip(0), 4);
         // The page was opened without a push, so closing it pops an empty stack, which must do no
         // harm to the count.
         EXPECT_EQ(top->GetStack()->GetCount(), 0);
       },
       {"WND_PAGE"}},
      // ----------------------------------------------------------- camera
      {"camera: an inversion of 1 wraps to 0 going right",
       [] { SetCameraInvertY(1); },
       [](CConfigMenuTop* top) { return top->GetCamera(); },
       {K::kRight},
       nullptr,
       [](CConfigMenuTop*) { EXPECT_FALSE(IsCameraInvertY()); },
       {"CURSOR"}},
      {"camera: speed 2 wraps to 0 going right, and its picture follows",
       [] { SetCameraSpeed(2); },
       [](CConfigMenuTop* top) { return top->GetCamera(); },
       {K::kDown, K::kDown, K::kRight},
       nullptr,
       [](CConfigMenuTop* top) {
         EXPECT_EQ(GetCameraSpeed(), 0);
         // These nodes are the shades over the choices: the chosen one has its shade at scale 0
         // and the others at 1. Speed 0 therefore uncovers slow and covers fast.
         EXPECT_EQ(NodeScale(top->GetCamera(), "j_sl_slow_s"), 0.0f);
         EXPECT_EQ(NodeScale(top->GetCamera(), "j_sl_fast_s"), 1.0f);
       },
       {"CURSOR2", "CURSOR2", "CURSOR"}},
      {"camera: speed 0 wraps to 2 going left",
       [] { SetCameraSpeed(0); },
       [](CConfigMenuTop* top) { return top->GetCamera(); },
       {K::kUp, K::kLeft},
       nullptr,
       [](CConfigMenuTop*) { EXPECT_EQ(GetCameraSpeed(), 2); },
       {"CURSOR2", "CURSOR"}},
      // ---------------------------------------------------------- display
      {"display: a shown switch reads as 0 and is written inverted",
       [] {
         // The page holds 0 for shown and 1 for hidden. Damage numbers start at 0 and go to 1, so
         // the record says hidden; the HP gauge starts at 1, wraps to 0 and becomes shown.
         SetDamageNumbersShown(1);
         SetHpGaugeShown(0);
       },
       [](CConfigMenuTop* top) { return top->GetVisible(); },
       {K::kRight, K::kDown, K::kRight},
       [](CConfigMenuTop* top) {
         EXPECT_EQ(top->GetVisible()->GetValue(0), 0);
         EXPECT_EQ(top->GetVisible()->GetValue(1), 1);
       },
       [](CConfigMenuTop*) {
         EXPECT_FALSE(IsDamageNumbersShown());
         EXPECT_TRUE(IsHpGaugeShown());
       },
       {"CURSOR", "CURSOR2", "CURSOR"}},
      {"display: the message speed wraps within 0..2",
       [] { SetMessageSpeed(2); },
       [](CConfigMenuTop* top) { return top->GetVisible(); },
       {K::kUp, K::kRight},
       nullptr,
       [](CConfigMenuTop* top) {
         // Up from the first row wraps to the last, the message speed, and right takes it from 2
         // back to 0.
         EXPECT_EQ(GetMessageSpeed(), 0);
         EXPECT_EQ(NodeScale(top->GetVisible(), "j_sl_slow_s"), 0.0f);
       },
       {"CURSOR2", "CURSOR"}},
      {"display: a speed outside 0..2 shows 0 and stays until the player changes it",
       [] { SetMessageSpeed(3); },
       [](CConfigMenuTop* top) { return top->GetVisible(); },
       {K::kRight},
       [](CConfigMenuTop* top) { EXPECT_EQ(top->GetVisible()->GetValue(4), 0); },
       [](CConfigMenuTop*) { EXPECT_EQ(GetMessageSpeed(), 3); },
       {"CURSOR"}},
      {"display: the help line follows the cursor",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetVisible(); },
       {K::kDown},
       nullptr,
       [](CConfigMenuTop*) { EXPECT_EQ(HelpLine(), "CB"); },
       {"CURSOR2"}},
      {"display: a help text the table lacks shows none",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetVisible(); },
       {K::kDown, K::kDown},
       nullptr,
       [](CConfigMenuTop*) { EXPECT_EQ(HelpLine(), ""); },
       {"CURSOR2", "CURSOR2"}},
      // ------------------------------------------------------------ cheat
      {"cheat: a locked cheat refuses with CANCEL2 and is never written back",
       [] {
         // Three kinds side by side: cheat 0 unlocked and on, cheat 1 locked but on in the record,
         // cheat 2 unlocked and off.
         SetCheatUnlocked(0, 1);
         SetCheatUnlocked(2, 1);
         SetCheatEnabled(0, 1);
         SetCheatEnabled(1, 1);  // locked, yet on in the record
       },
       [](CConfigMenuTop* top) { return top->GetCheat(); },
       {K::kDown, K::kRight, K::kDown, K::kLeft},
       [](CConfigMenuTop* top) {
         // An enabled cheat reads as 0 and a disabled one as 1, while a locked one gets kLocked
         // whatever the record says.
         EXPECT_EQ(top->GetCheat()->GetValue(0), 0);
         EXPECT_EQ(top->GetCheat()->GetValue(1), ConfigCheatLayer::kLocked);
         EXPECT_EQ(top->GetCheat()->GetValue(2), 1);
       },
       [](CConfigMenuTop* top) {
         EXPECT_EQ(top->GetCheat()->GetValue(1), ConfigCheatLayer::kLocked);
         EXPECT_TRUE(IsCheatEnabled(0));
         // The page's kLocked is no switch value. Changing cheat 2 writes the page's values back,
         // and this entry has to be passed over for the record to keep its on.
         EXPECT_TRUE(IsCheatEnabled(1));
         EXPECT_TRUE(IsCheatEnabled(2));
         for (int i = 3; i < kCheatCount; ++i) EXPECT_FALSE(IsCheatEnabled(i)) << i;
         // A locked cheat has no picture: its shades are left alone.
         EXPECT_EQ(NodeScale(top->GetCheat(), "j_sl_on_01_s"), 1.0f);
         EXPECT_EQ(NodeScale(top->GetCheat(), "j_sl_on_02_s"), 0.0f);
       },
       {"CURSOR2", "CANCEL2", "CURSOR2", "CURSOR"}},
      // ------------------------------------------------------------ voice
      {"voice: every voice is on while open; the changed switches are written at close",
       [] {
         // Two voices start off, so the close can show both outcomes: voice 3 is changed by the
         // script and voice 10 is not.
         SetCharacterVoiceSwitch(3, 0);
         SetCharacterVoiceSwitch(10, 0);
       },
       [](CConfigMenuTop* top) { return top->GetVoice(); },
       {K::kDecide, K::kRight, K::kRight, K::kRight, K::kDecide, K::kCancel},
       [](CConfigMenuTop*) {
         // The off switches of voices 3 and 10 are set aside while the page is open, and the
         // record answers on for the whole list.
         for (int i = 0; i < kVoiceRows; ++i) EXPECT_TRUE(IsCharacterVoiceOn(i)) << i;
       },
       [](CConfigMenuTop* top) {
         // The first decide turns voice 0 off, three steps right and the second decide turn voice
         // 3 on, and cancel writes them. Voice 10 was not touched, so it has its off switch back.
         for (int i = 0; i < kVoiceRows; ++i) EXPECT_EQ(IsCharacterVoiceOn(i), i != 0 && i != 10) << i;
         // Part r of the window belongs to row r, so voice 3 is part 4 and voice 0 is part 1. Part
         // 0 is the window itself, here with its closing clip.
         EXPECT_EQ(top->GetVoice()->GetWindow()->GetCurrentClip(4), ConfigVoiceLayer::kOnClip);
         EXPECT_EQ(top->GetVoice()->GetWindow()->GetCurrentClip(1), ConfigVoiceLayer::kOffClip);
         EXPECT_EQ(top->GetVoice()->GetWindow()->GetCurrentClip(0), 12);
       },
       {"COMPLETE", "CURSOR2", "CURSOR2", "CURSOR2", "COMPLETE", "WND_PAGE"}},
      {"voice: up and down keep the column",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetVoice(); },
       {K::kRight, K::kRight, K::kRight, K::kDown, K::kDown},
       nullptr,
       [](CConfigMenuTop* top) {
         // Column 3 has rows 4 and 8 only: down from 8 goes back to 4.
         EXPECT_EQ(top->GetVoice()->GetCursor(), 4);
       },
       {},
       false},
      // -------------------------------------------------------------- key
      {"key: a chosen button swaps with the action that held it; cancel writes the masks",
       [] {
         // Five different masks, so a swap can be traced: action 0 begins with 512 and chooses
         // 256, which action 2 holds.
         const int masks[] = {512, 1024, 256, 2048, 64};
         for (int i = 0; i < 5; ++i) SetPadButtonMask(i, masks[i]);
       },
       [](CConfigMenuTop* top) { return top->GetKey(); },
       {K::kDecide, K::kDown, K::kDown, K::kDecide, K::kCancel},
       [](CConfigMenuTop* top) {
         EXPECT_STREQ(top->GetKey()->ButtonName(0), "BA");
         // Button 4 has no name in the table: nothing to draw.
         EXPECT_EQ(top->GetKey()->ButtonName(4), nullptr);
       },
       [](CConfigMenuTop* top) {
         EXPECT_FALSE(top->GetKey()->IsSubWindowOpen());
         // Action 2 receives the 512 that action 0 gave up, so no button is held twice and none is
         // lost. The other three are written back as they were.
         const int want[] = {256, 1024, 512, 2048, 64};
         for (int i = 0; i < 5; ++i) EXPECT_EQ(GetPadButtonMask(i), want[i]) << i;
         EXPECT_EQ(top->GetStack()->GetCount(), 0);
       },
       {"DECIDE", "CURSOR2", "CURSOR2", "COMPLETE", "WND_PAGE"}},
      {"key: a mask that is no listed button shows none and is written back unchanged",
       [] { SetPadButtonMask(1, 0x12345); },
       [](CConfigMenuTop* top) { return top->GetKey(); },
       {K::kCancel},
       [](CConfigMenuTop* top) {
         // The mask matches none of the listed buttons, so its position is -1 and there is no name
         // to draw.
         EXPECT_EQ(top->GetKey()->ButtonPosition(1), -1);
         EXPECT_EQ(top->GetKey()->ButtonName(1), nullptr);
       },
       [](CConfigMenuTop*) {
         // The page keeps the mask itself and not just the position; writing back from a position
         // of -1 would lose the value.
         EXPECT_EQ(GetPadButtonMask(1), 0x12345);
         EXPECT_EQ(GetPadButtonMask(0), 512);
       },
       {"WND_PAGE"}},
      {"key: cancel in the sub-window closes it and keeps the masks",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetKey(); },
       {K::kDecide, K::kDown, K::kCancel},
       nullptr,
       [](CConfigMenuTop* top) {
         // One cancel closes the sub-window only. The cue is WND_CLOSE, not the WND_PAGE of a
         // closing page, and the step down in the list changed no mask.
         EXPECT_FALSE(top->GetKey()->IsSubWindowOpen());
         EXPECT_EQ(top->GetKey()->GetMask(0), 512);
         EXPECT_EQ(top->GetKey()->GetMask(1), 1024);
       },
       {"DECIDE", "CURSOR2", "WND_CLOSE"}},
      {"key: left or right on the option row flips the option byte",
       [] { SetPadOptionSwitch(0); },
       [](CConfigMenuTop* top) { return top->GetKey(); },
       {K::kUp, K::kRight},
       nullptr,
       [](CConfigMenuTop* top) {
         // Up from the first row wraps to the option row, and right flips the byte from 0 to 1.
         // Its shades show the on choice uncovered.
         EXPECT_EQ(GetPadOptionSwitch(), 1);
         EXPECT_EQ(NodeScale(top->GetKey(), "j_sl_on_s"), 0.0f);
         EXPECT_EQ(NodeScale(top->GetKey(), "j_sl_off_s"), 1.0f);
       },
       {"CURSOR2", "CURSOR"}},
      // ------------------------------------------------------------- root
      {"root: seven rows without an unlocked cheat; row r shows help place r - 1, the reset row place 7",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kDown, K::kDown, K::kDown, K::kDown, K::kDown},
       [](CConfigMenuTop* top) {
         // Checked before the first frame: the row count and the help line are ready as soon as
         // the page has been entered.
         EXPECT_EQ(top->GetBase()->GetRowCount(), 7);
         EXPECT_EQ(HelpLine(), "A");
       },
       [](CConfigMenuTop* top) {
         EXPECT_EQ(top->GetBase()->GetCursor(), 6);
         // Five steps down from row 1 give row 6, help place 5, which is the language page's own
         // text.
         EXPECT_EQ(HelpLine(), "BA");
         // With seven rows, row 7 is the reset and skips place 6, which belongs to the absent
         // cheat row. For ordinary rows the place is the row less one, as for row 3.
         EXPECT_EQ(top->GetBase()->HelpPlace(7), 7);
         EXPECT_EQ(top->GetBase()->HelpPlace(3), 2);
       },
       {},
       false},
      {"root: the reset row of seven shows help place 7",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kUp},
       nullptr,
       [](CConfigMenuTop* top) {
         // Up from row 1 wraps to the last row, which is 7 without an unlocked cheat.
         EXPECT_EQ(top->GetBase()->GetCursor(), 7);
         EXPECT_EQ(HelpLine(), "AB");
       },
       {"CURSOR2"}},
      {"root: eight rows with an unlocked cheat; row 7 is the cheats', row 8 the reset",
       [] { SetCheatUnlocked(4, 1); },
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kUp, K::kUp},
       [](CConfigMenuTop* top) { EXPECT_EQ(top->GetBase()->GetRowCount(), 8); },
       [](CConfigMenuTop* top) {
         // One unlocked cheat is enough for the eighth row. The first up wraps from 1 to 8 and the
         // second goes to 7, which now shows the cheats' text at place 6.
         EXPECT_EQ(top->GetBase()->GetCursor(), 7);
         EXPECT_EQ(HelpLine(), "AA");
         EXPECT_EQ(top->GetBase()->HelpPlace(8), 7);
       },
       {"CURSOR2", "CURSOR2"}},
      {"root: decide on a page row with no page in the table does nothing",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kDecide},
       nullptr,
       [](CConfigMenuTop* top) { EXPECT_EQ(top->GetStack()->GetCount(), 0); },
       {}},
      {"root: the reset restores the defaults and keeps the voice language under the refusal",
       [] {
         // Language, camera speed and level 0 are all moved off their defaults, so a value that is
         // kept differs from one that is restored.
         SetVoiceLanguage(1);
         SetCameraSpeed(0);
         SetLegacyLevel0(1);
         // The case's menu has been made new already at this point, so the refusal is set on the
         // menu that the page belongs to.
         CConfigMenuTop::Get()->SetLanguageRefusal(1);
       },
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kUp, K::kDecide},
       nullptr,
       [](CConfigMenuTop*) {
         EXPECT_EQ(GetVoiceLanguage(), 1);
         EXPECT_EQ(GetLegacyLevel0(), 4);
         // The notice has to be open still; the loop answers it after these checks.
         EXPECT_FALSE(IsMessageWinClosed());
       },
       {"CURSOR2", "MENU_CLOSE"},
       false},
      {"root: the reset without the refusal takes the default language and shows no notice",
       [] { SetVoiceLanguage(1); },
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kUp, K::kDecide},
       nullptr,
       [](CConfigMenuTop*) {
         // Without the refusal the language is reset like the rest, from 1 to 0.
         EXPECT_EQ(GetVoiceLanguage(), 0);
         EXPECT_TRUE(IsMessageWinClosed());
       },
       {"CURSOR2", "MENU_CLOSE"},
       false},
      {"root: the entry under the cursor slides out by 5 a frame to 20, the one it left back",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kDown, K::kDown},
       nullptr,
       [](CConfigMenuTop* top) {
         // Two frames on row 3; row 2 had two frames out and two back.
         EXPECT_EQ(top->GetBase()->GetSlide(3), 10);
         EXPECT_EQ(top->GetBase()->GetSlide(2), 0);
         // Row 1 was under the cursor in the opening frame and slid back when the cursor left; it
         // must stop at 0.
         EXPECT_EQ(top->GetBase()->GetSlide(1), 0);
       },
       {},
       false},
      {"root: the entry under the cursor stops at 20",
       nullptr,
       [](CConfigMenuTop* top) { return top->GetBase(); },
       {K::kLeft, K::kLeft, K::kLeft},
       nullptr,
       [](CConfigMenuTop* top) {
         // Three presses are six frames, and the opening frame makes seven. Seven steps of 5 would
         // be 35, so the limit of 20 is reached. Left does nothing on the root, which keeps the
         // cursor on row 1.
         EXPECT_EQ(top->GetBase()->GetSlide(1), 20);
         // Entry 8 can be asked for even while the page has seven rows, and has not moved.
         EXPECT_EQ(top->GetBase()->GetSlide(8), 0);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old pages go first; the record and the flags are then reset before anything new is read
    // from them.
    CConfigMenuTop* top = Fresh();
    ResetSystemSettings();
    // The store is emptied and the table installed again, so cheats that an earlier case unlocked
    // are locked here.
    ResetFlagStore();
    flags_.reset();
    std::vector<FlagRowPlan> rows;
    for (const char* name : kCheatFlags) rows.push_back({kFlagBit, 2, name});
    flags_.emplace(rows);
    // An earlier case may have applied the record's bindings, which replace the test's keys.
    ASSERT_NO_FATAL_FAILURE(BindUpDown());
    // Empties the line left by the previous case, so a help text found later was set by this one.
    GetHelpWin()->SetText2(nullptr, 0.0f);
    if (c.before) c.before();
    if (c.page) {
      Open(c.page(top));
      if (c.while_open) c.while_open(top);
      // One frame without input before the script. The slide cases count it.
      Step();
    }
    ClearCues();
    for (Key k : c.script) Press(k);
    if (c.check_cues) {
      EXPECT_EQ(cues_, c.cues);
    }
    // The checks come before the notice is answered: the answer needs decide presses and frames,
    // which would change the page's state.
    if (c.after) c.after(top);
    ASSERT_NO_FATAL_FAILURE(CloseNotice());
  }
}

// The case table checks only that a notice is open after this reset. Here its text is read, which
// takes frames for the window to open and draw.
TEST_F(ConfigMenuTopTest, TheRootsResetUnderTheRefusalShowsItsNotice) {
  SetVoiceLanguage(1);
  CConfigMenuTop* top = CConfigMenuTop::Get();
  top->SetLanguageRefusal(1);
  Open(top->GetBase());
  Step();
  Press(Key::kUp);
  Press(Key::kDecide);
  // Enough frames for the notice to open; notice_ keeps the last text that was drawn.
  for (int n = 0; n < 60; ++n) Step();
  EXPECT_EQ(notice_, "DEAD");
  EXPECT_EQ(GetVoiceLanguage(), 1);
  // While the notice is up the page takes no input.
  const int row = top->GetBase()->GetCursor();
  Press(Key::kDown);
  EXPECT_EQ(top->GetBase()->GetCursor(), row);
}

TEST_F(ConfigMenuTopTest, TheLanguagePageUnderTheRefusalShowsItsNoticeAndClosesAfterIt) {
  SetVoiceLanguage(0);
  CConfigMenuTop* top = CConfigMenuTop::Get();
  top->SetLanguageRefusal(1);
  // Pushed before it is opened, so the count shows whether the page has closed.
  ASSERT_TRUE(top->GetStack()->Push(top->GetLanguage()));
  Open(top->GetLanguage());
  for (int n = 0; n < 60; ++n) Step();
  EXPECT_EQ(notice_, "BEAD");
  // The notice is up and the page stays on the stack behind it; it must not close by itself before
  // the answer.
  EXPECT_EQ(top->GetStack()->GetCount(), 1);
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  // One more frame, in which the page can find the message window closed and close itself.
  Step();
  EXPECT_EQ(top->GetStack()->GetCount(), 0);
  // Clip 2 is this page's closing clip, and the refused language stays at 0.
  EXPECT_EQ(top->GetLanguage()->GetWindow()->GetCurrentClip(0), 2);
  EXPECT_EQ(GetVoiceLanguage(), 0);
}

// The ordinary way, without the refusal: a change is written to the record at once and the shades
// follow it.
TEST_F(ConfigMenuTopTest, TheLanguagePageTogglesTheVoiceLanguage) {
  SetVoiceLanguage(0);
  CConfigMenuTop* top = CConfigMenuTop::Get();
  Open(top->GetLanguage());
  Step();
  Press(Key::kRight);
  EXPECT_EQ(GetVoiceLanguage(), 1);
  // With the value 1 the Japanese choice has its shade at scale 0 and the English one is covered.
  EXPECT_EQ(NodeScale(top->GetLanguage(), "j_sl_japanese_00_s"), 0.0f);
  EXPECT_EQ(NodeScale(top->GetLanguage(), "j_sl_english_00_s"), 1.0f);
  // The opposite direction brings the value back to 0.
  Press(Key::kLeft);
  EXPECT_EQ(GetVoiceLanguage(), 0);
}

}  // namespace
}  // namespace qv::test
