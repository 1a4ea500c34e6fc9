#pragma once
// The scenario tables: the game's story and quest structure, read from the
// packed asset "SCENARIO" (raw-data entries "FLAG", "EVENT", "QUEST" and
// "QUEST_EV"). The rows are used in place inside the loaded asset; until it
// is loaded every query finds nothing. Also the medal counters that
// defeated enemy kinds raise.
//
// A table whose row count runs past its entry is refused (it stays empty);
// every text is read within its field. A text that fills its whole field
// (no terminator) is handed out as a copy that stays valid only until four
// more such texts were read: use it at once or copy it.
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>

class CTask;

inline constexpr int kEventRowBytes = 236;
inline constexpr int kQuestRowBytes = 584;
inline constexpr int kQuestEventRowBytes = 232;
inline constexpr int kTimingMaskWords = 10;  // 320 bits
inline constexpr int kMaxPickedEvents = 50;
inline constexpr int kDungeonCount = 11;
inline constexpr int kMedalSets = 30;

// ---------------------------------------------------------------- loading
// Queues the load of ("SCENARIO", "TABLE") into the slot "SCENARIO" and the
// area "SCENARIO_TABLE" for the task; false when there is no such file.
bool LoadScenarioTable(CTask* task);
// Installs the four entries of the loaded slot (a missing entry leaves its
// table as it was; a refused one is noted on stderr), then resets flag
// banks 2, 1 and 0 to their defaults.
void LoadScenarioData();
// Whether the load filled the slot "SCENARIO".
bool IsScenarioTableLoaded();
// Null when the package loaded and holds at least one of its four tables;
// else why not (for a package that did not load, the load's fault).
const char* ScenarioTableError();
// Releases the asset and empties the tables.
void ReleaseScenarioData();
// Each table's entry: a uint32 row count, then the rows. False (and the
// table empty) when the rows do not fit in `size`; a null entry changes
// nothing.
bool SetEventTable(const void* entry, int32_t size);
bool SetQuestTable(const void* entry, int32_t size);
bool SetQuestEventTable(const void* entry, int32_t size);
int GetEventCount();
int GetQuestCount();
int GetQuestEventCount();

// ----------------------------------------------------------------- events
// Row i, or null.
const uint8_t* GetEvent(int i);
const uint8_t* FindEventByName(const char* name);
// The row index of the named event; -1 for none.
int FindEventIndex(const char* name);
// An event's name, read within its field ("" for a null row).
const char* GetEventName(const uint8_t* event);
// An event's scenario kind (the story pack family that plays it); 0 for a
// null row.
int16_t GetEventScenarioKind(const uint8_t* event);
// The eligible events in table order (indices first set to -1 up to
// capacity); how many. A group >= 0 keeps only events of that scenario
// kind.
int CollectEligibleEvents(int* indices, int capacity, const uint32_t* timing_mask, int group);
// The event to play: among the eligible ones, lowest priority first, then
// unplayed before played; uniform among the leading equal ones. Null when
// none is eligible.
const uint8_t* PickEvent(const uint32_t* timing_mask, int group);
// Sets "City_Id", then whether an event of timing bit 6 is eligible.
bool PickCityEvent(int city_id);
bool HasOpenCharacterEvent();
bool HasUnseenCharacterEvent();
// City event e (0..2) of character c (0..9): available once its flag
// "Op_adv507_nCC_EE" is set, watched once "adv507_nCC_EE" is. False
// outside those ranges.
bool IsCityEventAvailable(int c, int e);
bool IsCityEventSeen(int c, int e);
int CountSeenEventsWithPrefix(const char* prefix);
// 100 x (counted events played) / (counted events); 0 with none counted.
float GetEventCompletionPercent();

