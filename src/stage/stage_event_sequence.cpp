/*
 * Keeps the actors by slot: Reset empties the slots but leaves the context set, and GetSlot gives
 * null outside 0 to 3.
 */
#include "stage/stage_event_sequence.h"

void StageEventSequence::Init() {}
void StageEventSequence::Reset() {
  for (CCharacter*& slot : slots_) slot = nullptr;
}

void StageEventSequence::SetSlot(int slot, CCharacter* character) {
  if (slot >= 0 && slot < kSlots) slots_[slot] = character;
}

CCharacter* StageEventSequence::GetSlot(int slot) const {
  return slot >= 0 && slot < kSlots ? slots_[slot] : nullptr;
}
void StageEventSequence::Release() {}
