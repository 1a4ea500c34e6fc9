#pragma once
// Voice tables of our own whose cue indices tell which line played: line
// n of character c is cue (c + n) & 63 of the voice bank (whose 64 cues
// are "cue000".."cue063"), and the other tables point at chosen cues.
#include <cstring>

#include "sound/voice/voice.h"
#include "sound/voice/voice_tables.h"
#include "sound_front_fixture.h"

namespace qv::test {

inline int LineCue(int c, int n) { return (c + n) & 63; }

struct VoiceFixtureTables {
  uint16_t lines[kVoiceCharaCount][kVoiceLineCount];
  CharaKeyVoiceRow keys[4] = {{3, 5, 40}, {3, 15, 40}, {4, 5, 41}, {-1, 0, 0}};
  VoiceSequenceEntry sequences[kVoiceSequenceCount];
  VoiceScriptRecord scripts[4] = {
      {0, 1, 0, 2, {1, 2, 0, 0, 0, 0, 0}},
      {2, 5, 1, 3, {11, 12, 13, 0, 0, 0, 0}},
      {2, 5, 3, 2, {14, 15, 0, 0, 0, 0, 0}},
      {0, 0, 0, 0, {}},
  };
  StageVoiceLines stage = {
      {50, 51, 52}, {53, 54}, {55, 56}, {57, 58, 59, 60, 61, 62}, {{20, 21, 22, 23}, {24, 25, 26, 27}},
      {30, 31, 32}};
  VoiceTableSet set{};

  VoiceFixtureTables() {
    for (int c = 0; c < kVoiceCharaCount; ++c) {
      for (int n = 0; n < kVoiceLineCount; ++n) lines[c][n] = static_cast<uint16_t>(LineCue(c, n));
    }
    for (int i = 0; i < kVoiceSequenceCount; ++i) {
      // Sequence i speaks cues i and i + 1 (one line from 48 on).
      sequences[i] = VoiceSequenceEntry{static_cast<int16_t>(i < 48 ? 2 : 1),
                                        {static_cast<int16_t>(i), static_cast<int16_t>(i + 1)}};
    }
    const VoiceTableSet& built_in = BuiltInVoiceTables(0);
    for (int c = 0; c < kVoiceCharaCount; ++c) set.charaLines[c] = lines[c >= 18 ? c - 10 : c];
    set.keyVoices = keys;
    set.sequences = sequences;
    set.scripts = scripts;
    set.stageLines = &stage;
    set.charaSets = built_in.charaSets;
    set.enemySets = built_in.enemySets;
  }
};

// The front end booted with the standard banks, both table sets replaced
// by the fixture's, voice language 0 ("SYS_VOICEen", bank 3).
class VoiceTest : public SoundFrontTest {
 protected:
  void SetUp() override {
    SoundFrontTest::SetUp();
    SetVoiceTables(0, &tables_.set);
    SetVoiceTables(1, &tables_.set);
    SetVoiceLanguage(0);
    SelectSystemVoiceBank();
  }
  void TearDown() override {
    SetVoiceTables(0, nullptr);
    SetVoiceTables(1, nullptr);
  }

  // The cue index the slot plays in the current voice bank, or -1.
  static int PlayedCue(int slot) {
    const CueId id = GetSlotCueId(slot);
    if (id == kNoCue || CueIdBank(id) != GetVoiceBankIndex()) return -1;
    return CueIdIndex(id);
  }

  VoiceFixtureTables tables_;
};

}  // namespace qv::test
