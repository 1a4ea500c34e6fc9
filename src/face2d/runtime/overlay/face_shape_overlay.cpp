/*
 * Fits an image-bearing grid to a face and draws it with its own head-following blend. Creation
 * sizes the arrays to the shared grid, parses the outline into a profile and hands the mesh its
 * texture coordinates. Attaching turns the map into depth, measures the face, places the points,
 * tints them and links the overlay into the face's list; changing the controls repeats only the
 * placing, with the measures kept from the last attach. Drawing reads the current matrix, computes
 * the final positions here and then makes up to three passes over the same mesh.
 */
#include "face2d/runtime/overlay/face_shape_overlay.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/overlay/face_overlay_text.h"

namespace {

constexpr float kFlatWeight = 0.001f;  // at or below: the point ignores the head
constexpr float kFullWeight = 0.999f;  // at or above: it follows it wholly
constexpr int kCurveSamples = 100;     // per outline segment

void Refuse() { FaceSetLastError(kFaceErrorBadArgument); }

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // not a number reads the edge
  if (!(v <= hi)) return hi;
  return v;
}

// Bilinear over the four texels around (cx, cy), each clamped a little
// inside the map so that both neighbours exist.
float Bilinear(const uint8_t* bytes, int32_t width, int32_t height, float cx, float cy) {
  // Needs a map of at least 2 x 2. For width 512 a cx of 511 becomes 510.999, so ix is 510 and the
  // right neighbour is 511, the last column.
  cx = Clamp(cx, 0.001f, static_cast<float>(width - 1) - 0.001f);
  cy = Clamp(cy, 0.001f, static_cast<float>(height - 1) - 0.001f);
  const auto ix = static_cast<int32_t>(cx), iy = static_cast<int32_t>(cy);
  const float fx = cx - static_cast<float>(ix), fy = cy - static_cast<float>(iy);
  const uint8_t* row0 = bytes + static_cast<size_t>(iy) * static_cast<size_t>(width);
  const uint8_t* row1 = row0 + width;
  return (1 - fx) * (1 - fy) * row0[ix] + fx * (1 - fy) * row0[ix + 1] + (1 - fx) * fy * row1[ix] +
         fx * fy * row1[ix + 1];
}

int32_t Points(const FaceShapeOverlay& o) { return (o.columns + 1) * (o.rows + 1); }

// The arrays are sized, and the loops over the shared stops bounded, by the counts taken at
// creation; with another grid size those loops would read the stops or fill the arrays wrongly.
bool SameGrid(const FaceShapeOverlay& o) {
  const FaceSystemState& grid = FaceGetSystem();
  return grid.columns == o.columns && grid.rows == o.rows && grid.column_stops != nullptr &&
         grid.row_stops != nullptr;
}

void ResetControls(FaceShapeOverlay* o) {
  o->controls[kControlSpread] = 1.0f;
  o->controls[kControlChinStretch] = 1.1f;
  o->controls[kControlShiftX] = 0.0f;
  o->controls[kControlShiftY] = 0.0f;
}

// Depth from the overlay's map under the face's depth scale.
void ComputeDepth(FaceShapeOverlay* o, const FaceContext& face) {
  const FaceSystemState& grid = FaceGetSystem();
  const float d = face.depth_scale;
  const float last = static_cast<float>(kFaceOverlayMapSize - 1);
  for (int32_t r = 0; r <= o->rows; ++r) {
    for (int32_t c = 0; c <= o->columns; ++c) {
      const float sample = Bilinear(o->map, o->map_width, o->map_height, last * grid.column_stops[c],
                                    last * grid.row_stops[r]);
      // Grey 0 gives -d and grey 255 gives +d. With d = 0.5, grey 51 gives 2 * 0.5 * 51 / 255 -
      // 0.5 = -0.3. The depth scale is baked in here, so a later change of it shows only after
      // another attach.
      o->depth[r * (o->columns + 1) + c] = 2.0f * d * sample / 255.0f - d;
    }
  }
}

