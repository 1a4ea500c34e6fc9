// Text helpers the stage code shares with the engine core.
#include <cstring>

#include "system/stage_services.h"

const char* FindSubstring(const char* text, const char* pattern) { return std::strstr(text, pattern); }
