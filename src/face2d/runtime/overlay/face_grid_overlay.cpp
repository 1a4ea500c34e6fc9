/*
 * Lays an image over a face on the same grid as the base mesh, so that it moves with the face.
 * Creation turns the overlay's text into an outline and a profile. Attaching measures the face and
 * finds the image point for each grid point, and samples depth, weight and follow values from the
 * maps that are set. Each draw blends the deformed base positions by those values, applies the
 * current matrix itself and hands finished positions to the port. The system grid must keep the
 * column and row counts the overlay was made with.
 */
#include "face2d/runtime/overlay/face_grid_overlay.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/overlay/face_overlay_text.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"

namespace {

void Refuse() { FaceSetLastError(kFaceErrorBadArgument); }

int32_t Points(const FaceGridOverlay& o) { return (o.columns + 1) * (o.rows + 1); }

// The overlay's arrays were sized from the counts at creation, while PlaceGrid and DrawOne use the
// same indices on the system's current stops. With other counts those indices would no longer fit
// the stops.
bool SameGrid(const FaceGridOverlay& o) {
  const FaceSystemState& grid = FaceGetSystem();
  return grid.columns == o.columns && grid.rows == o.rows && grid.column_stops != nullptr &&
         grid.row_stops != nullptr;
}

// The overlay reads the base mesh vertex by vertex, so its model mesh must
// hold exactly one vertex per grid point.
bool BaseMeshFits(const FaceContext* face, const FaceGridOverlay& o) {
  if (face->meshes == nullptr || face->mesh_count <= 0) return false;
  int32_t vertices = 0;
  return FaceFindParamRestPositions(face, 0, &vertices) != nullptr && vertices == Points(o);
}

void ResetControls(FaceGridOverlay* o) {
  o->controls[kControlSpread] = 1.0f;
  o->controls[kControlChinStretch] = 1.1f;
  o->controls[kControlShiftX] = 0.0f;
  o->controls[kControlShiftY] = 0.0f;
}

// A texel index from a scaled coordinate, inside 0..size - 1 (not a number
// reads texel 0).
int32_t Texel(float at, int32_t size) {
  // A coordinate of 1 scales to the full size, one past the last texel, and is held at size - 1.
  // The range tests come before the cast because converting a float outside the range of int32_t
  // is undefined.
  const float f = std::floor(at);
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(size - 1)) return size - 1;
  return static_cast<int32_t>(f);
}

