// The save and load window as the system task runs it, on the null device:
// the common package of the common-window and message-window writers, the
// scripted keyboard and mouse over the test data folder's rectangles, the
// sound front end, slot files written in a temporary user data folder.
#include "menu/save_load_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/progress.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "platform/core/file_system.h"
#include "support/name_key.h"
#include "support/save_block_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "system/files/file_io.h"
#include "ui/common_win_fixture.h"

namespace qv::test {
namespace {

constexpr int32_t kKeyUp = qv::platform::kKeyUp;
constexpr int32_t kKeyDown = qv::platform::kKeyDown;
constexpr int32_t kKeyDelete = qv::platform::kKeyD;  // 0x800

std::string FileName(int slot) {
  char name[64];
  std::snprintf(name, sizeof name, "savedata/zov_story%02d.dat", slot + 1);
  return name;
}

class SaveLoadWinTest : public CommonWinTest {
 protected:
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& b : {std::pair{2, kKeyUp}, std::pair{4, kKeyDown}, std::pair{11, kKeyDelete}}) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
    CFileIO::Init();
    InitTextTables();
    std::vector<TextEntry> texts;
    for (const TestText& t : kTestSaveLoadTexts) texts.push_back({NameKey(t.label), t.text});
    help_texts_ = BuildTextTable(texts);
    ASSERT_TRUE(BindTextTable(1, help_texts_.data(), static_cast<int32_t>(help_texts_.size())));
    InitSaveSystem();
    ASSERT_TRUE(qv::platform::MakeFolders(home_.UserPath("savedata").c_str()));

    GetMenuTitleUi()->Init();
    GetMenuTitleUi()->SetCommonLayout();
    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    CSaveLoad* list = GetSaveLoadWidget();
    list->Init();
    list->SetMemArea(0);
    list->SetCommonLayout();
    // Built as the program builds it at start-up.
    CSaveLoadWin::Construct();
    SetSaveLoadWinHooks(MenuSaveLoadWinHooks());
    win_ = GetSaveLoadWin();
    win_->Init();
    win_->Bind();
    SetPointerClickMasked(0);
    SetWheelMasked(0);
  }

  void TearDown() override {
    win_->Release();
    win_->Init();
    SetSaveLoadWinHooks(nullptr);
    CSaveLoadWin::Destroy();
    GetSaveLoadWidget()->Release();
    GetHelpWin()->Release();
    GetMenuTitleUi()->Release();
    EndSaveLoad();
    ReleaseTextTables();
    CFileIO::Term();
    SetWheelMasked(0);
    CommonWinTest::TearDown();
  }

  void WriteSlot(int slot, const std::string& detail) {
    SaveImage image;
    image.detail = detail;
    image.payload = EmptyBlock();
    ASSERT_TRUE(WriteBytes(home_.UserPath(FileName(slot)), BuildSaveImage(image)));
  }

  // One frame of the system task: input, the shared widgets' steps, the
  // window's, the message window's; then the window's draw (its glyphs
  // kept in rows_) and the message window's (in CaughtGlyphs).
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    GetMenuTitleUi()->Update(1.0f);
    GetHelpWin()->Update(1.0f);
    GetMenuTitleUi()->Move();
    GetHelpWin()->Move();
    win_->Move();
    MoveMessageWin();
    CaughtGlyphs().clear();
    win_->Draw();
    drawn_rows_ = CaughtGlyphs();
    CaughtGlyphs().clear();
    DrawMessageWin();
    message_ = Shown();
    CollectCues();
  }

  bool Until(bool (*done)(CSaveLoadWin*)) {
    for (int n = 0; n < kFrameLimit; ++n) {
      Step();
      if (done(win_)) return true;
    }
    return false;
  }
  bool UntilSelecting() {
    return Until([](CSaveLoadWin* w) { return w->GetState() == CSaveLoadWin::kSelect; });
  }
  bool UntilMessageLoops() {
    for (int n = 0; n < kFrameLimit; ++n) {
      Step();
      if (WindowOf(kMessageWinYesNo)->GetCurrentClip(0) == 1) return true;
    }
    return false;
  }

  // Opens on the slots as the save sequence does and waits for the list.
  void OpenForSaving() {
    BuildSaveSlotList();
    ASSERT_TRUE(win_->OpenSave(GetSaveSlotRows(), kSaveSlotCount));
    ASSERT_TRUE(UntilSelecting());
    ClearCues();
  }
  void OpenForLoading() {
    BuildSaveSlotList();
    ASSERT_TRUE(win_->OpenLoad(GetSaveSlotRows(), kSaveSlotCount));
    ASSERT_TRUE(UntilSelecting());
    ClearCues();
  }

  void TapKey(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  void Wheel(int32_t amount) {
    input_.TurnWheel(amount);
    Step();
    Step();
  }
  // Answers the open question; the cursor starts on yes, the first button.
  void Answer(bool yes) {
    ASSERT_TRUE(UntilMessageLoops());
    if (!yes) TapKey(kKeyGoRight);
    TapKey(kKeyDecide);
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Step();
    Step();
  }

  std::string Title(int row) const { return win_->GetRow(row)->date; }

  // The pointer onto the centre of a rectangle of the window's screen.
  void PointAt(const char* name) {
    for (const TestPointerRect& r : TestPointerRects()) {
      if (r.screen == kTestSaveLoadScreen && std::string(r.name) == name) {
        MoveCursorTo(r.x + r.width / 2, r.y + r.height / 2);
        return;
      }
    }
    ADD_FAILURE() << "no rectangle " << name;
  }

  ScopedUserDataHome home_;
  std::vector<uint8_t> help_texts_;
  CSaveLoadWin* win_ = nullptr;
  std::vector<DrawnGlyph> drawn_rows_;
  std::string message_;
};

