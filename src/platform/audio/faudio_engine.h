#pragma once
// The audio engine and positional calculator over FAudio's FACT and
// F3DAudio. The engine opens the default audio device through SDL when it
// is initialised (SDL_AUDIODRIVER picks the driver: "dummy" for headless
// runs, "disk" to write the mix to a file).
#include <memory>

#include "platform/audio/audio_engine.h"

namespace qv::audio {

// A new, not yet initialised engine, or null when FACT cannot make one.
std::unique_ptr<AudioEngine> CreateFaudioEngine();
std::unique_ptr<PositionalAudio> CreateF3dAudio();

}  // namespace qv::audio
