// The display's passes of the stage frame.
#include "stage/hud/act_ui_ctrl.h"

namespace ActUiCtrl {

void Step() {}
void Update() {}
void Draw() {}

}  // namespace ActUiCtrl
