/*
 * Holds the state that menus, play flows and stages share: menu input, party, game mode and
 * mission, stage results, display values and map markers. Nearly all of it sits in g_session
 * behind small accessors, and indexed accessors ignore or answer a neutral value for an index out
 * of range. Quest questions go to the scenario tables with row -1, which means the current mission
 * stored here, so the mission must be set before they are asked. ResetStageState renews the
 * per-stage part, while ResetSessionState renews the whole record.
 */
#include "game/session_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "game/progress.h"
#include "game/scenes/scenario_tables.h"
#include "input/input_pad.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

// SetPartyMember copies a character record straight into a party build, so the two sizes must stay
// equal.
static_assert(kPartyBuildBytes == kCharacterBuildBytes);

namespace {

// Floors count from 1 but their rows from 0, so the last row is one less than the number of
// floors.
constexpr int kLastFloorRow = kTowerFloors - 1;
constexpr int kRetireLocked = 4;  // the quest rule that forbids retiring
constexpr int kSceneNameBytes = 20;

struct PartyMember {
  int32_t number;
  uint32_t name;
  uint32_t second_form_name;
  // Aligned because ClearParty hands these bytes to InitLoadoutPair as int32_t.
  alignas(4) uint8_t build[kPartyBuildBytes];
  uint8_t second_form;
};

struct Markers {
  int focus_count;
  int marker_count;
  MapMarker focus[kFocusEntryCapacity];
  MapMarker markers[kStageMarkerCapacity];
  Float4 focus_point;
};

struct SessionState {
  MenuInput menu;

  int party_size;
  PartyMember party[2];

  int game_mode;
  int mission = -1;
  int tower_floor;
  int versus_value;
  // The pointer is kept, not the text, so the caller's string must outlive its use here. The same
  // holds for scene_stage_name, while scene_name is a copy.
  const char* versus_name;
  uint32_t versus_opponent;
  uint8_t intro_done;
  uint8_t accessory;
  bool adv_auto, adv_skip, adv_read_skip;

  StageRequest request;

  int active_player;
  int display_value;
  int counters[3];
  int remaining;
  StagePlayerRecord players[2];
  uint8_t display_switches[3];

  const char* scene_stage_name;
  int scene_stage_value;
  int scene_enemy_value;
  int scene_values[2];
  char scene_name[kSceneNameBytes];

  Markers markers;
};

// This start value leaves the display switches at 0 and the party's loadouts unprepared;
// ResetSessionState puts both in their working state.
SessionState g_session = {};
// Kept outside g_session, which is reset by assigning a whole new struct; an atomic member would
// forbid that. ResetStageState therefore clears it separately.
std::atomic<bool> g_field_visible{false};
bool g_no_exp_mirror = false;

bool InRange(int i, int count) { return i >= 0 && i < count; }

// Takes x and z from the position and drops y, since a marker lies on a flat map.
MapMarker MarkerAt(const Float4& position, int id, float angle = 0.0f) {
  return MapMarker{position.x, position.z, id, angle};
}

// ------------------------------------------------------------ character ids

struct CharacterIds {
  uint32_t names[kCharacterIds];
};

// Hashed once, on first use.
const CharacterIds& Ids() {
  static const CharacterIds ids = [] {
    CharacterIds made{};
    for (int i = 0; i < kCharacterIds; ++i) {
      char name[8];
      // Index 3 gives "n03", and kSecondFormOffset + 3 gives "g03": both forms of a character
      // share the number and differ in the letter.
      std::snprintf(name, sizeof name, "%c%02d", i < kSecondFormOffset ? 'n' : 'g', i % kSecondFormOffset);
      made.names[i] = HashName(name);
    }
    return made;
  }();
  return ids;
}

constexpr int kGroupOfCharacter[kSecondFormOffset] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2};

// Indexed by character number, that is, with kSecondFormOffset already taken off the id index.
constexpr const char* kThemeOfSecondForm[kSecondFormOffset] = {
    "003_theme_SOLMERIDAN_Team", "004_theme_IRONVELDT_Team", "005_theme_FROSK_Team", "006_theme_GREWOLD_Team",
    "003_theme_SOLMERIDAN_Team", "004_theme_IRONVELDT_Team", "005_theme_FROSK_Team", "005_theme_FROSK_Team",
    "007_theme_HenshuTeam",      "007_theme_HenshuTeam",
};

}  // namespace

