// The running attack's charge windows, which hold its motion while an
// attack input stays pressed, and its status build-up events.
#include <cstdint>
#include <cstring>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"

namespace {

constexpr int kChargePair = 8;
constexpr int kTimedEventPair = 9;

// Charge window words (36 bytes): 0 and 1 the conditions, 2 the gate id,
// 3 the input selector, 4 and 5 the first and last frame (half rate; a
// negative last frame is open), 6 the charge time (float), 7 the value,
// 8 the no-hold flag.
constexpr int kChargeGate = 2;
constexpr int kChargeSelector = 3;
constexpr int kChargeFirst = 4;
constexpr int kChargeLast = 5;
constexpr int kChargeTimeWord = 6;
constexpr int kChargeValue = 7;
constexpr int kChargeNoHold = 8;

// Timed event words used here: 2 gate id, 3 kind, 4 and 5 the frames, 6
// the build-up slot, 7 the amount per rate, 8 the added amount (floats).
constexpr int kEventGate = 2;
constexpr int kEventKind = 3;
constexpr int kEventFirst = 4;
constexpr int kEventLast = 5;
constexpr int kEventSlot = 6;
constexpr int kEventRate = 7;
constexpr int kEventAdd = 8;
constexpr int32_t kBuildUpEvent = 8;

constexpr float kNoChargeTime = 99999.0f;
constexpr int kNoInput = 255;

float Frame(const void* record, int word) { return 2.0f * static_cast<float>(RecordWord(record, word)); }

// The input (0 or 1) a window's selector names; `other` for selectors that
// name none.
int ChargeInput(const void* window, const AttackCellState* current, int other) {
  switch (RecordWord(window, kChargeSelector)) {
    case 2:
      return 0;
    case 3:
      return 1;
    case 4: {
      const int32_t kind = current != nullptr && current->pCell != nullptr ? current->pCell->words[0] : -1;
      return kind == 2 || kind == 10 || kind == 12 || kind == 14 ? 0 : 1;
    }
    default:
      return other;
  }
}

// Visits the running attack's holding charge windows in order until the
// visitor answers true; the window it stopped at, or null.
template <typename Visit>
const void* FindChargeWindow(CCharacter& c, Visit visit) {
  if (c.pActionData == nullptr) return nullptr;
  const CountedRef& windows = c.pActionData->arrays[kChargePair];
  for (int32_t i = 0; i < windows.count; ++i) {
    const void* window = GetArrayRecord(windows, kAttackPairBytes[kChargePair], i);
    if (window == nullptr) break;
    if (!c.TestGates(c.pActionData, RecordWord(window, kChargeGate), nullptr) ||
        !c.TestEntryConditions(window))
      continue;
    if (visit(window)) return window;
  }
  return nullptr;
}

}  // namespace

float CCharacter::GetChargeTime() {
  const void* window = FindChargeWindow(*this, [](const void*) { return true; });
  return window != nullptr ? RecordFloat(window, kChargeTimeWord) : kNoChargeTime;
}

bool CCharacter::IsInChargeWindow(uint8_t* crossed_start_now) {
  uint8_t crossed = 0;
  const void* window = FindChargeWindow(*this, [&](const void* w) {
    const float first = Frame(w, kChargeFirst);
    const float last = Frame(w, kChargeLast);
    const bool open = last < 0.0f;
    crossed = fPrevMotionFrame <= first && fMotionFrame + fStepTime >= first ? 1 : 0;
    const auto inside = [&](float f) { return f >= first && (open || f <= last + 1.0f); };
    const bool jumped = !open && fPrevMotionFrame <= first && fMotionFrame > last + 1.0f;
    return inside(fMotionFrame) || inside(fMotionFrame + fStepTime) || jumped;
  });
  if (crossed_start_now != nullptr) *crossed_start_now = crossed;
  return window != nullptr;
}

float CCharacter::GetChargeWindowValue(int input) {
  // A window whose selector names no input is nobody's.
  const void* window = FindChargeWindow(*this, [&](const void* w) {
    const int in = ChargeInput(w, pCurAttackCell, kNoInput);
    return in != kNoInput && in == input;
  });
  return window != nullptr ? static_cast<float>(RecordWord(window, kChargeValue)) : 0.0f;
}

float CCharacter::GetChargeHoldFrame(float) {  // 164
  if (pActionData == nullptr || pCurAttackCell == nullptr || pCurAttackCell->pCell == nullptr) return -1.0f;
  const void* window = FindChargeWindow(*this, [](const void*) { return true; });
  if (window == nullptr) return -1.0f;
  const int input = ChargeInput(window, pCurAttackCell, 0);
  bool held = fChargeTime[input] >= 0.1f || fHoldStep[input] > 0.1f;
  if (!held && TestRequestBits(input == 0 ? 0x40u : 0x80u)) {
    uint8_t crossed = 0;
    if (IsInChargeWindow(&crossed)) held = crossed != 0;
  }
  if (!held || bChargeFired[input] == 0) return -1.0f;
  return RecordWord(window, kChargeNoHold) != 0 ? -1.0f : Frame(window, kChargeLast);
}

void CCharacter::SumBuildUps(float rate, float out[kBuildUps]) {
  for (int n = 0; n < kBuildUps; ++n) out[n] = 0.0f;
  if (iAction != 3 || pActionData == nullptr) return;
  const CountedRef& events = pActionData->arrays[kTimedEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* event = GetArrayRecord(events, kAttackPairBytes[kTimedEventPair], i);
    if (event == nullptr) break;
    if (RecordWord(event, kEventKind) != kBuildUpEvent) continue;
    if (!TestGates(pActionData, RecordWord(event, kEventGate), nullptr) || !TestEntryConditions(event))
      continue;
    const float first = Frame(event, kEventFirst);
    const float last = Frame(event, kEventLast);
    if (fMotionFrame < first || (last >= 0.0f && fMotionFrame > last)) continue;
    // The slot comes from data: only 0..4 name a build-up.
    const float slot = RecordFloat(event, kEventSlot);
    if (!(slot >= 0.0f && slot < static_cast<float>(kBuildUps))) continue;
    out[static_cast<int>(slot)] += RecordFloat(event, kEventRate) * rate + RecordFloat(event, kEventAdd);
  }
}

bool CCharacter::HoldAttack(int input) {  // 118
  if (GetAttackCellWords() == nullptr || pActionData == nullptr) return false;
  // Only inputs 0 and 1 exist; another would name no hold slot or bit.
  if (input != 0 && input != 1) return false;
  bool result = false;
  if (iAction == 3) {
    uint8_t opening = 0;
    if (IsInChargeWindow(&opening)) {
      FindChargeWindow(*this, [&](const void* window) {
        const int slot = ChargeInput(window, pCurAttackCell, 0);
        bChargeHeld[slot] |= opening;
        if (bChargeHeld[slot] == 0) return false;
        result = input == slot;
        return true;
      });
    }
  } else {
    result = bHasChargeAttack[input] != 0;
  }
  if (result) fHoldStep[input] = fStepTime;
  AddRequestBits(input == 0 ? 0x40u : 0x80u);
  return result;
}
