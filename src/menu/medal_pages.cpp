/*
 * Runs the medal menu as two pages: a scrolling grid that shows two rows of sets at a time, and a
 * page for one set whose rewards the player can take. The grid is the outer page: while its phase_
 * is 1 it passes Move, Update and Draw to the set page, and it takes control back when that page
 * reports kMenuBack. Init comes first because it fetches the set page, then Bind fills the model
 * rows, SetCharacters passes the stage flag down and Open starts the step machine. On both pages
 * step_ runs 1 for the opening clip, 2 for input, 3 for the closing clip and 0 when done. Move
 * changes state and copies node poses out of the models, and Draw places rows, texts and finger
 * from those copies.
 */
#include "menu/medal_pages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "chara/data/chara_tables.h"
#include "game/menu_buttons.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/model/rmd.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "menu/menu_text.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr int kSets = kMedalSets;
constexpr int kPointerScreen = 5;
constexpr int kNoticeKind = 3;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
constexpr uint32_t kTextFlags = 0x8000000Au;
constexpr uint32_t kRowTextFlags = 0x80000008u;
constexpr uint32_t kTutorialButton = 0x1;
constexpr uint32_t kPrevButton = 0x40;
// On the set page these two buttons step to another set; on the grid they move the cursor one
// column, like left and right.
constexpr uint32_t kNextButton = 0x80;
constexpr int kTutorial = 11;
constexpr int kDecideVoiceLine = 1;
constexpr float kMarkShift = 120.0f;
// Two thirds of the bar cover the four scroll places.
constexpr float kBarReach = 2.0f / 3.0f;
// The largest top_ at which both visible grid rows still exist.
constexpr int kLastTop = kMedalGridRows - 2;
// Upper bound for the text numbers Decide accepts; a number outside 0 to 121 gives an empty notice
// instead of a table read.
constexpr int kMedalPopTexts = 122;

constexpr const char* kWindowLayout = "SETUP_MEDAL_WIN";
constexpr const char* kCellLayout = "SETUP_MEDAL";
constexpr const char* kPageLayout = "SETUP_MEDAL_MW";
constexpr const char* kRowLayout = "SETUP_MEDAL_ST";
constexpr const char* kMarkLayout = "SETUP_MEDAL_ST2";
constexpr const char* kMedalTexture = "SETUP_UI_TEX_4";
constexpr const char* kMedalMaterial = "QZX7_big_medal";

constexpr const char* kRewardRects[kMedalPageRows] = {"reward_01", "reward_02", "reward_03", "reward_04",
                                                      "reward_05"};
// The order matters: the index of a hit is the cell number, with the upper row as 0 to 4 and the
// lower row as 5 to 9, and HandleInput derives row and column from it.
constexpr const char* kCellRects[10] = {"medallist_u01", "medallist_u02", "medallist_u03", "medallist_u04",
                                        "medallist_u05", "medallist_d01", "medallist_d02", "medallist_d03",
                                        "medallist_d04", "medallist_d05"};
constexpr const char* kBarRect[1] = {"medallist_bar"};

StaticSlot<CSetupMenuMedalCollection> g_collection;
StaticSlot<CSetupMenuMedalCollection_Grandchild> g_set_page;

bool ValidSet(int set) { return set >= 0 && set < kSets; }

