// The field controller's passes of the stage frame.
#include "stage/field/field.h"
#include "stage/field/stage_field.h"

// StepVanish runs after the base class has finished its own pass.
void CFieldCtrl::PostUpdateAll() {
  CCasts::PostUpdateAll();
  StepVanish();
}

void CFieldCtrl::DrawMain(const Matrix44& view, const Matrix44& projection) {
  if (hidden_.load() != 0 || model_count_ <= 0) return;
  // Every model's background goes down before the first model's Draw, which is why there are two
  // loops; one merged loop would interleave them.
  for (int i = 0; i < model_count_; ++i) models_[i].DrawBackground(view, projection);
  for (int i = 0; i < model_count_; ++i) models_[i].Draw(view, projection);
}

void CFieldCtrl::DrawTranslucent(const Matrix44& view, const Matrix44& projection) {
  if (hidden_.load() != 0 || model_count_ <= 0) return;
  for (int i = 0; i < model_count_; ++i) models_[i].DrawPassA(view, projection);
}
