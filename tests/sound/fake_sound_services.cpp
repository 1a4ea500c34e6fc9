/*
 * Stands in for the game-flow, camera and stage functions that the sound code calls by name,
 * answering them from one shared object of knobs. Tests set the fields before the call and read
 * back what the sound code wrote, such as flags and captions. That object outlives a test, so it
 * has to be reset between tests.
 */
#include "sound/fake_sound_services.h"

#include "sound/camera_services.h"
#include "sound/game_services.h"
#include "sound/stage_services.h"
#include "system/name_hash.h"

namespace {
FakeSoundServices g_fakes;
}

FakeSoundServices& SoundFakes() { return g_fakes; }

int GetVoiceLanguage() { return g_fakes.voiceLanguage; }

bool IsFlagSet(const char* name) { return g_fakes.flags.count(name) != 0; }

// Only zero or non-zero is kept: 5 makes the flag set, 0 removes it. Writes are counted even when
// they change nothing.
void SetFlagValue(const char* name, int value) {
  ++g_fakes.flagWrites;
  if (value != 0) {
    g_fakes.flags.insert(name);
  } else {
    g_fakes.flags.erase(name);
  }
}

int GetCurrentMissionId() { return g_fakes.missionId; }

int MakeMissionId(int number, int kind) {
  if (kind == 0) return number;
  // Kinds 1 and 2 offset the number by the hash of a word, so the result may be negative as an
  // int; other kinds give -1.
  if (kind == 1 || kind == 2) return static_cast<int>(HashName(kind == 1 ? "colosseum" : "floor")) + number;
  return -1;
}

int GetPartySize() { return g_fakes.partySize; }
int GetPartyMemberId(int i) { return g_fakes.partyMembers[i]; }
bool IsPartyMemberSecondForm(int i) { return g_fakes.secondForm[i]; }

int PlayerManagerGetFormIdOfSlot(bool) { return g_fakes.leadForm; }
int PlayerManagerGetPartnerFormId(bool) { return g_fakes.partnerForm; }

// ------------------------------------------- stage sounds and action voices

struct QuestEvent {
  uint32_t musicKey;
  uint32_t altMusicKey;
  uint16_t noFollow;
};

class CameraManager {};

namespace {
QuestEvent g_questEvent;
CameraManager g_cameraManager;

// A hash cannot be turned back, so the twenty names are hashed until one matches: index 3 is
// "n03", 13 is "g03".
int CharacterIdIndex(uint32_t key) {
  for (int i = 0; i < 20; ++i) {
    const char name[4] = {i < 10 ? 'n' : 'g', '0', static_cast<char>('0' + i % 10), 0};
    if (HashName(name) == key) return i;
  }
  return -1;
}
}  // namespace

int GetGameMode() { return g_fakes.gameMode; }
bool IsLastTowerFloor() { return g_fakes.lastTowerFloor; }
bool IsSpecialBattle() { return g_fakes.specialBattle; }

// The event is rebuilt from the knobs in one static object, so a later call overwrites what an
// earlier pointer shows.
const QuestEvent* GetQuestEvent(int) {
  if (!g_fakes.hasQuestEvent) return nullptr;
  g_questEvent = QuestEvent{g_fakes.questMusicKey, g_fakes.questAltMusicKey, g_fakes.questNoFollow};
  return &g_questEvent;
}
uint32_t QuestEventMusicKey(const QuestEvent* event) { return event->musicKey; }
uint32_t QuestEventAltMusicKey(const QuestEvent* event) { return event->altMusicKey; }
uint16_t QuestEventNoFollow(const QuestEvent* event) { return event->noFollow; }
const char* GetQuestClearJingle() { return "052_jingle_quest_clear"; }

const char* GetCharacterMusic(uint32_t key) {
  auto found = g_fakes.characterMusic.find(key);
  return found != g_fakes.characterMusic.end() ? found->second.c_str() : nullptr;
}

int GetCharacterNumberByHash(uint32_t key) {
  const int i = CharacterIdIndex(key);
  return i < 0 ? -1 : i % 10;
}

void ActUiCtrlSetCharacter(int line, uint32_t key) { g_fakes.captions.emplace_back(line, key); }

CameraManager* GetCameraManager() { return g_fakes.camera != nullptr ? &g_cameraManager : nullptr; }

CCamera* CameraManagerGetCurrentCamera(CameraManager*, int*, int*) { return g_fakes.camera; }
