#pragma once
// A fake of the pad the cameras read (camera/camera_pad.h): both sticks at
// the deflections the test sets, cut by the dead zone the camera asks for
// as the input layer cuts them (in steps of 1/64 for the camera stick,
// 1/128 for the movement stick), the held buttons as set; it counts the
// reads and keeps the dead zones asked for.
#include <cstdint>

#include "input/input_pad.h"
#include "system/vector_math.h"

struct FakeCameraPad {
  Float4 sticks[2] = {};
  PadButtons held = 0;
  int stick_reads = 0;
  int held_reads = 0;
  int32_t dead_zones[2] = {-1, -1};
};

// Resets the fake and registers it; SetCameraPad(nullptr) restores the
// input layer's.
FakeCameraPad& InstallFakeCameraPad();