void MeasureFace(FaceShapeOverlay* o, const FaceContext& face) {
  FaceMeasureOverlayFace(&face, o->measures, o->crossings);
}

// Places every grid point from the profile, the face's measures and the
// controls, then its head weight from the face's source image 1.
void PlaceGrid(FaceShapeOverlay* o, const FaceContext& face) {
  const FaceSystemState& grid = FaceGetSystem();
  const float* pr = o->profile;
  const float H = pr[kProfileH], g = pr[kProfileG], h = pr[kProfileSmallH], e = pr[kProfileE],
              f = pr[kProfileF], l = pr[kProfileL], m = pr[kProfileM], o_level = pr[kProfileO],
              t = pr[kProfileT];
  const float u = o->measures[kMeasureChin], v = o->measures[kMeasureMouth], w = o->measures[kMeasureEye],
              B = o->measures[kMeasureEyeCentre];
  const float a = o->controls[kControlSpread], A = o->controls[kControlChinStretch],
              b = o->controls[kControlShiftX], c = o->controls[kControlShiftY];
  // Widens or narrows the face's crossings about the eye centre; 1 leaves them alone. With B =
  // 0.5, a crossing at 0.3 and a = 1.5 the result is 0.5 + 1.5 * -0.2 = 0.2.
  auto spread = [&](int k) { return B + a * (o->crossings[k] - B); };
  const float C1 = spread(kCrossingC), D1 = spread(kCrossingD), E1 = spread(kCrossingE),
              F1 = spread(kCrossingF);
  // The level that the outline's top is fitted to: the eye level plus the chin-to-eye distance
  // times the stretch. With w = 0.6, u = 0.2 and A = 1.1 it is 0.6 + 0.4 * 1.1 = 1.04.
  const float A1 = w + (w - u) * A;

  const uint8_t* source = face.grey_sources[1];
  const int32_t width = face.grey_width, height = face.grey_height;
  const bool weighted = source != nullptr && width >= 2 && height >= 2;
  for (int32_t r = 0; r <= o->rows; ++r) {
    const float R = grid.row_stops[r];
    for (int32_t col = 0; col <= o->columns; ++col) {
      const float S = grid.column_stops[col];
      float X, V, Y, W, y;
      // Three bands, split at the outline's m and o levels, carry l, m, o and t onto chin, mouth,
      // eye and top level. The bands agree where they meet, so the grid does not tear, and rows
      // beyond l or t carry on along the same straight line.
      if (R < l || R < m) {
        X = e;
        V = g;
        Y = (S - H) * (C1 - B);
        W = (S - H) * (D1 - B);
        y = u + (R - l) * (v - u) / (m - l);
      } else if (R < o_level) {
        // Sides and levels are all blended by rr / z. With m = 0.4, o_level = 0.6, v = 0.3 and w =
        // 0.5, the row R = 0.5 has rr / z = 0.5, so y = 0.4 and each side lies midway between its
        // mouth and eye values.
        const float rr = R - m, z = o_level - m;
        X = e + rr * (f - e) / z;
        V = g + rr * (h - g) / z;
        y = v + rr * (w - v) / z;
        Y = (S - H) * ((C1 + rr * (E1 - C1) / z) - B);
        W = (S - H) * ((D1 + rr * (F1 - D1) / z) - B);
      } else {
        X = f;
        V = h;
        y = w + (R - o_level) * (A1 - w) / (t - o_level);
        Y = (S - H) * (E1 - B);
        W = (S - H) * (F1 - B);
      }
      // Each half is scaled on its own, so the centre H lands on B and the outline's side lands on
      // the face's crossing. In the lowest band with H = B = 0.5, V = 0.25, C1 = 0.3 and no shift,
      // S = 0.375 gives 0.5 + 0.025 / -0.25 = 0.4, halfway to the side.
      const float x = b + B + (S < H ? Y / (V - H) : W / (X - H));
      const int32_t i = r * (o->columns + 1) + col;
      o->x[i] = x;
      o->y[i] = y + c;
      // The map holds width x height bytes: each coordinate is kept inside
      // its own side.
      const float scale = static_cast<float>(width - 1);
      // Sampled at the shifted position, so moving the overlay also changes which points follow
      // the head. Grey 51 gives a weight of 0.2; without a usable source image every point ignores
      // the head.
      o->weight[i] =
          weighted ? Bilinear(source, width, height, o->x[i] * scale, o->y[i] * scale) / 255.0f : 0.0f;
    }
  }
}

