/*
 * Runs the equipment and skill pages of the setup menu for one character at a time, in two forms,
 * A and B. Open copies the stored records into working builds, picks the character and fills the
 * item lists; FinishOpening then lets HandlePageInput act on buttons and pointer. Choices edit the
 * working builds, RefreshCurrent copies the shown character's pair out for status and preview, and
 * outside a stage the cancel button writes the builds back. The same input entry steers a 3D view
 * of the character while the viewer is busy. Inside a stage the page can be browsed but not
 * changed.
 */
#include "menu/setup/setup_equip_page.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "chara/viewer/viewer_stage.h"
#include "game/menu_buttons.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/setup/setup_pages.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/memory/static_slot.h"
#include "system/name_hash.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr int kPointerScreen = 4;
constexpr int kNoticeKind = 3;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
constexpr uint32_t kTutorialButton = 0x1;
constexpr uint32_t kRemoveButton = 0x100;
constexpr uint32_t kViewButton = 0x800;
// This pair has two uses: on the page it steps to the previous or next character, and in view mode
// it changes the viewing distance.
constexpr uint32_t kPrevButton = 0x40;
constexpr uint32_t kNextButton = 0x80;
constexpr int kSetupTutorial = 8;
constexpr int kAllAccessoriesAchievement = 11;
constexpr const char* kAcce009 = "ACCE009";
constexpr const char* kAcce009Flag = "SET_ACCE009";

// The orbit's limits and speeds in view mode.
constexpr float kDistanceMin = -245.0f;
constexpr float kDistanceMax = 400.0f;
constexpr float kDistanceSpeed = 5.0f;
constexpr float kAngleSpeed = 0.1f;
constexpr float kHeightSpeed = 3.0f;
constexpr float kHeightMinA = 0.0f;
constexpr float kHeightMaxA = 110.0f;
constexpr float kHeightMinB = 40.0f;
constexpr float kHeightMaxB = 150.0f;
// Stick tilt below this is ignored. It is tested on the second stick's x for turning and on the
// first stick's y for height.
constexpr float kStickThreshold = 0.5f;

// Reaction voice kinds.
constexpr int kVoiceWeapon = 0;
constexpr int kVoiceOutfitA = 1;
constexpr int kVoiceSkillA = 2;
constexpr int kVoiceOutfitB = 3;
constexpr int kVoiceSkillB = 4;

// The order is the row numbering itself: a pointer hit's index becomes the row. Rows 0 to 5 belong
// to form A and 6 to 10 to form B, which has no weapon row. IsFormBRow, GetRowKind, RowField and
// RowSlot rely on the same layout.
constexpr const char* kEquipRects[CSetupMenuSetup::kEquipRows] = {
    "SetupA_Wep",  "SetupA_Hair", "SetupA_Cos",   "SetupA_Acc01", "SetupA_Acc02", "SetupA_Acc03",
    "SetupB_Hair", "SetupB_Cos",  "SetupB_Acc01", "SetupB_Acc02", "SetupB_Acc03"};
// Indexed by skill row: 0 to 2 are form A's three slots and 3 to 5 are form B's, so a form B row
// less 3 gives the slot.
constexpr const char* kSkillRects[CSetupMenuSetup::kSkillRows] = {
    "SetSkillA_01", "SetSkillA_02", "SetSkillA_03", "SetSkillB_01", "SetSkillB_02", "SetSkillB_03"};
// Index 0 is treated as the previous button and index 1 as the next button when clicked.
constexpr const char* kArrowRects[2] = {"Setup_ChCursor_L", "Setup_ChCursor_R"};

StaticSlot<CSetupMenuSetup> g_equip_page;

bool ValidCharacter(int c) { return c >= 0 && c < CSetupMenuSetup::kCharacters; }

// "n00".."n09" (form A) or "g00".."g09" (form B).
void FormLabel(char (&out)[8], int c, bool form_b) {
  // An id out of range is written as 00, so a label built while the character is stepping past
  // either end still names a character. The text is three characters long and fits the buffer of
  // eight.
  std::snprintf(out, sizeof out, "%c%02d", form_b ? 'g' : 'n', ValidCharacter(c) ? c : 0);
}

// The id 0..9 whose form A label has the hash; -1 for none.
int CharacterOfHash(uint32_t hash) {
  // Zero is rejected before the search, so an unset party hash gives -1 without being compared
  // with any label.
  if (hash == 0) return -1;
  char label[8];
  for (int c = 0; c < CSetupMenuSetup::kCharacters; ++c) {
    FormLabel(label, c, false);
    if (HashName(label) == hash) return c;
  }
  return -1;
}

CharacterBuild AsCharacterBuild(const Loadout& record) {
  // The two record types share one layout under different names. The bytes are copied rather than
  // the reference cast, and the assertion stops the build if the sizes ever drift apart.
  static_assert(sizeof(CharacterBuild) == sizeof(Loadout));
  CharacterBuild out;
  std::memcpy(&out, &record, sizeof out);
  return out;
}

// Copies a text into a bounded buffer on a character boundary; null gives
// the empty text.
void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  // The buffer is ended first because the next call appends to whatever text is already there.
  out[0] = '\0';
  AppendWholeChars(out, size, text);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool AllAccessoriesCollected() {
  // One accessory not owned settles the answer. With an accessory count of zero the loop does not
  // run and the result is true.
  for (int i = 0; i < GetAccessoryCount(); ++i) {
    if (!IsAccessoryOwned(i)) return false;
  }
  return true;
}

}  // namespace

const char* GetSoundInfoText(const char* label, int n) {
  // A negative number is refused here along with a null label; callers get null and must be ready
  // for it.
  if (label == nullptr || n < 0) return nullptr;
  return GetTextByLabel(kTextSoundInfo, label, n);
}

const char* GetItemDescription(uint32_t key) { return GetText(kTextArmsInfo, key, 0); }

const char* GetSkillDescription(const char* label, int n) {
  // The negative check matters for skills, where -1 marks an empty slot: such a slot has no
  // description, and ShowItemHelp then leaves out the lower line.
  if (label == nullptr || n < 0) return nullptr;
  return GetTextByLabel(kTextSkillInfo, label, n);
}

// ============================================================ the object