// In cp932 these two ranges start a two-byte character. The bytes 0xA1 to 0xDF between them are
// single-byte katakana and must not count as leads.
bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Appends whole cp932 characters of text to out (size bytes, always
// terminated); a null text appends nothing. False when the text did not
// fit whole.
bool AppendCp932(char* out, size_t size, const char* text) {
  if (size == 0) return false;
  // Appending starts at the current terminator, so out must already hold a terminated string;
  // callers write a '\0' into a fresh buffer first.
  size_t n = std::strlen(out);
  if (text == nullptr) return true;
  // One byte stays reserved for the terminator. With size 5 and "AB" already in out, one two-byte
  // character fits (2 + 2 = 4), and a second is refused because 4 + 2 exceeds 4.
  const size_t limit = size - 1;
  for (size_t i = 0; text[i] != '\0';) {
    const bool lead = IsCp932Lead(static_cast<uint8_t>(text[i]));
    const size_t width = lead ? 2 : 1;
    // A lead byte without its second byte is left out as well.
    if ((lead && text[i + 1] == '\0') || n + width > limit) {
      out[n] = '\0';
      return false;
    }
    std::memcpy(out + n, text + i, width);
    n += width;
    i += width;
  }
  out[n] = '\0';
  return true;
}

// "%s%s" into a fixed buffer, cut on a character boundary.
void JoinTexts(char* out, size_t size, const char* a, const char* b) {
  if (size == 0) return;
  // A null first text counts as fitted, so the second one is still written. If the first was cut,
  // the second is left out, since it would otherwise follow a half-finished text.
  out[0] = '\0';
  // Cut where the joined text leaves the buffer.
  if (AppendCp932(out, size, a)) AppendCp932(out, size, b);
}

// "%s%d".
void TextAndNumber(char* out, size_t size, const char* text, int n) {
  // Sixteen bytes hold any 32-bit number: at most ten digits, a sign and the terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  JoinTexts(out, size, text, digits);
}

const char* MedalText(const char* label, int occurrence) {
  return GetTextByLabel(kTextMedal, label, occurrence);
}

// The label followed by the set number.
const char* SetText(const char* label, int set, int occurrence) {
  // The set number is part of the label and the occurrence picks the entry under it:
  // "MEDAL_INFO_E" with set 3 and occurrence 1 asks for the second "MEDAL_INFO_E3".
  char name[32];
  std::snprintf(name, sizeof name, "%s%d", label, set);
  return MedalText(name, occurrence);
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The length of a matrix row is the scale along that axis, whatever the rotation: a row of (0,
// 0.5, 0) gives 0.5. ReadNode uses this to turn a node's size into a text size.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// Plays clip `clip` of the set-up package's layout on a layer row.
void PlayLayerRow(CGame3DUi_Cat& layer, int row, const char* layout, int clip, bool loop) {
  // The old motions are dropped before the new clip is looked up, so a layout without that clip
  // does not keep playing the previous one. Motion and material animation are looked up
  // separately, and either may be missing.
  if (layer.GetRowModel(row) == nullptr) return;
  layer.ResetRowMotions(row);
  if (CRmo* motion = FindSetupUiMotion(clip, layout)) {
    layer.PlayMotion(row, motion, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  int32_t size = 0;
  const uint8_t* anim = FindSetupUiMatAnimSized(clip, layout, &size);
  if (anim != nullptr && size > 0) layer.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

bool LayerRowEnded(const CGame3DUi_Cat& layer, int row) {
  ModelInstance* m = layer.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  return m == nullptr || (m->IsMotionFinished(0) && m->IsMatAnimFinished());
}

// Picture `set` of the medal sheet on the row's medal part.
void ShowMedalPattern(CGame3DUi_Cat& layer, int row, int set) {
  ModelInstance* m = layer.GetRowModel(row);
  CTexture* sheet = FindSetupUiTexture(0, kMedalTexture);
  if (m == nullptr || sheet == nullptr || !ValidSet(set)) return;
  m->SetMaterialTexture(kMedalMaterial, 0, sheet, set);
}

int FindNode(ModelInstance* m, const char* name) { return m != nullptr ? m->FindBone(name) : -1; }

// A node's pose and the lengths of its rows; a missing node keeps both.
void ReadNode(ModelInstance* m, int node, Matrix44* pose, Float4* scale) {
  // The early returns leave the caller's last values in place, so a layout without the node keeps
  // the cleared pose from Clear. A null scale means the caller wants the pose alone.
  if (m == nullptr || node < 0) return;
  const Matrix44* b = m->GetBoneMatrix(node);
  if (b == nullptr) return;
  *pose = *b;
  if (scale != nullptr) *scale = {RowLength(b->r[0]), RowLength(b->r[1]), RowLength(b->r[2]), 1.0f};
}

// The inner matrix is a pose inside a row or cell model and the outer one is where that model
// stands on the page, so the result is the place of the inner node on the page.
Matrix44 Combined(const Matrix44& inner, const Matrix44& outer) {
  Matrix44 out;
  MultiplyMatrices(&out, &inner, &outer);
  return out;
}

void BindRow(CGame3DUi_Cat& layer, int row, const char* name) {
  layer.AddModel(FindSetupUiModel(0, name), FindSetupUiTexture(0, name), row);
}

void ShowNotice(const char* text) {
  SetMessageWinText(text);
  OpenMessageWin(kNoticeKind);
}

// Both pages hold back input while this is true, so no second change is made while a system save
// is still under way.
bool SaveRunning() { return !GetSysSaveRequest()->IsIdle(); }

void BindFinger(CYubiIconUi& finger) {
  if (CatAssetInfo* common = FindCommonUiAsset(GetCommonUi())) finger.SetLayout(common, "YUBI");
}

}  // namespace

// Complete means that every weapon is available and every accessory is owned; the medal counters
// are not looked at. The first missing item ends the search.
bool IsMedalCollectionComplete() {
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (!IsWeaponAvailable(i)) return false;
  }
  for (int i = 0; i < GetAccessoryCount(); ++i) {
    if (!IsAccessoryOwned(i)) return false;
  }
  return true;
}

// ============================================================ the set page

void CSetupMenuMedalCollection_Grandchild::Construct() { g_set_page.Construct(); }

void CSetupMenuMedalCollection_Grandchild::Destroy() { g_set_page.Destroy(); }

// A node of -1 means not found, which ReadNode skips, and a threshold of -1 means no such reward,
// which Decide refuses.
void CSetupMenuMedalCollection_Grandchild::Clear() {
  step_ = 0;
  in_stage_ = 0;
  party_hashes_[0] = party_hashes_[1] = 0;
  for (int i = 0; i < kNodes; ++i) {
    nodes_[i] = -1;
    poses_[i] = Matrix44{};
    scales_[i] = Float4{};
  }
  for (int i = 0; i < 3; ++i) {
    row_nodes_[i] = -1;
    row_poses_[i] = Matrix44{};
    row_scales_[i] = Float4{};
  }
  set_ = medal_count_ = reward_count_ = 0;
  for (int k = 0; k < kMedalPageRows; ++k) {
    thresholds_[k] = -1;
    row_texts_[k][0] = '\0';
  }
  cursor_ = top_ = bottom_ = 0;
  taken_pending_ = 0;
  taken_row_ = 0;
  reward_notice_[0] = refusal_notice_[0] = cheat_notice_[0] = help_lower_[0] = '\0';
}

void CSetupMenuMedalCollection_Grandchild::Init() {
  Clear();
  layer_.Init();
  finger_.Init();
}

void CSetupMenuMedalCollection_Grandchild::Release() {
  layer_.Release();
  finger_.Release();
  Clear();
}

// Layer row 0 is the page, rows 1 to 5 are the reward rows and rows 6 to 10 their marks. Reward k
// therefore uses rows 1 + k and 6 + k, and PlayRowClips, Move and Draw rely on that numbering.
void CSetupMenuMedalCollection_Grandchild::Bind() {
  layer_.SetRowCount(kLayerRows);
  BindRow(layer_, 0, kPageLayout);
  for (int k = 0; k < kMedalPageRows; ++k) {
    BindRow(layer_, 1 + k, kRowLayout);
    BindRow(layer_, 6 + k, kMarkLayout);
  }
  BindFinger(finger_);
}

void CSetupMenuMedalCollection_Grandchild::SetCharacters(uint8_t in_stage, uint32_t first_hash,
                                                         uint32_t second_hash) {
  in_stage_ = in_stage;
  party_hashes_[0] = first_hash;
  party_hashes_[1] = second_hash;
}

// A set outside the table falls back to set 0. Call this before Open, which loads the page from
// set_.
void CSetupMenuMedalCollection_Grandchild::SetSetIndex(int set) { set_ = ValidSet(set) ? set : 0; }

void CSetupMenuMedalCollection_Grandchild::SetRowMotion(int row, const char* layout, int clip, bool loop) {
  PlayLayerRow(layer_, row, layout, clip, loop);
}

bool CSetupMenuMedalCollection_Grandchild::RowEnded(int row) const { return LayerRowEnded(layer_, row); }

// With no medals at all each row stays white. Otherwise reaching the threshold is enough: 3 medals
// against a threshold of 3 give the reached colour, against 5 the below colour.
Float4 CSetupMenuMedalCollection_Grandchild::ThresholdColour(int count, int threshold) {
  if (count == 0) return kMedalWhite;
  return count < threshold ? kMedalBelow : kMedalReached;
}

// The lower line depends on both set_ and cursor_, so it has to be shown again after either
// changes; LoadSet and HandleInput do that.
void CSetupMenuMedalCollection_Grandchild::ShowHelp() {
  CHelpWinUi* help = GetHelpWin();
  help_lower_[0] = '\0';
  AppendCp932(help_lower_, sizeof help_lower_, SetText("MEDAL_SYOUSAI_E", set_, cursor_));
  help->SetText1(GetGameText("MEDAL_TEXT_U1", 0), kHelpUpperWidth);
  help->SetText2(help_lower_, kHelpLowerWidth);
}

void CSetupMenuMedalCollection_Grandchild::LoadSet() {
  if (!ValidSet(set_)) set_ = 0;
  // The table never holds more than five rows; a longer count is cut.
  reward_count_ = GetMedalLevelCount(set_);
  if (reward_count_ > kMedalPageRows) reward_count_ = kMedalPageRows;
  if (reward_count_ < 0) reward_count_ = 0;
  for (int k = 0; k < kMedalPageRows; ++k) {
    // Rows past the set's reward count get -1, so a page coming from a set with more rewards keeps
    // none of the old thresholds.
    thresholds_[k] = k < reward_count_ ? GetMedalThreshold(set_, k) : -1;
    row_texts_[k][0] = '\0';
    AppendCp932(row_texts_[k], kRowTextBytes, SetText("MEDAL_INFO_E", set_, k));
  }
  // The count is copied here, and the colours, the drawn number and the test in Decide all use
  // this copy until the next LoadSet.
  medal_count_ = ::GetMedalCount(set_);
  cursor_ = 0;
  top_ = 0;
  bottom_ = reward_count_ < kMedalPageRows ? reward_count_ : kMedalPageRows - 1;
  ShowMedalPattern(layer_, 0, set_);
  ShowHelp();
}

// The popup flag of a reward doubles as its taken state. Callers pass a pair of clips: 0 and 1 for
// appearing, 2 and 3 for the loop, 4 and 5 for leaving, with the untaken one first. The row and
// its mark get the same clip so that they stay in step.
void CSetupMenuMedalCollection_Grandchild::PlayRowClips(int clip_untaken, int clip_taken, bool loop, int k) {
  const int clip = IsMedalPopupShown(set_, k) ? clip_taken : clip_untaken;
  SetRowMotion(1 + k, kRowLayout, clip, loop);
  SetRowMotion(6 + k, kMarkLayout, clip, loop);
}

int CSetupMenuMedalCollection_Grandchild::Open() {
  CMenuChildBase::Open();
  ModelInstance* page = layer_.GetRowModel(0);
  static const char* const kPageNodes[kNodes] = {"j_scroll",   "j_medal_00", "j_medal_01", "j_medal_02",
                                                 "j_medal_03", "j_medal_04", "font_00"};
  for (int i = 0; i < kNodes; ++i) nodes_[i] = FindNode(page, kPageNodes[i]);
  // The five reward rows share one layout, so the nodes are looked up in the first of them only,
  // and Draw combines their poses with the place of each row.
  ModelInstance* row = layer_.GetRowModel(1);
  static const char* const kRowNodes[3] = {"font_00", "font_01", "j_yubi"};
  for (int i = 0; i < 3; ++i) row_nodes_[i] = FindNode(row, kRowNodes[i]);
  // This must come before the row clips below, because PlayRowClips reads the taken flags of set_,
  // which LoadSet may still correct to 0.
  LoadSet();

  SetRowMotion(0, kPageLayout, 0, false);
  for (int k = 0; k < kMedalPageRows; ++k) PlayRowClips(0, 1, false, k);
  finger_.PlayAnim(0, 0, 1.0f, -1);
  taken_pending_ = 0;
  step_ = 1;
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  ShowHelp();
  help->Open();
  CollectionCheck(true);
  return 0;
}

// The argument says whether the achievement is tested as well. Open passes true to catch a
// collection completed earlier; Move passes false on its repeated calls, since Decide already
// grants the achievement when a reward completes the collection.
void CSetupMenuMedalCollection_Grandchild::CollectionCheck(bool achievement) {
  if (!IsMedalCollectionComplete()) return;
  if (achievement && !IsAchievementUnlocked(kMedalCompleteAchievement)) {
    GrantAchievement(kMedalCompleteAchievement);
  }
  if (!IsCheatUnlocked(kMedalCompleteCheat)) CheatUnlock();
}

void CSetupMenuMedalCollection_Grandchild::CheatUnlock() {
  CSysSaveRequest* save = GetSysSaveRequest();
  // Prepare comes before the flag is set and StartIfChanged after it, so that the change falls
  // between the two calls.
  save->Prepare(kSysPartCheatFlags);
  SetCheatUnlocked(kMedalCompleteCheat, 1);
  cheat_notice_[0] = '\0';
  AppendCp932(cheat_notice_, sizeof cheat_notice_, GetMenuText("Op_CheatSkill", 0));
  ShowNotice(cheat_notice_);
  save->StartIfChanged();
}

void CSetupMenuMedalCollection_Grandchild::Move() {
  // While a notice is open or a save runs, neither the check nor the input runs. The cheat's
  // notice therefore appears only after the reward's notice has been closed, instead of replacing
  // it.
  if (IsMessageWinClosed() && !SaveRunning() && step_ == 2) {
    CollectionCheck(false);
    // The cheat's notice may just have opened: the input waits for it.
    if (IsMessageWinClosed()) HandleInput();
  }
  if (step_ == 1 || step_ == 2) {
    // Input starts on the next frame, because the input block above has already been passed when
    // step_ becomes 2.
    if (RowEnded(0) && step_ == 1) {
      SetRowMotion(0, kPageLayout, 1, false);
      step_ = 2;
    }
    for (int k = 0; k < kMedalPageRows; ++k) {
      // RowEnded also reports true for a row without a model, so the extra null test keeps such a
      // row from having its clips started again on each frame.
      if (RowEnded(1 + k) && layer_.GetRowModel(1 + k) != nullptr) PlayRowClips(2, 3, true, k);
    }
    // The row just taken first plays clip 4, the leaving clip of an untaken row, once the notice
    // is closed. When that has ended, the loop above picks clip 3, because the popup flag is set
    // by then.
    if (taken_pending_ != 0 && IsMessageWinClosed() && !SaveRunning()) {
      SetRowMotion(1 + taken_row_, kRowLayout, 4, false);
      SetRowMotion(6 + taken_row_, kMarkLayout, 4, false);
      taken_pending_ = 0;
    }
  } else if (step_ == 3) {
    if (RowEnded(0)) {
      // The grid reads this end state right after it has called this Move, and takes over again in
      // the same frame.
      SetEndState(kMenuBack);
      step_ = 0;
      GetHelpWin()->ResetAnim();
    }
  }
  CopyNodes();
  layer_.EndFrame();
  finger_.Move();
}

// Runs after the step logic and before EndFrame, whatever the step, so the copies also follow the
// nodes while the opening and closing clips move them.
void CSetupMenuMedalCollection_Grandchild::CopyNodes() {
  ModelInstance* page = layer_.GetRowModel(0);
  for (int i = 0; i < kNodes; ++i) ReadNode(page, nodes_[i], &poses_[i], &scales_[i]);
  ModelInstance* row = layer_.GetRowModel(1);
  for (int i = 0; i < 3; ++i) ReadNode(row, row_nodes_[i], &row_poses_[i], &row_scales_[i]);
}

void CSetupMenuMedalCollection_Grandchild::Decide() {
  // Inside a stage the rewards can be looked at but not taken: each attempt ends in the refusal
  // notice, before any flag or unlock is touched.
  if (in_stage_ != 0) {
    refusal_notice_[0] = '\0';
    AppendCp932(refusal_notice_, sizeof refusal_notice_, GetGameText("MEDAL_GET_BLOCK", 0));
    ShowNotice(refusal_notice_);
    return;
  }
  const int k = cursor_;
  // A cursor outside the loaded rewards yields -1, which the next test refuses along with missing
  // thresholds. With 10 medals and thresholds 5, 10 and 20, the first two rewards can be taken, in
  // either order, and the third cannot.
  const int threshold = k >= 0 && k < reward_count_ ? thresholds_[k] : -1;
  if (threshold <= 0 || medal_count_ < threshold || IsMedalPopupShown(set_, k)) {
    PlaySeCancel(nullptr, 0);
    return;
  }
  // Setting the flag first marks the reward as taken, so a second decide on the same row ends in
  // the cancel sound.
  SetMedalPopupShown(set_, k);
  const int number = GetMedalNumber(set_, k);
  reward_notice_[0] = '\0';
  if (number >= 0 && number < kMedalPopTexts) {
    AppendCp932(reward_notice_, sizeof reward_notice_, GetTextAt(kTextMedalPop, number));
  }
  ShowNotice(reward_notice_);
  // The unlock calls count levels from 1 while rows count from 0, so the third row (k = 2) passes
  // 3.
  UnlockWeaponsOf(set_, k + 1);
  UnlockAccessoriesOf(set_, k + 1);
  // Tested after both unlock calls, because completeness is judged from the weapons and
  // accessories they may just have added.
  if (IsMedalCollectionComplete() && !IsAchievementUnlocked(kMedalCompleteAchievement)) {
    GrantAchievement(kMedalCompleteAchievement);
  }
  taken_pending_ = 1;
  taken_row_ = k;
}

void CSetupMenuMedalCollection_Grandchild::HandleInput() {
  if (step_ != 2) return;
  const int moved = PointerHitMove(kPointerScreen, kRewardRects, kMedalPageRows, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kRewardRects, kMedalPageRows, nullptr);
  // A click is turned into the decide button before the pressed buttons are read below, so it
  // takes the same path as the pad. Clicks on rectangles past the set's last reward are ignored.
  if (clicked >= 0 && clicked < reward_count_) AddMenuButtonsPressed(kMenuButtonDecide);
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  // The last selectable row, or 0 for a set without rewards, which keeps the cursor at a valid
  // index.
  const int last = reward_count_ > 0 ? reward_count_ - 1 : 0;
  bool moved_cursor = false;
  if ((pressed & kMenuButtonDecide) != 0) {
    Decide();
  } else if ((pressed & kMenuButtonCancel) != 0) {
    // Leaving only starts the clips and sets step 3, which stops further input; Move reports the
    // end once the page's own clip has finished.
    SetRowMotion(0, kPageLayout, 2, false);
    for (int k = 0; k < kMedalPageRows; ++k) PlayRowClips(4, 5, false, k);
    finger_.PlayAnim(0, 4, 1.0f, -1);
    step_ = 3;
    PlaySeCancel(nullptr, 0);
  } else if (moved >= 0) {
    // Pointing at a rectangle below the last reward selects the last one: with three rewards,
    // rectangle 4 puts the cursor on row 2.
    const int row = moved < last ? moved : last;
    if (row != cursor_) {
      cursor_ = row;
      PlaySeCursor(nullptr, 0);
      moved_cursor = true;
    }
  } else if ((repeat & kMenuButtonUp) != 0) {
    --cursor_;
    PlaySeCursor(nullptr, 0);
    moved_cursor = true;
  } else if ((repeat & kMenuButtonDown) != 0) {
    ++cursor_;
    PlaySeCursor(nullptr, 0);
    moved_cursor = true;
  } else if ((repeat & kPrevButton) != 0) {
    PrevSet();
  } else if ((repeat & kNextButton) != 0) {
    NextSet();
  }
  if (moved_cursor) {
    // The cursor wraps at both ends. With three rewards, up from row 0 gives -1 and lands on 2,
    // and down from row 2 gives 3 and lands on 0.
    if (cursor_ < 0) cursor_ = last;
    if (cursor_ > last) cursor_ = 0;
    ShowHelp();
  }
}

// Walks in the given direction to the next set that holds medals, wrapping at the ends. If only
// sets 3 and 7 have medals, next goes from 3 to 7, and from 7 past the last set round to 3.
void CSetupMenuMedalCollection_Grandchild::StepSet(int step) {
  const int start = set_;
  PlaySeWndPage(nullptr, 0);
  int set = start;
  int wraps = 0;
  bool found = false;
  // At most one full round: every other set is looked at once.
  for (int n = 0; n < kSets && wraps < 2; ++n) {
    set += step;
    if (set < 0 || set >= kSets) {
      set = set < 0 ? kSets - 1 : 0;
      ++wraps;
      if (wraps >= 2) break;
    }
    if (set == start) break;
    if (::GetMedalCount(set) > 0) {
      found = true;
      break;
    }
  }
  // When no other set qualifies the same set is loaded again, which still plays the page sound and
  // puts the cursor back on the first reward.
  set_ = found ? set : start;
  RefreshPage();
}

void CSetupMenuMedalCollection_Grandchild::PrevSet() { StepSet(-1); }

void CSetupMenuMedalCollection_Grandchild::NextSet() { StepSet(1); }

// Only the reward rows play their opening clip again. The page's own clip and step_ are left
// alone, so input continues without a break.
void CSetupMenuMedalCollection_Grandchild::RefreshPage() {
  LoadSet();
  for (int k = 0; k < kMedalPageRows; ++k) PlayRowClips(0, 1, false, k);
}

void CSetupMenuMedalCollection_Grandchild::Update(float dt) {
  layer_.UpdateAll(dt);
  // The finger advances by a fixed 1.0 per call, while the layer uses the frame time.
  finger_.Update(1.0f);
}

void CSetupMenuMedalCollection_Grandchild::DrawText(const char* text, const Matrix44& where,
                                                    const Float4& scale, const Float4& colour,
                                                    uint32_t flags) {
  // Only the position comes from the node's matrix, projected to the screen; the size comes from
  // the separately measured scale. A rotated node therefore moves its text but does not tilt it.
  Float4 at = where.r[3];
  at.w = 1.0f;
  layer_.ProjectToScreen(&at, &where.r[3]);
  DrawTextAt(text, at.x, at.y, colour.x, colour.y, colour.z, colour.w, scale.x, scale.y, flags, 0.0f,
             kKeepSpacing, kKeepSpacing);
}

void CSetupMenuMedalCollection_Grandchild::Draw() {
  layer_.DrawRow(0);
  const int n = reward_count_ < kMedalPageRows ? reward_count_ : kMedalPageRows;
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  // Rows, finger and texts are drawn only in the input step; during the opening and closing clips
  // just the page and the help window are visible.
  if (step_ == 2) {
    for (int k = 0; k < n; ++k) layer_.DrawRowModel(1 + k, &poses_[1 + k]);
    // Indices 1 to 5 of poses_ are the medal places, hence the offset of 1. The range test keeps
    // the finger from reading the page's font node at index 6.
    const int node = 1 + cursor_ - top_;
    if (node >= 1 && node <= kMedalPageRows) {
      // The finger starts from its pose inside a row model, and only the row's translation is
      // added, so the row's own scale and rotation do not affect it.
      Matrix44 at = row_poses_[2];
      at.r[3].x += poses_[node].r[3].x;
      at.r[3].y += poses_[node].r[3].y;
      at.r[3].z += poses_[node].r[3].z;
      finger_.SetWorldMatrix(at);
      finger_.Draw(view, projection);
    }

    SelectFont(0);
    const char* x = OrEmpty(GetGameText("MEDAL_TEXT_X", 0));
    char text[64];
    TextAndNumber(text, sizeof text, x, medal_count_);
    DrawText(text, poses_[6], scales_[6], kMedalWhite, kTextFlags);
    for (int k = 0; k < n; ++k) {
      const Matrix44& row = poses_[1 + k];
      DrawText(row_texts_[k], Combined(row_poses_[0], row), row_scales_[0], kMedalWhite, kRowTextFlags);
      TextAndNumber(text, sizeof text, x, thresholds_[k]);
      DrawText(text, Combined(row_poses_[1], row), row_scales_[1],
               ThresholdColour(medal_count_, thresholds_[k]), kTextFlags);
    }

    // The taken marks: two halves of the mark model, the second moved along.
    static int8_t map[128];
    static uint8_t first[128];
    static uint8_t second[128];
    // The tables are filled once, on the first draw, through the initialiser of a static. The map
    // is the identity; first switches on mesh 0 alone and second mesh 1 alone.
    static const bool ready = [] {
      for (int i = 0; i < 128; ++i) {
        map[i] = static_cast<int8_t>(i);
        first[i] = i == 0 ? 1 : 0;
        second[i] = i == 1 ? 1 : 0;
      }
      return true;
    }();
    (void)ready;
    for (int k = 0; k < n; ++k) {
      ModelInstance* mark = layer_.GetRowModel(6 + k);
      // The tables have 128 entries, so a mark model with more meshes is skipped rather than drawn
      // with reads past their end.
      if (mark == nullptr || mark->GetModel() == nullptr || mark->GetModel()->GetMeshCount() > 128) continue;
      Matrix44 at = poses_[1 + k];
      layer_.DrawRowAt(6 + k, &at, map, first);
      at.r[3].x += kMarkShift;
      layer_.DrawRowAt(6 + k, &at, map, second);
    }
  }
  GetHelpWin()->Draw(view, projection);
}

// ============================================================ the collection

void CSetupMenuMedalCollection::Construct() { g_collection.Construct(); }

void CSetupMenuMedalCollection::Destroy() { g_collection.Destroy(); }

// Two rows are visible, so bottom_ stays one above top_; that is why it starts at 1 and not at 0.
void CSetupMenuMedalCollection::Clear() {
  in_stage_ = 0;
  party_hashes_[0] = party_hashes_[1] = 0;
  step_ = 0;
  for (int i = 0; i < kNodes; ++i) {
    poses_[i] = Matrix44{};
    scales_[i] = Float4{};
    nodes_[i] = -1;
  }
  cell_font_pose_ = cell_finger_pose_ = Matrix44{};
  cell_font_scale_ = Float4{};
  cell_nodes_[0] = cell_nodes_[1] = -1;
  for (int s = 0; s < kSets; ++s) {
    names_[s][0] = infos_[s][0] = '\0';
    counts_[s] = 0;
  }
  cursor_row_ = top_ = column_ = selected_ = 0;
  bottom_ = 1;
  phase_ = 0;
}

void CSetupMenuMedalCollection::Init() {
  Clear();
  layer_.Init();
  // The set page is fetched here, and Load, Bind and SetCharacters pass on to it only if child_ is
  // set, so Init has to run before them.
  child_ = GetSetupMedalSetPage();
  if (child_ != nullptr) child_->Init();
  scroll_.Init();
  finger_.Init();
  saved_click_mask_ = 0;
}

void CSetupMenuMedalCollection::Release() {
  layer_.Release();
  scroll_.Release();
  finger_.Release();
  if (child_ != nullptr) child_->Release();
  Clear();
}

void CSetupMenuMedalCollection::Load() {
  if (child_ != nullptr) child_->Load();
}

// Layer row 0 is the window and cell c is layer row 1 + c. The cell models stay in place while
// scrolling; only the sets they show change.
void CSetupMenuMedalCollection::Bind() {
  layer_.SetRowCount(kLayerRows);
  BindRow(layer_, 0, kWindowLayout);
  for (int c = 0; c < kCells; ++c) BindRow(layer_, 1 + c, kCellLayout);
  if (CatAssetInfo* common = FindCommonUiAsset(GetCommonUi())) {
    scroll_.SetLayout(common, "SCROLL");
    finger_.SetLayout(common, "YUBI");
  }
  if (child_ != nullptr) child_->Bind();
}

void CSetupMenuMedalCollection::SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash) {
  in_stage_ = in_stage;
  party_hashes_[0] = first_hash;
  party_hashes_[1] = second_hash;
  if (child_ != nullptr) child_->SetCharacters(in_stage, first_hash, second_hash);
}

const char* CSetupMenuMedalCollection::GetSetName(int set) const { return ValidSet(set) ? names_[set] : ""; }

const char* CSetupMenuMedalCollection::GetSetInfo(int set) const { return ValidSet(set) ? infos_[set] : ""; }

// This is the count copied when the grid was opened, not the live counter.
int CSetupMenuMedalCollection::GetOpenedCount(int set) const { return ValidSet(set) ? counts_[set] : 0; }

void CSetupMenuMedalCollection::SetRowMotion(int row, const char* layout, int clip, bool loop) {
  PlayLayerRow(layer_, row, layout, clip, loop);
}

bool CSetupMenuMedalCollection::RowEnded(int row) const { return LayerRowEnded(layer_, row); }

// clip by whether the cell's set holds medals (counter as it is now): in
// clip 0 / 1, or idle clip 2 / 4.
void CSetupMenuMedalCollection::PlayCell(int cell, bool in_clip) {
  // The set depends on top_, so top_ must be final before this is called.
  const int set = GetCellSet(cell);
  const bool medals = GetMedalCount(set) > 0;
  SetRowMotion(1 + cell, kCellLayout, in_clip ? (medals ? 1 : 0) : (medals ? 4 : 2), false);
  // Each cell needs its picture again after a scroll, because the same model now stands for
  // another set.
  if (medals) ShowMedalPattern(layer_, 1 + cell, set);
}

void CSetupMenuMedalCollection::ShowHelp() {
  CHelpWinUi* help = GetHelpWin();
  help->SetText1(GetGameText("MEDAL_TEXT_U0", 0), kHelpUpperWidth);
  // A set without medals shows the question text, so its enemy is not given away.
  help->SetText2(counts_[selected_] > 0 ? infos_[selected_] : GetGameText("MEDAL_TEXT_QUESTION", 0),
                 kHelpLowerWidth);
}

int CSetupMenuMedalCollection::Open() {
  CMenuChildBase::Open();
  cursor_row_ = top_ = column_ = selected_ = 0;
  bottom_ = 1;
  phase_ = 0;
  const char* medal = GetGameText("MEDAL_TEXT_MEDAL", 0);
  const char* info = GetGameText("MEDAL_TEXT_INFO0", 0);
  for (int s = 0; s < kSets; ++s) {
    // All enemy names share one label, and the set number picks the occurrence. The same name
    // starts both the set's title and its help text.
    const char* enemy = MedalText("MEDAL_ENEMY_NAME", s);
    JoinTexts(names_[s], kNameBytes, enemy, medal);
    JoinTexts(infos_[s], kInfoBytes, enemy, info);
    counts_[s] = GetMedalCount(s);
  }
  ModelInstance* window = layer_.GetRowModel(0);
  for (int c = 0; c < kCells; ++c) {
    char name[16];
    // Nodes 0 to 9 are the places of the cells; 10 and 11, filled below, are the title text and
    // the scroll bar.
    std::snprintf(name, sizeof name, "j_med_ido_%02d", c);
    nodes_[c] = FindNode(window, name);
  }
  nodes_[10] = FindNode(window, "font_00");
  nodes_[11] = FindNode(window, "j_scroll");
  ModelInstance* cell = layer_.GetRowModel(1);
  cell_nodes_[0] = FindNode(cell, "font_00");
  cell_nodes_[1] = FindNode(cell, "j_yubi");

  SetRowMotion(0, kWindowLayout, 0, false);
  for (int c = 0; c < kCells; ++c) PlayCell(c, true);
  scroll_.SetRange(kMedalGridRows, 2);
  scroll_.SetPos(top_);
  scroll_.Open();
  step_ = 1;
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  ShowHelp();
  help->Open();
  // The previous click mask is kept, and the cancel branch of HandleInput puts it back when the
  // grid is left.
  saved_click_mask_ = IsPointerClickMasked();
  SetPointerClickMasked(1);
  return 0;
}

void CSetupMenuMedalCollection::CopyNodes() {
  ModelInstance* window = layer_.GetRowModel(0);
  for (int i = 0; i < kNodes; ++i) ReadNode(window, nodes_[i], &poses_[i], &scales_[i]);
  ModelInstance* cell = layer_.GetRowModel(1);
  ReadNode(cell, cell_nodes_[0], &cell_font_pose_, &cell_font_scale_);
  ReadNode(cell, cell_nodes_[1], &cell_finger_pose_, nullptr);
}

void CSetupMenuMedalCollection::Move() {
  // A running save stops the whole step, the set page included, since its Move is called from
  // here.
  if (SaveRunning()) return;
  if (phase_ == 1) {
    if (child_ == nullptr) {
      phase_ = 0;
      return;
    }
    child_->Move();
    if (child_->GetEndState() == kMenuBack) {
      phase_ = 0;
      // The player may have paged to another set, so the grid cursor follows it: with five
      // columns, set 7 becomes row 1, column 2. ShowBigMedal then scrolls that row into view and
      // brings back the grid's help text.
      const int set = child_->GetSetIndex();
      cursor_row_ = set / kMedalGridColumns;
      column_ = set % kMedalGridColumns;
      ShowBigMedal();
    }
    return;
  }
  HandleInput();
  CopyNodes();
  if (step_ == 1) {
    if (RowEnded(0)) {
      SetRowMotion(0, kWindowLayout, 1, true);
      finger_.PlayAnim(0, 1, 1.0f, -1);
      step_ = 2;
      for (int c = 0; c < kCells; ++c) PlayCell(c, false);
    }
  } else if (step_ == 2) {
    // The first cell stands for all of them: when its clip has ended, each cell starts its idle
    // clip again.
    if (RowEnded(1)) {
      for (int c = 0; c < kCells; ++c) PlayCell(c, false);
    }
  } else if (step_ == 3) {
    if (RowEnded(0)) {
      SetEndState(kMenuBack);
      step_ = 0;
      GetHelpWin()->ResetAnim();
    }
  }
  layer_.EndFrame();
  scroll_.Move();
  finger_.Move();
}

void CSetupMenuMedalCollection::HandleInput() {
  if (step_ != 2) return;
  const int moved = PointerHitMove(kPointerScreen, kCellRects, kCells, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kCellRects, kCells, nullptr);
  if (clicked >= 0) AddMenuButtonsPressed(kMenuButtonDecide);
  RectOverlapResult bar[1] = {};
  if (PointerHitHold(kPointerScreen, kBarRect, 1, bar) >= 0) {
    // The upper two thirds of the bar map onto the whole scroll range. A hit at 0.5 becomes 0.75
    // of kLastTop, cut down to a whole row, and anything from two thirds downwards gives the last
    // place.
    float place = bar[0].top / kBarReach;
    if (place > 1.0f) place = 1.0f;
    if (place < 0.0f) place = 0.0f;
    // Dragging puts the cursor on the upper visible row and keeps its column. The return below
    // means that buttons are ignored while the bar is held.
    top_ = cursor_row_ = static_cast<int>(place * static_cast<float>(kLastTop));
    bottom_ = top_ + 1;
    for (int c = 0; c < kCells; ++c) PlayCell(c, false);
    selected_ = cursor_row_ * kMedalGridColumns + column_;
    ShowHelp();
    return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  bool moved_cursor = false;
  if ((pressed & kMenuButtonDecide) != 0) {
    // The count from Open decides whether a set can be entered. The set index must be handed over
    // before the child's Open, which loads that set.
    if (counts_[selected_] > 0 && child_ != nullptr) {
      phase_ = 1;
      child_->SetSetIndex(selected_);
      child_->Open();
      PlaySeDecide(nullptr, 0);
      if (in_stage_ == 0) PlayRandomCharaVoiceLine(kDecideVoiceLine);
    } else {
      PlaySeCancel(nullptr, 0);
    }
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    SetRowMotion(0, kWindowLayout, 2, false);
    for (int c = 0; c < kCells; ++c) {
      SetRowMotion(1 + c, kCellLayout, GetMedalCount(GetCellSet(c)) > 0 ? 7 : 6, false);
    }
    scroll_.Close();
    finger_.PlayAnim(0, 5, 1.0f, -1);
    step_ = 3;
    PlaySeCancel(nullptr, 0);
    SetPointerClickMasked(saved_click_mask_);
    return;
  }
  // Outside a stage the tutorial starts by itself as long as it has not been seen; the button
  // starts it at any time. It is tested after decide and cancel, so those two take precedence.
  if ((in_stage_ == 0 && !IsTutorialSeen(kTutorial)) || (pressed & kTutorialButton) != 0) {
    GetTutorialManager()->Start(kTutorial);
    return;
  }
  if (moved >= 0) {
    const int column = moved % kMedalGridColumns;
    // The hit is a cell number on screen, so the scroll place is added: cell 7 with top_ at 2 is
    // row 3, column 2.
    const int row = moved < kMedalGridColumns ? top_ : top_ + 1;
    if (row != cursor_row_ || column != column_) {
      cursor_row_ = row;
      column_ = column;
      PlaySeCursor(nullptr, 0);
      moved_cursor = true;
    }
  } else if ((repeat & kMenuButtonUp) != 0) {
    --cursor_row_;
    moved_cursor = true;
  } else if ((repeat & kMenuButtonDown) != 0) {
    ++cursor_row_;
    moved_cursor = true;
  } else if ((repeat & (kMenuButtonLeft | kPrevButton)) != 0) {
    --column_;
    moved_cursor = true;
  } else if ((repeat & (kMenuButtonRight | kNextButton)) != 0) {
    ++column_;
    moved_cursor = true;
  }
  if (moved_cursor) {
    // The pointer branch has already played the cursor sound, so it is played here only for button
    // moves.
    if (moved < 0) PlaySeCursor(nullptr, 0);
    ShowBigMedal();
  }
}

void CSetupMenuMedalCollection::ShowBigMedal() {
  // Moving past a column end wraps within the same row and does not change the row.
  if (column_ < 0) column_ = kMedalGridColumns - 1;
  if (column_ >= kMedalGridColumns) column_ = 0;
  bool scrolled = false;
  // The wraps past the first and last row come first; after them the view moves just far enough to
  // show the cursor. With rows 1 and 2 visible, moving to row 3 gives top_ 2 and bottom_ 3.
  if (cursor_row_ < 0) {
    cursor_row_ = kMedalGridRows - 1;
    top_ = kLastTop;
    bottom_ = kMedalGridRows - 1;
    scrolled = true;
  } else if (cursor_row_ >= kMedalGridRows) {
    cursor_row_ = top_ = 0;
    bottom_ = 1;
    scrolled = true;
  } else if (top_ > cursor_row_) {
    top_ = cursor_row_;
    bottom_ = top_ + 1;
    scrolled = true;
  } else if (bottom_ < cursor_row_) {
    top_ = cursor_row_ - 1;
    bottom_ = cursor_row_;
    scrolled = true;
  }
  if (scrolled) {
    // The cells are refreshed only after top_ has its new value, because PlayCell works out each
    // cell's set from it.
    for (int c = 0; c < kCells; ++c) PlayCell(c, false);
  }
  selected_ = cursor_row_ * kMedalGridColumns + column_;
  if (!ValidSet(selected_)) selected_ = 0;
  ShowHelp();
}

void CSetupMenuMedalCollection::Update(float dt) {
  if (phase_ == 1) {
    // While the set page is shown, the grid's own animations stand still and continue from there
    // on return.
    if (child_ != nullptr) child_->Update(dt);
    return;
  }
  layer_.UpdateAll(dt);
  scroll_.Update(1.0f);
  finger_.Update(1.0f);
}

void CSetupMenuMedalCollection::Draw() {
  if (phase_ == 1) {
    if (child_ != nullptr) child_->Draw();
    return;
  }
  layer_.DrawRow(0);
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  auto draw_text = [&](const char* text, const Matrix44& where, const Float4& scale, uint32_t flags) {
    Float4 at = where.r[3];
    at.w = 1.0f;
    layer_.ProjectToScreen(&at, &where.r[3]);
    DrawTextAt(text, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, scale.x, scale.y, flags, 0.0f, kKeepSpacing,
               kKeepSpacing);
  };
  if (step_ == 2) {
    SelectFont(0);
    const char* name =
        counts_[selected_] > 0 ? names_[selected_] : OrEmpty(GetGameText("MEDAL_TEXT_QUESTION", 0));
    draw_text(name, poses_[10], scales_[10], kTextFlags);
  }
  // Unlike the texts and the finger, the cells are drawn in every step, so their opening and
  // closing clips can be seen.
  for (int c = 0; c < kCells; ++c) layer_.DrawRowModel(1 + c, &poses_[c]);
  if (step_ == 2) {
    const char* x = OrEmpty(GetGameText("MEDAL_TEXT_X", 0));
    for (int c = 0; c < kCells; ++c) {
      const int set = GetCellSet(c);
      // A cell whose set number lies outside the table gets no count, which also keeps the read of
      // counts_ in range.
      if (!ValidSet(set)) continue;
      char text[64];
      TextAndNumber(text, sizeof text, x, counts_[set]);
      draw_text(text, Combined(cell_font_pose_, poses_[c]), cell_font_scale_, kTextFlags);
    }
  }
  Matrix44 bar = poses_[11];
  scroll_.SetWorldMatrix(bar);
  // The bar is set from top_ on each draw, so scrolling by cursor, by drag or by returning from
  // the set page needs no update of its own.
  scroll_.SetPos(top_);
  scroll_.Draw(view, projection);
  if (step_ == 2) {
    // The cursor's cell on screen: row 3, column 4 with top_ at 2 gives (3 - 2) * 5 + 4 = 9, the
    // last cell.
    const int cell = (cursor_row_ - top_) * kMedalGridColumns + column_;
    if (cell >= 0 && cell < kCells) {
      Matrix44 at = poses_[cell];
      finger_.SetWorldMatrix(at);
      finger_.Draw(view, projection);
    }
  }
  GetHelpWin()->Draw(view, projection);
}

// ============================================================ the objects

namespace {

// The pause menu's port: opens the collection as in a stage.
ChildPageSubMenu g_sub_menu{
    []() -> CMenuChildBase* { return GetSetupMedalCollection(); },
    [](CMenuChildBase* page) { static_cast<CSetupMenuMedalCollection*>(page)->SetCharacters(1, 0, 0); }};

}  // namespace

CSetupMenuMedalCollection* GetSetupMedalCollection() { return g_collection.Get(); }

CSetupMenuMedalCollection_Grandchild* GetSetupMedalSetPage() { return g_set_page.Get(); }

// Returns null before Construct and after Destroy, for callers that cannot know whether the object
// exists; GetSetupMedalCollection makes no such test.
CSetupMenuMedalCollection* FindBuiltSetupMedalCollection() {
  return g_collection.IsBuilt() ? g_collection.Get() : nullptr;
}

CSetupMenuMedalCollection_Grandchild* FindBuiltSetupMedalSetPage() {
  return g_set_page.IsBuilt() ? g_set_page.Get() : nullptr;
}

// This route passes 1 as the stage flag, so Decide refuses to hand out rewards and the grid
// neither plays the voice line nor starts the tutorial by itself.
FlowSetupSubMenu* GetSetupMedalSubMenu() { return &g_sub_menu; }
