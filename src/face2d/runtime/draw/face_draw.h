#pragma once
// The drawers of the face render, piece by piece: the draw-slot records,
// the quad helpers, the eye quads and the mask reset, the parameter meshes
// (turned by the head matrix by their torso weights and moved by the
// layers' motion channels), the part-1 and eye-box sub-meshes, the part
// grids at the third anchor and the eyeballs, and the follow of the
// deformed base mesh that the eye drawers (face_eye_draw.h) share.
//
// Every drawer records what it drew (the current matrix and the draw
// state) in the face's draw-slot records, so that a host with a renderer
// of its own can replay the face. Positions are written into the port's
// vertex memory, or built in the face's scratch array and handed over when
// the port gives none; no drawer allocates. A drawer whose mesh was not
// built, or whose texture argument is null, draws and records nothing.
//
// The current matrix is process-wide (face_matrix.h): faces are drawn one
// after another on the host's drawing thread.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Slot 0..176 := the current matrix, the draw state and `drawn`. Nothing
// for a slot out of range or a face without records.
void FaceRecordDraw(FaceContext* face, int32_t slot, uint8_t drawn);
// eased[i] := the pose's layer value i, through FaceEase for layers of ease
// mode 1; *mouth := the sum of eased[i] x layer i's weight (0 for N <= 0).
void FaceSumLayerWeights(const FaceDeformLayer* layers, float* mouth, const float* values, int32_t n,
                         float* eased);
// The four positions of a one-cell mesh: (left, top), (right, top),
// (left, bottom), (right, bottom), all at z.
void FaceSetQuad(Anim2DMesh* mesh, float left, float right, float top, float bottom, float z);
void FaceSetQuadAndDraw(Anim2DMesh* mesh, float left, float right, float top, float bottom, float z);
// Quads 0, 2 and 4 of a face without the detailed-eye flag at the eye's
// landmark point, quad 2 moved by the gaze; slots offset + 1, 3, 5 (eye
// 0) or offset + 6, 8, 10 (eye 1).
void FaceDrawEyeQuads(FaceContext* face, int32_t eye, const float* gaze, float opacity, int32_t offset);
// The full-face quad of the mask passes under the mask-region hook; slot
// 176.
void FaceDrawMaskReset(FaceContext* face);

// The key's parameter mesh: vertices at z = depth - kFaceDepthShift +
// z_offset, blended with the current matrix by torso weight x
// head_follow; drawn under the layers' motion channels of the key (keys
// above 2; `eased` holds the layer values), else under the identity. Key 0
// draws its mask pass (slot 175) while stencil masking is off.
void FaceDrawParameterMesh(int32_t key, FaceContext* face, FaceImage* texture, float z_offset,
                           float head_follow, float alpha, int32_t slot, const float* eased);
// The same without motion channels and mask pass.
void FaceDrawParameterMeshFlat(int32_t key, FaceContext* face, FaceImage* texture, float z_offset,
                               float head_follow, float alpha, int32_t slot);
// The part-1 sub-mesh at key 131's deformed positions (slot 0).
void FaceDrawSubMesh(FaceContext* face, FaceImage* texture, float alpha);
// The eye's box sub-mesh (slots 15, 16): key 1's positions above model
// version 32, key 0's below; key 0's depths.
void FaceDrawEyeBoxMesh(FaceContext* face, int32_t eye, FaceImage* texture, float alpha);
// The part-4 grid (which 1, slot 17) or part-3 grid (slot 18), size (w, h)
// in face screen units, centred on anchor point 2, on the base depth.
void FaceDrawAnchorGrid(const float* size, FaceContext* face, int32_t part, FaceImage* texture,
                        float y_offset, float z_offset, int32_t which, float alpha);
// The eye's five quads (slots 1..5, 6..10): white, outer and inner iris
// rings, iris and highlight.
void FaceDrawEyeball(FaceContext* face, int32_t eye, const float* gaze, const float* rotation, float alpha);
// Moves each (x, y, z) point (model space) with the deformed base mesh,
// bilinear in its cell (extrapolated from the border cell outside the
// model square), and sets z to the deformed base depth there. A face
// without base positions leaves x and y and sets z to 0.
void FaceFollowBaseMesh(FaceContext* face, float* points, int32_t count);

// The last points a render followed (the same eye grid is drawn several
// times a frame, over base positions that do not change while the render
// draws). FaceRender keeps one while it draws and points the face at it.
struct FaceFollowCache {
  static constexpr int32_t kPoints = 96;
  struct Entry {
    int32_t count = 0;
    float in[3 * kPoints];
    float out[3 * kPoints];
  };
  Entry entries[2];
  int32_t next = 0;
};
// FaceFollowBaseMesh, taking the result from the face's follow cache when
// these very points were followed last (bit for bit); without a cache the
// same as FaceFollowBaseMesh.
void FaceFollowBaseMeshCached(FaceContext* face, float* points, int32_t count);

// Hands `count` (x, y, z) positions to the mesh: into the port's vertex
// memory (only the listed vertices when `ids` is given), else through
// set_positions.
void FaceWriteMeshPositions(Anim2DMesh* mesh, const float* xyz, int32_t count, const uint16_t* ids,
                            int32_t id_count);
