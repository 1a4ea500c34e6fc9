// The game flow's answers to the stage sounds and the action voices. The
// running game's mode, the quest table and the character music table are
// not built yet: until they are, these answer as a story stage without a
// quest event.
#include <cstdint>

#include "sound/game_services.h"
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

}  // namespace

int GetGameMode() { return 0; }

bool IsLastTowerFloor() {
  return GetGameMode() == kTowerMode &&
         GetCurrentMissionId() == MakeMissionId(kLastTowerFloor, kTowerMode);
}

bool IsSpecialBattle() { return IsLastTowerFloor(); }

const QuestEvent* GetQuestEvent(int) { return nullptr; }
uint32_t QuestEventMusicKey(const QuestEvent* event) { return event->musicKey; }
uint32_t QuestEventAltMusicKey(const QuestEvent* event) { return event->altMusicKey; }
uint16_t QuestEventNoFollow(const QuestEvent* event) { return event->noFollow; }

const char* GetQuestClearJingle() { return "052_jingle_quest_clear"; }

const char* GetCharacterMusic(uint32_t) { return nullptr; }

int GetCharacterNumberByHash(uint32_t key) {
  for (int i = 0; i < kCharacterIds; ++i) {
    if (CharacterIdKey(i) == key) return i % 10;
  }
  return -1;
}