void CSetupMenuSetup::Construct() { g_equip_page.Construct(); }

void CSetupMenuSetup::Destroy() { g_equip_page.Destroy(); }

CSetupMenuSetup* GetSetupEquipPage() { return g_equip_page.Get(); }

// Gives null when the page has not been built, for callers that can run outside the page's
// lifetime.
CSetupMenuSetup* FindBuiltSetupEquipPage() { return g_equip_page.IsBuilt() ? g_equip_page.Get() : nullptr; }

// An index out of range answers with character 0's build, so the reference is always to a real
// element.
const EquipBuild& CSetupMenuSetup::GetBuild(int i) const { return state_.builds[ValidCharacter(i) ? i : 0]; }

// ============================================================ lifecycle

void CSetupMenuSetup::ResetState() {
  // The stage byte and the party are handed over again before each Open.
  state_ = State{};
  for (int32_t& node : state_.nodes) node = -1;
  // The visible window is inclusive at both ends, hence the minus one: with first_visible at 0,
  // the last entry shown is the window's size less one.
  state_.last_visible = kVisibleA - 1;
  help_upper_[0] = '\0';
  help_lower_[0] = '\0';
  list_rect_count_ = 0;
  notice_ = nullptr;
}

void CSetupMenuSetup::Init() {
  ResetState();
  up_.Init();
  down_.Init();
  layer_.Init();
}

CSetupMenuSetup::~CSetupMenuSetup() { ReleaseView(); }

// A page let go while open outside a stage (the program quitting on it)
// frees the view it set up while the memory the view lives in is still
// there; the view's figure would otherwise outlive it.
void CSetupMenuSetup::ReleaseView() {
  // Both conditions are needed: inside a stage this page did not set the viewer up, and once
  // closed it has already been torn down. Setting the step to closed makes a repeated call do
  // nothing.
  if (state_.in_stage == 0 && state_.step != kStepClosed) ViewerStage::Teardown();
  state_.step = kStepClosed;
}

void CSetupMenuSetup::Release() {
  // This has to come before ResetState, which clears the stage byte and the step that ReleaseView
  // decides by.
  ReleaseView();
  layer_.Release();
  up_.Release();
  down_.Release();
  camera_.Release();
  ResetState();
}

// Call this after Init, whose reset would wipe the values, and before Open, which reads them. The
// hashes are looked at when in_stage is non-zero; otherwise the character comes from the selection
// cell.
void CSetupMenuSetup::SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash) {
  state_.in_stage = in_stage;
  state_.party_hashes[0] = first_hash;
  state_.party_hashes[1] = second_hash;
}

void CSetupMenuSetup::ChooseCharacter() {
  if (state_.in_stage != 0) {
    // Either index may be -1 for an unknown hash. ChangeCharacter checks both before it switches
    // between them.
    state_.party_indices[0] = CharacterOfHash(state_.party_hashes[0]);
    state_.party_indices[1] = CharacterOfHash(state_.party_hashes[1]);
    // A hash of no character leaves the page on character 0.
    state_.character = state_.party_indices[0] >= 0 ? state_.party_indices[0] : 0;
    return;
  }
  // A cell of zero or more set on this page wins. A negative one means the character select menu
  // is asked for its cursor, and cell 0 is used if there is no such menu.
  int cell = cursor_cell_;
  if (cell < 0) {
    const CMenuCharSel* select = GetCharSelMenu();
    cell = select != nullptr ? select->GetCursorCell() : 0;
  }
  state_.character = SetupCellCharacter(cell);
}

// Puts the page in its starting state for a visit and always returns 0. Input stays ignored until
// FinishOpening moves the step on to running.
int CSetupMenuSetup::Open() {
  for (int i = 0; i < kCharacters; ++i) {
    const CharacterRecord* record = GetCharacterRecord(i);
    if (record != nullptr) {
      // The choices made on the page change these copies. The stored records stay as they were
      // until StoreBuilds is called.
      std::memcpy(&state_.builds[i], record, sizeof(EquipBuild));
    } else {
      // A character without a record gets an empty build, so nothing from an earlier visit remains
      // in the array.
      state_.builds[i] = EquipBuild{};
    }
  }
  ChooseCharacter();
  // Every visit starts on the equipment page, first row, list closed; the
  // clips and textures below show that state.
  SetEndState(kMenuRunning);
  state_.page = kEquipPage;
  state_.focus = 0;
  state_.row = 0;
  state_.list_open = 0;
  state_.list_cursor = 0;
  state_.first_visible = 0;
  state_.last_visible = kVisibleA - 1;

  LookUpNodes();
  PlayOpenClips();
  BindCharacterTextures(true);
  up_.PlayOpenClip();
  down_.PlayActive();
  state_.step = kStepOpening;

  GetHelpWin()->ResetAnim();
  ShowPageHelp();

  if (state_.in_stage == 0) ViewerStage::Setup();
  BuildItemLists();
  // The check is made at each opening, so an accessory collected since the last visit is noticed
  // here. The achievement is granted once, as an unlocked one is skipped.
  if (AllAccessoriesCollected() && !IsAchievementUnlocked(kAllAccessoriesAchievement)) {
    GrantAchievement(kAllAccessoriesAchievement);
  }
  state_.list_cursor = 0;
  state_.first_visible = 0;
  state_.last_visible = kVisibleA - 1;
  list_rect_count_ = 0;
  ComputePreviewStatus();

  // The earlier mask is kept because the page changes it for its own stay. The cancel branch of
  // HandlePageInput puts the saved value back when closing starts.
  state_.saved_click_mask = IsPointerClickMasked();
  SetPointerClickMasked(1);
  return 0;
}

void CSetupMenuSetup::FinishOpening() {
  // The step test makes a late or repeated call harmless: a page that has already begun to close
  // is not put back to running.
  if (state_.step == kStepOpening) state_.step = kStepRunning;
}

void CSetupMenuSetup::FinishClosing() {
  // Only a page that is closing may finish. The end state tells the owner to go back, and the
  // viewer is torn down under the same stage condition that set it up in Open.
  if (state_.step != kStepClosing) return;
  state_.step = kStepClosed;
  SetEndState(kMenuBack);
  GetHelpWin()->ResetAnim();
  if (state_.in_stage == 0) ViewerStage::Teardown();
}

