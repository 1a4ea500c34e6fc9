/*
 * Drives one character each update: it picks and measures a target, turns distance and height into
 * a band and flags, calls Decide, and then runs the handler of the current state. The Enter and
 * Start methods set that state with its goal or duration; a handler that returns true sends the
 * brain back to a rest of random length. The target vectors, band and flags are members shared by
 * these steps, so Update has to keep their order. Attack and combo choices are percent rolls
 * against words of the level record given to StartAttackState.
 */
#include "stage/ai/brain_ai.h"

#include <cmath>
#include <cstring>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "stage/ai/brain_chara.h"
#include "stage/ai/enemy_manager.h"
#include "stage/party/player_manager.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

constexpr float kPi = 3.14159265f;

// The attack kind each fixed attack-state kind 1..16 asks for.
constexpr int kFixedAttacks[16] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 17, 18, 19};

// Parameter words of the level record.
constexpr int kComboChance = 0;
constexpr int kChainComboChance = 1;
constexpr int kNormalThreshold = 2;
constexpr int kFollowUpThreshold = 3;
constexpr int kPairChanceA = 4;
constexpr int kPairChanceB = 5;
// Bands 0..3 read words 6..9. The same word gates the attack pair 12 and 13 and the roll for
// bComboInput.
constexpr int kBandChance = 6;  // + band

// A follow-up window without an end runs to here.
constexpr float kOpenWindowEnd = 16777216.0f;
// A dash along the facing repeats only this near (x plus z) to the last
// random dash.
constexpr float kDashRepeatReach = 30.0f;
// A range state that has not moved a reference speed after this long
// dashes.
constexpr float kStuckTime = 5.0f;
// The bits of an attack-table row's first word that mark a chained row.
constexpr int32_t kChainRowBits = 0x1FFF;

CCharacter* DefaultNearestEnemy(const Float4& position) {
  EnemyManager* manager = EnemyManager::GetCurrent();
  return manager != nullptr ? manager->FindNearest(position) : nullptr;
}

constexpr BrainTargetSources kDefaultSources{
    .nearest_enemy = &DefaultNearestEnemy,
    .lead_character = &PlayerManager::GetLeadCharacterBase,
};
// Shared by all brains. Both pointers stay non-null because SetBrainTargetSources starts from the
// defaults and skips null members, so SelectTarget calls them without a test.
BrainTargetSources g_sources = kDefaultSources;

// Gives 0..n-1, so Roll(100) < p holds for p of 100 values: for none at 0, for all at 100. n must
// not be 0.
int32_t Roll(int32_t n) { return GetGameRandom()->NextPositive() % n; }

bool IsLeadSeekingKind(int kind) { return kind == 1 || (kind >= 6 && kind <= 9); }

// The row HasAttack named lies in the current attack group and chains on.
bool IsChainRow(const CCharacter* c, int32_t group, int32_t row) {
  if (c->pAttackTable == nullptr || c->pCurAttackCell == nullptr) return false;
  if (group < 0 || group >= kAttackGroups || row < 0 || row >= kAttackRows) return false;
  if (group != c->pCurAttackCell->iGroup) return false;
  // Any of the low 13 bits is enough: 0x0004 counts as chained, 0x2000 does not.
  return (c->pAttackTable->cells[group][row][0].words[0] & kChainRowBits) != 0;
}

}  // namespace

void SetBrainTargetSources(const BrainTargetSources* sources) {
  g_sources = kDefaultSources;
  if (sources == nullptr) return;
  if (sources->nearest_enemy != nullptr) g_sources.nearest_enemy = sources->nearest_enemy;
  if (sources->lead_character != nullptr) g_sources.lead_character = sources->lead_character;
}

const BrainTargetSources& GetBrainTargetSources() { return g_sources; }

CBrainAI::CBrainAI() { CBrainAI::Reset(); }

CBrainAI::~CBrainAI() = default;

void CBrainAI::Reset() {
  CBrainBase::Reset();
  bActive = 1;
  iState = kStateRest;
  iPrevState = 0;
  fStateTimer = 0.0f;
  fStateDuration = 0.0f;
  iSubMode = kApproach;
  vStepDirection = {};
  pAttackParams = nullptr;
  bComboContinue = 0;
  bComboInput = 0;
  pTarget = nullptr;
  pTargetCharacter = nullptr;
  fTargetHoldTime = 0.0f;
  vTargetPosition = {};
  vToTarget = {};
  vTargetDirection = {};
  fHorizontalDistance = 0.0f;
  uFlags = 0;
  iBand = 0;
  for (int i = 0; i < kBandLimits; ++i) fBandLimits[i] = kDefaultLimits[i];
  fLockRange = 0.0f;
  fGoalDistance = 0.0f;
  vStateStart = {};
  vLastDash = {};
  iRestPick = 0;
}

