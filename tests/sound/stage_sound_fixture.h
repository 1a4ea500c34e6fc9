#pragma once
// The front end booted with the banks a stage uses: music cues whose names
// carry their numbers ("002_WorldMap", "051_Tessaridun", the clear jingle),
// the action-effect bank, a bank of stage effects, two character voice
// banks; voice tables of our own whose action rows tell which row played;
// and a camera whose eye the hearing checks measure from.
#include <cstdio>
#include <string>
#include <vector>

#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice_tables.h"
#include "system/name_hash.h"
#include "voice_fixture.h"

namespace qv::test {

inline constexpr int kBgmCues = 62;

// "BGM" cue i is track number i + 1: "%03d_Track", with the named ones
// (the battle themes of the second forms among them).
inline std::string BgmCueName(int i) {
  if (i == 1) return "002_WorldMap";
  if (i == 5) return "006_theme_GREWOLD_Team";
  if (i == 50) return "051_Tessaridun";
  if (i == 51) return "052_jingle_quest_clear";
  char name[32];
  std::snprintf(name, sizeof name, "%03d_Track", i + 1);
  return name;
}

inline std::vector<FrontBankPlan> StageBanks() {
  std::vector<std::string> bgm;
  for (int i = 0; i < kBgmCues; ++i) bgm.push_back(BgmCueName(i));
  std::vector<FrontBankPlan> banks = StandardBanks();
  banks[0] = {"BGM", bgm};
  for (FrontBankPlan& b : banks) {
    if (b.name == "ACTSEen") b.cues = NumberedCues(170);
  }
  banks.push_back({"STAGESE", NumberedCues(24)});
  // Character voices loop, so a voice plays until something stops it.
  banks.push_back({"n00en", NumberedCues(64)});
  banks.push_back({"n01en", NumberedCues(64)});
  return banks;
}

// Character set rows: row r speaks line r, except the ones listed; line l
// is cue l & 63 of the character's bank.
struct ActVoiceTables {
  static constexpr int kLines = 128;
  static constexpr int kCaptionRow = 20;  // line 60: caption line 4
  static constexpr int kTwoLineRow = 21;  // lines 5 and 6
  static constexpr int kEmptyRow = 22;
  static constexpr int kBadLineRow = 23;  // line 200: past the line table

  int32_t rowLines[kCharaVoiceSetRows];
  int32_t twoLines[2] = {5, 6};
  int32_t badLine[1] = {200};
  VoiceLineRow charaRows[kCharaVoiceSetRows];
  uint16_t charaLines[kLines];
  VoiceSetRecord n00{}, n01{};
  const VoiceSetRecord* charaSets[3] = {&n00, &n01, nullptr};

  // Enemy sets: line l is cue 10 + l of the action-effect bank. "en00_00"
  // has 8 rows (row 6 line 1, row 7 line 2, row 1 line 3), "en01_00" 7.
  int32_t enemyLine1[1] = {1}, enemyLine2[1] = {2}, enemyLine3[1] = {3};
  VoiceLineRow enemyRows[8] = {};
  uint16_t enemyLines[kEnemyVoiceSetLines];
  VoiceSetRecord en00{}, en01{};
  const VoiceSetRecord* enemySets[3] = {&en00, &en01, nullptr};

  VoiceFixtureTables base;
  VoiceTableSet set{};

  ActVoiceTables() {
    for (int r = 0; r < kCharaVoiceSetRows; ++r) {
      rowLines[r] = r;
      charaRows[r] = VoiceLineRow{&rowLines[r], 1};
    }
    rowLines[kCaptionRow] = 60;
    charaRows[kTwoLineRow] = VoiceLineRow{twoLines, 2};
    charaRows[kEmptyRow] = VoiceLineRow{nullptr, 0};
    charaRows[kBadLineRow] = VoiceLineRow{badLine, 1};
    for (int l = 0; l < kLines; ++l) charaLines[l] = static_cast<uint16_t>(l & 63);
    n00 = VoiceSetRecord{HashName("n00"), charaLines, charaRows, kLines, kCharaVoiceSetRows};
    n01 = VoiceSetRecord{HashName("n01"), charaLines, charaRows, kLines, kCharaVoiceSetRows};

    enemyRows[6] = VoiceLineRow{enemyLine1, 1};
    enemyRows[7] = VoiceLineRow{enemyLine2, 1};
    enemyRows[1] = VoiceLineRow{enemyLine3, 1};
    for (int l = 0; l < kEnemyVoiceSetLines; ++l) enemyLines[l] = static_cast<uint16_t>(10 + l);
    en00 = VoiceSetRecord{HashName("en00_00"), enemyLines, enemyRows, kEnemyVoiceSetLines, 8};
    en01 = VoiceSetRecord{HashName("en01_00"), enemyLines, enemyRows, kEnemyVoiceSetLines, 7};

    set = base.set;
    set.charaSets = charaSets;
    set.enemySets = enemySets;
  }
};

// Booted over SDL's dummy driver with the stage banks, the tables above,
// voice language 0, and the stage sounds reset; the camera is known only
// after UseCamera.
class StageSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Publish(StageBanks());
    rig_.Boot();
    for (const char* name : {"ACTSEen", "STAGESE", "n00en", "n01en"}) {
      ASSERT_GE(SoundFrontRig::LoadAndPrepare(name), 0) << name;
    }
    SetVoiceTables(0, &tables_.set);
    SetVoiceTables(1, &tables_.set);
    SetVoiceLanguage(0);
    SelectSystemVoiceBank();
    ResetStageSounds();
    InitPartyActVoices();
    ASSERT_GE(FindActionSoundBank(), 0);
    stageBank_ = FindSoundBank("STAGESE");
  }
  void TearDown() override {
    SetVoiceTables(0, nullptr);
    SetVoiceTables(1, nullptr);
    SoundFakes().hasCamera = false;
  }

  // The camera becomes the stage's, its eye at eye.
  void UseCamera(float x, float y, float z) {
    SoundFakes().eye = Float4{x, y, z, 1.0f};
    SoundFakes().hasCamera = true;
    CacheCameraManager();
  }

  CueId StageCue(int i) const { return stageBank_ << 16 | i; }

  // Slots whose cue is cueId and active.
  static int Instances(CueId cue_id) {
    int n = 0;
    for (int i = 0; i < GetSoundSlotCount(); ++i) {
      if (IsSlotPlayingCue(i, cue_id)) ++n;
    }
    return n;
  }

  // One game frame of the stage's sound work.
  static void Frame(int times = 1) {
    for (int i = 0; i < times; ++i) {
      UpdateSoundRequests();
      UpdatePartyActVoices();
      SoundEngineUpdate();
    }
  }

  ScopedAudioDriver driver_{"dummy"};
  SoundFrontRig rig_;
  ActVoiceTables tables_;
  int stageBank_ = -1;
};

}  // namespace qv::test
