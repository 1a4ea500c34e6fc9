#pragma once
// The scenario tables: events, quests, missions and medal counters. Until
// the tables are read from the game's data, every query answers as with no
// table loaded.
#include <cstdint>

// 100 x (counted quest rows whose flag is set) / (counted rows); 0 with no
// counted row.
float GetQuestCompletionPercent();

// Lets the tables go when the game ends.
void ReleaseScenarioData();

// ------------------------------------------------------------- QUEST rows
// Row i of the QUEST table, read in place; i < 0 reads the current mission
// (game/session_state.h). Null with no table or outside it.
const uint8_t* GetQuest(int i);
// The first row whose name is exactly `name`; -1 for none (and for a null
// name or no table).
int FindQuestIndexByName(const char* name);
const uint8_t* FindQuestByName(const char* name);
// Kind 0: the number itself. Kind 1: the row of "colosseum%02d", kind 2:
// the row of "floor%02d" of the number; -1 when no row has that name. Any
// other kind -1.
int MakeMissionId(int number, int kind);

// ------------------------------------------------------ quest-event rows
// A row of the quest-event table; the stage music reads its music keys
// (HashName of a "BGM" cue name, 0 none) and its no-follow value (not 0:
// the music does not change while the stage runs).
struct QuestEvent;
// Mission i's row (the current mission for negative i), or null.
const QuestEvent* GetQuestEvent(int i);
uint32_t QuestEventMusicKey(const QuestEvent* event);
uint32_t QuestEventAltMusicKey(const QuestEvent* event);
uint16_t QuestEventNoFollow(const QuestEvent* event);
// Until the table is read from the data, the flow (and tests) hand over
// the running quest's row: GetQuestEvent answers it for every mission
// while one is set.
void SetCurrentQuestEvent(uint32_t music_key, uint32_t alt_music_key, uint16_t no_follow);
void ClearCurrentQuestEvent();
