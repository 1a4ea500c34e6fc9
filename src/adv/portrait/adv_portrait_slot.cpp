/*
 * Turns a placement kind and a screen width into a square portrait rectangle. The width first
 * yields a ladder of whole-pixel sizes; the kind then picks one size, one vertical offset and a
 * formula for the horizontal offset. Square does the final narrowing to 16 bits for every kind in
 * range. Nothing is cached, so a rectangle holds only for the width it was computed from.
 */
#include "adv/portrait/adv_portrait_slot.h"

#include "graphics/device/device.h"

namespace {

// Decimal factors are applied in single precision and the sum is truncated
// toward zero: the layout depends on that rounding (a double result
// lands one pixel off for some kinds and widths).
int16_t Trunc(float v) { return static_cast<int16_t>(static_cast<int32_t>(v)); }

// The height copies the truncated width, which keeps the slot square whatever the rounding does.
PortraitSlotRect Square(float x, int32_t y, float size) {
  PortraitSlotRect r;
  r.x = Trunc(x);
  r.y = static_cast<int16_t>(y);
  r.w = Trunc(size);
  r.h = r.w;
  return r;
}

}  // namespace

// Each division truncates on its own, so the terms must stay apart: 1280 gives 640 + 85 = 725.
int32_t PortraitMiddleSize(int32_t screen_width) { return screen_width / 2 + screen_width / 15; }

PortraitSlotRect ComputePortraitSlotRect(int32_t kind) {
  return ComputePortraitSlotRect(kind, GetScreenWidth());
}

PortraitSlotRect ComputePortraitSlotRect(int32_t kind, int32_t screen_width) {
  const int32_t W = screen_width;
  const int32_t A = PortraitMiddleSize(W);
  // At a width of 1280, W / 12 is 106, so S, A and L come to 619, 725 and 831.
  const int32_t S = A - W / 12;
  const int32_t L = A + W / 12;
  const int32_t M = S + W / 24;
  // M and N both lie between S and A, but N can be one larger, because twice W / 24 may fall one
  // short of W / 12. At 1280 both are 672.
  const int32_t N = A - W / 24;
  const int32_t T = A - W / 7;
  const int32_t y24 = (-W) / 24;
  const int32_t y48 = (-W) / 48;
  const int32_t y70 = (-W) / 70;
  // Kinds 17, 18, 25 and 26 are sized from N plus a float step back to A.
  const float NA = static_cast<float>(N) + 1.0f * static_cast<float>(W / 24);
  const auto f = [](int32_t v) { return static_cast<float>(v); };

  // Compared unsigned so a negative kind falls out too.
  if (static_cast<uint32_t>(kind) > 27u) return {};
  switch (kind) {
    case 0: {
      const float inner = f((W - S) / 2) + 0.25f * f(S);
      return Square(0.25f * f(W / 12) - inner, y24, f(S));
    }
    case 1:
      return Square((f(W - S) + 0.37f * f(S)) / 2.0f, y24, f(S));
    case 2:
      // The integer halving drops the half pixel before the float part is added: at 1280 this is
      // -330 + 31.8 = -298.2, stored as -298. Case 1 halves in float, so the two forms are not
      // interchangeable.
      return Square(f((-(W - S)) / 2) + 0.3f * f(W / 12), y24, f(S));
    case 3:
      return Square(f((W - S) / 2) - 0.3f * f(W / 12), y24, f(S));
    case 4:
      return Square(0.0f, y24, f(S));
    case 5:
      return Square(-(f(W - A) + 0.43f * f(A)) / 2.0f, 0, f(A));
    case 6:
      return Square((f(W - A) + 0.34f * f(A)) / 2.0f, 0, f(A));
    case 7:
      return Square(f((-(W - A)) / 2), 0, f(A));
    case 8:
      return Square(f((W - A) / 2) - 0.05f * f(A), 0, f(A));
    case 9:
      return Square(0.0f, 0, f(A));
    case 10:
      return Square(-(f((W - L) / 2) + 0.15f * f(L)), 0, f(L));
    case 11:
      return Square((f(W - L) + 0.3f * f(L)) / 2.0f, 0, f(L));
    case 12:
      return Square(f((-(W - L)) / 2) + 0.04f * f(L), 0, f(L));
    case 13:
      return Square(f((W - L) / 2) - 0.04f * f(L), 0, f(L));
    case 14:
      return Square(0.0f, 0, f(L));
    case 15:
      return Square(-(f(W) - 0.55f * f(M)) / 2.0f + 0.3f * f(W / 24), y48, f(M));
    case 16:
      return Square((f(W) - 0.55f * f(M)) / 2.0f - 0.36f * f(W / 24), y48, f(M));
    case 17:
      return Square(f((-N) / 4) + 0.2f * f(W / 24), y48, NA);
    case 18:
      return Square(f(N / 4) - 0.3f * f(W / 24), y48, NA);
    case 19:
      return Square(f((W - T) / 2 - T / 2 - W / 12), y70, f(T));
    case 20:
      return Square(f((W - T) / 2) + 1.23f * f(W / 12), y70, f(T));
    case 21:
      return Square(f((W - T) / 2) - 0.55f * f(T), y70, f(T));
    case 22:
      return Square(f((W - T) / 2) + 0.03f * f(T), y70, f(T));
    case 23:
      return Square((f((W - T) / 2) + 0.65f * f(W / 7)) / 2.0f, y70, f(T));
    case 24:
      return Square(-(f(W) - 0.56f * f(S)) / 2.0f, y24, f(S));
    case 25:
      return Square(-(f(W) - 1.2f * f(N)) / 2.0f, y48, NA);
    case 26:
      return Square((f(W) - 1.18f * f(N)) / 2.0f, y48, NA);
    // Only kind 27 arrives here, since the range check has already returned for everything outside
    // 0..27.
    default:
      return Square((f(W) - 0.55f * f(S)) / 2.0f, y24, f(S));  // 27
  }
}
