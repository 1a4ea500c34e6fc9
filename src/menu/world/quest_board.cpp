/*
 * Shows a scrolling quest list beside the details of the quest under the cursor, and hands a
 * decided quest to a party page where the characters are picked. Init, Load, Bind, SetList and
 * Open run in that order; then each frame Move reads input and advances the states, Update
 * animates the models and Draw paints the result. Deciding stores the mission id and opens the
 * party page once the start part has closed. That page writes the party and reports through its
 * end state, on which the board reopens or ends as accepted. Both pages use one asset package and
 * the shared character selection menu.
 */
#include "menu/world/quest_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/render_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "menu/char_sel_menu.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/tutorial_manager.h"

namespace {

StaticSlot<CQuestInfoTop> g_quest_info;
StaticSlot<CQuestSetCharTop> g_quest_set_char;

constexpr int kVisibleRows = CQuestInfoTop::kVisibleRows;
constexpr int kRowGroups = CQuestInfoTop::kRowGroups;

// Layer rows of the board, which are also its parts.
constexpr int kDetailRow = 0;
constexpr int kStartRow = 1;
constexpr int kListRow = 2;

// Clips of each part: in, loop, loop of an irregular quest, out on
// decide, out on cancel.
struct PartClips {
  int in, loop, irregular_loop, out_decide, out_cancel;
};
constexpr PartClips kPartClips[CQuestInfoTop::kParts] = {
    {0, 1, 2, 3, 3}, {4, 5, 5, 6, 7}, {12, 10, 10, 11, 11}};

// Texture sets of the package.
constexpr int kDetailTextures = 0;
constexpr int kIrregularDetailTextures = 5;
// These two sets are picture sheets: picture 0 is for a normal quest and picture 1 for an
// irregular one, put on single materials rather than on the whole model.
constexpr int kStartPictures = 6;
constexpr int kRowPictures = 7;

constexpr int kPointerScreen = 2;
constexpr const char* kPointerNames[kVisibleRows] = {"qutitle_01", "qutitle_02", "qutitle_03",
                                                     "qutitle_04", "qutitle_05", "qutitle_06"};

constexpr uint32_t kTutorialButton = 0x1;
constexpr int kVoiceLine = 1;
constexpr float kHelpWidthUpper = 760.0f;
constexpr float kHelpWidthLower = 940.0f;
constexpr float kSlideSpeed = 5.0f;
// Text alpha steps are per DrawTexts call, not scaled by dt: a full fade in takes about ten draws
// and a full fade out seven.
constexpr float kAlphaRise = 0.1f;
constexpr float kAlphaFall = 0.15f;

// Widths are limits for text measured at scale 1, before the scale of the bone it hangs on is
// applied.
constexpr float kListWidth = 320.0f;
constexpr float kShortTextWidth = 170.0f;
constexpr float kTitleWidth = 360.0f;
constexpr float kRewardWidth = 275.0f;
constexpr int kRewardLines = 5;
constexpr float kCharSpacing = -64.0f;
constexpr float kLineSpacing = -64.0f;
constexpr float kLongTextLineSpacing = -2.0f;

// Party page rows and clips.
constexpr int kPartyModels[CQuestSetCharTop::kLayerRows] = {3, 4, 3, 4};
constexpr int kOnePlayerClip = 14;
constexpr int kTwoPlayerClip = 15;
constexpr int kFrameMotion = 19;
constexpr int kFrameMatAnim = 14;
constexpr float kFrameSpeed = 0.5f;
constexpr int kNameCheat = 0;

// Length of the xyz part of a matrix row, which is the scale along that axis; a row of (3, 4, 0)
// gives 5.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// First byte of a two-byte CP932 character. Bytes 0xA0 to 0xDF lie between the two ranges and
// count as single bytes, which keeps half-width katakana one byte wide.
bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The value that marks a two-player quest is the same one the detail page prints as the party
// number. A negative id, meaning no quest, counts as one-player.
bool IsTwoPlayerQuest(int quest) { return quest >= 0 && GetQuestBoardValue(quest) == 2; }

const CatAssetInfo* CommonPackage() { return FindCommonUiAsset(GetCommonUi()); }

void CloseHelp() { GetHelpWin()->Close(); }

// Replaces both help lines at once; upper_occurrence picks among texts that share the upper label,
// while the lower line takes the first.
void OpenHelp(const char* upper, int upper_occurrence, const char* lower) {
  CHelpWinUi* help = GetHelpWin();
  help->Close();
  help->SetTextAndOpen(GetGameText(upper, upper_occurrence), GetGameText(lower, 0), kHelpWidthUpper,
                       kHelpWidthLower);
}

// Shows the cursor widget's in clip unless it already shows.
void OpenWidget(CMenuBaseUi* widget) {
  if (!widget->IsShown()) widget->PlayClip0();
}
// The shown check lets callers ask for a close on each cursor step without replaying the out clip
// of a widget that is already hidden.
void CloseWidget(CMenuBaseUi* widget) {
  if (widget->IsShown()) widget->PlayClip2();
}

}  // namespace

