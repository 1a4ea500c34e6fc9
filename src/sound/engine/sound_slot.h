#pragma once
// Every sound that plays is one cue held by one of the engine's sound
// slots; the slot number is the handle callers keep. Slots carry the
// caller's volume, a gain set by the ducking groups, fades driven by the
// caller's callback object, and membership of the cue limit groups.
//
// All of it runs on the thread of the game's update passes, which also
// runs SoundEngineUpdate; no locks.
#include <cstdint>

#include "platform/audio/audio_engine.h"

// Bank index (12 bits) << 16 | cue index (16 bits); -1 is no cue.
using CueId = int32_t;
inline constexpr CueId kNoCue = -1;
inline int CueIdBank(CueId id) { return (id >> 16) & 0xFFF; }
inline int CueIdIndex(CueId id) { return id & 0xFFFF; }
inline CueId MakeBankCueId(int bank_index, int cue_index) {
  return static_cast<CueId>((static_cast<uint32_t>(bank_index) & 0xFFF) << 16 |
                            (static_cast<uint32_t>(cue_index) & 0xFFFF));
}

namespace BRELOK {

// The object through which a caller follows and fades its cue. The slot
// keeps a plain pointer to it: keep it alive while its handle is 0 or
// more.
class ISoundPlaybackCallback {
 public:
  virtual ~ISoundPlaybackCallback() = default;
  // Called when the cue has stopped: handle = -1; true.
  virtual bool ReleaseHandle();
  // One fade step; true when the fade had already run its steps (it is
  // then over and the mode back to none).
  virtual bool Step();

  float GetVolume() const { return currentVolume; }
  void ResetStep() { stepCount = 0; }
  void SetVolume(float v) {
    currentVolume = v;
    targetVolume = v;
  }
  void ClearVolume() { currentVolume = 0.0f; }
  bool SetFadeIn() {
    fadeMode = 1;
    return true;
  }
  bool SetFadeOut() {
    fadeMode = 2;
    return true;
  }
  bool IsPlaying() const { return handle >= 0; }
  int32_t GetHandle() const { return handle; }

  int32_t handle = -1;    // the slot of the cue
  int32_t stepCount = 0;  // steps done in the current fade
  int32_t steps = 0;      // length of the current fade in engine updates
  int32_t fadeMode = 0;   // 0 none, 1 in, 2 out
  float currentVolume = 1.0f;
  float targetVolume = 1.0f;
};

}  // namespace BRELOK

// The callback game objects embed. Destroyed while its cue still plays, it
// lets go of the slot first, so the slot never calls into a dead object;
// the cue plays on at the level it had.
class CGameSoundCallback : public BRELOK::ISoundPlaybackCallback {
 public:
  ~CGameSoundCallback() override;
};

// Slot states.
enum SoundSlotState : int32_t {
  kSlotFree = 0,
  kSlotCreated = 1,
  kSlotPreparing = 2,
  kSlotPrepared = 3,
  kSlotPlaying = 4,
  kSlotStopping = 5,
  kSlotStopped = 6,
  kSlotPaused = 7,
};

// Fade flags.
inline constexpr uint32_t kFadingIn = 1;
inline constexpr uint32_t kFadingOut = 2;
inline constexpr uint32_t kStopAfterFade = 4;

// Play kinds, recorded only.
enum SoundKind : int32_t { kSoundEffect = 0, kSoundPositional = 1, kSoundVoice = 2, kSoundMusic = 3 };

inline constexpr int kSlotMatrixCoefficients = 36;

struct SoundSlot {
  qv::audio::Cue* cue;
  int32_t state;
  CueId cueId;
  int32_t channelCount;  // of the first track of the cue's active variation
  float volume;          // the caller's volume of this cue
  qv::audio::Emitter emitter;
  qv::audio::DspSettings dspSettings;
  qv::audio::DistanceCurvePoint volumeCurve[3];
  float matrixCoefficients[kSlotMatrixCoefficients];
  uint8_t positional;
  BRELOK::ISoundPlaybackCallback* callback;
  int32_t kind;
  uint32_t fadeFlags;
  float gain;  // set by the ducking groups

  // Fills everything, the positional parameters included. The slot must
  // not move afterwards (its settings point into it).
  void Construct();
  // Back to empty; the positional parameters stay.
  void Reset();
  // Writes "Volume" = volume x gain x 100 to the cue.
  void SetVolume(float v);
  void SetGain(float g);
  // Maps the cue's state, calls the callback on stop, runs fades.
  void RefreshState();
  // RefreshState, then ends a stopped cue and empties the slot.
  void Update();
  // The positional calculation of a positional slot against the listener,
  // handed to its cue (positional_sound.cpp).
  void Apply3D(qv::audio::PositionalAudio* instance, const qv::audio::Listener& listener);

  bool IsFree() const { return cue == nullptr || state == kSlotFree; }
  bool IsActive() const { return cue != nullptr && state >= kSlotPreparing && state <= kSlotPlaying; }
  bool IsReady() const { return cue != nullptr && state >= kSlotPrepared && state <= kSlotPlaying; }
};

