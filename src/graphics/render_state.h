#pragma once
// Render states: the render error flags, the blend-preset bank, the 2D
// drawing kind and the renderer start-up.
#include "system/graphics_services.h"

int GetSpriteKind();
// Sets the blend states of the preset that the shader kind and the preset
// bank select.
void ApplyBlendPresetOfShaderKind();
float GetMipLodBias();
