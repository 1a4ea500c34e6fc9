// The field-object controller's passes of the stage frame.
#include "stage/field/field_object_ctrl.h"

void CFieldObjectCtrl::Update(float) {
  for (int i = 0; i < pool_count_; ++i) {
    if (Get(i) == &objects_[i]) objects_[i].UpdateInPlace(1.0f);
  }
}

void CFieldObjectCtrl::UpdateEnd(const Float4* point, CEventCtrl* events) {
  for (int i = 0; i < pool_count_; ++i) {
    if (Get(i) == &objects_[i] && objects_[i].CheckEndLink(point, events)) objects_[i].Open();
  }
}

void CFieldObjectCtrl::UpdateAppear(const Float4* point, CEventCtrl* events) {
  for (int i = 0; i < pool_count_; ++i) {
    CObjectBase& object = objects_[i];
    if (Get(i) == &object && !object.IsShown() && object.CheckAppearLinks(point, events)) object.Appear();
  }
}
