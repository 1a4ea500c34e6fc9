#pragma once
// What the engine core needs of the effects core around a device reset.
// Defined by src/effect.

void Fx3CtrlOnDeviceLost();
void Fx3CtrlOnDeviceReset();
