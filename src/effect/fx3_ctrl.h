#pragma once
// The game-side effect controller: what a device reset asks of it.
#include <array>
#include <cstdint>

#include "system/vector_math.h"

class CFx3Ctrl {
 public:
  // Before a device reset: drop what lives in device memory.
  void OnDeviceLost();
  // After a device reset: rebuild the screen view and register the loaded
  // effect packs again.
  void OnDeviceReset();
  int device_resets() const { return device_resets_; }

  // Places effect instance `handle` by a matrix and keeps the flag byte;
  // handles of kMaxEffectInstances or more are ignored.
  void SetMatrix(int handle, const Matrix44* matrix, uint8_t flag);

  static constexpr int kMaxEffectInstances = 2048;
  struct Placement {
    Matrix44 matrix;
    bool placed_by_matrix = false;
    uint8_t flag = 0;
  };
  const Placement* GetPlacement(int handle) const;

 private:
  int device_resets_ = 0;
  std::array<Placement, kMaxEffectInstances> placements_{};
};

CFx3Ctrl* GetFx3Ctrl();

// The controller's entry points as plain functions, for registration with
// the device reset and the renderer's effect placement.
void Fx3CtrlOnDeviceLost();
void Fx3CtrlOnDeviceReset();
void Fx3CtrlSetMatrix(int handle, const Matrix44* matrix, uint8_t flag);