TEST_F(SaveLoadWinTest, CursorMovesWrapAndPageAsTheirButtonsSay) {
  enum Action { kUpKey, kDownKey, kLeftKey, kRightKey, kWheelUp, kWheelDown, kBarBottom, kBarTop };
  struct Case {
    const char* name;
    std::vector<int32_t> setup;  // keys tapped after the opening
    Action action;
    int cursor, top;
    bool sound;
  };
  const Case cases[] = {
      {"down on the last row", {kKeyUp}, kDownKey, 0, 0, true},
      {"up on the first row", {}, kUpKey, 49, 40, true},
      {"left on the first row", {}, kLeftKey, 0, 0, false},
      {"right on the last row", {kKeyUp}, kRightKey, 49, 40, false},
      {"right on row 45", {kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp}, kRightKey, 49, 40, true},
      {"left on row 3", {kKeyDown, kKeyDown, kKeyDown}, kLeftKey, 0, 0, true},
      {"wheel down on the last page", {kKeyUp}, kWheelDown, 0, 0, false},
      {"wheel up on the first page", {}, kWheelUp, 49, 40, false},
      {"bar held at its bottom edge", {}, kBarBottom, 40, 40, true},
      {"bar held at its top edge", {kKeyUp}, kBarTop, 9, 0, true},
  };
  const TestPointerRect* bar = nullptr;
  for (const TestPointerRect& r : TestPointerRects()) {
    if (r.screen == kTestSaveLoadScreen && std::string(r.name) == "list_bar") bar = &r;
  }
  ASSERT_NE(bar, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win_->Init();
    ASSERT_NO_FATAL_FAILURE(OpenForSaving());
    for (int32_t key : c.setup) TapKey(key);
    ClearCues();
    switch (c.action) {
      case kUpKey:
        TapKey(kKeyUp);
        break;
      case kDownKey:
        TapKey(kKeyDown);
        break;
      case kLeftKey:
        TapKey(kKeyGoLeft);
        break;
      case kRightKey:
        TapKey(kKeyGoRight);
        break;
      case kWheelUp:
        Wheel(120);
        break;
      case kWheelDown:
        Wheel(-120);
        break;
      case kBarBottom:
      case kBarTop: {
        // One screen pixel (1.5 layout units) inside the edge.
        const float y = c.action == kBarBottom ? bar->y + bar->height - 1.5f : bar->y + 1.5f;
        MoveCursorTo(bar->x + bar->width / 2, y);
        Step();
        input_.SetMouseButton(0, true);
        Step();
        Step();
        input_.SetMouseButton(0, false);
        Step();
        break;
      }
    }
    EXPECT_EQ(win_->GetCursor(), c.cursor);
    EXPECT_EQ(win_->GetTop(), c.top);
    EXPECT_EQ(win_->GetScrollBar()->GetPos(), c.top);
    const bool cursor_sound = std::find(cues_.begin(), cues_.end(), "CURSOR") != cues_.end();
    EXPECT_EQ(cursor_sound, c.sound);
    if (!c.sound) {
      EXPECT_TRUE(cues_.empty()) << cues_.front();
    }
    TapKey(kKeyCancel);
    ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->IsClosed(); }));
  }
}