// Returns to rest but keeps the target, band limits and attack record. Setting iPrevState too
// stops Act from seeing a state change, so the timer is zeroed here.
void CBrainAI::ClearState() {
  iState = kStateRest;
  iPrevState = kStateRest;
  uFlags = 0;
  iBand = 0;
  fStateTimer = 0.0f;
  fTargetHoldTime = 0.0f;
  fStateDuration = 0.0f;
}

// The limits must rise from near to outer, since Perceive takes the first one above the distance.
// With near 10 and mid 5 the mid band could not be reached.
void CBrainAI::SetBandLimits(float near_limit, float mid_limit, float far_limit, float outer_limit,
                             float perception_limit) {
  fBandLimits[kNearLimit] = near_limit;
  fBandLimits[kMidLimit] = mid_limit;
  fBandLimits[kFarLimit] = far_limit;
  fBandLimits[kOuterLimit] = outer_limit;
  fBandLimits[kPerceptionLimit] = perception_limit;
}

int32_t CBrainAI::Param(int i) const {
  // A missing record or an index out of range reads as 0, which makes a chance roll fail every
  // time.
  if (pAttackParams == nullptr || i < 0 || i >= kLevelParams) return 0;
  return RecordWord(pAttackParams, i);
}

void CBrainAI::Update(float dt) {
  // The handlers use pCharacter without a test of their own and rely on this one.
  if (bActive == 0 || pCharacter == nullptr) return;
  if (pCharacter->IgnoresSlowMotion() || pCharacter->IsSwitchedOut()) return;
  SelectTarget(dt);
  Perceive();
  Decide();
  Act();
}

void CBrainAI::SelectTarget(float dt) {
  CCast* candidate = nullptr;
  CCharacter* candidate_character = nullptr;
  // A target is kept while its hold time lasts; one of kind kCharacterKindLimit or above is given
  // up at once.
  if (pTarget != nullptr && fTargetHoldTime < kTargetHoldTime && pTarget->GetKind() < kCharacterKindLimit) {
    candidate = pTarget;
    candidate_character = pTargetCharacter;
  } else {
    const int kind = pCharacter->GetKind();
    // Kind 0 goes for the nearest enemy, kinds 1 and 6..9 for the lead character; other kinds find
    // no new target.
    if (kind == 0) {
      candidate_character = g_sources.nearest_enemy(pCharacter->PositionRef());
    } else if (IsLeadSeekingKind(kind)) {
      candidate_character = g_sources.lead_character();
    }
    candidate = candidate_character;
  }
  fTargetHoldTime += dt;
  if (candidate_character != nullptr && IsCharacterDead(candidate_character)) {
    candidate = nullptr;
    candidate_character = nullptr;
  }
  // With no target this block is skipped, and the last position, direction and distance stay as
  // they were.
  if (candidate != nullptr) {
    if (candidate != pTarget) {
      if (pTarget != nullptr) fTargetHoldTime = 0.0f;
      pTarget = candidate;
    }
    vTargetPosition = candidate->PositionRef();
    SubtractVectors(&vToTarget, &vTargetPosition, &pCharacter->PositionRef());
    NormalizeVector3(&vTargetDirection, &vToTarget);
    // Height is left out: an offset of (3, 10, 4) gives 5. The direction above does include it.
    fHorizontalDistance = std::sqrt(vToTarget.x * vToTarget.x + vToTarget.z * vToTarget.z);
  }
  pTarget = candidate;
  pTargetCharacter = candidate_character;
}

void CBrainAI::Perceive() {
  uFlags = 0;
  const float d = fHorizontalDistance;
  if (d < fBandLimits[kNearLimit]) {
    uFlags |= kNearBand;
    iBand = 0;
  } else if (d < fBandLimits[kMidLimit]) {
    uFlags |= kMidBand;
    iBand = 1;
  } else if (d < fBandLimits[kFarLimit]) {
    uFlags |= kFarBand;
    iBand = 2;
  } else if (d < fBandLimits[kOuterLimit]) {
    // Band 3 sets no flag, and at or past the outer limit iBand keeps its earlier value.
    iBand = 3;
  }
  const float half_height = 0.5f * pCharacter->GetHeight();
  if (vToTarget.y > half_height) {
    uFlags |= kTargetAbove;
  } else if (vToTarget.y < -half_height) {
    uFlags |= kTargetBelow;
  }
  if (pCharacter->IsInMode(brain_chara::kModeTwo)) uFlags |= kInModeTwo;
  if (pCharacter->IsInAction(brain_chara::kReactionAction, -1)) {
    uFlags |= kInReaction;
    if (pCharacter->CanStartAction(brain_chara::kQuickDashAction, -1)) uFlags |= kCanEscape;
  }
}

