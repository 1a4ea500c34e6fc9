#include "stage/field/field_object_ctrl.h"

void CFieldObjectCtrl::Init() { record_ = {}; }
void CFieldObjectCtrl::Build(const FieldObjectBuildRecord& record) { record_ = record; }
void CFieldObjectCtrl::Restart() {}
void CFieldObjectCtrl::Release() { record_ = {}; }
