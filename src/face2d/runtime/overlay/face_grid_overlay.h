#pragma once
// Grid overlays: the second kind of optional attachment a host lays over a
// face (the game makes none). One image is stretched over a grid of the
// shared grid's size: each grid point gets the image coordinate that
// fitting the overlay's six-point outline (its outline text, as for shape
// overlays) onto the face's outline gives it, and is drawn where the
// deformed base mesh has its vertex of the same row and column. Up to
// three grey maps of its own give per-point depth (map 0, scaled by its
// amplitude), head-follow weight (map 1) and deformation follow (map 2);
// without a map the face's own base depth and torso weight stand, and the
// point follows the deformation wholly. A face keeps its attached grid
// overlays in list B, newest first, drawn right after the part-1 sub-mesh.
//
// Only a face whose base mesh is a grid of the shared grid's size can carry
// one: the overlay reads the base mesh vertex by vertex.
//
// The host owns the overlay and its image: it detaches an overlay before
// freeing it, and frees its overlays before shutting the runtime down. The
// face's thread only; drawing on the host's drawing thread.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/face_context.h"

inline constexpr int32_t kFaceGridOverlayMaps = 3;
enum FaceGridOverlayMap { kGridMapDepth, kGridMapWeight, kGridMapFollow };

struct FaceGridOverlay {
  int32_t columns, rows;  // of the shared grid at creation
  // Per grid point (row-major from the top row): the image coordinate
  // (after the shifts), also the point's texture coordinate.
  float* x;
  float* y;
  int32_t map_widths[kFaceGridOverlayMaps], map_heights[kFaceGridOverlayMaps];
  float* channels[kFaceGridOverlayMaps];  // per grid point; null: the face's own values
  float amplitudes[kFaceGridOverlayMaps];
  uint8_t* maps[kFaceGridOverlayMaps];  // the overlay's own copies
  float profile[9];                     // FaceOverlayProfile
  float outline_x[6], outline_y[6];
  int32_t point_count;
  float* points;     // the outline text's points, (x, y) each
  FaceImage* image;  // not owned
  Anim2DMesh* mesh;  // the port's grid, no per-vertex colours
  float measures[4], crossings[4];
  float controls[4];  // spread, chin stretch, x shift, y shift
  float* uv;          // (x, y) per point, handed to the mesh
  float* positions;   // 3 per point, the drawn ones
  FaceGridOverlay* next;
};

// A new overlay from its outline text (`length` bytes): controls 1.0, 1.1,
// 0, 0, no maps. Null with error 3 when memory or the port's mesh cannot be
// taken, error 1 before FaceInitSystem.
FaceGridOverlay* FaceCreateGridOverlay(const char* text, size_t length);
// Image 0: 1; any other index: 0 with error 1.
int FaceSetGridOverlayImage(FaceGridOverlay* overlay, int32_t index, FaceImage* image);
// Map `index` (FaceGridOverlayMap) of width x height bytes, rows from y = 0
// (copied, replacing one set before) with its amplitude; its channel is
// filled when the overlay is next placed (attach or controls). The
// overlay, or null: error 1 for an index outside 0..2, a size below 1 x 1
// or no bytes; error 3 when memory is short (the slot is then empty).
FaceGridOverlay* FaceSetGridOverlayMap(FaceGridOverlay* overlay, int32_t index, int32_t width, int32_t height,
                                       const uint8_t* bytes, float amplitude);
// Measures the face, places the grid (controls back at 1.0, 1.1, 0, 0)
// and puts the overlay at the head of list B (moved there when already in
// it). 1, or 0 with error 1 without either, when the shared grid changed
// since the overlay was made, or when the face's base mesh is not a grid of
// the shared grid's size.
int FaceAttachGridOverlay(FaceContext* face, FaceGridOverlay* overlay);
// Stores spread, chin stretch and the x and y shifts and places the grid
// again. 1, or 0 with error 1 as for attaching.
int FaceSetGridOverlayControls(FaceContext* face, FaceGridOverlay* overlay, float spread, float chin_stretch,
                               float shift_x, float shift_y);
// Takes it out of list B; nothing when it is not there.
void FaceDetachGridOverlay(FaceContext* face, FaceGridOverlay* overlay);
// Gives back its maps, channels, mesh, arrays and record (null is ignored).
void FaceFreeGridOverlay(FaceGridOverlay* overlay);
// Draws `first` and the overlays after it on the face's deformed base mesh,
// turned by the current matrix (the head transform) by their weights,
// leaving that matrix current.
void FaceDrawGridOverlays(FaceGridOverlay* first, FaceContext* face);