// Up to 8 slots in the order they were added, oldest first, no gaps.
class CueLimitGroup {
 public:
  static constexpr int kCapacity = 8;
  explicit CueLimitGroup(int32_t maximum = kCapacity) : maximum_(maximum > kCapacity ? kCapacity : maximum) {}

  bool IsFull() const { return count_ >= maximum_; }
  bool IsEmpty() const { return count_ == 0; }
  int32_t Count() const { return count_; }
  int32_t Maximum() const { return maximum_; }
  SoundSlot* At(int i) const { return slots_[i]; }
  // Does nothing when full.
  void Add(SoundSlot* slot);
  // Null when empty.
  SoundSlot* TakeOldest();
  // Drops every slot that is no longer active (a paused cue included).
  void Purge();

 private:
  void Compact();

  SoundSlot* slots_[kCapacity] = {};
  int32_t maximum_;
  int32_t count_ = 0;
};

struct DuckingPreset {
  float duckDownTime;  // ms
  float recoveryTime;  // ms
  float duckedLevel;   // 0..1
};
inline constexpr int kDuckingGroupCount = 3;
inline constexpr DuckingPreset kDuckingPresets[kDuckingGroupCount] = {
    {0.0f, 200.0f, 0.5f}, {0.0f, 800.0f, 0.5f}, {0.0f, 1500.0f, 0.4f}};

// Lowers the cues of its ducked list while any cue of its trigger list
// plays, and brings them back once the last trigger has ended.
class DuckingGroup {
 public:
  explicit DuckingGroup(const DuckingPreset& preset)
      : duckDownTime_(preset.duckDownTime),
        recoveryTime_(preset.recoveryTime),
        duckedLevel_(preset.duckedLevel) {}

  // The oldest trigger is dropped when the list holds 8.
  void AddTrigger(SoundSlot* slot);
  // The oldest ducked cue leaves at full gain when the list holds 8.
  void AddDucked(SoundSlot* slot);
  // One engine update of frame time seconds: drops ended cues from both
  // lists and moves the level. The engine then gives each ducked cue the
  // lowest level of the groups that list it.
  void Update(float seconds);

  float Level() const { return level_; }
  bool IsDucking() const { return ducking_ != 0; }
  const CueLimitGroup& Triggers() const { return triggers_; }
  const CueLimitGroup& Ducked() const { return ducked_; }

 private:
  CueLimitGroup triggers_{CueLimitGroup::kCapacity};
  CueLimitGroup ducked_{CueLimitGroup::kCapacity};
  float duckDownRemaining_ = 0.0f;
  float recoveryRemaining_ = 0.0f;
  int32_t ducking_ = 0;
  float duckDownTime_;
  float recoveryTime_;
  float duckedLevel_;
  float level_ = 1.0f;
};

// Play, prepare and stop; -1 or 0 without slot table. reserved is
// accepted and ignored. fadeInSteps counts engine updates.
int SoundPlayCue(CueId cue_id, int kind, int reserved, BRELOK::ISoundPlaybackCallback* callback, float volume,
                 int fade_in_steps);
int SoundPrepareCue(CueId cue_id, int kind, int reserved, BRELOK::ISoundPlaybackCallback* callback,
                    float volume);
int SoundPlayPreparedSlot(int slot);
int SoundStopCue(CueId cue_id, int fade_out_steps);
int StopCueSlot(int slot);
int FadeOutCueSlot(int slot, int steps);
int FadeInCueSlot(int slot, int steps);
int StopAllCues();
int StopCuesOfBank(int bank_index);
int StopCueOfCallback(BRELOK::ISoundPlaybackCallback* callback, int steps);

// Pause (true) or resume (false): one slot (1, or 0 without it); every
// active slot holding a cue id, or of a bank (the count); every slot (the
// slot count).
int PauseCueSlot(int slot, bool pause);
int PauseCue(CueId cue_id, bool pause);
int PauseCuesOfBank(int bank_index, bool pause);
int PauseAllCues(bool pause);

// True when some slot holds the cue and every slot holding it is active
// (IsCuePlaying) or ready (IsCueReady).
bool IsCuePlaying(CueId cue_id);
bool IsCueReady(CueId cue_id);
bool IsSlotFree(int slot);
bool IsSlotActive(int slot);
bool IsSlotReady(int slot);
bool IsSlotPlayingCue(int slot, CueId cue_id);
CueId GetSlotCueId(int slot);    // -1 for a free slot
int GetSlotBankIndex(int slot);  // -1 for a free slot
int GetSoundSlotCount();
int SoundSetSlotVolume(int slot, float volume);

// The slot record, or null (for tools and tests).
const SoundSlot* GetSoundSlot(int slot);
// The four limit groups (0..3), the further group (4) and the ducking
// groups; null when absent.
const CueLimitGroup* GetCueLimitGroup(int group);
const DuckingGroup* GetDuckingGroup(int group);