TEST_F(SaveLoadWinTest, OpeningsShowTheRowsAndRefuseASecondOpening) {
  ASSERT_NO_FATAL_FAILURE(WriteSlot(4, "ABBA"));
  ASSERT_NO_FATAL_FAILURE(OpenForSaving());
  EXPECT_EQ(win_->GetCount(), 50);
  EXPECT_EQ(win_->GetMode(), CSaveLoadWin::kSaveMode);
  EXPECT_EQ(Title(0), "FILE 01    NONE");
  EXPECT_EQ(Title(4), "FILE 05    2024/05/17");
  EXPECT_EQ(Title(49), "FILE 50    NONE");
  EXPECT_EQ(win_->GetRow(0)->exists, 0);
  EXPECT_EQ(win_->GetRow(4)->exists, 1);
  EXPECT_STREQ(win_->GetRow(4)->detail, "ABBA");
  EXPECT_EQ(GetHelpWin()->GetText(1), std::string("BED"));

  // A second opening while open changes nothing.
  TapKey(kKeyDown);
  const int state = win_->GetState();
  const SaveSlotRow other[kSaveSlotCount] = {};
  EXPECT_FALSE(win_->OpenSave(other, kSaveSlotCount));
  EXPECT_FALSE(win_->OpenLoad(other, kSaveSlotCount));
  EXPECT_EQ(win_->GetState(), state);
  EXPECT_EQ(win_->GetCursor(), 1);
  EXPECT_EQ(Title(4), "FILE 05    2024/05/17");

  // Closing and reopening keeps the cursor and the first visible row.
  TapKey(kKeyUp);
  TapKey(kKeyUp);  // 49, rows 40..49
  TapKey(kKeyCancel);
  ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->IsClosed(); }));
  ASSERT_NO_FATAL_FAILURE(OpenForLoading());
  EXPECT_EQ(win_->GetMode(), CSaveLoadWin::kLoadMode);
  EXPECT_EQ(win_->GetCursor(), 49);
  EXPECT_EQ(win_->GetTop(), 40);
}

TEST_F(SaveLoadWinTest, OpeningForLoadingTakesTenToFiftyRows) {
  SaveSlotRow records[kSaveSlotCount + 1] = {};
  for (SaveSlotRow& r : records) ClearSaveSlotRow(&r);
  for (int n : {-1, 0, 9, 51}) {
    EXPECT_FALSE(win_->OpenLoad(records, n)) << n;
    EXPECT_EQ(win_->GetState(), CSaveLoadWin::kClosed);
    EXPECT_EQ(Title(0), "") << "nothing copied for " << n;
  }
  // More records than rows: fifty are copied.
  win_->SetRows(records, kSaveSlotCount + 1);
  EXPECT_EQ(Title(49), "FILE 50    NONE");
  win_->SetRows(nullptr, kSaveSlotCount);
  EXPECT_EQ(Title(49), "FILE 50    NONE");
  EXPECT_TRUE(win_->OpenLoad(records, 10));
  EXPECT_EQ(win_->GetCount(), 10);
}

TEST_F(SaveLoadWinTest, LongTextsAreCutOnWholeCharacters) {
  // A two-byte character across the detail's last place: the save system's
  // rows cut it in half, the window leaves the half out; read again from
  // the file header when the cursor comes onto the row, it is cut before.
  std::string detail(510, 'A');
  detail += "\x93\xfa";
  detail += "B";
  ASSERT_NO_FATAL_FAILURE(WriteSlot(1, detail));
  ASSERT_NO_FATAL_FAILURE(OpenForLoading());
  EXPECT_EQ(std::string(win_->GetRow(1)->detail), std::string(510, 'A'));
  TapKey(kKeyDown);
  EXPECT_EQ(std::string(win_->GetRow(1)->detail), std::string(510, 'A'));
  EXPECT_EQ(win_->GetDetailFrame()->GetText(), win_->GetRow(1)->detail);

  // A title that fills its field unterminated is cut to 255 characters.
  SaveSlotRow records[kSaveSlotCount] = {};
  std::memset(records[0].date, 'B', sizeof records[0].date);
  win_->SetRows(records, kSaveSlotCount);
  const std::string title = Title(0);
  EXPECT_EQ(title.size(), 255u);
  EXPECT_EQ(title.substr(0, 12), "FILE 01    B");
}