// ============================================================ rows and lists

bool CSetupMenuSetup::IsFormBRow(int row) const { return state_.page == kEquipPage ? row >= 6 : row >= 3; }

// On the equipment page row 0 is the weapon, 1 and 6 are hair, 2 and 7 costumes, and what remains
// (3 to 5 and 8 to 10) falls to the default as accessories. Every row of the skill page is a
// skill.
CSetupMenuSetup::RowKind CSetupMenuSetup::GetRowKind(int row) const {
  if (state_.page != kEquipPage) return kKindSkill;
  switch (row) {
    case 0:
      return kKindWeapon;
    case 1:
    case 6:
      return kKindHair;
    case 2:
    case 7:
      return kKindCostume;
    default:
      return kKindAccessory;
  }
}

// Counts the list that belongs to the current row and form. After BuildItemLists the answer is at
// least 1, because an empty list is given one placeholder entry; cursor wrapping depends on that.
int CSetupMenuSetup::ListCount() const {
  const bool b = IsFormBRow(state_.row);
  switch (GetRowKind(state_.row)) {
    case kKindWeapon:
      return state_.weapon_count;
    case kKindHair:
      return b ? state_.hair_b_count : state_.hair_a_count;
    case kKindCostume:
      return b ? state_.costume_b_count : state_.costume_a_count;
    case kKindAccessory:
      return state_.accessory_count;
    case kKindSkill:
      return b ? state_.skill_b_count : state_.skill_a_count;
  }
  return 0;
}

int32_t CSetupMenuSetup::ListItem(int k) const {
  // The count is checked first, so an index outside the current row's list gives 0 and the arrays
  // are not read past their filled part.
  if (k < 0 || k >= ListCount()) return 0;
  const bool b = IsFormBRow(state_.row);
  switch (GetRowKind(state_.row)) {
    case kKindWeapon:
      return static_cast<int32_t>(state_.weapons[k]);
    case kKindHair:
      return static_cast<int32_t>(b ? state_.hair_b[k] : state_.hair_a[k]);
    case kKindCostume:
      return static_cast<int32_t>(b ? state_.costumes_b[k] : state_.costumes_a[k]);
    case kKindAccessory:
      return static_cast<int32_t>(state_.accessories[k]);
    case kKindSkill:
      return b ? state_.skills_b[k] : state_.skills_a[k];
  }
  return 0;
}

// Reads the value a row shows from one form's record. The caller must pass the record of the row's
// own form, since the row decides the field but not the form. An unknown row gives -1 on the skill
// page and 0 on the equipment page, matching the empty values there.
int32_t CSetupMenuSetup::RowField(const Loadout& record, int row) const {
  if (state_.page != kEquipPage) {
    const int slot = row >= 3 ? row - 3 : row;
    return slot >= 0 && slot < 3 ? record.words[slot] : -1;
  }
  switch (row) {
    case 0:
      return record.weapon_key;
    case 1:
    case 6:
      return record.third_key;
    case 2:
    case 7:
      return record.costume_key;
    case 3:
    case 4:
    case 5:
      return record.accessory_keys[row - 3];
    case 8:
    case 9:
    case 10:
      return record.accessory_keys[row - 8];
    default:
      return 0;
  }
}

// The writable partner of RowField, except that it picks the form's record by itself. The pointer
// leads into the build passed in, so it lasts only as long as that build, and it is null for a row
// outside the page.
int32_t* CSetupMenuSetup::RowSlot(EquipBuild& build, int row) {
  Loadout& record = IsFormBRow(row) ? build.b : build.a;
  if (state_.page != kEquipPage) {
    const int slot = row >= 3 ? row - 3 : row;
    return slot >= 0 && slot < 3 ? &record.words[slot] : nullptr;
  }
  switch (row) {
    case 0:
      return &record.weapon_key;
    case 1:
    case 6:
      return &record.third_key;
    case 2:
    case 7:
      return &record.costume_key;
    case 3:
    case 4:
    case 5:
      return &record.accessory_keys[row - 3];
    case 8:
    case 9:
    case 10:
      return &record.accessory_keys[row - 8];
    default:
      return nullptr;
  }
}

// Both arrays hold two entries, form A at 0 and form B at 1. The form's label is hashed to tell
// the calculation which character and form the record is for.
void CSetupMenuSetup::ComputeStatus(const Loadout* records, MenuStatus* out) const {
  for (int f = 0; f < 2; ++f) {
    char label[8];
    FormLabel(label, state_.character, f == 1);
    out[f] = ComputeCharacterStatus(HashName(label), AsCharacterBuild(records[f]));
  }
}

// The current pair and its status are copies, so this must follow every change to the shown
// character's build; otherwise the preview and the cursor placement would work from old values.
void CSetupMenuSetup::RefreshCurrent() {
  const EquipBuild& build = state_.builds[ValidCharacter(state_.character) ? state_.character : 0];
  state_.current[0] = build.a;
  state_.current[1] = build.b;
  ComputeStatus(state_.current, state_.status);
}

namespace {

// The costumes of a list that count as owned: by their flag, or kept when
// no flag has their name.
int KeepCostumes(const uint32_t* listed, int n, uint32_t* kept) {
  // Kept entries are packed to the front in their listed order, and the number kept is returned.
  // The target needs room for n entries, in case all of them are kept.
  int count = 0;
  for (int k = 0; k < n; ++k) {
    if (IsFlagSetByHash(listed[k]) || !FlagExists(listed[k])) kept[count++] = listed[k];
  }
  return count;
}

// The character number passed in tells the forms apart: BuildItemLists gives form B the id plus
// kCharacters, so form A of character 3 is asked as 3 and form B as 13.
int KeepSkills(int character, const int32_t* listed, int n, int32_t* kept) {
  int count = 0;
  for (int k = 0; k < n; ++k) {
    if (IsSkillUnlocked(character, listed[k])) kept[count++] = listed[k];
  }
  return count;
}

// A list call's answer held to the list's room.
int Held(int n, int capacity) { return n < 0 ? 0 : (n > capacity ? capacity : n); }

}  // namespace

