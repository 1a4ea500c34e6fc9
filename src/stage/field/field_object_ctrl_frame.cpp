// The field-object controller's pass of the stage frame.
#include "stage/field/field_object_ctrl.h"

void CFieldObjectCtrl::Update(float) {}