TEST_F(SaveLoadWinTest, DecisionsFollowTheModeAndTheSlot) {
  ASSERT_NO_FATAL_FAILURE(WriteSlot(1, "DAD"));
  ASSERT_NO_FATAL_FAILURE(WriteSlot(4, "BED"));

  // Saving on an empty row: closed at once, chosen, no question.
  ASSERT_NO_FATAL_FAILURE(OpenForSaving());
  TapKey(kKeyDecide);
  EXPECT_TRUE(IsMessageWinClosed());
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kClosing);
  EXPECT_FALSE(win_->IsClosed());
  ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->IsClosed(); }));
  EXPECT_TRUE(win_->IsSlotChosen());
  EXPECT_EQ(win_->GetChosenSlot(), 0);

  // Saving on a written row asks to overwrite; no goes back to the list.
  ASSERT_NO_FATAL_FAILURE(OpenForSaving());
  TapKey(kKeyDown);
  TapKey(kKeyDecide);
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kConfirm);
  ASSERT_TRUE(UntilMessageLoops());
  EXPECT_NE(message_.find("DEAD"), std::string::npos) << message_;
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kSelect);
  EXPECT_EQ(win_->GetCursor(), 1);
  // Yes closes with the row chosen.
  TapKey(kKeyDecide);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->IsClosed(); }));
  EXPECT_TRUE(win_->IsSlotChosen());
  EXPECT_EQ(win_->GetChosenSlot(), 1);

  // Loading an empty row: the error sound, still open.
  ASSERT_NO_FATAL_FAILURE(OpenForLoading());
  TapKey(kKeyDown);
  ClearCues();
  TapKey(kKeyDecide);
  EXPECT_EQ(cues_, std::vector<std::string>{"ERROR"});
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kSelect);
  // Loading a written row asks first.
  TapKey(kKeyUp);
  TapKey(kKeyDecide);
  ASSERT_TRUE(UntilMessageLoops());
  EXPECT_NE(message_.find("BEAD"), std::string::npos) << message_;
  ASSERT_NO_FATAL_FAILURE(Answer(false));

  // Delete on row 5 asks, and yes removes the file and rebuilds the row.
  for (int i = 0; i < 3; ++i) TapKey(kKeyDown);
  ASSERT_EQ(win_->GetCursor(), 4);
  ClearCues();
  TapKey(kKeyDelete);
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kConfirmDelete);
  EXPECT_NE(std::find(cues_.begin(), cues_.end(), "MENU_OPEN"), cues_.end());
  ASSERT_TRUE(UntilMessageLoops());
  EXPECT_NE(message_.find("DECADE"), std::string::npos) << message_;
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  EXPECT_FALSE(qv::platform::PathExists(home_.UserPath(FileName(4)).c_str()));
  EXPECT_EQ(Title(4), "FILE 05    NONE");
  EXPECT_EQ(win_->GetRow(4)->exists, 0);
  EXPECT_STREQ(win_->GetRow(4)->detail, "");
  EXPECT_EQ(win_->GetCursor(), 4);
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kSelect);
  // Deleting an empty row only sounds the error.
  ClearCues();
  TapKey(kKeyDelete);
  EXPECT_EQ(cues_, std::vector<std::string>{"ERROR"});
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kSelect);

  // Cancel: nothing chosen, and closed only once the out clip has ended.
  TapKey(kKeyCancel);
  EXPECT_FALSE(win_->IsSlotChosen());
  EXPECT_FALSE(win_->IsClosed());
  ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->IsClosed(); }));
  EXPECT_FALSE(win_->IsSlotChosen());
}

TEST_F(SaveLoadWinTest, ThePointerAndWheelAreTheWindowsWhileItIsOpen) {
  // The caller had masked the click; the wheel was free.
  SetPointerClickMasked(1);
  ASSERT_NO_FATAL_FAILURE(WriteSlot(2, "ACE"));
  ASSERT_NO_FATAL_FAILURE(OpenForLoading());
  EXPECT_EQ(IsPointerClickMasked(), 1);
  EXPECT_EQ(IsWheelMasked(), 1);
  // A turn of the wheel is no up or down button anywhere.
  input_.TurnWheel(120);
  Step();
  EXPECT_EQ(GetMenuButtonsPressed() & 0x14u, 0u);
  EXPECT_EQ(GetMenuButtonsRepeat() & 0x14u, 0u);
  Step();
  EXPECT_EQ(win_->GetCursor(), 49) << "the window took the turn itself";
  Wheel(-120);
  ASSERT_EQ(win_->GetCursor(), 0);

  // Moving onto the third row puts the cursor there; a click there is no
  // decide button, but the window decides on it.
  PointAt("list_03");
  Step();
  EXPECT_EQ(win_->GetCursor(), 2);
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(GetMenuButtonsPressed() & 0x400u, 0u);
  EXPECT_EQ(win_->GetState(), CSaveLoadWin::kConfirm);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ASSERT_TRUE(Until([](CSaveLoadWin* w) { return w->GetState() == CSaveLoadWin::kClosed; }));
  // Closed, the masks stay until the caller polls, then are the caller's.
  EXPECT_EQ(IsWheelMasked(), 1);
  EXPECT_TRUE(win_->IsClosed());
  EXPECT_EQ(IsPointerClickMasked(), 1);
  EXPECT_EQ(IsWheelMasked(), 0);
  // Later polls leave a caller's masks alone.
  SetWheelMasked(1);
  EXPECT_TRUE(win_->IsClosed());
  EXPECT_EQ(IsWheelMasked(), 1);
}

