#pragma once
// Mesh preparation: FaceBuildMeshes turns a created face into the meshes
// the render draws, once, before the first frame; it also builds the two
// draw-order lists and the draw-slot records. This header holds the
// conventions every mesh builder shares (texture rectangles and their
// maps, scratch arrays), the face-frame mapping and the per-key lookups
// that preparation and drawing both use.
//
// Spaces: model space is the unit square, y up; a face's screen space is
// model x 4 - 2; texture coordinates go to the port as (u, y) pairs, y up.
//
// Preparation runs on the caller's thread; the face must not be drawn or
// animated meanwhile. Every builder returns 1, or 0 with the last error
// set to 3; what was built stays attached to the face for FaceDestroy.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Bit 0 of the model flags: the detailed-eye kind.
inline constexpr uint32_t kFaceFlagDetailedEyes = 1u;

// 1 when every mesh and table exists; 0 with the last error set (3 for
// memory, 2 when the parameters would overflow a draw-order list or the
// model's landmark frame is not finite, as from an empty eye contour).
int FaceBuildMeshes(FaceContext* face, uint32_t flags);
// Every displacement slot's pushes from the face's layers over its rest
// vertices (preparation's step; the face's model frame must be set).
void FacePrecomputeLayerDisplacement(FaceContext* face);
// Sets the head-rotation pivot from the canonical point (0.5, 0.25).
void FaceResetRotationPivot(FaceContext* face);

// Maps point p (x, y) of reference frame K into the model frame M; the
// mapped point goes to `out`, the x and y scale factors to `scale` (either
// may be null). Below the reference's mouth corners only the corners are
// used.
void FaceFrameMap(const float* model, const float* p, const float* reference, float* out, float* scale);

// Per-key lookups: the first parameter (then the implicit one) with the
// key; null for a key no parameter has, the count then left unwritten.
float* FaceFindParamMesh(FaceContext* face, int32_t key, int32_t* vertex_count);
float* FaceFindParamDepths(FaceContext* face, int32_t key);
float* FaceFindParamWeights(FaceContext* face, int32_t key);
const float* FaceFindParamRestPositions(const FaceContext* face, int32_t key, int32_t* vertex_count);
const uint16_t* FaceFindParamVertexList(const FaceContext* face, int32_t key, int32_t* length);

// A part's texture rectangle (u0, v0)-(u1, v1) and model rectangle, under
// its state (FacePartTexRect; the state is updated).
struct FaceTexRect {
  float u0, v0, u1, v1;
  float x0, y0, x1, y1;
};
// Part `id` of the face's part table (the whole texture beyond it).
FaceTexRect FacePartRect(FaceContext* face, int32_t id);
// Variant i of the variant table.
FaceTexRect FaceVariantRect(FaceContext* face, int32_t variant);
// The whole texture over the unit square.
FaceTexRect FaceWholeRect();
// Clamped map of a model point into the rectangle (u, v out).
void FaceClampedMap(const FaceTexRect& rect, float x, float y, float* out);
// Plain map of fractions (fx, fy) into the texture rectangle.
void FacePlainMap(const FaceTexRect& rect, float fx, float fy, float* out);

// Scratch arrays of the builders. In scratch mode 1 (the model header gave
// sizes) areas 0 and 1 are the face's position work areas and area 2 its
// colour area; a request larger than the area takes a block of its own.
// In mode 0 every request takes a block and raises the face's high-water
// mark of its kind (size A positions, size B colours).
enum FaceScratchArea { kFaceScratchFirst = 0, kFaceScratchSecond = 1, kFaceScratchColour = 2 };
class FaceScratch {
 public:
  FaceScratch(FaceContext* face, FaceScratchArea area, int64_t bytes);
  ~FaceScratch();
  FaceScratch(const FaceScratch&) = delete;
  FaceScratch& operator=(const FaceScratch&) = delete;
  float* data() const { return data_; }  // null: error 3 already set
 private:
  float* data_ = nullptr;
  bool owned_ = false;
};

// A mesh of the port, error 3 when it cannot be made.
Anim2DMesh* FaceNewGrid(int32_t columns, int32_t rows, bool coloured);
Anim2DMesh* FaceNewMesh(int32_t columns, int32_t rows, int32_t vertices, int32_t indices, bool coloured);