void CBrainAI::Act() {
  CCharacter* c = pCharacter;
  if (pTarget != nullptr) {
    if (fLockRange > fHorizontalDistance && pTarget->GetKind() < kCharacterKindLimit) {
      if (!brain_chara::HasTarget(c) && pTargetCharacter != nullptr) c->SetTarget(pTargetCharacter);
    } else if (brain_chara::HasTarget(c)) {
      c->ClearTarget();
    }
  }
  // The timer restarts on a change of state; entering the same state again lets it run on. A state
  // set by a handler below is noticed here on the next call.
  if (iState != iPrevState) {
    fStateTimer = 0.0f;
    iPrevState = iState;
  }
  bool done = false;
  switch (iState) {
    case kStateRest:
      done = RunRest();
      break;
    case kStateWait:
      done = RunWait();
      break;
    case kStateRangeTouch:
    case kStateRangeNear:
    case kStateRangeMid:
    case kStateRangeFar:
    case kStateRangeOuter:
      done = RunRange();
      break;
    case kStateAttack:
      done = RunAttack();
      break;
    case kStateStep:
      done = RunStep();
      break;
    case kStateEscape:
      done = RunEscape();
      break;
    default:
      break;
  }
  if (done) EnterRest();
  // State time follows the scaled frame time, unlike the target hold, which counts the dt given to
  // Update.
  fStateTimer += GetScaledFrameTime();
}

// ------------------------------------------------------------- entries

void CBrainAI::EnterRest() {
  iState = kStateRest;
  fStateDuration = GetGameRandom()->RangeFloat(0.0f, kRestMax);
}

void CBrainAI::EnterWait() {
  iState = kStateWait;
  fStateDuration = GetGameRandom()->RangeFloat(kWaitMin, kWaitMax);
}

void CBrainAI::EnterRangeState(int kind) {
  // The goal is a + b * r, with r from 0 to just under 1. For the mid state with limits 10 and 20,
  // a is 20 and b is -10, so r = 0.5 gives 15.
  float a = 0.0f;
  float b = 0.0f;
  const float* l = fBandLimits;
  switch (kind) {
    case kStateRangeTouch:
      a = 10.0f;
      break;
    case kStateRangeNear:
      a = l[kNearLimit];
      b = -l[kNearLimit] / 3.0f;
      break;
    case kStateRangeMid:
      a = l[kMidLimit];
      b = l[kNearLimit] - l[kMidLimit];
      break;
    case kStateRangeFar:
      a = l[kFarLimit];
      b = l[kMidLimit] - l[kFarLimit];
      break;
    case kStateRangeOuter:
      a = l[kOuterLimit];
      b = l[kFarLimit] - l[kOuterLimit];
      break;
    default:
      return;
  }
  const int32_t r = GetGameRandom()->NextPositive() & 0xFFFF;
  fGoalDistance = a + b * (static_cast<float>(r) / 65536.0f);
  iSubMode = fHorizontalDistance > fGoalDistance ? kApproach : kWithdraw;
  // RunRange measures from this point whether the character is stuck. The test needs the old
  // iState, so it must stand before the assignment; entering the same kind again keeps the first
  // start point.
  if (kind != iState && pCharacter != nullptr) vStateStart = pCharacter->PositionRef();
  iState = kind;
}

void CBrainAI::StartAttackState(int kind, const void* params) {
  if (pTarget == nullptr) return;
  iState = kStateAttack;
  // Stored before ChooseAttack and RollCombo, which read it through Param. Only the pointer is
  // kept, so the record must outlive the attack.
  pAttackParams = params;
  if (pCharacter != nullptr) {
    // Kind 13 reads index 12 and asks for attack 22. Kinds outside 0..16 ask for none but still
    // enter the state.
    if (kind >= 1 && kind <= 16) {
      pCharacter->Attack(kFixedAttacks[kind - 1]);
    } else if (kind == 0) {
      ChooseAttack(false);
    }
  }
  RollCombo();
}

