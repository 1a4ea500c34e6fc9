#pragma once
// What the sound front end and the voices need of the game flow: the
// voice-language setting, the progress flags the music marks, the running
// mission and the party. Defined by src/game.
#include <cstdint>

// 0 selects the voice and effect banks whose names end in "en" and the
// first voice table set; any other value the others.
int GetVoiceLanguage();

// Named progress flags.
bool IsFlagSet(const char* name);
void SetFlagValue(const char* name, int value);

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
