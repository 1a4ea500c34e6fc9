#pragma once
// The shader control the frame's drawing runs inside.
#include "system/graphics_services.h"

int GetShaderKind();
