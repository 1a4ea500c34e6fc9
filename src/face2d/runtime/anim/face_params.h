#pragma once
// Keyed parameters and the read-only queries of a face.
//
// A face's keyed parameters are records of the model (FaceKeyedParam): an
// enabled byte, a key 0..130 and a current value that clips, the host and
// the render read and write. A key is found by a linear search in record
// order and the first record with it wins; keys need not be dense. Each key
// also has a fade-in and a fade-out pair (length, delay), both fractions of
// a clip transition's time, that FacePrepare sets to (1, 0).
//
// Results: 1 done, 0 for an unknown key (nothing written, the last error
// untouched), -1 without a face unless said otherwise. The queries hand out
// pointers into the face, valid until it is destroyed. The face's thread
// only.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Every key's fade-in and fade-out pair := length 1, delay 0.
void FaceResetParamFades(FaceContext* face);

// Selector 0: the model flags word; 1: the layer count; any other: -1 with
// error 1.
int32_t FaceGetInfo(const FaceContext* face, int32_t selector);
// Selector 2: *out := the parameter count whatever the key, 1. Otherwise 0
// for an unknown key, else 1 with *out := the enabled byte (selector 0) or
// 0 (any other selector).
int FaceGetParam(const FaceContext* face, int32_t key, int32_t selector, int32_t* out);
// Selector 0: the enabled byte := the low byte of `value`; other selectors
// change nothing.
int FaceSetParamFlag(FaceContext* face, int32_t key, int32_t selector, int32_t value);
// Selector 1: *out := the value (other selectors write nothing).
int FaceGetParamValue(const FaceContext* face, int32_t key, int32_t selector, float* out);
// Selector 1: the value := `value`.
int FaceSetParamValue(FaceContext* face, int32_t key, int32_t selector, float value);
// which 0: the key's fade-in pair, 1: its fade-out pair, any other: nothing;
// length and delay clamped to 0..1.
int FaceSetParamFade(FaceContext* face, int32_t key, int32_t which, float length, float delay);

// The two weights of a key's value `elapsed` ms into a transition of
// `length` ms: value = incoming x in + outgoing x out. Either side switches
// at once, when its delay has passed, when its fade length (or the
// transition) is 0. A key outside 0..130 cross-fades linearly.
struct FaceFadeWeights {
  float incoming, outgoing;
};
FaceFadeWeights FaceParamFadeWeights(const FaceContext* face, int32_t key, int32_t length, int32_t elapsed);

// Without a face: 512 and 512, result 0. Else the model's two size words,
// result 1 when either is non-zero, else 0 and 0 with result 0.
int FaceGetSizePair(const FaceContext* face, int32_t* width, int32_t* height);
// The mesh that draws draw item `slot` (0..25 the fixed pieces, 30..160 the
// keys' meshes, 161..176 the mask passes' meshes), or null.
Anim2DMesh* FaceGetBuiltPart(const FaceContext* face, int32_t slot);
// The image that draw item `slot` is drawn with, or null.
FaceImage* FaceGetSlotImage(const FaceContext* face, int32_t slot);
// The current meshes of the ten part groups when the model has variant
// parts, else null.
Anim2DMesh* const* FaceGetVariantParts(const FaceContext* face);

// What the last render recorded for draw slot 0..176. A slot outside it
// (or a face without records) gives null or 0 with error 1.
const float* FaceGetSlotMatrix(const FaceContext* face, int32_t slot);  // 16 floats
float FaceGetSlotThreshold(const FaceContext* face, int32_t slot);
int32_t FaceGetSlotBlend(const FaceContext* face, int32_t slot);
int32_t FaceGetSlotStencil(const FaceContext* face, int32_t slot);
int32_t FaceGetSlotHookMode(const FaceContext* face, int32_t slot);
int32_t FaceGetSlotDrawn(const FaceContext* face, int32_t slot);
// The mask-pass mode; the rectangle (x, y, width, height) through the out
// arguments, each of which may be null.
int32_t FaceGetSlotMaskPass(const FaceContext* face, int32_t slot, int32_t* x, int32_t* y, int32_t* width,
                            int32_t* height);

// The draw-order list a host replays: list A (no mask passes) while stencil
// masking is on, else list B. Count 0 and null without a face.
int32_t FaceGetDrawListCount(const FaceContext* face);
const int32_t* FaceGetDrawList(const FaceContext* face);
