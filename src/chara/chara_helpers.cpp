/*
 * Small helpers, most of which forward to a service table, a package or a shared state. Effect
 * calls fetch the registered table anew each time, so a later registration takes effect at once.
 */
#include "chara/chara_helpers.h"

#include <cmath>

#include "assets/cat_asset.h"
#include "cast/game_speed.h"
#include "graphics/scene_setters.h"
#include "system/random.h"

bool IsFramePassed(float a, float b, float c) {
  if (a == b) return c == a;
  if (a > b) return false;
  // The range is half open, so a frame on a step boundary fires once: from 10 to 12, frame 10
  // gives 0 and passes, 12 gives 1 and fails, then passes in the step from 12 to 14.
  const float t = (c - a) / (b - a);
  return t >= 0.0f && t < 1.0f;
}

bool IsFrameWithin(float a, float b, float c) {
  if (a > b) return false;
  const float t = (c - a) / (b - a);
  // a = b gives 0/0 or +-inf, which fail one of the two tests.
  return t >= 0.0f && t < 1.0f;
}

Matrix44* ApplyTranslationToMatrix(Matrix44* out, const Matrix44& matrix, const Float4& v) {
  Matrix44 translation;
  SetIdentityMatrix(&translation);
  translation.r[3] = {v.x, v.y, v.z, 1.0f};
  // The translation stands on the right, so the offset is added after the matrix and is not turned
  // or scaled by it.
  return MultiplyMatrices(out, &matrix, &translation);
}

float TanFloat(float angle) { return std::tan(angle); }

int CountCatModels(CCatAsset* asset, const char* label, const char* name) {
  return asset != nullptr ? asset->CountEntriesByLabel(label, kCatModel, name) : 0;
}

int CountLabelDataEntries(CCatAsset* asset, const char* label, const char* name) {
  return asset != nullptr ? asset->CountEntriesByLabel(label, kCatData, name) : 0;
}

bool IsSlowMotionActive() { return GetSlowDownState().active; }

int RandomBit() { return GetGameRandom()->NextByte() & 1; }

int PlayEffect(const EffectPlayRequest& request) { return GetCharaEffectServices().play(request); }

void StopEffectLetFinish(int handle, int force) {
  if (handle < 0) return;
  GetCharaEffectServices().stop_let_finish(handle, force);
}

void StopEffectNow(int handle, int force) {
  // Lets callers pass on the -1 of a failed play untested.
  if (handle < 0) return;
  GetCharaEffectServices().stop_now(handle, force);
}

void SetShaderVectorA(const Float4& v) { SetCharaShaderVector(0, &v); }
void SetShaderVectorB(const Float4& v) { SetCharaShaderVector(1, &v); }
void SetShaderVectorC(const Float4& v) { SetCharaShaderVector(2, &v); }

void ClearModelEffectRequest(ModelEffectRequest* request) {
  if (request == nullptr) return;
  *request = ModelEffectRequest{};
  request->iEffectId = request->iBone = request->iModel = -1;
  request->vScale = {1.0f, 1.0f, 1.0f, 1.0f};
}
