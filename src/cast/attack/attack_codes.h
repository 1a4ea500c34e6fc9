#pragma once
// The tables that turn an attack's rank and speed codes into the values an
// attack object carries; the characters' attack windows and the projectiles
// read the same codes from their data.
#include <cstdint>

// An attack's rank code with a value (a base power): code 1 the value / 4,
// at most 48; codes 2 to 6 give 3, 6, 12, 24 and 48; any other code 0.
float ConvertRankCode(int32_t code, float value);
// An attack's speed code with a value, each code matched within 0.001:
// 65536 the value / 7.5, at most 7; 0 gives 0; 65537 to 65541 give 0.5, 1,
// 2, 3 and 7; any other code is returned unchanged.
float ConvertSpeedCode(float code, float value);