// Steps 1 to 6 of the placement: the image coordinate of every grid point,
// then the channels of the maps that are set.
void PlaceGrid(FaceGridOverlay* o) {
  const FaceSystemState& grid = FaceGetSystem();
  const float* pr = o->profile;
  const float H = pr[kProfileH], y3 = pr[kProfileL], lower = pr[kProfileM], upper = pr[kProfileO],
              y0 = pr[kProfileT];
  const float u = o->measures[kMeasureChin], v = o->measures[kMeasureMouth], w = o->measures[kMeasureEye],
              B = o->measures[kMeasureEyeCentre];
  const float a = o->controls[kControlSpread], stretch = o->controls[kControlChinStretch];
  // Scales a crossing's distance from B: with B = 0.5 and a = 1.2, a crossing at 0.7 moves to
  // 0.74. Wider crossings make the same image span cover more of the grid.
  auto spread = [&](int k) { return B + a * (o->crossings[k] - B); };
  const float C1 = spread(kCrossingC), D1 = spread(kCrossingD), E1 = spread(kCrossingE),
              F1 = spread(kCrossingF);
  // Below the chin the lower band carries on while it stays above 0 at
  // R = 0; else the image's bottom is pulled down to R = 0.
  const bool band_reaches_zero = y3 + (lower - y3) * (0.0f - u) / (v - u) > 0.0f;
  for (int32_t r = 0; r <= o->rows; ++r) {
    const float R = grid.row_stops[r];
    for (int32_t col = 0; col <= o->columns; ++col) {
      const float S = grid.column_stops[col];
      const float s = S - B;
      const bool right = S >= B;
      const float p = right ? o->outline_x[2] : o->outline_x[4];
      const float q = right ? o->outline_x[1] : o->outline_x[5];
      const float c1 = right ? D1 : C1;
      const float c2 = right ? F1 : E1;
      float x, y;
      if (R < v) {
        const float V = y3 + (lower - y3) * (R - u) / (v - u);
        // With y3 = 0.1, lower = 0.3, u = 0.2 and v = 0.3 the band would give -0.3 at R = 0, so
        // rows below u use y3 * R / u instead: R = 0.1 gives 0.05 and R = 0 gives 0. Both forms
        // give y3 at R = u, so they join there.
        y = R < u && !band_reaches_zero ? y3 * R / u : V;
        x = H + s * (p - H) / (c1 - B);
      } else if (R < w) {
        // The outline x and the crossing both run from their mouth values to their eye values. At
        // rr = 0 the result equals the band before and at rr = z the band after, which leaves no
        // seam.
        const float rr = R - v, z = w - v;
        y = lower + rr * (upper - lower) / z;
        const float c = c1 + rr * (c2 - c1) / z;
        x = H + s * ((p + rr * (q - p) / z) - H) / (c - B);
      } else {
        // Reaches y0 at R = w + stretch * (w - u): with u = 0.2, w = 0.6 and a stretch of 1.1 that
        // is 1.04. A larger stretch spreads this part of the image over more rows.
        y = upper + (R - w) * (y0 - upper) / (stretch * (w - u));
        x = H + s * (q - H) / (c2 - B);
      }
      const int32_t i = r * (o->columns + 1) + col;
      o->x[i] = x - o->controls[kControlShiftX];
      o->y[i] = y - o->controls[kControlShiftY];
      o->uv[2 * i] = o->x[i];
      o->uv[2 * i + 1] = o->y[i];
    }
  }
  for (int32_t j = 0; j < kFaceGridOverlayMaps; ++j) {
    float* channel = o->channels[j];
    const uint8_t* map = o->maps[j];
    if (channel == nullptr || map == nullptr) continue;
    const int32_t width = o->map_widths[j], height = o->map_heights[j];
    const float amplitude = o->amplitudes[j];
    for (int32_t i = 0; i < Points(*o); ++i) {
      const int32_t tx = Texel(static_cast<float>(width) * o->x[i], width);
      const int32_t ty = Texel(static_cast<float>(height) * o->y[i], height);
      const float sample =
          map[static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)];
      // The depth map is signed: with an amplitude of 0.5, byte 51 gives 0.2 - 0.5 = -0.3. The
      // other maps give 0..1, here 0.2, and ignore the amplitude.
      channel[i] = j == kGridMapDepth ? 2.0f * amplitude * sample / 255.0f - amplitude : sample / 255.0f;
    }
  }
  FacePort().set_tex_coords(FacePortRecord(), o->mesh, o->uv);
}

void Unlink(FaceContext* face, FaceGridOverlay* overlay) {
  for (FaceGridOverlay** link = &face->overlays_b; *link != nullptr; link = &(*link)->next) {
    if (*link == overlay) {
      *link = overlay->next;
      overlay->next = nullptr;
      return;
    }
  }
}

// A float buffer of a slot table and the count of floats it holds.
struct Buffer {
  const float* data = nullptr;
  int64_t room = 0;
  bool Has(int64_t i) const { return data != nullptr && i >= 0 && i < room; }
  // A read outside the buffer gives 0, so in DrawOne a missing weight leaves the point untouched
  // by the matrix.
  float At(int64_t i) const { return Has(i) ? data[i] : 0.0f; }
};