// ----------------------------------------------------------------- quests
// Row i (the current mission for i < 0), or null.
const uint8_t* GetQuest(int i);
int FindQuestIndexByName(const char* name);
const uint8_t* FindQuestByName(const char* name);
// kMissionNumber: the number itself. kMissionColosseum: the row of
// "colosseum%02d", kMissionFloor: the row of "floor%02d" of the number; -1
// when no row has that name. Any other kind -1.
enum MissionKind : int { kMissionNumber = 0, kMissionColosseum = 1, kMissionFloor = 2 };
int MakeMissionId(int number, int kind);
// The fields of row i (the current mission for i < 0): 0, "" or false
// without a row; array elements outside their array give 0.
const char* GetQuestName(int i);
uint32_t GetQuestNameHash(int i);
const char* GetQuestBoardText(int i);      // offset 20
int GetQuestDungeon(int i);                // 60
uint32_t GetQuestMarksA(int i);            // 64
const char* GetQuestBoardText2(int i);     // 68
uint32_t GetQuestMarksB(int i);            // 96
int GetQuestBoardValue(int i);             // 100
int GetQuestKind(int i);                   // 102: 1 irregular
int GetQuestRule(int i);                   // 104: 1..3 attack rules, 4 no retiring
int GetQuestBoardNumber(int i);            // 106
int GetQuestGoalType(int i);               // 108
int GetQuestGoalEntryCount(int i);         // 110
int GetQuestGoalCount(int i, int n);       // 112, 8 entries
int32_t GetQuestGoalKey(int i, int n);     // 128, 8 entries
int GetQuestGoalIndex(int i, int n);       // 160, 13 entries
int GetQuestLabelCount(int i);             // 186
uint32_t GetQuestLabelHash(int i, int n);  // 188, 16 entries
const char* GetQuestDetailText(int i);     // 252
const char* GetQuestLongText(int i);       // 320
const char* GetQuestNoteText(int i);       // 520
// The current quest's rule word, 0 without a quest row: 1 only attacks of
// kind 4 hurt enemies, 2 only kind 5, 3 attacks of kinds other than 6 that
// carry flag bit 0 do no damage; other values leave damage alone.
int GetQuestDamageRule();
bool IsQuestCharacterMarked(int character, int i);
bool IsQuestFlagSet(int i);
bool IsIrregularQuest(int i);
// For the irregular quests "q2_05" .. "q2_14": whether the story event
// "adv503_n%02d" of the number - 5 was seen.
bool IsIrregularQuestStorySeen(int i);
bool IsCharacterAllowedInQuest(int character, int i);
bool IsQuestNamed_q3_00(int i);
bool IsQuestNamed_q3_06(int i);
bool IsQuestBoardValue2(int i);
// The open quests of a dungeon, last row first, into `indices` (null, or
// room for `capacity` rows; no more are written); `any_uncleared` (when
// given) becomes true when one of them is not cleared. How many were
// stored, or with null indices how many there are.
int ListOpenQuestsOfDungeon(int dungeon, int* indices, int capacity, bool* any_uncleared);
// Dungeons 0..10 with an open quest, with their uncleared bytes; how many.
int ListDungeonsWithOpenQuests(int* dungeons, bool* any_uncleared);

// ----------------------------------------------------------- quest opening
// "Op_" + name into a 32-byte buffer: the open flag of a quest.
void FormatOpenFlagName(char* out32, const char* name);
// Row i of the quest-event table (the current mission for i < 0), or null.
// The stage music reads it through the three readers below, which answer
// 0: the rows hold no music.
struct QuestEvent;
const QuestEvent* GetQuestEvent(int i);
uint32_t QuestEventMusicKey(const QuestEvent* event);
uint32_t QuestEventAltMusicKey(const QuestEvent* event);
uint16_t QuestEventNoFollow(const QuestEvent* event);
const char* GetQuestEventName(const QuestEvent* event);
// Opens every quest whose conditions hold (its "Op_" flag), with its
// dungeon and the "Op_Dungeon" and "Op_Quest" notices.
void UpdateQuestOpenFlags();
bool IsQuestEventCategory3(int i);
// Whether the mission's quest-event row (the current mission's for a
// negative one) is a pair quest: kind 3. False without a row.
bool IsPairQuest(int mission);
// Rows of the category (1..4) whose flag is set.
int CountClearedQuests(int category);
// 100 x (counted rows cleared) / (counted rows); 0 with none counted.
float GetQuestCompletionPercent();

// ----------------------------------------------------------------- medals
// The enemy kinds' keys of each medal set; made once at start (and on
// first use).
void InitMedalKeys();
int GetMedalCount(int set);
// Ignored outside 0..29; clamped to 0..999.
void SetMedalCount(int set, int n);
void AddMedalCount(int set, int n);
// The first set whose keys hold `key`; -1 for none.
int FindMedalSetByKey(uint32_t key);
void AddMedalCountByKey(uint32_t key, int n);
