#pragma once
// The feature meshes of preparation (ten eye quads, the whole-texture
// quad, the part-3 and part-4 grids, the part-1 and eye-box sub-meshes of
// the base mesh) and the meshes of the part variants, each of the shape of
// the feature it replaces. Results: 1, or 0 with error 3.
#include <cstdint>

#include "face2d/runtime/face_context.h"

int FaceBuildEyeQuads(FaceContext* face);
int FaceBuildPartGrids(FaceContext* face);
int FaceBuildPart1SubMesh(FaceContext* face);
int FaceBuildEyeBoxMesh(FaceContext* face, int32_t eye);
int FaceBuildVariantGrid(int32_t variant, FaceContext* face);
int FaceBuildVariantQuad(int32_t variant, FaceContext* face);
int FaceBuildVariantEyeBox(FaceContext* face, int32_t eye, int32_t variant);
