/*
 * Draws the moving pieces around each eye by sliding rows of points between its upper and lower
 * contours. A drawer checks its inputs, fills the face's scratch array row by row and passes it to
 * Finish, which moves the points with the base mesh, maps them to screen space and draws. The
 * scratch array is shared, so one piece has to be handed over before the next is built.
 */
#include "face2d/runtime/draw/face_eye_draw.h"

#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_eye_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"

namespace {

// Each lower index is the upper one plus 11, so a column joins facing points: column 2 pairs
// points 5 and 16.
constexpr int32_t kReducedUpper[5] = {0, 3, 5, 7, 10};
constexpr int32_t kReducedLower[5] = {11, 14, 16, 18, 21};

bool Detailed(const FaceContext* face) { return (face->flags & kFaceFlagDetailedEyes) != 0; }

// The eye's contour columns as its meshes were laid out: U_j and D_j for
// j < columns (the fixed points in the reduced layout).
struct Contour {
  const float* upper[12];
  const float* lower[12];
  int32_t columns = 0;
};

Contour EyeContour(const FaceContext* face, int32_t eye) {
  Contour c;
  const FaceEyeOutline& outline = face->block.eyes[eye];
  c.columns = FaceEyeColumns(face, eye);
  if (c.columns > 12) c.columns = 12;
  // In the full layout the first half of the points is U and the second half D: with 22 points,
  // column 3 pairs points 3 and 14.
  const int32_t half = outline.count / 2;
  for (int32_t j = 0; j < c.columns; ++j) {
    const bool reduced = face->eye_layout != 0;
    c.upper[j] = outline.points[reduced ? kReducedUpper[j] : j];
    c.lower[j] = outline.points[reduced ? kReducedLower[j] : half + j];
  }
  return c;
}

// Row point U + (D - U) s of column j.
void Between(const Contour& c, int32_t j, float s, float* out) {
  out[0] = c.upper[j][0] + (c.lower[j][0] - c.upper[j][0]) * s;
  out[1] = c.upper[j][1] + (c.lower[j][1] - c.upper[j][1]) * s;
}

// The common tail: follow the base mesh, map to face screen space (plus
// `dy` in y and `dz` in z), hand over, texture, tint, record, draw.
void Finish(FaceContext* face, Anim2DMesh* mesh, int32_t count, FaceImage* image, float alpha, int32_t item,
            float dy = 0.0f, float dz = 0.0f) {
  float* v = face->scratch;
  // Following comes first because it works in model space and overwrites z; a `dz` added before it
  // would be lost.
  FaceFollowBaseMeshCached(face, v, count);
  for (int32_t i = 0; i < count; ++i) {
    v[3 * i] = 4.0f * v[3 * i] - 2.0f;
    v[3 * i + 1] = 4.0f * v[3 * i + 1] - 2.0f + dy;
    v[3 * i + 2] += dz;
  }
  const FacePortOps& port = FacePort();
  FaceWriteMeshPositions(mesh, v, count, nullptr, 0);
  port.set_texture(FacePortRecord(), image);
  const float rgba[4] = {1, 1, 1, alpha};
  port.set_mesh_colour(FacePortRecord(), mesh, rgba);
  FaceRecordDraw(face, item, 1);
  port.draw_grid(FacePortRecord(), mesh);
}

bool Fits(const FaceContext* face, int64_t count) {
  return face->scratch != nullptr && count <= face->scratch_vertices;
}

}  // namespace

