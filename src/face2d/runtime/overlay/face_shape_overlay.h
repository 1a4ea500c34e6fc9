#pragma once
// Shape overlays: optional attachments a host lays over a face (the game
// makes none). An overlay is a grid of the shared grid's size whose points
// are placed by fitting a six-point outline of its own (from its outline
// text) onto the face's outline, given depth by a 512 x 512 grey map of
// its own, tinted from a nine-stop colour ramp, and drawn after the rest
// of the face with up to three images: image 1 tinted, image 0 plain,
// image 2 shifted. A face keeps its attached overlays in a list (list A),
// newest first.
//
// Outline points P0..P5 run top, two down one side, bottom, two up the
// other, the way the face's outline (point list 0) runs; the profile taken
// from them is centre H, sides g h e f, levels l m o t (bottom to top).
// Attaching measures the face: chin level u, mouth level v, eye level w,
// eye centre B, and the outline's x where it crosses those levels (C and E
// on one side at the mouth and eye levels, D and F on the other).
//
// The overlay draws on a coloured grid mesh of its own through the
// drawing port; each image spans the whole grid. The host owns the
// overlay and its images: it detaches an overlay before freeing it, and
// frees its overlays before shutting the runtime down. The face's thread
// only; drawing on the host's drawing thread.
#include <cstdint>

#include "face2d/runtime/face_context.h"

inline constexpr int32_t kFaceOverlayMapSize = 512;
inline constexpr int32_t kFaceOverlayRampStops = 9;
inline constexpr int32_t kFaceOverlayRampBytes = kFaceOverlayRampStops * 6 * 4;  // 216

enum FaceOverlayProfile {
  kProfileH,
  kProfileG,
  kProfileSmallH,
  kProfileE,
  kProfileF,
  kProfileL,
  kProfileM,
  kProfileO,
  kProfileT,
  kProfileValues
};
enum FaceOverlayCrossing { kCrossingC, kCrossingD, kCrossingE, kCrossingF };
enum FaceOverlayMeasure { kMeasureChin, kMeasureMouth, kMeasureEye, kMeasureEyeCentre };
enum FaceOverlayControl { kControlSpread, kControlChinStretch, kControlShiftX, kControlShiftY };

struct FaceShapeOverlay {
  int32_t columns, rows;  // of the shared grid at creation
  // Per grid point (row-major from the top row): model-space x and y,
  // depth, and how far the point follows the head (0..1).
  float* x;
  float* y;
  float* depth;
  float* weight;
  float profile[kProfileValues];
  float outline_x[6], outline_y[6];
  int32_t map_width, map_height;
  uint8_t* map;  // the overlay's own copy
  int32_t point_count;
  float* points;                           // the outline text's points, (x, y) each
  FaceImage* images[3];                    // not owned
  float measures[4];                       // FaceOverlayMeasure
  float crossings[4];                      // FaceOverlayCrossing
  float controls[4];                       // FaceOverlayControl
  float shift[2];                          // of the image-2 pass
  int32_t ramp[kFaceOverlayRampStops][6];  // red, green, blue at x = 0, then at x = 1 (0..255)
  float* colours;                          // 4 per point: the tint, then as many of white
  float* positions;                        // 3 per point, the drawn ones
  Anim2DMesh* mesh;                        // the port's coloured grid
  FaceShapeOverlay* next;
};

// What both overlay kinds take from a face and from their outline: the
// face's measures (FaceOverlayMeasure) and crossings (FaceOverlayCrossing),
// and the profile (FaceOverlayProfile) of six outline points.
void FaceMeasureOverlayFace(const FaceContext* face, float* measures, float* crossings);
void FaceOverlayProfileOf(const float* x, const float* y, float* profile);

// A new overlay from its outline text (`length` bytes) and a 512 x 512
// grey map (copied): every colour white, controls 1.0, 1.1, 0, 0. Null with
// error 3 when memory or the port's mesh cannot be taken, error 1 without
// a map or before FaceInitSystem.
FaceShapeOverlay* FaceCreateShapeOverlay(const char* text, size_t length, const uint8_t* map);
// Image 0, 1 or 2: 1; any other index: 0 with error 1.
int FaceSetShapeOverlayImage(FaceShapeOverlay* overlay, int32_t index, FaceImage* image);
void FaceSetShapeOverlayShift(FaceShapeOverlay* overlay, float dx, float dy);
// The ramp as 216 bytes: 9 stops of six 32-bit values in host order.
void FaceSetShapeOverlayRamp(FaceShapeOverlay* overlay, const uint8_t* ramp);
// Measures the face, computes depth, geometry, weights and colours (the
// controls back at 1.0, 1.1, 0, 0) and puts the overlay at the head of
// list A (moved there when already in it). 1, or 0 with error 1 without
// either or when the shared grid changed since the overlay was made.
int FaceAttachShapeOverlay(FaceContext* face, FaceShapeOverlay* overlay);
// Stores spread, chin stretch and the x and y shifts and places the grid
// again (colours stay). 1, or 0 with error 1.
int FaceSetShapeOverlayControls(FaceContext* face, FaceShapeOverlay* overlay, float spread,
                                float chin_stretch, float shift_x, float shift_y);
// Takes it out of list A; nothing when it is not there.
void FaceDetachShapeOverlay(FaceContext* face, FaceShapeOverlay* overlay);
// Gives back its arrays, map, mesh and record (null is ignored).
void FaceFreeShapeOverlay(FaceShapeOverlay* overlay);
// The tint of model point (x, y): ramp position 8y (clamped to stops 0
// and 8) between two stops, each stop's colour blended across x; alpha 1.
void FaceShapeOverlayTint(const FaceShapeOverlay* overlay, float x, float y, float* rgba);
// Draws `first` and the overlays after it under the current matrix (the
// head transform), leaving that matrix current.
void FaceDrawShapeOverlays(FaceShapeOverlay* first, FaceContext* face);
