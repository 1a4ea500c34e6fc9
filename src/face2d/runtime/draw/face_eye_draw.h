#pragma once
// The drawers of the moving pieces around the eyes: the two eye grids of
// each eye, the bands, the line strips under the lid edge, the contour
// strips of the detailed-eye layout and the shade strip. Each builds rows
// of points between the eye's upper contour U and lower contour D in the
// face's scratch array, moves them with the deformed base mesh
// (FaceFollowBaseMesh), maps them to face screen space and draws its mesh
// with one image and one opacity, recording the draw in its item's slot.
// Closing an eye is only these rows sliding from U towards D while the
// texture coordinates of preparation stay.
//
// Lid state per eye: sample a (the idle motion's lid closure), weight w,
// closure d (0 open, 1 shut) and opacity o; the lid position is
// k = d + (1 - d) a. A null image, or an eye without meshes, draws,
// records and writes nothing. No drawer writes more vertices than its mesh
// holds. The host's drawing thread only; nothing allocated.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// The second grid of the eye for mode 0, the first for modes 1..3; mode 3
// is the eyelid mask pass (mask-region hook mode 3 while stencil masking
// is off). With `skip` set and k <= 0 the mesh keeps its last positions.
void FaceDrawEyeGrid(FaceContext* face, int32_t eye, FaceImage* image, float sample, float weight,
                     float closure, float opacity, int32_t mode, int32_t skip, int32_t item);
// Item 24 + eye.
void FaceDrawEyeBand(FaceContext* face, int32_t eye, FaceImage* image, float sample, float weight,
                     float closure, float opacity);
// Item 22 + eye; fades in as the lid comes down.
void FaceDrawEyeLineStrip(FaceContext* face, int32_t eye, FaceImage* image, float sample, float weight,
                          float closure, float opacity);
// Item 19 + eye.
void FaceDrawContourStrip(FaceContext* face, int32_t eye, FaceImage* image, float sample, float closure,
                          float opacity);
// Item 21: along the first five points of point list 3.
void FaceDrawShadeStrip(FaceContext* face, FaceImage* image, float opacity);
