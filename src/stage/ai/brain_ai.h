#pragma once
// The computer brain: it picks a target for its character (the nearest
// enemy for the player's side, the party's lead for the enemies), sorts
// the target's horizontal distance into four bands, notes whether the
// target is above or below and whether its own character is being hit,
// and runs a small behaviour machine: rest, wait, keep a distance (five
// range states), attack, step aside and escape. The one open decision,
// Decide, belongs to the script brain, which moves the machine through the
// public entry operations below; every handler that reports itself done
// sends the brain back to Rest.
//
// The brain acts only through the character's public requests (see
// brain_chara.h for its names of them) and draws its chances from the
// program-wide generator.
//
// Runs on the stage's update thread, inside the character's brain step.
#include <cstdint>

#include "stage/ai/brain_base.h"
#include "system/vector_math.h"

class CCast;
class CCharacter;

// Where the brains find their candidate targets. The defaults ask the
// current enemy manager and the party; tests install their own.
struct BrainTargetSources {
  // The active enemy nearest to the point; null when none.
  CCharacter* (*nearest_enemy)(const Float4& position);
  // The party's lead character; null without a party.
  CCharacter* (*lead_character)();
};
// Null restores the defaults; a null entry keeps its default.
void SetBrainTargetSources(const BrainTargetSources* sources);
const BrainTargetSources& GetBrainTargetSources();

class CBrainAI : public CBrainBase {
 public:
  enum State : int {
    kStateRest = 0,
    kStateWait = 1,
    kStateRangeTouch = 2,
    kStateRangeNear = 3,
    kStateRangeMid = 4,
    kStateRangeFar = 5,
    kStateRangeOuter = 6,
    kStateAttack = 8,
    kStateStep = 13,
    kStateEscape = 16,
  };
  // The situation flags Perceive rebuilds.
  enum Situation : uint32_t {
    kNearBand = 1u << 0,
    kMidBand = 1u << 1,
    kFarBand = 1u << 2,
    kTargetAbove = 1u << 3,
    kTargetBelow = 1u << 4,
    kInModeTwo = 1u << 5,
    kInReaction = 1u << 6,
    kCanEscape = 1u << 7,
  };
  // The sub-mode of a range state.
  enum RangeMode : int {
    kApproach = 0,
    kWithdraw = 2,
  };
  // Indices of the band limits.
  enum BandLimit : int {
    kNearLimit = 0,
    kMidLimit = 1,
    kFarLimit = 2,
    kOuterLimit = 3,
    kPerceptionLimit = 4,
    kBandLimits = 5,
  };
  static constexpr float kDefaultLimits[kBandLimits] = {350.0f, 650.0f, 1000.0f, 3000.0f, 10000.0f};
  // A target is kept this long before the search runs again.
  static constexpr float kTargetHoldTime = 150.0f;
  // Casts of these kinds and above are not characters: never held, never
  // locked.
  static constexpr int kCharacterKindLimit = 10;
  // The rest handler's weights of its (unused) pick.
  static constexpr int kRestWeights[6] = {0, 45, 10, 45, 0, 0};
  static constexpr float kRestMax = 60.0f;
  static constexpr float kWaitMin = 15.0f;
  static constexpr float kWaitMax = 90.0f;
  // The level record of the action table: 22 words.
  static constexpr int kLevelParams = 22;

  CBrainAI();
  ~CBrainAI() override;

  // Every member 0, active, state Rest and the default band limits.
  void Reset() override;
  // State, previous state, flags, band, timers, hold time and duration 0;
  // the target, the limits and the lock range stay.
  void ClearState() override;
  // Nothing unless active with a character that neither ignores slow
  // motion nor is switched out; then SelectTarget, Perceive, Decide, Act.
  void Update(float dt) override;
  int GetBand() override { return iBand; }

  virtual void SelectTarget(float dt);
  virtual void Perceive();
  virtual void Decide() = 0;
  virtual void Act();