// ------------------------------------------------------------- menu input

const MenuInput& GetMenuInput() { return g_session.menu; }
uint32_t GetMenuButtonsHeld() { return g_session.menu.held; }
uint32_t GetMenuButtonsPressed() { return g_session.menu.pressed; }
uint32_t GetMenuButtonsRepeat() { return g_session.menu.repeat; }

// Writes x and y alone, and nothing for a stick other than 0 or 1, so the caller should initialise
// the vector first.
void GetMenuStick(Float4* out, int i) {
  if (out == nullptr) return;
  const MenuInput& m = g_session.menu;
  if (i == 0) {
    out->x = m.stick0_x;
    out->y = m.stick0_y;
  } else if (i == 1) {
    out->x = m.stick1_x;
    out->y = m.stick1_y;
  }
}

void UpdateMenuInput() {
  MenuInput& m = g_session.menu;
  m.held = GetPadHeld();
  m.pressed = GetPadPressed();
  m.fast_repeat = GetPadRepeatFast();
  m.repeat = GetPadRepeat();
  m.reserved = 0;
  Float4 stick{};
  GetPadStick(&stick, 1, 0);
  m.stick1_x = stick.x;
  m.stick1_y = stick.y;
  // Cleared again so that nothing of stick 1's reading can carry over into stick 0.
  stick = Float4{};
  GetPadStick(&stick, 0, 0);
  m.stick0_x = stick.x;
  m.stick0_y = stick.y;
}

// Clears the button words but keeps the stick positions; ClearMenuInput drops both.
void ResetMenuInput() {
  MenuInput& m = g_session.menu;
  m.held = m.pressed = m.fast_repeat = m.repeat = m.reserved = 0;
}

// Adds to the current reading, so it must come after UpdateMenuInput, which overwrites the pressed
// word. The added bits last until the next update or clear.
void AddMenuButtonsPressed(uint32_t bits) { g_session.menu.pressed |= bits; }

void ClearMenuInput() { g_session.menu = MenuInput{}; }

void SetMenuStickLock(bool on) { SetStickLock(on ? 1 : 0); }
bool GetMenuStickLock() { return GetStickLock() != 0; }

// ------------------------------------------------------------------ party

void SetPartySize(int n) { g_session.party_size = std::clamp(n, 0, 2); }
int GetPartySize() { return g_session.party_size; }

void ClearParty() {
  g_session.party_size = 0;
  for (PartyMember& member : g_session.party) {
    member.name = 0;
    member.second_form_name = 0;
    std::memset(member.build, 0, sizeof member.build);
    // Runs after the memset, which would otherwise wipe what it prepares.
    InitLoadoutPair(reinterpret_cast<int32_t*>(member.build));
  }
  g_session.versus_value = 0;
  g_session.versus_name = nullptr;
  g_session.versus_opponent = 0;
}

// Takes a snapshot of the character's record, so later changes to that record do not reach the
// party until this is called again. A bad slot or a character without a record leaves the slot as
// it was. The party size is not touched; SetPartySize sets it separately.
void SetPartyMember(int slot, int character, bool second_form) {
  const CharacterRecord* record = GetCharacterRecord(character);
  if (!InRange(slot, 2) || record == nullptr) return;
  PartyMember& member = g_session.party[slot];
  member.number = character;
  member.name = GetCharacterIdName(character);
  member.second_form_name = GetCharacterIdName(character + kSecondFormOffset);
  std::memcpy(member.build, record, sizeof member.build);
  member.second_form = second_form ? 1 : 0;
}

int GetPartyMemberId(int slot) { return InRange(slot, 2) ? g_session.party[slot].number : 0; }
uint32_t GetPartyMemberName(int slot) { return InRange(slot, 2) ? g_session.party[slot].name : 0; }

uint32_t GetPartyMemberSecondFormName(int slot) {
  return InRange(slot, 2) ? g_session.party[slot].second_form_name : 0;
}

bool IsPartyMemberSecondForm(int slot) { return InRange(slot, 2) && g_session.party[slot].second_form != 0; }

