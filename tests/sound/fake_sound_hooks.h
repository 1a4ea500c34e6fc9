#pragma once
// Fakes of what the stage sounds and the voices ask of the cameras and the
// action stage (sound/sound_hooks.h), with knobs for the tests. The session
// state they read is the real one (game/session_state.h); tests set it.
#include <cstdint>
#include <utility>
#include <vector>

#include "system/vector_math.h"

struct FakeSoundServices {
  int leadForm = 0;
  int partnerForm = 1;
  std::vector<std::pair<int, uint32_t>> captions;  // captions shown, in order
  bool hasCamera = false;                          // true: a camera manager whose camera's eye is eye
  Float4 eye{};

  // Clears the knobs, registers the fakes (SetSoundHooks), puts the session
  // state back to its start (ResetSessionState) and empties the event, quest and
  // quest-event tables (an installed flag table stays).
  void Reset();
};

FakeSoundServices& SoundFakes();

// The session's party: size members, member 0 with that id and form,
// member 1 id 1 in its first form.
void SetFakeParty(int size, int member0 = 0, bool member0_second_form = false);
