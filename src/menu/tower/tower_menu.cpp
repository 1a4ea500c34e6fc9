/*
 * Runs the tower's floor selection as a state machine on step_: 1 to 7 are the opening, 8 takes
 * choices and 9 leaves. After Init, Load, BindCursors and Open, Move sends input to Step or to the
 * character select, and Advance goes on when the main row's clip has ended. A move changes
 * current_ and the window of visible floors; a decision leads through the character select to
 * EndLeaving, which stores floor and party for the session. While child_state_ is 1, the report or
 * set-up page gets Move and Update instead. Rows, pictures and nodes depend on the tower package,
 * so Release drops them together.
 */
#include "menu/tower/tower_menu.h"

#include <cstdio>
#include <cstring>

#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/menu_text.h"
#include "menu/setup/setup_menu.h"
#include "menu/tower/tower_report.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "system/name_hash.h"
#include "system/random.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

StaticSlot<CZovTowerMenuTop> g_tower_menu;

constexpr const char* kLabels[kTowerUiLabelCount] = {
    "TOWER_MAIN",     "TOWER_TITLE_S", "TOWER_BUTTON", "TOWER_INFO", "TOWER_50",  "TOWER_50_EFF",
    "TOWER_MIN_CHAR", "TOWER_TEX0",    "TOWER_TEX1",   "TOWER_TEX2", "TOWER_TEX3"};

constexpr int kFloors = CZovTowerMenuTop::kFloors;
constexpr int kLastFloor = kFloors - 1;
constexpr int kVisible = CZovTowerMenuTop::kVisibleFloors;
constexpr int kMainNodes = CZovTowerMenuTop::kMainNodes;
constexpr int kPanelNodes = CZovTowerMenuTop::kPanelNodes;
constexpr int kMainRow = CZovTowerMenuTop::kMainRow;
constexpr int kTitleRow = CZovTowerMenuTop::kTitleRow;
constexpr int kFirstButtonRow = CZovTowerMenuTop::kFirstButtonRow;
constexpr int kPanelRow = CZovTowerMenuTop::kPanelRow;

// The order matters: the first and last entries place the scroll arrows, and the ones between
// place the floor buttons, lowest visible floor first. Visible button k therefore sits on entry k
// + 1.
constexpr const char* kMainNodeNames[kMainNodes] = {
    "j_cur_00",     "j_kai_win_01", "j_kai_win_02", "j_kai_win_03", "j_kai_win_04", "j_kai_win_05",
    "j_kai_win_06", "j_kai_win_07", "j_kai_win_08", "j_kai_win_09", "j_kai_win_10", "j_cur_01"};
constexpr int kUpperArrowNode = 0;
constexpr int kLowerArrowNode = kMainNodes - 1;
constexpr const char* kButtonNodeName = "j_cur_00";
constexpr const char* kPanelNodeNames[kPanelNodes] = {"font_00", "font_01", "font_03"};

constexpr int kPointerScreen = 11;
// The hit index is the button's place in the window, so Step adds it to first_visible_ to get the
// floor.
constexpr const char* kFloorRects[kVisible] = {"floor_01", "floor_02", "floor_03", "floor_04", "floor_05",
                                               "floor_06", "floor_07", "floor_08", "floor_09", "floor_10"};
// Index 0 goes one floor up and index 1 one floor down.
constexpr const char* kArrowRects[2] = {"floor_ucursor", "floor_dcursor"};

constexpr uint32_t kTutorialButton = 0x1;
constexpr uint32_t kSaveButton = 0x2;
constexpr uint32_t kResetButton = 0x100;
constexpr uint32_t kSetupButton = 0x800;
constexpr int kTutorial = 2;

constexpr int kYesNoKind = 2;
constexpr int kNoticeKind = 3;
constexpr int kBackVoice = 3;
constexpr int kSelectVoice = 5;
constexpr int kTowerSelectMode = 2;
constexpr int kMusicFadeOut = 60;
constexpr int kMusicFadeIn = 30;
constexpr float kFadeToTitle = 4.0f;
constexpr float kFadeToBattle = 24.0f;
// A decision during step 2 skips the intro only from this frame on. A missing main row counts as
// having reached it.
constexpr float kIntroSkipFrame = 5.0f;
constexpr float kHelpWidthUpper = 760.0f;
constexpr float kHelpWidthLower = 940.0f;
constexpr float kPanelTextScale = 0.8f;
constexpr uint32_t kPanelTextFlags = 0x8000000au;
constexpr int kNoticeTextTable = 7;
constexpr const char* kNoticeFlag = "ACCE114";

// Clips of "TOWER_MAIN" (row 0).
constexpr int kMainOpening = 0;
// Advance plays clips 0 to 6 in this order as steps 1 to 7 end, and only clip 6 loops. Clip 7 is
// played when the page leaves for the title, a battle or the report.
constexpr int kMainIntro = 1;
constexpr int kMainRise2 = 2;
constexpr int kMainRise3 = 3;
constexpr int kMainArrival = 4;
constexpr int kMainSettle = 5;
constexpr int kMainLoop = 6;
constexpr int kMainLeave = 7;