// Writes n and the suffix into out, cut to size without splitting a two-byte character. With size
// 4, n = 12 and a two-byte suffix, the limit is 3 bytes; the digits use 2 and the suffix would
// need 4, so only "12" is written. A null suffix counts as empty, and a null out or zero size
// writes nothing.
void FormatNumberText(char* out, size_t size, int n, const char* suffix) {
  if (out == nullptr || size == 0) return;
  char whole[128];
  std::snprintf(whole, sizeof whole, "%d%s", n, suffix != nullptr ? suffix : "");
  // Cut on a whole character.
  size_t used = 0;
  const size_t limit = size - 1;
  while (used < limit && whole[used] != '\0') {
    const bool lead = IsCp932Lead(static_cast<uint8_t>(whole[used]));
    // The 128-byte buffer may itself have cut the text after a lead byte; that half character is
    // dropped here.
    if (lead && whole[used + 1] == '\0') break;
    const size_t width = lead ? 2 : 1;
    if (used + width > limit) break;
    used += width;
  }
  std::memcpy(out, whole, used);
  out[used] = '\0';
}

// ================================================================= party page

void CQuestSetCharTop::Construct() { g_quest_set_char.Construct(); }
void CQuestSetCharTop::Destroy() { g_quest_set_char.Destroy(); }
CQuestSetCharTop* GetQuestSetCharTop() { return g_quest_set_char.Get(); }

void CQuestSetCharTop::Init() { layer_.Init(); }

void CQuestSetCharTop::Release() { layer_.Release(); }

// The models come from the quest package, so the board must have built it before calling this.
// Layer rows 2 and 3 reuse the models of rows 0 and 1.
void CQuestSetCharTop::Bind() {
  layer_.Init();
  layer_.SetRowCount(kLayerRows);
  for (int row = 0; row < kLayerRows; ++row) {
    layer_.AddModel(GetQuestUiModel(kPartyModels[row]), GetQuestUiTexture(kPartyModels[row]), row);
  }
}

// Motion and material animation have separate indices because the frame row pairs motion 19 with
// material animation 14. A missing model, motion or animation is skipped on its own, so the rest
// still plays.
void CQuestSetCharTop::PlayRow(int row, int motion, int mat_anim, float speed) {
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (CRmo* m = GetQuestUiMotion(motion)) layer_.PlayMotion(row, m, false, 0.0f, -1.0f, speed, 0.0f, 0.0f, 0);
  const uint8_t* anim = GetQuestUiMatAnim(mat_anim);
  const int32_t size = GetQuestUiMatAnimSize(mat_anim);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, speed);
}

// Reads direct_ and two_player_, so SetDirect and SetTwoPlayer have to be called first. In direct
// mode the character menu refuses cancel, as there is no board to go back to.
int CQuestSetCharTop::Open() {
  CMenuCharSel* sel = GetCharSelMenu();
  sel->SetNoCancel(direct_ != 0);
  sel->PlayOpen(two_player_ != 0);
  const int clip = two_player_ != 0 ? kTwoPlayerClip : kOnePlayerClip;
  PlayRow(0, clip, clip, 1.0f);
  PlayRow(1, kFrameMotion, kFrameMatAnim, kFrameSpeed);
  OpenHelp("QUEST_TEXT_U3", IsCheatEnabled(kNameCheat) ? 1 : 0, "QUEST_TEXT_D3");
  return CMenuChildBase::Open();
}

// Turns the character menu's result into this page's end state, which the board reads right after
// this call. On decide the party is written to the session; on back the help returns to the
// board's texts.
void CQuestSetCharTop::Move() {
  CMenuCharSel* sel = GetCharSelMenu();
  const int result = sel->GetResult();
  if (result == CMenuCharSel::kDecided) {
    SetEndState(kMenuDecided);
    CloseHelp();
    const int lead = sel->GetFirstChara();
    SetPartyMember(0, lead, sel->GetCharacterFlagByPosition(lead) != 0);
    const int partner = sel->GetSecondChara();
    // A partner of -1 means one character only. Party size 1 is then set and slot 1 is left as it
    // was.
    if (partner == -1) {
      SetPartySize(1);
    } else {
      SetPartyMember(1, partner, sel->GetCharacterFlagByPosition(partner) != 0);
      SetPartySize(2);
    }
  } else if (result == CMenuCharSel::kBack) {
    OpenHelp("QUEST_TEXT_U1", 0, "QUEST_TEXT_D1");
    SetEndState(kMenuBack);
  }
  layer_.EndFrame();
}

void CQuestSetCharTop::Update(float dt) {
  layer_.UpdateAll(dt);
  GetCharSelMenu()->AdvanceModels(dt);
}

void CQuestSetCharTop::Draw() { GetCharSelMenu()->UpdateModels(); }

// ====================================================================== board

void CQuestInfoTop::Construct() { g_quest_info.Construct(); }
void CQuestInfoTop::Destroy() { g_quest_info.Destroy(); }
CQuestInfoTop* GetQuestInfoTop() { return g_quest_info.Get(); }

CQuestInfoTop::~CQuestInfoTop() = default;

// A title stays hidden only while all three hold: the quest is irregular, its flag is not set and
// its story has not been seen. Either of the last two reveals it for good as long as it stays set.
bool CQuestInfoTop::HidesTitle(int quest) {
  return IsIrregularQuest(quest) && !IsQuestFlagSet(quest) && !IsIrregularQuestStorySeen(quest);
}