// Rebuilds every list for the current character, refreshes the status and pulls the cursors back
// into range. It runs again after each choice, removal and character change, so it has to stay
// correct with the list open or closed.
void CSetupMenuSetup::BuildItemLists() {
  State& s = state_;
  if (!ValidCharacter(s.character)) s.character = 0;
  const int c = s.character;
  char label_a[8];
  char label_b[8];
  FormLabel(label_a, c, false);
  FormLabel(label_b, c, true);
  s.id_hash_a = HashName(label_a);
  s.id_hash_b = HashName(label_b);

  // Weapons (form A only), kept by the n-th weapon's unlock.
  const int weapons_listed =
      Held(ListWeaponsOfCharacter(s.id_hash_a, s.weapons_listed, kWeaponCapacity), kWeaponCapacity);
  s.weapon_count = 0;
  for (int k = 0; k < weapons_listed; ++k) {
    // The unlock is asked by the position in the unfiltered list, so k must be the listed index
    // and not the count of weapons kept so far.
    if (IsWeaponUnlocked(c, k)) s.weapons[s.weapon_count++] = s.weapons_listed[k];
  }
  // An empty list gets a single entry of 0, which stands for no item. This keeps every count at 1
  // or more, so wrapping the cursor to count - 1 cannot give -1.
  if (s.weapon_count == 0) {
    s.weapons[0] = 0;
    s.weapon_count = 1;
  }

  // Gathers pointers to one form's arrays and counts so that the loop below can treat both forms
  // alike. The pointers lead into state_, so the loop fills the page's own lists.
  struct FormLists {
    uint32_t id;
    int voice_character;
    uint32_t* costumes_listed;
    uint32_t* costumes;
    int32_t* costume_count;
    uint32_t* hair;
    int32_t* hair_count;
    int32_t* skills_listed;
    int32_t* skills;
    int32_t* skill_count;
  };
  const FormLists forms[2] = {
      {s.id_hash_a, c, s.costumes_a_listed, s.costumes_a, &s.costume_a_count, s.hair_a, &s.hair_a_count,
       s.skills_a_listed, s.skills_a, &s.skill_a_count},
      {s.id_hash_b, c + kCharacters, s.costumes_b_listed, s.costumes_b, &s.costume_b_count, s.hair_b,
       &s.hair_b_count, s.skills_b_listed, s.skills_b, &s.skill_b_count}};
  for (const FormLists& f : forms) {
    const int costumes =
        Held(ListCostumesOfCharacter(f.id, f.costumes_listed, kCostumeCapacity), kCostumeCapacity);
    *f.costume_count = KeepCostumes(f.costumes_listed, costumes, f.costumes);
    if (*f.costume_count == 0) {
      f.costumes[0] = 0;
      *f.costume_count = 1;
    }
    *f.hair_count = Held(ListHairStylesOfCharacter(f.id, f.hair, kHairCapacity), kHairCapacity);
    if (*f.hair_count == 0) {
      f.hair[0] = 0;
      *f.hair_count = 1;
    }
    const int skills = Held(ListUnlockedSkills(f.id, 99, f.skills_listed, kSkillCapacity), kSkillCapacity);
    *f.skill_count = KeepSkills(f.voice_character, f.skills_listed, skills, f.skills);
    if (*f.skill_count == 0) {
      // The placeholder is -1 here, not 0: an empty skill slot holds -1, so choosing this entry
      // leaves the slot empty.
      f.skills[0] = -1;
      *f.skill_count = 1;
    }
  }
  // Characters 8 and 9 keep one hair for both forms: form A's first.
  if (c == 8 || c == 9) {
    // The hair key is written into both forms of the working build as well as the list, so it
    // replaces whatever hair was there. It must happen before RefreshCurrent below, which copies
    // the build for the status and the viewer.
    s.hair_b[0] = s.hair_a[0];
    s.hair_b_count = 1;
    s.builds[c].a.third_key = static_cast<int32_t>(s.hair_a[0]);
    s.builds[c].b.third_key = static_cast<int32_t>(s.hair_a[0]);
  }

  // Accessories, kept by their unlock and shown newest row first.
  const int accessories = Held(ListAccessories(s.accessories_listed, kAccessoryCapacity), kAccessoryCapacity);
  for (int k = 0; k < accessories; ++k) s.accessories_reversed[k] = s.accessories_listed[accessories - 1 - k];
  s.accessory_count = 0;
  for (int k = 0; k < accessories; ++k) {
    const uint32_t key = s.accessories_reversed[k];
    // The filter runs on the reversed copy, so the kept accessories stay in reversed order without
    // another pass.
    if (IsAccessoryUnlockedByHash(key)) s.accessories[s.accessory_count++] = key;
  }
  if (s.accessory_count == 0) {
    s.accessories[0] = 0;
    s.accessory_count = 1;
  }

  RefreshCurrent();
  if (s.in_stage == 0) {
    ViewerStage::SetBuild(c, AsCharacterBuild(s.current[0]), false);
    ViewerStage::SetBuild(c, AsCharacterBuild(s.current[1]), true);
  }
  BindLevelDigits();

  // A character change can shorten a list under the cursors.
  const int rows = s.page == kEquipPage ? kEquipRows : kSkillRows;
  if (s.row < 0 || s.row >= rows) s.row = 0;
  const int count = ListCount();
  const int visible = VisibleCount();
  // A cursor beyond the new end goes back to the first entry, and the window is then moved to hold
  // it. With 3 items, 4 visible rows and an old cursor of 5 starting at 2, the cursor becomes 0,
  // top is 0 and first_visible is 0. last_visible is then 3, one past the last item, so it marks
  // the window's end and not an item that must exist.
  if (s.list_cursor < 0 || s.list_cursor >= count) s.list_cursor = 0;
  const int top = count > visible ? count - visible : 0;
  if (s.first_visible < 0) s.first_visible = 0;
  if (s.first_visible > top) s.first_visible = top;
  if (s.list_cursor < s.first_visible) s.first_visible = s.list_cursor;
  if (s.list_cursor > s.first_visible + visible - 1) s.first_visible = s.list_cursor - (visible - 1);
  s.last_visible = s.first_visible + visible - 1;
}