// Lead bytes of two-byte characters in code page 932. The gap from 0xA0 to 0xDF is left out
// because half-width katakana there take a single byte.
bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Appends text to the zero-terminated out (size bytes), as much of it as
// fits in whole characters; always terminated.
void AppendBounded(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0 || text == nullptr) return;
  // The search stops one byte short of the buffer's end. If no terminator turns up by then, used
  // equals limit, nothing is appended and the last byte becomes the terminator.
  size_t used = strnlen(out, size - 1);
  const size_t limit = size - 1;
  for (size_t i = 0; text[i] != '\0';) {
    // A lead byte right before the terminator counts as one byte; taken as two, it would carry i
    // past the end of text.
    const bool lead = IsCp932Lead(static_cast<uint8_t>(text[i])) && text[i + 1] != '\0';
    const size_t width = lead ? 2 : 1;
    // Stops at the first character that does not fit, so no shorter one is added after a gap. With
    // size 8 and "abcde" in out, a two-byte character still fits (5 + 2 = 7), and a further single
    // byte does not.
    if (used + width > limit) break;
    std::memcpy(out + used, text + i, width);
    used += width;
    i += width;
  }
  out[used] = '\0';
}

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

const CatAssetInfo* CommonPackage() { return FindCommonUiAsset(GetCommonUi()); }

}  // namespace

const char* TowerUiLabelName(int label) {
  // An unknown label gives null, which the package lookups then receive as the name.
  return label >= 0 && label < kTowerUiLabelCount ? kLabels[label] : nullptr;
}

CZovTowerMenuTop::~CZovTowerMenuTop() = default;

void CZovTowerMenuTop::Construct() { g_tower_menu.Construct(); }
void CZovTowerMenuTop::Destroy() { g_tower_menu.Destroy(); }
CZovTowerMenuTop* GetTowerMenu() { return g_tower_menu.Get(); }

// --------------------------------------------------------------- lifecycle

void CZovTowerMenuTop::Clear() {
  // Clear covers only this object's own fields. The layer, cursors, fade and child pages have
  // their own calls in Init and Release.
  step_ = 0;
  child_state_ = 0;
  child_index_ = kChildReport;
  running_ = 0;
  char_select_phase_ = 0;
  report_pending_ = 0;
  for (int i = 0; i < kMainNodes; ++i) {
    // -1 stands for a node that was not found.
    main_nodes_[i] = -1;
    main_matrices_[i] = Matrix44{};
  }
  button_node_ = -1;
  button_matrix_ = Matrix44{};
  for (int i = 0; i < kPanelNodes; ++i) {
    panel_nodes_[i] = -1;
    panel_matrices_[i] = Matrix44{};
  }
  current_ = first_visible_ = 0;
  last_visible_ = kVisible - 1;
  std::memset(floors_, 0, sizeof floors_);
  highest_ = 0;
  for (int32_t& b : best_floors_) b = 0;
  result_ = pending_result_ = 0;
  std::memset(notice_, 0, sizeof notice_);
  reward_pending_ = message_was_open_ = reset_asked_ = back_asked_ = save_started_ = 0;
  floor_pictures_ = panel_pictures_ = nullptr;
  for (int32_t& c : row_clips_) c = -1;
}

void CZovTowerMenuTop::Init() {
  Clear();
  layer_.Init();
  floor_cursor_.Init();
  upper_arrow_.Init();
  lower_arrow_.Init();
  fade_.Reset();
  if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Init();
  if (CSetupMenuTop* setup = GetTowerSetupMenu()) setup->Init();
  GetSaveRequest()->Reset();
}

void CZovTowerMenuTop::Release() {
  // The rows' instances, the report's among them, point into the package:
  // they go first.
  layer_.Release();
  if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Release();
  ReleaseTowerUiAsset();
  floor_cursor_.Release();
  upper_arrow_.Release();
  lower_arrow_.Release();
  fade_.Disable();
  if (CSetupMenuTop* setup = GetTowerSetupMenu()) setup->Release();
  GetSaveRequest()->Reset();
  StopCurrentBgm(kMusicFadeOut);
  // Comes last: the picture pointers and node indices belong to the package just released. It also
  // sets running_ to 0, so Move, Update and Draw do nothing until the next Open.
  Clear();
}

void CZovTowerMenuTop::Load() {
  LoadTowerUiAsset();
  if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Load();
  if (CSetupMenuTop* setup = GetTowerSetupMenu()) setup->Load();
}

void CZovTowerMenuTop::BindCursors() {
  // The package must be built before the rows below look up their models and textures in it.
  BuildTowerUiAsset();
  layer_.Init();
  layer_.SetRowCount(kLayerRows);
  layer_.AddModel(FindTowerUiModel(0, nullptr), FindTowerUiTexture(0, nullptr), kMainRow);
  layer_.AddModel(FindTowerUiModel(1, nullptr), FindTowerUiTexture(1, nullptr), kTitleRow);
  for (int k = 0; k < kVisible; ++k) {
    // The floor buttons share one model. What tells them apart is the pictures from SetPictures,
    // the clip from ShowFloors and the matrix given in Draw.
    layer_.AddModel(FindTowerUiModel(2, nullptr), FindTowerUiTexture(2, nullptr), kFirstButtonRow + k);
  }
  layer_.AddModel(FindTowerUiModel(3, nullptr), FindTowerUiTexture(3, nullptr), kPanelRow);
  const CatAssetInfo* common = CommonPackage();
  floor_cursor_.SetLayout(common, "CUR_WIDTH");
  upper_arrow_.SetLayout(common, "CUR_LENGTH");
  lower_arrow_.SetLayout(common, "CUR_LENGTH");
  if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Bind();
  if (CSetupMenuTop* setup = GetTowerSetupMenu()) setup->Bind();
}

