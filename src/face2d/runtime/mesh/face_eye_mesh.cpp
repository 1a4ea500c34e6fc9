/*
 * Creates the eye meshes and fills in their texture coordinates and vertex colours. LidPoints
 * pairs an upper and a lower lid point per column, Between places the rows along the line through
 * them, and the resulting points are mapped into texture parts. The builders fill scratch buffers,
 * keep their meshes in the face and pass the buffers to the port. An eye with fewer than two
 * columns succeeds without a mesh, so a result of 1 does not prove that one exists.
 */
#include "face2d/runtime/mesh/face_eye_mesh.h"

#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"

namespace {

// Five of eleven points per lid; each lower entry is the upper one plus 11, so both belong to one
// column. The outline's count is not consulted, so a reduced eye needs at least 22 points.
constexpr int32_t kReducedUpper[5] = {0, 3, 5, 7, 10};
constexpr int32_t kReducedLower[5] = {11, 14, 16, 18, 21};

bool Reduced(const FaceContext* face) { return face->eye_layout != 0; }
bool Detailed(const FaceContext* face) { return (face->flags & kFaceFlagDetailedEyes) != 0; }

// Upper lid point j (P) and lower lid point j (Q) of the eye.
void LidPoints(const FaceContext* face, int32_t eye, int32_t j, float* p, float* q) {
  const FaceEyeOutline& outline = face->block.eyes[eye];
  int32_t upper, lower;
  if (Reduced(face)) {
    upper = kReducedUpper[j];
    lower = kReducedLower[j];
  } else {
    // Valid for j below count / 2: with 22 points, j = 3 pairs points 3 and 14.
    upper = j;
    lower = outline.count / 2 + j;
  }
  p[0] = outline.points[upper][0];
  p[1] = outline.points[upper][1];
  q[0] = outline.points[lower][0];
  q[1] = outline.points[lower][1];
}

// Band factors A and B: the outline's for detailed-eye models.
void BandFactors(const FaceContext* face, int32_t eye, float* a, float* b) {
  if (Detailed(face)) {
    *a = face->block.eyes[eye].band_a;
    *b = face->block.eyes[eye].band_b;
  } else {
    *a = 0.1f;
    *b = 0.12f;
  }
}

void Between(const float* p, const float* q, float f, float* out) {
  out[0] = p[0] + f * (q[0] - p[0]);
  out[1] = p[1] + f * (q[1] - p[1]);
}

void White(float* rgba, float alpha) {
  rgba[0] = rgba[1] = rgba[2] = 1.0f;
  rgba[3] = alpha;
}

// Strip texture coordinates: column j of `columns` spans u0 + j / divisor,
// rows at fractions `row0` and `row1` of the part's height.
void StripUv(const FaceTexRect& r, int32_t columns, float divisor, float row0, float row1, float* uv) {
  // A divisor of columns - 1 reaches the part's full width, while columns stops one step short:
  // five columns end at 4 / 4 or at 4 / 5.
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t j = 0; j < columns; ++j) {
      float* at = uv + 2 * (row * columns + j);
      FacePlainMap(r, static_cast<float>(j) / divisor, row == 0 ? row0 : row1, at);
    }
  }
}

// Two strips of `columns` vertices: texture rows at half and at the bottom,
// alpha 0.7 and 0.1 (the shade and contour strips).
bool BuildShadeLike(FaceContext* face, int32_t columns, float divisor, Anim2DMesh** meshes, int32_t count) {
  // Sizes are bytes: two rows per column, with 2 floats per vertex here and 4 for the colours.
  FaceScratch uv(face, kFaceScratchFirst, int64_t{columns} * 16);
  FaceScratch colours(face, kFaceScratchColour, int64_t{columns} * 32);
  if (uv.data() == nullptr || colours.data() == nullptr) return false;
  StripUv(FacePartRect(face, 2), columns, divisor, 0.5f, 0.0f, uv.data());
  for (int32_t j = 0; j < columns; ++j) {
    White(colours.data() + 4 * j, 0.7f);
    White(colours.data() + 4 * (columns + j), 0.1f);
  }
  for (int32_t i = 0; i < count; ++i) {
    if ((meshes[i] = FaceNewGrid(columns - 1, 1, true)) == nullptr) return false;
    FacePort().set_tex_coords(FacePortRecord(), meshes[i], uv.data());
    FacePort().set_vertex_colours(FacePortRecord(), meshes[i], colours.data());
  }
  return true;
}

}  // namespace

