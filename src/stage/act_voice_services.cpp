// The stage display's side of the action voices. The in-stage display is
// not built yet: the caption request is taken and shows nothing.
#include "sound/stage_services.h"

void ActUiCtrlSetCharacter(int, uint32_t) {}