// -------------------------------------------------------------------- open

void CZovTowerMenuTop::ReadBestFloors() {
  // Records from a file may hold anything: the floors index tables.
  highest_ = 0;
  for (int c = 0; c < kCharacters; ++c) {
    best_floors_[c] = Clamp(GetCharacterBestFloor(c), 0, kFloors);
    // highest_ is a 0-based index, so a record of 12 opens index 12, the thirteenth floor. A full
    // record of kFloors has no floor after it and is held at kLastFloor.
    const int capped = best_floors_[c] < kLastFloor ? best_floors_[c] : kLastFloor;
    if (capped > highest_) highest_ = capped;
  }
}

void CZovTowerMenuTop::FillFloorTable() {
  for (int i = 0; i < kFloors; ++i) {
    TowerFloorTable& floor = floors_[i];
    // Cleared every time: a floor without a first line must not keep the
    // lines of the last Open.
    floor.value = 0;
    floor.title[0] = '\0';
    floor.description[0] = '\0';
    const int row = MakeMissionId(i, kMissionFloor);
    // A floor without a mission row or quest event keeps the zero and the empty strings set above.
    if (row < 0 || GetQuestEvent(row) == nullptr) continue;
    floor.value = GetQuestBoardNumber(row);
    AppendBounded(floor.title, sizeof floor.title, GetQuestDetailText(row));
    bool any = false;
    for (int line = 0; line < kDescriptionLines; ++line) {
      const char* text = GetNumberText(GetQuestLabelHash(row, line), 0);
      if (text == nullptr) continue;
      if (any) AppendBounded(floor.description, sizeof floor.description, "\n");
      AppendBounded(floor.description, sizeof floor.description, text);
      any = true;
    }
  }
}

void CZovTowerMenuTop::LookUpNodes() {
  // Everything starts at -1 so that a row without a model leaves no index from an earlier Open.
  for (int i = 0; i < kMainNodes; ++i) main_nodes_[i] = -1;
  button_node_ = -1;
  for (int i = 0; i < kPanelNodes; ++i) panel_nodes_[i] = -1;
  if (ModelInstance* main = layer_.GetRowModel(kMainRow)) {
    for (int i = 0; i < kMainNodes; ++i) main_nodes_[i] = main->FindBone(kMainNodeNames[i]);
  }
  // One lookup on the first button serves all of them, since they share a model.
  if (ModelInstance* button = layer_.GetRowModel(kFirstButtonRow))
    button_node_ = button->FindBone(kButtonNodeName);
  if (ModelInstance* panel = layer_.GetRowModel(kPanelRow)) {
    for (int i = 0; i < kPanelNodes; ++i) panel_nodes_[i] = panel->FindBone(kPanelNodeNames[i]);
  }
  // SetPictures returns early without these, so Open calls LookUpNodes before it.
  floor_pictures_ = FindTowerUiTexture(0, kLabels[kTowerTex0]);
  panel_pictures_ = FindTowerUiTexture(0, kLabels[kTowerTex1]);
}

void CZovTowerMenuTop::SetPictures() {
  if (floor_pictures_ == nullptr) return;
  // Keeps first + k a valid floor for each visible button.
  const int first = Clamp(first_visible_, 0, kFloors - kVisible);
  for (int k = 0; k < kVisible; ++k) {
    ModelInstance* m = layer_.GetRowModel(kFirstButtonRow + k);
    if (m == nullptr) continue;
    const int floor = first + k;
    // The picture set holds one picture per floor, then one per decade. Floor index 23 takes
    // picture 23 for its number and kFloors + 2 for its window.
    m->SetMaterialTexture("QZX7_kai_win", 0, floor_pictures_, floor / 10 + kFloors);
    m->SetMaterialTexture("QZX7_kai", 0, floor_pictures_, floor);
  }
  ModelInstance* panel = layer_.GetRowModel(kPanelRow);
  if (panel == nullptr) return;
  const int current = Clamp(current_, 0, kLastFloor);
  const int decade = current / 10;
  panel->SetMaterialTexture("QZX7_kai_num", 0, floor_pictures_, current);
  if (panel_pictures_ == nullptr) return;
  static constexpr const char* kPanelMaterials[6] = {"QZX7_info_title_00", "QZX7_info_title_01",
                                                     "QZX7_info_title_02", "QZX7_win_00",
                                                     "QZX7_win_01",        "QZX7_win_02"};
  // The panel pictures lie in groups of five, one group per material and one picture per decade in
  // it. For decade 2, material 3 takes picture 2 + 5 * 3 = 17.
  for (int i = 0; i < 6; ++i)
    panel->SetMaterialTexture(kPanelMaterials[i], 0, panel_pictures_, decade + 5 * i);
}