// Works out the status the character would have with the item under the cursor, on copies, so the
// build itself is untouched. On the skill page nothing is put in and the preview equals the
// current status.
void CSetupMenuSetup::ComputePreviewStatus() {
  state_.preview[0] = state_.current[0];
  state_.preview[1] = state_.current[1];
  if (state_.page == kEquipPage) {
    const int f = IsFormBRow(state_.row) ? 1 : 0;
    const int32_t item = ListItem(state_.list_cursor);
    EquipBuild preview{state_.preview[0], state_.preview[1], 0};
    int32_t* slot = RowSlot(preview, state_.row);
    if (slot != nullptr) {
      bool put = true;
      // An accessory the form already wears in one of its three slots is not put in a second time,
      // since that would count it twice. The preview then shows the form as it is.
      if (GetRowKind(state_.row) == kKindAccessory) {
        for (int32_t key : state_.preview[f].accessory_keys) {
          if (key == item) put = false;
        }
      }
      if (put) *slot = item;
    }
    state_.preview[0] = preview.a;
    state_.preview[1] = preview.b;
  }
  ComputeStatus(state_.preview, state_.preview_status);
}

// ============================================================ choices

int CSetupMenuSetup::UpdateAcce009Flag() {
  // Looks through all characters and both forms, because the accessory may be worn by someone
  // other than the character shown. If nobody wears it the flag goes to -1; otherwise the value
  // set when it was put on is left alone and returned.
  const int32_t key = static_cast<int32_t>(HashName(kAcce009));
  bool worn = false;
  for (const EquipBuild& build : state_.builds) {
    for (int k = 0; k < 3; ++k) {
      if (build.a.accessory_keys[k] == key || build.b.accessory_keys[k] == key) worn = true;
    }
  }
  if (!worn) SetFlagValue(kAcce009Flag, -1);
  return GetFlagValue(kAcce009Flag);
}

void CSetupMenuSetup::ApplyEquipmentChoice() {
  const int c = state_.character;
  const int row = state_.row;
  const bool b = IsFormBRow(row);
  const int32_t item = ListItem(state_.list_cursor);
  EquipBuild& build = state_.builds[c];
  const RowKind kind = GetRowKind(row);
  if (kind != kKindAccessory) {
    int32_t* slot = RowSlot(build, row);
    // Choosing what is already worn changes nothing and answers with the cancel sound. Weapon,
    // hair and costume rows have no removal by choosing again, unlike accessories.
    if (slot == nullptr || *slot == item) {
      PlaySeCancel(nullptr, 0);
      return;
    }
    *slot = item;
    PlayReactionVoice(kind == kKindWeapon ? kVoiceWeapon : (b ? kVoiceOutfitB : kVoiceOutfitA));
    PlaySeEquip(nullptr, 0);
  } else {
    int32_t* slots = b ? build.b.accessory_keys : build.a.accessory_keys;
    // Turns the row into a slot from 0 to 2: row 4 in form A gives 4 - 3 = 1, and row 9 in form B
    // gives 9 - 8 = 1.
    const int mine = row - (b ? 8 : 3);
    int other = -1;
    for (int k = 0; k < 3; ++k) {
      if (k != mine && slots[k] == item) other = k;
    }
    // Three cases keep an accessory from filling two slots of one form. With slots {P, Q, R} and
    // slot 1 chosen, picking Q takes it off and leaves {P, 0, R}, picking R swaps the two into {P,
    // R, Q}, and picking a new S gives {P, S, R}.
    if (slots[mine] == item) {
      slots[mine] = 0;
      UpdateAcce009Flag();
    } else if (other >= 0) {
      slots[other] = slots[mine];
      slots[mine] = item;
    } else {
      slots[mine] = item;
      const bool acce009 = static_cast<uint32_t>(item) == HashName(kAcce009);
      // The flag records the wearer: the character id for form A, and the id plus kCharacters for
      // form B. It is set after the slot is filled, so the scan that follows finds the accessory
      // and keeps the value.
      if (acce009) SetFlagValue(kAcce009Flag, b ? c + kCharacters : c);
      UpdateAcce009Flag();
      // The placeholder entry 0 puts nothing on, so no reaction is spoken.
      if (item != 0) {
        if (acce009) {
          PlayCharaVoiceLine6(c, b);
        } else {
          PlayReactionVoice(b ? kVoiceOutfitB : kVoiceOutfitA);
        }
      }
    }
    PlaySeEquip(nullptr, 0);
  }
  RefreshCurrent();
  BindLevelDigits();
}

void CSetupMenuSetup::ApplySkillChoice() {
  const int c = state_.character;
  const bool b = IsFormBRow(state_.row);
  const int32_t skill = ListItem(state_.list_cursor);
  int32_t* slots = b ? state_.builds[c].b.words : state_.builds[c].a.words;
  const int mine = state_.row - (b ? 3 : 0);
  int at = -1;
  // The row's own slot is tested before the others, because several slots can hold -1 at once. A
  // plain search could otherwise report another empty slot and lead to a needless swap.
  if (slots[mine] == skill) {
    at = mine;
  } else {
    for (int k = 0; k < 3; ++k) {
      if (slots[k] == skill) at = k;
    }
  }
  // A skill new to the form goes into the slot, one already in this slot is removed, and one in
  // another slot changes places. With {5, 7, -1} and slot 2 chosen, picking 5 gives {-1, 7, 5}.
  if (at < 0) {
    slots[mine] = skill;
    if (skill != -1) PlayReactionVoice(b ? kVoiceSkillB : kVoiceSkillA);
  } else if (at == mine) {
    slots[mine] = -1;
  } else {
    slots[at] = slots[mine];
    slots[mine] = skill;
  }
  PlaySeEquip(nullptr, 0);
  RefreshCurrent();
}

void CSetupMenuSetup::StoreBuilds() {
  // All characters are written, not just the one shown, since the player can step through several
  // and change each before leaving.
  for (int i = 0; i < kCharacters; ++i) StoreCharacterBuild(i, &state_.builds[i]);
}

// ============================================================ help lines