  // ----------------------------------------------- state entry operations
  // Rest for a random [0, 60].
  void EnterRest();
  // Wait for a random [15, 90].
  void EnterWait();
  // Range states 2..6: a random goal distance within the kind's band,
  // approached or withdrawn from; any other kind changes nothing.
  void EnterRangeState(int kind);
  // Attack with the level record `params` (22 words, read in place; null
  // reads as zeros): kinds 1..16 a fixed attack kind, 0 the automatic
  // choice. Nothing without a target.
  void StartAttackState(int kind, const void* params);
  // Step 0..3 a quarter turn each from the facing, 4 a random absolute
  // angle, 5 none; others along the facing.
  void EnterStep(int direction_kind);
  // Dash toward the target and Escape.
  void StartEscape();

  // ------------------------------------------------------------- queries
  // All flags of the mask are set.
  bool HasFlags(uint32_t mask) const { return (uFlags & mask) == mask; }
  bool IsInState(int state) const { return iState == state; }

  bool IsActive() const { return bActive != 0; }
  void SetActive(bool on) { bActive = on ? 1 : 0; }
  int GetState() const { return iState; }
  int GetPreviousState() const { return iPrevState; }
  float GetStateTimer() const { return fStateTimer; }
  float GetStateDuration() const { return fStateDuration; }
  int GetSubMode() const { return iSubMode; }
  const Float4& GetStepDirection() const { return vStepDirection; }
  const void* GetAttackParams() const { return pAttackParams; }
  bool GetComboContinue() const { return bComboContinue != 0; }
  bool GetComboInput() const { return bComboInput != 0; }
  CCast* GetTarget() const { return pTarget; }
  CCharacter* GetTargetCharacter() const { return pTargetCharacter; }
  float GetTargetHoldTime() const { return fTargetHoldTime; }
  const Float4& GetTargetPosition() const { return vTargetPosition; }
  const Float4& GetTargetVector() const { return vToTarget; }
  const Float4& GetTargetDirection() const { return vTargetDirection; }
  float GetHorizontalDistance() const { return fHorizontalDistance; }
  uint32_t GetFlags() const { return uFlags; }
  float GetBandLimit(int i) const { return i >= 0 && i < kBandLimits ? fBandLimits[i] : 0.0f; }
  void SetBandLimits(float near_limit, float mid_limit, float far_limit, float outer_limit,
                     float perception_limit);
  float GetLockRange() const { return fLockRange; }
  void SetLockRange(float range) { fLockRange = range; }
  float GetGoalDistance() const { return fGoalDistance; }
  const Float4& GetStateStartPosition() const { return vStateStart; }
  const Float4& GetLastDashPosition() const { return vLastDash; }
  // Word i of the attack parameters; 0 without them or outside 0..21.
  int32_t Param(int i) const;
  // The index the rest handler's last pick took (it changes nothing else).
  int GetRestPick() const { return iRestPick; }

 protected:
  // The handlers; true when done.
  bool RunRest();
  bool RunWait();
  bool RunRange();
  bool RunAttack();
  bool RunStep();
  bool RunEscape();
  // The pick among the special pairs and the normal attacks: asks for one
  // through the character's Attack. `follow_up` selects the threshold of
  // the normal attacks by the current attack group. True when the attack
  // started or stays queued as the follow-up.
  bool ChooseAttack(bool follow_up);
  // Combo-continue and combo-input rolled afresh.
  void RollCombo();

  uint8_t bActive;
  int32_t iState;
  int32_t iPrevState;
  float fStateTimer;
  float fStateDuration;
  int32_t iSubMode;
  Float4 vStepDirection;
  const void* pAttackParams;
  uint8_t bComboContinue;
  uint8_t bComboInput;
  CCast* pTarget;
  CCharacter* pTargetCharacter;
  float fTargetHoldTime;
  Float4 vTargetPosition;
  Float4 vToTarget;
  Float4 vTargetDirection;
  float fHorizontalDistance;
  uint32_t uFlags;
  int32_t iBand;
  float fBandLimits[kBandLimits];
  float fLockRange;
  float fGoalDistance;
  Float4 vStateStart;
  Float4 vLastDash;
  int32_t iRestPick;
};
