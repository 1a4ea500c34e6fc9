#pragma once
// Positional cues: a cue started at a place in the world lives in an
// ordinary sound slot with its positional flag set. Once per frame the
// engine update calculates, for every positional slot, the speaker matrix,
// distance, Doppler factor and angle against listener 0 and hands them to
// the cue (SoundSlot::Apply3D). Positions are world units.
//
// A slot's emitter plays at full level up to 1500 units from the listener
// and falls linearly to silence at 3000 units. Runs on the thread of the
// game's update passes; the stage sets the listener from its draw pass,
// which the render lock keeps apart from the update.
#include "platform/audio/audio_engine.h"
#include "sound/engine/sound_slot.h"

// position, front and velocity point at three floats or are null (the
// origin, (0, 0, 1) and no motion). front is normalised unless it is the
// null vector. Returns the slot number or -1.
int PlayCue3D(CueId cue_id, const float* position, const float* front, const float* velocity, int kind,
              int reserved, BRELOK::ISoundPlaybackCallback* callback, float volume, int fade_in_steps);
// Moves the emitter of a slot by the same rules; the slot is not checked
// for being in use.
void SoundUpdateCue3D(int slot, const float* position, const float* front, const float* velocity);
// Listener number listener: position or the origin, front normalised or
// (0, 0, 1), velocity or none. The top stays (0, 1, 0).
void SoundSetListener(int listener, const float* position, const float* front, const float* velocity);
// The listener record, or null.
const qv::audio::Listener* GetSoundListener(int listener);

// The standard azimuths of an emitter of 2, 3, 4, 5, 6 or 8 channels;
// null for any other count.
const float* StandardChannelAzimuths(uint32_t channels);
