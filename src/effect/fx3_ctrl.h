#pragma once
// The game-side effect controller: what a device reset asks of it.
#include "system/effect_services.h"

class CFx3Ctrl {
 public:
  // Before a device reset: drop what lives in device memory.
  void OnDeviceLost();
  // After a device reset: rebuild the screen view and register the loaded
  // effect packs again.
  void OnDeviceReset();
  int device_resets() const { return device_resets_; }

 private:
  int device_resets_ = 0;
};

CFx3Ctrl* GetFx3Ctrl();
