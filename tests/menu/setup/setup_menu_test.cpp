// The set-up menu on the null device, over the set-up top writer's package
// and background loaded through the loader, the char-select package, its
// help texts, a text tutorial 7, scripted keys and mouse over the test
// data folder's rectangles (screen 4) and the sound front end's cues and
// voices. Recording pages stand in the four entries' places.
#include "menu/setup/setup_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "support/char_sel_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/setup_top_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/tutorial_writer.h"
#include "system/files/file_io.h"
#include "ui/menu_assets.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_loaders.h"
#include "ui/windows/tutorial_manager.h"

namespace qv::test {
namespace {

// These codes become menu keys only through SetActionKeys in SetUp, which binds them to actions 2
// and 4.
constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
constexpr int32_t kKeyDownward = qv::platform::kKeyDown;
// The number is also spelled out as "tuto07" in the package path, the UI table and the text label,
// so changing it here means changing those too.
constexpr int kTutorial = 7;
// Frames that see any clip of the menu through (ten-frame clips).
constexpr int kSettleFrames = 15;

// What a page was asked to do.
struct PageLog {
  // Plain call counters: a test either clears them first or compares them with an earlier copy.
  int init = 0, load = 0, bind = 0, release = 0, open = 0, move = 0, update = 0, draw = 0;
};

// A page that does nothing of its own: it counts the calls the menu passes on and stays open until
// a script raises `back`, which its next Move turns into the end state kMenuBack.
class RecordingPage : public CMenuChildBase {
 public:
  void Init() override { ++log.init; }
  void Release() override { ++log.release; }
  void Load() override { ++log.load; }
  void Bind() override { ++log.bind; }
  int Open() override {
    ++log.open;
    // The pages outlive a test and SetUp clears only their logs, so a `back` left raised earlier
    // would end the page on its first Move after opening.
    back = false;
    return CMenuChildBase::Open();
  }
  // The count goes up before `back` is looked at, so an unchanged count proves that the menu
  // withheld Move altogether.
  void Move() override {
    ++log.move;
    if (back) SetEndState(kMenuBack);
  }
  void Update(float) override { ++log.update; }
  void Draw() override { ++log.draw; }

