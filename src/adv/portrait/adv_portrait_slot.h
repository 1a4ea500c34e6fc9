#pragma once
// Where a story portrait stands: scripts name one of 28 placement kinds
// instead of coordinates, and the rectangle of a kind is computed from the
// current screen width, so a scene lays its portraits out alike at every
// resolution. The screen height does not enter.
#include <cstdint>

// x and y: offset of the portrait's centre from the screen's centre in
// pixels (y upwards); w and h: its drawn size (always equal).
struct PortraitSlotRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t w = 0;
  int16_t h = 0;
};

inline constexpr int kPortraitSlotKinds = 28;

// The middle size of the rows, W div 2 + W div 15; the attached effect of
// a portrait scales by its slot width over this.
int32_t PortraitMiddleSize(int32_t screen_width);

// The rectangle of `kind` for the current screen width (GetScreenWidth);
// any kind outside 0..27 gives the all-zero rectangle.
PortraitSlotRect ComputePortraitSlotRect(int32_t kind);
// The same for a given screen width.
PortraitSlotRect ComputePortraitSlotRect(int32_t kind, int32_t screen_width);