void CZovTowerMenuTop::Open(int floor, uint8_t report) {
  child_index_ = kChildReport;
  report_pending_ = report != 0 ? 1 : 0;
  char_select_phase_ = 0;
  CMenuCharSel* sel = GetCharSelMenu();
  if (sel != nullptr) {
    sel->Start(kTowerSelectMode, 0);
    sel->PlayOpen(true);
  }
  FillFloorTable();
  ReadBestFloors();
  // Any floor argument: 1-based, so 0 and below start on floor 0.
  current_ = floor < 1 ? 0 : Clamp(floor - 1, 0, kLastFloor);
  // Needs ReadBestFloors to have run. Asked for floor 13 (index 12) with highest_ at 7, the page
  // starts on index 7.
  if (current_ > highest_) current_ = highest_;
  if (current_ < kVisible) {
    first_visible_ = 0;
    last_visible_ = kVisible - 1;
  } else {
    // Puts the current floor at the top of the window: with ten visible floors, index 12 shows
    // floors 3 to 12.
    first_visible_ = current_ - (kVisible - 1);
    last_visible_ = current_;
  }
  reward_pending_ = IsTowerRewardPending() ? 1 : 0;
  reset_asked_ = back_asked_ = 0;
  LookUpNodes();
  SetPictures();
  // A requested report skips the opening. In step 9 Advance calls EndLeaving once the fade and the
  // main row are done, and with report_pending_ set that opens the report instead of ending the
  // page.
  step_ = report_pending_ != 0 ? 9 : 1;
  OpenHelp("TOWER_TEXT_U0", 0, "TOWER_TEXT_D0");
  running_ = 1;
  StopCurrentBgm(kMusicFadeOut);
  if (const char* cue = GetWorldMenuText("SOUND_CUE_33", 0)) PlayBgm(cue, nullptr, kMusicFadeIn);
  if (!IsTowerIntroShown()) PlaySe(GetSystemVoiceBankName(), "n10sys010020", nullptr, 0);
  result_ = 0;
  pending_result_ = 0;
  save_started_ = 0;
  SetPointerClickMasked(1);
}

void CZovTowerMenuTop::OpenHelp(const char* upper, int upper_occurrence, const char* lower) {
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  help->SetTextAndOpen(GetGameText(upper, upper_occurrence), GetGameText(lower, 0), kHelpWidthUpper,
                       kHelpWidthLower);
}

// ------------------------------------------------------------------- clips

