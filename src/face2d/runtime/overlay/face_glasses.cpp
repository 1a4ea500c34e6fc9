/*
 * Loads a pair of glasses from bytes, fits it to a face's eyes and draws it. The fit runs when the
 * pair is put on: it derives a scale, a pivot, a shift and a turn from the eye outlines and writes
 * the mesh positions, all kept in the glasses. Drawing reuses that fit and rebuilds the rims'
 * texture coordinates from the current head angles. Rim text has to be read before the pair is put
 * on, or the pair put on again, because the outline strips get their positions during the fit.
 */
#include "face2d/runtime/overlay/face_glasses.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/model/face_text_lines.h"

namespace {

constexpr uint32_t kMagic = 0x4D474C53u;  // "SLGM" read as a little-endian word
constexpr size_t kListOffsets[3] = {16, 288, 560};
constexpr float kPi = 3.1415927f;
constexpr float kDegrees = kPi / 180.0f;
constexpr int32_t kLensColumns = 16, kLensRows = 8;
constexpr int32_t kBarPoints = 8;
constexpr int32_t kRimRow = 6;  // rim points per strip row
// Depth offsets of the bar's upper and lower rows: its ends bend back.
constexpr float kBarUpper[kBarPoints] = {-0.65f, 0.05f, 0.10f, 0.15f, 0.15f, 0.10f, 0.05f, -0.65f};
constexpr float kBarLower[kBarPoints] = {-0.85f, -0.15f, -0.10f, -0.05f, -0.05f, -0.10f, -0.15f, -0.85f};

void Refuse() { FaceSetLastError(kFaceErrorBadArgument); }

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // not a number reads the edge
  if (!(v <= hi)) return hi;
  return v;
}

const FacePortOps& Port() { return FacePort(); }

// An eye's centre from its six-point outline: between the corners, and
// weighted towards the upper lid.
void EyeCentre(const FacePointList& eye, float* out) {
  out[0] = (eye.points[0][0] + eye.points[3][0]) / 2.0f;
  // The weights add up to 1, so the result stays between the lids: points 4 and 5 at 0.44 and
  // points 1 and 2 at 0.40 give 0.176 + 0.24 = 0.416.
  out[1] = 0.2f * (eye.points[4][1] + eye.points[5][1]) + 0.3f * (eye.points[1][1] + eye.points[2][1]);
}

// The face's depth at screen point (x, y): its source image 0 when it has
// one, else the deformed base mesh.
float FaceDepthAt(FaceContext* face, float x, float y) {
  const uint8_t* source = face->grey_sources[0];
  const int32_t width = face->grey_width, height = face->grey_height;
  if (source != nullptr && width >= 1 && height >= 1) {
    const float D = face->depth_scale;
    // Screen -2..2 becomes 0..1 and then a whole texel index: with a width of 65, x = 0 reads
    // column 32. Vertices beyond the screen's edge read the border texel.
    const auto tx = static_cast<int32_t>(
        Clamp((x / 4.0f + 0.5f) * static_cast<float>(width - 1), 0.0f, static_cast<float>(width - 1)));
    const auto ty = static_cast<int32_t>(
        Clamp((y / 4.0f + 0.5f) * static_cast<float>(height - 1), 0.0f, static_cast<float>(height - 1)));
    const float texel =
        source[static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)];
    return 2.0f * D * texel / 255.0f - D;
  }
  return FaceSampleBaseDepth(face, (x + 2.0f) / 4.0f, (y + 2.0f) / 4.0f);
}

// The glasses' unit square to their own space around its centre.
float Spread(float s, float v) { return 2.0f * s * (2.0f * v - 1.0f); }

