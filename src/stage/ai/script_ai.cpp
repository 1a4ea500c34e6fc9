/*
 * Runs a computer-controlled character from a table of weighted action entries. Update selects a
 * target and advances the timers; once the think timer reaches the interval it draws a new
 * interval, refreshes perception and calls Decide. When the current action has ended, ChooseAction
 * tries an escape roll, then the chained next entry, then a weighted pick, and StartAction carries
 * out the entry and records it. That record drives the next end test and chain. Without a table
 * the brain still selects targets and calls Act, but makes no decision.
 */
#include "stage/ai/script_ai.h"

#include <algorithm>
#include <cstring>

#include "chara/character/character.h"
#include "stage/ai/brain_chara.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

// 22 words of 4 bytes make 88 bytes a record, so 100 records take 8800. The assertion ties that to
// the size of params, which keeps a clamped level inside the array.
constexpr int kLevelBytes = kAiLevelWords * 4;
static_assert(kLevelBytes * kAiLevels == sizeof(AiRecord{}.params), "100 level records of 22 words");

// Status bits under which the character is frozen: only stance 8 holds and
// chains are not followed.
constexpr int kFrozenBitA = 2;
constexpr int kFrozenBitB = 3;
// An escape is rolled at most this often, and only this long after a hit.
constexpr float kEscapeRollGap = 60.0f;
constexpr float kEscapeHitGap = 10.0f;
// The attack-state kind of the strong attack entry (attack kind 22).
constexpr int kStrongAttackKind = 13;

}  // namespace

// The loops over entries use this clamp instead of the raw count. Its ceiling of 50 also keeps
// entry indexes inside the 128 use counters.
int GetAiEntryCount(const AiRecord& table) { return std::clamp(table.iEntryCount, 0, kAiEntryCapacity); }

// Levels count from 1: level 3 starts at byte 176, while level 0 reads the record of level 1 and
// level 250 that of level 100.
const uint8_t* GetAiLevelRecord(const AiRecord& table, int level) {
  return table.params + (std::clamp(level, 1, kAiLevels) - 1) * kLevelBytes;
}

AiLevelParams GetAiLevelParams(const AiRecord& table, int level) {
  AiLevelParams out;
  // Copied because params is an array of bytes; reading it through an int32_t pointer would depend
  // on alignment and break aliasing rules.
  std::memcpy(out.p, GetAiLevelRecord(table, level), sizeof out.p);
  return out;
}

// The order decides when several flags are set: near wins over mid, and mid over far.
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
  // The clamp keeps a band from running into the neighbouring words. Band 2 reads word 12, or word
  // 16 in mode two; word 18 already belongs to the reaction times.
  const int b = std::clamp(band_index, 0, 3);
  return static_cast<float>(params.p[(in_mode_two ? kAiThinkBaseModeTwo : kAiThinkBase) + b]);
}

// A base of 60 draws from 54 to 66 and gives an interval of 27 to 33.
float NewThinkInterval(float base) { return 0.5f * GetGameRandom()->RangeFloat(0.9f * base, 1.1f * base); }

// Stance 8 has no case in the switch, so it fails while the character is not frozen. Values 4, 7
// and unknown ones fail too, which keeps their entries out of the pick.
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

// Conditions 3 and 9, 4 and 8, 5 and 7 are exact opposites: at 25 percent, 3 holds and 9 does not.
// A number without a case fails, and so rules out its entry.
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
      // At a frame rate of 60 the limit is 18000, and the time must exceed it.
      return s.time_on_field > 300.0f * static_cast<float>(s.frame_rate);
    default:
      return false;
  }
}

// A limit of 3 gives 3 uses. A limit of -1 gives -1, which fails the test for at least one use, so
// such an entry depends on HasUnlimitedUses to qualify.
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
  // Low levels are raised to 1, but high ones are not cut here: level 120 needs an entry whose
  // highest level is at least 120, although its parameters come from record 100.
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
  // These two types also need the character to be able to start the action now; the other types
  // qualify without such a test.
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
    // A forced entry wins at once, even over candidates already gathered, and uses no random
    // number. Among several forced entries the first in the table is taken.
    if (entry.words[kAiWeight] == -1) return i;
    // The scan goes on with a full list because a later forced entry must still be found.
    if (candidate_count == kScriptCandidates) continue;
    candidates[candidate_count++] = i;
    sum += entry.words[kAiWeight];
  }
  // This return also protects the remainder below from a zero divisor; each candidate adds at
  // least 1 to the sum.
  if (candidate_count == 0) return -1;
  int64_t r = GetGameRandom()->NextPositive() % sum;
  // Walks the weights until the draw is used up. With weights 30, 50 and 20 and a draw of 65, 30
  // leaves 35 and 50 leaves -15, so the second candidate is picked.
  for (int c = 0; c < candidate_count; ++c) {
    r -= table.entries[candidates[c]].words[kAiWeight];
    if (r < 0) return candidates[c];
  }
  return candidates[candidate_count - 1];
}