void CopyPartyMemberBuild(int slot, void* out) {
  if (InRange(slot, 2) && out != nullptr) std::memcpy(out, g_session.party[slot].build, kPartyBuildBytes);
}

int GetPartyPairRank() {
  // A rank needs two members; with fewer, the second slot's number may be stale or zero and would
  // name a character who is not playing.
  if (g_session.party_size < 2) return 0;
  return GetPairRank(g_session.party[0].number, g_session.party[1].number);
}

// ------------------------------------------------------------ play values

void SetGameMode(int mode) { g_session.game_mode = mode; }
int GetGameMode() { return g_session.game_mode; }

void SetCurrentMissionId(int id) { g_session.mission = id; }
int GetCurrentMissionId() { return g_session.mission; }

void SetTowerFloor(int n) {
  g_session.tower_floor = std::min(n, kTowerFloors);
  SetTowerFloorMission(g_session.tower_floor);
}

// Changes the mission but not the stored floor. Floor 12 asks for number 11, the row "floor11";
// without such a row the mission becomes -1.
void SetTowerFloorMission(int floor) { SetCurrentMissionId(MakeMissionId(floor - 1, kMissionFloor)); }
int GetTowerFloor() { return g_session.tower_floor; }

// The enemy value, the difficulty and the chapter choice share versus_value, so the last one
// written is what all their getters see.
void SetVersusEnemyValue(int value) { g_session.versus_value = value; }
int GetVersusEnemyValue() { return g_session.versus_value; }
void SetVersusEnemyName(const char* name) { g_session.versus_name = name; }

// The stored name survives a change of mode but is answered only in versus mode, so other modes
// never see a leftover opponent.
const char* GetVersusEnemyName() {
  return g_session.game_mode == kGameModeVersus ? g_session.versus_name : nullptr;
}

void SetVersusDifficulty(int n) { g_session.versus_value = n; }
int GetVersusDifficulty() { return g_session.versus_value; }

int GetVersusChapterChoice() {
  const int choice = g_session.versus_value;
  // A stored 2 is answered as 2, while 3 or -5 becomes -1, meaning no choice.
  return choice >= 0 && choice <= 2 ? choice : -1;
}
void SetVersusOpponentName(uint32_t id_name) { g_session.versus_opponent = id_name; }

uint32_t GetVersusOpponentName() {
  return g_session.game_mode == kGameModeVersus ? g_session.versus_opponent : 0;
}

void SetStageIntroDone(uint8_t done) { g_session.intro_done = done; }
uint8_t GetStageIntroDone() { return g_session.intro_done; }
void SetStageAccessory(uint8_t on) { g_session.accessory = on; }
uint8_t GetStageAccessory() { return g_session.accessory; }

void SetAdvAutoFlag(bool on) { g_session.adv_auto = on; }
bool GetAdvAutoFlag() { return g_session.adv_auto; }
void SetAdvSkipFlag(bool on) { g_session.adv_skip = on; }
bool GetAdvSkipFlag() { return g_session.adv_skip; }
void SetAdvReadSkipFlag(bool on) { g_session.adv_read_skip = on; }
bool GetAdvReadSkipFlag() { return g_session.adv_read_skip; }

bool IsLastTowerFloor() {
  // Without the row every mission id would match its -1.
  const int last = MakeMissionId(kLastFloorRow, kMissionFloor);
  return g_session.game_mode == kGameModeTower && last >= 0 && g_session.mission == last;
}

bool IsLastMission() {
  // The tower test does not depend on the quest's name; the story test does, and -1 makes it ask
  // about the current mission.
  return IsLastTowerFloor() || (g_session.game_mode == kGameModeStory && IsQuestNamed_q3_06(-1));
}

// The scenario getters read the current mission's row (none: 0).
bool IsRetireAllowed() {
  // Decided before the quest rule is read, so a mission left over from another mode cannot lock
  // retiring here. Elsewhere a missing row gives rule 0, which also allows it.
  if (g_session.game_mode == kGameModeVersus || g_session.game_mode == kGameModeTower) return true;
  return GetQuestRule(-1) != kRetireLocked;
}

int GetCurrentGoalType() { return g_session.game_mode == kGameModeVersus ? 0 : GetQuestGoalType(-1); }

bool IsCheatOn(int i) { return IsCheatEnabled(i); }

// ---------------------------------------------------------- stage request

