#pragma once
// The character as the computer brains see it: their names for the
// character's requests and state, each over the operation or member that
// holds it. The brains speak of a dash (the character's jump request: a
// dash on the ground, an air dash or the quick jump), a jump (its run
// request, action 2), combo inputs (its attack-input hold) and the state
// behind their conditions; keeping the translation here gives both brains
// one reading of it.
//
// Runs on the stage's update thread, inside the character's brain step.
#include <cstdint>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"

namespace brain_chara {

// The character action numbers the brains test.
inline constexpr int kIdleAction = 0;
inline constexpr int kRunAction = 2;
inline constexpr int kAttackAction = 3;
inline constexpr int kDashAction = 4;
inline constexpr int kQuickDashAction = 5;
inline constexpr int kReactionAction = 6;
// The air mode.
inline constexpr int kModeTwo = 2;
// The attack-data pair of the follow-up (cancel) entries: word 2 the gate
// id, words 3 and 4 the window's start and end at half rate.
inline constexpr int kFollowUpPair = 1;
inline constexpr int kFollowUpGate = 2;
inline constexpr int kFollowUpStart = 3;
inline constexpr int kFollowUpEnd = 4;
// The attack-data pair of the attack windows; an attack without any does
// not hit.
inline constexpr int kAttackWindowPair = 5;

// Action 4 at step 5 in the air, else at step 0, when allowed; else
// action 5.
inline bool Dash(CCharacter* c) { return c->Jump(); }
// Action 2 when allowed.
inline bool Jump(CCharacter* c) { return c->StartRun(); }
// Follow-up input 0 or 1 during an attack.
inline bool ComboInput(CCharacter* c, int input) { return c->HoldAttack(input); }
// The charge attack of input 0 or 1 has fired; cleared when an attack or
// a reaction starts.
inline bool IsChargeReady(const CCharacter* c, int input) {
  return (input == 0 || input == 1) && c->bChargeFired[input] != 0;
}
// The running attack, and the one before it in the chain, connected.
inline bool GetComboMarkerA(const CCharacter* c) { return c->bAttackHit != 0; }
inline bool GetComboMarkerB(const CCharacter* c) { return c->bPrevAttackHit != 0; }
// Attack steps in the running chain; 0 once the attack ended into another
// action.
inline int32_t GetComboStep(const CCharacter* c) { return c->iAttackChain; }
// The buffered follow-up attack kind; -1 when none is queued.
inline int32_t GetQueuedFollowUp(const CCharacter* c) { return c->iAttackKind; }
// 48 after status initialisation.
inline float GetReferenceSpeed(const CCharacter* c) { return c->GetMoveSpeed(); }
// Hits taken in a row; 0 again after 30 units without one.
inline int32_t GetRecentHitCount(const CCharacter* c) { return c->iHitsTaken; }
inline float GetTimeSinceHit(const CCharacter* c) { return c->fTimeSinceHit; }
// Time in the current action.
inline float GetActionTime(const CCharacter* c) { return c->fActionTime; }
// Time since it appeared (unscaled), at most 99999.
inline float GetTimeOnField(const CCharacter* c) { return c->fUnscaledTime; }
// The frame of the running action's motion.
inline float GetMotionFrame(const CCharacter* c) { return c->fMotionFrame; }
// Whether the character holds a target.
inline bool HasTarget(const CCharacter* c) { return c->bHasTarget != 0; }
// In an attack: its cancel point has passed, or its motion has ended.
inline bool IsAttackCancelable(CCharacter* c) {
  return c->IsInAction(kAttackAction, -1) && (c->IsInCancelWindow() || c->IsCurrentMotionFinished());
}
// The gate of a follow-up entry of the running attack holds (against no
// other character).
inline bool RunActionTimeline(CCharacter* c, const void* entry) {
  const auto* record = static_cast<const AttackRecord*>(c->GetActionData());
  return record != nullptr && c->TestGates(record, RecordWord(entry, kFollowUpGate), nullptr);
}
// The running attack's attack-window count; 0 without action data.
inline int32_t GetAttackWindowCount(const CCharacter* c) {
  const auto* record = static_cast<const AttackRecord*>(c->GetActionData());
  return record != nullptr ? record->arrays[kAttackWindowPair].count : 0;
}

}  // namespace brain_chara
