#pragma once
// Key-frame curves of relocated effect data: {u32 key count, unused,
// 8-byte slot to the keys}, keys of 20 bytes {u32 interpolation to the
// next key (0 step, 1 linear, 2 and 3 Hermite), outgoing tangent, incoming
// tangent, value, time}, ascending by time.
#include <cstdint>

constexpr uint32_t kFxCurveKeyBytes = 20;

// The curve's value at the time; 0 without keys, clamped to the first and
// last keys.
float FxCurveSample(const void* curve, float time);
