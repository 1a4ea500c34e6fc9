// The model-effect controller's passes of the stage frame.
#include "effect/eff3d_ctrl.h"

void CEff3DCtrl_New::UpdateAll(float) {}
void CEff3DCtrl_New::PostUpdateAll() {}
void CEff3DCtrl_New::DrawAll() {}
