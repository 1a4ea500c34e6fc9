#pragma once
// The FxQuadB quad: its size steps (the four corner offsets in the quad's
// own plane), its 25 orientations (the 3 x 3 matrix that turns the corners
// into world axes), the travel-direction steps and the vertex functions.
//
// Corners are row vectors; every orientation stores its matrix OUT in the
// draw context and replaces each corner k by (k + pivot) x L x OUT x R. S is
// the particle scale, R1 = Rz Rx Ry and R2 = Rx Ry Rz of the particle
// angles, M the frame matrix, G the frame scale, Q the frame rotation.
#include <cstdint>

struct FxStepContext;

// Size steps. Record blocks: none, (half width, half height) or four
// (x, y) corners.
void FxQuadBSizeStore(FxStepContext* context, float size_x, float size_y);
void FxQuadBSizeClear(FxStepContext* context);
void FxQuadBSizeSkip(FxStepContext* context);
void FxQuadBSizeTrack(FxStepContext* context, const void* track);
// Eight draws, x then y of corners 0, 1, 2, 3: base + (2r - 1) x range.
void FxQuadBCornersRandomInit(FxStepContext* context, const float* base0, const float* range0,
                              const float* base1, const float* range1, const float* base2,
                              const float* range2, const float* base3, const float* range3);
void FxQuadBCornersSkip(FxStepContext* context);
// Draw: (-1, 1), (-1, -1), (1, -1), (1, 1); the stored half size; the
// stored corners.
void FxQuadBCornersUnit(FxStepContext* context);
void FxQuadBCornersFromSize(FxStepContext* context);
void FxQuadBCornersFromRecord(FxStepContext* context);
// Components x and y of a three-component track; (0, 0) when it is empty.
void FxEvalCurve3XY(const void* track, float* out, float time);

// Travel direction (24 bytes: previous world position, unit direction or
// zero). Birth: the particle's world birth position and a zero direction.
// Update: the normalised move since the last update.
void FxQuadBDirectionInit(FxStepContext* context);
void FxQuadBDirectionUpdate(FxStepContext* context);

// The orientations, values 1 to 25 of the orientation selector.
void FxQuadBOrientEuler(FxStepContext* context, const float* pivot);
void FxQuadBOrientEulerB(FxStepContext* context, const float* pivot);
void FxQuadBOrientEulerCM(FxStepContext* context, const float* pivot);
void FxQuadBOrientEulerC(FxStepContext* context, const float* pivot);
void FxQuadBOrientScreen(FxStepContext* context, const float* pivot);
void FxQuadBOrientScreenB(FxStepContext* context, const float* pivot);
void FxQuadBOrientScreenC(FxStepContext* context, const float* pivot);
void FxQuadBOrientFace(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceB(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceCM(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceC(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceView(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceViewB(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceViewCM(FxStepContext* context, const float* pivot);
void FxQuadBOrientFaceViewC(FxStepContext* context, const float* pivot);
void FxQuadBOrientAxis(FxStepContext* context, const float* pivot);
void FxQuadBOrientAxisB(FxStepContext* context, const float* pivot);
void FxQuadBOrientAxisCM(FxStepContext* context, const float* pivot);
void FxQuadBOrientAxisC(FxStepContext* context, const float* pivot);
// The travel forms read the direction block (cursor += 24); a direction
// under 0.000001 on every axis collapses the quad (matrix and corners 0).
void FxQuadBOrientTravel(FxStepContext* context, const float* pivot);
void FxQuadBOrientTravelB(FxStepContext* context, const float* pivot);
void FxQuadBOrientTravelC(FxStepContext* context, const float* pivot);
void FxQuadBOrientTravelFace(FxStepContext* context, const float* pivot);
void FxQuadBOrientTravelFaceB(FxStepContext* context, const float* pivot);
void FxQuadBOrientTravelFaceC(FxStepContext* context, const float* pivot);

using FxQuadBOrientFn = void (*)(FxStepContext* context, const float* pivot);
// Value v's orientation at [v - 1].
extern const FxQuadBOrientFn kFxQuadBOrientations[25];
