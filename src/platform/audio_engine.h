#pragma once
// The cue-based audio engine and the positional calculator the sound
// engine plays through, in the shape of XACT3 and X3DAudio with names of
// our own. Realised over FAudio's FACT and F3DAudio.
#include <cstddef>
#include <cstdint>

namespace qv::audio {

enum class AudioResult : int32_t { kOk = 0, kFailed, kInvalidData, kNotFound };

inline constexpr uint16_t kInvalidCueIndex = 0xFFFF;
inline constexpr uint16_t kInvalidVariableIndex = 0xFFFF;

// Cue state bits as the engine reports them.
enum CueStateBits : uint32_t {
  kCueCreated = 0x1,
  kCuePreparing = 0x2,
  kCuePrepared = 0x4,
  kCuePlaying = 0x8,
  kCueStopping = 0x10,
  kCueStopped = 0x20,
  kCuePaused = 0x40,
};

enum CueStopFlags : uint32_t { kStopRelease = 0, kStopImmediate = 0x1 };

struct MixFormat {
  uint32_t channels = 2;
  uint32_t sample_rate = 48000;
  uint32_t channel_mask = 0x3;  // speaker positions present
};

struct CueProperties {
  char name[256] = {};
  bool interactive = false;
  uint16_t category = 0;
  uint8_t max_instances = 0;
  uint8_t current_instances = 0;
};

class Cue {
 public:
  virtual ~Cue() = default;
  virtual AudioResult Play() = 0;
  virtual AudioResult Stop(uint32_t flags) = 0;
  virtual AudioResult Pause(bool paused) = 0;
  virtual uint32_t GetState() = 0;
  virtual uint16_t GetVariableIndex(const char* name) = 0;
  virtual AudioResult SetVariable(uint16_t index, float value) = 0;
  virtual AudioResult GetVariable(uint16_t index, float* value) = 0;
  virtual AudioResult SetMatrixCoefficients(uint32_t source_channels, uint32_t destination_channels,
                                            const float* matrix) = 0;
  virtual AudioResult GetProperties(CueProperties* out) = 0;
  // Ends the cue and frees it; the object is gone afterwards.
  virtual void Destroy() = 0;
};

class WaveBank {
 public:
  virtual ~WaveBank() = default;
  virtual void Destroy() = 0;
};

class SoundBank {
 public:
  virtual ~SoundBank() = default;
  virtual uint16_t GetCueIndex(const char* name) = 0;
  virtual AudioResult GetCueProperties(uint16_t index, CueProperties* out) = 0;
  virtual AudioResult Prepare(uint16_t index, Cue** out) = 0;
  virtual AudioResult Play(uint16_t index, Cue** out) = 0;
  virtual void Destroy() = 0;
};

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // Global settings data may be null (built-in categories).
  virtual AudioResult Initialize(const void* global_settings, size_t size) = 0;
  virtual AudioResult GetFinalMixFormat(MixFormat* out) = 0;
  virtual AudioResult DoWork() = 0;
  virtual uint16_t GetCategory(const char* name) = 0;
  virtual AudioResult SetVolume(uint16_t category, float volume) = 0;
  // The engine keeps using the data of in-memory banks: keep it alive
  // until the bank is destroyed.
  virtual AudioResult CreateSoundBank(const void* data, size_t size, SoundBank** out) = 0;
  virtual AudioResult CreateInMemoryWaveBank(const void* data, size_t size, WaveBank** out) = 0;
  virtual AudioResult CreateStreamingWaveBank(int file_descriptor, uint64_t offset,
                                              WaveBank** out) = 0;
  virtual AudioResult ShutDown() = 0;
};

// Positional sound.
struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct DistanceCurvePoint {
  float distance = 0;  // normalised 0..1
  float value = 0;
};

struct Listener {
  Vector3 front{0, 0, 1};
  Vector3 top{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
};

struct Emitter {
  Vector3 front{0, 0, 1};
  Vector3 top{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
  uint32_t channel_count = 1;
  float channel_radius = 0;
  float curve_distance_scaler = 1;
  float doppler_scaler = 1;
  const DistanceCurvePoint* volume_curve = nullptr;
  uint32_t volume_curve_points = 0;
};

struct DspSettings {
  float* matrix_coefficients = nullptr;  // source x destination channels
  uint32_t source_channels = 1;
  uint32_t destination_channels = 2;
  float doppler_factor = 1;
  float emitter_to_listener_angle = 0;
  float emitter_to_listener_distance = 0;
};

enum CalculateFlags : uint32_t { kCalcMatrix = 0x1, kCalcDoppler = 0x20, kCalcEmitterAngle = 0x40 };

class PositionalAudio {
 public:
  virtual ~PositionalAudio() = default;
  virtual AudioResult Initialize(uint32_t channel_mask, float speed_of_sound) = 0;
  virtual void Calculate(const Listener& listener, const Emitter& emitter, uint32_t flags,
                         DspSettings* out) = 0;
};

}  // namespace qv::audio