void CSetupMenuSetup::ShowPageHelp() {
  const bool equip = state_.page == kEquipPage;
  CopyText(help_upper_, sizeof help_upper_,
           GetGameText(equip ? "HELP_TEXT_SETUP_SET_0" : "HELP_TEXT_SETUP_SET_1", 0));
  CopyText(help_lower_, sizeof help_lower_,
           GetGameText(equip ? "HELP_TEXT_SETUP_SET_3" : "HELP_TEXT_SETUP_SET_2", 0));
  GetHelpWin()->SetTextAndOpen(help_upper_, help_lower_, kHelpUpperWidth, kHelpLowerWidth);
}

void CSetupMenuSetup::ShowItemHelp() {
  const bool equip = state_.page == kEquipPage;
  const int32_t item = ListItem(state_.list_cursor);
  const char* description = nullptr;
  if (equip) {
    description = GetItemDescription(static_cast<uint32_t>(item));
  } else {
    char label[8];
    FormLabel(label, state_.character, IsFormBRow(state_.row));
    // The skill number itself is the text index under the character and form label, so the row's
    // form must be the one the list was built for.
    description = GetSkillDescription(label, item);
  }
  CopyText(help_upper_, sizeof help_upper_,
           GetGameText(equip ? "HELP_TEXT_SETUP_SET_0" : "HELP_TEXT_SETUP_SET_1", 0));
  CopyText(help_lower_, sizeof help_lower_, description);
  // Null is passed for the lower line when there is no description, in place of the empty buffer.
  GetHelpWin()->SetTextAndOpen(help_upper_, description != nullptr ? help_lower_ : nullptr, kHelpUpperWidth,
                               kHelpLowerWidth);
}

void CSetupMenuSetup::ShowViewHelp() {
  CopyText(help_upper_, sizeof help_upper_, GetGameText("SETUP_VIEW_MODE_U", 0));
  CopyText(help_lower_, sizeof help_lower_, GetGameText("SETUP_VIEW_MODE_D", 0));
  GetHelpWin()->SetTextAndOpen(help_upper_, help_lower_, kHelpUpperWidth, kHelpLowerWidth);
}

void CSetupMenuSetup::ShowNotice(const char* label) {
  // The text pointer is kept in notice_ as well as handed to the window. While the window is open
  // HandlePageInput returns early, so the page does not react behind it.
  notice_ = GetGameText(label, 0);
  SetMessageWinText(notice_);
  OpenMessageWin(kNoticeKind);
}

// ============================================================ input

void CSetupMenuSetup::HandleInput() {
  if (state_.in_stage == 0) {
    // While the viewer is anything but idle it takes the input whole, and the page's rows and
    // lists do not see it. The stick lock is lifted for that time because view mode reads the
    // sticks itself.
    if (!ViewerStage::IsIdle()) {
      SetMenuStickLock(false);
      HandleViewMode();
      return;
    }
    SetMenuStickLock(true);
  }
  HandlePageInput();
}

void CSetupMenuSetup::HandleViewMode() {
  const int c = state_.character;
  const bool b = IsFormBRow(state_.row);
  if (!ViewerStage::IsRunning()) {
    // Loading: the framing of the form about to show.
    state_.view_angle = 0.0f;
    state_.view_distance = 0.0f;
    // The starting height depends on form and character: form A and characters 8 and 9 use 75, and
    // form B uses 100 for 4 and 5, 90 for 6 and 7, and 110 for the rest. These values are set
    // again on each loading frame, so the view starts from them however it was left before.
    float height = 75.0f;
    if (b && c != 8 && c != 9) {
      if (c == 4 || c == 5) {
        height = 100.0f;
      } else if (c == 6 || c == 7) {
        height = 90.0f;
      } else {
        height = 110.0f;
      }
    }
    state_.view_height = height;
    // The viewer's slots follow the same numbering as elsewhere, form B being the id plus
    // kCharacters.
    ViewerStage::SetSlot(b ? c + kCharacters : c);
    ViewerStage::SetAngle(state_.view_angle);
    ViewerStage::SetHeight(state_.view_height);
    ViewerStage::SetDistance(state_.view_distance);
    return;
  }

  const float t = GetScaledFrameTime();
  const uint32_t held = GetMenuButtonsHeld();
  Float4 first{};
  Float4 second{};
  GetMenuStick(&first, 0);
  GetMenuStick(&second, 1);
  // The chain lets one kind of movement through per frame, distance first, then turning, then
  // height. Steps are scaled by the frame time: with t at 1, a held button moves the distance by 5
  // and turns by 0.1, while a stick at half tilt turns by 0.05.
  if ((held & kPrevButton) != 0) {
    state_.view_distance -= kDistanceSpeed * t;
  } else if ((held & kNextButton) != 0) {
    state_.view_distance += kDistanceSpeed * t;
  } else if (second.x <= -kStickThreshold) {
    state_.view_angle += kAngleSpeed * t * std::fabs(second.x);
  } else if ((held & kMenuButtonLeft) != 0) {
    state_.view_angle += kAngleSpeed * t;
  } else if (second.x >= kStickThreshold) {
    state_.view_angle -= kAngleSpeed * t * std::fabs(second.x);
  } else if ((held & kMenuButtonRight) != 0) {
    state_.view_angle -= kAngleSpeed * t;
  } else if (first.y <= -kStickThreshold || (held & kMenuButtonUp) != 0) {
    // Up makes the height value smaller and down makes it larger.
    state_.view_height -= kHeightSpeed * t;
  } else if (first.y >= kStickThreshold || (held & kMenuButtonDown) != 0) {
    state_.view_height += kHeightSpeed * t;
  }
  // Distance and height are limited after the step, so a long frame cannot carry them past the
  // ends. Form B has its own height range, 40 to 150 against 0 to 110. The angle has no limit and
  // may keep growing either way.
  state_.view_distance = Clamp(state_.view_distance, kDistanceMin, kDistanceMax);
  state_.view_height = b ? Clamp(state_.view_height, kHeightMinB, kHeightMaxB)
                         : Clamp(state_.view_height, kHeightMinA, kHeightMaxA);
  ViewerStage::SetAngle(state_.view_angle);
  ViewerStage::SetHeight(state_.view_height);
  ViewerStage::SetDistance(state_.view_distance);

  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & (kViewButton | kMenuButtonCancel)) != 0) {
    PlaySeCancel(nullptr, 0);
    ViewerStage::Stop();
    // The list can still be open behind the view, so the help goes back to the item's text in that
    // case and to the page's text otherwise.
    if (state_.list_open != 0) {
      ShowItemHelp();
    } else {
      ShowPageHelp();
    }
  }
}

