#pragma once
// The screen wipe: a coloured band, a 2 x 2 square in clip space (the
// whole screen when centred), slides over the screen from a side or a
// corner until it covers it, holds, and slides away on the far side.
// Offsets of +-2 put it fully off the screen. The action stage resets,
// updates and draws the one program-wide wipe.
#include <cstdint>

// Phases.
constexpr int kWipeIdle = -1;
constexpr int kWipeCovering = 0;
constexpr int kWipeCovered = 1;
constexpr int kWipeUncovering = 2;

class CWipe {
 public:
  virtual ~CWipe() = default;

  // Phase idle, no kind, colour opaque white; the offsets and the speed
  // stay. Stop is the same.
  void Reset();
  void Stop() { Reset(); }
  // One move by the speed along the kind's direction; the frame time is
  // not used. A covering wipe ends centred (phase covered), an uncovering
  // one at the far side (phase idle); both then lose their kind.
  void Update(float frame_time);
  void Draw();

  // Set by whoever starts a wipe: a phase (covering or uncovering), a kind
  // 0..7, the offsets, the speed and the colour.
  int phase = 0;
  int kind = 0;  // 0 right, 1 left, 2 down, 3 up, 4..7 the diagonals
  float spare = 0;
  float offset_x = 0;
  float offset_y = 0;
  float speed = 0;
  uint32_t colour = 0;  // 0xRRGGBBAA
};

CWipe* GetWipe();
