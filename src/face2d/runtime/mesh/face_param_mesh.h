#pragma once
// Parameter meshes and layer displacement. Every keyed parameter draws one
// textured piece of the face on a model mesh: the base face for key 0, the
// others on their own meshes. Preparation gives each piece texture
// coordinates, a free mesh of the drawing port, a depth per vertex from a
// "ZMAP" grey map and a torso weight per vertex from a "TORSOMAP" grey map,
// and precomputes how far each layer pushes each vertex at full weight
// (a Gaussian falloff around every control point). Frames then only sum
// those pushes (face_deform.h). A face whose model carried precomputed
// tables keeps their depths, weights and displacements.
//
// Grey maps are 8-bit, rows of the face's grey-map width from row 0 at
// y = 0; a face whose grey-map size is below 2 x 2 samples no map. Texel
// coordinates are clamped into the map on both sides, so rest vertices
// outside the unit square read its edges.
//
// Everything here runs once at preparation on the caller's thread, except
// the depth samplers, which read the deformed meshes.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Texture coordinates for keys 0 and 2 and every key above 2, then the
// parameter meshes with depths and torso weights: key 0 (and key 2 without
// keyed parameters) and every parameter's key above 1. A mesh the port
// cannot make leaves its key without one (error 3) and the others are still
// built. Always 1.
int FaceBuildParamMeshes(FaceContext* face);

// Fills `out` (the key's texture-coordinate array) with one (u, y) pair per
// rest vertex of the key's model mesh, through the part's texture
// rectangle under `state` (updated by the rectangle rule). A state-0 part
// of key 3 and above maps the parameter's own rectangle onto its texture
// without clamping, so vertices outside it extrapolate.
void FaceMapParamUv(int32_t* state, FacePart* part, FaceContext* face, int32_t key, float* out,
                    const FaceKeyedParam* param);

// The key's parameter mesh over model mesh `mesh` (its columns and rows),
// the depths from depth map `zmap` and the torso weights from torso map
// `torso_map` (no map for an index outside the tables): depth = 2 D x
// sample / 255 - D, weight = sample / 255, 0 without a map. 1, or 0 with
// error 3 when the port makes no mesh. A key no target has builds nothing.
int FaceBuildParamMesh(FaceContext* face, int32_t mesh, int32_t zmap, int32_t torso_map, int32_t key);

// The falloff weight 0..1 of a control point at model point (x, y): its
// centre mapped from the deformation frame into the model frame, the
// distance rotated and divided by the radii and the frame's scale, then
// exp(-d^2 / 0.0032); 1 where that exceeds the plateau. 0 where it is not
// a number (a zero radius at its own centre).
float FaceControlPointWeight(const float* deform_frame, const float* model_frame,
                             const FaceControlPoint& point, float x, float y, float plateau);

// Fills `table` (vertex-major: every layer's (dx, dy) of vertex 0, then of
// vertex 1 ...) for `count` rest vertices: per layer the weighted pushes of
// the control points whose mask has bit `mask_bit` (none for a bit outside
// 0..31). Vertices on the border of the unit square (x or y exactly 0 or 1)
// never move. The plateau is 1 - softness, at least 0.1 (1 for the base).
// Nothing for a null table. 1.
int FaceComputeLayerDisplacement(int32_t count, const float* rest, FaceContext* face, float* table,
                                 int32_t mask_bit, float plateau);

// Each slot's rest positions into the x and y of its position buffer, once
// per slot (key 1 skipped up to model version 32); depths stay.
void FaceCopyRestPositions(FaceContext* face);

// The cell of model mesh `mesh` that holds (x, y) and the bilinear weights
// of its corners (row, column), (row, column + 1), (row + 1, column),
// (row + 1, column + 1), read over the key's rest positions. False when
// the key has no rest positions or they do not cover the cell.
struct FaceCell {
  int32_t column, row;
  float weights[4];
};
bool FaceCellWeights(int32_t mesh, int32_t key, const FaceContext* face, float x, float y, FaceCell* cell);
// The same over mesh `mesh` and rest positions already looked up (`rest`
// of `count` vertices), for callers that ask for many points at once.
bool FaceCellWeightsOver(const FaceMesh& mesh, const float* rest, int32_t count, float x, float y,
                         FaceCell* cell);

// The depth of the base mesh (key 0), or of the key's parameter mesh, at
// (x, y): its cell's corners weighted over the position buffer's z. 0 when
// the key has no mesh data.
float FaceSampleBaseDepth(FaceContext* face, float x, float y);
float FaceSampleParamDepth(FaceContext* face, int32_t key, float x, float y);

// The vertices of the key's parameter mesh as built (those of the first
// target's model mesh); 0 for a key no target has.
int32_t FaceParamMeshVertices(const FaceContext* face, int32_t key);
// The number of floats a buffer of the table holds (0 for none of its).
int64_t FaceSlotLength(const FaceSlotTable& table, const float* buffer);
