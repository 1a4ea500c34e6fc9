#pragma once
// Screen-space drawing: rectangles and vertex lists laid out as fractions
// of the render target ((0, 0) top-left, (1, 1) bottom-right), drawn with
// the sprite programs of the current sprite kind.
#include <cstdint>

#include "graphics/renderer.h"

constexpr int kSpriteKindCount = 13;
enum SpriteKind : int {
  kSpriteTextured = 0,
  kSpriteColoured = 1,
  kSpriteCrossFade = 12,
};

struct SpriteRect {
  float x, y, depth, width, height;
  float r, g, b, a;
};

struct SpriteParams {
  float x, y, depth, width, height;
  float u_left, u_right, v_top, v_bottom;
  float r, g, b, a;
};

using Vertex2D = ScreenVertex;

void DrawSprite(const SpriteRect* rect, float angle);
// A null params draws the whole bound texture over the whole target, white,
// at depth 1.
void DrawSpriteEx(const SpriteParams* params, float angle);
void DrawSpriteExNoCorner(const SpriteParams* params, float angle);
// As quads (count a multiple of 4): two triangles per four vertices through
// the quad index buffer; otherwise one triangle strip. Counts beyond the
// quad index buffer are not drawn.
void DrawScreenVertices(const Vertex2D* vertices, int count, bool as_quads);

// The sprite kinds' variants and constant values, after the shader bank is
// built.
void LoadSpriteShaderBank();

// IEEE 754 half float, rounded to nearest even.
uint16_t FloatToHalf(float value);

// The screen vertex the sprite drawers write (36 bytes).
struct SpriteVertex {
  float x, y, z;
  uint16_t u, v;
  float r, g, b, a;
  uint8_t corner[4];
};
static_assert(sizeof(SpriteVertex) == 36);

// Corner positions of a rectangle in clip space (top-left, top-right,
// bottom-left, bottom-right) and the matrix the vertex program applies.
struct Matrix44;
void SpriteCorners(float x, float y, float width, float height, float angle, int screen_w, int screen_h,
                   float out_xy[4][2], Matrix44* wvp);
