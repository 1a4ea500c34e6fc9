#pragma once
// The pad as the stage cameras read it: a stick (0 movement, 1 camera) with
// a dead zone, and the buttons held this frame. By default the input
// layer's GetPadStick and GetPadHeld; tests register a fake pad so that a
// deflection is exactly the one they mean.
//
// Read on the stage's update thread; register before it runs.
#include <cstdint>

#include "input/input_pad.h"
#include "system/vector_math.h"

struct CameraPad {
  // As GetPadStick: false (x and y 0) when the stick is inside the dead zone.
  bool (*stick)(Float4* out, int stick, int32_t dead_zone);
  PadButtons (*held)();
};

// Null restores the input layer's; a null entry keeps its default.
void SetCameraPad(const CameraPad* pad);
const CameraPad& GetCameraPad();