void ComputeColours(FaceShapeOverlay* o) {
  // Fills only the first half of the colours; the second half stays white for the untinted passes.
  // It reads the placed x and y, so it has to run after PlaceGrid.
  for (int32_t i = 0; i < Points(*o); ++i) FaceShapeOverlayTint(o, o->x[i], o->y[i], o->colours + 4 * i);
}

void Unlink(FaceContext* face, FaceShapeOverlay* overlay) {
  // Walks the links themselves rather than the records, so the head and a later entry are taken
  // out the same way.
  for (FaceShapeOverlay** link = &face->overlays_a; *link != nullptr; link = &(*link)->next) {
    if (*link == overlay) {
      *link = overlay->next;
      overlay->next = nullptr;
      return;
    }
  }
}

void DrawOne(FaceShapeOverlay* o) {
  const FacePortOps& port = FacePort();
  Anim2DDrawPort* record = FacePortRecord();
  float m[16];
  // Copied first, because the passes below replace the current matrix.
  FaceCopyMatrix(m);
  const float flat = -kFaceDepthShift;
  for (int32_t i = 0; i < Points(*o); ++i) {
    // Model coordinates 0..1 become -2..2, so 0.5 lands on 0. The matrix is applied to row
    // vectors, with its translation in elements 12 to 14.
    const float px = 4.0f * o->x[i] - 2.0f, py = 4.0f * o->y[i] - 2.0f, pz = o->depth[i];
    const float q = o->weight[i];
    float* out = o->positions + 3 * i;
    if (q > kFlatWeight) {
      const float tx = px * m[0] + py * m[4] + pz * m[8] + m[12];
      const float ty = px * m[1] + py * m[5] + pz * m[9] + m[13];
      const float tz = px * m[2] + py * m[6] + pz * m[10] + m[14];
      // A partial weight mixes the turned point with the unturned one: with q = 0.25, tx = 0.4 and
      // px = 0 the result is 0.1. The unturned depth carries the fixed shift, as it does for
      // points that ignore the head.
      if (q < kFullWeight) {
        out[0] = q * tx + (1 - q) * px;
        out[1] = q * ty + (1 - q) * py;
        out[2] = q * tz + (1 - q) * (pz + flat);
      } else {
        out[0] = tx;
        out[1] = ty;
        out[2] = tz;
      }
    } else {
      out[0] = px;
      out[1] = py;
      out[2] = pz + flat;
    }
  }
  // The positions are final: the passes draw under the identity.
  FaceSaveMatrix();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift);
  FaceApplyMatrix();
  port.set_positions(record, o->mesh, o->positions);
  if (o->images[1] != nullptr) {
    port.set_texture(record, o->images[1]);
    // The tint goes on for this pass only; the white half of the same array replaces it straight
    // after, since all passes share one mesh.
    port.set_vertex_colours(record, o->mesh, o->colours);
    port.draw_if_textured(record, o->mesh);
    // The plain passes take no tint.
    port.set_vertex_colours(record, o->mesh, o->colours + 4 * Points(*o));
  }
  static constexpr float kWhite[4] = {1, 1, 1, 1};
  port.set_mesh_colour(record, o->mesh, kWhite);
  port.set_texture(record, o->images[0]);
  port.draw_if_textured(record, o->mesh);
  if (o->images[2] != nullptr) {
    // The shift moves this pass through the matrix, so the positions already set on the mesh serve
    // again.
    FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, o->shift[0], o->shift[1], kFaceDepthShift);
    FaceApplyMatrix();
    port.set_texture(record, o->images[2]);
    port.draw_if_textured(record, o->mesh);
  }
  // Puts the head transform back, because the next overlay in the list copies the current matrix
  // to place its own points.
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

}  // namespace

