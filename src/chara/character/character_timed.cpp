// The current motion's timeline: the effects, sounds and voices it starts
// and stops as the motion passes their frames, and stopping what it holds
// when another motion starts.
#include <cstdint>
#include <cstring>

#include "cast/game_speed.h"
#include "cast/model_instance.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/character/character_attacks.h"
#include "chara/data/chara_data.h"
#include "chara/data/timeline_gates.h"
#include "chara/effect_services.h"
#include "sound/stage_sound.h"
#include "system/random.h"

namespace {

// Timeline arrays this file reads (0-based) and their record sizes.
constexpr int kAttachedArray = 2;
constexpr int kPlacedArray = 3;
constexpr int kSoundArray = 4;
constexpr int kRandomVoiceArray = 5;
constexpr int kKindVoiceArray = 6;

// End codes of effect and sound entries.
constexpr int32_t kEndOnce = -4;
// No handle is kept for such an entry, so nothing here stops it later.
constexpr int32_t kEndFireAndForget = -2;
// For placed effects and sounds, the entry outlives a change of motion until StopTimedEffects is
// called with clear_marks.
constexpr int32_t kEndKeep = -3;

// Effect ids from here up are model effects, numbered from this base: 1030 asks for model effect
// 6.
constexpr int32_t kModelEffectBase = 1024;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRunningEpsilon = 0.0001f;

// Timeline frames are stored at half the motion's rate: 15 stands for motion frame 30.
float Doubled(int32_t stored) { return 2.0f * static_cast<float>(stored); }

const void* TimelineEntry(const TimelineRecord& timeline, int array, int32_t i) {
  return GetArrayRecord(timeline.arrays[array], kTimelineRecordBytes[array], i);
}

// Entries that index a handle table of `capacity` places stop there: the
// data may count more.
int32_t Bounded(int32_t count, int capacity) { return count < capacity ? count : capacity; }

// Answers 0 when there is no body model, so the paused test in UpdateTimedVoices then matches a
// motion standing at frame 0.
float TimedBodyEndFrame(CCharacter& c) {
  const int body = c.GetBodyModelIndex();
  const ModelInstance* model = body >= 0 ? c.GetModel(body) : nullptr;
  return model != nullptr ? model->GetEndFrame(0) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- stopping

void CCharacter::StopTimedEffects(bool clear_marks) {  // 140
  ClearLinkMarks();
  pCurCameraMotion = nullptr;
  // Clearing the marks lets once-only entries play again, and the same flag makes the loops below
  // stop the kept entries too.
  if (clear_marks) {
    std::memset(bAttachedEffectOnce, 0, sizeof bAttachedEffectOnce);
    std::memset(bPlacedEffectOnce, 0, sizeof bPlacedEffectOnce);
    std::memset(bTimedSoundOnce, 0, sizeof bTimedSoundOnce);
  }
  // The loop ends as soon as the count reaches 0, so the count must equal the number of places
  // that are not -1. The loops for placed effects and sounds rely on the same rule.
  for (int i = 0; i < kAttachedEffects && iAttachedEffectCount > 0; ++i) {
    if (iAttachedEffect[i] == -1) continue;
    StopEffectLetFinish(iAttachedEffect[i], 0);
    iAttachedEffect[i] = -1;
    --iAttachedEffectCount;
  }
  for (int j = 0; j < kPlacedEffects && iPlacedEffectCount > 0; ++j) {
    if (iPlacedEffect[j] == -1 || (bPlacedEffectKeep[j] != 0 && !clear_marks)) continue;
    // An effect with no running time yet is cut off at once; one that has been running may finish.
    StopPlacedEffect(j, fPlacedEffectTime[j] <= kRunningEpsilon);
  }
  for (int k = 0; k < kTimedSounds && iTimedSoundCount > 0; ++k) {
    if (iTimedSound[k] == -1 || (bTimedSoundFollow[k] != 0 && !clear_marks)) continue;
    StopTimedSound(k);
  }
  // The kept sounds move down into the places freed below them.
  int free_place = 0;
  // With places 0 and 1 free and a sound in 2, that sound moves to 0. The entry number moves with
  // it, because UpdateTimedVoices finds a sound by it, and the count does not change.
  for (int k = 0; k < kTimedSounds; ++k) {
    if (iTimedSound[k] == -1) continue;
    while (free_place < k && iTimedSound[free_place] != -1) ++free_place;
    if (free_place >= k) continue;
    iTimedSound[free_place] = iTimedSound[k];
    bTimedSoundFollow[free_place] = bTimedSoundFollow[k];
    sTimedSoundEntry[free_place] = sTimedSoundEntry[k];
    iTimedSound[k] = -1;
    bTimedSoundFollow[k] = 0;
  }
}

void CCharacter::StopPlacedEffect(int j, bool now) {
  // A model effect's id names no particle effect: it is forgotten, never
  // handed to the particle stops.
  if (bPlacedModelEffect_[j] == 0) {
    if (now) {
      StopEffectNow(iPlacedEffect[j], 1);
    } else {
      StopEffectLetFinish(iPlacedEffect[j], 1);
    }
  }
  // The place must be in use when this is called, since the count is lowered without a test. Time
  // and flags are reset so the next effect in this place starts fresh.
  iPlacedEffect[j] = -1;
  fPlacedEffectTime[j] = 0.0f;
  bPlacedEffectKeep[j] = 0;
  bPlacedModelEffect_[j] = 0;
  --iPlacedEffectCount;
}

void CCharacter::StopTimedSound(int k) {
  // As with placed effects, the caller must pass a place that holds a sound, or the count would no
  // longer match the table.
  StopCueSlotNow(iTimedSound[k]);
  iTimedSound[k] = -1;
  bTimedSoundFollow[k] = 0;
  --iTimedSoundCount;
}

// ------------------------------------------------------------------ effects

bool CCharacter::PlaceTimedEffect(const void* entry, int* model, int* bone, Float4* position) {
  const int32_t attach = RecordWord(entry, 4);
  const uint32_t hash = static_cast<uint32_t>(RecordWord(entry, 5));
  *model = -1;
  *bone = -1;
  *position = position_;
  // An attach word of -1 uses the character's own position, with no model and no bone.
  if (attach == -1) return true;
  *model = attach >= 1 && attach <= 5 ? GetPartModelIndex(attach - 1) : GetBodyModelIndex();
  // A hash of 0 asks for no bone. Otherwise the chosen model is searched first and then the parts
  // in order, and the first part that has the bone replaces the model.
  if (hash != 0) {
    *bone = *model >= 0 ? FindBoneByHash(*model, hash) : -1;
    for (int p = 0; *bone < 0 && p < kMotionSetParts; ++p) {
      const int part = GetPartModelIndex(p);
      if (part < 0) continue;
      const int found = FindBoneByHash(part, hash);
      if (found >= 0) {
        *model = part;
        *bone = found;
      }
    }
    // A bone that was named but not found refuses the effect, rather than placing it somewhere
    // else.
    if (*bone < 0) return false;
  }
  // The character's world matrix supplies the position if no model was found.
  Matrix44 m = world_;
  if (*model >= 0) GetBoneWorldMatrix(&m, *model, *bone);
  *position = m.r[3];
  return true;
}

void CCharacter::StartPlacedEffect(int32_t j, const void* entry) {
  const int32_t end = RecordWord(entry, 2);
  const int32_t id = RecordWord(entry, 3);
  // Any other end code, including a plain frame, needs a handle so that the effect can be stopped
  // later.
  const bool keep = end != kEndOnce && end != kEndFireAndForget;
  if (end == kEndOnce && bPlacedEffectOnce[j] != 0) return;
  int model = -1, bone = -1;
  Float4 position{};
  // Leaves before the once-mark is set, so an entry that could not be placed may try again when
  // its frame is passed again.
  if (!PlaceTimedEffect(entry, &model, &bone, &position)) return;
  const Float4 scale{RecordFloat(entry, 13), RecordFloat(entry, 14), RecordFloat(entry, 15), 1.0f};
  const Float4 turn{RecordFloat(entry, 10) * kDegreesToRadians, RecordFloat(entry, 11) * kDegreesToRadians,
                    RecordFloat(entry, 12) * kDegreesToRadians, 0.0f};
  const int32_t variant = RecordWord(entry, 16);
  int handle = -1;
  bool model_effect = false;
  if (id >= kModelEffectBase) {
    const CharaEffectServices& fx = GetCharaEffectServices();
    if (!fx.has_model_effects()) return;
    ModelEffectRequest request;
    ClearModelEffectRequest(&request);
    request.pOwner = this;
    request.iEffectId = id - kModelEffectBase;
    request.iBone = bone;
    // Placed as a particle effect is: with the follow flag on the bone.
    if (model >= 0 && RecordWord(entry, 6) != 0) request.iModel = model;
    request.vPosition = position;
    request.vRotation = {rotation_.x + turn.x, rotation_.y + turn.y, rotation_.z + turn.z, rotation_.w};
    request.vScale = scale;
    GetEffectColour(id, variant, &request.vColour);
    fx.spawn_model_effect(&request, keep);
    // Only a held effect takes the result; for the others -1 makes the function return before a
    // place is filled.
    handle = keep ? request.iResult : -1;
    model_effect = true;
  } else {
    if (id < 0) return;
    EffectPlayRequest request;
    InitCastEffectRequest(&request, this);
    request.effect_id = id;
    // An end at or below 0, which takes in the negative end codes, asks for kind 1; an end frame
    // above 0 asks for kind 0.
    request.kind = Doubled(end) <= 0.0f ? 1 : 0;
    if (IsSlowMotionExempt(this) || IsInAction(3, 5)) request.follow_time_scale = 0;
    request.scale = scale;
    request.offset = {RecordFloat(entry, 7), RecordFloat(entry, 8), RecordFloat(entry, 9), request.offset.w};
    request.rotation_offset = {turn.x, turn.y, turn.z, request.rotation_offset.w};
    request.rotation = rotation_;
    // With the follow flag the effect is tied to the model and bone; without it, it gets the
    // position worked out at this moment and no link.
    if (model >= 0 && RecordWord(entry, 6) != 0) {
      request.model_entry = model;
      request.bone = bone;
    } else {
      request.position = position;
    }
    GetEffectColour(id, variant, &request.colour);
    handle = PlayEffect(request);
  }
  // The mark is set whether or not the effect could be played, so a failed start is not repeated
  // either.
  if (end == kEndOnce) bPlacedEffectOnce[j] = 1;
  // A place is filled only by a held effect with a valid handle. Otherwise it stays at -1 and the
  // count is untouched.
  if (!keep || handle < 0) return;
  iPlacedEffect[j] = handle;
  fPlacedEffectTime[j] = 0.0f;
  bPlacedEffectKeep[j] = end == kEndKeep ? 1 : 0;
  bPlacedModelEffect_[j] = model_effect ? 1 : 0;
  ++iPlacedEffectCount;
}

void CCharacter::UpdateTimedEffects() {  // 156
  const TimelineRecord* timeline = pCurTimeline;
  if (timeline == nullptr || timeline->iPresent == 0) return;
  // RunMainStep copies fMotionFrame to fPrevMotionFrame at its end, and UpdateMotion then moves
  // fMotionFrame on. Here the pair therefore spans the latest advance of the motion, and entries
  // are due when their frame falls in it.
  const float a = fPrevMotionFrame;
  const float b = fMotionFrame;
  const TimelineGates gates(timeline);

  const int32_t attached = Bounded(timeline->arrays[kAttachedArray].count, kAttachedEffects);
  // The entry number is also the place in the handle table, so an entry holds one effect at a
  // time. Sounds differ: they take a free place and store their entry number.
  for (int32_t i = 0; i < attached; ++i) {
    const void* entry = TimelineEntry(*timeline, kAttachedArray, i);
    if (entry == nullptr) break;
    // An entry that fails its gate or condition is skipped whole, so in that frame it is neither
    // started nor stopped.
    if (!gates.Holds(*this, RecordWord(entry, 0)) || !TestCondition(RecordWord(entry, 4))) continue;
    const int32_t end = RecordWord(entry, 2);
    const float end_frame = Doubled(end);
    if (iAttachedEffect[i] == -1) {
      if (!IsFramePassed(a, b, Doubled(RecordWord(entry, 1)))) continue;
      if (end == kEndOnce && bAttachedEffectOnce[i] != 0) continue;
      EffectPlayRequest request;
      InitCastEffectRequest(&request, this);
      request.effect_id = RecordWord(entry, 3);
      GetEffectColour(request.effect_id, 0, &request.colour);
      request.kind = end_frame <= 0.0f ? 1 : 0;
      const int handle = PlayEffect(request);
      if (end == kEndOnce) {
        // Once-only effects are marked but not held, so their place stays at -1 and the mark alone
        // prevents a second start.
        bAttachedEffectOnce[i] = 1;
      } else if (end != kEndFireAndForget && handle >= 0) {
        iAttachedEffect[i] = handle;
        ++iAttachedEffectCount;
      }
    } else if (IsFramePassed(a, b, end_frame + 1.0f) || (end < 0 && IsFramePassed(a, b, 0.0f))) {
      // A negative end holds the effect until the motion comes round to
      // frame 0 again.
      StopEffectLetFinish(iAttachedEffect[i], 0);
      iAttachedEffect[i] = -1;
      --iAttachedEffectCount;
    }
  }

  const int32_t placed = Bounded(timeline->arrays[kPlacedArray].count, kPlacedEffects);
  for (int32_t j = 0; j < placed; ++j) {
    const void* entry = TimelineEntry(*timeline, kPlacedArray, j);
    if (entry == nullptr) break;
    if (!gates.Holds(*this, RecordWord(entry, 0)) || !TestCondition(RecordWord(entry, 17))) continue;
    const int32_t end = RecordWord(entry, 2);
    if (iPlacedEffect[j] == -1) {
      if (IsFramePassed(a, b, Doubled(RecordWord(entry, 1)))) StartPlacedEffect(j, entry);
      // An effect is not tested for its end in the frame that starts it.
      continue;
    }
    // An end of 20 stops the effect when frame 41 is passed. A motion that jumped back (b below a)
    // stops it as well, unless its code is kEndKeep.
    if (end != kEndKeep && (IsFramePassed(a, b, Doubled(end) + 1.0f) || b < a)) {
      StopPlacedEffect(j, false);
      continue;
    }
    // Counts from the frame after the start; StopTimedEffects reads it to choose between cutting
    // off and letting finish.
    fPlacedEffectTime[j] += fStepTime;
  }
}

// --------------------------------------------------------- sounds, voices

const MotionSet* CCharacter::TimelineOwnerSet() const {
  // The owner is found by address: the set whose timeline array contains pCurTimeline. Cue numbers
  // have meaning only with the tables of that same set.
  const auto holds = [this](const MotionSet& set) {
    return pCurTimeline >= &set.timelines[0] && pCurTimeline < &set.timelines[0] + kMotionIdCount;
  };
  if (holds(motionSet)) return &motionSet;
  for (int k = 0; k < kExtraMotionSets; ++k) {
    if (holds(extraMotionSets[k])) return &extraMotionSets[k];
  }
  // Reached when the timeline lies in none of the sets; the result may be null, which
  // UpdateTimedVoices checks for.
  return pMotionSet;
}

bool CCharacter::PickTimedSound(const CueTables& tables, int32_t i, const CueNameEntry** picked,
                                int32_t* cue) {
  const TimelineRecord& timeline = *pCurTimeline;
  const CueSet* sets[4];
  const CueNameEntry* names[4];
  int set_count = 0, name_count = 0;
  for (int n = 0; n < 4; ++n) {
    // Those found are packed to the front, so with just numbers 1 and 3 present the draw is
    // between places 0 and 1 and can't hit a gap.
    if (const CueSet* s = GetVoiceCueSet(tables, timeline, i, n)) sets[set_count++] = s;
    if (const CueNameEntry* e = GetVoiceCueEntry(tables, timeline, i, n)) names[name_count++] = e;
  }
  const CueNameEntry* entry = nullptr;
  // Cue sets go before single names: if there is one, the names are ignored, and the ground under
  // the character picks the entry within the set.
  if (set_count > 0) {
    const CueSet& set = *sets[RandomBelow(set_count)];
    entry = GetCueSetEntry(tables, set, GetGroundMaterialIndex(position_, pFieldCtrl));
  } else if (name_count > 0) {
    entry = names[RandomBelow(name_count)];
  }
  if (entry == nullptr) return false;
  *picked = entry;
  *cue = GetCueIdA(tables, static_cast<int32_t>(entry - tables.pTableA));
  // An entry without a usable cue id counts as nothing picked, so no sound starts.
  return *cue >= 0;
}

void CCharacter::UpdateTimedVoices() {  // 157
  const TimelineRecord* timeline = pCurTimeline;
  // Leaving here also skips the voice follow-up at the end of the function.
  if (timeline == nullptr || iCurMotionId < 0 || timeline->iPresent == 0) return;
  const float a = fPrevMotionFrame;
  const float b = fMotionFrame;
  const MotionSet* set = TimelineOwnerSet();
  const TimelineGates gates(timeline);

  const int32_t sounds = timeline->arrays[kSoundArray].count;
  // A stopped motion plays only the sounds of its end frame, once.
  const bool paused_at_end = a == b && a == TimedBodyEndFrame(*this);
  for (int32_t i = 0; i < sounds; ++i) {
    const void* entry = TimelineEntry(*timeline, kSoundArray, i);
    if (entry == nullptr) break;
    if (!gates.Holds(*this, RecordWord(entry, 0)) || !TestCondition(RecordWord(entry, 10))) continue;
    // A motion standing still anywhere but at its end frame passes no frames, so its sounds are
    // neither started nor stopped.
    if (a == b && !paused_at_end) continue;
    const int32_t end = RecordWord(entry, 11);
    bool following = false;
    for (int k = 0; k < kTimedSounds; ++k) {
      // A follow sound still held for this entry keeps a looping motion from starting it a second
      // time.
      if (iTimedSound[k] != -1 && bTimedSoundFollow[k] != 0 && sTimedSoundEntry[k] == i) following = true;
    }
    const CueNameEntry* picked = nullptr;
    int32_t cue = -1;
    // The pick comes last in the test, so random numbers are drawn only for an entry that is due.
    if (!following && set != nullptr && IsFramePassed(a, b, Doubled(RecordWord(entry, 1))) &&
        PickTimedSound(set->cueTables, i, &picked, &cue)) {
      if (end == kEndOnce) {
        // The once-marks hold 16 entries; later once-only entries are not
        // played rather than marked outside the table.
        if (i < kTimedSounds && bTimedSoundOnce[i] == 0) {
          PlaySoundAt(cue, 0, &position_, nullptr);
          bTimedSoundOnce[i] = 1;
        }
      } else if (end == kEndFireAndForget) {
        PlaySoundAt(cue, 0, &position_, nullptr);
      } else if (iTimedSoundCount < kTimedSounds) {
        // The copy has one zeroed byte more than the stored name, so a name that fills its field
        // is still terminated.
        char name[sizeof picked->name + 1] = {};
        std::memcpy(name, picked->name, sizeof picked->name);
        const bool follow = end == kEndKeep;
        const int handle = PlayVoiceAt(name, follow ? 1 : 0, &position_, nullptr);
        // A failed start gives a negative handle and takes no place; otherwise the first free
        // place is used, and the count tested above makes sure there is one.
        for (int k = 0; handle >= 0 && k < kTimedSounds; ++k) {
          if (iTimedSound[k] != -1) continue;
          iTimedSound[k] = handle;
          bTimedSoundFollow[k] = follow ? 1 : 0;
          sTimedSoundEntry[k] = static_cast<int16_t>(i);
          ++iTimedSoundCount;
          break;
        }
      }
    }
    if (end != kEndFireAndForget && IsFramePassed(a, b, Doubled(end))) {
      for (int k = 0; k < kTimedSounds; ++k) {
        // No break here: sounds without the follow mark can overlap, so several places may hold
        // the same entry.
        if (iTimedSound[k] != -1 && sTimedSoundEntry[k] == i) StopTimedSound(k);
      }
    }
  }

  bool spoke = false;
  const int32_t kinds = timeline->arrays[kKindVoiceArray].count;
  for (int32_t i = 0; i < kinds; ++i) {
    const void* entry = TimelineEntry(*timeline, kKindVoiceArray, i);
    if (entry == nullptr) break;
    if (!gates.Holds(*this, RecordWord(entry, 0)) || !TestCondition(RecordWord(entry, 2))) continue;
    // Voice-by-kind frames are motion frames as stored.
    if (!IsFrameWithin(a, b, static_cast<float>(RecordWord(entry, 1)))) continue;
    // The loop goes on after a success, so several kinds may be tried in one frame; one success is
    // enough to silence the random voices below.
    if (PlayVoiceOfKind(RecordWord(entry, 4), RecordWord(entry, 3))) spoke = true;
  }

  const int32_t randoms = timeline->arrays[kRandomVoiceArray].count;
  for (int32_t i = 0; !spoke && set != nullptr && i < randoms; ++i) {
    const void* entry = TimelineEntry(*timeline, kRandomVoiceArray, i);
    if (entry == nullptr) break;
    if (!gates.Holds(*this, RecordWord(entry, 0)) || !TestCondition(RecordWord(entry, 2))) continue;
    if (!IsFrameWithin(a, b, Doubled(RecordWord(entry, 1)))) continue;
    int32_t voices[4];
    int count = 0;
    for (int n = 0; n < 4; ++n) {
      const CueNameEntry* named = GetTimelineCueEntryB(set->cueTables, *timeline, i, n);
      if (named == nullptr) continue;
      const int32_t voice = GetCueIdB(set->cueTables, static_cast<int32_t>(named - set->cueTables.pTableB));
      // Missing voices are left out, so the draw below is made among those that exist.
      if (voice != -1) voices[count++] = voice;
    }
    // The random draw is made only when there is a choice; a single voice is taken directly.
    if (count > 0) PlayVoiceVariant(voices[count >= 2 ? RandomBelow(count) : 0], RecordWord(entry, 3));
    // The first entry that is due ends the search, even if none of its voices could be found.
    break;
  }

  if (pVoiceSet != nullptr && iCurVoice != -1) {
    VoicePlacement placement;
    GetVoicePosition(&placement);
    // The current voice is moved along with the character; once Follow answers false, the voice is
    // forgotten and speaking ends.
    if (!pVoiceSet->Follow(&placement)) {
      iCurVoice = -1;
      StopSpeaking();
    }
  }
}
