/*
 * Composes a group particle's rotation, scale and parent frame into one scaled 3 x 3 matrix, and
 * holds the attribute table from which the group's step lists are counted, sized and built. At
 * build time the orientation mode and flag B pick one transform row, which adds one step to the
 * update list. At run time that step reads what earlier steps left in the context, builds the
 * matrix and ends in Publish, which overwrites the context's scale. Angles, scale and world
 * position therefore have to be set before it runs.
 */
#include "effect/particle/steps/fx_group_steps.h"

#include <cmath>
#include <cstring>

#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_vec3.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "system/vector_math.h"

namespace {

constexpr float kZeroTest = 0.000001f;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kOnes[3] = {1, 1, 1};
constexpr float kZeros[3] = {0, 0, 0};

// Null falls back to zero angles, and in Parent to the identity, so a context without either still
// composes.
const float* Angles(const FxStepContext* c) { return c->angles_ref != nullptr ? c->angles_ref : kZeros; }
const float* Parent(const FxStepContext* c) { return c->matrix_ref != nullptr ? c->matrix_ref : kIdentity; }

using LocalRotation = void (*)(float a, float b, float c, float* m);

// M = L P, L the local rotation with row i scaled by the scale's component i.
void Compose(FxStepContext* c, LocalRotation local, float* m) {
  // A scale of 2 on row 0 under a parent scaled uniformly by 3 gives a row of length 6, and that
  // combined length is what Publish stores as the scale.
  const float* angles = Angles(c);
  float l[9];
  local(angles[0], angles[1], angles[2], l);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) l[3 * i + j] *= c->scale[i];
  }
  FxMultiply3x3(l, Parent(c), m);
}

void Publish(FxStepContext* c, const float* m) {
  // The matrix is saved with the scale still in it. The decomposition then replaces c->scale, the
  // value the transform started from, so a second transform without a fresh scale would apply the
  // parent's scale twice.
  std::memcpy(c->group_matrix, m, sizeof c->group_matrix);
  FxGroupDecompose(m, c->scale, c->group_rotation);
}

// The particle keeps its middle axis and turns about it towards the camera.
void TurnToCamera(FxStepContext* c, float* m) {
  const float* u = m + 3;
  // A middle scale of 0 leaves no axis to turn about, so the matrix stays as composed. The negated
  // test also catches NaN.
  if (!(u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 0.0f)) return;
  float d[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // Without a camera the eye is taken to be at the world origin.
    const float eye = c->camera != nullptr ? c->camera->At(3, i) : 0.0f;
    d[i] = c->world_position[i] - eye;
  }
  FxNormalise3(d);
  float e[3], f[3];
  // With the eye at the origin, the particle at (0, 0, 1) and the axis (0, 1, 0), e is (-1, 0, 0)
  // and f is (0, 0, -1): row 2 ends up pointing back at the eye.
  FxCross3(d, u, e);
  FxNormalise3(e);
  FxCross3(e, u, f);
  FxNormalise3(f);
  // Both lengths are measured before the loop overwrites their rows. Row 1 is not written, so u
  // stays valid and the axis keeps its direction and length.
  const float side = FxLength3(m);
  const float forward = FxLength3(m + 6);
  for (int i = 0; i < 3; ++i) {
    m[i] = e[i] * side;
    m[6 + i] = f[i] * forward;
  }
}

void AxisBillboard(FxStepContext* c, LocalRotation local) {
  float m[9];
  Compose(c, local, m);
  TurnToCamera(c, m);
  Publish(c, m);
}

uint32_t TransformSelector(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                           const FxStepBuildContext* context) {
  uint32_t mode;
  std::memcpy(&mode, record + fields[0], 4);
  return FxGroupTransformSelect(mode, context != nullptr ? context->flag_b : 0);
}

// An FxAttribute keeps a span into its table and does not own it, so these tables are constants
// that live as long as the program.
constexpr auto kShapeRows =
    FxShapeRows<kFxGroupShapeInnerRatio, kFxGroupShapeExtents, kFxGroupShapeAngles, kFxGroupShapeOrientation,
                kFxGroupShapeModelScale, kFxGroupShapeFlag>();
constexpr auto kPositionRows = FxPositionRows<kFxGroupTransformTriples, kFxGroupTransformTracks>();
constexpr auto kRotationRows = FxRotationRows<kFxGroupTransformTriples, kFxGroupTransformTracks>();
constexpr auto kScaleRows = FxScaleRows<kFxGroupTransformTriples, kFxGroupTransformTracks>();
constexpr auto kAlphaRows = FxAlphaRows<kFxGroupAlphaBase, kFxGroupAlphaRange, kFxGroupAlphaTrack,
                                        kFxGroupAlphaPhaseRange, kFxGroupLifeBase>();
constexpr auto kColourRows = FxColourRows<kFxGroupColourBase, kFxGroupColourRange, kFxGroupColourTrack>();

// The group's visiting order; its transform step follows the field steps.
const FxAttribute kGroupAttributes[] = {
    FxInheritAttribute(kFxGroupInheritWord),
    FxWordAttribute(kFxGroupShapeMode, kShapeRows),
    FxWordAttribute(kFxGroupScaleMode, kScaleRows),
    FxWordAttribute(kFxGroupRotationMode, kRotationRows),
    FxWordAttribute(kFxGroupPositionMode, kPositionRows),
    FxFieldAttribute(),
    FxSelectorAttribute(&TransformSelector, {kFxGroupOrientMode, 0}, kFxGroupTransformRows),
    FxWordAttribute(kFxGroupAlphaMode, kAlphaRows),
    FxWordAttribute(kFxGroupColourMode, kColourRows),
};

}  // namespace

