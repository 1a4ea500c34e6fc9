#pragma once
// The one quad the in-stage display draws its textured rectangles with:
// four screen vertices (top-left, top-right, bottom-left, bottom-right)
// set in the 960 x 544 layout. It keeps its values between users.
#include "graphics/draw/sprite.h"

class CTexture;

constexpr float kLayoutWidth = 960.0f;
constexpr float kLayoutHeight = 544.0f;

Vertex2D* GetSharedQuad();
// (x0, y0, x1, y1) in layout units.
void SetQuadRect(Vertex2D* quad, const float rect[4]);
// (centre x, centre y, half width, half height) in layout units.
void SetQuadCentered(Vertex2D* quad, const float rect[4]);
void SetQuadDepth(Vertex2D* quad, float depth);
// r, g, b, a.
void SetQuadColor(Vertex2D* quad, const float colour[4]);
void ResetQuadColor(Vertex2D* quad);
// (left u, top v, right u, bottom v).
void SetQuadUV(Vertex2D* quad, const float rect[4]);
void ResetQuadUV(Vertex2D* quad);
void BindQuadTexture(const CTexture* texture, int n, int stage);
void DrawSharedQuad();