// The face's levels and the outline's crossings of them: walking the
// closed cubic curve through point list 0, the first sample below the eye
// level (F), then below the mouth level (D), then above it (C), then above
// the eye level (E).
void FaceMeasureOverlayFace(const FaceContext* face, float* measures, float* crossings) {
  const FaceModelBlock& block = face->block;
  const FacePointList& outline = block.lists[0];
  const FacePointList& mouth = block.lists[3];
  const float* tail = block.tail;
  const float u = (outline.points[6][1] + outline.points[7][1]) / 2.0f;
  float v = 0.0f;
  for (int i = 0; i < 5; ++i) v += mouth.points[i][1];
  v /= 5.0f;
  const float w = (tail[kFaceTailAnchor0Y] + tail[kFaceTailAnchor1Y]) / 2.0f;
  measures[kMeasureChin] = u;
  measures[kMeasureMouth] = v;
  measures[kMeasureEye] = w;
  measures[kMeasureEyeCentre] = (tail[kFaceTailAnchor0X] + tail[kFaceTailAnchor1X]) / 2.0f;

  // A level that the walk does not cross leaves its crossing at 0.
  for (int k = 0; k < 4; ++k) crossings[k] = 0.0f;
  const int32_t n = outline.count;
  int state = 0;
  for (int32_t i = 0; i < n && state < 4; ++i) {
    // Wraps in both directions: with 12 points, k = -2 gives (-2 + 12) % 12 = 10. The first
    // segment therefore runs from the last point to point 0.
    auto at = [&](int32_t k) { return outline.points[((k % n) + n) % n]; };
    const auto p0 = at(i - 1), p1 = at(i), before = at(i - 2), after = at(i + 1);
    float m0[2], m1[2];
    for (int a = 0; a < 2; ++a) {
      // Each tangent is half the distance between the point's two neighbours, which makes the
      // curve pass through every outline point and join smoothly.
      m0[a] = (p1[a] - before[a]) / 2.0f;
      m1[a] = (after[a] - p0[a]) / 2.0f;
    }
    for (int k = 0; k < kCurveSamples && state < 4; ++k) {
      // Runs from 0 to 0.99; the segment's end point is the first sample of the next one.
      const float t = static_cast<float>(k) / kCurveSamples;
      const float t2 = t * t, t3 = t2 * t;
      const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
      const float x = h00 * p0[0] + h10 * m0[0] + h01 * p1[0] + h11 * m1[0];
      const float y = h00 * p0[1] + h10 * m0[1] + h01 * p1[1] + h11 * m1[1];
      // At most one state is passed per sample, and the stored x is that sample's own, not
      // interpolated to the level. The walk counts on the outline starting above the eye level;
      // starting below it, the very first sample would be taken as F.
      switch (state) {
        case 0:
          if (y < w) crossings[kCrossingF] = x, state = 1;
          break;
        case 1:
          if (y < v) crossings[kCrossingD] = x, state = 2;
          break;
        case 2:
          if (y > v) crossings[kCrossingC] = x, state = 3;
          break;
        default:
          if (y > w) crossings[kCrossingE] = x, state = 4;
          break;
      }
    }
  }
}

void FaceOverlayProfileOf(const float* x, const float* y, float* profile) {
  profile[kProfileH] = (x[0] + x[3]) / 2.0f;
  profile[kProfileG] = x[4];
  profile[kProfileSmallH] = x[5];
  profile[kProfileE] = x[2];
  profile[kProfileF] = x[1];
  profile[kProfileL] = y[3];
  // The two side points of a pair may differ in height, while PlaceGrid splits its bands at one
  // level, so their mean is used: 0.30 and 0.34 give 0.32.
  profile[kProfileM] = (y[2] + y[4]) / 2.0f;
  profile[kProfileO] = (y[1] + y[5]) / 2.0f;
  profile[kProfileT] = y[0];
}

