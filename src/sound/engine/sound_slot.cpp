/*
 * Starts, fades, pauses and stops cues through the module's array of slots, and answers queries
 * about them. A request takes the first free slot, makes room in the limit groups its cue rule
 * names, creates the cue and enters the slot in its groups. After that the slot follows the cue:
 * an update copies the cue's state, moves a fade on by one step and empties the slot once the cue
 * has stopped. Stop calls therefore only ask the cue to stop; the slot is freed later. Groups hold
 * plain slot pointers, so they must be purged after the slot updates and before a freed slot is
 * taken again.
 */
#include "sound/engine/sound_slot.h"

#include <initializer_list>

#include "sound/cue_observer.h"
#include "sound/engine/cue_rules.h"
#include "sound/engine/sound_internal.h"

using sound_detail::SlotAt;
using sound_detail::State;

namespace {

constexpr const char* kVolumeVariable = "Volume";
// Positional defaults of a slot's emitter: full level up to half the
// scaled distance, falling to silence at the whole of it.
constexpr float kCurveDistanceScaler = 3000.0f;
// With the scaler of 3000 above, the level stays full to 1500 units and reaches silence at 3000.
constexpr qv::audio::DistanceCurvePoint kVolumeCurve[3] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};

// Group masks are read by their lowest set bit alone: 6 (binary 110) gives 1, and 0 gives -1.
int LowestBit(int32_t mask) {
  for (int i = 0; i < 32; ++i) {
    if (mask & (int32_t{1} << i)) return i;
  }
  return -1;
}

// Accepts null, so the result of TakeOldest can be passed straight in. The slot keeps its cue
// until Update sees it stopped.
void StopAtOnce(SoundSlot* slot) {
  if (slot != nullptr && slot->cue != nullptr) slot->cue->Stop(qv::audio::kStopImmediate);
}

// The test for a cue matters when cue_id is kNoCue: an emptied slot carries that id too and must
// not match.
bool HoldsCue(const SoundSlot& slot, CueId cue_id) { return slot.cue != nullptr && slot.cueId == cue_id; }

CueStartObserver g_cue_observer = nullptr;