void CBrainAI::EnterStep(int direction_kind) {
  if (pCharacter == nullptr) return;
  const float yaw = pCharacter->RotationRef().y;
  float a = yaw;
  // Kinds 1, 2 and 3 turn the facing by a quarter, a half and three quarters; 4 takes a random
  // whole degree, and 5 ends up with no direction.
  switch (direction_kind) {
    case 1:
      a = yaw + 0.5f * kPi;
      break;
    case 2:
      a = yaw + kPi;
      break;
    case 3:
      a = yaw + 1.5f * kPi;
      break;
    case 4:
      a = static_cast<float>(Roll(360)) * 2.0f * kPi / 360.0f;
      break;
    default:
      break;
  }
  if (direction_kind == 5) {
    vStepDirection = {};
  } else {
    vStepDirection = Float4{std::sin(a), 0.0f, std::cos(a), 0.0f};
  }
  brain_chara::Dash(pCharacter);
  iState = kStateStep;
}

void CBrainAI::StartEscape() {
  if (pCharacter != nullptr) brain_chara::Dash(pCharacter);
  iState = kStateEscape;
}

// ------------------------------------------------------------ handlers

bool CBrainAI::RunRest() {
  // From band 2 on the rest has no end of its own; a new state has to be set from outside this
  // handler.
  if (iBand >= 2) return false;
  if (!(fStateTimer > fStateDuration)) {
    pCharacter->TurnToward(vTargetDirection);
    return false;
  }
  // A weighted pick: each weight that does not cover the roll is taken off it. With weights
  // starting 20 and 30, a roll of 35 leaves 15, which 30 covers, so the pick is 1.
  int32_t r = Roll(100);
  iRestPick = 0;
  for (int i = 0; i < 6; ++i) {
    if (kRestWeights[i] > r) {
      iRestPick = i;
      break;
    }
    r -= kRestWeights[i];
  }
  EnterWait();
  return false;
}

// When the wait is over Act starts a rest, and RunRest ends in a wait, so the two alternate until
// another state is set.
bool CBrainAI::RunWait() { return fStateTimer > fStateDuration; }

bool CBrainAI::RunRange() {
  CCharacter* c = pCharacter;
  if (c->IsInAction(brain_chara::kAttackAction, -1)) {
    // Time spent attacking must not count toward kStuckTime.
    fStateTimer = 0.0f;
    return false;
  }
  Float4 move = vTargetDirection;
  // A withdrawing character is done once farther away than the goal, an approaching one once
  // nearer.
  if (iSubMode == kWithdraw) {
    if (fHorizontalDistance > fGoalDistance) return true;
    move = Float4{-move.x, -move.y, -move.z, -move.w};
  } else if (fGoalDistance > fHorizontalDistance) {
    return true;
  }
  const bool above = HasFlags(kTargetAbove);
  const bool below = HasFlags(kTargetBelow);
  const bool dash_late =
      c->IsInAction(brain_chara::kDashAction, 3) || c->IsInAction(brain_chara::kDashAction, 6);
  if (above && dash_late) brain_chara::Dash(c);
  const Float4& p = c->PositionRef();
  // A height difference gives a dash on about one update in 30, and its place is remembered for
  // the repeat check below.
  if ((above || below) && Roll(30) == 0) {
    brain_chara::Dash(c);
    vLastDash = p;
  } else if (below &&
             (c->IsInAction(brain_chara::kDashAction, 2) || c->IsInAction(brain_chara::kDashAction, 3))) {
    brain_chara::Dash(c);
  } else if (dash_late) {
    if (std::fabs(p.x - vLastDash.x) + std::fabs(p.z - vLastDash.z) < kDashRepeatReach) brain_chara::Dash(c);
  } else if (fStateTimer >= kStuckTime) {
    const float dx = p.x - vStateStart.x;
    const float dy = p.y - vStateStart.y;
    const float dz = p.z - vStateStart.z;
    const float speed = brain_chara::GetReferenceSpeed(c);
    if (dx * dx + dy * dy + dz * dz < speed * speed) brain_chara::Dash(c);
  }
  c->Move(move);
  if (iBand >= 2) brain_chara::Jump(c);
  return false;
}

