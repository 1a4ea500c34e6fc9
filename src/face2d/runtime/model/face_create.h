#pragma once
// Face creation and destruction: FaceCreate turns a model image into a
// FaceContext with the working tables the deformation and drawing need;
// FaceDestroy takes all of it down again.
//
// Targets: the keyed parameters in record order, then one implicit target
// (key 131, mesh 0, mask bit 1, maps 0); a model without keyed parameters
// has none. Targets that would hold identical data share a buffer (a slot)
// through a byte map from key to slot.
//
// Creation allocates through the runtime's hooks and may run on any
// thread; a face is then used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Below this face record size the model's memory estimate is raised by the
// difference.
inline constexpr int32_t kFaceRecordSize = 13536;

int32_t FaceTargetCount(const FaceContext* face);
// Beyond the targets: key -1, mesh 0, mask bit -1, maps -1.
int32_t FaceTargetKey(const FaceContext* face, int32_t target);
int32_t FaceTargetMesh(const FaceContext* face, int32_t target);
int32_t FaceTargetMaskBit(const FaceContext* face, int32_t target);
int32_t FaceTargetDepthMap(const FaceContext* face, int32_t target);
int32_t FaceTargetTorsoMap(const FaceContext* face, int32_t target);

// The default mesh over the shared grid, for a model without meshes: 1, or
// 0 with error 3.
int FaceBuildDefaultMesh(FaceContext* face);

// Depth scale and pivot depth; below model version 39 the eye depth follows
// as half the scale.
void FaceSetDepth(FaceContext* face, float depth_scale, float pivot_depth);

// A face of the model image of `size` bytes (read only while creating; the
// face keeps no pointer into it), or null with the last error set: 1 before
// FaceInitSystem, 2 for a file refused (its precomputed tables included),
// 3 when the usage hook answers -1 (nothing taken) or memory runs out
// (everything taken given back, and a reported estimate reported back).
FaceContext* FaceCreate(const void* image, size_t size);
// Gives back everything the face holds (null is ignored): every part group
// back to its default mesh, the negative estimate reported, the idle state,
// the drawing side and the model released, each once.
void FaceDestroy(FaceContext* face);

// Displacement slots for `layer_count` layers into `out` (an empty table),
// as creation builds them: the map, then zero-filled buffers. The error to
// set (0: none); what was taken stays in `out` for FaceFreeSlotTable.
int32_t FaceBuildDisplacementSlots(const FaceContext* face, int32_t layer_count, FaceSlotTable* out);
// Gives back a slot table's buffers and arrays and empties it.
void FaceFreeSlotTable(FaceSlotTable* table);

// The displacement buffer of the key's slot (its number in *slot), or null
// when no target has the key. Without keyed parameters key 2 gives table 2,
// key 131 table 1 and every other key table 0.
float* FaceKeyDisplacement(const FaceContext* face, int32_t key, int32_t* slot);
// The triangle indices of the key's mesh (mesh 0 without keyed parameters),
// their count in *count; null when no target has the key.
const uint16_t* FaceKeyMeshIndices(const FaceContext* face, int32_t key, int32_t* count);

// The mesh field that part group 0..9 switches (null beyond).
Anim2DMesh** FaceGroupMeshField(FaceContext* face, int32_t group);
