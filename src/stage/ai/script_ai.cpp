#include "stage/ai/script_ai.h"

#include <algorithm>
#include <cstring>

#include "system/random.h"

namespace {

constexpr int kLevelBytes = kAiLevelWords * 4;
static_assert(kLevelBytes * kAiLevels == sizeof(AiRecord{}.params), "100 level records of 22 words");

}  // namespace

int GetAiEntryCount(const AiRecord& table) { return std::clamp(table.iEntryCount, 0, kAiEntryCapacity); }

AiLevelParams GetAiLevelParams(const AiRecord& table, int level) {
  AiLevelParams out;
  const int index = std::clamp(level, 1, kAiLevels) - 1;
  std::memcpy(out.p, table.params + index * kLevelBytes, sizeof out.p);
  return out;
}

int ThinkBandIndex(bool near_band, bool mid_band, bool far_band) {
  if (near_band) return 0;
  if (mid_band) return 1;
  if (far_band) return 2;
  return 3;
}

float GetThinkBaseTime(const AiLevelParams& params, int band_index, bool in_mode_two, bool in_reaction) {
  if (in_reaction) {
    return static_cast<float>(params.p[in_mode_two ? kAiThinkReactionModeTwo : kAiThinkReaction]);
  }
  const int b = std::clamp(band_index, 0, 3);
  return static_cast<float>(params.p[(in_mode_two ? kAiThinkBaseModeTwo : kAiThinkBase) + b]);
}

float NewThinkInterval(float base) { return 0.5f * GetGameRandom()->RangeFloat(0.9f * base, 1.1f * base); }

bool StanceHolds(int32_t stance, const ScriptSituation& s) {
  // A frozen character takes only the entries made for it.
  if (s.frozen) return stance == 8;
  switch (stance) {
    case 0:
      return !s.in_mode_two;
    case 1:
      return s.in_mode_two;
    case 2:
      return !s.in_mode_two && s.in_reaction;
    case 3:
      return s.in_mode_two && s.in_reaction;
    case 5:
      return !s.in_reaction;
    case 6:
      return s.in_reaction;
    default:
      return false;
  }
}

bool ConditionHolds(int32_t condition, const ScriptSituation& s) {
  switch (condition) {
    case 0:
      return true;
    case 1:
      return !s.target_above && !s.target_below;
    case 2:
      return s.target_above || s.target_below;
    case 3:
      return s.hp_percent >= 25.0f;
    case 4:
      return s.hp_percent >= 50.0f;
    case 5:
      return s.hp_percent >= 75.0f;
    case 6:
      return s.hp_full;
    case 7:
      return s.hp_percent < 75.0f;
    case 8:
      return s.hp_percent < 50.0f;
    case 9:
      return s.hp_percent < 25.0f;
    case 10:
      return s.recent_hits > 2;
    case 11:
      return s.recent_hits > 4;
    case 12:
      return s.recent_hits > 9;
    case 13:
      return s.target_attacking;
    case 14:
      return s.target_attacking && !(s.target_action_time > s.think_base);
    case 17:
      return s.in_escape_dash;
    case 18:
      return s.visible;
    case 19:
      return !s.visible;
    case 20:
      return s.time_on_field > 300.0f * static_cast<float>(s.frame_rate);
    default:
      return false;
  }
}

int16_t InitialUses(const AiEntry& entry) {
  return static_cast<int16_t>(static_cast<uint32_t>(entry.words[kAiUseLimit]) & 0xFFFFu);
}

bool HasUnlimitedUses(const AiEntry& entry) {
  return entry.words[kAiUseLimit] == -1 && entry.words[kAiUseLimit2] == -1;
}

void FillUseCounters(const AiRecord& table, AiUseCounters* uses) {
  uses->fill(0);
  const int count = GetAiEntryCount(table);
  for (int i = 0; i < count; ++i) (*uses)[i] = InitialUses(table.entries[i]);
}

bool EntryQualifies(const AiEntry& entry, int level, const ScriptSituation& s, int16_t uses) {
  const int32_t* w = entry.words;
  const int lv = std::max(level, 1);
  if (w[kAiLowestLevel] > lv || lv > w[kAiHighestLevel]) return false;
  if (w[kAiBandAllowed + std::clamp(s.band_index, 0, 3)] == 0) return false;
  if (!StanceHolds(w[kAiStance], s)) return false;
  for (int c = 0; c < 3; ++c) {
    if (!ConditionHolds(w[kAiCondition + c], s)) return false;
  }
  if (!HasUnlimitedUses(entry) && uses < 1) return false;
  // A weight below -1 would spoil the sum the pick divides by: as 0.
  if (w[kAiWeight] == 0 || w[kAiWeight] < -1) return false;
  if (w[kAiActionType] == kAiStep) return s.can_step;
  if (w[kAiActionType] == kAiEscape) return s.can_escape;
  return true;
}

int PickWeightedEntry(const AiRecord& table, int level, const ScriptSituation& s, const AiUseCounters& uses) {
  int candidates[kScriptCandidates];
  int candidate_count = 0;
  // 32 weights of up to 2^31 - 1 overflow 32 bits.
  int64_t sum = 0;
  const int count = GetAiEntryCount(table);
  for (int i = 0; i < count; ++i) {
    const AiEntry& entry = table.entries[i];
    if (!EntryQualifies(entry, level, s, uses[i])) continue;
    if (entry.words[kAiWeight] == -1) return i;
    if (candidate_count == kScriptCandidates) continue;
    candidates[candidate_count++] = i;
    sum += entry.words[kAiWeight];
  }
  if (candidate_count == 0) return -1;
  int64_t r = GetGameRandom()->NextPositive() % sum;
  for (int c = 0; c < candidate_count; ++c) {
    r -= table.entries[candidates[c]].words[kAiWeight];
    if (r < 0) return candidates[c];
  }
  return candidates[candidate_count - 1];
}
