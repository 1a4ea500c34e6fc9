/*
 * Runs the character select: a cursor over two rows of five marks and a start row, from which a
 * lead and an optional partner are picked. Start prepares a selection, PlayOpen begins the opening
 * clips, and Update then handles input each frame while UpdateModels draws. Mode 0 filters
 * characters by quest and mode 2 by best floor; mode 1 just moves a cursor and picks nobody. The
 * state goes from opening to running to closing, and result_ is filled only when the closing clips
 * are over. Release reads that result to raise play counts before it clears everything.
 */
#include "menu/char_sel_menu.h"

#include <climits>

#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/model/rmd.h"
#include "input/input_pad.h"
#include "menu/menu_text.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/memory/static_slot.h"
#include "system/system_settings.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

StaticSlot<CMenuCharSel> g_char_sel;

constexpr int kPositions = CMenuCharSel::kPositions;
constexpr int kColumns = CMenuCharSel::kColumns;
// The cursor row just past the two rows of marks; many tests use "below kStartRow" to mean that
// the cursor is on a mark.
constexpr int kStartRow = 2;

// The character at each position, and the position of each character.
constexpr int kCharacterOf[kPositions] = {0, 1, 2, 3, 8, 4, 5, 6, 7, 9};
// The inverse of kCharacterOf, so the two must change together. Character 8 stands at position 4,
// which shifts characters 4 to 7 to positions 5 to 8.
constexpr int kPositionOf[kPositions] = {0, 1, 2, 3, 5, 6, 7, 8, 4, 9};

// Layer rows.
constexpr int kBaseRow = 0;
constexpr int kLeadBadgeRow = 1;
constexpr int kPartnerBadgeRow = 2;
constexpr int kCursorRow = 3;
constexpr int kStartButtonRow = 4;
// Ten rows, 5 to 14, one for each position; the lead panel's row follows directly, so more
// positions would need the later rows moved.
constexpr int kFirstMarkRow = 5;
constexpr int kLeadPanelRow = 15;
constexpr int kPartnerPanelRow = 16;
constexpr int kTagRow = 18;
constexpr int kSecondTagRow = 19;
// The package model of each row.
constexpr int kModelOfRow[CMenuCharSel::kLayerRows] = {0, 1, 1, 2, 3, 4, 4, 4, 4, 4,
                                                       4, 4, 4, 4, 4, 5, 5, 6, 7, 7};

// Clip groups.
constexpr const char* kBaseClips = "CHARSEL_UI_JOIN";
constexpr const char* kBadgeClips = "CHARSEL_UI_JB";
constexpr const char* kCursorClips = "CHARSEL_UI_CUR";
constexpr const char* kButtonClips = "CHARSEL_UI_BUTTON";
constexpr const char* kMarkClips = "CHARSEL_UI_HISI";
constexpr const char* kPanelClips = "CHARSEL_UI_BA";
constexpr const char* kTagClips = "CHARSEL_UI_N";

// Pattern textures, as indices of the five fetched (package textures 8..12).
constexpr int kFirstPatternTexture = 8;
constexpr int kMarkPatterns = 0;
constexpr int kPicturePatterns = 1;
constexpr int kNamePatterns = 2;
constexpr int kStartPatterns = 3;
constexpr int kDigitPatterns = 4;
// Added to a character's pattern number for the second form: character 3 shows pattern 3, or 13 in
// its second form.
constexpr int kSecondFormPattern = 10;
constexpr int kLeadCursorPattern = 21;
constexpr int kPartnerCursorPattern = 22;
constexpr int kSetupCursorPattern = 23;
constexpr int kTowerStartPattern = 2;

constexpr const char* kSlotNodes[kPositions] = {"j_cha_sl_00", "j_cha_sl_01", "j_cha_sl_02", "j_cha_sl_03",
                                                "j_cha_sl_04", "j_cha_sl_05", "j_cha_sl_06", "j_cha_sl_07",
                                                "j_cha_sl_08", "j_cha_sl_09"};
constexpr const char* kAnchorNodes[CMenuCharSel::kAnchors] = {"j_1P_1st", "j_2P_1st", "j_2P_2nd"};

// Pointer screen 2: the marks, then the start button.
constexpr int kPointerScreen = 2;
constexpr const char* kPointerNames[kPositions + 1] = {
    "cselicon_u01", "cselicon_u02", "cselicon_u03", "cselicon_u04", "cselicon_u05", "cselicon_d01",
    "cselicon_d02", "cselicon_d03", "cselicon_d04", "cselicon_d05", "begin_quest"};
// The index just after the ten marks in kPointerNames, so a hit below it is used directly as a
// position.
constexpr int kBeginQuest = kPositions;

constexpr float kQuestOffset = 282.0f;
constexpr float kSetupOffset = 235.0f;
constexpr float kPanelLoopSpeed = 0.3f;

constexpr int kTutorial = 4;
constexpr int kFormCheat = 0;
constexpr uint32_t kTutorialButton = 0x1;
constexpr uint32_t kFormButton = 0x800;
constexpr int kNoticeKind = 3;
constexpr int kRefusalVoice = 6;
constexpr int kPickLine = 4;

// Start button clips by look.
constexpr int kButtonIdleClip = 4;
constexpr int kButtonSelectedClip = 5;

// Meshes 1..3 of a panel take its tint. The mesh-group map doubles as the
// colour choice by group, so group g = mesh g with choice 1 for 1..3.
constexpr int kTintTableSize = 64;
struct TintTables {
  int8_t group_map[kTintTableSize];
  uint8_t visible[kTintTableSize];
  int8_t colour_groups[kTintTableSize];
  TintTables() {
    for (int i = 0; i < kTintTableSize; ++i) {
      group_map[i] = static_cast<int8_t>(i >= 1 && i <= 3 ? 1 : 0);
      visible[i] = 1;
      colour_groups[i] = static_cast<int8_t>(i);
    }
  }
};
const TintTables kTint;

bool ValidCharacter(int c) { return c >= 0 && c < kPositions; }
bool ValidPosition(int p) { return p >= 0 && p < kPositions; }
// The second modulo brings negative values back into range: Wrap(-1, 5) is (-1 + 5) % 5 = 4. The
// count must be above 0.
int Wrap(int value, int count) { return ((value % count) + count) % count; }

// Raises a character's play count, within the record's field.
void RaisePlayCount(int c) {
  if (!ValidCharacter(c)) return;
  const int n = GetPlayCount(c);
  if (n < INT_MAX) SetPlayCount(c, n + 1);
}

}  // namespace

