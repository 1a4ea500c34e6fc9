#include "graphics/screen/wipe.h"

#include "graphics/draw/primitive.h"
#include "graphics/render_state.h"
#include "system/vector_math.h"

namespace {

CWipe g_wipe;

// Per kind: the direction of x and y (+1, -1 or 0 for an axis not moved).
struct WipeDirection {
  int dx, dy;
};
constexpr WipeDirection kDirections[8] = {
    {1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1},
};

// Whether an offset moving in direction d has passed the limit (d x limit
// for the far side, 0 for the centre).
bool Passed(float offset, int d, float limit) { return d > 0 ? offset > limit : offset < limit; }

}  // namespace

CWipe* GetWipe() { return &g_wipe; }

void CWipe::Reset() {
  phase = kWipeIdle;
  kind = -1;
  spare = 0;
  colour = 0xFFFFFFFFu;
}

void CWipe::Update(float) {
  if (kind < 0 || kind > 7) return;
  const WipeDirection d = kDirections[kind];
  offset_x += static_cast<float>(d.dx) * speed;
  offset_y += static_cast<float>(d.dy) * speed;
  const bool x_moves = d.dx != 0, y_moves = d.dy != 0;
  if (phase == kWipeCovering) {
    const bool done =
        (!x_moves || Passed(offset_x, d.dx, 0.0f)) && (!y_moves || Passed(offset_y, d.dy, 0.0f));
    if (done) {
      if (x_moves) offset_x = 0;
      if (y_moves) offset_y = 0;
      phase = kWipeCovered;
      kind = -1;
    }
  } else if (phase == kWipeUncovering) {
    const float far_x = 2.0f * static_cast<float>(d.dx), far_y = 2.0f * static_cast<float>(d.dy);
    const bool done =
        (!x_moves || Passed(offset_x, d.dx, far_x)) && (!y_moves || Passed(offset_y, d.dy, far_y));
    if (done) {
      if (x_moves) offset_x = far_x;
      if (y_moves) offset_y = far_y;
      phase = kWipeIdle;
      kind = -1;
    }
  }
}

void CWipe::Draw() {
  if (phase == kWipeIdle) return;
  const float r = static_cast<float>((colour >> 24) & 0xFF) / 255.0f;
  const float g = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const float b = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  const float a = static_cast<float>(colour & 0xFF) / 255.0f;
  const float x = offset_x, y = offset_y;
  // Vertex type 1: x, y, z, r, g, b, a. Drawn in the drawer's current mode,
  // whose start value (a strip) covers the square.
  const float band[4][7] = {
      {x - 1, y - 1, 0, r, g, b, a},
      {x - 1, y + 1, 0, r, g, b, a},
      {x + 1, y - 1, 0, r, g, b, a},
      {x + 1, y + 1, 0, r, g, b, a},
  };
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  SetPrimitiveViewMatrix(&identity);
  SetPrimitiveProjMatrix(&identity);
  SetPrimitiveWorldMatrix(&identity);
  SetCullMode(2);
  SetPrimitiveVertexType(kPrimitiveColoured);
  ResetAlphaTest();
  DrawPrimitives(band, 4);
  SetCullMode(1);
}
