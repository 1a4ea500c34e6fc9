// The effect controller's passes of the stage frame.
#include "effect/fx3_ctrl.h"

void CFx3Ctrl::Update(CCamera*) {}
void CFx3Ctrl::PrepareFrame(bool) {}
void CFx3Ctrl::DrawMain() {}
void CFx3Ctrl::DrawSecond() {}