// Shared path of play and prepare; returns the slot number, or -1 when nothing was started. The
// slot is written only after the cue exists, so a failed start leaves it free for the next
// request.
int StartCue(CueId cue_id, int kind, BRELOK::ISoundPlaybackCallback* callback, float volume,
             int fade_in_steps, bool prepare) {
  // Runs before the checks, so the observer also hears of requests that start no cue.
  if (g_cue_observer != nullptr) g_cue_observer(cue_id);
  sound_detail::ModuleState& s = State();
  if (s.slots == nullptr || cue_id < 0) return -1;
  const int bank_record = FindBankSlot(CueIdBank(cue_id));
  if (bank_record < 0) return -1;
  int free = -1;
  for (int i = 0; i < s.slotCount && free < 0; ++i) {
    if (s.slots[i].IsFree()) free = i;
  }
  if (free < 0) return -1;
  SoundSlot& slot = s.slots[free];

  const SoundBankRecord& bank = s.soundBanks[bank_record];
  const CueRule rule = GetCueRule(bank.ruleRow, CueIdIndex(cue_id));
  CueLimitGroup* further = nullptr;
  CueLimitGroup* limit = nullptr;
  // The further group is used only when bit 0 of its mask is set: 1 or 3 selects it, 2 does not.
  if (rule.furtherMask > 0 && LowestBit(rule.furtherMask) == 0) further = s.furtherGroup;
  if (rule.limitMask > 0 && s.limitGroups != nullptr) {
    // One limit group at most applies. A mask of 6 picks group 1 and ignores group 2; a mask of 16
    // gives 4, which is past the last group, so no limit applies.
    const int group = LowestBit(rule.limitMask);
    if (group < sound_detail::kLimitGroupCount) limit = &s.limitGroups[group];
  }
  // A full group gives up its oldest cue to the new one. TakeOldest also removes that entry, which
  // leaves room for the Add further down; Add ignores a slot when the group is full.
  for (CueLimitGroup* group : {further, limit}) {
    if (group != nullptr && group->IsFull()) StopAtOnce(group->TakeOldest());
  }

  qv::audio::Cue* cue = nullptr;
  const uint16_t index = static_cast<uint16_t>(CueIdIndex(cue_id));
  const qv::audio::AudioResult started =
      prepare ? bank.bank->Prepare(index, &cue) : bank.bank->Play(index, &cue);
  if (started != qv::audio::AudioResult::kOk || cue == nullptr) {
    // No cue, no slot: a handle here would later answer for another cue.
    if (callback != nullptr) callback->handle = -1;
    return -1;
  }

  slot.cue = cue;
  slot.cueId = cue_id;
  qv::audio::CueProperties props;
  if (cue->GetProperties(&props) == qv::audio::AudioResult::kOk) {
    slot.channelCount = static_cast<int32_t>(props.channels);
    slot.emitter.channel_count = props.channels;
  }
  float authored = 0.0f;
  if (cue->GetVariable(cue->GetVariableIndex(kVolumeVariable), &authored) == qv::audio::AudioResult::kOk) {
    slot.volume = authored * 0.01f;
  }
  // Takes the state from the new cue now; the slot would otherwise still be marked kSlotFree until
  // the next update.
  slot.RefreshState();

  if (further != nullptr) further->Add(&slot);
  if (limit != nullptr) limit->Add(&slot);
  if (s.duckingGroups != nullptr) {
    for (int i = 0; i < kDuckingGroupCount; ++i) {
      if (rule.triggerMask & (1 << i)) s.duckingGroups[i].AddTrigger(&slot);
      if (rule.duckedMask & (1 << i)) s.duckingGroups[i].AddDucked(&slot);
    }
  }

  slot.SetVolume(volume);
  slot.positional = 0;
  slot.kind = kind;
  slot.callback = callback;
  if (callback != nullptr) {
    // The callback learns its slot number before FadeInCueSlot runs. That call needs slot.callback
    // to be set already, and it clears the volume set here so that the fade can raise it again.
    callback->handle = free;
    callback->ResetStep();
    callback->SetVolume(volume);
    if (!prepare && fade_in_steps > 0) FadeInCueSlot(free, fade_in_steps);
  }
  return free;
}

}  // namespace

// Holds one observer: a new one replaces the last, and null turns the reports off.
void SetCueStartObserver(CueStartObserver observer) { g_cue_observer = observer; }

namespace BRELOK {

bool ISoundPlaybackCallback::ReleaseHandle() {
  handle = -1;
  return true;
}

// Moves currentVolume by one equal share of targetVolume and returns true only on the call after
// the last share. With targetVolume 0.8 and steps 4, four calls move it by 0.2 each, and the fifth
// clears the mode and returns true. The step count is tested before the division, so steps of 0
// ends the fade without dividing.
bool ISoundPlaybackCallback::Step() {
  if (fadeMode == 0) return false;
  if (stepCount >= steps) {
    stepCount = 0;
    fadeMode = 0;
    return true;
  }
  if (fadeMode == 2) {
    currentVolume -= targetVolume / static_cast<float>(steps);
  } else {
    currentVolume += targetVolume / static_cast<float>(steps);
  }
  ++stepCount;
  return false;
}

}  // namespace BRELOK

// A slot may outlive its callback, so the pointer is cleared here, or the next update would call a
// destroyed object. The comparison protects a slot that now belongs to another callback.
CGameSoundCallback::~CGameSoundCallback() {
  if (SoundSlot* slot = SlotAt(handle); slot != nullptr && slot->callback == this) {
    slot->callback = nullptr;
  }
}

// SoundSlot

void SoundSlot::Construct() {
  emitter = qv::audio::Emitter{};
  emitter.channel_count = 1;
  emitter.channel_radius = 1.0f;
  for (int i = 0; i < 3; ++i) volumeCurve[i] = kVolumeCurve[i];
  emitter.volume_curve = volumeCurve;
  emitter.volume_curve_points = 3;
  emitter.curve_distance_scaler = kCurveDistanceScaler;
  emitter.doppler_scaler = 1.0f;
  dspSettings = qv::audio::DspSettings{};
  dspSettings.matrix_coefficients = matrixCoefficients;
  dspSettings.matrix_capacity = kSlotMatrixCoefficients;
  dspSettings.source_channels = 0;
  dspSettings.destination_channels = 0;
  dspSettings.doppler_factor = 0.0f;
  for (float& m : matrixCoefficients) m = 0.0f;
  Reset();
}

