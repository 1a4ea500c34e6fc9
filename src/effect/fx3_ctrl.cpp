#include "effect/fx3_ctrl.h"

#include <cstddef>

namespace {
CFx3Ctrl g_fx3_ctrl;
}

// No effect pack is loaded yet, so nothing lives in device memory.
void CFx3Ctrl::OnDeviceLost() {}
void CFx3Ctrl::OnDeviceReset() { ++device_resets_; }

void CFx3Ctrl::SetMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  // Negative handles are "no effect" as well.
  if (handle < 0 || handle >= kMaxEffectInstances || matrix == nullptr) return;
  Placement& p = placements_[static_cast<size_t>(handle)];
  p.matrix = *matrix;
  p.placed_by_matrix = true;
  p.flag = flag;
}

const CFx3Ctrl::Placement* CFx3Ctrl::GetPlacement(int handle) const {
  if (handle < 0 || handle >= kMaxEffectInstances) return nullptr;
  return &placements_[static_cast<size_t>(handle)];
}

CFx3Ctrl* GetFx3Ctrl() { return &g_fx3_ctrl; }

void Fx3CtrlOnDeviceLost() { g_fx3_ctrl.OnDeviceLost(); }
void Fx3CtrlOnDeviceReset() { g_fx3_ctrl.OnDeviceReset(); }

void Fx3CtrlSetMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  g_fx3_ctrl.SetMatrix(handle, matrix, flag);
}