// The vertices get the fitting transform here, since each needs its final screen place to look up
// the face depth under it. FaceDrawGlasses therefore draws this mesh before it adds the glasses'
// turn, which would otherwise apply twice.
void PlaceLensGrid(FaceGlasses* g, FaceContext* face, float dz) {
  const float s = g->scale;
  const float* G = g->transform;
  for (int32_t i = 0; i <= kLensRows; ++i) {
    for (int32_t j = 0; j <= kLensColumns; ++j) {
      const float x = static_cast<float>(j) / kLensColumns * 4.0f * s - 2.0f * s;
      const float y = s - static_cast<float>(i) / kLensRows * 2.0f * s;
      float* v = g->vertices + 3 * (i * (kLensColumns + 1) + j);
      v[0] = x * G[0] + y * G[4] + dz * G[8] + G[12];
      v[1] = x * G[1] + y * G[5] + dz * G[9] + G[13];
      const float depth = FaceDepthAt(face, v[0], v[1]);
      // The smaller depth wins, so the grid follows the face but does not pass the glasses' plane:
      // with dz = 0.32, depths of 0.1 and 0.5 give 0.1 and 0.32.
      v[2] = depth < dz ? depth : dz;
    }
  }
  Port().set_positions(FacePortRecord(), g->lens_grid, g->vertices);
}

// The rim points in their fitted order (both rims running the same way)
// as two rows of six, and the outline columns' upper and lower rows.
void PlaceRims(FaceGlasses* g, float dz) {
  // The bottom points are reversed so that each shares a column with its top point: on rim 0,
  // column 0 pairs points 0 and 11. Rim 1 is mirrored and pairs 5 with 6 there. DrawRim relies on
  // this order to find the rim's centre.
  static constexpr int32_t kOrder[2][12] = {{0, 1, 2, 3, 4, 5, 11, 10, 9, 8, 7, 6},
                                            {5, 4, 3, 2, 1, 0, 6, 7, 8, 9, 10, 11}};
  const float s = g->scale;
  float xyz[2 * (kFaceGlassesMaxColumns + 1) * 3];
  for (int32_t rim = 0; rim < 2; ++rim) {
    const FaceGlassesPoints& list = g->lists[rim == 0 ? kGlassesRim0 : kGlassesRim1];
    for (int32_t k = 0; k < 2 * kRimRow; ++k) {
      const float* p = list.points[kOrder[rim][k]];
      g->rim_points[rim][k][0] = p[0];
      g->rim_points[rim][k][1] = p[1];
      xyz[3 * k] = Spread(s, p[0]);
      xyz[3 * k + 1] = Spread(s, p[1]);
      xyz[3 * k + 2] = dz;
    }
    Port().set_positions(FacePortRecord(), g->rims[rim], xyz);
    if (g->outline_count <= 0) continue;
    constexpr int32_t kColumns = kFaceGlassesMaxColumns + 1;
    for (int32_t k = 0; k < kColumns; ++k) {
      const float* c = g->outline_columns[rim][k];
      for (int32_t row = 0; row < 2; ++row) {
        float* v = xyz + 3 * (row * kColumns + k);
        v[0] = Spread(s, c[0]);
        v[1] = Spread(s, c[1 + row]);
        v[2] = dz;
      }
    }
    Port().set_positions(FacePortRecord(), g->outlines[rim], xyz);
  }
}

void PlaceBar(FaceGlasses* g, float dz) {
  const float s = g->scale;
  float xyz[2 * kBarPoints * 3];
  for (int32_t i = 0; i < kBarPoints; ++i) {
    const float x = Spread(s, g->lists[kGlassesBarList].points[i][0]);
    float* upper = xyz + 3 * i;
    float* lower = xyz + 3 * (kBarPoints + i);
    upper[0] = lower[0] = x;
    upper[1] = s;
    lower[1] = -s;
    upper[2] = dz + kBarUpper[i];
    lower[2] = dz + kBarLower[i];
  }
  Port().set_positions(FacePortRecord(), g->bar, xyz);
}

