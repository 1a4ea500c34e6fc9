// The conditions and gates every conditioned entry of the character data
// passes before it is used, and the attack's cancel-window queries built on
// them.
#include <cstdint>
#include <cstring>

#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/data/timeline_gates.h"

namespace {

// Gate layouts: word offsets inside one gate.
struct GateLayout {
  // Word of the first id the gate covers; the last id is worked out from the gates that follow.
  int first;
  int kind;
  // Word of the value test's subject; its compare mode and value are the two words after it.
  int whose;
};
constexpr GateLayout kGateA{2, 4, 5};  // words 0 and 1 are the conditions
constexpr GateLayout kGateB{0, 2, 3};

constexpr int kAttackCancelPair = 1;
constexpr int kAttackGatePair = 16;
constexpr int kTimelineGateArray = 18;

// Cancel entry words.
constexpr int kCancelGate = 2;
constexpr int kCancelStart = 3;
constexpr int kCancelRecovery = 5;

// Both ends belong to the range, and a negative last leaves it open: 5 to -1 covers 5 and 900 but
// not 4.
bool Covers(int32_t first, int32_t last, int32_t id) { return first <= id && (last < 0 || id <= last); }

}  // namespace

bool CompareGateValue(int32_t mode, int32_t value, int32_t x) {
  switch (mode) {
    case 0:
      return value == x;
    case 1:
      return value != x;
    default:
      return true;
  }
}

// Conditions restrict only when their kind is known; any other number, 0 included, holds.
bool CCharacter::TestCondition(int32_t kind) {
  const auto any_attack = [this] {
    for (int k = 0; k < 4; ++k) {
      if (HasAttack(k)) return true;
    }
    return false;
  };
  // One shared flag for both inputs: kinds 3 to 6 hold when either charge has fired, and kind 7
  // only when neither has.
  const bool fired = bChargeFired[0] != 0 || bChargeFired[1] != 0;
  switch (kind) {
    case 1:
      return iAction != 3 || any_attack();
    case 2:
      return iAction == 3 && !any_attack();
    case 3:
    case 4:
    case 5:
    case 6:
      return fired;
    case 7:
      return !fired;
    case 8:
      return IsHpFull();
    case 9:
      // Kinds 9 and 10 split the range at three quarters, so exactly one of them holds; kinds 11
      // and 12 are narrower cases of 10.
      return fHp >= fMaxHp * 0.75f;
    case 10:
      return fHp < fMaxHp * 0.75f;
    case 11:
      return fHp < fMaxHp * 0.5f;
    case 12:
      return fHp < fMaxHp * 0.25f;
    case 13:
      return fHoldStep[0] > 0.0f || fHoldStep[1] > 0.0f;
    case 14:
      return bHitInAction != 0;
    case 15: {
      if (pPrevAttackCell == nullptr) return false;
      const int32_t k = pPrevAttackCell->words[0];
      return k == 2 || k == 3 || (k >= 10 && k <= 15);
    }
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      // Kind 16 needs a roll of at least 10 and kind 20 at least 50. Kinds 21 to 25 are their
      // exact opposites: 21 needs a roll below 10. The roll is stored, so entries tested against
      // the same roll stay consistent.
      return iAttackRoll >= 10 * (kind - 15);
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
      return iAttackRoll < 10 * (kind - 20);
    default:
      return true;
  }
}

bool CCharacter::TestEntryConditions(const void* entry) {
  if (entry == nullptr) return true;
  return TestCondition(RecordWord(entry, 0)) && TestCondition(RecordWord(entry, 1));
}

// A test that cannot be judged passes: an unknown kind, subject 2, a missing character or a zero
// value all answer true.
bool CCharacter::TestGateValue(int32_t kind, const GateValue& value, CCharacter* other) {
  if (kind != 0 && kind != 2 && kind != 3) return true;
  if (value.iWhose == 2) return true;
  CCharacter* chosen = value.iWhose == 0 ? this : other;
  if (chosen == nullptr) return true;
  int32_t x = 0;
  switch (kind) {
    case 0:
      x = chosen->iCharaId;
      break;
    case 2:
      x = static_cast<int32_t>(chosen->uNameHash);
      break;
    default:
      x = chosen->GetPartTableValueA();
      break;
  }
  // This comes before the mode, so a character whose value is 0 passes an equality test as well as
  // an inequality one.
  if (x == 0) return true;
  return CompareGateValue(value.iMode, value.iValue, x);
}

// Each gate covering the id must hold, and the first that fails decides. An id no gate covers
// passes.
bool CCharacter::TestGates(const AttackRecord* record, int32_t id, CCharacter* other) {
  if (record == nullptr) return true;
  const CountedRef& gates = record->arrays[kAttackGatePair];
  const int32_t bytes = kAttackPairBytes[kAttackGatePair];
  for (int32_t i = 0; i < gates.count; ++i) {
    const void* gate = GetArrayRecord(gates, bytes, i);
    if (gate == nullptr) break;
    // The last id is the end link the data implies, not a stored word.
    if (!Covers(RecordWord(gate, kGateA.first), GetGateLastId(*record, i), id)) continue;
    if (!TestEntryConditions(gate)) return false;
    const int32_t kind = RecordWord(gate, kGateA.kind);
    // Kind 4 has no value to compare, but its two conditions have already been tested.
    if (kind == 4) continue;
    const GateValue value{RecordWord(gate, kGateA.whose), RecordWord(gate, kGateA.whose + 1),
                          RecordWord(gate, kGateA.whose + 2)};
    if (!TestGateValue(kind, value, other)) return false;
  }
  return true;
}