TEST_F(SaveLoadWinTest, RowTitlesStandAtTheirNodesRaisedWithTheList) {
  SaveSlotRow records[kSaveSlotCount] = {};
  for (int i = 0; i < kSaveSlotCount; ++i) {
    ClearSaveSlotRow(&records[i]);
    std::snprintf(records[i].date, sizeof records[i].date, "A");
  }
  ASSERT_TRUE(win_->OpenLoad(records, kSaveSlotCount));
  ASSERT_TRUE(UntilSelecting());
  Step();
  // Per row one 'A' (the rest of each title is not in the font); the rows
  // top to bottom, 36 apart, the first at the list's node 85 higher.
  std::vector<DrawnGlyph> a;
  for (const DrawnGlyph& g : drawn_rows_) {
    if (g.c == 'A') a.push_back(g);
  }
  ASSERT_EQ(a.size(), 10u);
  for (size_t k = 0; k < a.size(); ++k) {
    const CommonPoint node = CommonSaveLoadTextNode(static_cast<int>(k));
    const float centre_y = 272.0f - (node.y + CSaveLoadWin::kListRaise);
    EXPECT_NEAR((a[k].top + a[k].bottom) / 2, centre_y, 1.0f) << k;
    EXPECT_GT(a[k].left, 480.0f + node.x) << k;
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A "SAVELOAD" without "font_00", or with fewer text nodes than rows: the
// rows with a node are drawn, the others skipped.
TEST_F(SaveLoadWinTest, ALayoutShortOfTextNodesDrawsTheRowsItHasNodesFor) {
  SaveSlotRow records[kSaveSlotCount] = {};
  for (SaveSlotRow& r : records) {
    ClearSaveSlotRow(&r);
    std::snprintf(r.date, sizeof r.date, "A");
  }
  for (int nodes : {0, 4}) {
    SCOPED_TRACE(testing::Message() << nodes << " text nodes");
    UiRigLayout layout;
    for (UiRigLayout& l : CommonWinLayouts()) {
      if (l.name == "SAVELOAD") layout = l;
    }
    std::vector<RmdBonePlan>& bones = layout.models.at(0).model.bones;
    bones.erase(std::remove_if(bones.begin(), bones.end(),
                               [nodes](const RmdBonePlan& b) {
                                 return b.name.rfind("font_", 0) == 0 && std::stoi(b.name.substr(5)) >= nodes;
                               }),
                bones.end());
    const std::vector<uint8_t> file = BuildUiRigPackage({layout});
    CCatAsset cat;
    cat.Init();
    ASSERT_TRUE(cat.MakeBuff(1));
    CatAssetInfo* slot = cat.FindSlot("SAVELOAD_TEST");
    ReserveUiArea("SAVELOAD_TEST");
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(slot, "SAVELOAD_TEST", "saveload.cat", file));
    CSaveLoad* list = GetSaveLoadWidget();
    list->Release();
    list->Init();
    list->SetMemArea(0);
    list->SetLayout(slot, "SAVELOAD");

    win_->Init();
    ASSERT_TRUE(win_->OpenLoad(records, kSaveSlotCount));
    ASSERT_TRUE(UntilSelecting());
    Step();
    const long drawn =
        std::count_if(drawn_rows_.begin(), drawn_rows_.end(), [](const DrawnGlyph& g) { return g.c == 'A'; });
    EXPECT_EQ(drawn, nodes);

    win_->Init();
    list->Release();
    list->Init();
    list->SetMemArea(0);
    list->SetCommonLayout();
    cat.Release();
  }
}

}  // namespace
}  // namespace qv::test
