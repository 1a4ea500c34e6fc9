#pragma once
// Per-frame layer deformation: every vertex of a parameter mesh goes to its
// rest position plus, over the layers whose weight is at least 0.01, the
// weight times the vertex's precomputed push (face_param_mesh.h); vertices
// of the base face (keys 0 and 1) also bulge around each eye in the
// direction it looks. Only the x and y of the position buffers are
// written, from the rest positions every time, so frames never accumulate.
//
// The deformers use the face's two working layer lists, taken when the
// face is prepared; on a face without them they do nothing. They allocate
// nothing and run on the face's thread. With the face's layer index (built
// at preparation) they skip, per block of vertices, the layers whose
// pushes there are all zero; the positions are the same to the bit.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// The layer weight below which a layer is off.
inline constexpr float kFaceActiveLayerWeight = 0.01f;

// One eye's bulge: centred between the eye's corners and lids, pushing by
// 0.3 x its gaze offset, reaching 0 at a tenth of its radius.
struct FaceBulgeEllipse {
  float centre_x, centre_y;
  float push_x, push_y;
  float radius_x, radius_y;
  float zero;
};

// From the first six points of an eye contour (0 and 3 the corners, 1, 2,
// 4 and 5 on the lids), the eye's gaze offset (x, y) and its bulge factor
// (radius 26 x the factor).
void FaceMakeBulgeEllipse(FaceBulgeEllipse* out, const float* gaze, const FacePointList& contour,
                          float bulge);
// 0.4 at the centre falling to 0 at a tenth of the radius (ellipse-
// normalised); 0 beyond, and for an ellipse of no size.
float FaceBulgeWeight(const FaceBulgeEllipse& ellipse, float x, float y);

// A face without keyed parameters: the meshes of keys 0, 131 and 2, each
// with both bulges. `weights` holds one value per layer (null: all 0).
void FaceDeformDefaultMeshes(const float* weights, FaceContext* face);
// A face with keyed parameters: every parameter's mesh once per position
// slot (key 1 skipped up to model version 32), over the layers the model's
// mask of its displacement slot lets act (all active layers for a slot no
// mask covers); bulges on keys 0 and 1 only.
void FaceDeformParameterMeshes(const float* weights, FaceContext* face);

// (Re)builds the face's layer index from its current displacement tables,
// vertex lists and rest positions, for faces of at most 64 layers; run
// whenever those change. First every push in the tables below 2^-100
// (too small to move any sum) becomes an exact zero. Without an index (none built, too many layers,
// out of memory, or meshes that no longer match it) the deformers sum
// every active layer.
void FaceIndexLayerDisplacement(FaceContext* face);
// Frees the index; the deformers then sum every active layer.
void FaceDropLayerIndex(FaceContext* face);
