#include "effect/fx3_ctrl.h"

namespace {
CFx3Ctrl g_fx3_ctrl;
}

// No effect pack is loaded yet, so nothing lives in device memory.
void CFx3Ctrl::OnDeviceLost() {}
void CFx3Ctrl::OnDeviceReset() { ++device_resets_; }

CFx3Ctrl* GetFx3Ctrl() { return &g_fx3_ctrl; }

void Fx3CtrlOnDeviceLost() { g_fx3_ctrl.OnDeviceLost(); }
void Fx3CtrlOnDeviceReset() { g_fx3_ctrl.OnDeviceReset(); }
