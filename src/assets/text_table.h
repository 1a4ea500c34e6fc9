#pragma once
// Game texts by label.
#include "system/text_services.h"