void FaceDrawEyeGrid(FaceContext* face, int32_t eye, FaceImage* image, float a, float w, float d, float o,
                     int32_t mode, int32_t skip, int32_t item) {
  if (image == nullptr || eye < 0 || eye > 1) return;
  Anim2DMesh* mesh = face->eye_meshes[eye].grids[mode == 0 ? 1 : 0];
  const Contour c = EyeContour(face, eye);
  const int32_t t = FaceEyeRows(face), n = c.columns;
  if (mesh == nullptr || n < 2 || !Fits(face, int64_t{n} * t)) return;
  // k runs from the sample a at d = 0 to 1 at d = 1: d = 0.5 with a = 0.4 gives 0.7.
  const float k = d + (1.0f - d) * a;
  float fa = 0.1f, fb = 0.12f, fe = 0.4f;
  if (Detailed(face)) {
    fa = face->block.eyes[eye].band_a;
    fb = face->block.eyes[eye].band_b;
    fe = 0.8f;
    if (mode < 2) w *= 0.9f;
  }
  // w and o are not multiplied here: an o other than 1 replaces the weight, so w = 0.25 with o =
  // 0.5 gives 0.5.
  const float alpha = o != 1.0f ? o : w;
  const FacePortOps& port = FacePort();
  if (skip != 0 && k <= 0.0f) {
    port.set_texture(FacePortRecord(), image);
    const float rgba[4] = {1, 1, 1, alpha};
    port.set_mesh_colour(FacePortRecord(), mesh, rgba);
  }
  const bool masked = face->stencil_masking == 0 && mode == 3;
  // The hook mode is stored before the draw so that the slot record carries it, and it goes back
  // to 0 afterwards.
  if (masked) {
    float matrix[16];
    FaceCopyMatrix(matrix);
    port.mask_region(FacePortRecord(), 3, matrix);
    face->draw.hook_mode = 3;
  }
  if (skip != 0 && k <= 0.0f) {
    FaceRecordDraw(face, item, 1);
    port.draw_grid(FacePortRecord(), mesh);
  } else {
    float* v = face->scratch;
    for (int32_t r = 0; r < t; ++r) {
      for (int32_t j = 0; j < n; ++j) {
        float* p = v + 3 * (int64_t{r} * n + j);
        float s;
        // Rows up to t - 4 start fb beyond U and are spaced towards a point fa short of the lid
        // edge. With t = 8, k = 1, fa = 0.1 and fb = 0.12, row 0 is at -0.12 and row 4 at 0.97 x 4
        // / 6 - 0.12 = 0.527.
        if (r <= t - 4) {
          s = (0.95f * k - fa + fb) * static_cast<float>(r) / static_cast<float>(t - 2) - fb;
        } else if (r == t - 3) {
          // This row and the next bound the eye's opening. They sit at 0 and 1 for k = 0, at 0.475
          // and 0.975 for k = 0.5, and both at 0.95 for k = 1, where the opening is gone.
          s = 0.95f * k;
        } else if (r == t - 2) {
          s = 1.0f - 0.05f * k;  // D + (U - D) 0.05k
        } else {
          s = 1.0f + fe;  // D + (D - U) E
        }
        Between(c, j, s, p);
        p[2] = 0.0f;
      }
    }
    Finish(face, mesh, n * t, image, alpha, item);
  }
  if (masked) {
    port.mask_region(FacePortRecord(), 0, nullptr);
    face->draw.hook_mode = 0;
  }
}

void FaceDrawEyeBand(FaceContext* face, int32_t eye, FaceImage* image, float a, float w, float d, float o) {
  if (image == nullptr || eye < 0 || eye > 1) return;
  Anim2DMesh* mesh = face->eye_meshes[eye].band;
  const Contour c = EyeContour(face, eye);
  const int32_t n = c.columns;
  if (mesh == nullptr || n < 2 || !Fits(face, int64_t{n} * 5)) return;
  float fa = 0.1f, fb = 0.12f;
  if (Detailed(face)) {
    fa = face->block.eyes[eye].band_a;
    fb = face->block.eyes[eye].band_b;
    w *= 0.9f;
  }
  const float alpha = w * o;
  const float k = 0.95f * (d + (1.0f - d) * a);
  float* v = face->scratch;
  for (int32_t r = 0; r < 5; ++r) {
    // The band moves by only a tenth of k, so it stays near U even when the eye is shut. With fa =
    // 0.1 and fb = 0.12 it spans -0.12 to -0.107 at k = 0 and -0.025 to 0.052 at k = 0.95.
    const float s = (0.1f * k - fa + fb) * static_cast<float>(r) / 6.0f + 0.1f * k - fb;
    for (int32_t j = 0; j < n; ++j) {
      float* p = v + 3 * (r * n + j);
      Between(c, j, s, p);
      p[2] = 0.0f;
    }
  }
  Finish(face, mesh, 5 * n, image, alpha, 24 + eye);
}

