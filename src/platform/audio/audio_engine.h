#pragma once
// The cue-based audio engine and the positional calculator the sound
// engine plays through, in the shape of XACT3 and X3DAudio with names of
// our own. Realised over FAudio's FACT and F3DAudio (faudio_engine.h).
//
// Data handed to the engine is checked before the library sees it (see
// xact_data.h): global settings, sound banks and wave banks that fail are
// refused with kInvalidData, and a cue whose waves are not in a loaded
// wave bank is not started (kNotFound).
#include <cstddef>
#include <cstdint>

namespace qv::audio {

enum class AudioResult : int32_t { kOk = 0, kFailed, kInvalidData, kNotFound };

inline constexpr uint16_t kInvalidCueIndex = 0xFFFF;
inline constexpr uint16_t kInvalidVariableIndex = 0xFFFF;
inline constexpr uint16_t kInvalidCategory = 0xFFFF;

// Cue states. GetState reports exactly one of them.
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
  uint8_t max_instances = 0;
  uint8_t current_instances = 0;
  // Of a playing cue: the channel count of the first track of its active
  // variation (0 when it has none).
  uint32_t channels = 0;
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
  // matrix holds capacity floats. Refused (kInvalidData) when the channel
  // counts need more, or are counts the cue cannot take: 1 or 2 source
  // channels, the final mix's channel count as destination.
  virtual AudioResult SetMatrixCoefficients(uint32_t source_channels, uint32_t destination_channels,
                                            const float* matrix, size_t capacity) = 0;
  virtual AudioResult GetProperties(CueProperties* out) = 0;
  // Ends the cue and frees it; the object is gone afterwards.
  virtual void Destroy() = 0;
};

class WaveBank {
 public:
  virtual ~WaveBank() = default;
  // Cues of any sound bank that could still need its waves are ended
  // first; their objects stay and report stopped until destroyed.
  virtual void Destroy() = 0;
};

class SoundBank {
 public:
  virtual ~SoundBank() = default;
  virtual uint16_t GetCueIndex(const char* name) = 0;
  virtual uint16_t GetCueCount() = 0;
  // kInvalidData for an index past the cue count.
  virtual AudioResult GetCueProperties(uint16_t index, CueProperties* out) = 0;
  virtual AudioResult Prepare(uint16_t index, Cue** out) = 0;
  virtual AudioResult Play(uint16_t index, Cue** out) = 0;
  // Ends and frees every cue of the bank, then the bank.
  virtual void Destroy() = 0;
};

// A wave-bank file opened for streaming.
class StreamFile {
 public:
  virtual ~StreamFile() = default;
  // Closes the file; the object is gone afterwards. Destroy the wave bank
  // streaming from it first.
  virtual void Close() = 0;
};

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // Global settings data may be null or empty (built-in categories).
  // kFailed when the output cannot start (no audio device opens); the
  // engine then stays silent and cannot be started again.
  virtual AudioResult Initialize(const void* global_settings, size_t size) = 0;
  virtual AudioResult GetFinalMixFormat(MixFormat* out) = 0;
  virtual AudioResult DoWork() = 0;
  virtual uint16_t GetCategory(const char* name) = 0;
  // kInvalidData for a category the global settings do not have.
  virtual AudioResult SetVolume(uint16_t category, float volume) = 0;
  virtual uint16_t GetGlobalVariableIndex(const char* name) = 0;
  virtual AudioResult GetGlobalVariable(uint16_t index, float* value) = 0;

  // The checks the creation calls make, for callers that must know every
  // part of a bank is sound before they create any of it. Sound banks are
  // checked against the initialised engine's global settings.
  virtual AudioResult CheckSoundBank(const void* data, size_t size) = 0;
  virtual AudioResult CheckInMemoryWaveBank(const void* data, size_t size) = 0;
  virtual AudioResult CheckStreamingWaveBank(StreamFile* file) = 0;

  // The engine keeps using the data of in-memory wave banks: keep it alive
  // until the bank is destroyed.
  virtual AudioResult CreateSoundBank(const void* data, size_t size, SoundBank** out) = 0;
  virtual AudioResult CreateInMemoryWaveBank(const void* data, size_t size, WaveBank** out) = 0;
  // kNotFound when the file cannot be opened for reading.
  virtual AudioResult OpenStreamFile(const char* path, StreamFile** out) = 0;
  // packet_size counts 2048-byte sectors. The file must stay open until
  // the bank is destroyed.
  virtual AudioResult CreateStreamingWaveBank(StreamFile* file, uint32_t offset, uint16_t packet_size,
                                              WaveBank** out) = 0;
  // Ends every cue and bank the engine still has (their objects are freed).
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
  float inner_radius = 0;
  float inner_radius_angle = 0;
  uint32_t channel_count = 1;
  float channel_radius = 0;
  const float* channel_azimuths = nullptr;  // channel_count angles; needed above 1 channel
  float curve_distance_scaler = 1;
  float doppler_scaler = 1;
  const DistanceCurvePoint* volume_curve = nullptr;  // null: the default curve
  uint32_t volume_curve_points = 0;
};

struct DspSettings {
  float* matrix_coefficients = nullptr;  // source x destination channels
  size_t matrix_capacity = 0;            // floats matrix_coefficients holds
  uint32_t source_channels = 1;
  uint32_t destination_channels = 2;
  float doppler_factor = 1;
  float emitter_to_listener_angle = 0;  // radians
  float emitter_to_listener_distance = 0;
};

enum CalculateFlags : uint32_t { kCalcMatrix = 0x1, kCalcDoppler = 0x20, kCalcEmitterAngle = 0x40 };

class PositionalAudio {
 public:
  virtual ~PositionalAudio() = default;
  virtual AudioResult Initialize(uint32_t channel_mask, float speed_of_sound) = 0;
  // kInvalidData, with nothing written, when the settings' matrix cannot
  // hold source x destination floats, the source count differs from the
  // emitter's, an emitter of several channels has no azimuths, or a volume
  // curve has fewer than two points.
  virtual AudioResult Calculate(const Listener& listener, const Emitter& emitter, uint32_t flags,
                                DspSettings* out) = 0;
};

}  // namespace qv::audio