int32_t FaceEyeColumns(const FaceContext* face, int32_t eye) {
  if (Reduced(face)) return 5;
  return face->block.eyes[eye].count / 2;
}

int32_t FaceEyeRows(const FaceContext* face) { return Reduced(face) ? 5 : 8; }

int FaceFillEyeGridUv(FaceContext* face, int32_t eye) {
  const int32_t c = FaceEyeColumns(face, eye), rows = FaceEyeRows(face);
  FaceEyeMeshes& meshes = face->eye_meshes[eye];
  // Missing grids are no error, so FaceSetEyeBand can store factors early and FaceBuildEyeGrid
  // picks them up later.
  if (c < 2 || meshes.grids[0] == nullptr) return 1;
  const int64_t vertices = int64_t{c} * rows;
  FaceScratch first(face, kFaceScratchFirst, vertices * 8);
  FaceScratch second(face, kFaceScratchSecond, vertices * 8);
  if (first.data() == nullptr || second.data() == nullptr) return 0;
  float a, b;
  BandFactors(face, eye, &a, &b);
  const float extension = Detailed(face) ? 0.8f : 0.4f;
  const FaceTexRect part0 = FacePartRect(face, 0), part1 = FacePartRect(face, 1);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t j = 0; j < c; ++j) {
      float p[2], q[2], point[2];
      LidPoints(face, eye, j, p, q);
      // Rows beyond the upper lid, from -b towards -a without reaching it: with 8 rows, a = 0.1
      // and b = 0.12, row 0 lies at -0.12 and row 4 at about -0.107. Then come the upper lid (0),
      // the lower lid (1) and a row past it at 1.4, or 1.8 for detailed eyes.
      if (r <= rows - 4) {
        Between(p, q, (b - a) * static_cast<float>(r) / static_cast<float>(rows - 2) - b, point);
      } else if (r == rows - 3) {
        Between(p, q, 0.0f, point);
      } else if (r == rows - 2) {
        Between(p, q, 1.0f, point);
      } else {
        Between(p, q, 1.0f + extension, point);
      }
      const int64_t at = 2 * (int64_t{r} * c + j);
      FaceClampedMap(part0, point[0], point[1], first.data() + at);
      FaceClampedMap(part1, point[0], point[1], second.data() + at);
    }
  }
  FacePort().set_tex_coords(FacePortRecord(), meshes.grids[0], first.data());
  FacePort().set_tex_coords(FacePortRecord(), meshes.grids[1], second.data());
  return 1;
}

int FaceBuildEyeGrid(FaceContext* face, int32_t eye) {
  const int32_t c = FaceEyeColumns(face, eye), rows = FaceEyeRows(face);
  if (c < 2) return 1;
  FaceEyeMeshes& meshes = face->eye_meshes[eye];
  // The grids must exist before FaceFillEyeGridUv, which returns early without the first. Storing
  // each at once keeps the first in the face even if the second fails.
  if ((meshes.grids[0] = FaceNewGrid(c - 1, rows - 1, true)) == nullptr) return 0;
  if ((meshes.grids[1] = FaceNewGrid(c - 1, rows - 1, true)) == nullptr) return 0;
  FaceFillEyeGridUv(face, eye);
  FaceScratch colours(face, kFaceScratchColour, int64_t{c} * rows * 16);
  if (colours.data() == nullptr) return 0;
  const float edge = Reduced(face) ? 0.8f : 0.0f;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t j = 0; j < c; ++j) {
      // Row 0 does not count as an edge; the end columns and the last row do.
      const bool outer = j == 0 || j == c - 1 || r == rows - 1;
      White(colours.data() + 4 * (int64_t{r} * c + j), outer ? edge : 1.0f);
    }
  }
  FacePort().set_vertex_colours(FacePortRecord(), meshes.grids[0], colours.data());
  FacePort().set_vertex_colours(FacePortRecord(), meshes.grids[1], colours.data());
  return 1;
}