void CZovTowerMenuTop::PlayRow(int row, int label, int clip, bool loop, bool material) {
  if (!ValidRow(row)) return;
  // The clip is noted even when the row has no model to play it.
  row_clips_[row] = clip;
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  const char* name = TowerUiLabelName(label);
  if (CRmo* motion = FindTowerUiMotion(clip, name)) {
    layer_.PlayMotion(row, motion, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  // Advance passes false for the intro and arrival clips, which then run on their motion alone.
  if (!material) return;
  int32_t size = 0;
  const uint8_t* anim = FindTowerUiMatAnimSized(clip, name, &size);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

bool CZovTowerMenuTop::RowEnded(int row) const {
  ModelInstance* m = layer_.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  if (m == nullptr) return true;
  // Both must be done, or the next clip would cut off whichever runs longer.
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

void CZovTowerMenuTop::ShowFloors(int open_clip, int locked_clip) {
  for (int k = 0; k < kVisible; ++k) {
    // With first_visible_ at 3 and highest_ at 7, buttons 0 to 4 get the open clip and the rest
    // the locked one.
    const bool open = first_visible_ + k <= highest_;
    PlayRow(kFirstButtonRow + k, kTowerButton, open ? open_clip : locked_clip, false);
  }
}

// Despite the name, this serves open and locked floors alike: it is the buttons' entry clip,
// played together with the main row's arrival.
void CZovTowerMenuTop::ShowFloorsLocked() { ShowFloors(0, 1); }
void CZovTowerMenuTop::ShowFloorsNormal() { ShowFloors(2, 3); }
// Played on all visible buttons when the page leaves, not just on the chosen one.
void CZovTowerMenuTop::ShowFloorsSelected() { ShowFloors(5, 6); }

void CZovTowerMenuTop::OpenArrows() {
  floor_cursor_.PlayClip0();
  upper_arrow_.PlayClip0();
  lower_arrow_.PlayActive();
}

// -------------------------------------------------------------------- move

void CZovTowerMenuTop::ShowRewardNotice() {
  // Move shows the notice only while this flag is 0, so setting it here keeps the notice from
  // coming up again.
  SetFlagValue(kNoticeFlag, 1);
  notice_[0] = '\0';
  // A missing text arrives as null, which AppendBounded ignores, so the notice then holds just the
  // other part.
  AppendBounded(notice_, sizeof notice_, GetText(kNoticeTextTable, HashName(kNoticeFlag), 0));
  AppendBounded(notice_, sizeof notice_, GetMenuText("Op_Acce", 0));
  SetMessageWinText(notice_);
  OpenMessageWin(kNoticeKind);
}

void CZovTowerMenuTop::AnswerMessage() {
  const bool yes = GetMessageWinAnswer() == 1;
  if (yes && reset_asked_ != 0) {
    for (int c = 0; c < kCharacters; ++c) ClearCharacterBestFloor(c);
    // Has to come before the buttons are redrawn, because ShowFloors chooses their clips by
    // highest_.
    ReadBestFloors();
    ShowFloorsNormal();
    SetFlagValue("adv506_03", 0);
    reset_asked_ = 0;
  }
  if (yes && back_asked_ != 0 && step_ == 8) {
    PlayRow(kMainRow, kTowerMain, kMainLeave, false);
    PlayRow(kTitleRow, kTowerTitle, 2, false);
    ShowFloorsSelected();
    PlayRow(kPanelRow, kTowerInfo, 2, false);
    step_ = 9;
    fade_.FadeOut(kFadeToTitle, 1.0f);
    // Only pending here: EndLeaving turns it into result_ after the clip and the fade have ended,
    // so the caller does not see a result too early.
    pending_result_ = kResultLeave;
    GetHelpWin()->ResetAnim();
    PlaySeCancel(nullptr, 0);
    StartLoadingScreen(0);
    back_asked_ = 0;
    SetPointerClickMasked(0);
  }
}

void CZovTowerMenuTop::Move() {
  if (running_ == 0) return;
  // While a save request is busy the whole page stands still, cursors, fade and clips included.
  if (!GetSaveRequest()->IsIdle()) return;
  // Reached on the first Move after the request has become idle: the help window gets its tower
  // texts back.
  if (save_started_ != 0) {
    save_started_ = 0;
    GetHelpWin()->ShowUpper();
    GetHelpWin()->ShowLower();
    OpenHelp("TOWER_TEXT_U0", 0, "TOWER_TEXT_D0");
  }
  bool input = true;
  if (step_ == 8 && IsMessageWinClosed()) {
    // Opening the notice here makes the window test below see it, so the same Move takes no input.
    if (GetFlagValue(kNoticeFlag) == 0 && reward_pending_ != 0) ShowRewardNotice();
    // message_was_open_ was set by an earlier Move, so an answer is handled once, on the first
    // Move that finds the window closed.
    if (message_was_open_ != 0) AnswerMessage();
    message_was_open_ = 0;
  }
  if (!IsMessageWinClosed()) {
    message_was_open_ = 1;
    input = false;
  } else {
    // Runs after AnswerMessage has read the flags, so a question answered with no is forgotten
    // here and cannot be confirmed by a later message.
    reset_asked_ = back_asked_ = 0;
  }
  if (input && child_state_ == 0) {
    CTutorialManager* tutorial = GetTutorialManager();
    tutorial->Move();
    if (tutorial->IsIdle()) {
      if (char_select_phase_ != 0) {
        CheckCharSelect();
        // Tested again because CheckCharSelect may just have ended the selection or begun to
        // leave.
        if (step_ == 8 && char_select_phase_ != 0) {
          if (CMenuCharSel* sel = GetCharSelMenu()) sel->Update();
        }
      } else {
        Step();
      }
    }
    // Runs even while a tutorial is busy, but not under an open message window or a child page.
    Advance();
  } else if (input && child_state_ == 1) {
    if (child_index_ == kChildReport) {
      if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Move();
    } else if (CSetupMenuTop* setup = GetTowerSetupMenu()) {
      setup->Move();
    }
    if (ChildEnded()) ReturnFromChild();
  }
  // The cursors are placed from the matrices copied here, so this must come before PlaceArrows.
  RefreshNodes();
  PlaceArrows();
  floor_cursor_.Move();
  upper_arrow_.Move();
  lower_arrow_.Move();
  fade_.Update(1.0f);
  layer_.EndFrame();
}

bool CZovTowerMenuTop::ChildEnded() const {
  if (child_index_ == kChildReport) {
    const CZovTowerMenuClassSelect* report = GetTowerReportPage();
    // A page that does not exist counts as ended; otherwise Move would wait for it forever.
    return report == nullptr || report->GetEndState() == kMenuBack;
  }
  const CSetupMenuTop* setup = GetTowerSetupMenu();
  return setup == nullptr || !setup->IsActive();
}

void CZovTowerMenuTop::ChildOpen() {
  child_state_ = 1;
  if (child_index_ == kChildReport) {
    if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) {
      // The report must know of the reward before it opens.
      report->SetRewardPending(reward_pending_ != 0);
      report->Open();
    }
  } else if (CSetupMenuTop* setup = GetTowerSetupMenu()) {
    setup->Open();
  }
}

void CZovTowerMenuTop::ReturnFromChild() {
  child_state_ = 0;
  // Left set, this would make the next leaving step open the report again instead of ending the
  // page.
  report_pending_ = 0;
  PlayRow(kMainRow, kTowerMain, kMainArrival, false);
  ShowFloorsLocked();
  PlayRow(kPanelRow, kTowerInfo, 0, false);
  OpenArrows();
  OpenHelp("TOWER_TEXT_U0", 0, "TOWER_TEXT_D0");
  // Step 6 waits for the arrival clip started above, then goes through settling back to step 8.
  // The earlier opening clips are not repeated.
  step_ = 6;
  PlaySeWndPage(nullptr, 0);
}

void CZovTowerMenuTop::Step() {
  int moved_to = -1;
  bool decide = false;
  const int over = PointerHitMove(kPointerScreen, kFloorRects, kVisible, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kFloorRects, kVisible, nullptr);
  const int arrow = PointerHitClick(kPointerScreen, kArrowRects, 2, nullptr);
  // Any pointer hit takes this Move, and the buttons are read only when there is none.
  if (over >= 0 || clicked >= 0 || arrow >= 0) {
    if (over >= 0 && over < kVisible && step_ == 8 && first_visible_ + over != current_) {
      moved_to = first_visible_ + over;
    }
    if (clicked >= 0 && clicked < kVisible) decide = true;
    if (arrow == 0 && step_ == 8) moved_to = current_ + 1;
    // Works only when the window is scrolled up from the lowest floors, the same condition under
    // which Draw shows the arrow.
    if (arrow == 1 && step_ == 8 && last_visible_ > kVisible - 1) moved_to = current_ - 1;
  } else {
    const MenuInput& in = GetMenuInput();
    // Until the tutorial has been seen, no button gets past this point, and the tutorial itself
    // waits for step 8.
    if (!IsTutorialSeen(kTutorial) || (in.pressed & kTutorialButton) != 0) {
      if (step_ == 8) GetTutorialManager()->Start(kTutorial);
      return;
    }
    // The chain sets the priority: cancel, reset, decide, set-up, up, down, save. One Move acts on
    // the first that matches.
    if ((in.pressed & kMenuButtonCancel) != 0) {
      if (step_ == 8) {
        PlayMenuVoice(kBackVoice);
        SetMessageWinText(GetGameText("TITLE_BACK_CONFIRM", 0));
        SetMessageWinDefault(false);
        OpenMessageWin(kYesNoKind);
        // The message window only reports yes or no; this flag tells AnswerMessage which question
        // was asked.
        back_asked_ = 1;
      }
    } else if ((in.pressed & kResetButton) != 0) {
      if (step_ == 8) {
        SetMessageWinText(GetGameText("TOWER_DATA_RESET_WIN", 0));
        SetMessageWinDefault(false);
        OpenMessageWin(kYesNoKind);
        reset_asked_ = 1;
      }
    } else if ((in.pressed & kMenuButtonDecide) != 0) {
      decide = true;
    } else if ((in.pressed & kSetupButton) != 0) {
      if (step_ == 8) {
        child_index_ = kChildSetup;
        ChildOpen();
        PlaySeWndPage(nullptr, 0);
      }
    } else if ((in.fast_repeat & kMenuButtonUp) != 0) {
      if (step_ == 8) moved_to = current_ + 1;
    } else if ((in.fast_repeat & kMenuButtonDown) != 0) {
      // On floor 0 this gives -1, which also means no move, so the press passes without a sound.
      if (step_ == 8) moved_to = current_ - 1;
    } else if ((in.repeat & kSaveButton) != 0) {
      GetSaveRequest()->ClearRequestState();
      save_started_ = 1;
    }
  }
  if (decide) Decide();
  if (moved_to != -1) {
    current_ = moved_to;
    AfterMove();
  }
}

void CZovTowerMenuTop::Decide() {
  if (step_ == 2) {
    ModelInstance* main = layer_.GetRowModel(kMainRow);
    const float frame = main != nullptr ? main->GetFrame(0) : kIntroSkipFrame;
    // The intro can be skipped only if it has been shown before and has run a few frames, so the
    // press that opened the page does not skip it at once.
    if (!IsTowerIntroShown() || frame < kIntroSkipFrame) return;
    PlayRow(kMainRow, kTowerMain, kMainSettle, false);
    PlayRow(kTitleRow, kTowerTitle, 0, false);
    ShowFloorsNormal();
    OpenArrows();
    PlayRow(kPanelRow, kTowerInfo, 0, false);
    // Jumps over steps 3 to 7, so the title, buttons, arrows and panel those steps would start are
    // started above.
    step_ = 8;
    return;
  }
  // The cursor may rest on locked floors within an open decade, so the refusal has to be made
  // here.
  if (current_ > highest_) {
    if (step_ == 8) PlaySeCancel(nullptr, 0);
    return;
  }
  // Skips the rest of the rise but still plays the arrival and settling, through steps 6 and 7.
  if (step_ >= 3 && step_ <= 5) {
    PlayRow(kMainRow, kTowerMain, kMainArrival, false);
    PlayRow(kTitleRow, kTowerTitle, 0, false);
    ShowFloorsLocked();
    OpenArrows();
    PlayRow(kPanelRow, kTowerInfo, 0, false);
    step_ = 6;
    PlaySeDecide(nullptr, 0);
    return;
  }
  if (step_ != 8) return;
  if (CMenuCharSel* sel = GetCharSelMenu()) {
    sel->Start(kTowerSelectMode, current_);
    sel->Open();
    sel->SetValue(current_);
    sel->PlayOpen(true);
  }
  // From the next Move on, CheckCharSelect runs in place of Step, so floor input stops until the
  // player backs out.
  char_select_phase_ = 1;
  PlaySeDecide(nullptr, 0);
  PlayMenuVoice(kSelectVoice);
  OpenHelp("TOWER_CHAR_SEL_U0", IsCheatEnabled(0) ? 1 : 0, "TOWER_CHAR_SEL_D0");
}

void CZovTowerMenuTop::AfterMove() {
  if (current_ < 0) {
    current_ = 0;
  } else if ((current_ >= 10 && highest_ < 10) || (current_ >= 20 && highest_ < 20) ||
             (current_ >= 30 && highest_ < 30) || (current_ >= 40 && highest_ < 40) || current_ >= kFloors) {
    // Back on the top floor of the highest open decade.
    current_ = highest_ / 10 * 10 + 9;
    // current_ ends in 9 here, so the else branch serves just the first decade, where the window
    // starts at 0.
    if (current_ > 10) {
      first_visible_ = current_ - (kVisible - 1);
      last_visible_ = current_;
    } else {
      first_visible_ = 0;
      last_visible_ = kVisible - 1;
    }
    if (report_pending_ == 0) {
      PlayRow(kMainRow, kTowerMain, kMainLeave, false);
      ShowFloorsSelected();
      PlayRow(kPanelRow, kTowerInfo, 2, false);
      step_ = 9;
      // Together with step 9 this makes the attempt to climb further open the report page.
      report_pending_ = 1;
      PlaySeWndPage(nullptr, 0);
    }
  } else {
    PlaySeCursor(nullptr, 0);
  }
  // The window shifts only as far as needed: showing 3 to 12, a move to 2 gives 2 to 11. The clips
  // are replayed because a button may now stand for a floor with a different lock state.
  if (current_ < first_visible_) {
    first_visible_ = current_;
    last_visible_ = current_ + (kVisible - 1);
    ShowFloorsNormal();
  } else if (current_ > last_visible_) {
    first_visible_ = current_ - (kVisible - 1);
    last_visible_ = current_;
    ShowFloorsNormal();
  }
  // Needed even without a scroll, as the panel's pictures follow current_.
  SetPictures();
}

void CZovTowerMenuTop::CheckCharSelect() {
  CMenuCharSel* sel = GetCharSelMenu();
  if (sel == nullptr) return;
  const int answer = sel->GetResult();
  if (answer == CMenuCharSel::kDecided) {
    // char_select_phase_ stays set after the decision, so this is reached on later Moves too.
    // Without the test the clips and the fade would restart each time.
    if (step_ == 9) return;
    PlayRow(kMainRow, kTowerMain, kMainLeave, false);
    PlayRow(kTitleRow, kTowerTitle, 2, false);
    ShowFloorsSelected();
    PlayRow(kPanelRow, kTowerInfo, 2, false);
    step_ = 9;
    fade_.FadeOut(kFadeToBattle, 1.0f);
    pending_result_ = kResultBattle;
    GetHelpWin()->ResetAnim();
    PlaySe(GetSystemVoiceBankName(), "n11sys010020", nullptr, 0);
    SetPointerClickMasked(0);
  } else if (answer == CMenuCharSel::kBack) {
    char_select_phase_ = 0;
    OpenHelp("TOWER_TEXT_U0", 0, "TOWER_TEXT_D0");
  }
}

void CZovTowerMenuTop::EndLeaving() {
  // The report takes precedence over ending the page: running_ stays 1 and no result is written.
  // ReturnFromChild later brings the floors back.
  if (report_pending_ != 0) {
    child_index_ = kChildReport;
    ChildOpen();
    return;
  }
  running_ = 0;
  StopCurrentBgm(kMusicFadeOut);
  result_ = pending_result_ == kResultLeave ? kResultLeave : kResultBattle;
  // The session counts floors from 1, so index 12 is stored as floor 13.
  SetTowerFloor(current_ + 1);
  SetTowerFloorMission(current_ + 1);
  CMenuCharSel* sel = GetCharSelMenu();
  if (sel == nullptr) return;
  const int lead = sel->GetFirstChara();
  SetPartyMember(0, lead, sel->GetCharacterFlagByPosition(lead) != 0);
  const int partner = sel->GetSecondChara();
  // -1 means no partner was chosen, and the party then has one member.
  if (partner != -1) {
    SetPartyMember(1, partner, sel->GetCharacterFlagByPosition(partner) != 0);
    SetPartySize(2);
  } else {
    SetPartySize(1);
  }
}

// The opening steps carried by row 0, and the end of the leaving step.
void CZovTowerMenuTop::Advance() {
  // Taken before the switch starts a new clip, so one call moves on by one step at most.
  const bool ended = RowEnded(kMainRow);
  switch (step_) {
    case 1:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainOpening, false);
      step_ = 2;
      return;
    case 2:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainIntro, false, false);
      step_ = 3;
      return;
    case 3:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainRise2, false);
      step_ = 4;
      return;
    case 4:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainRise3, false);
      step_ = 5;
      return;
    case 5:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainArrival, false, false);
      PlayRow(kTitleRow, kTowerTitle, 0, false);
      ShowFloorsLocked();
      OpenArrows();
      PlayRow(kPanelRow, kTowerInfo, 0, false);
      step_ = 6;
      return;
    case 6:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainSettle, false);
      step_ = 7;
      return;
    case 7:
      if (!ended) return;
      PlayRow(kMainRow, kTowerMain, kMainLoop, true);
      PlayRow(kTitleRow, kTowerTitle, 1, true);
      ShowFloorsNormal();
      PlayRow(kPanelRow, kTowerInfo, 1, true);
      // The line is spoken if either flag is still unset, and both are set afterwards so it is not
      // repeated. The parity of a random number picks one of two voices.
      if (!IsTowerRecordVoiced() || !IsTowerIntroShown()) {
        const bool even = (GetGameRandom()->NextPositive() & 1) == 0;
        PlaySe(GetSystemVoiceBankName(), even ? "n10sys010010" : "n11sys010010", nullptr, 0);
        SetTowerRecordVoiced(1);
        SetTowerIntroShown(1);
      }
      step_ = 8;
      return;
    case 9:
      // Waits for both, so neither the leaving clip nor the fade is cut short.
      if (fade_.IsFadeOutDone() && ended) EndLeaving();
      return;
    default:
      return;
  }
}

