#pragma once
// Glasses: one pair a host can put on a face (the game puts none). Two
// rims, a bridge bar bent in depth and a lens grid lying on the face,
// fitted to the face's eyes, turned with the head, with fake lens
// reflections whose texture coordinates slide with the head angles.
//
// The glasses file ("SLGM", kFaceGlassesFileSize bytes, little-endian, no
// byte-swapped form) holds three point lists in the glasses' unit square:
// rim 0 at 16, rim 1 at 288 and the bar at 560, each a 32-bit count (not
// used) and 32 points (x, y); rims use points 0..11 (0..5 along the top,
// 6..11 along the bottom), the bar points 0..7, its middle pair 2 and 5.
//
// The rim outline text (optional) gives the shine and tint passes their
// strip: a count n (0..16, "%d") on the first line, then n + 1 columns
// "x upper-y lower-y" for rim 0, stored last line first, and n + 1 for rim
// 1 in order. Reading stops at a line with no newline after it.
//
// The render draws a face's glasses after everything but the shape
// overlays unless group bit 0x200 is set; the current matrix is left with
// the glasses' turn. The host owns the glasses and their images: it takes
// them off every face (FaceSetGlasses with null) before freeing them, and
// frees them before shutting the runtime down. The face's thread only;
// drawing on the host's drawing thread.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/face_context.h"

inline constexpr size_t kFaceGlassesFileSize = 820;
inline constexpr int32_t kFaceGlassesMaxColumns = 16;  // n of the rim text
inline constexpr int32_t kFaceGlassesLensPoints = 17 * 9;

enum FaceGlassesImage { kGlassesLens, kGlassesBar, kGlassesLensGrid, kGlassesShine, kGlassesTint };
enum FaceGlassesList { kGlassesRim0, kGlassesRim1, kGlassesBarList };

struct FaceGlassesPoints {  // as in the file
  int32_t count;
  float points[32][2];
};
static_assert(sizeof(FaceGlassesPoints) == 260);

struct FaceGlasses {
  FaceImage* images[5];  // FaceGlassesImage; not owned
  FaceGlassesPoints lists[3];
  Anim2DMesh* lens_grid;    // 16 x 8 cells
  Anim2DMesh* bar;          // 7 x 1
  Anim2DMesh* rims[2];      // 5 x 1: the twelve rim points as two rows of six
  Anim2DMesh* outlines[2];  // 16 x 1: the outline columns' upper and lower rows
  // Per rim and column: x, upper y, lower y (from the rim text).
  float outline_columns[2][kFaceGlassesMaxColumns + 1][3];
  int32_t outline_count;       // n of the rim text, 0 when none was read
  float target[2], centre[2];  // the eye midpoint and the glasses' centre, face screen space
  float rotation[3];           // degrees: the fitted roll plus the pose's turn
  float scale;                 // the fitted scale (times the pose's)
  float transform[16];         // the glasses transform of the fitting
  float tint[4];
  float shine;
  float rim_points[2][12][2];  // unit-square rim points in their fitted order
  float vertices[kFaceGlassesLensPoints * 3];
};

// New glasses from `size` bytes of a glasses file, with the three point
// lists and the six meshes. Null with error 2 when the file is shorter than
// its kFaceGlassesFileSize bytes or its magic is not "SLGM", error 3 when
// memory or a mesh cannot be taken, error 1 without bytes.
FaceGlasses* FaceCreateGlasses(const uint8_t* bytes, size_t size);
// Reads the rim outline text (`length` bytes) and returns n; -1 with error
// 1, nothing changed, for a count outside 0..16 or no glasses. Columns the
// text does not hold stay 0.
int32_t FaceReadGlassesRims(FaceGlasses* glasses, const char* text, size_t length);
// Image 0..3 (FaceGlassesImage): 1; another index: 0 with error 1.
int FaceSetGlassesImage(FaceGlasses* glasses, int32_t index, FaceImage* image);
// Shine image 0 or 1, stored as image 3 + index (the shine and the tint
// image): 1; another index: 0 with error 1.
int FaceSetGlassesShineImage(FaceGlasses* glasses, int32_t index, FaceImage* image);
void FaceSetGlassesTint(FaceGlasses* glasses, const float* rgba);
void FaceSetGlassesShine(FaceGlasses* glasses, float opacity);
// Stores the glasses in the face (null takes them off, nothing freed) and
// fits them to its eyes; `pose` (may be null) is 4 floats: a scale, then a
// turn about x, y and z in degrees. 1, or -1 without a face.
int FaceSetGlasses(FaceContext* face, FaceGlasses* glasses, const float* pose);
FaceGlasses* FaceGetGlasses(const FaceContext* face);
// Gives back the meshes and the record (null is ignored).
void FaceFreeGlasses(FaceGlasses* glasses);
// Draws the lens grid under the current matrix, then turns that matrix by
// the glasses transform and draws the rims (lens pass, then the shine and
// tint passes when an outline was read and their image and value are set)
// and the bar.
void FaceDrawGlasses(FaceGlasses* glasses, FaceContext* face);
