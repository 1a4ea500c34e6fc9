// The model-effect controller's passes of the stage frame.
#include "effect/eff3d_ctrl.h"
#include "graphics/renderer.h"

void CEff3DCtrl_New::UpdateAll(float dt) {
  for (int i = 0; i < capacity_; ++i) {
    if (table_[i] == nullptr) continue;
    CEffect3D_New* cast = GetEffect(i);
    cast->UpdateMotion(dt);
    // A cast that PostUpdate killed in the last frame leaves its place here.
    if (cast->TestFlag(CEffect3D_New::kFinished)) Unregister(i);
  }
  screen_camera_.Update();
}

void CEff3DCtrl_New::PostUpdateAll() {
  CCasts::PostUpdateAll();
  // Kept for DrawAllSecond; UpdateAll must have updated the camera before, or the screen pass
  // draws with old matrices.
  screen_camera_.GetView(&screen_view_);
  screen_camera_.GetProjection(&screen_projection_);
}

void CEff3DCtrl_New::DrawAll() {
  DrawPass(view_, projection_, 0);
  SetShaderKind(0);
}
