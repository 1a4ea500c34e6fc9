#pragma once
// Render states: the render error flags, the blend-preset bank, the 2D
// drawing kind and the renderer start-up.
#include "system/graphics_services.h"

int GetSpriteKind();
float GetMipLodBias();