void CZovTowerMenuTop::RefreshNodes() {
  if (ModelInstance* main = layer_.GetRowModel(kMainRow)) {
    for (int i = 0; i < kMainNodes; ++i) {
      // A node without a matrix keeps its last copy.
      if (const Matrix44* m = main->GetBoneMatrix(main_nodes_[i])) main_matrices_[i] = *m;
    }
  }
  if (ModelInstance* button = layer_.GetRowModel(kFirstButtonRow)) {
    if (const Matrix44* m = button->GetBoneMatrix(button_node_)) button_matrix_ = *m;
  }
  if (ModelInstance* panel = layer_.GetRowModel(kPanelRow)) {
    for (int i = 0; i < kPanelNodes; ++i) {
      if (const Matrix44* m = panel->GetBoneMatrix(panel_nodes_[i])) panel_matrices_[i] = *m;
    }
  }
}

void CZovTowerMenuTop::PlaceArrows() {
  // The added 1 steps over the upper arrow's node. With current_ at 12 and first_visible_ at 3,
  // the button is 9 and the node 10.
  const int button = Clamp(current_ - first_visible_, 0, kVisible - 1) + 1;
  Matrix44 pose;
  // Combines the button's place in the main model with the cursor node's offset inside the button
  // model.
  ComposePoseMatrix(&pose, main_matrices_[button], button_matrix_.r[3]);
  floor_cursor_.SetWorldMatrix(pose);
  upper_arrow_.SetWorldMatrix(main_matrices_[kUpperArrowNode]);
  lower_arrow_.SetWorldMatrix(main_matrices_[kLowerArrowNode]);
}

