#pragma once
// Geometric services the mesh builders share: the model's landmark frame
// (two eye points, then two mouth corners, in model space: the unit square,
// y up), a part's texture rectangle under its image-source state, and the
// grid cell of a model mesh that holds a point.
#include <cstdint>

#include "face2d/runtime/model/face_model.h"

// The frame stored in point list 10 (points 1, 0, 5, 4), for models without
// the detailed-eye flag.
void FaceStoredFrame(const FaceModelBlock* block, float* frame);
// The frame of detailed-eye models: the means of point lists 1 and 2, then
// the last and the first point of list 3 (point 0 when the list is empty).
void FaceComputeFrame(const FaceModelBlock* block, float* frame);

// The texture rectangle of a part: with a state other than 0, rectangle B
// (state becomes 2) for state 2 or a part without rectangle A, else
// rectangle A (state becomes 1); with no state or state 0, (0, 0)-(1, 1),
// and the part's model rectangle is reset to that.
void FacePartTexRect(FacePart* part, float* first, float* second, int32_t* state);

// The column (row) of the mesh's grid whose cell holds x (y), x clamped to
// 0..1, starting at the mesh's lookup; never below 0. The mesh must have
// its grid of rest vertices (the reader checks the meshes it walks).
int32_t FaceFindColumn(const FaceMesh* mesh, float x);
int32_t FaceFindRow(const FaceMesh* mesh, float y);