// Empties the slot for reuse but neither stops nor destroys the cue; Update destroys it first. The
// emitter and DSP settings from Construct are kept.
void SoundSlot::Reset() {
  cue = nullptr;
  state = kSlotFree;
  cueId = kNoCue;
  channelCount = 0;
  volume = 1.0f;
  positional = 0;
  callback = nullptr;
  kind = -1;
  fadeFlags = 0;
  gain = 1.0f;
}

// The slot stores the volume without the gain, so ducking can be undone later. The cue variable is
// in hundredths: volume 0.8 with gain 0.5 sends 40. Without a cue the value is only stored.
void SoundSlot::SetVolume(float v) {
  volume = v;
  if (cue == nullptr) return;
  cue->SetVariable(cue->GetVariableIndex(kVolumeVariable), volume * gain * 100.0f);
}

void SoundSlot::SetGain(float g) {
  gain = g;
  SetVolume(volume);
}

// Copies the cue's state into the slot and, while the cue plays with a callback, advances its
// fade. Fades stand still in the other states, such as paused. StartCue calls this too, so it must
// not destroy the cue; that is left to Update.
void SoundSlot::RefreshState() {
  if (cue == nullptr) return;
  switch (cue->GetState()) {
    case qv::audio::kCueCreated:
      state = kSlotCreated;
      break;
    case qv::audio::kCuePreparing:
      state = kSlotPreparing;
      break;
    case qv::audio::kCuePrepared:
      state = kSlotPrepared;
      break;
    case qv::audio::kCuePlaying:
      state = kSlotPlaying;
      if (callback == nullptr) break;
      // At most one fade action per update.
      if (fadeFlags & kFadingIn) {
        // The mode is set before each Step, because Step does nothing while fadeMode is 0.
        callback->SetFadeIn();
        if (callback->Step()) fadeFlags &= ~kFadingIn;
        SetVolume(callback->GetVolume());
      } else if (fadeFlags & kStopAfterFade) {
        fadeFlags &= ~kStopAfterFade;
        cue->Stop(qv::audio::kStopImmediate);
      } else if (fadeFlags & kFadingOut) {
        callback->SetFadeOut();
        if (callback->Step()) {
          fadeFlags &= ~kFadingOut;
          // The stop waits for the next update. A fade-out of 4 steps lowers the volume in updates
          // 1 to 4, ends in the fifth and stops the cue in the sixth.
          fadeFlags |= kStopAfterFade;
        }
        SetVolume(callback->GetVolume());
      }
      break;
    case qv::audio::kCueStopping:
      state = kSlotStopping;
      break;
    case qv::audio::kCueStopped:
      state = kSlotStopped;
      // The callback gives up its handle before the slot is emptied, so it cannot go on to control
      // the slot's next cue.
      if (callback != nullptr) callback->ReleaseHandle();
      break;
    case qv::audio::kCuePaused:
      state = kSlotPaused;
      break;
    default:
      break;
  }
}

void SoundSlot::Update() {
  RefreshState();
  if (state == kSlotStopped) {
    // Destroy has to come before Reset, which clears the only pointer to the cue held here.
    cue->Destroy();
    Reset();
  }
}

// CueLimitGroup

void CueLimitGroup::Add(SoundSlot* slot) {
  if (IsFull()) return;
  slots_[count_++] = slot;
}

// Entries stand in the order they were added, so index 0 is the oldest. The caller decides what
// happens to the returned slot; null means the group was empty.
SoundSlot* CueLimitGroup::TakeOldest() {
  if (count_ == 0) return nullptr;
  SoundSlot* oldest = slots_[0];
  slots_[0] = nullptr;
  Compact();
  return oldest;
}