// Handles one frame of page input and returns true when something was done with it. The branches
// form a priority order, so a single action is taken even if several buttons are down. Moves may
// leave the row, cursor or character one step out of range; the calls at the end bring them back.
bool CSetupMenuSetup::HandlePageInput() {
  if (state_.step != kStepRunning || !IsMessageWinClosed()) return false;
  State& s = state_;
  SetCurrentVoiceChara(s.character);
  uint32_t pressed = GetMenuButtonsPressed();
  uint32_t repeat = GetMenuButtonsRepeat();
  // The rectangles of the open list depend on what it shows now, so they are renewed before the
  // pointer is tested against them.
  RebuildListRects();

  const bool equip = s.page == kEquipPage;
  const char* const* row_rects = equip ? kEquipRects : kSkillRects;
  const int rows = equip ? kEquipRows : kSkillRows;
  int moved_to = -1;
  bool clicked_item = false;
  const int arrow = PointerHitClick(kPointerScreen, kArrowRects, 2, nullptr);
  // With the list closed the pointer moves over rows, and with it open over list entries, so
  // moved_to means a row in one case and a position within the visible window in the other.
  if (s.list_open == 0) {
    moved_to = PointerHitMove(kPointerScreen, row_rects, rows, nullptr);
    clicked_item = PointerHitClick(kPointerScreen, row_rects, rows, nullptr) >= 0;
  } else {
    // The list's rectangles are in the 960 x 544 layout: the pointer is
    // read in the same units.
    Float2 p{};
    PointerState& pointer = GetPointerState();
    const PointerLayout layout{960.0f, 544.0f, 1.0f, 0};
    if (list_rect_count_ > 0 && pointer.PollEvent(1, &p, layout)) {
      moved_to = HitTestRectList(p.x, p.y, list_rects_, list_rect_count_, nullptr);
    }
    if (list_rect_count_ > 0 && pointer.PollEvent(2, &p, layout)) {
      clicked_item = HitTestRectList(p.x, p.y, list_rects_, list_rect_count_, nullptr) >= 0;
    }
  }
  // Pointer clicks are turned into the matching buttons, so they go through the same branches and
  // rules as the pad.
  if (clicked_item) {
    pressed |= kMenuButtonDecide;
  } else if (arrow == 0) {
    repeat |= kPrevButton;
  } else if (arrow == 1) {
    repeat |= kNextButton;
  }

  // Taken before anything changes, because IsFormBRow reads both page and row: row 4 is form A on
  // the equipment page but form B on the skill page.
  const bool was_form_b = IsFormBRow(s.row);
  bool moved = false;
  bool decided = false;
  bool character_change = false;
  if ((pressed & kMenuButtonDecide) != 0) {
    if (s.in_stage != 0) {
      ShowNotice("SETUP_NG_COMM_WIN_MNS");
      return true;
    }
    if (s.list_open == 0) {
      s.list_open = 1;
      PlayRowWindowClip(s.row, true);
      PlaySeDecide(nullptr, 0);
    } else {
      s.list_open = 0;
      PlayRowWindowClip(s.row, false);
      if (equip) {
        // The choice has to be applied before list_cursor is cleared below, as it reads the item
        // under the cursor.
        ApplyEquipmentChoice();
      } else {
        ApplySkillChoice();
      }
    }
    s.list_cursor = 0;
    s.first_visible = 0;
    if (s.list_open != 0) {
      ShowHeaderIcon();
    } else {
      ShowPageHelp();
    }
    // Runs after the choice so that the lists, status and viewer show the new build. PlaceList at
    // the end then moves the cursor from 0 to the item now worn.
    BuildItemLists();
    decided = true;
  } else if ((pressed & kRemoveButton) != 0) {
    if (s.in_stage == 0) {
      // Skills and accessories can be taken off; weapon, hair and costume rows must hold
      // something, so they answer with the error sound.
      if (!equip || GetRowKind(s.row) == kKindAccessory) {
        // Each page has its own empty value: 0 for an accessory, -1 for a skill.
        if (int32_t* slot = RowSlot(s.builds[s.character], s.row)) *slot = equip ? 0 : -1;
        if (equip) UpdateAcce009Flag();
        PlayRowWindowClip(s.row, false);
        PlaySeCancel(nullptr, 0);
        s.list_open = 0;
      } else {
        PlaySeError(nullptr, 0);
      }
    }
    BuildItemLists();
    return true;
  } else if ((pressed & kViewButton) != 0) {
    if (s.in_stage != 0) {
      ShowNotice("SETUP_VIEW_MODE_ACT_WND");
      return true;
    }
    ViewerStage::Teardown();
    ViewerStage::Setup();
    ShowViewHelp();
    ViewerStage::Request(IsFormBRow(s.row));
    PlaySeDecide(nullptr, 0);
    return true;
  } else if ((pressed & kMenuButtonCancel) != 0) {
    // The builds are stored on each cancel, whether it closes the list or the page.
    if (s.in_stage == 0) StoreBuilds();
    if (s.list_open != 0) {
      ShowPageHelp();
      s.list_open = 0;
      PlayRowWindowClip(s.row, false);
    } else {
      PlayCloseClips();
      up_.PlayCloseClip();
      down_.PlayInactive();
      s.step = kStepClosing;
      // Gives back the click mask saved in Open as soon as closing begins.
      SetPointerClickMasked(s.saved_click_mask);
    }
    BuildItemLists();
    PlaySeCancel(nullptr, 0);
    // A first visit outside a stage starts the tutorial by itself, in a frame without any of the
    // buttons tested above.
    return true;
  } else if (s.in_stage == 0 && !IsTutorialSeen(kSetupTutorial)) {
    GetTutorialManager()->Start(kSetupTutorial);
    return true;
  } else if ((pressed & kTutorialButton) != 0) {
    GetTutorialManager()->Start(kSetupTutorial);
    return true;
  } else if ((repeat & (kMenuButtonLeft | kMenuButtonRight)) != 0 && s.list_open == 0) {
    if (equip) {
      s.page = kSkillPage;
      // The page changes but the form stays: from form B the cursor goes to that form's first row,
      // 3 on the skill page or 6 on the equipment page. From form A it goes to row 0.
      s.row = was_form_b ? 3 : 0;
    } else {
      s.page = kEquipPage;
      s.row = was_form_b ? 6 : 0;
    }
    ShowPageHelp();
    BindPageLabel();
    s.list_open = 0;
    UpdateIcons();
    // The page switch counts as a cursor move, whose sound follows.
    moved = true;
  } else if ((repeat & (kPrevButton | kNextButton)) != 0) {
    const bool previous = (repeat & kPrevButton) != 0;
    // The id may now be -1 or kCharacters. ChangeCharacter wraps it, and the code that runs in
    // between copes with an id out of range. In a stage the id is left alone, since there the
    // switch is between party members.
    if (s.in_stage == 0) s.character += previous ? -1 : 1;
    PlayArrowClips(previous);
    character_change = true;
  } else if (moved_to >= 0) {
    if (s.list_open == 0) {
      if (moved_to != s.row) {
        s.row = moved_to;
        // A pointer resting on the current row does not count as a move, so the cursor sound is
        // not repeated each frame.
        moved = true;
      }
    } else if (s.first_visible + moved_to != s.list_cursor) {
      // The hit is counted from the top of the window: with first_visible at 3, the third
      // rectangle (index 2) is item 5.
      s.list_cursor = s.first_visible + moved_to;
      moved = true;
    }
  } else if ((repeat & (kMenuButtonUp | kMenuButtonDown)) != 0) {
    const int step = (repeat & kMenuButtonUp) != 0 ? -1 : 1;
    if (s.list_open != 0) {
      s.list_cursor += step;
    } else {
      s.row += step;
    }
    moved = true;
  }

  // The order matters: the cursor is brought into range first, then the character change rebuilds
  // the lists, and PlaceList last looks for the worn item in those new lists.
  if (moved || decided || character_change) AfterCursorMove(was_form_b);
  if (character_change) ChangeCharacter();
  if (decided || character_change) PlaceList();
  return moved || decided || character_change;
}