void ResetStageRequest() { g_session.request = StageRequest{}; }
const StageRequest& GetStageRequest() { return g_session.request; }

void SetStageStatistics(float score, int32_t count0, int32_t count1, int32_t count2, int32_t count3) {
  StageRequest& r = g_session.request;
  // Capped from above only; the four counts are stored as given.
  r.score = std::min(score, kStageScoreCap);
  r.counts[0] = count0;
  r.counts[1] = count1;
  r.counts[2] = count2;
  r.counts[3] = count3;
}

void SetFloor50Accessory(uint8_t on) { g_session.request.floor50_accessory = on; }
uint8_t GetFloor50Accessory() { return g_session.request.floor50_accessory; }

void SetStageRequestBuild(int slot, const void* build) {
  if (InRange(slot, 2) && build != nullptr) {
    std::memcpy(g_session.request.builds[slot], build, kPartyBuildBytes);
  }
}

void SetStageRequestPairCounter(int i, int32_t value) {
  if (InRange(i, 2)) g_session.request.pair_counters[i] = value;
}

void SetStageEnded(uint8_t ended) { g_session.request.stage_ended = ended; }

// -------------------------------------------------- stage display values

void ResetStageState() {
  ClearStageMarkers();
  g_field_visible.store(false);
  g_session.active_player = 0;
  g_session.display_value = 0;
  ClearStageCounters();
  g_session.remaining = 0;
  for (StagePlayerRecord& record : g_session.players) record = StagePlayerRecord{};
  // The switches start on, unlike the values around them, which start at zero.
  for (uint8_t& on : g_session.display_switches) on = 1;
  ResetStageRequest();
}

void SetFieldVisible(bool on) { g_field_visible.store(on); }
bool IsFieldVisible() { return g_field_visible.load(); }
void SetNoExpMirror(bool on) { g_no_exp_mirror = on; }
bool GetNoExpMirror() { return g_no_exp_mirror; }

void SetActiveStagePlayer(int player) { g_session.active_player = player; }
int GetActiveStagePlayer() { return g_session.active_player; }
void SetStageDisplayValue(int value) { g_session.display_value = value; }
int GetStageDisplayValue() { return g_session.display_value; }

void SetStageCounter(int i, int value) {
  if (InRange(i, 3)) g_session.counters[i] = value;
}

int GetStageCounter(int i) { return InRange(i, 3) ? g_session.counters[i] : 0; }

void SetStageRemainingCount(int count) { g_session.remaining = count; }
int GetStageRemainingCount() { return g_session.remaining; }

void ClearStageCounters() {
  for (int& counter : g_session.counters) counter = 0;
}

// Points into the session record itself, so writes through it take effect at once and a later
// reset shows through it. Null for an index other than 0 or 1.
StagePlayerRecord* GetStagePlayerRecord(int i) { return InRange(i, 2) ? &g_session.players[i] : nullptr; }

void SetStagePlayerRecord(int i, const StagePlayerRecord& record) {
  if (InRange(i, 2)) g_session.players[i] = record;
}

void ClearStagePlayerRecord(int i) {
  // Zeroes just the leading bytes of the record; fields beyond that length keep their values,
  // whereas ResetStageState replaces the record whole.
  if (InRange(i, 2)) std::memset(&g_session.players[i], 0, kStagePlayerRecordClearedBytes);
}

void SetStageDisplaySwitch(int which, uint8_t on) {
  if (InRange(which, 3)) g_session.display_switches[which] = on;
}

uint8_t GetStageDisplaySwitch(int which) { return InRange(which, 3) ? g_session.display_switches[which] : 0; }

// ------------------------------------------------------- scene settings

void SetSceneStageName(const char* name) { g_session.scene_stage_name = name; }
const char* GetSceneStageName() { return g_session.scene_stage_name; }
void SetSceneStageValue(int value) { g_session.scene_stage_value = value; }
int GetSceneStageValue() { return g_session.scene_stage_value; }
void SetSceneEnemyValue(int value) { g_session.scene_enemy_value = value; }
int GetSceneEnemyValue() { return g_session.scene_enemy_value; }

void SetSceneValue(int i, int value) {
  if (InRange(i, 2)) g_session.scene_values[i] = value;
}

