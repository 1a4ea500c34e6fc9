/*
 * Holds the pair of functions the cameras read the pad through. Registering starts from the input
 * layer's pair again, so no entry of an earlier pad lingers.
 */
#include "camera/camera_pad.h"

namespace {

constexpr CameraPad kInputPad{&GetPadStick, &GetPadHeld};
CameraPad g_pad = kInputPad;

}  // namespace

void SetCameraPad(const CameraPad* pad) {
  g_pad = kInputPad;
  if (pad == nullptr) return;
  if (pad->stick != nullptr) g_pad.stick = pad->stick;
  if (pad->held != nullptr) g_pad.held = pad->held;
}

const CameraPad& GetCameraPad() { return g_pad; }