// Closes gaps while keeping the order: B and C behind an empty first place move to places 0 and 1,
// and the count becomes 2. TakeOldest relies on that order.
void CueLimitGroup::Compact() {
  int32_t kept = 0;
  for (int i = 0; i < kCapacity; ++i) {
    if (slots_[i] != nullptr) slots_[kept++] = slots_[i];
  }
  for (int i = kept; i < kCapacity; ++i) slots_[i] = nullptr;
  count_ = kept;
}

// Drops slots that are no longer active. It looks at the slot, not the cue, so a slot reused
// before the purge would be counted as the old entry.
void CueLimitGroup::Purge() {
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] != nullptr && !slots_[i]->IsActive()) slots_[i] = nullptr;
  }
  Compact();
}

// DuckingGroup

void DuckingGroup::AddTrigger(SoundSlot* slot) {
  if (triggers_.IsFull()) triggers_.TakeOldest();
  triggers_.Add(slot);
}

// The slot pushed out goes back to full gain, since this group will no longer adjust it and it
// would otherwise stay lowered.
void DuckingGroup::AddDucked(SoundSlot* slot) {
  if (ducked_.IsFull()) {
    if (SoundSlot* oldest = ducked_.TakeOldest()) oldest->SetGain(1.0f);
  }
  ducked_.Add(slot);
}

// Ducks while any trigger is active and recovers once none is; times are in milliseconds. The
// update that changes phase only loads the timer, and later ones count it down to 0. With ducked
// level 0.4 and both times 200, 50 ms left gives 0.4 + 0.6 * 0.25 = 0.55 on the way down and 0.4 +
// 0.6 * 0.75 = 0.85 on the way up. A time of 0 or less jumps to the end level.
void DuckingGroup::Update(float seconds) {
  triggers_.Purge();
  ducked_.Purge();
  const float ms = seconds * 1000.0f;
  if (triggers_.IsEmpty()) {
    if (ducking_ != 0) {
      recoveryRemaining_ = recoveryTime_;
      ducking_ = 0;
    } else {
      recoveryRemaining_ = recoveryRemaining_ - ms > 0.0f ? recoveryRemaining_ - ms : 0.0f;
    }
  } else {
    if (ducking_ == 0) {
      duckDownRemaining_ = duckDownTime_;
      ducking_ = 1;
    } else {
      duckDownRemaining_ = duckDownRemaining_ - ms > 0.0f ? duckDownRemaining_ - ms : 0.0f;
    }
  }
  if (ducking_ != 0) {
    level_ = duckDownTime_ <= 0.0f
                 ? duckedLevel_
                 : duckedLevel_ + (1.0f - duckedLevel_) * (duckDownRemaining_ / duckDownTime_);
  } else {
    level_ = recoveryTime_ <= 0.0f
                 ? 1.0f
                 : duckedLevel_ + (1.0f - duckedLevel_) * (1.0f - recoveryRemaining_ / recoveryTime_);
  }
}

namespace sound_detail {

// count must not exceed kDuckingGroupCount, which sizes the local arrays. A slot listed by groups
// at 0.5 and 0.3 is set once, to 0.3.
void ApplyDucking(const DuckingGroup* groups, int count) {
  // A cue lowered by several groups takes the lowest of their levels, so
  // that each group is heard whichever others list the cue too.
  SoundSlot* slots[kDuckingGroupCount * CueLimitGroup::kCapacity];
  float levels[kDuckingGroupCount * CueLimitGroup::kCapacity];
  int n = 0;
  for (int g = 0; g < count; ++g) {
    const CueLimitGroup& ducked = groups[g].Ducked();
    for (int i = 0; i < ducked.Count(); ++i) {
      int k = 0;
      while (k < n && slots[k] != ducked.At(i)) ++k;
      if (k == n) {
        slots[n] = ducked.At(i);
        levels[n++] = groups[g].Level();
      } else if (groups[g].Level() < levels[k]) {
        levels[k] = groups[g].Level();
      }
    }
  }
  for (int k = 0; k < n; ++k) slots[k]->SetGain(levels[k]);
}

}  // namespace sound_detail