// Wraps the row or the list cursor after a step and scrolls the window to follow it. The argument
// is the form before the move, needed to notice a crossing between forms.
void CSetupMenuSetup::AfterCursorMove(bool was_form_b) {
  State& s = state_;
  if (s.list_open == 0) {
    const int rows = s.page == kEquipPage ? kEquipRows : kSkillRows;
    if (s.row < 0) s.row = rows - 1;
    if (s.row >= rows) s.row = 0;
    PlaySeCursor(nullptr, 0);
  } else {
    const int count = ListCount();
    const int visible = VisibleCount();
    if (s.list_cursor < 0) {
      // Going up from the first entry lands on the last with the window at the end: 10 items with
      // 4 visible give a cursor of 9 and first_visible of 6. Going down past the end returns both
      // to 0.
      s.list_cursor = count - 1;
      s.first_visible = count > visible ? count - visible : 0;
    } else if (s.list_cursor >= count) {
      s.list_cursor = 0;
      s.first_visible = 0;
    } else if (s.list_cursor < s.first_visible) {
      // Within the list the window moves only as far as it must: the cursor becomes the top entry
      // when it leaves upward and the bottom entry when it leaves downward.
      s.first_visible = s.list_cursor;
    } else if (s.list_cursor > s.first_visible + visible - 1) {
      s.first_visible = s.list_cursor - (visible - 1);
    }
    s.last_visible = s.first_visible + visible - 1;
    // With a single entry the cursor cannot go anywhere, so no sound is played.
    if (count > 1) PlaySeCursor(nullptr, 0);
    ComputePreviewStatus();
    ShowItemHelp();
  }
  const bool form_b = IsFormBRow(s.row);
  if (form_b != was_form_b) {
    // focus follows the form, 0 for A and 1 for B. Characters 8 and 9 get no level emphasis when
    // the form changes.
    s.focus = form_b ? 1 : 0;
    if (s.character != 8 && s.character != 9) PlayLevelEmphasis();
  }
}

void CSetupMenuSetup::ChangeCharacter() {
  State& s = state_;
  if (s.in_stage == 0) {
    if (s.character < 0) s.character = kCharacters - 1;
    if (s.character >= kCharacters) s.character = 0;
    PlaySeWndPage(nullptr, 0);
  } else if (GetPartySize() >= 2 && ValidCharacter(s.party_indices[0]) &&
             ValidCharacter(s.party_indices[1])) {
    // Switches to the other of the two party members. It needs a party of at least two and both
    // hashes recognised; failing that, the character stays and no sound is played.
    s.character = s.character == s.party_indices[0] ? s.party_indices[1] : s.party_indices[0];
    PlaySeWndPage(nullptr, 0);
  }
  // The lists come first, because the preview reads the item under the cursor from them and from
  // the builds refreshed with them.
  BuildItemLists();
  ComputePreviewStatus();
  BindCharacterTextures(false);
  UpdateIcons();
  s.brightness[0] = 1.0f;
  s.brightness[1] = 0.3f;
}

// Puts the list cursor on the item the row holds now and scrolls to show it. The lists must
// already be those of the current character and row.
void CSetupMenuSetup::PlaceList() {
  State& s = state_;
  const int f = IsFormBRow(s.row) ? 1 : 0;
  const int32_t current = RowField(s.current[f], s.row);
  const int count = ListCount();
  const int visible = VisibleCount();
  // If the held item is not in the list, for example an empty accessory slot among real
  // accessories, the cursor stays on the first entry.
  int at = 0;
  for (int k = 0; k < count; ++k) {
    if (ListItem(k) == current) {
      at = k;
      break;
    }
  }
  s.list_cursor = at;
  // The held item is put at the top of the window unless that would leave blank rows below. With
  // 10 items and 4 visible, item 3 gives first_visible 3, while item 8 gives 6, the last full
  // window.
  if (count < visible) {
    s.first_visible = 0;
  } else if (at >= count - visible) {
    s.first_visible = count - visible;
  } else {
    s.first_visible = at;
  }
  s.last_visible = s.first_visible + visible - 1;
  // The preview is of the item the cursor now stands on.
  ComputePreviewStatus();
  if (s.list_open != 0) ShowItemHelp();
}
