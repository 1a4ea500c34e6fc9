#pragma once
// Pose channels: the values animation writes every frame and the render
// reads: the gaze of each eye, the head's angles and offset, the four lid
// samples and weights of each eye, each eye's closure and the value of
// every layer (FaceContext::pose). Animation reads and writes them through
// these accessors, which check the eye index and keep closures, lid
// samples and layer values in 0..1; the render reads the fields directly.
//
// Every accessor takes the face first and checks none of its pointers: the
// caller provides room for the values. An eye other than 0 or 1 sets the
// last error to 1 and changes nothing. The face's thread only.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// x and y of the eye's gaze point; its third value (the eye depth the
// render writes) is neither read nor written.
void FaceGetGaze(const FaceContext* face, int32_t eye, float* xy);
void FaceSetGaze(FaceContext* face, int32_t eye, const float* xy);
// Rotation about the pivot, degrees (three values).
void FaceGetHeadAngles(const FaceContext* face, float* angles);
void FaceSetHeadAngles(FaceContext* face, const float* angles);
// Shift after the rotation (three values).
void FaceGetHeadOffset(const FaceContext* face, float* offset);
void FaceSetHeadOffset(FaceContext* face, const float* offset);
// Four lid samples and four weights; each stored value is clamped to 0..1.
void FaceGetLidSamples(const FaceContext* face, int32_t eye, float* samples, float* weights);
void FaceSetLidSamples(FaceContext* face, int32_t eye, const float* samples, const float* weights);
// 0 open .. 1 shut; an unknown eye reads -1.0 (error 1). Stored clamped.
float FaceGetClosure(const FaceContext* face, int32_t eye);
void FaceSetClosure(FaceContext* face, int32_t eye, float value);
// The layer-count values; nothing when the count is 0 or below (or the
// face has no layer values yet). Stored clamped to 0..1.
void FaceGetLayerValues(const FaceContext* face, float* values);
void FaceSetLayerValues(FaceContext* face, const float* values);