bool CCharacter::TestGatesB(const TimelineRecord* record, int32_t id) {
  return TimelineGates(record).Holds(*this, id);
}

// Reduces a record's gates to the spans that could refuse, so that Holds need not read the record
// again.
TimelineGates::TimelineGates(const TimelineRecord* record) {
  if (record == nullptr) return;
  const CountedRef& gates = record->arrays[kTimelineGateArray];
  const int32_t bytes = kTimelineRecordBytes[kTimelineGateArray];
  // Without a first gate there are no spans, and Holds then answers true for every id.
  if (GetArrayRecord(gates, bytes, 0) == nullptr) return;
  // From the last gate back, the end link of each is at hand: the first id
  // of the nearest kind-4 gate at or after it.
  int32_t end = -1;
  for (int32_t i = gates.count - 1; i >= 0; --i) {
    const void* gate = GetArrayRecord(gates, bytes, i);
    const int32_t kind = RecordWord(gate, kGateB.kind);
    // With a kind-4 gate whose first id is 12, the gates before it get the last id 12, back to the
    // next kind-4 gate. Gates after the final one keep -1 and stay open.
    if (kind == 4) end = RecordWord(gate, kGateB.first);
    const CCharacter::GateValue value{RecordWord(gate, kGateB.whose), RecordWord(gate, kGateB.whose + 1),
                                      RecordWord(gate, kGateB.whose + 2)};
    // Without another character only a value test of this character's own
    // id, name or part table can fail.
    if ((kind != 0 && kind != 2 && kind != 3) || value.iWhose != 0) continue;
    // Spans are stored last gate first; the order is of no account because Holds needs all
    // covering spans to pass.
    refusing_.push_back(Span{RecordWord(gate, kGateB.first), end, kind, value});
  }
}

bool TimelineGates::Holds(CCharacter& character, int32_t id) const {
  for (const Span& span : refusing_) {
    if (Covers(span.first, span.last, id) && !character.TestGateValue(span.kind, span.value, nullptr)) {
      return false;
    }
  }
  return true;
}

namespace {

// A body without a model ends at frame 0, so an entry that waits for the end is then met at once.
float BodyEndFrame(CCharacter& c) {
  const int body = c.GetBodyModelIndex();
  const ModelInstance* model = body >= 0 ? c.GetModel(body) : nullptr;
  return model != nullptr ? model->GetEndFrame(0) : 0.0f;
}

}  // namespace

bool CCharacter::IsInCancelWindow() {
  if (pActionData == nullptr || iAction != 3) return false;
  const CountedRef& entries = pActionData->arrays[kAttackCancelPair];
  const int32_t bytes = kAttackPairBytes[kAttackCancelPair];
  for (int32_t i = 0; i < entries.count; ++i) {
    const void* entry = GetArrayRecord(entries, bytes, i);
    if (entry == nullptr) break;
    if (!TestGates(pActionData, RecordWord(entry, kCancelGate), nullptr)) continue;
    // Frames in the data run at half the motion's rate: a stored 15 is motion frame 30.
    const float recovery = 2.0f * static_cast<float>(RecordWord(entry, kCancelRecovery));
    if (recovery < 0.0f) {
      // A negative recovery stands for the end of the motion instead of a frame of its own.
      if (IsCurrentMotionFinished() || fMotionFrame >= BodyEndFrame(*this)) return true;
    } else if (fMotionFrame >= recovery || IsCurrentMotionFinished()) {
      return true;
    }
  }
  return false;
}

// The first entry that passes its gates and conditions decides. Start 10 and recovery 25 give 50 -
// 20 = 30 motion frames; without a passing entry the answer is -1.
float CCharacter::GetCancelLead() {
  if (pActionData == nullptr) return -1.0f;
  const CountedRef& entries = pActionData->arrays[kAttackCancelPair];
  const int32_t bytes = kAttackPairBytes[kAttackCancelPair];
  for (int32_t i = 0; i < entries.count; ++i) {
    const void* entry = GetArrayRecord(entries, bytes, i);
    if (entry == nullptr) break;
    if (!TestGates(pActionData, RecordWord(entry, kCancelGate), nullptr) || !TestEntryConditions(entry))
      continue;
    float recovery = 2.0f * static_cast<float>(RecordWord(entry, kCancelRecovery));
    if (recovery < 0.0f) recovery = BodyEndFrame(*this);
    return recovery - 2.0f * static_cast<float>(RecordWord(entry, kCancelStart));
  }
  return -1.0f;
}