int FaceSetEyeBand(FaceContext* face, float a, float b, int32_t eye) {
  if (face == nullptr || eye < 0 || eye > 1) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  // Stored for every model, but BandFactors reads them only for detailed eyes; otherwise the
  // refill repeats the same coordinates. A band mesh already built is left as it is.
  face->block.eyes[eye].band_a = a;
  face->block.eyes[eye].band_b = b;
  return FaceFillEyeGridUv(face, eye);
}

int FaceBuildEyeLineStrip(int32_t eye, FaceContext* face) {
  const int32_t c = FaceEyeColumns(face, eye);
  if (c < 2) return 1;
  FaceScratch uv(face, kFaceScratchFirst, int64_t{c} * 16);
  FaceScratch colours(face, kFaceScratchColour, int64_t{c} * 32);
  if (uv.data() == nullptr || colours.data() == nullptr) return 0;
  // These rows lie in the upper half of part 2, while BuildShadeLike starts at 0.5 and goes down,
  // so the strips share the part without overlapping.
  StripUv(FacePartRect(face, 2), c, static_cast<float>(c), 0.75f, 0.52f, uv.data());
  for (int32_t row = 0; row < 2; ++row) {
    // Alpha 0 at both end columns fades the line out at the corners of the eye.
    for (int32_t j = 0; j < c; ++j)
      White(colours.data() + 4 * (row * c + j), j == 0 || j == c - 1 ? 0.0f : 1.0f);
  }
  Anim2DMesh*& mesh = face->eye_meshes[eye].line_strip;
  if ((mesh = FaceNewGrid(c - 1, 1, true)) == nullptr) return 0;
  FacePort().set_tex_coords(FacePortRecord(), mesh, uv.data());
  FacePort().set_vertex_colours(FacePortRecord(), mesh, colours.data());
  return 1;
}

int FaceBuildShadeStrip(FaceContext* face) {
  return BuildShadeLike(face, 5, 4.0f, &face->shade_strip, 1) ? 1 : 0;
}

int FaceBuildContourStrips(FaceContext* face) {
  // Eye 0's column count serves both strips; eye 1's outline is not consulted.
  const int32_t c0 = FaceEyeColumns(face, 0);
  if (c0 < 2) return 1;
  Anim2DMesh* strips[2] = {};
  const bool built = BuildShadeLike(face, c0, static_cast<float>(c0), strips, 2);
  // Stored even after a failure, since the first strip may exist when the second does not and the
  // face must keep hold of it.
  face->eye_meshes[0].contour_strip = strips[0];
  face->eye_meshes[1].contour_strip = strips[1];
  return built ? 1 : 0;
}

int FaceBuildEyeBand(FaceContext* face, int32_t eye) {
  const int32_t c = FaceEyeColumns(face, eye);
  if (c < 2) return 1;
  FaceScratch uv(face, kFaceScratchFirst, int64_t{c} * 40);
  FaceScratch colours(face, kFaceScratchColour, int64_t{c} * 80);
  if (uv.data() == nullptr || colours.data() == nullptr) return 0;
  float a, b;
  BandFactors(face, eye, &a, &b);
  const FaceTexRect part20 = FacePartRect(face, 20);
  // From the outermost row inward: the band fades in, holds, and is back at 0 in the row nearest
  // the lid.
  static constexpr float kRowAlpha[5] = {0.0f, 0.5f, 1.0f, 1.0f, 0.0f};
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t j = 0; j < c; ++j) {
      float p[2], q[2], point[2];
      LidPoints(face, eye, j, p, q);
      // The 6 is rows - 2 of the 8-row eye grid, so these rows fall on the same points as that
      // grid's rows 0 to 4.
      Between(p, q, (b - a) * static_cast<float>(r) / 6.0f - b, point);
      FaceClampedMap(part20, point[0], point[1], uv.data() + 2 * (r * c + j));
      White(colours.data() + 4 * (r * c + j), j == 0 || j == c - 1 ? 0.0f : kRowAlpha[r]);
    }
  }
  Anim2DMesh*& mesh = face->eye_meshes[eye].band;
  if ((mesh = FaceNewGrid(c - 1, 4, true)) == nullptr) return 0;
  FacePort().set_tex_coords(FacePortRecord(), mesh, uv.data());
  FacePort().set_vertex_colours(FacePortRecord(), mesh, colours.data());
  return 1;
}