FaceShapeOverlay* FaceCreateShapeOverlay(const char* text, size_t length, const uint8_t* map) {
  const FaceSystemState& grid = FaceGetSystem();
  if (map == nullptr || grid.columns <= 0 || grid.rows <= 0) {
    Refuse();
    return nullptr;
  }
  auto* o = static_cast<FaceShapeOverlay*>(FaceAllocZeroed(1, sizeof(FaceShapeOverlay)));
  if (o == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  o->columns = grid.columns;
  o->rows = grid.rows;
  const auto n = static_cast<size_t>(Points(*o));
  o->x = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  o->y = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  o->depth = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  o->weight = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  // Eight floats per point: four for the tint and four for the white set.
  o->colours = static_cast<float*>(FaceAllocZeroed(n * 8, sizeof(float)));
  o->positions = static_cast<float*>(FaceAllocZeroed(n * 3, sizeof(float)));
  o->map_width = o->map_height = kFaceOverlayMapSize;
  constexpr size_t kMapBytes = size_t{kFaceOverlayMapSize} * kFaceOverlayMapSize;
  o->map = static_cast<uint8_t*>(FaceAllocZeroed(kMapBytes, 1));
  // Not part of the record, so each exit below has to free it separately.
  float* uv = static_cast<float*>(FaceAllocZeroed(n * 2, sizeof(float)));
  // The record came zero-filled, so whatever was not obtained is null when FaceFreeShapeOverlay
  // reads it. The parse stands last and runs only once every array is there. A null text is read
  // as empty and gives no points.
  if (o->x == nullptr || o->y == nullptr || o->depth == nullptr || o->weight == nullptr ||
      o->colours == nullptr || o->positions == nullptr || o->map == nullptr || uv == nullptr ||
      FaceParseOverlayText(text, text != nullptr ? length : 0, &o->point_count, &o->points) != 1) {
    FaceFree(uv);
    FaceFreeShapeOverlay(o);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  std::memcpy(o->map, map, kMapBytes);
  // An outline of fewer than six points keeps 0 for the rest; points past the sixth stay in the
  // table but do not shape the profile.
  for (int32_t i = 0; i < 6 && i < o->point_count; ++i) {
    o->outline_x[i] = o->points[2 * i];
    o->outline_y[i] = o->points[2 * i + 1];
  }
  FaceOverlayProfileOf(o->outline_x, o->outline_y, o->profile);
  for (size_t i = 0; i < n * 8; ++i) o->colours[i] = 1.0f;
  ResetControls(o);

  // Each image spans the grid: (column stop, row stop) as (u, y).
  for (int32_t r = 0; r <= o->rows; ++r) {
    for (int32_t c = 0; c <= o->columns; ++c) {
      const int32_t i = r * (o->columns + 1) + c;
      uv[2 * i] = grid.column_stops[c];
      uv[2 * i + 1] = grid.row_stops[r];
    }
  }
  o->mesh = FacePort().create_grid(FacePortRecord(), o->columns, o->rows, true);
  if (o->mesh == nullptr) {
    FaceFree(uv);
    FaceFreeShapeOverlay(o);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  FacePort().set_tex_coords(FacePortRecord(), o->mesh, uv);
  FaceFree(uv);
  return o;
}

int FaceSetShapeOverlayImage(FaceShapeOverlay* overlay, int32_t index, FaceImage* image) {
  if (overlay == nullptr || index < 0 || index > 2) {
    Refuse();
    return 0;
  }
  // Null is accepted and empties the slot; for images 1 and 2 the draw then leaves that pass out.
  overlay->images[index] = image;
  return 1;
}

void FaceSetShapeOverlayShift(FaceShapeOverlay* overlay, float dx, float dy) {
  if (overlay == nullptr) return;
  // Read at draw time, so it takes effect on the next draw without placing the grid again.
  overlay->shift[0] = dx;
  overlay->shift[1] = dy;
}

void FaceSetShapeOverlayRamp(FaceShapeOverlay* overlay, const uint8_t* ramp) {
  if (overlay == nullptr || ramp == nullptr) return;
  // Only attaching turns the ramp into vertex colours, so a ramp set on an attached overlay shows
  // once it is attached again.
  std::memcpy(overlay->ramp, ramp, sizeof(overlay->ramp));
}

int FaceAttachShapeOverlay(FaceContext* face, FaceShapeOverlay* overlay) {
  if (face == nullptr || overlay == nullptr || !SameGrid(*overlay)) {
    Refuse();
    return 0;
  }
  // The order matters from the measuring on: PlaceGrid reads the measures and the controls, and
  // the colours are taken at the points it has placed.
  ComputeDepth(overlay, *face);
  MeasureFace(overlay, *face);
  ResetControls(overlay);
  PlaceGrid(overlay, *face);
  ComputeColours(overlay);
  // Attached twice it would point at itself: it moves to the head instead.
  Unlink(face, overlay);
  overlay->next = face->overlays_a;
  face->overlays_a = overlay;
  return 1;
}

int FaceSetShapeOverlayControls(FaceContext* face, FaceShapeOverlay* overlay, float spread,
                                float chin_stretch, float shift_x, float shift_y) {
  if (face == nullptr || overlay == nullptr || !SameGrid(*overlay)) {
    Refuse();
    return 0;
  }
  overlay->controls[kControlSpread] = spread;
  overlay->controls[kControlChinStretch] = chin_stretch;
  overlay->controls[kControlShiftX] = shift_x;
  overlay->controls[kControlShiftY] = shift_y;
  // Uses the measures of the last attach, so the overlay must have been attached to this face
  // first. Depth is left as it was too.
  PlaceGrid(overlay, *face);
  return 1;
}

void FaceDetachShapeOverlay(FaceContext* face, FaceShapeOverlay* overlay) {
  if (face == nullptr || overlay == nullptr) return;
  Unlink(face, overlay);
}

void FaceFreeShapeOverlay(FaceShapeOverlay* overlay) {
  if (overlay == nullptr) return;
  // No list is touched here: an overlay still attached would leave the face's list pointing at
  // freed memory.
  FacePort().free_mesh(FacePortRecord(), overlay->mesh);
  FaceFree(overlay->x);
  FaceFree(overlay->y);
  FaceFree(overlay->depth);
  FaceFree(overlay->weight);
  FaceFree(overlay->colours);
  FaceFree(overlay->positions);
  FaceFree(overlay->map);
  FaceFree(overlay->points);
  FaceFree(overlay);
}

void FaceDrawShapeOverlays(FaceShapeOverlay* first, FaceContext*) {
  // Head first, so the overlay attached last is drawn first.
  for (FaceShapeOverlay* o = first; o != nullptr; o = o->next) {
    if (o->mesh != nullptr) DrawOne(o);
  }
}

void FaceShapeOverlayTint(const FaceShapeOverlay* o, float x, float y, float* rgba) {
  // Ramp position 8y between two stops, each stop's colour blended across x.
  const float s = 8.0f * y;
  int32_t k;
  float f;
  // Written so that a y that is not a number also falls to stop 0.
  if (!(s >= 0.0f)) {
    k = 0;
    f = 0.0f;
  } else if (s >= 8.0f) {
    // Position 8 is expressed as all of stop k + 1 = 8, which keeps the upper index inside the
    // nine stops.
    k = 7;
    f = 1.0f;
  } else {
    // With y = 0.3, s is 2.4: k = 2 and f = 0.4, so the colour is 0.6 of stop 2 and 0.4 of stop 3.
    k = static_cast<int32_t>(s);
    f = s - static_cast<float>(k);
  }
  for (int ch = 0; ch < 3; ++ch) {
    auto stop = [&](int32_t j) {
      return x * static_cast<float>(o->ramp[j][3 + ch]) + (1.0f - x) * static_cast<float>(o->ramp[j][ch]);
    };
    rgba[ch] = (f * stop(k + 1) + (1.0f - f) * stop(k)) / 255.0f;
  }
  rgba[3] = 1.0f;
}