// ---------------------------------------------------------------- brain

CScriptAI::CScriptAI() { CScriptAI::Reset(); }

CScriptAI::~CScriptAI() = default;

void CScriptAI::Reset() {
  CBrainAI::Reset();
  pTable = nullptr;
  fThinkTimer = 0.0f;
  fThinkInterval = 0.0f;
  fMoveTimer = 0.0f;
  uses.fill(0);
  // An entry of the table just forgotten must not be followed.
  pCurrentEntry = nullptr;
  iCurrentIndex = 0;
}

void CScriptAI::ClearState() {
  CBrainAI::ClearState();
  fThinkTimer = 0.0f;
  fThinkInterval = 0.0f;
  fMoveTimer = 0.0f;
  pCurrentEntry = nullptr;
  iCurrentIndex = 0;
  // The table stays bound here, unlike in Reset, so its limited entries get their starting uses
  // back.
  if (pTable != nullptr) FillUseCounters(*pTable, &uses);
}

void CScriptAI::SetActionTable(const AiRecord* table, int level, bool lock_on_near) {
  pTable = table;
  iLevel = level;
  if (table == nullptr) return;
  FillUseCounters(*table, &uses);
  const float near_limit = static_cast<float>(table->head[0]);
  const float mid_limit = static_cast<float>(table->head[1]);
  const float far_limit = static_cast<float>(table->head[2]);
  // Only three limits come from the table; a far limit of 900 makes the last two 1800 and 100900.
  SetBandLimits(near_limit, mid_limit, far_limit, 2.0f * far_limit, far_limit + 100000.0f);
  fThinkTimer = 0.0f;
  // The table and level must already be stored, because CurrentThinkBase reads both.
  fThinkInterval = NewThinkInterval(CurrentThinkBase());
  SetLockRange(lock_on_near ? near_limit : mid_limit);
}

int16_t CScriptAI::GetUsesLeft(int index) const {
  return index >= 0 && index < kScriptUseCounters ? uses[index] : 0;
}

float CScriptAI::CurrentThinkBase() const {
  if (pTable == nullptr) return 0.0f;
  const int b = ThinkBandIndex(HasFlags(kNearBand), HasFlags(kMidBand), HasFlags(kFarBand));
  return GetThinkBaseTime(GetAiLevelParams(*pTable, iLevel), b, HasFlags(kInModeTwo), HasFlags(kInReaction));
}

void CScriptAI::Update(float dt) {
  if (bActive == 0 || pCharacter == nullptr) return;
  if (pCharacter->IgnoresSlowMotion() || pCharacter->IsSwitchedOut()) return;
  SelectTarget(dt);
  if (pTable != nullptr) {
    // The think and escape timers count up, the move timer down. While the current entry is
    // chained the think timer gains four times dt in all, so an interval of 30 passes in 7.5.
    fThinkTimer += dt;
    fMoveTimer -= dt;
    fEscapeTimer += dt;
    // A chain runs on faster.
    if (pCurrentEntry != nullptr && pCurrentEntry->words[kAiChain] != 0) fThinkTimer += 3.0f * dt;
    if (fThinkTimer >= fThinkInterval) {
      // Subtracting keeps the overshoot: a timer of 32 against an interval of 30 starts the next
      // wait at 2. At most one decision is made per update.
      fThinkTimer -= fThinkInterval;
      // Drawn before Perceive, so the base follows the flags of the previous perception. It must
      // also precede Decide, since StartAction may use the new interval as a move time.
      fThinkInterval = NewThinkInterval(CurrentThinkBase());
      Perceive();
      Decide();
    }
  }
  Act();
}

void CScriptAI::Decide() {
  if (HasActionEnded()) ChooseAction();
}

bool CScriptAI::HasActionEnded() {
  CCharacter* c = pCharacter;
  if (c == nullptr || pCurrentEntry == nullptr) return true;
  // Idling or a hit reaction ends any action, whatever its type or remaining move time.
  if (c->IsInAction(brain_chara::kIdleAction, -1) || HasFlags(kInReaction)) return true;
  switch (pCurrentEntry->words[kAiActionType]) {
    case kAiKeepNear:
    case kAiKeepMid:
    case kAiKeepFar:
    case kAiKeepOuter:
    case kAiRest:
      return fMoveTimer <= 0.0f;
    case kAiAttack:
      // An attack also counts as ended once it can be cancelled, which lets the next entry follow
      // before the animation is over.
      return !c->IsInAction(brain_chara::kAttackAction, -1) || brain_chara::IsAttackCancelable(c);
    case kAiStep:
      return !c->IsInAction(brain_chara::kDashAction, 0) && !c->IsInAction(brain_chara::kDashAction, 1);
    case kAiEscape:
      return !c->IsInAction(brain_chara::kQuickDashAction, -1);
    default:
      return true;
  }
}

