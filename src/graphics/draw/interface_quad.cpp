/*
 * Holds one static quad and the setters that fill it, converting layout units to screen fractions.
 * Each setter writes only its own fields, so position, depth, colour and UVs carry over from the
 * last user until set again. DrawSharedQuad draws that static quad, whatever other quad the
 * setters were given.
 */
#include "graphics/draw/interface_quad.h"

#include "graphics/texture/texture.h"

namespace {
Vertex2D g_quad[4] = {};

// Bit 0 of k picks the right edge and bit 1 the bottom one; x 480 becomes 0.5.
void SetCorners(Vertex2D* quad, float x0, float y0, float x1, float y1) {
  const float xs[2] = {x0 / kLayoutWidth, x1 / kLayoutWidth};
  const float ys[2] = {y0 / kLayoutHeight, y1 / kLayoutHeight};
  for (int k = 0; k < 4; ++k) {
    quad[k].x = xs[k & 1];
    quad[k].y = ys[k >> 1];
  }
}
}  // namespace

Vertex2D* GetSharedQuad() { return g_quad; }

void SetQuadRect(Vertex2D* quad, const float rect[4]) {
  SetCorners(quad, rect[0], rect[1], rect[2], rect[3]);
}

void SetQuadCentered(Vertex2D* quad, const float rect[4]) {
  // Centre x 480 with half width 96 spans 384 to 576, or 0.4 to 0.6.
  SetCorners(quad, rect[0] - rect[2], rect[1] - rect[3], rect[0] + rect[2], rect[1] + rect[3]);
}

void SetQuadDepth(Vertex2D* quad, float depth) {
  for (int k = 0; k < 4; ++k) quad[k].z = depth;
}

void SetQuadColor(Vertex2D* quad, const float colour[4]) {
  for (int k = 0; k < 4; ++k) {
    quad[k].r = colour[0];
    quad[k].g = colour[1];
    quad[k].b = colour[2];
    quad[k].a = colour[3];
  }
}

void ResetQuadColor(Vertex2D* quad) {
  static const float kWhite[4] = {1, 1, 1, 1};
  SetQuadColor(quad, kWhite);
}

void SetQuadUV(Vertex2D* quad, const float rect[4]) {
  for (int k = 0; k < 4; ++k) {
    quad[k].u = (k & 1) ? rect[2] : rect[0];
    quad[k].v = (k >> 1) ? rect[3] : rect[1];
  }
}

void ResetQuadUV(Vertex2D* quad) {
  static const float kWhole[4] = {0, 0, 1, 1};
  SetQuadUV(quad, kWhole);
}

void BindQuadTexture(const CTexture* texture, int n, int stage) { BindTexture(texture, n, stage); }

void DrawSharedQuad() { DrawScreenVertices(g_quad, 4, false); }
