#pragma once
// Bitmap fonts and the text state.
#include "system/graphics_services.h"
