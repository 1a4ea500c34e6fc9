#pragma once
// The settings record's display fields and the start-up window size.
#include "system/game_services.h"
