/*
 * Places cues in the world and turns that place into speaker output. PlayCue3D starts a cue in an
 * ordinary slot, marks it positional and stores its place; SoundUpdateCue3D and SoundSetListener
 * store new places. The cue gets none of this until Apply3D runs on the slot, reads the stored
 * emitter and a listener, and hands the cue a matrix and three variables.
 */
#include "sound/positional_sound.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "sound/engine/sound_internal.h"

using sound_detail::SlotAt;
using sound_detail::State;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadiansToDegrees = 57.295776f;

// Radians, clockwise from straight ahead as seen from above: kRight is 90 degrees, kLeft 270,
// kFrontLeft 315, which is 45 degrees left of the front.
constexpr float kLeft = 3.0f * kPi / 2.0f;
constexpr float kRight = kPi / 2.0f;
constexpr float kFrontLeft = 7.0f * kPi / 4.0f;
constexpr float kFrontRight = kPi / 4.0f;
constexpr float kFrontCentre = 0.0f;
// A full turn points the same way as kFrontCentre but is a different number, so k5Point1 and
// k7Point1 hold distinct values for the two channels.
constexpr float kLowFrequency = 2.0f * kPi;
constexpr float kBackLeft = 5.0f * kPi / 4.0f;
constexpr float kBackRight = 3.0f * kPi / 4.0f;

// Entry i is the azimuth of channel i, so the order matters: in k7Point1 the side pair comes last,
// after the back pair.
constexpr float kStereo[] = {kLeft, kRight};
constexpr float k2Point1[] = {kLeft, kRight, kLowFrequency};
constexpr float kQuad[] = {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
constexpr float k4Point1[] = {kFrontLeft, kFrontRight, kLowFrequency, kBackLeft, kBackRight};
constexpr float k5Point1[] = {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight};
constexpr float k7Point1[] = {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency,
                              kBackLeft,  kBackRight,  kLeft,        kRight};

qv::audio::Vector3 VectorOr(const float* v, qv::audio::Vector3 fallback) {
  return v != nullptr ? qv::audio::Vector3{v[0], v[1], v[2]} : fallback;
}

// Unit length; the null vector stays as it is.
qv::audio::Vector3 FrontOf(const float* front) {
  if (front == nullptr) return {0.0f, 0.0f, 1.0f};
  qv::audio::Vector3 v{front[0], front[1], front[2]};
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero length would give an infinite
  // inverse, and 0 times that is not a number.
  if (length != 0.0f) {
    const float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
  }
  return v;
}

// All three vectors are written each time, so a null argument resets its vector to the default and
// does not keep the earlier value.
void PlaceEmitter(SoundSlot& slot, const float* position, const float* front, const float* velocity) {
  slot.emitter.position = VectorOr(position, {});
  slot.emitter.front = FrontOf(front);
  slot.emitter.velocity = VectorOr(velocity, {});
}

}  // namespace

// The tables are static, so an emitter may keep the pointer.
const float* StandardChannelAzimuths(uint32_t channels) {
  switch (channels) {
    case 2:
      return kStereo;
    case 3:
      return k2Point1;
    case 4:
      return kQuad;
    case 5:
      return k4Point1;
    case 6:
      return k5Point1;
    case 8:
      return k7Point1;
    default:
      return nullptr;
  }
}

int PlayCue3D(CueId cue_id, const float* position, const float* front, const float* velocity, int kind,
              int reserved, BRELOK::ISoundPlaybackCallback* callback, float volume, int fade_in_steps) {
  const int number = SoundPlayCue(cue_id, kind, reserved, callback, volume, fade_in_steps);
  SoundSlot* slot = SlotAt(number);
  if (slot == nullptr) return -1;
  slot->positional = 1;
  slot->dspSettings.source_channels = static_cast<uint32_t>(slot->channelCount);
  const SoundEngineRecord* engine = State().engine;
  slot->dspSettings.destination_channels = engine != nullptr ? engine->outputChannels : 0;
  PlaceEmitter(*slot, position, front, velocity);
  return number;
}

void SoundUpdateCue3D(int slot, const float* position, const float* front, const float* velocity) {
  // The positional flag is not touched: on a slot whose flag is 0 the new place is stored, but
  // Apply3D passes it over.
  if (SoundSlot* s = SlotAt(slot)) PlaceEmitter(*s, position, front, velocity);
}

void SoundSetListener(int listener, const float* position, const float* front, const float* velocity) {
  sound_detail::ModuleState& s = State();
  if (s.listeners == nullptr || listener < 0 || listener >= s.listenerCount) return;
  qv::audio::Listener& l = s.listeners[listener];
  l.position = VectorOr(position, {});
  l.front = FrontOf(front);
  l.velocity = VectorOr(velocity, {});
}

const qv::audio::Listener* GetSoundListener(int listener) {
  sound_detail::ModuleState& s = State();
  if (s.listeners == nullptr || listener < 0 || listener >= s.listenerCount) return nullptr;
  return &s.listeners[listener];
}

void SoundSlot::Apply3D(qv::audio::PositionalAudio* instance, const qv::audio::Listener& listener) {
  if (cue == nullptr || positional == 0 || instance == nullptr) return;
  if (emitter.channel_count == 0 || dspSettings.source_channels == 0) return;
  if (emitter.channel_count > 1) {
    // The layout of this cue's channel count: a layout kept from an earlier
    // cue with fewer channels would be read past its end.
    const float* azimuths = StandardChannelAzimuths(emitter.channel_count);
    if (azimuths == nullptr) return;  // plays as authored
    emitter.channel_radius = 1.0f;
    emitter.channel_azimuths = azimuths;
  }
  // The matrix is part of the slot: a cue whose channels times the
  // output's would pass its end gets no positional parameters.
  if (size_t{dspSettings.source_channels} * dspSettings.destination_channels >
      static_cast<size_t>(kSlotMatrixCoefficients)) {
    // 6 source by 6 output channels make 36 and just fit; 6 by 8 make 48 and do not.
    return;
  }
  dspSettings.matrix_coefficients = matrixCoefficients;
  dspSettings.matrix_capacity = kSlotMatrixCoefficients;
  constexpr uint32_t k_flags =
      qv::audio::kCalcMatrix | qv::audio::kCalcDoppler | qv::audio::kCalcEmitterAngle;
  // A failure here ends the call before the cue is touched, so it is not handed a stale matrix.
  if (instance->Calculate(listener, emitter, k_flags, &dspSettings) != qv::audio::AudioResult::kOk) {
    return;
  }
  if (cue->SetMatrixCoefficients(dspSettings.source_channels, dspSettings.destination_channels,
                                 matrixCoefficients,
                                 kSlotMatrixCoefficients) != qv::audio::AudioResult::kOk) {
    return;
  }
  // Built after Calculate has filled dspSettings; the angle is turned from radians to degrees, so
  // pi / 2 goes out as about 90.
  const struct {
    const char* name;
    float value;
  } variables[] = {
      {"Distance", dspSettings.emitter_to_listener_distance},
      {"DopplerPitchScalar", dspSettings.doppler_factor},
      {"OrientationAngle", dspSettings.emitter_to_listener_angle * kRadiansToDegrees},
  };
  // The first refused variable ends the loop, so those after it in the table are not written in
  // this call.
  for (const auto& v : variables) {
    if (cue->SetVariable(cue->GetVariableIndex(v.name), v.value) != qv::audio::AudioResult::kOk) {
      return;
    }
  }
}
