/*
 * Runs the skill list and the partner-rank list as child pages on layers of their own. Open picks
 * the character from the character select or, in a stage, from the party, starts the opening clips
 * and fills in the patterns and help. Move then takes input in step 2 alone, changes step when row
 * clips have ended, and stores the node poses that Draw uses to place arrows, windows and badges.
 * Setting the end state to kMenuBack hands control back to the parent menu. SetCharacters must
 * follow Init, which clears the state, and Bind must find the set-up package built.
 */
#include "menu/setup/setup_pages.h"

#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/menu_hooks.h"
#include "menu/setup/setup_layouts.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_sequence.h"
#include "system/achievements.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr int kPointerScreen = 4;
constexpr int kNoticeKind = 3;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
constexpr uint32_t kTutorialButton = 0x1;
constexpr uint32_t kReplayButton = 0x100;
constexpr uint32_t kPrevButton = 0x40;
constexpr uint32_t kNextButton = 0x80;
constexpr uint32_t kFormButton = 0x800;
constexpr int kSkillTutorial = 9;
constexpr int kAmityTutorial = 10;
constexpr int kFormVoiceLine = 1;

// Clip numbers of the pages' layouts.
constexpr int kClipIn = 0;
constexpr int kClipLoop = 1;
constexpr int kClipOut = 2;
// The badge and arrow layouts number their clips differently from the other rows, so PlayAll is
// given their closing clips separately.
constexpr int kBadgeClipOut = 4;
constexpr int kArrowClipOut = 3;
// In the arrow layouts 2 is for the side that was pressed and 4 for the opposite one; HandleInput
// plays the two together.
constexpr int kArrowClipPress = 2;
constexpr int kArrowClipOther = 4;

constexpr const char* kSkillSheet = "SETUP_UI_TEX_3";
constexpr const char* kPictureSheet = "SETUP_UI_TEX_1";
constexpr const char* kAmitySheet = "SETUP_UI_TEX_2";

// The newest conversation a rank 1..10 has opened.
constexpr int kNewestConversation[kAmityTopRank] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};

StaticSlot<CSetupMenuCommandList> g_command_list;
StaticSlot<CSetupMenuAmityRank> g_amity_rank;

// Second-form ids start at kSetupCharacters and fail this test, so a form id has to be reduced
// before it gets here.
bool ValidCharacter(int c) { return c >= 0 && c < kSetupCharacters; }

// In code page 932 these bytes open a two-byte character. The gap 0xA0..0xDF between the ranges
// holds single bytes, among them the half-width katakana.
bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The system text of a label "n00".."n09" or "g00".."g09"; "" when the
// table lacks it.
const char* IdName(char prefix, int c) {
  // An invalid id, such as -1 for "no partner", falls back to number 00 and does not leave the
  // label empty.
  char label[8];
  std::snprintf(label, sizeof label, "%c%02d", prefix, ValidCharacter(c) ? c : 0);
  return OrEmpty(GetSystemText(label, 0));
}

// Joins up to four texts into out, cut on a character boundary.
void JoinInto(char* out, size_t size, const char* a, const char* b, const char* c = nullptr,
              const char* d = nullptr) {
  if (size == 0) return;
  out[0] = '\0';
  for (const char* text : {a, b, c, d}) {
    // Stops at the first text that did not fit whole; going on could put a shorter later text
    // straight behind the cut.
    if (!AppendWholeChars(out, size, text)) return;
  }
}