void Fit(FaceGlasses* g, FaceContext* face, const float* pose) {
  const float k = pose != nullptr ? pose[0] : 1.0f;
  const float* b2 = g->lists[kGlassesBarList].points[2];
  const float* b5 = g->lists[kGlassesBarList].points[5];
  const float middle[2] = {(b2[0] + b5[0]) / 2.0f, (b2[1] + b5[1]) / 2.0f};
  float eye0[2], eye1[2];
  EyeCentre(face->block.lists[2], eye0);
  EyeCentre(face->block.lists[1], eye1);
  const float eyes = std::hypot(eye1[0] - eye0[0], eye1[1] - eye0[1]);
  const float bar = std::hypot(b5[0] - b2[0], b5[1] - b2[1]);
  // Brings the distance between bar points 2 and 5 to the distance between the eyes: eyes 0.2
  // apart and bar points 0.1 apart give s = 2 when k is 1. The bar points must lie apart, as their
  // distance is the divisor.
  const float s = k * eyes / bar;
  // The bar's slope angle less the eyes' slope angle: a level bar and eyes that rise by 0.02 over
  // 0.2 give -atan(0.1), about -5.7 degrees. Each ratio stays the same if its two points are
  // swapped.
  const float roll =
      (std::atan((b5[1] - b2[1]) / (b5[0] - b2[0])) - std::atan((eye1[1] - eye0[1]) / (eye1[0] - eye0[0]))) *
      180.0f / kPi;
  g->scale = s;
  for (int a = 0; a < 2; ++a) {
    // This equals Spread(s, middle), so the pivot sits on the placed vertices: a middle of 0.55
    // with s = 2 gives 4 * (0.1 + 0.5) - 2 = 0.4.
    g->centre[a] = 4.0f * ((middle[a] - 0.5f) * s + 0.5f) - 2.0f;
    g->target[a] = 4.0f * ((eye0[a] + eye1[a]) / 2.0f) - 2.0f;
  }
  g->rotation[0] = pose != nullptr ? pose[1] : 0.0f;
  g->rotation[1] = pose != nullptr ? pose[2] : 0.0f;
  g->rotation[2] = roll + (pose != nullptr ? pose[3] : 0.0f);

  // The current matrix is borrowed to build the transform, and the save and restore keep the
  // caller's one. This has to precede PlaceLensGrid, which reads g->transform.
  FaceSaveMatrix();
  FaceSetHeadMatrix(g->centre[0], g->centre[1], 0, g->rotation[0], g->rotation[1], g->rotation[2],
                    g->target[0] - g->centre[0], g->target[1] - g->centre[1], 0);
  FaceCopyMatrix(g->transform);
  FaceRestoreMatrix();

  const float dz = 0.64f * face->depth_scale;
  PlaceLensGrid(g, face, dz);
  PlaceRims(g, dz);
  PlaceBar(g, dz);
}

void Draw(FaceGlasses* g, Anim2DMesh* mesh, FaceImage* image) {
  Port().set_texture(FacePortRecord(), image);
  Port().draw_if_textured(FacePortRecord(), mesh);
}

void Colour(Anim2DMesh* mesh, float r, float gr, float b, float a) {
  const float rgba[4] = {r, gr, b, a};
  Port().set_mesh_colour(FacePortRecord(), mesh, rgba);
}

