// The event controller's passes of the stage frame.
#include "stage/event_ctrl.h"

void CEventCtrl::Update(float) {}
void CEventCtrl::Draw() {}