void CMenuCharSel::Construct() { g_char_sel.Construct(); }

void CMenuCharSel::Destroy() { g_char_sel.Destroy(); }

// Positions and characters are both 0 to 9, so an invalid position comes back as an equally
// invalid character, which Selectable then refuses.
int CMenuCharSel::CharacterAt(int position) {
  return ValidPosition(position) ? kCharacterOf[position] : position;
}

// -1, the value StartParty stores for no partner, shares the tint of character 0; other unknown
// numbers give all zeros.
Float4 CMenuCharSel::TintOf(int character) {
  switch (character) {
    case -1:
    case 0:
    case 4:
      return {0.8046875f, 0.609375f, 0.98828125f, 1.0f};
    case 1:
    case 5:
      return {0.76171875f, 0.76171875f, 0.76171875f, 1.0f};
    case 2:
      return {0.7421875f, 0.84375f, 0.890625f, 1.0f};
    case 3:
      return {0.59765625f, 0.9921875f, 0.67578125f, 1.0f};
    case 6:
      return {0.625f, 0.9296875f, 0.9921875f, 1.0f};
    case 7:
      return {0.984375f, 0.6171875f, 0.83203125f, 1.0f};
    case 8:
      return {0.96484375f, 0.91796875f, 0.59375f, 1.0f};
    case 9:
      return {0.98828125f, 0.76171875f, 0.6328125f, 1.0f};
    default:
      return {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

// Moves the node by the offset and keeps its other three rows; w of the translation row is forced
// to 1.
Matrix44* ComposePoseMatrix(Matrix44* out, const Matrix44& node, const Float4& offset) {
  const Matrix44 in = node;  // out may be node
  *out = in;
  out->r[3].x = in.r[3].x + offset.x;
  out->r[3].y = in.r[3].y + offset.y;
  out->r[3].z = in.r[3].z + offset.z;
  out->r[3].w = 1.0f;
  return out;
}

// ------------------------------------------------------------------ lifetime

void CMenuCharSel::Clear() {
  state_ = kIdle;
  result_ = kNoResult;
  pending_result_ = kNoResult;
  cursor_column_ = 0;
  cursor_row_ = 0;
  row_lock_ = 0;
  lead_position_ = partner_position_ = 0;
  lead_chara_ = partner_chara_ = 0;
  lead_panel_ = partner_panel_ = kPanelReset;
  value_ = 0;
  mode_ = 0;
  picked_ = 0;
  for (int p = 0; p < kPositions; ++p) {
    forms_[p] = refresh_[p] = 0;
    levels_[p] = second_levels_[p] = 0;
    slot_nodes_[p] = mark_worlds_[p] = Matrix44{};
    // -1 marks a bone that has not been found; Update skips it and leaves the stored matrix alone.
    slot_bones_[p] = -1;
  }
  lead_picked_ = solo_ = no_cancel_ = 0;
  highlighted_ = 0;
  party_size_ = 1;
  focus_ = last_focus_ = 0;
  start_node_ = start_world_ = Matrix44{};
  start_bone_ = -1;
  for (int a = 0; a < kAnchors; ++a) {
    anchor_nodes_[a] = Matrix44{};
    anchor_bones_[a] = -1;
  }
  active_ = 0;
  saved_click_mask_ = 0;
  open_state_ = 0;
}

void CMenuCharSel::Init() {
  Clear();
  layer_.Init();
}

void CMenuCharSel::Load() { LoadCharSelUiAsset(); }

uint8_t CMenuCharSel::IsLoaded() const { return GetCharSelUiAssetState(); }

// The package has to be built before its models and textures are looked up, and the row count set
// before rows are filled.
void CMenuCharSel::Bind() {
  BuildCharSelUiAsset();
  layer_.Init();
  layer_.SetRowCount(kLayerRows);
  for (int row = 0; row < kLayerRows; ++row) {
    layer_.AddModel(FindCharSelUiModel(kModelOfRow[row], nullptr),
                    FindCharSelUiTexture(kModelOfRow[row], nullptr), row);
  }
}

void CMenuCharSel::Release() {
  // The rows' instances point into the package: they go first.
  layer_.Release();
  ReleaseCharSelUiAsset();
  for (CTexture*& t : patterns_) t = nullptr;
  // A party counts as played only after a decided exit. The partner needs picked_ at 2, because a
  // lone start leaves partner_chara_ at -1.
  if (result_ == kDecided) {
    RaisePlayCount(lead_chara_);
    if (picked_ == 2) RaisePlayCount(partner_chara_);
  }
  // Checked after the counts above have gone up, so the party just played can complete the set of
  // ten.
  bool all_played = true;
  for (int c = 0; c < kPositions; ++c) all_played = all_played && GetPlayCount(c) >= 1;
  if (all_played && !IsAchievementUnlocked(kAllPlayedAchievement)) GrantAchievement(kAllPlayedAchievement);
  // Has to come last: the code above still needs result_, picked_ and the two characters.
  Clear();
}

void CMenuCharSel::AdvanceModels(float dt) {
  if (active_ != 0) layer_.UpdateAll(dt);
}

// Start sets the forms back to 0, so a form has to be set after it. The mark's picture is left
// alone; ShowMarkPattern changes that.
void CMenuCharSel::SetPositionForm(int position, uint8_t form) {
  if (ValidPosition(position)) forms_[position] = form;
}

// The argument is a character, but forms_ is indexed by position, hence the conversion: character
// 8 reads forms_[4]. An unknown character answers 1.
uint8_t CMenuCharSel::GetCharacterFlagByPosition(int character) const {
  if (!ValidCharacter(character)) return 1;
  return forms_[kPositionOf[character]];
}

// Both level arrays are indexed by character, unlike forms_, which goes by position.
int CMenuCharSel::GetLevel(int character, bool second) const {
  if (!ValidCharacter(character)) return 0;
  return second ? second_levels_[character] : levels_[character];
}

// ------------------------------------------------------------- the package

bool CMenuCharSel::RowEnded(int row) const {
  ModelInstance* m = Row(row);
  // A row the package lacks has nothing to wait for.
  if (m == nullptr) return true;
  // Both the motion and the material animation must be over, so a row whose colours are still
  // changing keeps its waiters waiting.
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

// Clears the row's motions first, so a clip that the package lacks leaves the row with none of
// them playing. The material animation has the same clip number and group as the motion and is
// skipped when absent or empty.
void CMenuCharSel::PlayRow(int row, const char* group, int clip, bool loop, bool material, float speed) {
  if (Row(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (CRmo* motion = FindCharSelUiMotion(clip, group)) {
    layer_.PlayMotion(row, motion, loop, 0.0f, -1.0f, speed, 0.0f, 0.0f, 0);
  }
  if (!material) return;
  int32_t size = 0;
  const uint8_t* anim = FindCharSelUiMatAnimSized(clip, group, &size);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, speed);
}

void CMenuCharSel::PlayMark(int position, int clip, bool loop) {
  if (ValidPosition(position)) PlayRow(kFirstMarkRow + position, kMarkClips, clip, loop, true);
}

// Does nothing when the row, the texture set or the pattern is missing, so callers need not check
// the package first.
void CMenuCharSel::ShowPattern(int row, const char* material, int texture, int pattern) {
  ModelInstance* m = Row(row);
  CTexture* set = texture >= 0 && texture < kPatternTextures ? patterns_[texture] : nullptr;
  if (m == nullptr || set == nullptr || pattern < 0) return;
  m->SetMaterialTexture(material, 0, set, pattern);
}

void CMenuCharSel::ShowMarkPattern(int position) {
  if (!ValidPosition(position)) return;
  // Position 5 holds character 4, so its mark shows pattern 4, or 14 in the second form.
  const int pattern = CharacterAt(position) + (forms_[position] != 0 ? kSecondFormPattern : 0);
  ShowPattern(kFirstMarkRow + position, "QZX7_cha_", kMarkPatterns, pattern);
}

// The picture and the name lie in different texture sets but share one numbering, so a single
// pattern number serves both.
void CMenuCharSel::ShowPanel(int row, int position, int character) {
  if (!ValidPosition(position) || !ValidCharacter(character)) return;
  const int pattern = character + (forms_[position] != 0 ? kSecondFormPattern : 0);
  ShowPattern(row, "QZX7_cha", kPicturePatterns, pattern);
  ShowPattern(row, "QZX7_cha_name", kNamePatterns, pattern);
}

// Shows the last two digits of the level: 37 gives 3 and 7, 100 gives 0 and 0. A negative level
// counts as 0, and with IsAcce009Equipped the panel reads 01 whatever the level is.
void CMenuCharSel::ShowLevel(int row, int position, int character) {
  if (!ValidPosition(position) || !ValidCharacter(character)) return;
  int tens = 0, units = 1;
  if (!IsAcce009Equipped()) {
    int level = GetLevel(character, forms_[position] != 0);
    if (level < 0) level = 0;
    tens = level / 10 % 10;
    units = level % 10;
  }
  ShowPattern(row, "QZX7_lv_00", kDigitPatterns, tens);
  ShowPattern(row, "QZX7_lv_01", kDigitPatterns, units);
}

// ----------------------------------------------------------------- the rules

bool CMenuCharSel::Selectable(int character) const {
  if (!ValidCharacter(character)) return false;
  // Mode 0 needs both quest tests to pass. In mode 2 value_ is the floor that the character's best
  // must reach, an equal floor being enough. Mode 1 falls to the default and takes all ten.
  switch (mode_) {
    case 0:
      return IsQuestCharacterMarked(character, -1) && IsCharacterAllowedInQuest(character, -1);
    case 2:
      return GetCharacterBestFloor(character) >= value_;
    default:
      return true;
  }
}

// Counts the lead as blocked even before it is picked, when lead_chara_ is merely the character
// under the cursor. RowHasChoice differs here: it leaves the lead out only once picked_ is 1.
bool CMenuCharSel::Blocked(int character) const { return !Selectable(character) || character == lead_chara_; }

bool CMenuCharSel::RowHasChoice(int row) const {
  if (row < 0 || row >= kStartRow) return false;
  for (int col = 0; col < kColumns; ++col) {
    const int c = CharacterAt(row * kColumns + col);
    if (Selectable(c) && !(picked_ == 1 && c == lead_chara_)) return true;
  }
  return false;
}

// For these quests MoveVertically cycles through the two mark rows alone and FollowCursor leaves
// the start button's look unchanged.
bool CMenuCharSel::NoStartRow() const {
  return mode_ == 0 && (IsPairQuest(-1) || IsQuestNamed_q3_00(-1) || IsQuestNamed_q3_06(-1));
}

// Looks along the row in steps and wraps at its ends. From column 4 with step 1 it tries 0, 1, 2,
// 3 and then 4 again; inclusive tries column 4 first as well. -1 means that the whole row is
// blocked.
int CMenuCharSel::FindColumn(int row, int from, int step, bool inclusive) const {
  for (int k = inclusive ? 0 : 1; k <= kColumns; ++k) {
    const int col = Wrap(from + step * k, kColumns);
    if (!Blocked(CharacterAt(row * kColumns + col))) return col;
  }
  return -1;
}

// -------------------------------------------------------------- a selection

void CMenuCharSel::Start(int mode, int value) {
  // InputQuest does nothing until this notice is closed, so the opening waits for it too.
  if (no_cancel_ != 0) {
    SetMessageWinText(GetMenuText("Chara_Sel", 0));
    OpenMessageWin(kNoticeKind);
  }
  value_ = value;
  mode_ = mode;
  active_ = 1;
  focus_ = last_focus_ = 0;
  lead_picked_ = 0;
  row_lock_ = 0;
  pending_result_ = result_ = kNoResult;
  picked_ = 0;
  party_size_ = 1;
  state_ = kIdle;
  lead_panel_ = partner_panel_ = kPanelReset;
  solo_ = 0;
  for (int p = 0; p < kPositions; ++p) forms_[p] = refresh_[p] = 0;

  // Levels are copied once here, so a change to the records during the selection does not show. A
  // character without a record gets 0.
  for (int c = 0; c < kPositions; ++c) {
    const CharacterRecord* record = GetCharacterRecord(c);
    levels_[c] = record != nullptr ? record->normal.level : 0;
    second_levels_[c] = record != nullptr ? record->second_form.level : 0;
  }

  // Reset first, because the lookups below are skipped for a row that has no model and would leave
  // bones of an earlier selection behind.
  for (int p = 0; p < kPositions; ++p) slot_bones_[p] = -1;
  start_bone_ = -1;
  for (int a = 0; a < kAnchors; ++a) anchor_bones_[a] = -1;
  if (ModelInstance* base = Row(kBaseRow)) {
    for (int p = 0; p < kPositions; ++p) slot_bones_[p] = base->FindBone(kSlotNodes[p]);
    start_bone_ = base->FindBone("j_start");
  }
  // The lead's badge carries two anchors: PanelWorld uses the first when a quest leaves a single
  // choice and the second otherwise.
  if (ModelInstance* badge = Row(kLeadBadgeRow)) {
    anchor_bones_[0] = badge->FindBone(kAnchorNodes[0]);
    anchor_bones_[1] = badge->FindBone(kAnchorNodes[1]);
  }
  if (ModelInstance* badge = Row(kPartnerBadgeRow)) anchor_bones_[2] = badge->FindBone(kAnchorNodes[2]);

  for (int i = 0; i < kPatternTextures; ++i)
    patterns_[i] = FindCharSelUiTexture(kFirstPatternTexture + i, nullptr);
  if (patterns_[kMarkPatterns] != nullptr) {
    for (int p = 0; p < kPositions; ++p) ShowMarkPattern(p);
    const int cursor = mode_ == 1 ? kSetupCursorPattern : kLeadCursorPattern;
    ShowPattern(kCursorRow, "QZX7_cur00", kMarkPatterns, cursor);
    ShowPattern(kCursorRow, "QZX8_cur01", kMarkPatterns, cursor);
    if (mode_ == 2) ShowPattern(kStartButtonRow, "QZX7_start_00", kStartPatterns, kTowerStartPattern);
  }

  cursor_column_ = cursor_row_ = 0;
  lead_position_ = partner_position_ = 0;
  lead_chara_ = partner_chara_ = 0;
  // Mode 1 keeps the cursor at row 0, column 0, since nothing there is barred.
  if (mode_ != 1) {
    // The first choosable character of row 0, else of row 1, else row 1
    // column 0.
    bool placed = false;
    for (int row = 0; row < kStartRow && !placed; ++row) {
      for (int col = 0; col < kColumns && !placed; ++col) {
        if (!Selectable(CharacterAt(row * kColumns + col))) continue;
        cursor_row_ = row;
        cursor_column_ = col;
        placed = true;
      }
    }
    if (!placed) {
      cursor_row_ = 1;
      cursor_column_ = 0;
    }
  }
  // Exactly one choosable character makes the quest a solo one: the lead's panel goes to its own
  // anchor and the partner's is not drawn.
  if (mode_ == 0) {
    int choosable = 0;
    for (int c = 0; c < kPositions; ++c) choosable += Selectable(c) ? 1 : 0;
    solo_ = choosable == 1 ? 1 : 0;
  }
  // Comes after the cursor is placed, so that a decide before the first move already finds the
  // right lead.
  lead_position_ = CursorPosition();
  lead_chara_ = CharacterAt(lead_position_);
  highlighted_ = lead_position_;
}

// These clips play once. EndOfFrame, or InputSetup in mode 1, waits for them to end before it
// starts the looping set and allows input.
void CMenuCharSel::PlayOpen(bool two_characters) {
  PlayRow(kBaseRow, kBaseClips, 0, false, false);
  PlayRow(kCursorRow, kCursorClips, 0, false, false);
  PlayRow(kStartButtonRow, kButtonClips, 0, false, true);
  for (int p = 0; p < kPositions; ++p) PlayMark(p, 0, false);
  PlayRow(kTagRow, kTagClips, 0, false, false);
  PlayRow(kSecondTagRow, kTagClips, 0, false, false);
  state_ = kOpening;
  lead_panel_ = partner_panel_ = kPanelOpening;
  result_ = pending_result_ = kNoResult;
  picked_ = 0;
  party_size_ = two_characters ? 2 : 1;
}

// InputQuest calls this every running frame outside the tower. Only the first call saves the mask;
// a later one would otherwise save the 1 set here and Close could not restore the old value. With
// plain clicks masked, the left button decides only through a pointer hit.
int CMenuCharSel::Open() {
  if (open_state_ == 0 || open_state_ == 2) {
    saved_click_mask_ = IsPointerClickMasked();
    SetPointerClickMasked(1);
    open_state_ = 1;
  }
  return 1;
}

// Acts only after an Open, so the tower, which closes without opening here, does not overwrite the
// mask with a stale value.
int CMenuCharSel::Close() {
  if (open_state_ == 1) {
    SetPointerClickMasked(saved_click_mask_);
    open_state_ = 2;
  }
  return 1;
}

void CMenuCharSel::PlayClipSet4() {
  PlayRow(kBaseRow, kBaseClips, 1, true, false);
  PlayRow(kCursorRow, kCursorClips, 1, true, false);
  PlayRow(kStartButtonRow, kButtonClips, kButtonIdleClip, true, true);
  for (int p = 0; p < kPositions; ++p) {
    // Clip 1 is the choosable look and clip 6 the other. Mode 1 starts with all marks on 6, and
    // InputSetup changes them when the focus arrives.
    const bool lit = mode_ != 1 && Selectable(CharacterAt(p));
    PlayMark(p, lit ? 1 : 6, true);
  }
  PlayRow(kTagRow, kTagClips, 1, true, false);
  PlayRow(kSecondTagRow, kTagClips, 1, true, false);
}

// The variant changes just the start button's clip, 2 for variant 1 and 3 for the others. It also
// drops the focus, which hides the cursor, and enters the closing state.
void CMenuCharSel::PlayClipSet2or3(int variant) {
  PlayRow(kBaseRow, kBaseClips, 2, false, false);
  PlayRow(kCursorRow, kCursorClips, 2, false, false);
  PlayRow(kStartButtonRow, kButtonClips, variant == 1 ? 2 : 3, false, true);
  for (int p = 0; p < kPositions; ++p) PlayMark(p, 4, false);
  PlayRow(kTagRow, kTagClips, 2, false, false);
  PlayRow(kSecondTagRow, kTagClips, 2, false, false);
  focus_ = 0;
  state_ = kClosing;
}

// ------------------------------------------------------------ per frame

void CMenuCharSel::Update() {
  if (active_ == 0) return;
  // A node the package lacks keeps its last transform.
  auto refresh = [](ModelInstance* owner, int bone, Matrix44* out) {
    if (owner == nullptr || bone < 0) return;
    if (const Matrix44* m = owner->GetBoneMatrix(bone)) *out = *m;
  };
  // Bone matrices are fetched before the input and the placing below, so everything placed this
  // frame follows the current pose of the base and the badges.
  for (int p = 0; p < kPositions; ++p) refresh(Row(kBaseRow), slot_bones_[p], &slot_nodes_[p]);
  refresh(Row(kBaseRow), start_bone_, &start_node_);
  for (int a = 0; a < kAnchors; ++a) {
    refresh(Row(a < 2 ? kLeadBadgeRow : kPartnerBadgeRow), anchor_bones_[a], &anchor_nodes_[a]);
  }

  if (mode_ == 1) {
    InputSetup();
  } else {
    InputQuest();
  }

  layer_.EndFrame();
  // UpdateModels draws the marks with these matrices, so it relies on Update having run.
  for (int p = 0; p < kPositions; ++p) PlaceAt(&mark_worlds_[p], slot_nodes_[p]);
  if (mode_ != 1) {
    ModelInstance* button = Row(kStartButtonRow);
    // The button keeps its last place once its motion has ended; UpdateModels stops drawing it
    // under the same condition.
    if (button != nullptr && !button->IsMotionFinished(0)) PlaceAt(&start_world_, start_node_);
  }
}

// Takes the layer's own world matrix for rotation, scale and depth and replaces just x and y. A
// node at x 100 lands at 382 in the quest and tower modes and at 335 in the set-up mode.
void CMenuCharSel::PlaceAt(Matrix44* out, const Matrix44& node) const {
  Matrix44 root;
  const_cast<CGame3DUi_Cat&>(layer_).GetCast().GetWorldMatrix(&root);
  Matrix44 pose;
  ComposePoseMatrix(&pose, node, {mode_ == 1 ? kSetupOffset : kQuestOffset, 0.0f, 0.0f, 0.0f});
  root.r[3].x = pose.r[3].x;
  root.r[3].y = pose.r[3].y;
  *out = root;
}

void CMenuCharSel::InputQuest() {
  const bool tower = mode_ == 2;
  // This also skips EndOfFrame, so the state and the panels stand still while the message is up.
  if (!tower && !IsMessageWinClosed()) return;
  if (state_ == kRunning) {
    bool handled = false;
    const int moved = PointerHitMove(kPointerScreen, kPointerNames, kPositions + 1, nullptr);
    const int clicked = PointerHitClick(kPointerScreen, kPointerNames, kPositions + 1, nullptr);
    if ((ValidPosition(clicked) && picked_ < 2 && cursor_row_ < kStartRow) ||
        (clicked == kBeginQuest && picked_ >= 1)) {
      // Added before the pressed word is read below, so a click runs through the same branch as
      // the decide button. A click on the start button needs a lead first.
      AddMenuButtonsPressed(kMenuButtonDecide);
    }
    focus_ = 1;
    // The tower menu opens the select itself and has no tutorial here.
    if (!tower) {
      Open();
      if (!IsTutorialSeen(kTutorial) || (GetMenuButtonsPressed() & kTutorialButton) != 0) {
        GetTutorialManager()->Start(kTutorial);
        // The frame that starts the tutorial ignores all other buttons, so the same press cannot
        // also pick or cancel.
        handled = true;
      }
    }
    if (!handled) {
      const uint32_t pressed = GetMenuButtonsPressed();
      const uint32_t repeat = GetMenuButtonsRepeat();
      // The tower reads the repeating word, so holding the button switches the form again and
      // again; a quest takes one switch per press.
      const uint32_t form_word = tower ? repeat : pressed;
      const bool form = (form_word & kFormButton) != 0 && IsCheatEnabled(kFormCheat);
      bool acted = true;
      if ((pressed & kMenuButtonCancel) != 0) {
        Cancel();
      } else if ((pressed & kMenuButtonDecide) != 0 || form) {
        if (form) {
          // The form switch wins over a decide in the same frame, and cancel above wins over both.
          // The cursor has not moved, so there is nothing to follow.
          SwitchForm();
          acted = false;
        } else {
          Decide();
        }
      } else if (ValidPosition(moved)) {
        // The pointer moves the cursor only to a choosable mark and cannot pull it off the start
        // row. While it reports a mark, the direction buttons are not read. Hit 7 becomes row 1,
        // column 2.
        if (Selectable(CharacterAt(moved)) && picked_ < 2 && cursor_row_ < kStartRow &&
            moved != CursorPosition()) {
          cursor_row_ = moved / kColumns;
          cursor_column_ = moved % kColumns;
          PlaySeCursor2(nullptr, 0);
        }
      } else if (moved == kBeginQuest) {
        // The start button can be hovered only with a lead picked, the same rule as for clicking
        // it.
        if (picked_ >= 1 && cursor_row_ != kStartRow) {
          cursor_row_ = kStartRow;
          cursor_column_ = 0;
          PlaySeCursor2(nullptr, 0);
        }
      } else if ((repeat & kMenuButtonRight) != 0) {
        MoveSideways(1);
      } else if ((repeat & kMenuButtonLeft) != 0) {
        MoveSideways(-1);
      } else if ((repeat & kMenuButtonDown) != 0) {
        MoveVertically(1);
      } else if ((repeat & kMenuButtonUp) != 0) {
        MoveVertically(-1);
      } else {
        acted = false;
      }
      // A start leaves the picks as they are.
      if (acted && state_ == kRunning) FollowCursor();
    }
  }
  EndOfFrame();
}

void CMenuCharSel::MoveSideways(int step) {
  if (picked_ >= 2 || cursor_row_ >= kStartRow) return;
  int choosable = 0;
  for (int col = 0; col < kColumns; ++col) {
    const int c = CharacterAt(cursor_row_ * kColumns + col);
    if (Selectable(c) || (picked_ == 1 && c == lead_chara_)) ++choosable;
  }
  // With fewer than two candidates there is nowhere to go, so not even the sound plays. A picked
  // lead still counts as one here, although FindColumn will pass over it.
  if (choosable < 2) return;
  PlaySeCursor2(nullptr, 0);
  const int col = FindColumn(cursor_row_, cursor_column_, step, false);
  if (col >= 0) cursor_column_ = col;
}

// Before a pick the cursor swaps between the two mark rows. After the lead is picked the start row
// joins the cycle, unless NoStartRow leaves it out.
void CMenuCharSel::MoveVertically(int step) {
  if (picked_ >= 2 || row_lock_ != 0) return;
  if (picked_ == 0) {
    const int row = cursor_row_ == 0 ? 1 : 0;
    if (!RowHasChoice(row)) return;
    cursor_row_ = row;
  } else {
    const bool no_start = NoStartRow();
    const int rows = no_start ? kStartRow : kStartRow + 1;
    const int from = cursor_row_;
    // With three rows, up from row 0 gives Wrap(-1, 3) = 2, the start row; with two rows it gives
    // row 1.
    int row = Wrap(from + step, rows);
    // A mark row with nothing left to choose is passed over in the direction of travel: from row 1
    // the cursor goes on to the start row, or stays if there is none, and from the start row it
    // goes to row 1.
    if (row == 0 && !RowHasChoice(0)) {
      if (from == 1) {
        row = no_start ? from : kStartRow;
      } else if (from == kStartRow) {
        row = 1;
      }
    } else if (row == 1 && !RowHasChoice(1)) {
      // The same rule mirrored for row 1: from row 0 on to the start row, from the start row on to
      // row 0.
      if (from == 0) {
        row = no_start ? from : kStartRow;
      } else if (from == kStartRow) {
        row = 0;
      }
    }
    cursor_row_ = row;
  }
  PlaySeCursor2(nullptr, 0);
  Settle();
}

// Brings the cursor to a place that can be chosen, after a pick or a change of row. It tries the
// current row first, then the other one.
void CMenuCharSel::Settle() {
  row_lock_ = 0;
  if (cursor_row_ >= kStartRow) return;
  if (!RowHasChoice(cursor_row_)) {
    const int other = cursor_row_ == 0 ? 1 : 0;
    if (!RowHasChoice(other)) {
      // Neither row has a choice left, so the cursor parks on the start row and the lock makes
      // MoveVertically refuse until a later Settle clears it.
      cursor_row_ = kStartRow;
      row_lock_ = 1;
      return;
    }
    cursor_row_ = other;
  }
  // The current column is kept if it is free. After a lead is picked in column 2 that mark is
  // blocked, so the cursor slides to column 3 if that one can be chosen.
  const int col = FindColumn(cursor_row_, cursor_column_, 1, true);
  if (col >= 0) cursor_column_ = col;
}

// Whoever is still to be picked tracks the cursor: the lead at first, then the partner. With two
// picks neither changes, so the party stays fixed.
void CMenuCharSel::FollowCursor() {
  const int position = CursorPosition();
  if (picked_ == 0) {
    lead_position_ = position;
    lead_chara_ = CharacterAt(position);
  } else if (picked_ == 1) {
    partner_position_ = position;
    partner_chara_ = CharacterAt(position);
  }
  if (!NoStartRow()) ShowStartLook();
}

// The start button's look: selected while the cursor is on it.
void CMenuCharSel::ShowStartLook() {
  const bool selected = cursor_row_ == kStartRow;
  // Four looks: with the cursor on the button, clip 6 before a lead is picked and clip 5 after;
  // with the cursor elsewhere, clip 4 before and clip 1 after.
  const int clip = selected ? (picked_ == 0 ? 6 : kButtonSelectedClip) : (picked_ == 0 ? kButtonIdleClip : 1);
  PlayRow(kStartButtonRow, kButtonClips, clip, true, true);
}

// One button does three jobs according to picked_: it picks the lead, then the partner while the
// cursor is on a mark, and otherwise starts the party. With one pick and the cursor on the start
// row, the lead goes alone.
void CMenuCharSel::Decide() {
  auto refuse = [] {
    PlaySeCancel(nullptr, 0);
    PlayMenuVoice(kRefusalVoice);
  };
  if (picked_ == 0) {
    const int c = lead_chara_;
    // FollowCursor keeps these fields in step with the cursor, which may rest on a barred
    // character when Start found none to choose.
    if (!Selectable(c) || !ValidPosition(lead_position_)) return refuse();
    picked_ = 1;
    ShowPattern(kCursorRow, "QZX7_cur00", kMarkPatterns, kPartnerCursorPattern);
    ShowPattern(kCursorRow, "QZX8_cur01", kMarkPatterns, kPartnerCursorPattern);
    PlayMark(lead_position_, 2, false);
    highlighted_ = lead_position_;
    lead_picked_ = 1;
    PlayRow(kLeadBadgeRow, kBadgeClips, 1, false, false);
    ShowPanel(kLeadPanelRow, lead_position_, c);
    // EndOfFrame waits in this state for the mark's clip 2 to end, then plays clip 5 and moves on
    // to kPanelShown.
    lead_panel_ = kPanelPicked;
    PlaySeDecide(nullptr, 0);
    PlayCharaVoiceLine(c, forms_[lead_position_] != 0, kPickLine);
  } else if (picked_ == 1 && cursor_row_ < kStartRow) {
    const int c = partner_chara_;
    // The lead's own mark is refused as well, so one character cannot fill both places.
    if (!Selectable(c) || !ValidPosition(partner_position_) || partner_position_ == lead_position_) {
      return refuse();
    }
    picked_ = 2;
    PlayMark(partner_position_, 2, false);
    highlighted_ = partner_position_;
    PlayRow(kPartnerBadgeRow, kBadgeClips, 2, false, false);
    ShowPanel(kPartnerPanelRow, partner_position_, c);
    partner_panel_ = kPanelPicked;
    PlaySeDecide(nullptr, 0);
    PlayCharaVoiceLine(c, forms_[partner_position_] != 0, kPickLine);
  } else {
    StartParty(picked_ == 2);
    // Leaves without Settle: the select is closing and the cursor must stay put.
    return;
  }
  Settle();
}

void CMenuCharSel::StartParty(bool two) {
  PlayRow(kLeadBadgeRow, kBadgeClips, 4, false, false);
  PlayRow(kLeadPanelRow, kPanelClips, 4, false, true);
  if (two) {
    PlayRow(kPartnerBadgeRow, kBadgeClips, 4, false, false);
    PlayRow(kPartnerPanelRow, kPanelClips, 5, false, true);
  } else {
    // FollowCursor may have left the last hovered character here, so it is wiped to show that the
    // lead goes alone.
    partner_chara_ = -1;
  }
  PlaySeDecide(nullptr, 0);
  if (mode_ == 0) PlayQuestStartVoice();
  PlayClipSet2or3(1);
  state_ = kClosing;
  // Only pending for now: EndOfFrame publishes it once the closing clips are over, so the caller
  // does not leave in the middle of the animation.
  pending_result_ = kDecided;
  Close();
}

void CMenuCharSel::PlayQuestStartVoice() {
  // Kind 0 is the ordinary line. The named quest takes 3 ahead of the irregular test; an irregular
  // quest takes 1 if its flag is set or its story seen, else 2.
  int kind = 0;
  if (IsQuestNamed_q3_06(-1)) {
    kind = 3;
  } else if (IsIrregularQuest(-1)) {
    kind = IsQuestFlagSet(-1) || IsIrregularQuestStorySeen(-1) ? 1 : 2;
  }
  const bool second = ValidPosition(lead_position_) && forms_[lead_position_] != 0;
  PlayCharaVoiceLineOfType(lead_chara_, second, kind);
}

// Undoes one pick per press, the partner before the lead. With nothing picked it closes the select
// with kBack.
void CMenuCharSel::Cancel() {
  const bool tower = mode_ == 2;
  if (picked_ == 0) {
    // When leaving is barred the press gives just the sound; the tower ignores the bar.
    if (!tower && no_cancel_ != 0) {
      PlaySeCancel(nullptr, 0);
      return;
    }
    PlayClipSet2or3(1);
    state_ = kClosing;
    pending_result_ = kBack;
    Close();
    if (tower) {
      PlayMenuVoice(kRefusalVoice);
    } else {
      PlaySeCancel(nullptr, 0);
    }
    return;
  }
  if (picked_ == 1) {
    picked_ = 0;
    ShowPattern(kCursorRow, "QZX7_cur00", kMarkPatterns, kLeadCursorPattern);
    ShowPattern(kCursorRow, "QZX8_cur01", kMarkPatterns, kLeadCursorPattern);
    lead_picked_ = 0;
    PlayRow(kLeadBadgeRow, kBadgeClips, 4, false, false);
    PlayRow(kLeadPanelRow, kPanelClips, 4, false, true);
    PlayMark(lead_position_, 1, true);
    PlayCharaVoiceLine6(lead_chara_, ValidPosition(lead_position_) && forms_[lead_position_] != 0);
    // Idle makes PanelTint return all zeros while the panel plays its exit clip.
    lead_panel_ = kPanelIdle;
    // The start row is out of reach without a lead, so the cursor returns to the mark just given
    // up: position 7 is row 1, column 2.
    if (cursor_row_ == kStartRow && ValidPosition(lead_position_)) {
      cursor_row_ = lead_position_ / kColumns;
      cursor_column_ = lead_position_ % kColumns;
    }
  } else {
    picked_ = 1;
    PlayMark(partner_position_, 1, true);
    partner_panel_ = kPanelIdle;
    PlayRow(kPartnerBadgeRow, kBadgeClips, 4, false, false);
    PlayRow(kPartnerPanelRow, kPanelClips, 5, false, true);
    if (!tower && NoStartRow()) {
      PlayRow(kStartButtonRow, kButtonClips, kButtonIdleClip, true, true);
    } else {
      PlayRow(kStartButtonRow, kButtonClips, 1, true, true);
    }
    PlayCharaVoiceLine6(partner_chara_, ValidPosition(partner_position_) && forms_[partner_position_] != 0);
  }
  if (!tower) PlaySeCancel(nullptr, 0);
}

void CMenuCharSel::SwitchForm() {
  if (!IsCheatEnabled(kFormCheat) || cursor_row_ >= kStartRow || picked_ >= 2) return;
  const int position = CursorPosition();
  if (!ValidPosition(position)) return;
  PlayMark(position, 3, false);
  highlighted_ = position;
  // Flips between 0 and 1, so callers of SetPositionForm should keep to those two values.
  forms_[position] ^= 1;
  // Tells EndOfFrame to put the mark back on its normal clip when the switching clip 3 has ended.
  refresh_[position] = 1;
  ShowMarkPattern(position);
  const int c = CharacterAt(position);
  if (forms_[position] != 0) {
    PlaySeDecide(nullptr, 0);
    PlayCharaVoiceLine3(c, true);
  } else {
    PlaySeCancel(nullptr, 0);
    PlayCharaVoiceLine1(c, false);
  }
}

// Advances the state by watching the base row's clip, then carries out the follow-up steps that
// wait for a pick's or a form switch's animation.
void CMenuCharSel::EndOfFrame() {
  if (state_ == kOpening && RowEnded(kBaseRow)) {
    PlaySeWndOpen(nullptr, 0);
    PlayClipSet4();
    state_ = kRunning;
    lead_panel_ = partner_panel_ = kPanelIdle;
  }
  if (state_ == kClosing && RowEnded(kBaseRow)) {
    // Outside the tower the result is held back until the voice line ends. A decide press cuts the
    // line short, and a later frame then publishes the result.
    if (mode_ == 2 || !IsVoicePlaying()) {
      result_ = pending_result_;
      state_ = kIdle;
    } else if ((GetMenuButtonsPressed() & kMenuButtonDecide) != 0) {
      StopCurrentVoice();
    }
  }
  if (state_ != kRunning) return;
  // Panels: once a pick's badge has played out.
  auto settle_panel = [&](int badge, int panel, int clip, int position, int character) {
    ModelInstance* b = Row(badge);
    const bool badge_done = b == nullptr || b->IsMotionFinished(0);
    // A missing badge counts as finished, so it cannot keep its panel from appearing.
    if (!RowEnded(panel) || !badge_done) return;
    // Only once: the looping panel clip never ends.
    PlayRow(badge, kBadgeClips, 3, true, false);
    PlayRow(panel, kPanelClips, clip, true, true, kPanelLoopSpeed);
    // The level digits are set when the panel enters its loop, using the form that the position
    // has at that moment.
    ShowLevel(panel, position, character);
  };
  if (picked_ >= 1) settle_panel(kLeadBadgeRow, kLeadPanelRow, 2, lead_position_, lead_chara_);
  if (picked_ == 2) settle_panel(kPartnerBadgeRow, kPartnerPanelRow, 3, partner_position_, partner_chara_);
  // Picked marks.
  if (lead_panel_ == kPanelPicked && ValidPosition(lead_position_) &&
      RowEnded(kFirstMarkRow + lead_position_)) {
    PlayMark(lead_position_, 5, false);
    // Moving on to kPanelShown keeps the clip from being restarted every frame.
    lead_panel_ = kPanelShown;
  }
  if (partner_panel_ == kPanelPicked && ValidPosition(partner_position_) &&
      RowEnded(kFirstMarkRow + partner_position_)) {
    PlayMark(partner_position_, 5, false);
    partner_panel_ = kPanelShown;
    // Both are picked: the start button is what decide acts on now.
    PlayRow(kStartButtonRow, kButtonClips, kButtonSelectedClip, true, true);
  }
  // Marks whose form was switched.
  for (int p = 0; p < kPositions; ++p) {
    if (refresh_[p] == 0 || !RowEnded(kFirstMarkRow + p)) continue;
    refresh_[p] = 0;
    // A picked mark returns to clip 5, played once, and an unpicked one to the looping clip 1, so
    // a switch made just before a pick does not lose the picked look.
    const bool picked = (picked_ >= 1 && p == lead_position_) || (picked_ == 2 && p == partner_position_);
    PlayMark(p, picked ? 5 : 1, !picked);
  }
}

// The set-up mode: the cursor moves while focus_ is set, and lead_position_ and lead_chara_ follow
// it. Nothing is picked or closed here.
void CMenuCharSel::InputSetup() {
  if (state_ == kRunning && focus_ != 0) {
    // Passes one name fewer than InputQuest, which leaves the start button out of the hit test.
    const int moved = PointerHitMove(kPointerScreen, kPointerNames, kPositions, nullptr);
    const int clicked = PointerHitClick(kPointerScreen, kPointerNames, kPositions, nullptr);
    // The press is merely added to the menu buttons; this function does not act on it.
    if (ValidPosition(clicked)) AddMenuButtonsPressed(kMenuButtonDecide);
    const uint32_t repeat = GetMenuButtonsRepeat();
    bool moved_cursor = false;
    if (ValidPosition(moved)) {
      if (moved != CursorPosition()) {
        cursor_row_ = moved / kColumns;
        cursor_column_ = moved % kColumns;
        moved_cursor = true;
      }
    } else if ((repeat & kMenuButtonRight) != 0) {
      cursor_column_ = Wrap(cursor_column_ + 1, kColumns);
      moved_cursor = true;
    } else if ((repeat & kMenuButtonLeft) != 0) {
      cursor_column_ = Wrap(cursor_column_ - 1, kColumns);
      moved_cursor = true;
    } else if ((repeat & kMenuButtonDown) != 0) {
      // Wraps over the two mark rows, so down from row 1 returns to row 0 and the start row is not
      // reached.
      cursor_row_ = Wrap(cursor_row_ + 1, kStartRow);
      moved_cursor = true;
    } else if ((repeat & kMenuButtonUp) != 0) {
      cursor_row_ = Wrap(cursor_row_ - 1, kStartRow);
      moved_cursor = true;
    }
    if (moved_cursor) {
      PlaySeCursor2(nullptr, 0);
      lead_position_ = CursorPosition();
      lead_chara_ = CharacterAt(lead_position_);
    }
  }
  // Waits for the first mark's row, where InputQuest's path waits for the base row.
  if (state_ == kOpening && RowEnded(kFirstMarkRow)) {
    PlaySeWndOpen(nullptr, 0);
    PlayClipSet4();
    state_ = kRunning;
  }
  // Restarts the looping clips only when the focus changes; doing it every frame would hold the
  // marks at their first pose.
  if (state_ == kRunning && focus_ != last_focus_) {
    for (int p = 0; p < kPositions; ++p) PlayMark(p, focus_ != 0 ? 1 : 6, true);
  }
  last_focus_ = focus_;
}

// ------------------------------------------------------------------ drawing

Matrix44 CMenuCharSel::PanelWorld(int which) const {
  // Anchor 0 is the lead's place in a solo quest, 1 its usual place and 2 the partner's.
  const int anchor = which == 0 ? (solo_ != 0 && mode_ == 0 ? 0 : 1) : 2;
  Matrix44 world;
  PlaceAt(&world, anchor_nodes_[anchor]);
  return world;
}

// An idle panel gets zero in all four parts, so the tint appears with a pick and goes when the
// pick is undone.
Float4 CMenuCharSel::PanelTint(int which) const {
  const int state = which == 0 ? lead_panel_ : partner_panel_;
  if (state == kPanelIdle) return {0.0f, 0.0f, 0.0f, 0.0f};
  return TintOf(which == 0 ? lead_chara_ : partner_chara_);
}

void CMenuCharSel::DrawPanel(int row, int which) {
  ModelInstance* m = Row(row);
  // The panel is drawn only while both of its animations run: the looping clip keeps it on screen,
  // and the end of the exit clip removes it.
  if (m == nullptr || m->IsMotionFinished(0) || m->IsMatAnimFinished()) return;
  const Matrix44 world = PanelWorld(which);
  const Float4 tint = PanelTint(which);
  // The tint tables have 64 entries, so a model with more meshes is drawn untinted instead of
  // reading past their end.
  if (m->GetModel()->GetMeshCount() > kTintTableSize) {
    layer_.DrawRowModel(row, &world);
    return;
  }
  layer_.DrawRowEx(row, &world, &tint, &tint, kTint.group_map, kTint.visible, kTint.colour_groups);
}

// Draws and, apart from highlighted_, changes none of the menu's own fields. The marks go first,
// then the cursor, the tags and the panels.
void CMenuCharSel::UpdateModels() {
  if (active_ == 0) return;
  for (int p = 0; p < kPositions; ++p) layer_.DrawRowModel(kFirstMarkRow + p, &mark_worlds_[p]);
  const int position = CursorPosition();
  // The marks are drawn for the cursor's position (the set-up menu reads
  // it back).
  highlighted_ = cursor_row_ == 0 ? cursor_column_ : cursor_column_ + kColumns;
  if (mode_ == 1) {
    if (focus_ != 0 && ValidPosition(position)) {
      Matrix44 world;
      PlaceAt(&world, slot_nodes_[position]);
      layer_.DrawRowModel(kCursorRow, &world);
    }
    return;
  }
  ModelInstance* button = Row(kStartButtonRow);
  if (button != nullptr && !button->IsMotionFinished(0)) layer_.DrawRowModel(kStartButtonRow, &start_world_);
  // The cursor model disappears on the start row and after the second pick, when there is no mark
  // left to point at.
  if (cursor_row_ < kStartRow && picked_ < 2 && focus_ != 0 && ValidPosition(position)) {
    Matrix44 world;
    PlaceAt(&world, slot_nodes_[position]);
    layer_.DrawRowModel(kCursorRow, &world);
  }
  if (state_ == kRunning) {
    Matrix44 world;
    if (picked_ >= 1 && ValidPosition(lead_position_)) {
      PlaceAt(&world, slot_nodes_[lead_position_]);
      layer_.DrawRowModel(kTagRow, &world);
    }
    if (picked_ == 2 && ValidPosition(partner_position_)) {
      PlaceAt(&world, slot_nodes_[partner_position_]);
      // The same tag row is drawn a second time with another matrix, so both picks show one shared
      // animation.
      layer_.DrawRowModel(kTagRow, &world);
    }
  }
  DrawPanel(kLeadPanelRow, 0);
  if (solo_ == 0 || mode_ == 2) DrawPanel(kPartnerPanelRow, 1);
}

CMenuCharSel* GetCharSelMenu() { return g_char_sel.Get(); }
