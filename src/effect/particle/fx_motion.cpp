/*
 * Builds, at compile time, a table of step functions for each way a particle can inherit a
 * transform, and holds the matrix and integration arithmetic. For one mode value, the birth step
 * writes captured parts into the particle's block, the update step points the context at them and
 * rebuilds the matrix, and the draw step points at the same places again. All three must walk the
 * block in one order and advance by the same byte count, or the steps that follow would read the
 * wrong data.
 */
#include "effect/particle/fx_motion.h"

#include <cstring>
#include <utility>

namespace {

struct Parts {
  uint32_t p, s, r;
  bool matrix;
};

// Splits the value into its base-3 digits. For example 13 gives p = 1, s = 1, r = 1: everything is
// captured and the block is 12 + 12 + 16 + 36 = 76 bytes. Values up to 17 keep p at 0 or 1.
constexpr Parts PartsOf(uint32_t v) {
  const uint32_t s = v / 3 % 3;
  const uint32_t r = v % 3;
  return {v / 9, s, r, s == 1 || r == 1};
}

float* Floats(FxParticleRecord* at) { return reinterpret_cast<float*>(at); }

// The order position, scale, rotation must match Redirect, which finds the parts by the same
// offsets.
template <uint32_t kV>
void InheritCapture(FxStepContext* c) {
  constexpr Parts kParts = PartsOf(kV);
  FxParticleRecord* at = FxStepBlock(c);
  if constexpr (kParts.p == 1) {
    std::memcpy(at, c->source_position, 12);
    at += 12;
  }
  if constexpr (kParts.s == 1) {
    std::memcpy(at, c->source_scale, 12);
    at += 12;
  }
  if constexpr (kParts.r == 1) std::memcpy(at, c->source_rotation, 16);
  // The matrix bytes are the update step's to write.
  FxStepAdvance(c, FxInheritBlockBytes(kV));
}

// Points the context's transform at the block (and at the identity
// rotation or a global scale); the matrix in the block, when it has one.
template <uint32_t kV>
float* Redirect(FxStepContext* c, const float* global_scale) {
  // A part with digit 0 is not touched, so the context's current reference stays and the particle
  // follows it live. Value 2, for instance, changes only the rotation reference and owns no block.
  constexpr Parts kParts = PartsOf(kV);
  FxParticleRecord* at = FxStepBlock(c);
  if constexpr (kParts.p == 1) {
    c->position_ref = Floats(at);
    at += 12;
  }
  if constexpr (kParts.s == 1) {
    c->scale_ref = Floats(at);
    at += 12;
  } else if constexpr (kParts.s == 2) {
    c->scale_ref = global_scale;
  }
  if constexpr (kParts.r == 1) {
    c->rotation_ref = Floats(at);
    at += 16;
  } else if constexpr (kParts.r == 2) {
    c->rotation_ref = c->identity_rotation;
  }
  if constexpr (kParts.matrix) {
    c->matrix_ref = Floats(at);
    return Floats(at);
  }
  return nullptr;
}

template <uint32_t kV>
void InheritUpdate(FxStepContext* c) {
  constexpr Parts kParts = PartsOf(kV);
  // Must come first: the matrix below is built from the references that this call has just set.
  float* matrix = Redirect<kV>(c, c->global_scale);
  if constexpr (kParts.matrix) {
    // Reached for values 5 and 14, where scale is captured and rotation is none. The matrix is
    // then the bare diagonal, with no quaternion work.
    if constexpr (kParts.r == 2) {
      const float* s = c->scale_ref;
      const float diagonal[9] = {s[0], 0.0f, 0.0f, 0.0f, s[1], 0.0f, 0.0f, 0.0f, s[2]};
      std::memcpy(matrix, diagonal, sizeof diagonal);
    } else {
      // One of the two inputs may be live, as the rotation is for value 3, so the matrix is
      // rebuilt on every update.
      FxQuatToMatrix(c->rotation_ref, c->scale_ref, matrix);
    }
  }
  FxStepAdvance(c, FxInheritBlockBytes(kV));
}

// Writes no matrix. It relies on an earlier update having filled the one in the block.
template <uint32_t kV>
void InheritDraw(FxStepContext* c) {
  Redirect<kV>(c, c->global_scale_ref);
  FxStepAdvance(c, FxInheritBlockBytes(kV));
}

template <uint32_t kV>
constexpr FxStepRow Row() {
  // Values that capture nothing have no birth step.
  constexpr bool kCaptures = FxInheritBlockBytes(kV) != 0;
  return {kCaptures ? &InheritCapture<kV> : nullptr, &InheritUpdate<kV>, &InheritDraw<kV>,
          FxInheritBlockBytes(kV)};
}

template <std::size_t... kI>
constexpr std::array<FxStepRow, kFxInheritModes> Rows(std::index_sequence<kI...>) {
  // Row 0 belongs to value 1, so value v sits at index v - 1 and value 0 has no row.
  return {Row<kI + 1>()...};
}

}  // namespace

const std::array<FxStepRow, kFxInheritModes> kFxInheritRows =
    Rows(std::make_index_sequence<kFxInheritModes>());

// The scale is read between the writes, so m must not overlap s. A quarter turn about z, q = (0,
// 0, 0.7071, 0.7071), with scale (2, 3, 4) gives about (0, -2, 0), (3, 0, 0), (0, 0, 4).
void FxQuatToMatrix(const float* q, const float* s, float* m) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = s[0] * (1.0f - 2.0f * (y * y + z * z));
  m[1] = 2.0f * s[0] * (x * y - w * z);
  m[2] = 2.0f * s[0] * (x * z + w * y);
  m[3] = 2.0f * s[1] * (x * y + w * z);
  m[4] = s[1] * (1.0f - 2.0f * (x * x + z * z));
  m[5] = 2.0f * s[1] * (y * z - w * x);
  m[6] = 2.0f * s[2] * (x * z - w * y);
  m[7] = 2.0f * s[2] * (y * z + w * x);
  m[8] = s[2] * (1.0f - 2.0f * (x * x + y * y));
}

void FxIntegratePosition(float* position, const float* velocity, const FxStepContext* context) {
  for (int i = 0; i < 3; ++i) position[i] += velocity[i] * context->time_step;
}

// The position moves with the velocity at mid-step. From rest with acceleration 10 and step 1,
// velocity goes to 5, position gains 5 and velocity ends at 10.
void FxIntegrateVelocity(float* position, float* velocity, const float* acceleration,
                         const FxStepContext* context) {
  const float half = context->time_step * 0.5f;
  for (int i = 0; i < 3; ++i) {
    velocity[i] += acceleration[i] * half;
    position[i] += velocity[i] * context->time_step;
    velocity[i] += acceleration[i] * half;
  }
}

void FxIntegratePositionGated(float* position, const float* velocity, const FxStepContext* context) {
  if (context->first_update != 0) return;
  FxIntegratePosition(position, velocity, context);
}

// Velocity is updated first and the new value moves the position: from rest with acceleration 10
// and step 1, both gain 10, where the half-step form moves only 5.
void FxIntegrateVelocityGated(float* position, float* velocity, const float* acceleration,
                              const FxStepContext* context) {
  if (context->first_update != 0) return;
  for (int i = 0; i < 3; ++i) {
    velocity[i] += acceleration[i] * context->time_step;
    position[i] += velocity[i] * context->time_step;
  }
}