// Resets the board to closed and empty. Bones go to -1, the value for not looked up, and active_
// at 0 makes Move, Update and Draw return at once. The quest list is dropped too, so SetList is
// needed again before a normal Open.
void CQuestInfoTop::Clear() {
  state_ = kBoard;
  child_ = 0;
  active_ = 0;
  for (int i = 0; i < kDetailNodes; ++i) {
    detail_positions_[i] = detail_scales_[i] = Float4{};
    detail_bones_[i] = -1;
  }
  for (int i = 0; i < kListNodes; ++i) {
    list_positions_[i] = list_scales_[i] = Float4{};
    list_bones_[i] = -1;
  }
  for (int r = 0; r < kVisibleRows; ++r) {
    row_bones_[r] = cursor_bones_[r] = new_bones_[r] = -1;
    slides_[r] = 0.0f;
    new_flags_[r] = 0;
  }
  start_bone_ = detail_scroll_bone_ = up_bone_ = down_bone_ = list_scroll_bone_ = -1;
  text_alpha_ = 0.0f;
  start_transform_ = scroll_transform_ = Matrix44{};
  window_state_ = kWindowNone;
  for (int p = 0; p < kParts; ++p) {
    part_states_[p] = kPartClosed;
    part_drawn_[p] = 0;
  }
  cursor_ = first_visible_ = 0;
  std::fill(std::begin(quests_), std::end(quests_), 0);
  count_ = 0;
  accepted_ = 0;
  direct_ = 0;
}

void CQuestInfoTop::Init() {
  Clear();
  layer_.Init();
  cursor_widget_.Init();
  up_arrow_.Init();
  down_arrow_.Init();
  for (CNewIconUi& mark : new_marks_) mark.Init();
  scroll_bar_.Init();
  // The child pointer is used without a check here, so the party page must have been constructed
  // before the board's Init.
  current_child_ = GetQuestSetCharTop();
  current_child_->Init();
}

void CQuestInfoTop::Load() {
  LoadQuestUiAsset();
  GetQuestSetCharTop()->Load();
}

// Builds the package first because the layer, the bone lookups and the party page all take their
// models from it. A model that is absent leaves its bones at -1.
void CQuestInfoTop::Bind() {
  BuildQuestUiAsset();
  layer_.Init();
  layer_.SetRowCount(kParts);
  for (int row = 0; row < kParts; ++row) layer_.AddModel(GetQuestUiModel(row), GetQuestUiTexture(row), row);
  cursor_widget_.SetCommonLayout();
  up_arrow_.SetLayout(CommonPackage(), "CUR_LENGTH");
  down_arrow_.SetLayout(CommonPackage(), "CUR_LENGTH");
  for (CNewIconUi& mark : new_marks_) mark.SetCommonLayout();
  scroll_bar_.SetCommonLayout();

  char name[16];
  if (ModelInstance* detail = layer_.GetRowModel(kDetailRow)) {
    for (int i = 0; i < kDetailNodes; ++i) {
      std::snprintf(name, sizeof name, "font_%02d", i);
      detail_bones_[i] = detail->FindBone(name);
    }
    start_bone_ = detail->FindBone("j_start");
    detail_scroll_bone_ = detail->FindBone("j_scroll");
  }
  if (ModelInstance* list = layer_.GetRowModel(kListRow)) {
    for (int i = 0; i < kListNodes; ++i) {
      std::snprintf(name, sizeof name, "font_%02d", i);
      list_bones_[i] = list->FindBone(name);
    }
    for (int r = 0; r < kVisibleRows; ++r) {
      std::snprintf(name, sizeof name, "j_q_%02d", r);
      row_bones_[r] = list->FindBone(name);
      std::snprintf(name, sizeof name, "j_q_cur_%02d", r);
      cursor_bones_[r] = list->FindBone(name);
      std::snprintf(name, sizeof name, "j_q_new_%02d", r);
      new_bones_[r] = list->FindBone(name);
    }
    up_bone_ = list->FindBone("j_cur_up");
    down_bone_ = list->FindBone("j_cur_down");
    list_scroll_bone_ = list->FindBone("j_scroll");
    // Mesh i is group i; every group hidden until the list shows it.
    CCast& cast = layer_.GetCast();
    cast.AttachMeshGroupTables(kListRow, kRowGroups, kRowGroups, nullptr, 0, nullptr);
    uint8_t map[kRowGroups];
    uint8_t hidden[kRowGroups] = {};
    for (int g = 0; g < kRowGroups; ++g) map[g] = static_cast<uint8_t>(g);
    // The identity map makes group number and list row number the same, which SetList relies on.
    // As this hides the groups, a SetList made before Bind would lose its visible rows.
    cast.CopyMeshGroupTables(kListRow, map, hidden, kRowGroups, kRowGroups);
  }
  GetQuestSetCharTop()->Bind();
}