bool CBrainAI::RunAttack() {
  CCharacter* c = pCharacter;
  if (pTargetCharacter != nullptr) c->SetTarget(pTargetCharacter);
  const auto* record = static_cast<const AttackRecord*>(c->GetActionData());
  if (!c->IsInAction(brain_chara::kAttackAction, -1) || record == nullptr) return true;
  const CountedRef& entries = record->arrays[brain_chara::kFollowUpPair];
  for (int32_t i = 0; i < entries.count; ++i) {
    if (brain_chara::GetQueuedFollowUp(c) != -1 || bComboContinue == 0) break;
    const void* entry = GetArrayRecord(entries, kAttackPairBytes[brain_chara::kFollowUpPair], i);
    if (entry == nullptr) break;
    if (!brain_chara::RunActionTimeline(c, entry)) continue;
    const int32_t end_word = RecordWord(entry, brain_chara::kFollowUpEnd);
    // The words count in steps of two motion frames: a start of 10 opens the window at frame 20. A
    // negative end leaves it open.
    const float start = 2.0f * static_cast<float>(RecordWord(entry, brain_chara::kFollowUpStart));
    const float end = end_word < 0 ? kOpenWindowEnd : 2.0f * static_cast<float>(end_word);
    const float frame = brain_chara::GetMotionFrame(c);
    if (frame < start || frame > end) continue;
    const bool marked = brain_chara::GetComboMarkerA(c) || brain_chara::GetComboMarkerB(c);
    const bool queued = ChooseAttack(true);
    if (!queued) {
      bComboContinue = 0;
    } else if (marked) {
      bComboContinue = Roll(100) < Param(kComboChance) ? 1 : 0;
    } else if (brain_chara::GetComboStep(c) < 2 || brain_chara::GetAttackWindowCount(c) <= 0) {
      bComboContinue = Roll(100) < Param(kComboChance) ? 1 : 0;
    } else {
      bComboContinue = Roll(100) < Param(kChainComboChance) ? 1 : 0;
    }
    bComboInput = Roll(100) < Param(kBandChance + iBand) ? 1 : 0;
  }
  if (bComboInput != 0 && !brain_chara::IsChargeReady(c, 0) && !brain_chara::IsChargeReady(c, 1)) {
    brain_chara::ComboInput(c, 0);
    brain_chara::ComboInput(c, 1);
  }
  return false;
}

bool CBrainAI::RunStep() {
  if (!pCharacter->IsInAction(brain_chara::kDashAction, -1)) return true;
  pCharacter->Move(vStepDirection);
  return false;
}

bool CBrainAI::RunEscape() {
  if (!pCharacter->IsInAction(brain_chara::kQuickDashAction, -1)) return true;
  pCharacter->Move(vTargetDirection);
  return false;
}

// ------------------------------------------------------------- attacks

bool CBrainAI::ChooseAttack(bool follow_up) {
  CCharacter* c = pCharacter;
  struct Pair {
    int first;
    int second;
    bool has_first;
    bool has_second;
  };
  const int chances[3] = {Param(kPairChanceA), Param(kPairChanceB), Param(kBandChance + iBand)};
  constexpr int kPairKinds[3][2] = {{8, 9}, {10, 11}, {12, 13}};
  Pair offered[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(Roll(100) < chances[i])) continue;
    Pair pair{kPairKinds[i][0], kPairKinds[i][1], false, false};
    pair.has_first = c->HasAttack(pair.first);
    pair.has_second = c->HasAttack(pair.second);
    if (pair.has_first || pair.has_second) offered[count++] = pair;
  }
  int kind = -1;
  if (count > 0) {
    const Pair& pair = offered[Roll(count)];
    if (pair.has_first && pair.has_second) {
      kind = Roll(2) == 0 ? pair.second : pair.first;
    } else {
      kind = pair.has_first ? pair.first : pair.second;
    }
  } else {
    int32_t group[2] = {-1, -1};
    int32_t row[2] = {-1, -1};
    const bool has0 = c->HasAttack(0, &group[0], &row[0]);
    const bool has1 = c->HasAttack(1, &group[1], &row[1]);
    if (has0 && has1) {
      int threshold = Param(kNormalThreshold);
      // The follow-up threshold applies only if both attacks chain on within the current group.
      if (follow_up && IsChainRow(c, group[0], row[0]) && IsChainRow(c, group[1], row[1])) {
        threshold = Param(kFollowUpThreshold);
      }
      // With a threshold of 60, the 39 rolls 61..99 pick attack 0 and the 61 rolls 0..60 pick
      // attack 1.
      kind = Roll(100) > threshold ? 0 : 1;
    } else if (has0) {
      kind = 0;
    } else if (has1) {
      kind = 1;
    }
  }
  if (kind < 0) return false;
  const bool started = c->Attack(kind);
  // A queued follow-up counts as success even if Attack returned false; otherwise RunAttack would
  // end the combo.
  return started || brain_chara::GetQueuedFollowUp(c) != -1;
}

// Sets the starting values for an attack; RunAttack sets both anew in each follow-up window it
// uses.
void CBrainAI::RollCombo() {
  bComboContinue = Roll(100) < Param(kComboChance) ? 1 : 0;
  bComboInput = Roll(100) < Param(kBandChance + iBand) ? 1 : 0;
}