// Draws the lens pass on the rim mesh, then shine and tint on the outline strip. The centre is
// taken across from the top row's ends and down from the middle columns of both rows, points 2, 3,
// 8 and 9.
void DrawRim(FaceGlasses* g, int32_t rim, const float* angles) {
  const float(*p)[2] = g->rim_points[rim];
  const float c = (p[0][0] + p[5][0]) / 2.0f;
  const float cy = (p[2][1] + p[3][1] + p[8][1] + p[9][1]) / 4.0f;
  const float sx = std::sin(angles[0] * kDegrees), sy = std::sin(angles[1] * kDegrees);
  const float sz = std::sin(angles[2] * kDegrees), cz = std::cos(angles[2] * kDegrees);
  // Turned by the head's roll and slid by its other two angles.
  auto along = [&](float x, float y) { return (y - cy) * sz + (x - c) * cz; };
  auto across = [&](float x, float y) { return (y - cy) * cz - (x - c) * sz; };
  float uv[2 * 2 * (kFaceGlassesMaxColumns + 1)];
  for (int32_t k = 0; k < 2 * kRimRow; ++k) {
    // The rim's centre lands on 0.5 and the head angles slide the picture: 30 degrees in angles[1]
    // moves u by -0.25 here and by -0.75 in the shine pass, so the two layers move at different
    // speeds.
    uv[2 * k] = along(p[k][0], p[k][1]) * 4.0f + 0.5f - 0.5f * sy;
    uv[2 * k + 1] = across(p[k][0], p[k][1]) * 3.0f + 0.5f + 0.5f * sx;
  }
  Port().set_tex_coords(FacePortRecord(), g->rims[rim], uv);
  Draw(g, g->rims[rim], g->images[kGlassesLens]);
  if (g->outline_count <= 0) return;

  constexpr int32_t kColumns = kFaceGlassesMaxColumns + 1;
  Anim2DMesh* strip = g->outlines[rim];
  if (g->images[kGlassesShine] != nullptr && g->shine > 0.0f) {
    Colour(strip, 1, 1, 1, g->shine);
    for (int32_t k = 0; k < kColumns; ++k) {
      // The bend is 1 at both ends of the strip and 0 in the middle, so w falls from 2.5 at k = 0
      // to 2 at k = 8 and rises again, squeezing the shine at the rim's sides.
      const float bend = 1.0f - std::sin(180.0f * static_cast<float>(k) / 16.0f * kDegrees);
      const float w = 0.5f * bend * bend + 2.0f;
      const float* col = g->outline_columns[rim][k];
      for (int32_t row = 0; row < 2; ++row) {
        float* t = uv + 2 * (row * kColumns + k);
        t[0] = along(col[0], col[1 + row]) * w + 0.5f - 1.5f * sy;
        t[1] = across(col[0], col[1 + row]) * 2.0f + 0.5f + 1.5f * sx;
      }
    }
    Port().set_tex_coords(FacePortRecord(), strip, uv);
    Draw(g, strip, g->images[kGlassesShine]);
  }
  // The tint shares the strip with the shine, so colour and coordinates are written again. Its
  // coordinates leave out the head angles, which keeps the tint fixed to the lens while the
  // reflections slide.
  if (g->images[kGlassesTint] != nullptr && g->tint[3] > 0.0f) {
    Colour(strip, g->tint[0], g->tint[1], g->tint[2], g->tint[3]);
    for (int32_t k = 0; k < kColumns; ++k) {
      const float* col = g->outline_columns[rim][k];
      for (int32_t row = 0; row < 2; ++row) {
        float* t = uv + 2 * (row * kColumns + k);
        t[0] = (col[0] - c) * 3.0f + 0.5f;
        t[1] = (col[1 + row] - cy) * 3.0f + 0.5f;
      }
    }
    Port().set_tex_coords(FacePortRecord(), strip, uv);
    Draw(g, strip, g->images[kGlassesTint]);
  }
}

}  // namespace

