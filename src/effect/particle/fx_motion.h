#pragma once
// Transform inheritance, the first attribute of every kind and the group:
// mode v = 9p + 3s + r decides, for position (p), scale (s) and rotation
// (r), whether a particle follows its emitter live (0), keeps what the
// emitter had at its birth (1), or, for scale, takes the instance's global
// scale and, for rotation, none (2). The birth step captures the chosen
// parts into the record; the update step points the context's transform
// at them and rebuilds the scaled rotation matrix; the draw step points at
// the same values and at the matrix the last update built.
//
// Also the scaled quaternion matrix and the integrators the value steps
// use.
#include <array>
#include <cstdint>

#include "effect/particle/steps/fx_steps.h"

// Record block of value v, in this order: captured position (12 bytes),
// captured scale (12), captured rotation (16), and a 3 x 3 matrix (36)
// when the scale or the rotation is captured. Value 0 owns nothing.
constexpr uint32_t kFxInheritModes = 17;
constexpr uint32_t FxInheritBlockBytes(uint32_t v) {
  if (v == 0 || v > kFxInheritModes) return 0;
  const uint32_t p = v / 9;
  const uint32_t s = v / 3 % 3;
  const uint32_t r = v % 3;
  return (p == 1 ? 12u : 0u) + (s == 1 ? 12u : 0u) + (r == 1 ? 16u : 0u) + (s == 1 || r == 1 ? 36u : 0u);
}

// Values 1 to 17: the capture step (none for 2, 6 and 8, which capture
// nothing), the update step and the draw step, with the block bytes.
extern const std::array<FxStepRow, kFxInheritModes> kFxInheritRows;

// The transform-inheritance attribute of a kind whose mode word is at `at`.
constexpr FxAttribute FxInheritAttribute(uint16_t at) { return FxWordAttribute(at, kFxInheritRows); }

// Nine floats, row by row, of the rotation (x, y, z, w; not normalised)
// with row i scaled by scale[i]. The zero quaternion gives the pure scale.
void FxQuatToMatrix(const float* quaternion, const float* scale, float* matrix);

// Per component, with the update context's time step:
// position += velocity x step.
void FxIntegratePosition(float* position, const float* velocity, const FxStepContext* context);
// Semi-implicit in half steps: velocity += a x step/2; position += velocity
// x step; velocity += a x step/2.
void FxIntegrateVelocity(float* position, float* velocity, const float* acceleration,
                         const FxStepContext* context);
// As FxIntegratePosition, but nothing on a particle's first update.
void FxIntegratePositionGated(float* position, const float* velocity, const FxStepContext* context);
// Nothing on a particle's first update; otherwise a full step: velocity +=
// a x step, then position += velocity x step.
void FxIntegrateVelocityGated(float* position, float* velocity, const float* acceleration,
                              const FxStepContext* context);
