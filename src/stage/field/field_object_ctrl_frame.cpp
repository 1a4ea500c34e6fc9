// The field-object controller's passes of the stage frame.
#include "stage/field/field_object_ctrl.h"

void CFieldObjectCtrl::Update(float) {
  for (int i = 0; i < pool_count_; ++i) {
    if (Get(i) == &objects_[i]) objects_[i].UpdateInPlace(1.0f);
  }
}
