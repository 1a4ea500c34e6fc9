#include "cast/cast_ctrl.h"

void CCastCtrl::Append(CCast*) {}

CCastCtrl* GetCastList(int) { return nullptr; }