// Play, prepare and stop

int SoundPlayCue(CueId cue_id, int kind, int reserved, BRELOK::ISoundPlaybackCallback* callback, float volume,
                 int fade_in_steps) {
  return StartCue(cue_id, kind, callback, volume, fade_in_steps, false);
}

int SoundPrepareCue(CueId cue_id, int kind, int reserved, BRELOK::ISoundPlaybackCallback* callback,
                    float volume) {
  return StartCue(cue_id, kind, callback, volume, 0, true);
}

// Returns 1 whenever the slot array exists, even if the slot is out of range or not prepared, so
// the result does not prove that a cue started.
int SoundPlayPreparedSlot(int slot) {
  if (State().slots == nullptr) return 0;
  SoundSlot* s = SlotAt(slot);
  if (s != nullptr && s->cue != nullptr && (s->state == kSlotPrepared || s->state == kSlotPlaying)) {
    s->cue->Play();
  }
  return 1;
}

// Returns how many active slots were told to stop or fade. The loop indexes the array directly, so
// slotCount must be 0 whenever there are no slots; the other loops here need the same.
int SoundStopCue(CueId cue_id, int fade_out_steps) {
  sound_detail::ModuleState& s = State();
  int count = 0;
  for (int i = 0; i < s.slotCount; ++i) {
    if (!HoldsCue(s.slots[i], cue_id) || !s.slots[i].IsActive()) continue;
    if (fade_out_steps <= 0) {
      StopCueSlot(i);
    } else {
      FadeOutCueSlot(i, fade_out_steps);
    }
    ++count;
  }
  return count;
}

int StopCueSlot(int slot) {
  SoundSlot* s = SlotAt(slot);
  if (s == nullptr) return 0;
  StopAtOnce(s);
  return 1;
}

int FadeOutCueSlot(int slot, int steps) {
  SoundSlot* s = SlotAt(slot);
  if (s == nullptr || s->IsFree()) return 0;
  // The fade levels live in the callback, so a slot without one is stopped at once.
  if (s->callback == nullptr) return StopCueSlot(slot);
  s->callback->ResetStep();
  s->callback->steps = steps;
  s->fadeFlags |= kFadingOut;
  if (s->fadeFlags & kFadingIn) {
    // The fade-out starts from the level the fade-in reached.
    s->fadeFlags &= ~kFadingIn;
    s->callback->SetVolume(s->callback->GetVolume());
  }
  return 1;
}

// Needs a callback and returns 0 without one; the cue then simply keeps its volume.
int FadeInCueSlot(int slot, int steps) {
  SoundSlot* s = SlotAt(slot);
  if (s == nullptr || s->IsFree() || s->callback == nullptr) return 0;
  s->callback->ResetStep();
  s->callback->steps = steps;
  s->callback->ClearVolume();
  s->fadeFlags |= kFadingIn;
  s->fadeFlags &= ~kFadingOut;
  return 1;
}

// Stops every cue held, active or not, and returns the number of slots, not of cues stopped.
int StopAllCues() {
  sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.slotCount; ++i) StopCueSlot(i);
  return s.slotCount;
}

int StopCuesOfBank(int bank_index) {
  sound_detail::ModuleState& s = State();
  int count = 0;
  for (int i = 0; i < s.slotCount; ++i) {
    const SoundSlot& slot = s.slots[i];
    // The bank index is cut to 12 bits before the comparison, so 0x1003 matches bank 3. Empty
    // slots are ruled out before their id is split.
    if (slot.cueId == kNoCue || CueIdBank(slot.cueId) != (bank_index & 0xFFF) || !slot.IsActive()) {
      continue;
    }
    StopCueSlot(i);
    ++count;
  }
  return count;
}

// A negative handle means the callback has no slot, for instance after its cue stopped.
int StopCueOfCallback(BRELOK::ISoundPlaybackCallback* callback, int steps) {
  if (callback == nullptr || callback->handle < 0) return 0;
  return steps <= 0 ? StopCueSlot(callback->handle) : FadeOutCueSlot(callback->handle, steps);
}