int GetSceneValue(int i) { return InRange(i, 2) ? g_session.scene_values[i] : 0; }

void SetSceneName(const char* name) {
  // Cuts the name to 19 characters plus the NUL, and stores "" for null.
  std::snprintf(g_session.scene_name, sizeof g_session.scene_name, "%s", name != nullptr ? name : "");
}

const char* GetSceneName() { return g_session.scene_name; }

// ------------------------------------------------------------ map markers

void ClearStageMarkers() {
  // Zeroes both counts too, which is what takes the old entries out of reach.
  g_session.markers = Markers{};
  g_session.markers.focus_point = Float4{0.0f, 0.0f, 0.0f, 1.0f};
}

void SetStageFocusPoint(const Float4& point) { g_session.markers.focus_point = point; }
Float4 GetStageFocusPoint() { return g_session.markers.focus_point; }

void AddFocusEntry(const Float4& position, int id, float angle) {
  Markers& m = g_session.markers;
  // Once the list is full, further entries are dropped silently and the earlier ones stay.
  if (m.focus_count < kFocusEntryCapacity) m.focus[m.focus_count++] = MarkerAt(position, id, angle);
}

void AddStageMarker(int id, const Float4& position) {
  Markers& m = g_session.markers;
  if (m.marker_count < kStageMarkerCapacity) m.markers[m.marker_count++] = MarkerAt(position, id);
}

int GetFocusEntryCount() { return g_session.markers.focus_count; }
int GetStageMarkerCount() { return g_session.markers.marker_count; }

MapMarker GetFocusEntryPosition(int i) {
  const Markers& m = g_session.markers;
  // Checked against the count rather than the capacity, so unused slots are never handed out;
  // other indices get an empty marker.
  return InRange(i, m.focus_count) ? m.focus[i] : MapMarker{};
}

MapMarker GetStageMarkerPosition(int i) {
  const Markers& m = g_session.markers;
  return InRange(i, m.marker_count) ? m.markers[i] : MapMarker{};
}

// -------------------------------------------------------- character ids

uint32_t GetCharacterIdName(int i) { return InRange(i, kCharacterIds) ? Ids().names[i] : 0; }

int FindCharacterIdIndex(uint32_t hash) {
  const CharacterIds& ids = Ids();
  for (int i = 0; i < kCharacterIds; ++i) {
    if (ids.names[i] == hash) return i;
  }
  return -1;
}

int GetCharacterNumberByHash(uint32_t hash) {
  const int i = FindCharacterIdIndex(hash);
  // Index kSecondFormOffset + 4 becomes 4. The -1 of an unknown hash lies below the offset and
  // passes through unchanged, which GetCharacterGroup relies on.
  return i >= kSecondFormOffset ? i - kSecondFormOffset : i;
}

bool IsSecondFormId(uint32_t hash) { return FindCharacterIdIndex(hash) >= kSecondFormOffset; }
bool IsCharacterId(uint32_t hash) { return FindCharacterIdIndex(hash) >= 0; }

bool IsLastTwoSecondFormId(uint32_t hash) {
  const int i = FindCharacterIdIndex(hash);
  // The second forms of characters 8 and 9.
  return i == kSecondFormOffset + 8 || i == kSecondFormOffset + 9;
}

int GetCharacterGroup(uint32_t hash) {
  const int number = GetCharacterNumberByHash(hash);
  // An unknown hash gives 0, the same as characters 0 to 3; IsCharacterId tells them apart.
  return number >= 0 ? kGroupOfCharacter[number] : 0;
}

const char* GetCharacterTheme(uint32_t hash) {
  // Turns the -1 of an unknown hash into 0, a first form, so both end in null. The id "g08" gives
  // "007_theme_HenshuTeam".
  const int i = std::max(FindCharacterIdIndex(hash), 0);
  return i >= kSecondFormOffset ? kThemeOfSecondForm[i - kSecondFormOffset] : nullptr;
}

const char* GetQuestClearJingle() { return "052_jingle_quest_clear"; }

// -------------------------------------------------------------- reset

void ResetSessionState() {
  // Must come first: the two calls below set values that are not zero, such as the loadouts and
  // the display switches, and this assignment would wipe them. It also puts the mission back to
  // -1.
  g_session = SessionState{};
  ClearParty();
  ResetStageState();
}
