// The effect controller's passes of the stage frame.
#include "effect/fx3_ctrl.h"

// No effect pack is loaded, so an instance has nothing to emit: the update
// ends every instance played before it.
void CFx3Ctrl::Update(CCamera*) {
  std::lock_guard<std::mutex> lock(play_lock_);
  instances_.fill(Instance{});
}
void CFx3Ctrl::PrepareFrame(bool) {}
void CFx3Ctrl::DrawMain() {}
void CFx3Ctrl::DrawSecond() {}
