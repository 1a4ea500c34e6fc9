/*
 * Stateless lookups that turn a data code into a fixed number, or scale the value that comes with
 * it and cap the result.
 */
#include "cast/attack/attack_codes.h"

#include <cmath>

float ConvertRankCode(int32_t code, float value) {
  static constexpr float kFixed[] = {3.0f, 6.0f, 12.0f, 24.0f, 48.0f};
  if (code == 1) return std::fmin(value / 4.0f, 48.0f);
  if (code >= 2 && code <= 6) return kFixed[code - 2];
  return 0.0f;
}

float ConvertSpeedCode(float code, float value) {
  struct Fixed {
    float code;
    float speed;
  };
  static constexpr Fixed kFixed[] = {
      {0.0f, 0.0f}, {65537.0f, 0.5f}, {65538.0f, 1.0f}, {65539.0f, 2.0f}, {65540.0f, 3.0f}, {65541.0f, 7.0f},
  };
  const auto matches = [code](float c) { return std::fabs(code - c) < 0.001f; };
  // The cap matters from 52.5 upwards: 30 gives 4, while 60 gives 7 instead of 8.
  if (matches(65536.0f)) return std::fmin(value / 7.5f, 7.0f);
  for (const Fixed& f : kFixed) {
    if (matches(f.code)) return f.speed;
  }
  return code;
}
