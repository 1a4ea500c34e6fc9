#pragma once
// The state of the running game that the engine, the sound and the voices
// read: the quit flag, the running mission and the party.
#include <cstdint>

// The voice language and the other settings are the settings record's.
#include "system/system_settings.h"

// The quit flag: the frame loop ends once it is set.
bool IsQuitRequested();
void SetQuitRequested(bool on);

// The current mission id (a number or a name key). MakeMissionId: kind 0
// the number itself, 1 the key of "colosseum%02d", 2 the key of
// "floor%02d", other kinds -1.
int GetCurrentMissionId();
int MakeMissionId(int number, int kind);

// The party: 1 or 2 members; member i's character id number and whether
// it starts in its second form.
int GetPartySize();
int GetPartyMemberId(int i);
bool IsPartyMemberSecondForm(int i);

// The running game as the stage sounds and the action voices read it.
// Game mode: 0 story (and quests from the world map), 1 versus, 2 tower.
int GetGameMode();
// Game mode 2 on mission MakeMissionId(49, 2).
bool IsLastTowerFloor();
// The last tower floor, or the story quest "q3_06".
bool IsSpecialBattle();

// A quest-event record of the game's quest table; the stage music reads
// its music keys (HashName of a "BGM" cue name, 0 none) and its no-follow
// value (not 0: the music does not change while the stage runs).
struct QuestEvent;
// Mission i's record (the current mission for negative i), or null.
const QuestEvent* GetQuestEvent(int i);
uint32_t QuestEventMusicKey(const QuestEvent* event);
uint32_t QuestEventAltMusicKey(const QuestEvent* event);
uint16_t QuestEventNoFollow(const QuestEvent* event);
// "052_jingle_quest_clear".
const char* GetQuestClearJingle();

// Character ids are "n00".."n09" and their second forms "g00".."g09".
// The music name of a character id key (a key that is no character id
// gives that of the first), or null when the game has none.
const char* GetCharacterMusic(uint32_t key);
// 0..9 (second forms give their first form's number); -1 for other keys.
int GetCharacterNumberByHash(uint32_t key);

// ------------------------------------------------------------ setting it
// The game flow fills these as the game runs (tests set them too). The
// quest table and the character music table are not read from the game's
// data yet: until they are, the running quest's event record and the music
// names are handed over here.
void SetCurrentMissionId(int id);
void SetGameMode(int mode);
// size 1 or 2 (any other is taken as 1); ids and second forms of members 0
// and 1.
void SetParty(int size, const int ids[2], const bool second_form[2]);
// The record GetQuestEvent answers for every mission while one is set.
void SetCurrentQuestEvent(uint32_t music_key, uint32_t alt_music_key, uint16_t no_follow);
void ClearCurrentQuestEvent();
// The music name of character id 0..19 (copied, at most 31 characters;
// null clears it); other ids are ignored.
void SetCharacterMusicName(int character, const char* name);
// The start state: no flags, voice language 0, mission -1, mode 0, a party
// of member 0 alone, no quest event, no character music.
void ResetGameState();
// Its quest half: mode, quest event and music names only.
void ResetQuestState();