void CScriptAI::ChooseAction() {
  CCharacter* c = pCharacter;
  if (pTable == nullptr || c == nullptr) return;
  if (HasFlags(kCanEscape) && fEscapeTimer > kEscapeRollGap && !IsCharacterDead(c) &&
      brain_chara::GetTimeSinceHit(c) > kEscapeHitGap) {
    // Restarted before the roll, so a failed roll also has to wait out the gap. A chance of 30
    // passes for remainders 0 to 29.
    fEscapeTimer = 0.0f;
    const AiLevelParams params = GetAiLevelParams(*pTable, iLevel);
    if (GetGameRandom()->NextPositive() % 100 < params.p[kAiEscapeChance]) {
      // With no current entry, the next decision cannot follow a chain from the action that the
      // escape replaced. This escape costs no entry a use.
      pCurrentEntry = nullptr;
      StartEscape();
      return;
    }
  }
  int index = -1;
  const bool frozen = c->TestStatus(kFrozenBitA) || c->TestStatus(kFrozenBitB);
  // The chained entry is taken without EntryQualifies, so its level, band, conditions and uses are
  // not tested. The last entry has no successor and falls through to the weighted pick.
  if (pCurrentEntry != nullptr && pCurrentEntry->words[kAiChain] != 0 && !frozen &&
      iCurrentIndex + 1 < GetAiEntryCount(*pTable)) {
    index = iCurrentIndex + 1;
  }
  if (index < 0) index = PickWeightedAction();
  if (index >= 0) StartAction(index);
}

ScriptSituation CScriptAI::GatherSituation() const {
  CCharacter* c = pCharacter;
  ScriptSituation s;
  s.band_index = ThinkBandIndex(HasFlags(kNearBand), HasFlags(kMidBand), HasFlags(kFarBand));
  s.target_above = HasFlags(kTargetAbove);
  s.target_below = HasFlags(kTargetBelow);
  s.in_mode_two = HasFlags(kInModeTwo);
  s.in_reaction = HasFlags(kInReaction);
  s.think_base = CurrentThinkBase();
  s.frame_rate = GetTargetFrameRate();
  if (pTargetCharacter != nullptr) {
    s.target_attacking = pTargetCharacter->IsInAction(brain_chara::kAttackAction, -1);
    s.target_action_time = brain_chara::GetActionTime(pTargetCharacter);
  }
  // Without a character the defaults of ScriptSituation stand, such as full health and both
  // actions allowed.
  if (c == nullptr) return s;
  s.frozen = c->TestStatus(kFrozenBitA) || c->TestStatus(kFrozenBitB);
  s.hp_percent = c->GetHpPercent();
  s.hp_full = c->IsHpFull();
  s.recent_hits = brain_chara::GetRecentHitCount(c);
  s.in_escape_dash = c->IsInAction(brain_chara::kQuickDashAction, -1);
  s.visible = c->IsVisible();
  s.time_on_field = brain_chara::GetTimeOnField(c);
  s.can_step = c->CanStartAction(brain_chara::kDashAction, -1);
  s.can_escape = c->CanStartAction(brain_chara::kQuickDashAction, -1);
  return s;
}

int CScriptAI::PickWeightedAction() {
  if (pTable == nullptr) return -1;
  return PickWeightedEntry(*pTable, iLevel, GatherSituation(), uses);
}

void CScriptAI::StartAction(int index) {
  if (pTable == nullptr || index < 0 || index >= GetAiEntryCount(*pTable)) return;
  const AiEntry& entry = pTable->entries[index];
  const int32_t param = entry.words[kAiActionParam];
  // A parameter of -1 makes a move or rest last one think interval, so it runs out at about the
  // time of the next decision.
  const float move_time = param == -1 ? fThinkInterval : static_cast<float>(param);
  switch (entry.words[kAiActionType]) {
    case kAiKeepNear:
    case kAiKeepMid:
    case kAiKeepFar:
    case kAiKeepOuter:
      fMoveTimer = move_time;
      // The action types 0 to 3 serve as offsets, so the four range states must follow
      // kStateRangeNear in the same order as the types.
      EnterRangeState(kStateRangeNear + entry.words[kAiActionType]);
      break;
    case kAiRest:
      fMoveTimer = move_time;
      EnterRest();
      break;
    case kAiStrongAttack:
      StartAttackState(kStrongAttackKind, GetAiLevelRecord(*pTable, iLevel));
      break;
    case kAiAttack:
      StartAttackState(param, GetAiLevelRecord(*pTable, iLevel));
      break;
    case kAiStep:
      EnterStep(param);
      break;
    case kAiEscape:
      StartEscape();
      break;
    default:
      break;
  }
  // Chained and unlimited entries are counted down too; for unlimited ones EntryQualifies ignores
  // the counter.
  uses[index] = static_cast<int16_t>(uses[index] - 1);
  // Points into the bound table, which this class does not own, so the table must outlive its use
  // here.
  pCurrentEntry = &entry;
  iCurrentIndex = index;
}
