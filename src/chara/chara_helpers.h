#pragma once
// Program-wide helpers kept with the character: the frame tests of the
// timelines, two small matrix and angle helpers, entry counts of a
// character package, the slow-down and random-bit queries, effect play and
// stop through the effect services, the three character shader vectors and
// the model-effect request reset.
#include <cstdint>

#include "cast/effect_request.h"
#include "chara/effect_services.h"
#include "system/vector_math.h"

class CCatAsset;

// The frame test of the timelines, with the previous frame a, the current
// frame b and the frame c: when a = b, true only when c = a; when a > b,
// false; otherwise true when 0 <= (c - a) / (b - a) < 1.
bool IsFramePassed(float a, float b, float c);
// False when a > b; otherwise true when 0 <= (c - a) / (b - a) < 1 (so
// false when a = b).
bool IsFrameWithin(float a, float b, float c);

// out = matrix x the translation by the vector's x, y, z; answers out.
Matrix44* ApplyTranslationToMatrix(Matrix44* out, const Matrix44& matrix, const Float4& v);
float TanFloat(float angle);

// Model entries (type 0) and raw data entries (type 9) of the name under
// the package's label; 0 for a null package.
int CountCatModels(CCatAsset* asset, const char* label, const char* name);
int CountLabelDataEntries(CCatAsset* asset, const char* label, const char* name);

// The program-wide slow-down runs.
bool IsSlowMotionActive();
// Bit 0 of the next byte of the program's random generator.
int RandomBit();

// Through the effect services: the handle 0..2047 or -1. The stops never
// pass a negative handle on.
int PlayEffect(const EffectPlayRequest& request);
void StopEffectLetFinish(int handle, int force);
void StopEffectNow(int handle, int force);

// Copy the vector into character shader vector A, B or C.
void SetShaderVectorA(const Float4& v);
void SetShaderVectorB(const Float4& v);
void SetShaderVectorC(const Float4& v);

// First word 0, no owner, both ids -1, position and rotation 0, scale
// (1, 1, 1, 1), colour 0.
void ClearModelEffectRequest(ModelEffectRequest* request);