void CQuestInfoTop::Release() {
  // The rows' instances, the party page's too, point into the package:
  // they go first.
  layer_.Release();
  GetQuestSetCharTop()->Release();
  ReleaseQuestUiAsset();
  cursor_widget_.Release();
  up_arrow_.Release();
  down_arrow_.Release();
  for (CNewIconUi& mark : new_marks_) mark.Release();
  scroll_bar_.Release();
  // Forgets the bone indices and the list, which belonged to the models just released.
  Clear();
}

// Copies the ids and shows one row model per quest, up to the number of row groups: with 3 quests
// groups 0 to 2 are visible and the rest hidden. Null ids or a count of zero or less give an empty
// list. The cursor and scroll position are not touched; Open sets them.
void CQuestInfoTop::SetList(int /*place*/, const int* ids, int count) {
  CCast& cast = layer_.GetCast();
  for (int g = 0; g < kRowGroups; ++g) cast.SetGroupVisible(kListRow, g, kRowGroups, false);
  // The list holds at most kMaxQuests rows; a longer one is cut.
  const int n = ids == nullptr ? 0 : std::clamp(count, 0, kMaxQuests);
  for (int i = 0; i < n; ++i) quests_[i] = ids[i];
  for (int g = 0; g < n && g < kRowGroups; ++g) cast.SetGroupVisible(kListRow, g, kRowGroups, true);
  count_ = n;
}

// ------------------------------------------------------------------- parts