void DrawOne(FaceGridOverlay* o, FaceContext* face) {
  const FaceSystemState& grid = FaceGetSystem();
  const Buffer base{face->base_positions, FaceSlotLength(face->position_slots, face->base_positions)};
  float* depth_data = FaceFindParamDepths(face, 0);
  float* weight_data = FaceFindParamWeights(face, 0);
  const Buffer depths{depth_data, FaceSlotLength(face->depth_slots, depth_data)};
  const Buffer weights{weight_data, FaceSlotLength(face->torso_slots, weight_data)};
  const float* depth_channel = o->channels[kGridMapDepth];
  const float* weight_channel = o->channels[kGridMapWeight];
  const float* follow_channel = o->channels[kGridMapFollow];
  float m[16];
  FaceCopyMatrix(m);
  for (int32_t r = 0; r <= o->rows; ++r) {
    for (int32_t col = 0; col <= o->columns; ++col) {
      const int32_t i = r * (o->columns + 1) + col;
      // A point the base buffer does not hold stays where the grid has it.
      const float rest_x = grid.column_stops[col], rest_y = grid.row_stops[r];
      const bool held = base.Has(3 * int64_t{i} + 1);
      float x = held ? base.At(3 * int64_t{i}) : rest_x;
      float y = held ? base.At(3 * int64_t{i} + 1) : rest_y;
      const float z = depth_channel != nullptr ? depth_channel[i] : depths.At(i);
      const float q = weight_channel != nullptr ? weight_channel[i] : weights.At(i);
      // A phi of 1 follows the deformed mesh and 0 stays on the resting grid: x = 0.6, rest_x =
      // 0.5 and phi = 0.25 give 0.525.
      if (follow_channel != nullptr) {
        const float phi = follow_channel[i];
        x = phi * x + (1.0f - phi) * rest_x;
        y = phi * y + (1.0f - phi) * rest_y;
      }
      const float px = 4.0f * x - 2.0f, py = 4.0f * y - 2.0f;
      const float tx = px * m[0] + py * m[4] + z * m[8] + m[12];
      const float ty = px * m[1] + py * m[5] + z * m[9] + m[13];
      const float tz = px * m[2] + py * m[6] + z * m[10] + m[14];
      float* out = o->positions + 3 * i;
      // Blends the point moved by the matrix with the still one: q = 0.25, tx = 1 and px = 0.6
      // give 0.7. The still point passes through no matrix, so its depth shift is taken off
      // directly.
      out[0] = q * tx + (1.0f - q) * px;
      out[1] = q * ty + (1.0f - q) * py;
      out[2] = q * tz + (1.0f - q) * (z - kFaceDepthShift);
    }
  }
  // The positions are final: the overlay draws under the identity.
  const FacePortOps& port = FacePort();
  Anim2DDrawPort* record = FacePortRecord();
  FaceSaveMatrix();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift);
  FaceApplyMatrix();
  port.set_texture(record, o->image);
  port.set_positions(record, o->mesh, o->positions);
  port.draw_if_textured(record, o->mesh);
  // The caller's matrix is restored and applied again, because the next overlay in the list copies
  // the current matrix as its own m.
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

}  // namespace

