// What the events answer the game states: no event is read yet, so there
// is no end event, no respawn point and no event in a special slot.
#include "stage/event_ctrl.h"

uint32_t CEventCtrl::GetBossEventName() const { return 0; }
bool CEventCtrl::FindEventTransform(int, int, Float4*, Float4*) const { return false; }
CEvent* CEventCtrl::GetSlot(int) const { return nullptr; }
void CEventCtrl::ReleaseTutorial() { ClearFlag(kEventFlagTutorial); }