// The result is never 0, so a group gets exactly one transform step. Value v picks row v - 1: mode
// 2 with flag B gives 5, which is rows[4], FxGroupAxisBillboardXYZ.
uint32_t FxGroupTransformSelect(uint32_t orient_mode, uint8_t flag_b) {
  if (orient_mode == 0) return 3;
  if (orient_mode == 2) return flag_b != 0 ? 5 : 4;
  return flag_b != 0 ? 2 : 1;
}

// The order must match the values of FxGroupTransformSelect. Rows with a single step are accepted
// because they own 0 bytes; with bytes, FxAttributeRow would drop them.
const std::array<FxStepRow, 5> kFxGroupTransformRows = {{
    {nullptr, &FxGroupComposeZXY, nullptr, 0},
    {nullptr, &FxGroupComposeXYZ, nullptr, 0},
    {nullptr, &FxGroupBillboard, nullptr, 0},
    {nullptr, &FxGroupAxisBillboardZXY, nullptr, 0},
    {nullptr, &FxGroupAxisBillboardXYZ, nullptr, 0},
}};

void FxGroupDecompose(const float* matrix, float* scale, float* quaternion) {
  float m[9];
  std::memcpy(m, matrix, sizeof m);
  for (int i = 0; i < 3; ++i) {
    float* row = m + 3 * i;
    const float len = FxLength3(row);
    scale[i] = len;
    // The length is stored either way; the row is left undivided when that would change almost
    // nothing or would divide by nearly zero.
    if (std::fabs(len - 1.0f) < kZeroTest || std::fabs(len) < kZeroTest) continue;
    for (int j = 0; j < 3; ++j) row[j] /= len;
  }
  const float m00 = m[0], m01 = m[1], m02 = m[2];
  const float m10 = m[3], m11 = m[4], m12 = m[5];
  const float m20 = m[6], m21 = m[7], m22 = m[8];
  const float t = m00 + m11 + m22;
  float x, y, z, w;
  // The identity has t = 3, so r = 2, s = 0.25 and w = 1, with x, y and z 0.
  if (t > kZeroTest) {
    const float r = std::sqrt(t + 1.0f);
    const float s = 0.5f / r;
    x = (m21 - m12) * s;
    y = (m02 - m20) * s;
    z = (m10 - m01) * s;
    w = 0.25f / s;
  } else {
    int i;
    // Picks the largest diagonal element, ties going to the later one, so that the root and the
    // divisor r stay well away from 0. A half turn about the first axis has the diagonal (1, -1,
    // -1): i = 0, r = 4 and x = 1.
    if (m00 <= m11) {
      i = m11 <= m22 ? 2 : 1;
    } else {
      i = m22 < m00 ? 0 : 2;
    }
    if (i == 0) {
      const float r = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
      x = r / 4.0f;
      y = (m01 + m10) / r;
      z = (m02 + m20) / r;
      w = (m21 - m12) / r;
    } else if (i == 1) {
      const float r = 2.0f * std::sqrt(1.0f - m00 + m11 - m22);
      x = (m01 + m10) / r;
      y = r / 4.0f;
      z = (m12 + m21) / r;
      w = (m02 - m20) / r;
    } else {
      const float r = 2.0f * std::sqrt(1.0f - m00 - m11 + m22);
      x = (m02 + m20) / r;
      y = (m12 + m21) / r;
      z = r / 4.0f;
      w = (m10 - m01) / r;
    }
  }
  quaternion[0] = x;
  quaternion[1] = y;
  quaternion[2] = z;
  quaternion[3] = w;
}

void FxGroupComposeZXY(FxStepContext* c) {
  float m[9];
  Compose(c, &FxRotationZXY, m);
  Publish(c, m);
}

void FxGroupComposeXYZ(FxStepContext* c) {
  float m[9];
  Compose(c, &FxRotationXYZ, m);
  Publish(c, m);
}

void FxGroupBillboard(FxStepContext* c) {
  // Just the third angle counts here; the camera's axes replace the rest of the rotation.
  const float roll = Angles(c)[2];
  const float cc = std::cos(roll), sc = std::sin(roll);
  const float rz[9] = {cc, sc, 0, -sc, cc, 0, 0, 0, 1};
  float view[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      view[3 * i + j] = c->camera != nullptr ? c->camera->At(i, j) : kIdentity[3 * i + j];
  }
  float m[9];
  FxMultiply3x3(rz, view, m);
  const float* parent_scale = c->scale_ref != nullptr ? c->scale_ref : kOnes;
  for (int i = 0; i < 3; ++i) {
    // The parent's matrix takes no part in this product, so its scale is multiplied in by hand: 2
    // under a parent scale of 1.5 gives 3.
    const float k = c->scale[i] * parent_scale[i];
    for (int j = 0; j < 3; ++j) m[3 * i + j] *= k;
  }
  Publish(c, m);
}

void FxGroupAxisBillboardZXY(FxStepContext* c) { AxisBillboard(c, &FxRotationZXY); }
void FxGroupAxisBillboardXYZ(FxStepContext* c) { AxisBillboard(c, &FxRotationXYZ); }

void FxGroupCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record) {
  FxCountSteps(kGroupAttributes, counts, context, record);
}
uint32_t FxGroupRecordSize(FxStepBuildContext* context, const uint8_t* record) {
  return FxRecordSize(kGroupAttributes, context, record);
}
void FxGroupBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record) {
  FxBuildSteps(kGroupAttributes, lists, context, record);
}
