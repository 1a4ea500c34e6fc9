/*
 * Writes callers' values into the shared scene and game shader parameters, without a device call
 * of its own. The overlay flag goes to the renderer's stencil reference instead. Vectors are
 * copied, so the caller's storage need not outlive the call, but apart from SetCharaShaderVector
 * the setters dereference their pointer unchecked.
 */
#include "graphics/scene_setters.h"

#include "graphics/render_state.h"
#include "graphics/shader/shader_constants.h"

void SetModelColour(const Float4* colour) { GetSceneParams().colour_scale = *colour; }

void SetSceneEyePosition(const Float4* v) { GetSceneParams().eye_position = *v; }
void SetSceneEyeDirection(const Float4* v) { GetSceneParams().eye_direction = *v; }
void SetSceneColour(const Float4* v) { GetSceneParams().ambient = *v; }
void SetToonLightDirection(const Float4* v) { GetSceneParams().highlight_direction = *v; }
void SetUiOverlayFlag(uint8_t value) { SetStencilRefValue(value); }
void SetStageColour(const Float4* v) { GetGameShaderParams().stage_colour = *v; }

void SetAimColour(const Float4* v) { GetGameShaderParams().aim_colour = *v; }
void SetAimOutlineColour(const Float4* v) { GetGameShaderParams().aim_outline_colour = *v; }
void SetAimColourRate(const Float4* v) { GetGameShaderParams().aim_colour_rate = *v; }

void SetCharaShaderVector(int i, const Float4* v) {
  if (i < 0 || i > 2 || v == nullptr) return;
  GetGameShaderParams().chara_vectors[i] = *v;
}
void SetCharLight(const CharLight* light, int i) {
  // GetCharLight doubles as the range check: a null target skips the copy.
  if (CharLight* target = GetCharLight(i)) *target = *light;
}
CharLight* FindCharLight(int i) { return GetCharLight(i); }
