// The item controller's pass of the stage frame.
#include "stage/item_ctrl.h"

void CItemCtrl::Update(float) {}
