// What the events answer the game states: the end event, the respawn
// points, the tutorial's special slot.
#include "stage/events/event_ctrl.h"

uint32_t CEventCtrl::GetBossEventName() const {
  for (int i = 0; i < event_count_; ++i) {
    if (events_[i].params[CEvent::kParamBossHash] != 0)
      return static_cast<uint32_t>(events_[i].params[CEvent::kParamBossHash]);
  }
  return 0;
}

bool CEventCtrl::FindEventTransform(int kind, int number, Float4* position, Float4* rotation) const {
  *position = *rotation = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < event_count_; ++i) {
    CEvent& e = events_[i];
    if (e.Kind() != kind || (number != -1 && e.params[CEvent::kParamNumber] != number)) continue;
    *position = e.PositionRef();
    // A place to stand: a point.
    position->w = 1.0f;
    *rotation = e.RotationRef();
    return true;
  }
  return false;
}

CEvent* CEventCtrl::GetSlot(int i) const { return i >= 0 && i < kSpecialSlots ? slots_[i] : nullptr; }

void CEventCtrl::ReleaseTutorial() {
  slots_[0] = nullptr;
  ClearFlag(kEventFlagTutorial);
}
