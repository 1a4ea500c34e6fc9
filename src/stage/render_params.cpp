// The stage's setters of renderer and shader parameters.
#include "graphics/game_shader.h"
#include "graphics/render_state.h"
#include "graphics/shader_constants.h"
#include "graphics/stage_services.h"

// The vector is copied, so v must not be null but need not outlive the call.
void SetSceneEyePosition(const Float4* v) { GetSceneParams().eye_position = *v; }
void SetSceneEyeDirection(const Float4* v) { GetSceneParams().eye_direction = *v; }
void SetSceneColour(const Float4* v) { GetSceneParams().ambient = *v; }
void SetToonLightDirection(const Float4* v) { GetSceneParams().highlight_direction = *v; }
// Goes to the stencil reference value, not to the shader parameters the other setters write.
void SetUiOverlayFlag(uint8_t value) { SetStencilRefValue(value); }
void SetStageColour(const Float4* v) { GetGameShaderParams().stage_colour = *v; }
