#pragma once
// Screen-space drawing.
#include "system/graphics_services.h"