FaceGlasses* FaceCreateGlasses(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) {
    Refuse();
    return nullptr;
  }
  // The lists lie at fixed offsets up to the file's end: a shorter file
  // would be read past its end.
  uint32_t magic = 0;
  if (size >= sizeof(magic)) std::memcpy(&magic, bytes, sizeof(magic));
  if (size < kFaceGlassesFileSize || magic != kMagic) {
    FaceSetLastError(kFaceErrorBadFile);
    return nullptr;
  }
  // The zeroed record matters: null images, no outline and opacities of 0 keep the shine and tint
  // passes off until the setters have run.
  auto* g = static_cast<FaceGlasses*>(FaceAllocZeroed(1, sizeof(FaceGlasses)));
  if (g == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  for (int32_t l = 0; l < 3; ++l)
    std::memcpy(&g->lists[l], bytes + kListOffsets[l], sizeof(FaceGlassesPoints));
  const FacePortOps& port = Port();
  Anim2DDrawPort* record = FacePortRecord();
  g->lens_grid = port.create_grid(record, kLensColumns, kLensRows, false);
  g->bar = port.create_grid(record, kBarPoints - 1, 1, false);
  for (int32_t rim = 0; rim < 2; ++rim) {
    g->rims[rim] = port.create_grid(record, kRimRow - 1, 1, false);
    g->outlines[rim] = port.create_grid(record, kFaceGlassesMaxColumns, 1, false);
  }
  // One test after all six calls sends a failure at any of them down the same release path. The
  // error is set after the release, so it is the last one recorded.
  if (g->lens_grid == nullptr || g->bar == nullptr || g->rims[0] == nullptr || g->rims[1] == nullptr ||
      g->outlines[0] == nullptr || g->outlines[1] == nullptr) {
    FaceFreeGlasses(g);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  return g;
}

// Replaces the earlier outline as a whole. Null text, or text that starts with no count, removes
// it and returns 0, while a count out of range is refused before anything is cleared. The strip
// meshes are not touched here.
int32_t FaceReadGlassesRims(FaceGlasses* glasses, const char* text, size_t length) {
  if (glasses == nullptr) {
    Refuse();
    return -1;
  }
  if (text == nullptr) length = 0;
  const char* end = text != nullptr ? text + length : text;
  face_text::Lines lines(text, length);
  // Only lines with a newline after them count.
  auto complete = [&] { return lines.More() && lines.Current().end < end; };
  int32_t n = 0;
  // A first line that is no count reads nothing.
  const bool counted = complete() && lines.Read().Int(&n);
  if (!counted) n = 0;
  // The record holds 17 columns a rim.
  if (n < 0 || n > kFaceGlassesMaxColumns) {
    Refuse();
    return -1;
  }
  std::memset(glasses->outline_columns, 0, sizeof(glasses->outline_columns));
  glasses->outline_count = counted ? n : 0;
  if (!counted) return 0;
  lines.Next();
  for (int32_t rim = 0; rim < 2; ++rim) {
    for (int32_t line = 0; line <= n; ++line) {
      if (!complete()) return n;
      // Rim 0 is filled backwards so that both strips run the same way: with n = 2 its lines go to
      // columns 2, 1, 0 and those of rim 1 to 0, 1, 2.
      float* column = glasses->outline_columns[rim][rim == 0 ? n - line : line];
      face_text::Fields f = lines.Read();
      if (f.Float(&column[0]) && f.Float(&column[1])) f.Float(&column[2]);
      lines.Next();
    }
  }
  return n;
}

int FaceSetGlassesImage(FaceGlasses* glasses, int32_t index, FaceImage* image) {
  if (glasses == nullptr || index < 0 || index > 3) {
    Refuse();
    return 0;
  }
  glasses->images[index] = image;
  return 1;
}

int FaceSetGlassesShineImage(FaceGlasses* glasses, int32_t index, FaceImage* image) {
  if (glasses == nullptr || index < 0 || index > 1) {
    Refuse();
    return 0;
  }
  glasses->images[kGlassesShine + index] = image;
  return 1;
}

void FaceSetGlassesTint(FaceGlasses* glasses, const float* rgba) {
  if (glasses == nullptr || rgba == nullptr) return;
  std::memcpy(glasses->tint, rgba, sizeof(glasses->tint));
}

void FaceSetGlassesShine(FaceGlasses* glasses, float opacity) {
  if (glasses != nullptr) glasses->shine = opacity;
}

// The fit is stored in the glasses and not in the face, so a pair shared by two faces keeps the
// fit of the last call. Call this again when the eye outlines change, as drawing does not refit.
int FaceSetGlasses(FaceContext* face, FaceGlasses* glasses, const float* pose) {
  if (face == nullptr) return -1;
  face->glasses = glasses;
  if (glasses != nullptr) Fit(glasses, face, pose);
  return 1;
}

FaceGlasses* FaceGetGlasses(const FaceContext* face) { return face != nullptr ? face->glasses : nullptr; }

void FaceFreeGlasses(FaceGlasses* glasses) {
  if (glasses == nullptr) return;
  const FacePortOps& port = Port();
  Anim2DDrawPort* record = FacePortRecord();
  port.free_mesh(record, glasses->lens_grid);
  port.free_mesh(record, glasses->bar);
  for (int32_t rim = 0; rim < 2; ++rim) {
    port.free_mesh(record, glasses->rims[rim]);
    port.free_mesh(record, glasses->outlines[rim]);
  }
  FaceFree(glasses);
}

void FaceDrawGlasses(FaceGlasses* glasses, FaceContext* face) {
  if (glasses == nullptr || face == nullptr) return;
  FaceGlasses* g = glasses;
  Draw(g, g->lens_grid, g->images[kGlassesLensGrid]);
  // These are the arguments Fit used, so the rims and the bar get the same transform that the lens
  // grid already carries in its vertices.
  FaceConcatHeadMatrix(g->centre[0], g->centre[1], 0, g->rotation[0], g->rotation[1], g->rotation[2],
                       g->target[0] - g->centre[0], g->target[1] - g->centre[1], 0);
  FaceApplyMatrix();
  for (int32_t rim = 0; rim < 2; ++rim) DrawRim(g, rim, face->pose.head_angles);
  Draw(g, g->bar, g->images[kGlassesBar]);
}
