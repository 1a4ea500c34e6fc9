// The model colour every model and primitive draw sends to the shaders.
#include "graphics/cast_services.h"
#include "graphics/shader_constants.h"

void SetModelColour(const Float4* colour) { GetSceneParams().colour_scale = *colour; }
