// The field controller's passes of the stage frame.
#include "stage/field/stage_field.h"

void CFieldCtrl::PostUpdateAll() { CCasts::PostUpdateAll(); }
void CFieldCtrl::DrawMain(const Matrix44&, const Matrix44&) {}
void CFieldCtrl::DrawTranslucent(const Matrix44&, const Matrix44&) {}
