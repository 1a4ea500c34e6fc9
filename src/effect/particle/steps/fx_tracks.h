#pragma once
// Key-frame tracks of one and three components, and their random-key
// forms, in which every key's value moves by an offset of its own drawn
// from a seed fixed for the particle, so each particle follows its own
// variant of the curve for its whole life.
//
// A track is {u32 key count, unused, 8-byte slot to the keys}; the keys
// ascend in time. One-component keys are 20 bytes (the effects core's
// FxCurveSample reads them without random); three-component keys are 52
// bytes: u32 type of x, y, z, out tangents x, y, z, in tangents x, y, z,
// values x, y, z, time. Types: 0 step, 1 linear, 2 and 3 Hermite, any
// other gives 0. A null key slot reads as an empty track.
#include <cstdint>

constexpr uint32_t kFxKey3Bytes = 52;
constexpr uint32_t kFxTrackBytes = 16;

// What seeds a key's random offsets: S = particle + the key's value, the
// key's value being its byte distance from `origin` (the record that holds
// the track; the track itself when null). Both are fixed for the data, so
// a particle draws the same offsets on every run and every pass, and two
// keys of one record never share a value. An empty track seeds from the
// particle alone.
struct FxCurveSeed {
  uint32_t particle = 0;
  const void* origin = nullptr;
};

// range: one float (FxEvalCurveRandom1, FxEvalCurveRandom3X reads x of a
// triple) or a triple.
void FxEvalCurveRandom1(const void* track, float* out, float time, FxCurveSeed seed, const float* range);
void FxEvalCurve3(const void* track, float* out, float time);
// Three independent draws per key, for x, y and z.
void FxEvalCurveRandom3(const void* track, float* out, float time, FxCurveSeed seed, const float* range);
// One draw per key, scaled by each component's range.
void FxEvalCurveRandom3Linked(const void* track, float* out, float time, FxCurveSeed seed,
                              const float* range);
// Component x only, as FxEvalCurve3 and FxEvalCurveRandom3 give it.
void FxEvalCurve3X(const void* track, float* out, float time);
void FxEvalCurveRandom3X(const void* track, float* out, float time, FxCurveSeed seed, const float* range);