  PageLog log;
  bool back = false;
};

// At namespace scope because a page function is a plain pointer and its lambda can't capture;
// state therefore carries over from test to test unless it is reset.
RecordingPage g_pages[CSetupMenuTop::kEntries];
// One lambda is written out per entry, since without a capture none can take its index from a
// loop. The order must match g_pages, because OpenedPage reports the index as the entry.
constexpr CSetupMenuTop::PageFn kRecordingPages[CSetupMenuTop::kEntries] = {
    []() -> CMenuChildBase* { return &g_pages[0]; }, []() -> CMenuChildBase* { return &g_pages[1]; },
    []() -> CMenuChildBase* { return &g_pages[2]; }, []() -> CMenuChildBase* { return &g_pages[3]; }};

// Looks the label up in the same list SetUp builds text table 1 from, so expectations follow the
// test data. An unknown label gives an empty string, not a failure.
const char* TextOf(const char* label) {
  for (const TestText& t : TestSetupTopTexts()) {
    if (std::string(t.label) == label) return t.text;
  }
  return "";
}

// A std::string can't be built from a null pointer; "(none)" keeps a missing text distinct from an
// empty one in the comparison.
std::string TextShown(const char* text) { return text != nullptr ? text : "(none)"; }

// Most acts are real input through the scripted keys and mouse; kPageBack instead sets a flag on
// the recording page.
enum class Act { kUp, kDown, kDecide, kCancel, kHelp, kMoveOnto, kClickHere, kMoveAndCancel, kPageBack };
struct Action {
  Act act;
  int entry = 0;
};
// Short names let a script read as a key sequence: {U, K} from entry 0 wraps to entry 3 and
// decides it.
constexpr Action U{Act::kUp}, D{Act::kDown}, K{Act::kDecide}, X{Act::kCancel}, Back{Act::kPageBack};
constexpr Action MoveOnto(int entry) { return {Act::kMoveOnto, entry}; }
constexpr Action ClickHere{Act::kClickHere};
constexpr Action MoveAndCancel(int entry) { return {Act::kMoveAndCancel, entry}; }

// Markers for the expected voice: kNoVoice is also what the test reads when nothing plays, while
// kSomeVoice is only an expectation and accepts whatever voice is playing.
constexpr int kNoVoice = -1;
constexpr int kSomeVoice = -2;

// Tests call Prepare, then usually OpenAndSettle, then play input with Run or Press. Step is the
// shared frame: it feeds input to the menu, runs it and gathers the cues that the expectations
// compare.
class SetupMenuTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before building on it.
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    ResetGameData(0);
    InitSaveSystem();
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildSetupTopPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/bg00.bin", BuildSetupBackgroundFile()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", BuildCharSelPackage()));
    TutorialPackagePlan tutorial;
    tutorial.number = kTutorial;
    tutorial.kind = 0;
    tutorial.count = 1;
    ASSERT_TRUE(WriteBytes(data_ + "/ui/tuto07.cat", BuildTutorialPackage(tutorial)));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI",
                            {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}},
                             FnmEntry{"SETUP_UI", "bg00", "", "bg00", "ui/bg00.bin", 0, {}},
                             FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}},
                             FnmEntry{"TUTORIAL", "tuto07", "", "tuto07", "ui/tuto07.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    // Kind 1 holds the menu's own help lines; kind 17 holds the texts for the tutorial and the
    // character choice.
    for (int kind : {1, 17}) {
      std::vector<TextEntry> entries;
      if (kind == 1) {
        for (const TestText& t : TestSetupTopTexts()) entries.push_back({NameKey(t.label), t.text});
      } else {
        entries.push_back({NameKey("tuto07"), "ACE"});
        entries.push_back({NameKey("Chara_Sel"), "BEAD"});
      }
      // The bytes are kept in a member, so they are still alive when TearDown calls
      // ReleaseTextTables.
      texts_[kind] = BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
    }
    const std::pair<int, int32_t> keys[] = {{2, kKeyUpward}, {4, kKeyDownward}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    // Otherwise the first opening outside a stage would start the tutorial and hold the list back.
    // Tests about the tutorial clear this mark again before Prepare.
    MarkTutorialSeen(kTutorial);

    for (RecordingPage& page : g_pages) page.log = PageLog{};
    CSetupMenuTop::SetEntryPages(kRecordingPages);
    CMenuCharSel::Construct();
    CSetupMenuTop::Construct(0);
    menu_ = GetSetupMenu();
  }

  // Undoes SetUp roughly backwards. The tutorial is closed first, while the input and windows it
  // is driven through still stand, and the menu is released before it is destroyed.
  void TearDown() override {
    CloseTutorial();
    // The pointer is still null if an assertion ended SetUp before the menu was constructed.
    if (menu_ != nullptr) menu_->Release();
    GetCharSelMenu()->Release();
    ReleaseTutorialPictureUi();
    GetTutorialPackageLoader()->Release();
    CSetupMenuTop::Destroy(0);
    CMenuCharSel::Destroy();
    CSetupMenuTop::SetEntryPages(nullptr);
    ReleaseTextTables();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    InitSaveSystem();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // The owner's start: Init, the stage's party when in a stage, Load,
  // the loads, Bind.
  void Prepare(bool in_stage) {
    menu_->Init();
    GetCharSelMenu()->Init();
    // This call is what makes the menu count as in a stage. It comes before Load because in a
    // stage no background file is to be loaded.
    if (in_stage) menu_->SetCharacters(0, 1, 1);
    menu_->Load();
    GetCharSelMenu()->Load();
    // Bind needs the loaded packages, so the queue is run until idle first; a negative result
    // fails the test here.
    ASSERT_GE(StepUntilIdle(), 0);
    menu_->Bind();
    GetCharSelMenu()->Bind();
    ASSERT_NE(menu_->GetLayer().GetRowModel(0), nullptr);
  }

  // Open, then frames until the list takes input.
  void OpenAndSettle() {
    // Parks the pointer at a fixed place and polls it once before Open, so that a position left by
    // an earlier case isn't taken for a move onto an entry.
    MoveCursorTo(1800.0f, 60.0f);
    Step();
    menu_->Open();
    // The limit keeps a menu that never gets there from hanging the run; the assertion after the
    // loop then reports it.
    for (int n = 0; n < kFrameLimit && menu_->GetStep() != CSetupMenuTop::kRunning; ++n) Step();
    ASSERT_EQ(menu_->GetStep(), CSetupMenuTop::kRunning);
    Steps(2);
    // Drops the sounds of the opening, so later cue lists hold only what the scripted input
    // caused.
    ClearCues();
  }

  // One frame as an owner runs the menu, then the system task's part.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    menu_->Move();
    // Read between Move and Update, the point at which an owner would look, so a closing menu can
    // be checked on the exact frame it turns inactive.
    active_after_move_ = menu_->GetActiveByte();
    menu_->Update(1.0f);
    menu_->Draw();
    GetHelpWin()->Move();
    MoveMessageWin();
    DrawMessageWin();
    // Last in the frame, so the cues raised by the menu and by the windows after it are all
    // gathered.
    CollectCues();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Takes two frames, one with the key down and one with it up, so that the next Press of the same
  // key counts as a new press.
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  // Relies on the test rectangles being listed in entry order.
  void MoveOntoEntry(int entry) { MoveCursorOnto(TestSetupTopRects()[static_cast<size_t>(entry)].name); }

  // Plays the actions one after another, each followed by kSettleFrames frames so that the clips
  // it started are over before the next one.
  void Run(const std::vector<Action>& script) {
    for (const Action& a : script) {
      switch (a.act) {
        case Act::kUp:
          Press(kKeyUpward);
          break;
        case Act::kDown:
          Press(kKeyDownward);
          break;
        case Act::kDecide:
          Press(kKeyDecide);
          break;
        case Act::kCancel:
          Press(kKeyCancel);
          break;
        case Act::kHelp:
          Press(kKeyNothing);
          break;
        case Act::kMoveOnto:
          MoveOntoEntry(a.entry);
          Step();
          break;
        case Act::kClickHere:
          // Where the pointer rests.
          input_.SetMouseButton(0, true);
          Step();
          input_.SetMouseButton(0, false);
          Step();
          break;
        case Act::kMoveAndCancel:
          MoveOntoEntry(a.entry);
          // No Step between the pointer move and the key, so the menu sees both in the same frame;
          // that is the conflict this act exists to create.
          input_.PressKey(kKeyCancel);
          Step();
          input_.ReleaseKey(kKeyCancel);
          Step();
          break;
        case Act::kPageBack:
          // The cursor stays on the entry whose page is open, so it also picks the page to send
          // back. The flag takes effect in the Step that follows.
          g_pages[menu_->GetCursor()].back = true;
          Step();
          break;
      }
      Steps(kSettleFrames);
    }
  }

  // Returns the first entry whose open count differs from the copy taken before the input, or -1
  // if none does.
  int OpenedPage(const PageLog (&before)[CSetupMenuTop::kEntries]) const {
    for (int e = 0; e < CSetupMenuTop::kEntries; ++e) {
      if (g_pages[e].log.open != before[e].open) return e;
    }
    return -1;
  }

  // Runs the tutorial manager directly rather than through the menu. Cancel is down on even rounds
  // and up on odd ones, giving a fresh press every second frame; after 400 rounds it gives up.
  void CloseTutorial() {
    for (int i = 0; i < 400 && !GetTutorialManager()->IsIdle(); ++i) {
      if (i % 2 == 0) {
        input_.PressKey(kKeyCancel);
      } else {
        input_.ReleaseKey(kKeyCancel);
      }
      Frame();
      GetTutorialManager()->Move();
    }
    // The loop can end on an even round with the key still down, which would leak into whatever
    // runs next.
    input_.ReleaseKey(kKeyCancel);
  }

  TempFolder folder_;
  ScopedUserDataHome home_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::vector<uint8_t> texts_[kTextKindCount];
  CSetupMenuTop* menu_ = nullptr;
  uint8_t active_after_move_ = 0;
};

// ------------------------------------------------------------ the list

TEST_F(SetupMenuTest, EntryListCursorCharacterChoiceAndPages) {
  // `before` brings the menu to the starting point and isn't judged; only the effects of `input`
  // are compared. In the rows, step 0 is closed, 2 the running list and 3 an open page, which goes
  // with phase 1.
  struct Case {
    const char* what;
    bool in_stage;
    std::vector<Action> before;
    std::vector<Action> input;
    int cursor, step, sub_step, phase;
    int opened;  // the entry whose page opened with the input, -1 none
    std::vector<std::string> cues;
    int voice;  // kNoVoice, kSomeVoice or the voice cue
    uint8_t active;
    bool click_masked;
    // Null when the menu ends up closed; the help texts are then not compared.
    const char* upper;
    const char* lower;
  };
  // U0 is the upper line while the list is shown, U1 while a character is being asked for
  // (sub-step 1).
  const char* U0 = "HELP_TEXT_SETUP_TOP_U0";
  const char* U1 = "HELP_TEXT_SETUP_TOP_U1";
  // Example: after {U, K} the cursor is on 3 with page 3 open. Back returns to the list with the
  // cursor still on 3 but the lower help line of entry 0; a further U moves to 2 and shows entry
  // 2's line again. Outside a stage entries 0 to 2 ask for a character before their page opens,
  // entry 3 doesn't.
  const Case cases[] = {
      {"up on entry 0 wraps to entry 3",
       false,
       {},
       {U},
       3,
       2,
       0,
       0,
       -1,
       {"CURSOR"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D3"},
      {"down on entry 3 wraps to entry 0",
       false,
       {U},
       {D},
       0,
       2,
       0,
       0,
       -1,
       {"CURSOR"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D0"},
      {"down moves one entry",
       false,
       {},
       {D},
       1,
       2,
       0,
       0,
       -1,
       {"CURSOR"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D1"},
      {"deciding entry 3 opens the medal collection at once",
       false,
       {U},
       {K},
       3,
       3,
       0,
       1,
       3,
       {"DECIDE", "CURSOR"},
       kSomeVoice,
       1,
       false,
       U0,
       "HELP_TEXT_SETUP_TOP_D3"},
      {"deciding entry 1 asks for a character",
       false,
       {D},
       {K},
       1,
       2,
       1,
       0,
       -1,
       {"DECIDE", "CURSOR"},
       kSomeVoice,
       1,
       true,
       U1,
       "HELP_TEXT_SETUP_TOP_D1"},
      {"deciding entry 0 asks for a character",
       false,
       {},
       {K},
       0,
       2,
       1,
       0,
       -1,
       {"DECIDE", "CURSOR"},
       kSomeVoice,
       1,
       true,
       U1,
       "HELP_TEXT_SETUP_TOP_D0"},
      {"cancel at the character goes back to the list on the same entry",
       false,
       {D, D, K},
       {X},
       2,
       2,
       0,
       0,
       -1,
       {"CANCEL"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D2"},
      {"deciding the character opens the entry's page with its voice",
       false,
       {D, K},
       {K},
       1,
       3,
       1,
       1,
       1,
       {"DECIDE"},
       LineCue(0, 4),
       1,
       true,
       U1,
       "HELP_TEXT_SETUP_TOP_D1"},
      {"a click on entry 2 decides entry 1, the cursor's",
       false,
       {MoveOnto(2), U},
       {ClickHere},
       1,
       2,
       1,
       0,
       -1,
       {"DECIDE", "CURSOR"},
       kSomeVoice,
       1,
       true,
       U1,
       "HELP_TEXT_SETUP_TOP_D1"},
      {"a pointer move onto an entry moves the cursor",
       false,
       {},
       {MoveOnto(2)},
       2,
       2,
       0,
       0,
       -1,
       {"CURSOR"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D2"},
      {"a pointer move with cancel leaves the cursor and closes",
       false,
       {},
       {MoveAndCancel(2)},
       0,
       0,
       0,
       0,
       -1,
       {"CANCEL"},
       kNoVoice,
       0,
       false,
       nullptr,
       nullptr},
      {"cancel at the list closes the menu",
       false,
       {D},
       {X},
       1,
       0,
       0,
       0,
       -1,
       {"CANCEL"},
       kNoVoice,
       0,
       false,
       nullptr,
       nullptr},
      {"a page's back returns to the list with entry 0's help",
       false,
       {U, K},
       {Back},
       3,
       2,
       0,
       0,
       -1,
       {"WND_OPEN"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D0"},
      {"after a page the cursor's move shows its own help",
       false,
       {U, K, Back},
       {U},
       2,
       2,
       0,
       0,
       -1,
       {"CURSOR"},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D2"},
      {"in a stage entry 0 opens at once without a voice",
       true,
       {},
       {K},
       0,
       3,
       0,
       1,
       0,
       {"DECIDE", "CURSOR"},
       kNoVoice,
       1,
       false,
       U0,
       "HELP_TEXT_SETUP_TOP_D0"},
      {"in a stage entry 2 opens at once",
       true,
       {D, D},
       {K},
       2,
       3,
       0,
       1,
       2,
       {"DECIDE", "CURSOR"},
       kNoVoice,
       1,
       false,
       U0,
       "HELP_TEXT_SETUP_TOP_D2"},
      {"in a stage the help button starts no tutorial",
       true,
       {},
       {{Act::kHelp}},
       0,
       2,
       0,
       0,
       -1,
       {},
       kNoVoice,
       1,
       true,
       U0,
       "HELP_TEXT_SETUP_TOP_D0"},
  };
  // All cases share one constructed menu, so each goes through the whole cycle from Init to
  // Release.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Prepare(c.in_stage));
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    Run(c.before);
    ClearCues();
    // Deciding an entry in `before` may have started a voice. It is stopped and the engine updated
    // once, so that a voice found afterwards belongs to `input`.
    StopCurrentVoice();
    SoundEngineUpdate();
    // The page logs add up over the cases, so an opening shows only as a difference from this
    // copy.
    PageLog before[CSetupMenuTop::kEntries];
    for (int e = 0; e < CSetupMenuTop::kEntries; ++e) before[e] = g_pages[e].log;
    Run(c.input);

    EXPECT_EQ(menu_->GetCursor(), c.cursor);
    EXPECT_EQ(menu_->GetStep(), c.step);
    EXPECT_EQ(menu_->GetSubStep(), c.sub_step);
    EXPECT_EQ(menu_->GetPhase(), c.phase);
    EXPECT_EQ(OpenedPage(before), c.opened);
    EXPECT_EQ(cues_, c.cues);
    // The cue is asked for only while a voice plays; silence reads as kNoVoice.
    const int voice = IsCurrentVoicePlaying() ? VoiceCue() : kNoVoice;
    if (c.voice == kSomeVoice) {
      EXPECT_NE(voice, kNoVoice);
    } else {
      EXPECT_EQ(voice, c.voice);
    }
    EXPECT_EQ(menu_->GetActiveByte(), c.active);
    EXPECT_EQ(menu_->IsActive(), c.active != 0);
    EXPECT_EQ(IsPointerClickMasked() != 0, c.click_masked);
    EXPECT_TRUE(GetTutorialManager()->IsIdle());
    if (c.upper != nullptr) {
      EXPECT_EQ(TextShown(GetHelpWin()->GetText(0)), TextOf(c.upper));
      EXPECT_EQ(TextShown(GetHelpWin()->GetText(1)), TextOf(c.lower));
    }
    menu_->Release();
    // Many cases end with clicks masked, and the next one must not inherit that.
    SetPointerClickMasked(0);
  }
}

// Cancel at the list: the menu stays active until row 0's closing clips
// have ended, and the owner reads 0 on the very frame they end.
TEST_F(SetupMenuTest, CancelClosesOnlyOnceRowZerosClosingClipsHaveEnded) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
  input_.PressKey(kKeyCancel);
  // Not Press, whose second frame would already be part of the closing; here the loop below counts
  // from the first frame after the key.
  Step();
  input_.ReleaseKey(kKeyCancel);
  ASSERT_EQ(menu_->GetStep(), CSetupMenuTop::kClosing);
  ModelInstance* list = menu_->GetLayer().GetRowModel(0);
  ASSERT_NE(list, nullptr);
  int frames = 0;
  for (; frames < kFrameLimit && menu_->GetStep() == CSetupMenuTop::kClosing; ++frames) {
    // Sampled before the Step because Move runs ahead of Update within it: clips that end in one
    // frame's Update are first noticed by the next frame's Move.
    const bool ended_before = list->IsMotionFinished(0) && list->IsMatAnimFinished();
    Step();
    if (menu_->GetStep() == CSetupMenuTop::kClosing) {
      EXPECT_EQ(active_after_move_, 1);
    } else {
      EXPECT_TRUE(ended_before) << "closed before the clips ended";
      EXPECT_EQ(active_after_move_, 0) << "the owner reads 0 on the closing frame";
    }
  }
  EXPECT_EQ(menu_->GetStep(), CSetupMenuTop::kClosed);
  // Ten-frame clips: the closing takes that long, not one frame.
  EXPECT_GE(frames, kSetupTopClipFrames - 2);
  // Closing alone doesn't end this; it turns false only after Release, as the lifetime test
  // checks.
  EXPECT_TRUE(menu_->DrawsTutorial());
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

// ------------------------------------------------------------ tutorial

TEST_F(SetupMenuTest, TheFirstOpeningStartsTutorialSevenAndTheListWaitsForIt) {
  // The record is indexed from 0 and tutorials are numbered from 1, so tutorial 7 is element 6.
  GetTutorialSeenRecord()[kTutorial - 1] = 0;
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  menu_->Open();
  // OpenAndSettle isn't used, as the tutorial is to be caught as soon as it starts, within 40
  // frames.
  for (int n = 0; n < 40 && GetTutorialManager()->IsIdle(); ++n) Step();
  ASSERT_FALSE(GetTutorialManager()->IsIdle());
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kTutorial);
  // While it shows, the list takes nothing.
  Press(kKeyDownward);
  // Had the list been listening, two presses would have left the cursor on 2, so 0 shows that both
  // were ignored.
  Press(kKeyDownward);
  EXPECT_EQ(menu_->GetCursor(), 0);
  EXPECT_EQ(menu_->GetSubStep(), 0);
  EXPECT_EQ(menu_->GetActiveByte(), 1);
}

// The same unseen mark as in the test before, but in a stage. Twenty extra frames give a late
// start time to show, and the key press proves the list is taking input.
TEST_F(SetupMenuTest, InAStageAnUnseenTutorialNeverStarts) {
  GetTutorialSeenRecord()[kTutorial - 1] = 0;
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
  Steps(20);
  EXPECT_TRUE(GetTutorialManager()->IsIdle());
  Press(kKeyDownward);
  EXPECT_EQ(menu_->GetCursor(), 1);
}

TEST_F(SetupMenuTest, ARunningPageGetsNoInputWhileATutorialShows) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
  // Entry 3 opens its page without the character choice, the shortest way to a running page
  // outside a stage.
  Run({U, K});
  ASSERT_EQ(menu_->GetPhase(), 1);
  const int moves = g_pages[3].log.move;
  // Started by hand, since the menu itself has no reason to start a tutorial already marked as
  // seen.
  GetTutorialManager()->Start(kTutorial);
  ASSERT_FALSE(GetTutorialManager()->IsIdle());
  Steps(5);
  EXPECT_EQ(g_pages[3].log.move, moves);
  // The page's back is not seen either while the tutorial runs.
  g_pages[3].back = true;
  // The page reports its end from its own Move, so as long as Move is withheld the raised flag
  // can't reach the menu.
  Steps(3);
  EXPECT_EQ(menu_->GetPhase(), 1);
}

// ------------------------------------------------------------ lifetime

TEST_F(SetupMenuTest, LifetimeStepsReachTheFourPagesAndTheBackgroundOnlyOutsideAStage) {
  struct Case {
    const char* what;
    bool in_stage;
    bool background;
  };
  const Case cases[] = {{"outside a stage", false, true}, {"in a stage", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so that the counts below can be exactly 1.
    for (RecordingPage& page : g_pages) page.log = PageLog{};
    ASSERT_NO_FATAL_FAILURE(Prepare(c.in_stage));
    EXPECT_EQ(menu_->IsInStage(), c.in_stage);
    EXPECT_TRUE(menu_->DrawsTutorial());
    EXPECT_EQ(menu_->GetBackground().GetFile() != nullptr, c.background);
    EXPECT_EQ(menu_->GetBackground().GetTexture().GetCount(), c.background ? 1 : 0);
    for (const RecordingPage& page : g_pages) {
      EXPECT_EQ(page.log.init, 1);
      EXPECT_EQ(page.log.load, 1);
      EXPECT_EQ(page.log.bind, 1);
    }
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    for (int e = 0; e < CSetupMenuTop::kEntries; ++e) EXPECT_GE(menu_->GetCursorNode(e), 0);
    menu_->Release();
    // Checked before TearDown, which releases the menu a second time.
    for (const RecordingPage& page : g_pages) EXPECT_EQ(page.log.release, 1);
    EXPECT_EQ(menu_->GetActiveByte(), 0);
    EXPECT_FALSE(menu_->DrawsTutorial());
    EXPECT_EQ(menu_->GetBackground().GetFile(), nullptr);
    SetPointerClickMasked(0);
  }
}

// A page not built counts as having come back: the menu never sits in
// phase 1 with nothing to run.
TEST_F(SetupMenuTest, AnEntryWithoutAPageComesBackToTheList) {
  // Replaces the recording pages set up by the fixture, before Prepare so that Init, Load and Bind
  // already run with empty entries.
  const CSetupMenuTop::PageFn none[CSetupMenuTop::kEntries] = {nullptr, nullptr, nullptr, nullptr};
  CSetupMenuTop::SetEntryPages(none);
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
  Run({U, K});
  Steps(kSettleFrames);
  EXPECT_EQ(menu_->GetPhase(), 0);
  EXPECT_EQ(menu_->GetStep(), CSetupMenuTop::kRunning);
  EXPECT_EQ(menu_->GetRunningPage(), nullptr);
  // Cancel closes the menu only if the list is really taking input again, which the step value
  // alone wouldn't show.
  Press(kKeyCancel);
  Steps(kSettleFrames);
  EXPECT_EQ(menu_->GetActiveByte(), 0);
}

// A closed menu neither moves nor draws; SetCharacters keeps the party's
// id-name hashes.
TEST_F(SetupMenuTest, AClosedMenuDoesNothingAndTheStageHandsItThePartysHashes) {
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  EXPECT_EQ(menu_->GetPartyHash(0), GetCharacterIdName(0));
  EXPECT_EQ(menu_->GetPartyHash(1), GetCharacterIdName(1));
  // Only the first two slots are filled by SetCharacters(0, 1, 1); the third reads as 0.
  EXPECT_EQ(menu_->GetPartyHash(2), 0u);
  // Full frames without Open: the menu must stay closed and raise no cue.
  Steps(3);
  EXPECT_EQ(menu_->GetStep(), CSetupMenuTop::kClosed);
  EXPECT_EQ(cues_, std::vector<std::string>{});
  menu_->ClearState();
  EXPECT_FALSE(menu_->IsInStage());
  EXPECT_EQ(menu_->GetCursorNode(0), -1);
  // The entries are 0 to 3, so 4 lies out of range and gives the same -1 as an entry whose node
  // has been cleared.
  EXPECT_EQ(menu_->GetCursorNode(4), -1);
}

}  // namespace
}  // namespace qv::test