FaceGridOverlay* FaceCreateGridOverlay(const char* text, size_t length) {
  const FaceSystemState& grid = FaceGetSystem();
  if (grid.columns <= 0 || grid.rows <= 0 || grid.column_stops == nullptr || grid.row_stops == nullptr) {
    Refuse();
    return nullptr;
  }
  auto* o = static_cast<FaceGridOverlay*>(FaceAllocZeroed(1, sizeof(FaceGridOverlay)));
  if (o == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  o->columns = grid.columns;
  o->rows = grid.rows;
  const auto n = static_cast<size_t>(Points(*o));
  o->x = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  o->y = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  o->uv = static_cast<float*>(FaceAllocZeroed(n * 2, sizeof(float)));
  o->positions = static_cast<float*>(FaceAllocZeroed(n * 3, sizeof(float)));
  // The mesh stands last in the chain, so it is made once the buffers and points exist. A failure
  // at any step, a rejected text included, releases the partly filled record and reports out of
  // memory.
  if (o->x == nullptr || o->y == nullptr || o->uv == nullptr || o->positions == nullptr ||
      FaceParseOverlayText(text, text != nullptr ? length : 0, &o->point_count, &o->points) != 1 ||
      (o->mesh = FacePort().create_grid(FacePortRecord(), o->columns, o->rows, false)) == nullptr) {
    FaceFreeGridOverlay(o);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  for (int32_t i = 0; i < 6 && i < o->point_count; ++i) {
    o->outline_x[i] = o->points[2 * i];
    o->outline_y[i] = o->points[2 * i + 1];
  }
  FaceOverlayProfileOf(o->outline_x, o->outline_y, o->profile);
  ResetControls(o);
  return o;
}

int FaceSetGridOverlayImage(FaceGridOverlay* overlay, int32_t index, FaceImage* image) {
  if (overlay == nullptr || index != 0) {
    Refuse();
    return 0;
  }
  overlay->image = image;
  return 1;
}

// The old map is freed before new memory is taken, so a failed allocation leaves the slot empty
// and DrawOne does without it. A new channel holds zeros until PlaceGrid runs: set maps before
// attaching, or call FaceSetGridOverlayControls afterwards.
FaceGridOverlay* FaceSetGridOverlayMap(FaceGridOverlay* overlay, int32_t index, int32_t width, int32_t height,
                                       const uint8_t* bytes, float amplitude) {
  // Three map slots: an index beyond them would write past the record.
  if (overlay == nullptr || index < 0 || index >= kFaceGridOverlayMaps || width < 1 || height < 1 ||
      bytes == nullptr) {
    Refuse();
    return nullptr;
  }
  FaceFree(overlay->maps[index]);
  FaceFree(overlay->channels[index]);
  overlay->maps[index] = nullptr;
  overlay->channels[index] = nullptr;
  overlay->map_widths[index] = overlay->map_heights[index] = 0;
  const size_t bytes_count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* map = static_cast<uint8_t*>(FaceAllocZeroed(bytes_count, 1));
  auto* channel = static_cast<float*>(FaceAllocZeroed(static_cast<size_t>(Points(*overlay)), sizeof(float)));
  if (map == nullptr || channel == nullptr) {
    FaceFree(map);
    FaceFree(channel);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  std::memcpy(map, bytes, bytes_count);
  overlay->maps[index] = map;
  overlay->channels[index] = channel;
  overlay->map_widths[index] = width;
  overlay->map_heights[index] = height;
  overlay->amplitudes[index] = amplitude;
  return overlay;
}

int FaceAttachGridOverlay(FaceContext* face, FaceGridOverlay* overlay) {
  if (face == nullptr || overlay == nullptr || !SameGrid(*overlay) || !BaseMeshFits(face, *overlay)) {
    Refuse();
    return 0;
  }
  // PlaceGrid divides by differences of these measures, so they must be taken first. Attaching
  // also resets the controls, so a host's own values have to be set after it.
  FaceMeasureOverlayFace(face, overlay->measures, overlay->crossings);
  ResetControls(overlay);
  PlaceGrid(overlay);
  // Attached twice it would point at itself: it moves to the head instead.
  Unlink(face, overlay);
  // New overlays go to the head, so the last one attached is drawn first. There is a single next
  // link, so an overlay must leave another face's list before it joins this one.
  overlay->next = face->overlays_b;
  face->overlays_b = overlay;
  return 1;
}

// Works with the measures of the last attach and does not take them again, so the overlay must
// have been attached before.
int FaceSetGridOverlayControls(FaceContext* face, FaceGridOverlay* overlay, float spread, float chin_stretch,
                               float shift_x, float shift_y) {
  if (face == nullptr || overlay == nullptr || !SameGrid(*overlay) || !BaseMeshFits(face, *overlay)) {
    Refuse();
    return 0;
  }
  overlay->controls[kControlSpread] = spread;
  overlay->controls[kControlChinStretch] = chin_stretch;
  overlay->controls[kControlShiftX] = shift_x;
  overlay->controls[kControlShiftY] = shift_y;
  PlaceGrid(overlay);
  return 1;
}

void FaceDetachGridOverlay(FaceContext* face, FaceGridOverlay* overlay) {
  if (face == nullptr || overlay == nullptr) return;
  Unlink(face, overlay);
}

// No face's list is changed here: detach the overlay first, or the list keeps a pointer to freed
// memory.
void FaceFreeGridOverlay(FaceGridOverlay* overlay) {
  if (overlay == nullptr) return;
  for (int32_t j = 0; j < kFaceGridOverlayMaps; ++j) {
    FaceFree(overlay->maps[j]);
    FaceFree(overlay->channels[j]);
  }
  FacePort().free_mesh(FacePortRecord(), overlay->mesh);
  FaceFree(overlay->x);
  FaceFree(overlay->y);
  FaceFree(overlay->uv);
  FaceFree(overlay->positions);
  FaceFree(overlay->points);
  FaceFree(overlay);
}

void FaceDrawGridOverlays(FaceGridOverlay* first, FaceContext* face) {
  if (face == nullptr) return;
  for (FaceGridOverlay* o = first; o != nullptr; o = o->next) {
    // An overlay made for other grid counts is passed over but stays in the list, and it draws
    // again once the counts match.
    if (o->mesh != nullptr && SameGrid(*o)) DrawOne(o, face);
  }
}
