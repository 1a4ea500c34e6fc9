#pragma once
// The module records the engine and the slot operations share.
#include "platform/audio/audio_engine.h"
#include "sound/engine/sound_engine.h"
#include "sound/engine/sound_slot.h"

namespace sound_detail {

inline constexpr int kLimitGroupCount = 4;
inline constexpr int32_t kLimitGroupMaxima[kLimitGroupCount] = {1, 2, 2, 1};
inline constexpr int32_t kFurtherGroupMaximum = 3;

struct ModuleState {
  SoundSettings settings;
  SoundEngineRecord* engine;
  SoundBankRecord* soundBanks;
  int soundBankCount;
  WaveBankRecord* waveBanks;
  int waveBankCount;
  SoundSlot* slots;
  int slotCount;
  CueLimitGroup* limitGroups;  // four
  CueLimitGroup* furtherGroup;
  DuckingGroup* duckingGroups;  // three
  qv::audio::PositionalAudio* positional;
  bool positionalReady;
  qv::audio::Listener* listeners;
  int listenerCount;
  float hearingDistance;
  char cueName[128];
};

ModuleState& State();

// The slot of that number, or null.
inline SoundSlot* SlotAt(int slot) {
  ModuleState& s = State();
  if (s.slots == nullptr || slot < 0 || slot >= s.slotCount) return nullptr;
  return &s.slots[slot];
}

// Sets the gain of every cue in the groups' ducked lists.
void ApplyDucking(const DuckingGroup* groups, int count);

// The audio engine, or null.
inline qv::audio::AudioEngine* Engine() {
  return State().engine != nullptr ? State().engine->engine : nullptr;
}

}  // namespace sound_detail