void CQuestInfoTop::PlayPart(int part, int clip, bool loop) {
  // One clip number selects both the motion and the material animation. The old motions are reset
  // first so that the new clip starts from its beginning.
  if (layer_.GetRowModel(part) == nullptr) return;
  layer_.ResetRowMotions(part);
  if (CRmo* motion = GetQuestUiMotion(clip)) {
    layer_.PlayMotion(part, motion, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  const uint8_t* anim = GetQuestUiMatAnim(clip);
  const int32_t size = GetQuestUiMatAnimSize(clip);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(part, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

bool CQuestInfoTop::PartEnded(int part) const {
  ModelInstance* m = layer_.GetRowModel(part);
  // A part the package lacks has nothing to wait for.
  if (m == nullptr) return true;
  // Both the motion and the material animation must be over; the longer one decides when the part
  // moves on.
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

void CQuestInfoTop::OpenPart(int part) {
  // The part stays in kPartIn until Move finds the clip ended and calls StartLoop. For the detail
  // part this also holds back input, since Move reads the buttons only while the window is
  // running.
  PlayPart(part, kPartClips[part].in, false);
  part_states_[part] = kPartIn;
  if (part == kDetailRow) window_state_ = kWindowOpening;
  if (part == kListRow) {
    text_alpha_ = 0.0f;
    OpenWidget(&cursor_widget_);
    if (first_visible_ > 0) OpenWidget(&up_arrow_);
    // More quests lie below while first_visible_ is under count_ - kVisibleRows. With 9 quests and
    // 6 rows the down arrow is active at 0, 1 and 2, and off at 3, the last position.
    if (count_ > kVisibleRows && first_visible_ < count_ - kVisibleRows) down_arrow_.PlayActive();
    for (CNewIconUi& mark : new_marks_) mark.Open();
    scroll_bar_.Open();
  }
}

// state is kPartOutDecide or kPartOutCancel and picks both the out clip and what Move does when it
// ends. Closing the detail part leaves kWindowRunning, which stops input, hides the detail texts
// and starts the fade of the list names.
void CQuestInfoTop::ClosePart(int part, int state) {
  const PartClips& clips = kPartClips[part];
  PlayPart(part, state == kPartOutDecide ? clips.out_decide : clips.out_cancel, false);
  part_states_[part] = state;
  if (part == kDetailRow) window_state_ = state == kPartOutDecide ? kWindowToParty : kWindowBack;
  if (part == kListRow) {
    CloseWidget(&cursor_widget_);
    CloseWidget(&up_arrow_);
    down_arrow_.PlayInactive();
    for (CNewIconUi& mark : new_marks_) mark.Close();
    scroll_bar_.Close();
  }
}

// Runs when an in clip ends and again on every cursor step, since the new quest may need the other
// detail loop. Reaching the loop of the detail part is what opens the board to input.
void CQuestInfoTop::StartLoop(int part) {
  const bool irregular = part == kDetailRow && IsIrregularQuest(CursorQuest());
  PlayPart(part, irregular ? kPartClips[part].irregular_loop : kPartClips[part].loop, true);
  part_states_[part] = kPartLoop;
  if (part == kDetailRow) window_state_ = kWindowRunning;
}

// ---------------------------------------------------------------- pictures

void CQuestInfoTop::DressDetail() {
  ModelInstance* m = layer_.GetRowModel(kDetailRow);
  const int quest = CursorQuest();
  if (m == nullptr || quest < 0) return;
  // The whole texture set is swapped, so moving between normal and irregular quests changes the
  // page's look without another model. If the set is missing the present one stays.
  if (CTexture* set =
          GetQuestUiTexture(IsIrregularQuest(quest) ? kIrregularDetailTextures : kDetailTextures)) {
    m->SetTextures(set);
  }
}

void CQuestInfoTop::DressStart() {
  ModelInstance* m = layer_.GetRowModel(kStartRow);
  CTexture* set = GetQuestUiTexture(kStartPictures);
  const int quest = CursorQuest();
  if (m == nullptr || set == nullptr || quest < 0) return;
  m->SetMaterialTexture("QZX7_start_00", 0, set, IsIrregularQuest(quest) ? 1 : 0);
}

void CQuestInfoTop::DressRows() {
  ModelInstance* m = layer_.GetRowModel(kListRow);
  CTexture* set = GetQuestUiTexture(kRowPictures);
  if (m == nullptr || set == nullptr) return;
  char material[24];
  for (int r = 0; r < kVisibleRows; ++r) {
    // The row models stay in place while the list scrolls under them: with first_visible_ at 2,
    // row 1 shows quest 3 of the list, counted from 0. The pictures must therefore be set again
    // after each scroll.
    const int quest = GetQuestAt(first_visible_ + r);
    if (quest < 0) continue;
    std::snprintf(material, sizeof material, "QZX7_q_win_%02d", r);
    m->SetMaterialTexture(material, 0, set, IsIrregularQuest(quest) ? 1 : 0);
  }
}

// Flags are kept per visible row, not per quest, so they go stale when first_visible_ changes. A
// row without a quest gets no mark.
void CQuestInfoTop::RefreshNewFlags() {
  for (int r = 0; r < kVisibleRows; ++r) {
    const int quest = GetQuestAt(first_visible_ + r);
    new_flags_[r] = quest >= 0 && !IsQuestFlagSet(quest) ? 1 : 0;
  }
}

void CQuestInfoTop::ShowHelp(bool direct) {
  if (direct) {
    OpenHelp("QUEST_TEXT_U3", 0, "QUEST_TEXT_D3");
  } else {
    OpenHelp("QUEST_TEXT_U1", 0, "QUEST_TEXT_D1");
  }
}

// -------------------------------------------------------------------- open

bool CQuestInfoTop::Open(bool direct) {
  // Returns false, leaving the state untouched, when there is nothing to show: an empty list in
  // normal mode, or in direct mode a preset mission that is not listed and has no quest data.
  int cursor = 0;
  if (direct) {
    // The party page must agree with the mission the story preset.
    const int mission = GetCurrentMissionId();
    cursor = -1;
    for (int i = 0; i < count_ && cursor < 0; ++i) {
      if (quests_[i] == mission) cursor = i;
    }
    if (cursor < 0) {
      if (mission < 0 || GetQuest(mission) == nullptr) return false;
      // The mission goes in front of the list. When the list is already full its last quest is
      // dropped to make room.
      const int kept = std::min(count_, kMaxQuests - 1);
      // Built in a local array because SetList writes into quests_, which is being read here.
      int ids[kMaxQuests];
      ids[0] = mission;
      for (int i = 0; i < kept; ++i) ids[i + 1] = quests_[i];
      SetList(0, ids, kept + 1);
      cursor = 0;
    }
  } else if (count_ <= 0) {
    return false;
  }

  accepted_ = 0;
  cursor_ = cursor;
  first_visible_ = 0;
  // Scrolls just enough to put the cursor on the last visible row: cursor 8 with 6 rows gives a
  // first row of 3.
  if (cursor_ - first_visible_ > kVisibleRows - 1) first_visible_ = cursor_ - (kVisibleRows - 1);
  scroll_bar_.SetPos(first_visible_);
  scroll_bar_.SetRange(count_, kVisibleRows);
  for (float& slide : slides_) slide = 0.0f;
  RefreshNewFlags();
  active_ = 1;
  state_ = kBoard;
  DressDetail();
  DressStart();
  DressRows();
  OpenPart(kDetailRow);
  OpenPart(kListRow);
  if (!direct) PlayRandomCharaVoiceLine(kVoiceLine);
  direct_ = direct ? 1 : 0;
  // Has to come before StartPartyPage, whose Open reads the direct flag.
  GetQuestSetCharTop()->SetDirect(direct);
  CMenuCharSel* sel = GetCharSelMenu();
  sel->SetNoCancel(direct);
  sel->Start(0, -1);
  if (direct) StartPartyPage();
  ShowHelp(direct);
  OpenPart(kStartRow);
  return true;
}

void CQuestInfoTop::StartPartyPage() {
  current_child_ = GetQuestSetCharTop();
  state_ = kPartyPage;
  GetCharSelMenu()->Start(0, -1);
  // Set before Open below, which chooses its clip and the character menu's layout from it.
  GetQuestSetCharTop()->SetTwoPlayer(IsTwoPlayerQuest(CursorQuest()));
  current_child_->Open();
  // The board's window is idle during the party page; OpenPart sets it again if the player comes
  // back.
  window_state_ = kWindowNone;
}

// -------------------------------------------------------------------- move

void CQuestInfoTop::AfterCursorMove() {
  DressStart();
  // The scroll position is settled first, as the arrows, new flags, scroll bar and row pictures
  // below depend on it. It follows by the least amount: with 9 quests and 6 rows, wrapping up from
  // 0 puts the cursor at 8 and the first row at 3, and wrapping down returns both to 0.
  if (cursor_ < first_visible_) first_visible_ = cursor_;
  if (cursor_ - first_visible_ > kVisibleRows - 1) first_visible_ = cursor_ - (kVisibleRows - 1);
  if (first_visible_ >= 1) {
    OpenWidget(&up_arrow_);
  } else {
    CloseWidget(&up_arrow_);
  }
  if (count_ > kVisibleRows && first_visible_ < count_ - kVisibleRows) {
    down_arrow_.PlayActive();
  } else {
    down_arrow_.PlayInactive();
  }
  RefreshNewFlags();
  scroll_bar_.SetPos(first_visible_);
  PlaySeCursor(nullptr, 0);
  DressDetail();
  StartLoop(kDetailRow);
  DressRows();
}

// Runs in three steps: input, then parts whose clips have ended, then the page now in charge.
// state_ is tested anew at each step because a finished clip can switch to the party page, which
// then gets its first Move in the same frame.
void CQuestInfoTop::Move() {
  if (active_ == 0) return;
  CMenuCharSel* sel = GetCharSelMenu();
  sel->Update();

  if (state_ == kBoard && window_state_ == kWindowRunning) {
    const int quest = CursorQuest();
    const uint32_t pressed = GetMenuButtonsPressed();
    const uint32_t repeat = GetMenuButtonsRepeat();
    const bool irregular = IsIrregularQuest(quest);
    const int before = cursor_;
    // An irregular quest shows its tutorial the first time, or again on the button. This comes
    // before decide and cancel, so the quest cannot be accepted in the frame that starts the
    // tutorial.
    if (irregular && (!IsTutorialSeen(kTutorial) || (pressed & kTutorialButton) != 0)) {
      GetTutorialManager()->Start(kTutorial);
    } else if ((pressed & kMenuButtonDecide) != 0) {
      // Stored before the closing clips run, so the mission is already set when the party page
      // opens.
      SetCurrentMissionId(quest);
      ClosePart(kDetailRow, kPartOutDecide);
      ClosePart(kListRow, kPartOutDecide);
      ClosePart(kStartRow, kPartOutDecide);
      PlaySeDecide(nullptr, 0);
      PlayRandomCharaVoiceLine(kVoiceLine);
    } else if ((pressed & kMenuButtonCancel) != 0) {
      ClosePart(kDetailRow, kPartOutCancel);
      ClosePart(kListRow, kPartOutCancel);
      ClosePart(kStartRow, kPartOutCancel);
      PlaySeCancel(nullptr, 0);
    } else {
      // A pointer hit takes precedence over the up and down buttons. It names a visible row, so
      // the scroll position is added, and a hit on a row past the end of the list is ignored.
      const int moved = PointerHitMove(kPointerScreen, kPointerNames, kVisibleRows, nullptr);
      if (moved >= 0 && moved < kVisibleRows) {
        if (first_visible_ + moved < count_) cursor_ = first_visible_ + moved;
      } else if ((repeat & kMenuButtonUp) != 0) {
        // The cursor wraps at both ends; with 9 quests, up from 0 goes to 8 and down from 8 goes
        // to 0.
        cursor_ = cursor_ <= 0 ? count_ - 1 : cursor_ - 1;
      } else if ((repeat & kMenuButtonDown) != 0) {
        cursor_ = cursor_ >= count_ - 1 ? 0 : cursor_ + 1;
      }
    }
    if (cursor_ != before) AfterCursorMove();
  }

  if (state_ == kBoard) {
    for (int part = 0; part < kParts; ++part) {
      if (part_states_[part] == kPartClosed || !PartEnded(part)) continue;
      switch (part_states_[part]) {
        case kPartIn:
          StartLoop(part);
          break;
        case kPartOutDecide:
          part_states_[part] = kPartClosed;
          part_drawn_[part] = 0;
          // The start part alone triggers the change of page. A part still playing its out clip
          // then is left in that state, as this loop runs only on the board, and OpenPart restarts
          // it on return.
          if (part == kStartRow) StartPartyPage();
          break;
        case kPartOutCancel:
          part_states_[part] = kPartClosed;
          // On cancel the end of the detail part closes the whole board, whether or not the other
          // parts have finished.
          if (part == kDetailRow) {
            active_ = 0;
            window_state_ = kWindowNone;
          }
          break;
        default:
          break;
      }
    }
  }

  if (state_ == kBoard) {
    RefreshAnchors();
    layer_.EndFrame();
    cursor_widget_.Move();
    up_arrow_.Move();
    down_arrow_.Move();
    for (CNewIconUi& mark : new_marks_) mark.Move();
    scroll_bar_.Move();
    PlaceWidgets();
  } else if (state_ == kPartyPage && current_child_ != nullptr) {
    current_child_->Move();
    const int end = current_child_->GetEndState();
    // Back returns to the board with cursor and list as they were; only the opening clips are
    // played again. In direct mode a back result is ignored.
    if (end == kMenuBack && direct_ == 0) {
      state_ = kBoard;
      OpenPart(kDetailRow);
      OpenPart(kListRow);
      accepted_ = 0;
      OpenHelp("QUEST_TEXT_U1", 0, "QUEST_TEXT_D1");
      OpenPart(kStartRow);
    } else if (end == kMenuDecided) {
      state_ = kBoard;
      active_ = 0;
      accepted_ = 1;
      CloseHelp();
    }
  }
}

void CQuestInfoTop::RefreshAnchors() {
  // Turns a bone into a screen position for text, from the translation in row 3, and a scale, from
  // the lengths of rows 0 and 1. Without a matrix the last values are kept.
  auto anchor = [](ModelInstance* m, int bone, const CGame3DUi_Cat& layer, Float4* position, Float4* scale) {
    const Matrix44* matrix = m != nullptr ? m->GetBoneMatrix(bone) : nullptr;
    if (matrix == nullptr) return;
    Float4 at = matrix->r[3];
    layer.ProjectToScreen(&at, &matrix->r[3]);
    *position = at;
    *scale = Float4{RowLength(matrix->r[0]), RowLength(matrix->r[1]), 1.0f, 1.0f};
  };
  ModelInstance* detail = layer_.GetRowModel(kDetailRow);
  ModelInstance* list = layer_.GetRowModel(kListRow);
  for (int i = 0; i < kDetailNodes; ++i)
    anchor(detail, detail_bones_[i], layer_, &detail_positions_[i], &detail_scales_[i]);
  for (int i = 0; i < kListNodes; ++i)
    anchor(list, list_bones_[i], layer_, &list_positions_[i], &list_scales_[i]);
  if (detail != nullptr) {
    // The start part is a model of its own but hangs on a bone of the detail model; Draw uses this
    // copy to place it.
    if (const Matrix44* m = detail->GetBoneMatrix(start_bone_)) start_transform_ = *m;
    if (const Matrix44* m = detail->GetBoneMatrix(detail_scroll_bone_)) scroll_transform_ = *m;
  }
}

void CQuestInfoTop::PlaceWidgets() {
  ModelInstance* list = layer_.GetRowModel(kListRow);
  if (list == nullptr) return;
  // The widgets are separate models carried by bones of the list, so they follow its opening and
  // closing clips and the sliding rows.
  auto place = [list](CCast* widget, int bone) {
    if (const Matrix44* m = list->GetBoneMatrix(bone)) widget->SetWorldMatrix(*m);
  };
  const int row = cursor_ - first_visible_;
  if (ValidRow(row)) place(&cursor_widget_, cursor_bones_[row]);
  place(&up_arrow_, up_bone_);
  place(&down_arrow_, down_bone_);
  place(&scroll_bar_, list_scroll_bone_);
  for (int r = 0; r < kVisibleRows; ++r) place(&new_marks_[r], new_bones_[r]);
}

// ------------------------------------------------------------------ update

void CQuestInfoTop::Update(float dt) {
  // The order matters: motions first, then the row slide on the local matrices, then the
  // skeletons, so that the slide reaches the bone matrices that names, cursor and marks are placed
  // by.
  if (active_ == 0) return;
  if (state_ == kPartyPage) {
    if (current_child_ != nullptr) current_child_->Update(dt);
    return;
  }
  cursor_widget_.Update(dt);
  up_arrow_.Update(dt);
  down_arrow_.Update(dt);
  for (CNewIconUi& mark : new_marks_) mark.Update(dt);
  scroll_bar_.Update(dt);
  for (int row = 0; row < kParts; ++row) {
    if (ModelInstance* m = layer_.GetRowModel(row)) {
      m->UpdateMotion(dt);
      m->AdvanceMatAnim(dt);
    }
  }
  if (window_state_ == kWindowRunning) {
    ModelInstance* list = layer_.GetRowModel(kListRow);
    const int cursor_row = cursor_ - first_visible_;
    for (int r = 0; r < kVisibleRows && r < count_; ++r) {
      if (r == cursor_row) {
        // The cursor's row slides out toward kMaxSlide while the others slide back to 0. A dt of
        // 0.5 moves a row by 2.5. Slides belong to visible rows, so a scroll under a resting
        // cursor row keeps its slide.
        slides_[r] = std::min(slides_[r] + kSlideSpeed * dt, kMaxSlide);
      } else {
        slides_[r] = std::max(slides_[r] - kSlideSpeed * dt, 0.0f);
      }
      if (slides_[r] <= 0.0f || list == nullptr) continue;
      if (const Matrix44* local = list->GetLocalMatrix(row_bones_[r])) {
        Matrix44 shifted = *local;
        shifted.r[3].x += slides_[r];
        list->SetLocalMatrix(row_bones_[r], shifted);
      }
    }
  }
  for (int row = 0; row < kParts; ++row) {
    if (ModelInstance* m = layer_.GetRowModel(row)) m->UpdateSkeleton(nullptr);
  }
  for (int part = 0; part < kParts; ++part) {
    // Marks an open part as updated at least once. Draw waits for this, so a part is not drawn
    // before its skeleton has been built.
    if (part_states_[part] != kPartClosed) part_drawn_[part] = 1;
  }
}

// -------------------------------------------------------------------- draw

void CQuestInfoTop::DrawFitted(const char* text, int node, float limit, float r, float g, float b,
                               uint32_t flags, float line_spacing) {
  // A limit of 0 or less draws at the bone's own scale. Otherwise text that is too wide is
  // squeezed in x only: a width of 340 against a limit of 170 halves the x scale and keeps the
  // height.
  if (text == nullptr || node < 0 || node >= kDetailNodes) return;
  const Float4& at = detail_positions_[node];
  const Float4& scale = detail_scales_[node];
  float scale_x = scale.x;
  if (limit > 0.0f) {
    const float width = MeasureTextWidth(text, 1.0f);
    if (width > limit) scale_x *= limit / width;
  }
  DrawTextAt(text, at.x, at.y, r, g, b, 1.0f, scale_x, scale.y, flags, 0.0f, kCharSpacing, line_spacing);
}

void CQuestInfoTop::DrawTexts() {
  SelectFont(0);
  // List names are drawn in every window state, so they can fade, and use the alpha from the
  // previous call; the first draw after opening is fully transparent.
  for (int r = 0; r < kVisibleRows && first_visible_ + r < count_; ++r) {
    const char* name = GetQuestBoardText(GetQuestAt(first_visible_ + r));
    const float width = MeasureTextWidth(name, 1.0f);
    float scale_x = list_scales_[r].x;
    if (width > kListWidth) scale_x *= kListWidth / width;
    DrawTextAt(name, list_positions_[r].x, list_positions_[r].y, 1.0f, 1.0f, 1.0f, text_alpha_, scale_x,
               list_scales_[r].y, 0x80000008u, 0.0f, kCharSpacing, kLineSpacing);
  }
  if (window_state_ == kWindowOpening || window_state_ == kWindowRunning) {
    text_alpha_ = std::min(text_alpha_ + kAlphaRise, 1.0f);
  } else {
    text_alpha_ = std::max(text_alpha_ - kAlphaFall, 0.0f);
  }
  // The detail texts do not fade: they appear when the loop starts and vanish as soon as the part
  // begins to close.
  if (window_state_ != kWindowRunning) return;

  const int quest = CursorQuest();
  if (quest < 0) return;
  const bool irregular = IsIrregularQuest(quest);
  DrawFitted(GetQuestLongText(quest), 0, 0.0f, 1.0f, 1.0f, 1.0f, 0x80000000u, kLongTextLineSpacing);
  if (irregular) {
    DrawFitted(GetQuestNoteText(quest), 1, 0.0f, 1.0f, 0.47f, 0.63f, 0x80000009u, kLineSpacing);
  } else {
    DrawFitted(GetQuestNoteText(quest), 1, 0.0f, 0.82f, 0.66f, 1.0f, 0x80000009u, kLineSpacing);
  }
  char number[32];
  FormatNumberText(number, sizeof number, GetQuestBoardNumber(quest), "");
  DrawFitted(number, 2, 0.0f, 1.0f, 1.0f, 1.0f, 0x8000000Au, kLineSpacing);
  DrawFitted(GetQuestBoardText2(quest), 3, kShortTextWidth, 1.0f, 1.0f, 1.0f, 0x8000000Au, kLineSpacing);
  char party[64];
  FormatNumberText(party, sizeof party, GetQuestBoardValue(quest), GetGameText("QUEST_TEXT_NUM", 0));
  DrawFitted(party, 4, 0.0f, 1.0f, 1.0f, 1.0f, 0x8000000Au, kLineSpacing);
  const char* title = HidesTitle(quest) ? GetGameText("IRREGULAR_QUEST", 0) : GetQuestDetailText(quest);
  DrawFitted(title, 5, kTitleWidth, 1.0f, 1.0f, 1.0f, 0x8000000Au, kLineSpacing);
  // At most five rewards are listed, on nodes 6 to 10; further ones are not shown.
  const int rewards = std::min(GetQuestLabelCount(quest), kRewardLines);
  for (int i = 0; i < rewards; ++i) {
    DrawFitted(GetNumberText(GetQuestLabelHash(quest, i), 0), 6 + i, kRewardWidth, 1.0f, 1.0f, 1.0f,
               0x80000008u, kLineSpacing);
  }
}

void CQuestInfoTop::Draw() {
  if (active_ == 0) return;
  // Depth writes are off for the layers, so what is drawn later covers what came before; they are
  // turned on again at the end for both pages.
  SetZWrite(false);
  if (state_ == kBoard) {
    if (part_states_[kDetailRow] != kPartClosed && part_drawn_[kDetailRow] != 0) layer_.DrawRow(kDetailRow);
    if (part_states_[kStartRow] != kPartClosed && part_drawn_[kStartRow] != 0) {
      layer_.DrawRowModel(kStartRow, &start_transform_);
    }
    if (part_states_[kListRow] != kPartClosed && part_drawn_[kListRow] != 0) layer_.DrawRow(kListRow);
    const Matrix44& view = layer_.GetView();
    const Matrix44& projection = layer_.GetProjection();
    cursor_widget_.Draw(view, projection);
    up_arrow_.Draw(view, projection);
    down_arrow_.Draw(view, projection);
    // A list that fits on the visible rows has nothing to scroll, so its bar is left out.
    if (count_ > kVisibleRows) scroll_bar_.Draw(view, projection);
    DrawTexts();
    for (int r = 0; r < kVisibleRows; ++r) {
      if (new_flags_[r] != 0 && first_visible_ + r < count_) new_marks_[r].Draw(view, projection);
    }
  } else if (state_ == kPartyPage && current_child_ != nullptr) {
    current_child_->Draw();
  }
  SetZWrite(true);
}
