#pragma once
// Between creation and the first frame a host hands a face its pictures,
// grey maps and depth values, then prepares it (FacePrepare): the drawing
// meshes, the idle motion with the model's settings, the mouth layers, the
// layer waves and the look limits. After that the part groups switch
// between their default part and the model's variant parts. Also the small
// setters and getters of the render's values.
//
// Images and grey maps belong to the host: the face only points at them
// and must not outlive them. Grey maps are read at preparation (changing
// one afterwards has no effect); layer and base images are looked up at
// every render. A grey map holds grey-map width x height bytes.
//
// Part ids: 0..20 fixed parts with images of their own; key k draws part id
// k + 30; group g's variant v (1..20) is part id 161 + 20 g + v - 1.
// Image-source states per part id: 0 the part's own image, whole texture;
// 1 the base image at the part's texture rectangle; 2 the part's own image
// at its second rectangle.
//
// Results: 1 done, 0 refused with the last error set (1 for an argument
// out of range), -1 without a face. The face's thread only.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// 1 when the face is ready to animate and draw; 0 with the error of the
// step that failed (the face can then only be destroyed). A face is
// prepared once: a second call is refused (error 1), whatever the first
// answered.
int FacePrepare(FaceContext* face);

// The base image; part ids 0..20 and those of keys 0..key count - 1 then
// take it (state 1).
void FaceSetBaseImage(FaceContext* face, FaceImage* image);
// The image of key 0..key count (state 0, or 2 for the Alt form); key 131
// names the base image.
int FaceSetLayer(FaceContext* face, int32_t key, FaceImage* image);
int FaceSetLayerAlt(FaceContext* face, int32_t key, FaceImage* image);
// The image of part id 0..20 (state 0, or 2 for the Alt form).
int FaceSetPartImage(FaceContext* face, int32_t id, FaceImage* image);
int FaceSetPartImageAlt(FaceContext* face, int32_t id, FaceImage* image);
// The three source maps by index (0..2) and the grey-map size: depth map 0
// = source 0, depth map 2 = source 2, torso map 0 = source 1. Refused
// (nothing stored) for n outside 0..3 or a width or height below 2; an
// index outside 0..2 is refused after the entries before it were stored,
// and the maps and the size then stay as they were.
int FaceSetSourceImages(FaceContext* face, int32_t n, const int32_t* indices, int32_t width, int32_t height,
                        const uint8_t* const* images);
// "ZMAP" depth map 0..33 and "TORSOMAP" torso map 0..32.
int FaceSetDepthMap(FaceContext* face, int32_t index, const uint8_t* map);
int FaceSetTorsoMap(FaceContext* face, int32_t index, const uint8_t* map);
void FaceSetMouthDepth(FaceContext* face, float value);
void FaceSetEyeDepth(FaceContext* face, float value);
// The head-rotation pivot as fractions of the face (x, y in 0..1) and a
// depth; nothing without a face (outputs untouched).
void FaceSetPivot(FaceContext* face, float x, float y, float z);
void FaceGetPivot(const FaceContext* face, float* x, float* y, float* z);
// The iris colour of both eye outlines.
void FaceSetEyeColour(FaceContext* face, float red, float green, float blue);

// Group 0..9 shows variant `variant` (0: its default part); group 10 means
// groups 2..7 together. A face without variant parts, or a variant the
// model lacks, keeps the group as it was.
void FaceSelectPartVariant(FaceContext* face, int32_t group, int32_t variant);
// The selected variant of group 0..9 (0 without a face or beyond).
int32_t FaceGetPartVariant(const FaceContext* face, int32_t group);
// The image part id 0..20 (key) is drawn with: the base image in state 1.
FaceImage* FacePartImage(const FaceContext* face, int32_t id);
FaceImage* FaceLayerImage(const FaceContext* face, int32_t key);

// Bit (number mod 32) of the group hide mask: set for odd `on`, cleared for
// even; non-zero while set.
void FaceSetGroupHidden(FaceContext* face, int32_t bit, int32_t on);
uint32_t FaceIsGroupHidden(const FaceContext* face, int32_t bit);
void FaceSetBaseAlphaThreshold(FaceContext* face, float value);
void FaceSetStencilMasking(FaceContext* face, int32_t value);
