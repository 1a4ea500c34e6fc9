#pragma once
// The running game's plain values that are never saved: the menu input
// snapshot, the party, the game mode and mission, the tower floor, the
// values one action stage hands to the next screens, the stage's map
// markers and the table of the twenty character ids.
//
// The menu snapshot is written by the system task's second update pass,
// which runs after every other task, so menus read the previous frame's
// snapshot in either pass. Everything else is main thread only.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

// ------------------------------------------------------------- menu input
// The pad state as the menus read it for a whole frame.
struct MenuInput {
  uint32_t held;
  uint32_t pressed;
  uint32_t fast_repeat;
  uint32_t repeat;
  uint32_t reserved;  // always 0
  float stick1_x, stick1_y;
  float stick0_x, stick0_y;
};

const MenuInput& GetMenuInput();
uint32_t GetMenuButtonsHeld();
// Menus decide on 0x400 and cancel on 0x200.
uint32_t GetMenuButtonsPressed();
// Menus move on 0x4 (up) and 0x10 (down).
uint32_t GetMenuButtonsRepeat();
// Adds buttons to this frame's pressed word (a pointer click that acts as
// decide); the next refill drops them.
void AddMenuButtonsPressed(uint32_t bits);
// x and y of stick i (0 or 1) into out; z and w are left alone, and any
// other i leaves out unchanged.
void GetMenuStick(Float4* out, int i);
// Refills the whole snapshot from the pad.
void UpdateMenuInput();
// The five button words only: the sticks stay.
void ResetMenuInput();
// The button words and the sticks (a modal frame takes over the menu).
void ClearMenuInput();
// The input layer's stick lock: while on, the left stick also moves the
// menu cursor.
void SetMenuStickLock(bool on);
bool GetMenuStickLock();

// ------------------------------------------------------------------ party
constexpr int kPartyBuildBytes = 92;  // the first bytes of a character record

// 0..2 members (other sizes are clamped).
void SetPartySize(int n);
int GetPartySize();
// Size 0, id names cleared, both builds reset to fresh loadouts, versus
// values 0. Member numbers and forms stay.
void ClearParty();
// Slot 0..1, character 0..9; anything else does nothing. Copies the
// character's build as its record holds it now.
void SetPartyMember(int slot, int character, bool second_form);
// Out-of-range slots give 0 / false.
int GetPartyMemberId(int slot);
uint32_t GetPartyMemberName(int slot);
uint32_t GetPartyMemberSecondFormName(int slot);
bool IsPartyMemberSecondForm(int slot);
// kPartyBuildBytes into out; an out-of-range slot leaves out unchanged.
void CopyPartyMemberBuild(int slot, void* out);
// The pair rank of members 0 and 1; 0 without two members.
int GetPartyPairRank();

// ------------------------------------------------------------ play values
enum GameMode : int32_t {
  kGameModeStory = 0,
  kGameModeVersus = 1,
  kGameModeTower = 2,
};
void SetGameMode(int mode);
int GetGameMode();

// A QUEST row index (game/scenes/scenario_tables.h), or -1.
void SetCurrentMissionId(int id);
int GetCurrentMissionId();

constexpr int kTowerFloors = 50;
// Stores min(n, 50) and makes that floor's row the current mission.
void SetTowerFloor(int n);
// The current mission := the row of "floor%02d" of floor - 1.
void SetTowerFloorMission(int floor);
int GetTowerFloor();

// What the versus menu leaves for the enemy parser; the name only reads
// back in versus mode (null otherwise).
void SetVersusEnemyValue(int value);
int GetVersusEnemyValue();
void SetVersusEnemyName(const char* name);
const char* GetVersusEnemyName();
// The difficulty chosen in versus mode (0..2): the enemy parser's value
// above (the opponent's level is the difficulty + 1).
void SetVersusDifficulty(int n);
int GetVersusDifficulty();
// The entry the versus chapter menu chose (its difficulty) as the stage
// reads it: 0..2, or -1 when none was chosen.
int GetVersusChapterChoice();
// The id name (a hash of GetCharacterIdName) of the versus opponent, which
// takes the place of the stage enemy "en_vs"; 0 names nobody, and the stage
// keeps its own enemy. Reads back 0 outside versus mode.
void SetVersusOpponentName(uint32_t id_name);
uint32_t GetVersusOpponentName();

// The stage's intro has run.
void SetStageIntroDone(uint8_t done);
uint8_t GetStageIntroDone();
// Set at stage set-up: whether the accessory flag "SET_ACCE009" holds a
// value; the playable character reads it.
void SetStageAccessory(uint8_t on);
uint8_t GetStageAccessory();
// The story scenes' reading modes (auto, skip, read-skip): kept for the
// whole run so that the next scene starts in the modes the last one left.
void SetAdvAutoFlag(bool on);
bool GetAdvAutoFlag();
void SetAdvSkipFlag(bool on);
bool GetAdvSkipFlag();
void SetAdvReadSkipFlag(bool on);
bool GetAdvReadSkipFlag();

// Tower mode on the row of "floor%02d" of 49; false while no row has that
// name.
bool IsLastTowerFloor();
// The last tower floor, or story mode on the quest "q3_06".
bool IsLastMission();
// Versus and tower always; story unless the current quest forbids it.
bool IsRetireAllowed();
// 0 in versus, else the current quest's goal type (0 without a quest).
int GetCurrentGoalType();
bool IsCheatOn(int i);

