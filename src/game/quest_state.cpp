// The running game's mode and quest as the stage sounds and the action
// voices read them. The quest table and the character music table are not
// read from the game's data yet: until they are, the flow hands over the
// running quest's record and the music names.
#include <cstdint>
#include <cstdio>

#include "game/game_state.h"
#include "system/name_hash.h"

struct QuestEvent {
  uint32_t musicKey;
  uint32_t altMusicKey;
  uint16_t noFollow;
};

namespace {

constexpr int kCharacterIds = 20;
constexpr int kTowerMode = 2;
constexpr int kLastTowerFloor = 49;

// "n00".."n09", then their second forms "g00".."g09".
uint32_t CharacterIdKey(int i) {
  const char name[4] = {i < 10 ? 'n' : 'g', '0', static_cast<char>('0' + i % 10), 0};
  return HashName(name);
}

struct QuestState {
  int gameMode = 0;
  bool hasQuestEvent = false;
  QuestEvent questEvent{};
  char characterMusic[kCharacterIds][32] = {};
} g_quest;

}  // namespace

void ResetQuestState() { g_quest = QuestState{}; }

void SetGameMode(int mode) { g_quest.gameMode = mode; }
int GetGameMode() { return g_quest.gameMode; }

bool IsLastTowerFloor() {
  return GetGameMode() == kTowerMode && GetCurrentMissionId() == MakeMissionId(kLastTowerFloor, kTowerMode);
}

bool IsSpecialBattle() { return IsLastTowerFloor(); }

const QuestEvent* GetQuestEvent(int) { return g_quest.hasQuestEvent ? &g_quest.questEvent : nullptr; }

void SetCurrentQuestEvent(uint32_t music_key, uint32_t alt_music_key, uint16_t no_follow) {
  g_quest.questEvent = QuestEvent{music_key, alt_music_key, no_follow};
  g_quest.hasQuestEvent = true;
}

void ClearCurrentQuestEvent() { g_quest.hasQuestEvent = false; }
uint32_t QuestEventMusicKey(const QuestEvent* event) { return event->musicKey; }
uint32_t QuestEventAltMusicKey(const QuestEvent* event) { return event->altMusicKey; }
uint16_t QuestEventNoFollow(const QuestEvent* event) { return event->noFollow; }

const char* GetQuestClearJingle() { return "052_jingle_quest_clear"; }

const char* GetCharacterMusic(uint32_t key) {
  int index = 0;  // a key that is no character id gives the first's music
  for (int i = 0; i < kCharacterIds; ++i) {
    if (CharacterIdKey(i) == key) index = i;
  }
  const char* name = g_quest.characterMusic[index];
  return name[0] != '\0' ? name : nullptr;
}

void SetCharacterMusicName(int character, const char* name) {
  if (character < 0 || character >= kCharacterIds) return;
  std::snprintf(g_quest.characterMusic[character], sizeof g_quest.characterMusic[character], "%s",
                name != nullptr ? name : "");
}

int GetCharacterNumberByHash(uint32_t key) {
  for (int i = 0; i < kCharacterIds; ++i) {
    if (CharacterIdKey(i) == key) return i % 10;
  }
  return -1;
}