// Plays the clips of the set-up package by layout index on a layer row.
void PlaySetupRow(CGame3DUi_Cat& layer, int motion, int layout, int anim, int anim_layout, int row,
                  bool loop) {
  if (layer.GetRowModel(row) == nullptr) return;
  // The old clips go even if the new ones are not found: an index without a name leaves the row
  // standing with nothing playing.
  layer.ResetRowMotions(row);
  if (const char* name = SetupLayoutName(layout)) {
    if (CRmo* m = FindSetupUiMotion(motion, name))
      layer.PlayMotion(row, m, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  if (const char* name = SetupLayoutName(anim_layout)) {
    int32_t size = 0;
    const uint8_t* data = FindSetupUiMatAnimSized(anim, name, &size);
    if (data != nullptr && size > 0)
      layer.PlayMatAnim(row, data, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
  }
}

bool LayerRowEnded(const CGame3DUi_Cat& layer, int row) {
  ModelInstance* m = layer.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  return m == nullptr || (m->IsMotionFinished(0) && m->IsMatAnimFinished());
}

void BindRow(CGame3DUi_Cat& layer, int row, const char* name) {
  layer.AddModel(FindSetupUiModel(0, name), FindSetupUiTexture(0, name), row);
}

// Picks pattern n of the sheet for one named part. With the model or the sheet missing, the part
// keeps what it showed before.
void ShowPattern(CGame3DUi_Cat& layer, int row, const char* part, CTexture* sheet, int n) {
  ModelInstance* m = layer.GetRowModel(row);
  if (m == nullptr || sheet == nullptr) return;
  m->SetMaterialTexture(part, 0, sheet, n);
}

int FindNode(ModelInstance* m, const char* name) { return m != nullptr ? m->FindBone(name) : -1; }

// Writes nothing when the node or its matrix is missing, so the pose keeps its last value.
void ReadPose(ModelInstance* m, int node, Matrix44* pose) {
  if (m == nullptr || node < 0) return;
  if (const Matrix44* b = m->GetBoneMatrix(node)) *pose = *b;
}

// The inner matrix is the one given relative to the outer; Draw uses this to carry a badge's place
// within a window over to where that window stands.
Matrix44 Combined(const Matrix44& inner, const Matrix44& outer) {
  Matrix44 out;
  MultiplyMatrices(&out, &inner, &outer);
  return out;
}

void BindArrows(CCursorUDUi& up, CCursorUDUi& down) {
  if (CatAssetInfo* common = FindCommonUiAsset(GetCommonUi())) {
    up.SetLayout(common, "CUR_LENGTH");
    down.SetLayout(common, "CUR_LENGTH");
  }
}

// The id 0..9 whose label "n00".."n09" has the hash; -1 for none.
int CharacterOfHash(uint32_t hash) {
  // A hash of 0 stands for no member and is answered before the search.
  if (hash == 0) return -1;
  for (int c = 0; c < kSetupCharacters; ++c) {
    if (GetCharacterIdName(c) == hash) return c;
  }
  return -1;
}

int CharSelCharacter() {
  const CMenuCharSel* select = GetCharSelMenu();
  return SetupCellCharacter(select != nullptr ? select->GetCursorCell() : 0);
}

}  // namespace

// Cell 4 holds character 8, so the cells after it lag by one: cell 5 is character 4 and cell 8 is
// character 7. Cell 9 is character 9, and anything outside 0..9 gives 0.
int SetupCellCharacter(int cell) {
  if (cell >= 0 && cell <= 3) return cell;
  if (cell == 4) return 8;
  if (cell >= 5 && cell <= 8) return cell - 1;
  if (cell == 9) return 9;
  return 0;
}

// Appends to the string already in out, which must be terminated on entry. Returns false when the
// text was cut. With size 4 and "A" in out, a two-byte character still fits (3 bytes), but a
// further "B" would make 4, over the limit of 3, and is dropped.
bool AppendWholeChars(char* out, size_t size, const char* text) {
  if (size == 0) return false;
  size_t n = std::strlen(out);
  if (text == nullptr) return true;
  // One byte is kept back for the terminator.
  const size_t limit = size - 1;
  for (size_t i = 0; text[i] != '\0';) {
    // Text is taken in steps of whole characters; cutting between the two bytes of one would leave
    // a lone lead byte that swallows whatever is appended next.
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

// ============================================================ the skill list

void CSetupMenuCommandList::Construct() { g_command_list.Construct(); }

void CSetupMenuCommandList::Destroy() { g_command_list.Destroy(); }

void CSetupMenuCommandList::Init() {
  state_ = State{};
  // Node 0 is a possible bone index, so "not found" needs -1 after the zeroing above.
  state_.arrow_nodes[0] = state_.arrow_nodes[1] = -1;
  help_lower_[0] = '\0';
  layer_.Init();
  up_.Init();
  down_.Init();
}

void CSetupMenuCommandList::Release() {
  layer_.Release();
  up_.Release();
  down_.Release();
  state_ = State{};
  state_.arrow_nodes[0] = state_.arrow_nodes[1] = -1;
}

void CSetupMenuCommandList::Bind() {
  layer_.SetRowCount(kLayerRows);
  BindRow(layer_, 0, "SETUP_SKILL_WIN");
  BindRow(layer_, 1, "SETUP_SKILL_HLP");
  // The arrows come from the common package and stay without a layout if that is absent.
  BindArrows(up_, down_);
}

void CSetupMenuCommandList::SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash) {
  state_.in_stage = in_stage;
  state_.party_hashes[0] = first_hash;
  state_.party_hashes[1] = second_hash;
}

void CSetupMenuCommandList::SetRowMotion(int motion, int layout, int anim, int anim_layout, int row,
                                         bool loop) {
  PlaySetupRow(layer_, motion, layout, anim, anim_layout, row, loop);
}

bool CSetupMenuCommandList::Row0Ended() const { return LayerRowEnded(layer_, 0); }

void CSetupMenuCommandList::ShowPatterns() {
  CTexture* sheet = FindSetupUiTexture(0, kSkillSheet);
  const int c = state_.character;
  const int f = state_.second_form != 0 ? 1 : 0;
  // Icons take patterns 0..19 and names 20..39, ten per form: character 3 in the second form uses
  // 13 here and 33 for the name.
  ShowPattern(layer_, 0, "QZX7_cha_maru", sheet, c + 10 * f);
  ShowPattern(layer_, 0, "QZX7_cha_name", sheet, 20 + c + 10 * f);
  ShowListPattern();
}

void CSetupMenuCommandList::ShowListPattern() {
  const int f = state_.second_form != 0 ? 1 : 0;
  // Three patterns per character from 40, the second form 30 further on: character 3, second form,
  // page 2 gives 40 + 30 + 9 + 2 = 81. A page above 2 would show the next character's list.
  ShowPattern(layer_, 0, "QZX7_waza_list", FindSetupUiTexture(0, kSkillSheet),
              40 + 30 * f + 3 * state_.character + state_.page);
}

// The lower line: the character's name (the second form's with form_name,
// but for characters 8 and 9) and "COMMAND_TEXT_D0".
void CSetupMenuCommandList::ShowHelp(bool form_name) {
  const int c = state_.character;
  const bool second = form_name && state_.second_form != 0 && c != 8 && c != 9;
  // The letter picks the name's label: character 3 in the second form reads "g03", while character
  // 8 stays with "n08".
  JoinInto(help_lower_, sizeof help_lower_, IdName(second ? 'g' : 'n', c), GetGameText("COMMAND_TEXT_D0", 0));
  CHelpWinUi* help = GetHelpWin();
  help->SetText1(GetGameText("COMMAND_TEXT_U0", 0), kHelpUpperWidth);
  help->SetText2(help_lower_, kHelpLowerWidth);
}

// Outside a stage the character comes from the select's cursor; in a stage it is the lead party
// member, in the form that member has now. The clips and patterns are set after that choice
// because they depend on it.
int CSetupMenuCommandList::Open() {
  CMenuChildBase::Open();
  state_.second_form = 0;
  if (state_.in_stage == 0) {
    state_.character = CharSelCharacter();
  } else {
    state_.party_ids[0] = GetPartyMemberId(0);
    state_.party_ids[1] = GetPartyMemberId(1);
    int lead = GetMenuHooks().lead_form_id();
    // A lead the hook cannot name stands for member 0 in its normal form.
    if (lead < 0 || lead >= 2 * kSetupCharacters) lead = state_.party_ids[0];
    // The hook's id holds character and form in one number: 13 means character 3 in the second
    // form, 3 the same character in the normal one.
    if (lead >= kSetupCharacters) {
      lead -= kSetupCharacters;
      state_.second_form = 1;
    }
    // Puts the lead first: members {3, 5} with lead 5 become {5, 3}. Only place 0 is compared, so
    // the swap also happens when the lead is neither of them.
    if (state_.party_ids[0] != lead) {
      const int32_t first = state_.party_ids[0];
      state_.party_ids[0] = state_.party_ids[1];
      state_.party_ids[1] = first;
    }
    // An id outside the table becomes 0, which keeps the pattern numbers in range.
    state_.character = ValidCharacter(state_.party_ids[0]) ? state_.party_ids[0] : 0;
  }
  // The page is kept from the last visit and is corrected only when out of range; Init and Release
  // set it back to 0.
  if (state_.page < 0 || state_.page >= kPages) state_.page = 0;

  SetRowMotion(kClipIn, kSetupSkillWin, kClipIn, kSetupSkillWin, 0, false);
  SetRowMotion(kClipIn, kSetupSkillHlp, kClipIn, kSetupSkillHlp, 1, false);
  up_.PlayOpenClip();
  down_.PlayActive();
  state_.step = 1;
  if (layer_.GetRowModel(0) != nullptr) ShowPatterns();

  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  ShowHelp(false);
  help->Open();

  ModelInstance* window = layer_.GetRowModel(0);
  state_.arrow_nodes[0] = FindNode(window, "j_cur_up");
  state_.arrow_nodes[1] = FindNode(window, "j_cur_down");
  // Replaces the kMenuBack left by an earlier visit; the parent leaves the page as soon as it
  // reads that value.
  SetEndState(kMenuRunning);
  return 0;
}

// The steps are 1 opening, 2 taking input, 4 window going out for another character, 3 window
// coming in again, 5 closing and 0 closed. The input part only records what changed; the changes
// are carried out further down, once the wrapped values and the clip's state are known.
void CSetupMenuCommandList::Move() {
  bool character_change = false;
  bool page_change = false;
  bool form_change = false;
  const bool two_members = GetPartySize() >= 2;
  if (state_.step == 2) {
    static const char* const kButtons[2] = {"Cmnd_UpButton", "Cmnd_DwButton"};
    const int clicked = PointerHitClick(kPointerScreen, kButtons, 2, nullptr);
    uint32_t repeat = GetMenuButtonsRepeat();
    // Clicks on the two arrows become button bits, so both kinds of input run through the same
    // branches below.
    if (clicked == 0) repeat |= kMenuButtonUp;
    if (clicked == 1) repeat |= kMenuButtonDown;
    const uint32_t pressed = GetMenuButtonsPressed();
    if ((pressed & kMenuButtonCancel) != 0) {
      SetRowMotion(kClipOut, kSetupSkillWin, kClipOut, kSetupSkillWin, 0, false);
      SetRowMotion(kClipOut, kSetupSkillHlp, kClipOut, kSetupSkillHlp, 1, false);
      up_.PlayCloseClip();
      down_.PlayInactive();
      PlaySeCancel(nullptr, 0);
      state_.step = 5;
    } else if ((repeat & (kPrevButton | kNextButton)) != 0) {
      // In a stage with one member there is nobody to switch to, so the window stays and step
      // remains 2.
      if (state_.in_stage == 0 || two_members) {
        SetRowMotion(kClipOut, kSetupSkillWin, kClipOut, kSetupSkillWin, 0, false);
        up_.PlayCloseClip();
        down_.PlayInactive();
        state_.step = 4;
      }
      // May leave the range for a moment, to -1 or kSetupCharacters; the character_change block
      // below wraps it before it is used for a pattern.
      if (state_.in_stage == 0) state_.character += (repeat & kPrevButton) != 0 ? -1 : 1;
      character_change = true;
    } else if ((repeat & kMenuButtonUp) != 0) {
      --state_.page;
      PlaySeCursor(nullptr, 0);
      page_change = true;
    } else if ((repeat & kMenuButtonDown) != 0) {
      ++state_.page;
      PlaySeCursor(nullptr, 0);
      page_change = true;
    } else if ((repeat & kFormButton) != 0) {
      const bool before = state_.second_form != 0;
      state_.second_form = before ? 0 : 1;
      PlaySeDecide(nullptr, 0);
      if (state_.in_stage == 0) PlayCharaVoiceLine(state_.character, before, kFormVoiceLine);
      form_change = true;
    } else if ((state_.in_stage == 0 && !IsTutorialSeen(kSkillTutorial)) ||
               (pressed & kTutorialButton) != 0) {
      GetTutorialManager()->Start(kSkillTutorial);
    }
  }

  if (character_change) {
    if (state_.in_stage == 0) {
      if (state_.character < 0) state_.character = kSetupCharacters - 1;
      if (state_.character >= kSetupCharacters) state_.character = 0;
      PlaySeWndPage(nullptr, 0);
    } else if (two_members) {
      // Two members simply alternate: with {5, 3}, 5 gives 3 and 3 gives 5.
      const int other = state_.character == state_.party_ids[0] ? state_.party_ids[1] : state_.party_ids[0];
      state_.character = ValidCharacter(other) ? other : 0;
      PlaySeWndPage(nullptr, 0);
    }
  }
  if (page_change) {
    // Pages wrap round: up from page 0 goes to the last one, down from the last to 0.
    if (state_.page < 0) state_.page = kPages - 1;
    if (state_.page >= kPages) state_.page = 0;
  }
  // Taken once, because step 4 needs it twice: first to change the patterns, then below to start
  // the opening clip, which would alter the answer.
  const bool ended = Row0Ended();
  if (ended && state_.step == 4) {
    // The new character appears in the normal form on the first page. This waits for the closing
    // clip, since changing the patterns earlier would swap the pictures while the old window is
    // still in view.
    state_.second_form = 0;
    state_.page = 0;
    if (layer_.GetRowModel(0) != nullptr) ShowPatterns();
    ShowHelp(false);
  }
  if (page_change) ShowListPattern();
  if (form_change) {
    // The other form's list also starts at its first page; ShowPatterns redraws the list along
    // with the name and icon.
    state_.page = 0;
    ShowPatterns();
    ShowHelp(true);
  }
  if (ended) {
    // Step 1 is the first opening and step 3 the return after a character change; both lead to the
    // looping clips and to input.
    if (state_.step == 1 || state_.step == 3) {
      SetRowMotion(kClipLoop, kSetupSkillWin, kClipLoop, kSetupSkillWin, 0, true);
      SetRowMotion(kClipLoop, kSetupSkillHlp, kClipLoop, kSetupSkillHlp, 1, true);
      state_.step = 2;
    } else if (state_.step == 5) {
      state_.step = 0;
      // The parent reads this after Move and takes the page down, so it is set when the closing
      // clip has ended and not at the button press.
      SetEndState(kMenuBack);
      GetHelpWin()->ResetAnim();
    } else if (state_.step == 4) {
      SetRowMotion(kClipIn, kSetupSkillWin, kClipIn, kSetupSkillWin, 0, false);
      up_.PlayOpenClip();
      down_.PlayActive();
      state_.step = 3;
    }
  }

  ModelInstance* window = layer_.GetRowModel(0);
  // Draw places the arrows by these copies and does not ask the model itself.
  for (int i = 0; i < 2; ++i) ReadPose(window, state_.arrow_nodes[i], &state_.arrow_poses[i]);
  layer_.EndFrame();
  up_.Move();
  down_.Move();
}

void CSetupMenuCommandList::Update(float dt) {
  layer_.UpdateAll(dt);
  // The arrows advance by 1.0 per call whatever dt is; the layer alone follows dt.
  up_.Update(1.0f);
  down_.Update(1.0f);
}

void CSetupMenuCommandList::Draw() {
  // Each row once: the window and the help strip.
  layer_.DrawRow(0);
  layer_.DrawRow(1);
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  up_.SetWorldMatrix(state_.arrow_poses[0]);
  up_.Draw(view, projection);
  down_.SetWorldMatrix(state_.arrow_poses[1]);
  down_.Draw(view, projection);
  GetHelpWin()->Draw(view, projection);
}

// ============================================================ partner rank

namespace {

// Rows of the partner-rank layer.
enum AmityRow : int {
  kRowLeftPicture = 0,
  kRowRightPicture = 1,
  kRowFrame = 2,
  kRowLeftName = 3,
  kRowRightName = 4,
  // Windows occupy rows 5..7 and badges 8..10, addressed as base plus window number, so these
  // blocks must stay together and in line with kRowLayouts.
  kRowWindow0 = 5,
  kRowBadge0 = 8,
  kRowSelection = 11,
  kRowPrev = 12,
  kRowNext = 13,
};

// The layout index of each row.
constexpr int kRowLayouts[CSetupMenuAmityRank::kLayerRows] = {
    kSetupUiCharGrap, kSetupUiCharGrap, kSetupAmityJoin, kSetupAmityName, kSetupAmityName,
    kSetupAmityWin,   kSetupAmityWin,   kSetupAmityWin,  kSetupAmityLank, kSetupAmityLank,
    kSetupAmityLank,  kSetupAmityStui,  kSetupSetL,      kSetupSetR};

// Nodes, in field order; node 10 is the window model's.
constexpr const char* kNodeNames[CSetupMenuAmityRank::kNodes] = {"j_amity_win_00",
                                                                 "j_amity_win_01",
                                                                 "j_amity_win_02",
                                                                 "j_amity_cur_up",
                                                                 "j_amity_cur_down",
                                                                 "j_amity_sound",
                                                                 "j_amity_cha_00",
                                                                 "j_amity_cha_01",
                                                                 "j_amity_name_win_00",
                                                                 "j_amity_name_win_01",
                                                                 "j_amity_no",
                                                                 "j_r",
                                                                 "j_l"};
// This node lies in the window's own model, so its pose is relative to a window; Draw combines it
// with the pose of the window concerned.
constexpr int kBadgeNode = 10;

}  // namespace

void CSetupMenuAmityRank::Construct() { g_amity_rank.Construct(); }

void CSetupMenuAmityRank::Destroy() { g_amity_rank.Destroy(); }

void CSetupMenuAmityRank::Init() {
  state_ = State{};
  for (int32_t& node : state_.nodes) node = -1;
  // -1 keeps HasPartner false until Open has turned the hashes into ids.
  state_.party_indices[0] = state_.party_indices[1] = -1;
  help_lower_[0] = '\0';
  // Lies outside state_, so the clearing above does not reach it.
  conversation_ = 0;
  layer_.Init();
  up_.Init();
  down_.Init();
  speaker_.Init();
}

void CSetupMenuAmityRank::Release() {
  layer_.Release();
  up_.Release();
  down_.Release();
  speaker_.Release();
  state_ = State{};
  for (int32_t& node : state_.nodes) node = -1;
  state_.party_indices[0] = state_.party_indices[1] = -1;
}

void CSetupMenuAmityRank::Bind() {
  layer_.SetRowCount(kLayerRows);
  // Layouts that serve several rows, such as the three windows, are bound once per row, giving
  // each its own clips and patterns.
  for (int row = 0; row < kLayerRows; ++row) BindRow(layer_, row, SetupLayoutName(kRowLayouts[row]));
  if (CatAssetInfo* common = FindCommonUiAsset(GetCommonUi())) speaker_.SetLayout(common, "SOUND_ICON");
  BindArrows(up_, down_);
}

void CSetupMenuAmityRank::SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash) {
  state_.in_stage = in_stage;
  state_.party_hashes[0] = first_hash;
  state_.party_hashes[1] = second_hash;
}

void CSetupMenuAmityRank::SetRowMotion(int motion, int layout, int anim, int anim_layout, int row,
                                       bool loop) {
  PlaySetupRow(layer_, motion, layout, anim, anim_layout, row, loop);
}

bool CSetupMenuAmityRank::RowEnded(int row) const { return LayerRowEnded(layer_, row); }

int CSetupMenuAmityRank::GetRank(int a, int b) const {
  // The tables are filled by ComputeTables in Open; before that the rank is 0. Ids out of range
  // give 0 here and -1 in the two getters below.
  return ValidCharacter(a) && ValidCharacter(b) ? state_.rank[a][b] : 0;
}

int CSetupMenuAmityRank::GetHigherCount(int a, int b) const {
  return ValidCharacter(a) && ValidCharacter(b) ? state_.higher[a][b] : -1;
}

int CSetupMenuAmityRank::GetListPosition(int a, int b) const {
  return ValidCharacter(a) && ValidCharacter(b) ? state_.position[a][b] : -1;
}

// Searches the position table backwards, from place to partner, for the character on show. Gives
// -1 for a place no partner holds.
int CSetupMenuAmityRank::GetPartnerAt(int position) const {
  const int a = state_.character;
  if (!ValidCharacter(a)) return -1;
  for (int b = 0; b < kSetupCharacters; ++b) {
    // The character itself has position -1, so without the b != a test a search for -1 would
    // return it as its own partner.
    if (b != a && state_.position[a][b] == position) return b;
  }
  return -1;
}

// The party's size is not enough: a hash that matched no character leaves an index at -1, and
// switching to it would break the table lookups.
bool CSetupMenuAmityRank::HasPartner() const {
  return GetPartySize() >= 2 && state_.party_indices[0] >= 0 && state_.party_indices[1] >= 0;
}

// Fills the tables in order, as each builds on the one before: ranks first, then per character how
// many partners rank higher, then the place in the list.
void CSetupMenuAmityRank::ComputeTables() {
  state_.full_count = 0;
  for (int a = 0; a < kSetupCharacters; ++a) {
    for (int b = 0; b < kSetupCharacters; ++b) {
      state_.rank[a][b] = GetPairRank(a, b);
      // Counts (a, b) and (b, a) separately, so ten characters can reach 90 and not 45.
      if (a != b && state_.rank[a][b] >= kAmityTopRank) ++state_.full_count;
    }
  }
  for (int a = 0; a < kSetupCharacters; ++a) {
    for (int b = 0; b < kSetupCharacters; ++b) {
      if (a == b) {
        state_.higher[a][b] = -1;
        continue;
      }
      // Partners of equal rank share a value: ranks 10, 7, 7, 4 give 0, 1, 1, 3.
      int higher = 0;
      for (int c = 0; c < kSetupCharacters; ++c) {
        if (c != a && state_.rank[a][c] > state_.rank[a][b]) ++higher;
      }
      state_.higher[a][b] = higher;
    }
    // Higher count ascending, then id: count those that come first.
    for (int b = 0; b < kSetupCharacters; ++b) {
      if (a == b) {
        state_.position[a][b] = -1;
        continue;
      }
      // Ties go to the lower id, so no two partners share a place. If partners 1, 2, 3, 4 have
      // higher counts 1, 0, 1, 3, their places are 1, 0, 2, 3. The whole row of higher counts must
      // be ready by now.
      int position = 0;
      for (int c = 0; c < kSetupCharacters; ++c) {
        if (c == a || c == b) continue;
        if (state_.higher[a][c] < state_.higher[a][b] ||
            (state_.higher[a][c] == state_.higher[a][b] && c < b)) {
          ++position;
        }
      }
      state_.position[a][b] = position;
    }
  }
}

void CSetupMenuAmityRank::ShowPatterns() {
  CTexture* pictures = FindSetupUiTexture(0, kPictureSheet);
  CTexture* sheet = FindSetupUiTexture(0, kAmitySheet);
  const int a = state_.character;
  const int selected = SelectedPartner();
  // Pictures are two patterns apart from 40 on: character 3 uses 46.
  ShowPattern(layer_, kRowLeftPicture, "QZX7_st_cha", pictures, 40 + 2 * a);
  ShowPattern(layer_, kRowLeftName, "QZX7_amity_cha_name", sheet, a);
  if (selected >= 0) {
    ShowPattern(layer_, kRowRightPicture, "QZX7_st_cha", pictures, 40 + 2 * selected);
    ShowPattern(layer_, kRowRightName, "QZX7_amity_cha_name", sheet, selected);
  }
  for (int k = 0; k < kWindows; ++k) {
    // Window k shows list place top + k, so scrolling changes the patterns and leaves the windows
    // where they are.
    const int b = GetPartnerAt(state_.top + k);
    ShowPattern(layer_, kRowWindow0 + k, "QZX7_amity_cha_00", sheet, 34 + a);
    if (b < 0) continue;
    ShowPattern(layer_, kRowWindow0 + k, "QZX7_amity_cha_01", sheet, 34 + b);
    // Ranks 0..10 use patterns 20..30, just short of the badges, which begin at 31.
    ShowPattern(layer_, kRowWindow0 + k, "QZX7_amity_num", sheet, 20 + state_.rank[a][b]);
    // Badge patterns are 31..33, for higher counts 0..2; a count of 3 would land on 34, where the
    // faces begin. The first three places stay within that, since a partner's higher count never
    // exceeds its place.
    ShowPattern(layer_, kRowBadge0 + k, "QZX7_amiti_no", sheet, 31 + state_.higher[a][b]);
  }
}

void CSetupMenuAmityRank::ShowHelp() {
  JoinInto(help_lower_, sizeof help_lower_, IdName('n', state_.character),
           GetGameText("HELP_TEXT_AMITY_D0", 0), IdName('n', SelectedPartner()),
           GetGameText("HELP_TEXT_AMITY_D1", 0));
  CHelpWinUi* help = GetHelpWin();
  help->SetText1(GetGameText("HELP_TEXT_AMITY_U0", 0), kHelpUpperWidth);
  help->SetText2(help_lower_, kHelpLowerWidth);
}

void CSetupMenuAmityRank::ShowNotice() {
  const int b = SelectedPartner();
  // With no partner selected the notice reads as for rank 1, which gives the "none" text.
  const int r = b >= 0 ? state_.rank[state_.character][b] : 1;
  char* out = state_.notice;
  out[0] = '\0';
  if (AppendWholeChars(out, kTextBytes,
                       GetGameText(r >= 3 ? "AMITY_WIN_FONT_0" : "AMITY_WIN_FONT_NONE", 0))) {
    const struct {
      int rank;
      const char* label;
    } kLines[] = {{5, "AMITY_WIN_FONT_1"}, {7, "AMITY_WIN_FONT_2"}, {kAmityTopRank, "AMITY_WIN_FONT_3"}};
    for (const auto& line : kLines) {
      // The thresholds rise, so the first one not reached ends the list. Rank 8 shows the opening
      // line and the lines for 5 and 7, but not the top one.
      if (r < line.rank) break;
      if (!AppendWholeChars(out, kTextBytes, "\n") ||
          !AppendWholeChars(out, kTextBytes, GetGameText(line.label, 0))) {
        break;
      }
    }
  }
  SetMessageWinText(out);
  OpenMessageWin(kNoticeKind);
}

// Clip `clip` on every row, the badges `badge_clip`, the arrows
// `arrow_clip`.
void CSetupMenuAmityRank::PlayAll(int clip, int badge_clip, int arrow_clip, bool loop) {
  for (int row = 0; row < kLayerRows; ++row) {
    int n = clip;
    // The badge and arrow rows replace the common clip number; the remaining rows keep it.
    if (row >= kRowBadge0 && row < kRowBadge0 + kWindows) n = badge_clip;
    if (row == kRowPrev || row == kRowNext) n = arrow_clip;
    SetRowMotion(n, kRowLayouts[row], n, kRowLayouts[row], row, loop);
  }
}

int CSetupMenuAmityRank::Open() {
  CMenuChildBase::Open();
  conversation_ = 0;
  // Ends a conversation still queued from before, so that the speaker icon does not appear on a
  // freshly opened page.
  CancelVoiceSequenceB();
  state_.cursor = 0;
  state_.top = 0;
  state_.bottom = kWindows - 1;
  // Must run before ShowPatterns and ShowHelp below, which read the ranks and the list order.
  ComputeTables();
  // The achievement is checked on opening the page, from the count just made, and is not granted a
  // second time.
  if (state_.full_count >= kAmityFullPairs && !IsAchievementUnlocked(kAmityFullAchievement)) {
    GrantAchievement(kAmityFullAchievement);
  }
  state_.party_indices[0] = CharacterOfHash(state_.party_hashes[0]);
  state_.party_indices[1] = CharacterOfHash(state_.party_hashes[1]);
  if (state_.in_stage == 0) {
    state_.character = CharSelCharacter();
  } else {
    // A hash of no character leaves the page on character 0.
    state_.character = state_.party_indices[0] >= 0 ? state_.party_indices[0] : 0;
  }

  PlayAll(kClipIn, kClipIn, kClipIn, false);
  up_.PlayOpenClip();
  down_.PlayActive();
  speaker_.Open();
  state_.step = 1;

  for (int i = 0; i < kNodes; ++i) {
    // All nodes but one are in the frame; the badge node is taken from the first window and serves
    // for the three of them.
    state_.nodes[i] = FindNode(layer_.GetRowModel(i == kBadgeNode ? kRowWindow0 : kRowFrame), kNodeNames[i]);
  }
  ShowPatterns();
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  ShowHelp();
  help->Open();

  // Saved before it is overwritten; the cancel branch in HandleInput puts it back.
  state_.saved_click_mask = IsPointerClickMasked();
  SetPointerClickMasked(1);
  SetEndState(kMenuRunning);
  return 0;
}

// Steps are 1 opening, 2 input, 3 closing and 0 closed. Input is handled first, so a cancel starts
// the closing clips and enters step 3 in the same call, and the looping part is then skipped.
void CSetupMenuAmityRank::Move() {
  UpdateVoiceSequenceB();
  HandleInput();
  // Step 2 is included because rows end at different times and single rows are started anew during
  // input, such as the arrows.
  if (state_.step == 1 || state_.step == 2) {
    bool window_looped = false;
    for (int row = 0; row < kLayerRows; ++row) {
      if (row == kRowPrev || row == kRowNext || !RowEnded(row)) continue;
      SetRowMotion(kClipLoop, kRowLayouts[row], kClipLoop, kRowLayouts[row], row, true);
      if (row >= kRowWindow0 && row < kRowWindow0 + kWindows) window_looped = true;
    }
    // Either arrow's end restarts both, so the pair keeps looping in time after one was pressed.
    if (RowEnded(kRowPrev) || RowEnded(kRowNext)) {
      SetRowMotion(kClipLoop, kSetupSetL, kClipLoop, kSetupSetL, kRowPrev, true);
      SetRowMotion(kClipLoop, kSetupSetR, kClipLoop, kSetupSetR, kRowNext, true);
    }
    // Input waits until at least one window has finished coming in.
    if (state_.step == 1 && window_looped) state_.step = 2;
  } else if (state_.step == 3) {
    // The closing waits for the frame row alone; the other rows may still be playing.
    if (RowEnded(kRowFrame)) {
      state_.step = 0;
      SetEndState(kMenuBack);
      GetHelpWin()->ResetAnim();
    }
  }
  for (int i = 0; i < kNodes; ++i) {
    ReadPose(layer_.GetRowModel(i == kBadgeNode ? kRowWindow0 : kRowFrame), state_.nodes[i],
             &state_.poses[i]);
  }
  layer_.EndFrame();
  speaker_.Move();
  up_.Move();
  down_.Move();
}

void CSetupMenuAmityRank::HandleInput() {
  // An open notice keeps the page from reacting to the buttons that are meant for the message
  // window.
  if (state_.step != 2 || !IsMessageWinClosed()) return;
  static const char* const kBoxes[kWindows] = {"Amity_Box01", "Amity_Box02", "Amity_Box03"};
  static const char* const kButtons[4] = {"Amity_UpButton", "Amity_DwButton", "Amity_ChCursor_L",
                                          "Amity_ChCursor_R"};
  static constexpr uint32_t kButtonBits[4] = {kMenuButtonUp, kMenuButtonDown, kPrevButton, kNextButton};
  const int moved = PointerHitMove(kPointerScreen, kBoxes, kWindows, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kBoxes, kWindows, nullptr);
  const int button = PointerHitClick(kPointerScreen, kButtons, 4, nullptr);
  uint32_t pressed = GetMenuButtonsPressed();
  uint32_t repeat = GetMenuButtonsRepeat();
  // Which box was clicked is not used: the click counts as the decide button, and the partner is
  // the one under the cursor.
  if (clicked >= 0) pressed |= kMenuButtonDecide;
  // kButtonBits follows the order of kButtons, so the hit index picks the bit.
  if (button >= 0) repeat |= kButtonBits[button];

  const int a = state_.character;
  if ((pressed & (kMenuButtonDecide | kReplayButton)) != 0) {
    // While a conversation plays, the same buttons stop it and start nothing new in this call.
    if (IsVoiceSequenceBPlaying()) {
      StopVoiceSequenceB();
      return;
    }
    const int b = SelectedPartner();
    if (b < 0) return;
    const int r = state_.rank[a][b];
    // The table starts at rank 1, hence the - 1: rank 4 reads entry 3 and gets conversation 1.
    // Rank 0 or one above the top gets 0.
    const int newest = r >= 1 && r <= kAmityTopRank ? kNewestConversation[r - 1] : 0;
    // A pair is named with the lower id first, so 7 with 2 starts the same conversation as 2 with
    // 7.
    const int lower = a < b ? a : b;
    const int higher = a < b ? b : a;
    if ((pressed & kMenuButtonDecide) != 0) {
      StartVoiceSequenceB(lower, higher, newest);
    } else {
      StartVoiceSequenceB(lower, higher, conversation_);
      // The replay button goes through the opened conversations in turn: at rank 7 the newest is
      // 2, so presses play 0, 1, 2 and then 0 again. The decide button plays the newest and leaves
      // this counter alone.
      conversation_ = conversation_ >= newest ? 0 : conversation_ + 1;
    }
    return;
  }
  if ((pressed & kFormButton) != 0) {
    ShowNotice();
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    PlayAll(kClipOut, kBadgeClipOut, kArrowClipOut, false);
    up_.PlayCloseClip();
    down_.PlayInactive();
    speaker_.Close();
    PlaySeCancel(nullptr, 0);
    SetPointerClickMasked(state_.saved_click_mask);
    state_.step = 3;
    return;
  }
  if ((state_.in_stage == 0 && !IsTutorialSeen(kAmityTutorial)) || (pressed & kTutorialButton) != 0) {
    GetTutorialManager()->Start(kAmityTutorial);
    return;
  }
  bool cursor_move = false;
  bool character_change = false;
  if (moved >= 0 && state_.top + moved != state_.cursor) {
    // The hit is a window number, so top is added to get the list place: window 1 with top 4 is
    // place 5.
    state_.cursor = state_.top + moved;
    PlaySeCursor(nullptr, 0);
    cursor_move = true;
  } else if ((repeat & (kMenuButtonUp | kMenuButtonDown)) != 0) {
    state_.cursor += (repeat & kMenuButtonUp) != 0 ? -1 : 1;
    PlaySeCursor(nullptr, 0);
    cursor_move = true;
  } else if ((repeat & (kPrevButton | kNextButton)) != 0) {
    const bool previous = (repeat & kPrevButton) != 0;
    if (state_.in_stage == 0) state_.character += previous ? -1 : 1;
    SetRowMotion(previous ? kArrowClipPress : kArrowClipOther, kSetupSetL,
                 previous ? kArrowClipPress : kArrowClipOther, kSetupSetL, kRowPrev, false);
    SetRowMotion(previous ? kArrowClipOther : kArrowClipPress, kSetupSetR,
                 previous ? kArrowClipOther : kArrowClipPress, kSetupSetR, kRowNext, false);
    character_change = true;
  }
  // Another pair starts its replays from the first conversation; the old number could lie beyond
  // what the new pair has opened.
  if (cursor_move || character_change) conversation_ = 0;
  if (character_change) {
    if (state_.in_stage == 0) {
      if (state_.character < 0) state_.character = kSetupCharacters - 1;
      if (state_.character >= kSetupCharacters) state_.character = 0;
      PlaySeWndPage(nullptr, 0);
    } else if (HasPartner()) {
      // In a stage the page goes back and forth between the two party members, whose indices
      // HasPartner has just confirmed.
      state_.character =
          state_.character == state_.party_indices[0] ? state_.party_indices[1] : state_.party_indices[0];
      PlaySeWndPage(nullptr, 0);
    } else {
      // One member: nothing to switch to.
      character_change = false;
    }
  }
  if (cursor_move) {
    // The three fields keep bottom = top + kWindows - 1 with the cursor between them. Moving past
    // an end wraps to the opposite end of the list; otherwise the view shifts just enough: with
    // places 2..4 in view, a cursor at 5 gives 3..5.
    if (state_.cursor < 0) {
      state_.cursor = kPositions - 1;
      state_.top = kPositions - kWindows;
      state_.bottom = kPositions - 1;
    } else if (state_.cursor >= kPositions) {
      state_.cursor = 0;
      state_.top = 0;
      state_.bottom = kWindows - 1;
    } else if (state_.cursor < state_.top) {
      state_.top = state_.cursor;
      state_.bottom = state_.top + kWindows - 1;
    } else if (state_.cursor > state_.bottom) {
      state_.bottom = state_.cursor;
      state_.top = state_.bottom - (kWindows - 1);
    }
  }
  // A character change keeps cursor and top, so the same places are filled with the new
  // character's partners.
  if (cursor_move || character_change) {
    ShowPatterns();
    ShowHelp();
  }
}

void CSetupMenuAmityRank::Update(float dt) {
  layer_.UpdateAll(dt);
  speaker_.Update(dt);
  // As on the skill list, the arrows take a fixed 1.0 per call, while the speaker follows dt like
  // the layer.
  up_.Update(1.0f);
  down_.Update(1.0f);
}

void CSetupMenuAmityRank::Draw() {
  const Matrix44* poses = state_.poses;
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  layer_.DrawRowModel(kRowRightPicture, &poses[7]);
  layer_.DrawRowModel(kRowLeftPicture, &poses[6]);
  up_.SetWorldMatrix(poses[3]);
  up_.Draw(view, projection);
  down_.SetWorldMatrix(poses[4]);
  down_.Draw(view, projection);
  layer_.DrawRow(kRowFrame);
  layer_.DrawRowModel(kRowLeftName, &poses[8]);
  layer_.DrawRowModel(kRowRightName, &poses[9]);
  for (int k = 0; k < kWindows; ++k) layer_.DrawRowModel(kRowWindow0 + k, &poses[k]);
  // The selection mark uses the pose of the window the cursor is in: cursor 5 with top 4 marks
  // window 1.
  const int selection = state_.cursor - state_.top;
  if (selection >= 0 && selection < kWindows) layer_.DrawRowModel(kRowSelection, &poses[selection]);

  // Once enough pairs are at the top rank, all windows in view get a badge and not just the first
  // three places.
  const bool all_badges = state_.full_count >= kAmityFullPairs;
  for (int k = 0; k < kWindows; ++k) {
    badge_drawn_[k] = false;
    // Tests the place in the list, not the window: with top 1, windows 0 and 1 have badges and
    // window 2, at place 3, has none.
    if (!all_badges && state_.top + k > 2) continue;
    const Matrix44 at = Combined(poses[kBadgeNode], poses[k]);
    badge_drawn_[k] = layer_.DrawRowModel(kRowBadge0 + k, &at);
  }
  // The arrows are hidden when there is no other character to switch to, as in a stage with one
  // member.
  arrows_drawn_ = state_.in_stage == 0 || HasPartner();
  if (arrows_drawn_) {
    layer_.DrawRowModel(kRowPrev, &poses[12]);
    layer_.DrawRowModel(kRowNext, &poses[11]);
  }
  if (IsVoiceSequenceBPlaying()) {
    Matrix44 at;
    SetIdentityMatrix(&at);
    // Only the node's position is used, so the icon does not take on its rotation or scale.
    at.r[3] = poses[5].r[3];
    at.r[3].w = 1.0f;
    speaker_.SetWorldMatrix(at);
    speaker_.DrawIcon(view, projection);
  }
  GetHelpWin()->Draw(view, projection);
}

// ============================================================ the objects

namespace {

// The pause menu's port: the skill list opened in stage on the party.
ChildPageSubMenu g_command_sub_menu{[]() -> CMenuChildBase* { return GetSetupCommandList(); },
                                    [](CMenuChildBase* page) {
                                      static_cast<CSetupMenuCommandList*>(page)->SetCharacters(
                                          1, GetPartyMemberName(0), GetPartyMemberName(1));
                                    }};

}  // namespace

CSetupMenuCommandList* GetSetupCommandList() { return g_command_list.Get(); }

CSetupMenuAmityRank* GetSetupAmityRank() { return g_amity_rank.Get(); }

FlowSetupSubMenu* GetSetupCommandSubMenu() { return &g_command_sub_menu; }

// Only built pages take the top's steps (tests build a top alone).
namespace {

// Tests IsBuilt before asking for the object, which the plain getter above does not do; callers
// that may run without the pages go through here.
CSetupMenuCommandList* BuiltCommandList() {
  return g_command_list.IsBuilt() ? g_command_list.Get() : nullptr;
}

CSetupMenuAmityRank* BuiltAmityRank() { return g_amity_rank.IsBuilt() ? g_amity_rank.Get() : nullptr; }

}  // namespace

CSetupMenuCommandList* FindBuiltSetupCommandList() { return BuiltCommandList(); }

CSetupMenuAmityRank* FindBuiltSetupAmityRank() { return BuiltAmityRank(); }

void InitSetupPages() {
  if (CSetupMenuCommandList* page = BuiltCommandList()) page->Init();
  if (CSetupMenuAmityRank* page = BuiltAmityRank()) page->Init();
}

void BindSetupPages() {
  if (CSetupMenuCommandList* page = BuiltCommandList()) page->Bind();
  if (CSetupMenuAmityRank* page = BuiltAmityRank()) page->Bind();
}

void ReleaseSetupPages() {
  if (CSetupMenuCommandList* page = BuiltCommandList()) page->Release();
  if (CSetupMenuAmityRank* page = BuiltAmityRank()) page->Release();
}

// Belongs after InitSetupPages: Init clears the stage flag and the hashes stored here.
void SetSetupPagesCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash) {
  if (CSetupMenuCommandList* page = BuiltCommandList())
    page->SetCharacters(in_stage, first_hash, second_hash);
  if (CSetupMenuAmityRank* page = BuiltAmityRank()) page->SetCharacters(in_stage, first_hash, second_hash);
}