// ---------------------------------------------------------- stage request
// What a stage collects at its end for the result screen and the menus
// after it; cleared before every stage.
constexpr float kStageScoreCap = 9999999.0f;
struct StageRequest {
  float score;
  int32_t counts[4];
  uint8_t floor50_accessory;
  // Written by the stage; nothing reads them.
  alignas(4) uint8_t builds[2][kPartyBuildBytes];
  int32_t pair_counters[2];
  uint8_t stage_ended;
};
void ResetStageRequest();
const StageRequest& GetStageRequest();
// The score is capped at kStageScoreCap.
void SetStageStatistics(float score, int32_t count0, int32_t count1, int32_t count2, int32_t count3);
// A tower stage ended on floor 50 with the floor-50 accessory on.
void SetFloor50Accessory(uint8_t on);
uint8_t GetFloor50Accessory();
// Slot 0..1; another slot or a null build is ignored.
void SetStageRequestBuild(int slot, const void* build);
void SetStageRequestPairCounter(int i, int32_t value);
void SetStageEnded(uint8_t ended);

// -------------------------------------------------- stage display values
// What the stage's party publishes for its in-stage display every frame:
// the numbers are the character's float values truncated to integers. The
// position is a copy, refilled every frame, so that no reader holds on to
// a character.
struct StagePlayerRecord {
  int32_t hp;
  int32_t max_hp;
  int32_t skill_gauge;
  int32_t max_skill_gauge;
  int32_t form_gauge;
  int32_t max_form_gauge;  // 100
  uint8_t second_form;     // the second form shows
  uint8_t padding[3];
  int32_t damage_state;
  int32_t max_damage_state;
  int32_t hit_value;
  int32_t spare;  // not set by the party
  float position[4];
  uint32_t id_name;  // the character id hash
};
static_assert(sizeof(StagePlayerRecord) == 64);
// The first ten words of a record, from hp to hit_value.
constexpr size_t kStagePlayerRecordClearedBytes = 40;

enum StageDisplaySwitch {
  kDisplayAll = 0,     // the 3D and 2D displays
  kDisplayHealth = 1,  // the health gauge
  kDisplay2D = 2,
};

// Markers, display values and the stage request; the display switches on.
void ResetStageState();
void SetActiveStagePlayer(int player);  // 0 or 1
int GetActiveStagePlayer();
void SetStageDisplayValue(int value);
int GetStageDisplayValue();
// Counters 0..2; cleared together when the stage restarts.
void SetStageCounter(int i, int value);
int GetStageCounter(int i);
void ClearStageCounters();
// The quest goal's remaining count the display shows, set by the stage's
// mission check; 0 after ResetStageState.
void SetStageRemainingCount(int count);
int GetStageRemainingCount();
// Records 0..1; null otherwise. Set copies a record in (ignored for other
// i), Clear zeroes its first ten words.
StagePlayerRecord* GetStagePlayerRecord(int i);
void SetStagePlayerRecord(int i, const StagePlayerRecord& record);
void ClearStagePlayerRecord(int i);
void SetStageDisplaySwitch(int which, uint8_t on);
uint8_t GetStageDisplaySwitch(int which);
// Whether the stage draws its field; set by the stage intro, cleared by
// ResetStageState. Read by the draw thread.
void SetFieldVisible(bool on);
bool IsFieldVisible();
// The no-EXP accessory's state as the stage started.
void SetNoExpMirror(bool on);
bool GetNoExpMirror();

// ------------------------------------------------------- scene settings
// Stored as the scene settings are read: the stage loader reads the name
// and its value, the enemy parser the enemy value.
void SetSceneStageName(const char* name);
const char* GetSceneStageName();
void SetSceneStageValue(int value);
int GetSceneStageValue();
void SetSceneEnemyValue(int value);
int GetSceneEnemyValue();
// Values 0..1; another index is ignored / 0.
void SetSceneValue(int i, int value);
int GetSceneValue(int i);
// Copied and cut to 19 characters.
void SetSceneName(const char* name);
const char* GetSceneName();

// ------------------------------------------------------------ map markers
constexpr int kFocusEntryCapacity = 2;
constexpr int kStageMarkerCapacity = 128;
// A place on the map: the position's x and z.
struct MapMarker {
  float x, z;
  int32_t id;
  float angle;  // the facing of a focus entry; 0 for markers
};
// No entries, no markers, the focus point (0, 0, 0, 1).
void ClearStageMarkers();
void SetStageFocusPoint(const Float4& point);
Float4 GetStageFocusPoint();
// Ignored once the table is full.
void AddFocusEntry(const Float4& position, int id, float angle = 0.0f);
void AddStageMarker(int id, const Float4& position);
int GetFocusEntryCount();
int GetStageMarkerCount();
// Zeros outside the stored entries.
MapMarker GetFocusEntryPosition(int i);
MapMarker GetStageMarkerPosition(int i);

// -------------------------------------------------------- character ids
// 0..9 the characters "n00".."n09", 10..19 their second forms "g00".."g09".
constexpr int kCharacterIds = 20;
constexpr int kSecondFormOffset = 10;
// HashName of id i; 0 outside 0..19.
uint32_t GetCharacterIdName(int i);
int FindCharacterIdIndex(uint32_t hash);  // -1 for none
// 0..9 (second forms give their character's number); -1 for none.
int GetCharacterNumberByHash(uint32_t hash);
bool IsSecondFormId(uint32_t hash);
bool IsCharacterId(uint32_t hash);
// "g08" or "g09".
bool IsLastTwoSecondFormId(uint32_t hash);
// 0 characters 0..3, 1 characters 4..7, 2 characters 8 and 9; 0 for none.
int GetCharacterGroup(uint32_t hash);
// The battle theme of a second form; null for normal forms. A hash that
// is no id counts as id 0.
const char* GetCharacterTheme(uint32_t hash);
const char* GetQuestClearJingle();

// -------------------------------------------------------------- reset
// Every value as the boot leaves it: menu input cleared, party cleared,
// story mode, mission -1, the stage state reset, the rest 0.
void ResetSessionState();
