#pragma once
// Fakes of what the sound front end and the voices ask of the game flow
// and the action stage, with knobs for the tests.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CCamera;

struct FakeSoundServices {
  int voiceLanguage = 0;
  std::set<std::string> flags;
  int flagWrites = 0;
  int missionId = -1;
  int partySize = 1;
  int partyMembers[2] = {0, 1};
  bool secondForm[2] = {false, false};
  int leadForm = 0;
  int partnerForm = 1;
  // The stage sounds and the action voices.
  int gameMode = 0;
  bool lastTowerFloor = false;
  bool specialBattle = false;
  bool hasQuestEvent = false;
  uint32_t questMusicKey = 0;
  uint32_t questAltMusicKey = 0;
  uint16_t questNoFollow = 0;
  std::map<uint32_t, std::string> characterMusic;  // by character id key
  std::vector<std::pair<int, uint32_t>> captions;   // ActUiCtrlSetCharacter calls
  CCamera* camera = nullptr;  // non-null: a camera manager whose camera it is

  void Reset() { *this = FakeSoundServices{}; }
};

FakeSoundServices& SoundFakes();
