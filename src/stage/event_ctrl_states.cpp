// What the events answer the game states: no event is read yet, so there
// is no end event and no respawn point.
#include "stage/event_ctrl.h"

uint32_t CEventCtrl::GetBossEventName() const { return 0; }
bool CEventCtrl::FindEventTransform(int, int, Float4*, Float4*) const { return false; }