// ------------------------------------------------------------ update, draw

void CZovTowerMenuTop::Update(float dt) {
  if (running_ == 0) return;
  // The tower's own rows and cursors stand still while a child page is open.
  if (child_state_ == 0) {
    floor_cursor_.Update(dt);
    upper_arrow_.Update(dt);
    lower_arrow_.Update(dt);
    layer_.UpdateAll(dt);
  } else if (child_index_ == kChildReport) {
    if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Update(dt);
  } else if (CSetupMenuTop* setup = GetTowerSetupMenu()) {
    setup->Update(dt);
  }
}

void CZovTowerMenuTop::Draw() {
  if (running_ == 0) return;
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  if (child_state_ == 0) {
    layer_.DrawRow(kMainRow);
    // Up to step 6 only the main row is drawn here; the buttons and panel are already playing
    // their entry clips by then but appear from step 7 on.
    if (step_ > 6) {
      GetHelpWin()->Draw(view, projection);
      // Buttons are drawn at the main row's nodes, so they follow its motion.
      for (int k = 0; k < kVisible; ++k) layer_.DrawRowModel(kFirstButtonRow + k, &main_matrices_[k + 1]);
      layer_.DrawRow(kPanelRow);
    }
    if (step_ == 7 || step_ == 8) {
      floor_cursor_.Draw(view, projection);
      upper_arrow_.Draw(view, projection);
      if (last_visible_ > kVisible - 1) lower_arrow_.Draw(view, projection);
    }
    SelectFont(0);
  }
  if (step_ == 8 && ValidFloor(current_)) {
    const TowerFloorTable& floor = floors_[current_];
    char value[16];
    std::snprintf(value, sizeof value, "%d", floor.value);
    // Same order as kPanelNodeNames: number, title, description.
    const char* texts[kPanelNodes] = {value, floor.title, floor.description};
    for (int i = 0; i < kPanelNodes; ++i) {
      // A text whose node is missing is left out rather than drawn at a meaningless place.
      if (panel_nodes_[i] < 0) continue;
      Float4 at = panel_matrices_[i].r[3];
      layer_.ProjectToScreen(&at, &panel_matrices_[i].r[3]);
      DrawTextAt(texts[i], at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, kPanelTextScale, kPanelTextScale,
                 kPanelTextFlags, 0.0f, -64.0f, -64.0f);
    }
  }
  if (char_select_phase_ != 0) {
    if (CMenuCharSel* sel = GetCharSelMenu()) sel->UpdateModels();
  }
  if (child_state_ == 1) {
    if (child_index_ == kChildReport) {
      if (CZovTowerMenuClassSelect* report = GetTowerReportPage()) report->Draw();
    } else if (CSetupMenuTop* setup = GetTowerSetupMenu()) {
      setup->Draw();
    }
  }
  const CSetupMenuTop* setup = GetTowerSetupMenu();
  // Drawn after the child pages, so the title stays up with the report but gives way to an active
  // set-up page.
  if (step_ > 6 && (setup == nullptr || !setup->IsActive())) layer_.DrawRow(kTitleRow);
  GetTutorialManager()->Draw();
  // Last, so the fade covers everything drawn before it.
  fade_.Draw();
}