// Pause and resume

int PauseCueSlot(int slot, bool pause) {
  SoundSlot* s = SlotAt(slot);
  if (s == nullptr) return 0;
  if (s->cue != nullptr) s->cue->Pause(pause);
  return 1;
}

namespace {
// Pausing takes the active slots; resuming also the paused ones, which are
// no longer active and would otherwise never play again.
bool TakesPause(const SoundSlot& slot, bool pause) {
  return slot.IsActive() || (!pause && slot.cue != nullptr && slot.state == kSlotPaused);
}
}  // namespace

int PauseCue(CueId cue_id, bool pause) {
  sound_detail::ModuleState& s = State();
  int count = 0;
  for (int i = 0; i < s.slotCount; ++i) {
    if (HoldsCue(s.slots[i], cue_id) && TakesPause(s.slots[i], pause)) {
      s.slots[i].cue->Pause(pause);
      ++count;
    }
  }
  return count;
}

int PauseCuesOfBank(int bank_index, bool pause) {
  sound_detail::ModuleState& s = State();
  int count = 0;
  for (int i = 0; i < s.slotCount; ++i) {
    SoundSlot& slot = s.slots[i];
    if (slot.cue != nullptr && CueIdBank(slot.cueId) == (bank_index & 0xFFF) && TakesPause(slot, pause)) {
      slot.cue->Pause(pause);
      ++count;
    }
  }
  return count;
}

int PauseAllCues(bool pause) {
  sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.slotCount; ++i) PauseCueSlot(i, pause);
  return s.slotCount;
}

// Queries

bool IsCuePlaying(CueId cue_id) {
  sound_detail::ModuleState& s = State();
  bool held = false;
  for (int i = 0; i < s.slotCount; ++i) {
    if (!HoldsCue(s.slots[i], cue_id)) continue;
    if (!s.slots[i].IsActive()) return false;
    held = true;
  }
  return held;
}

bool IsCueReady(CueId cue_id) {
  sound_detail::ModuleState& s = State();
  bool held = false;
  for (int i = 0; i < s.slotCount; ++i) {
    if (!HoldsCue(s.slots[i], cue_id)) continue;
    if (!s.slots[i].IsReady()) return false;
    held = true;
  }
  return held;
}

// False also for a number out of range, so false does not mean that the slot is in use.
bool IsSlotFree(int slot) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && s->IsFree();
}

bool IsSlotActive(int slot) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && s->IsActive();
}

bool IsSlotReady(int slot) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && s->IsReady();
}

bool IsSlotPlayingCue(int slot, CueId cue_id) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && s->IsActive() && s->cueId == cue_id;
}

CueId GetSlotCueId(int slot) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && !s->IsFree() ? s->cueId : kNoCue;
}

int GetSlotBankIndex(int slot) {
  const SoundSlot* s = SlotAt(slot);
  return s != nullptr && !s->IsFree() ? CueIdBank(s->cueId) : -1;
}

int GetSoundSlotCount() { return State().slotCount; }

// A running fade overwrites this at the next update with the callback's volume, which is not
// changed here.
int SoundSetSlotVolume(int slot, float volume) {
  SoundSlot* s = SlotAt(slot);
  if (s == nullptr) return 0;
  s->SetVolume(volume);
  return 1;
}

const SoundSlot* GetSoundSlot(int slot) { return SlotAt(slot); }

// Numbers 0 to 3 give the limit groups and 4 the further group; others give null, as does a group
// not yet made.
const CueLimitGroup* GetCueLimitGroup(int group) {
  sound_detail::ModuleState& s = State();
  if (group >= 0 && group < sound_detail::kLimitGroupCount) {
    return s.limitGroups != nullptr ? &s.limitGroups[group] : nullptr;
  }
  return group == sound_detail::kLimitGroupCount ? s.furtherGroup : nullptr;
}

const DuckingGroup* GetDuckingGroup(int group) {
  sound_detail::ModuleState& s = State();
  if (s.duckingGroups == nullptr || group < 0 || group >= kDuckingGroupCount) return nullptr;
  return &s.duckingGroups[group];
}