void FaceDrawEyeLineStrip(FaceContext* face, int32_t eye, FaceImage* image, float a, float w, float d,
                          float o) {
  if (image == nullptr || eye < 0 || eye > 1) return;
  Anim2DMesh* mesh = face->eye_meshes[eye].line_strip;
  const Contour c = EyeContour(face, eye);
  const int32_t n = c.columns;
  if (mesh == nullptr || n < 2 || !Fits(face, int64_t{n} * 2)) return;
  const float q = 0.95f * (d + (1.0f - d) * a);
  const float h = c.lower[n / 2][1] - c.upper[n / 2][1];
  float* v = face->scratch;
  for (int32_t j = 0; j < n; ++j) {
    const float ux = c.upper[j][0], uy = c.upper[j][1];
    const float dx = c.lower[j][0], dy = c.lower[j][1];
    const float x = ux + (dx - ux) * q;
    float* top = v + 3 * j;
    float* bottom = v + 3 * (n + j);
    top[0] = bottom[0] = x;
    // With U at 0, D at 1 and h = 1, the strip covers 0.2 to 0.4 at q = 0 and 0.96 to 1.35 at q =
    // 0.95.
    top[1] = uy + 0.2f * h + (dy - uy - 0.2f * h) * q;
    bottom[1] = uy + (dy - uy) * q + 0.4f * h;
    top[2] = bottom[2] = 0.0f;
  }
  const float alpha = FaceEase(q) * 0.8f * w * o;
  Finish(face, mesh, 2 * n, image, alpha, 22 + eye, 0.01f);
}

void FaceDrawContourStrip(FaceContext* face, int32_t eye, FaceImage* image, float a, float d, float o) {
  if (image == nullptr || eye < 0 || eye > 1) return;
  Anim2DMesh* mesh = face->eye_meshes[eye].contour_strip;
  const Contour c = EyeContour(face, eye);
  // Both contour strips were laid out with eye 0's columns: an eye with
  // fewer repeats its last column, one with more leaves the rest out.
  const int32_t columns = FaceEyeColumns(face, 0);
  // With 11 columns in eye 0 and 5 in eye 1, eye 1 repeats its column 4 six times, so the mesh
  // still gets all its vertices.
  const int32_t n = c.columns < columns ? c.columns : columns;
  if (mesh == nullptr || n < 2 || !Fits(face, int64_t{columns} * 2)) return;
  const float q = 0.95f * (d + (1.0f - d) * a);
  const float g = 0.6f * (c.lower[c.columns / 2][1] - c.upper[c.columns / 2][1]);
  float* v = face->scratch;
  for (int32_t j = 0; j < columns; ++j) {
    float* top = v + 3 * j;
    float* bottom = v + 3 * (columns + j);
    Between(c, j < n ? j : n - 1, q, top);
    bottom[0] = top[0];
    bottom[1] = top[1] + g;
    top[2] = bottom[2] = 0.0f;
  }
  Finish(face, mesh, 2 * columns, image, o, 19 + eye);
}

void FaceDrawShadeStrip(FaceContext* face, FaceImage* image, float o) {
  Anim2DMesh* mesh = face->shade_strip;
  if (image == nullptr || mesh == nullptr || !Fits(face, 10)) return;
  const FacePointList& line = face->block.lists[3];
  float* v = face->scratch;
  for (int32_t i = 0; i < 5; ++i) {
    float* top = v + 3 * i;
    float* bottom = v + 3 * (5 + i);
    top[0] = bottom[0] = line.points[i][0];
    // 0.02 either way in model space is 0.08 on screen, before the base mesh bends the strip.
    top[1] = line.points[i][1] + 0.02f;
    bottom[1] = line.points[i][1] - 0.02f;
    top[2] = bottom[2] = 0.0f;
  }
  Finish(face, mesh, 10, image, o, 21, 0.0f, -0.06f * face->mouth_depth);
}
