// The model particles' orientation steps: the travel-direction block and
// the draw steps that build each particle's 3 x 3 orientation matrix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/kinds/fx_model_particles.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_vec3.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// One threshold for three different quantities: a determinant in AwayFrom, single components in
// Direction and a squared axis length in EmitterAlong. Changing it moves all three tests.
constexpr float kEpsilon = 0.000001f;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kOnes[3] = {1, 1, 1};
constexpr float kUp[3] = {0, 1, 0};
constexpr float kZAxis[3] = {0, 0, 1};
constexpr uint32_t kVectorBytes = 12;

float* Block(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }
float* Row(float* m, int i) { return m + 3 * i; }

void SetRows(float* m, const float* x, const float* y, const float* z) {
  std::memcpy(m, x, kVectorBytes);
  std::memcpy(m + 3, y, kVectorBytes);
  std::memcpy(m + 6, z, kVectorBytes);
}
void Scaled(const float* v, float k, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] * k;
}
void Difference(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
// Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
// NaN.
float ClampedAcos(float v) { return std::acos(std::clamp(v, -1.0f, 1.0f)); }

// Roll about z, then pitch about x, then yaw about y (angles a, b, c about
// x, y, z).
void Rzxy(const float* angles, float* m) {
  const float ca = std::cos(angles[0]), sa = std::sin(angles[0]);
  const float cb = std::cos(angles[1]), sb = std::sin(angles[1]);
  const float cc = std::cos(angles[2]), sc = std::sin(angles[2]);
  // Each row is the image of one model axis. With only angles[2] at 90 degrees the rows are (0, 1,
  // 0), (-1, 0, 0), (0, 0, 1), so the x axis lands on y.
  const float rows[9] = {cc * cb + sc * sa * sb,
                         sc * ca,
                         sc * sa * cb - cc * sb,
                         cc * sa * sb - sc * cb,
                         cc * ca,
                         sc * sb + cc * sa * cb,
                         ca * sb,
                         -sa,
                         ca * cb};
  std::memcpy(m, rows, sizeof rows);
}

// Turns about x, then y, then z. It agrees with Rzxy while only one angle is nonzero and differs
// once they combine.
void Rxyz(const float* angles, float* m) {
  const float ca = std::cos(angles[0]), sa = std::sin(angles[0]);
  const float cb = std::cos(angles[1]), sb = std::sin(angles[1]);
  const float cc = std::cos(angles[2]), sc = std::sin(angles[2]);
  const float rows[9] = {cc * cb,
                         sc * cb,
                         -sb,
                         sa * sb * cc - ca * sc,
                         sa * sb * sc + ca * cc,
                         sa * cb,
                         ca * sb * cc + sa * sc,
                         ca * sb * sc - sa * cc,
                         ca * cb};
  std::memcpy(m, rows, sizeof rows);
}

void Rz(float angle, float* m) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  std::memcpy(m, rows, sizeof rows);
}

// S R: the rotation's rows scaled by the particle scale.
void ScaledRotation(const FxStepContext* c, void (*rotation)(const float*, float*), float* m) {
  rotation(c->angles, m);
  FxScaleRows3x3(m, c->particle_scale);
}

// (S Rz) Q: the turn by the z angle, scaled by the particle and, per
// column, by the frame's scale.
void ScaledRollQ(const FxStepContext* c, float* m) {
  Rz(c->angles[2], m);
  FxScaleRows3x3(m, c->particle_scale);
  // The frame's scale goes on the columns, after the roll, so it stretches along fixed axes while
  // the particle's scale follows the turned model.
  if (c->scale_ref != nullptr) FxScaleColumns3x3(m, c->scale_ref);
}

// Each row r of m becomes r cos t + (A x r) sin t + A (A . r)(1 - cos t).
void TurnRows(float* m, const float* axis, float angle) {
  // The axis must have unit length, or the rows are stretched as well as turned. A quarter turn
  // about z takes the row (1, 0, 0) to (0, 1, 0).
  const float ct = std::cos(angle), st = std::sin(angle);
  for (int i = 0; i < 3; ++i) {
    float* r = Row(m, i);
    float cross[3];
    FxCross3(axis, r, cross);
    const float along = FxDot3(axis, r) * (1.0f - ct);
    for (int k = 0; k < 3; ++k) r[k] = r[k] * ct + cross[k] * st + axis[k] * along;
  }
}

void Emitter(const FxStepContext* c, float* e) {
  std::memcpy(e, c->matrix_ref != nullptr ? c->matrix_ref : kIdentity, sizeof kIdentity);
}

const float* CameraRow(const FxStepContext* c, int row) {
  static constexpr float kCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Rows 0 to 2 are the camera's axes and row 3 its position. Without draw arguments an identity
  // camera at the origin stands in, so callers need no null check.
  return c->draw_args != nullptr ? &c->draw_args->camera.r[row].x : kCamera + 4 * row;
}

// The upper 3 x 3 of the camera matrix.
void CameraAxes(const FxStepContext* c, float* m) {
  for (int i = 0; i < 3; ++i) std::memcpy(Row(m, i), CameraRow(c, i), kVectorBytes);
}

// The left factor acts on the model first: scale and the particle's own turn go left, the frame it
// is placed in goes right.
void Finish(FxStepContext* c, const float* left, const float* right) {
  FxMultiply3x3(left, right, c->model_matrix);
}

// The frame whose z row points from `from` to `to` and whose x row is
// square to `up`.
void Facing(const float* from, const float* to, const float* up, float* f) {
  // With from at the origin, to at (0, 0, 5) and up (0, 1, 0), d is (0, 0, 1), x is (1, 0, 0) and
  // y is (0, 1, 0), the identity. The closer d comes to up, the shorter the cross product that x
  // is made from.
  float d[3], x[3], y[3];
  Difference(to, from, d);
  FxNormalise3(d);
  FxCross3(up, d, x);
  FxNormalise3(x);
  FxCross3(d, x, y);
  SetRows(f, x, y, d);
}

// Three unit rows square to each other give 1 or -1; a zero row or rows in one plane give 0, which
// AwayFrom uses to spot a collapsed frame.
float Determinant(const float* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// (S Rz) F, F the frame with rows X, Y, Z for Z = norm(P - eye) and X
// square to the world's up; the identity when that frame is degenerate.
void AwayFrom(FxStepContext* c, const float* eye) {
  float f[9];
  // The eye comes first here and second in Towards, which is what reverses the z row. An eye
  // straight above or below the particle makes d parallel to kUp and leaves no x row, the case the
  // determinant test is for.
  Facing(eye, c->world_position, kUp, f);
  if (std::fabs(Determinant(f)) < kEpsilon) std::memcpy(f, kIdentity, sizeof f);
  float l[9];
  Rz(c->angles[2], l);
  FxScaleRows3x3(l, c->particle_scale);
  Finish(c, l, f);
}

// Takes the camera's own y row as up, so the particle rolls with the camera, where AwayFrom stays
// upright in the world. ScaledRollQ also brings in the frame's scale, which AwayFrom leaves out.
void Towards(FxStepContext* c, const float* eye) {
  float f[9], l[9];
  Facing(c->world_position, eye, CameraRow(c, 1), f);
  ScaledRollQ(c, l);
  Finish(c, l, f);
}

// The x and z rows of m turned about its y row towards the camera, each
// keeping its length.
void TurnToCamera(const FxStepContext* c, float* m) {
  float u[3], x[3], z[3];
  // u runs from the camera to the particle. For u = (0, 0, 1) and a y row of (0, 1, 0), x becomes
  // (-1, 0, 0) and z becomes (0, 0, -1), so the z row points back at the camera.
  Difference(c->world_position, CameraRow(c, 3), u);
  FxNormalise3(u);
  FxCross3(u, Row(m, 1), x);
  FxNormalise3(x);
  FxCross3(x, Row(m, 1), z);
  FxNormalise3(z);
  // The lengths are read before the rows are overwritten, since they carry the scale that the unit
  // vectors x and z have lost.
  const float length0 = FxLength3(Row(m, 0));
  const float length2 = FxLength3(Row(m, 2));
  Scaled(x, length0, Row(m, 0));
  Scaled(z, length2, Row(m, 2));
}

// Reads the travel direction past the previous position; false (with the
// all-zero matrix written) while it is zero.
bool Direction(FxStepContext* c, float* d) {
  // Both advances happen before the zero test, so the cursor stands past this step's block
  // whichever way the function returns.
  FxStepAdvance(c, kVectorBytes);
  std::memcpy(d, Block(c), kVectorBytes);
  FxStepAdvance(c, kVectorBytes);
  if (std::fabs(d[0]) < kEpsilon && std::fabs(d[1]) < kEpsilon && std::fabs(d[2]) < kEpsilon) {
    // A zero matrix collapses the model to a point, so a particle that has no direction yet, or
    // has not moved, does not show in an arbitrary pose.
    std::memset(c->model_matrix, 0, sizeof c->model_matrix);
    return false;
  }
  return true;
}

// The emitter frame turned so that its y row points along d.
void EmitterAlong(const FxStepContext* c, const float* d, float* e) {
  Emitter(c, e);
  float y[3], axis[3];
  std::memcpy(y, Row(e, 1), kVectorBytes);
  FxNormalise3(y);
  FxCross3(y, d, axis);
  const float w = FxDot3(d, y);
  // For unit vectors the cross product's length is the sine of the angle between them, so a tiny
  // one means y and d are parallel and give no axis to turn about.
  if (FxDot3(axis, axis) > kEpsilon) {
    FxNormalise3(axis);
    TurnRows(e, axis, ClampedAcos(w));
  } else if (w < 0.0f) {
    // d points opposite to y. Negating the x and y rows together keeps the frame's handedness, as
    // a half turn about z would; negating y alone would mirror the model.
    for (int k = 0; k < 6; ++k) e[k] = -e[k];
  }
}

void TravelEmitter(FxStepContext* c, bool facing) {
  float d[3];
  if (!Direction(c, d)) return;
  float e[9], l[9];
  EmitterAlong(c, d, e);
  // The turn towards the camera is about the y row, which already lies along d, so the alignment
  // with travel survives. A zero y row gives no axis, and the turn is left out.
  if (facing && FxDot3(Row(e, 1), Row(e, 1)) > 0.0f) TurnToCamera(c, e);
  ScaledRotation(c, &Rzxy, l);
  Finish(c, l, e);
}

// S R with its y axis turned onto d.
void TurnedOnto(const FxStepContext* c, void (*rotation)(const float*, float*), const float* d, float* t) {
  ScaledRotation(c, rotation, t);
  // This is (0, 1, 0) x d written out. For d = (1, 0, 0) the axis is (0, 0, -1) and the angle 90
  // degrees, which takes an unrotated y row to (1, 0, 0).
  float axis[3] = {d[2], 0.0f, -d[0]};
  const float angle = ClampedAcos(d[1]);
  if (FxDot3(axis, axis) > 0.0f) {
    FxNormalise3(axis);
    TurnRows(t, axis, angle);
  } else {
    // d lies along the world's y axis, so the angle is 0 or 180 degrees: no turn for up, and a
    // half turn about z for down.
    TurnRows(t, kZAxis, angle);
  }
}

// v without its part along the unit d, normalised.
void Across(const float* v, const float* d, float* out) {
  const float along = FxDot3(v, d);
  for (int i = 0; i < 3; ++i) out[i] = v[i] - d[i] * along;
  FxNormalise3(out);
}

void TravelTurned(FxStepContext* c, void (*rotation)(const float*, float*), bool facing) {
  float d[3];
  if (!Direction(c, d)) return;
  float t[9];
  TurnedOnto(c, rotation, d, t);
  if (facing) {
    float z[3], zp[3], w[3], wp[3], cross[3];
    std::memcpy(z, Row(t, 2), kVectorBytes);
    FxNormalise3(z);
    // The z row and the direction to the camera are both flattened into the plane square to d, so
    // the angle between them is a pure turn about d and the model keeps pointing along its travel.
    Across(z, d, zp);
    Difference(CameraRow(c, 3), c->world_position, w);
    FxNormalise3(w);
    Across(w, d, wp);
    float f = ClampedAcos(FxDot3(wp, zp));
    FxCross3(wp, zp, cross);
    // acos gives no sign, so the cross product supplies it. With d = y, zp = z and wp = x, wp x zp
    // is -y, so f stays +90 degrees and the turn about y carries z onto x.
    if (FxDot3(d, cross) > 0.0f) f = -f;
    TurnRows(t, d, f);
  }
  // The emitter's matrix takes no part here; the turned rows are the final orientation.
  std::memcpy(c->model_matrix, t, sizeof t);
}

}  // namespace

// Seeds the block with the birth position carried through the source's scale, rotation and
// position, so the first update has a point to measure from. The zero direction makes the draw
// step write the zero matrix until an update has run.
void FxModelDirectionInit(FxStepContext* c) {
  float* block = Block(c);
  float m[9];
  static constexpr float kNoRotation[4] = {0, 0, 0, 1};
  FxQuatToMatrix(c->source_rotation != nullptr ? c->source_rotation : kNoRotation,
                 c->source_scale != nullptr ? c->source_scale : kOnes, m);
  FxApply3x3(c->birth_position, m, block);
  if (c->source_position != nullptr) {
    for (int i = 0; i < 3; ++i) block[i] += c->source_position[i];
  }
  std::memset(block + 3, 0, kVectorBytes);
  FxStepAdvance(c, kFxModelDirectionBytes);
}

void FxModelDirectionUpdate(FxStepContext* c) {
  float* block = Block(c);
  // The difference is taken before the stored position is replaced below; in the other order the
  // direction would always be zero.
  Difference(c->world_position, block, block + 3);
  FxNormalise3(block + 3);
  std::memcpy(block, c->world_position, kVectorBytes);
  FxStepAdvance(c, kFxModelDirectionBytes);
}

void FxModelOrientEmitter(FxStepContext* c) {
  float l[9], e[9];
  ScaledRotation(c, &Rzxy, l);
  Emitter(c, e);
  Finish(c, l, e);
}

void FxModelOrientRotation(FxStepContext* c) {
  static constexpr float kNoRotation[4] = {0, 0, 0, 0};
  float l[9], r[9];
  ScaledRotation(c, &Rxyz, l);
  FxQuatToMatrix(c->rotation_ref != nullptr ? c->rotation_ref : kNoRotation, kOnes, r);
  Finish(c, l, r);
}

// Uses the camera's axes as they are, so particles lie parallel to the view plane wherever they
// stand, unlike the steps that aim at a point.
void FxModelOrientCameraPlane(FxStepContext* c) {
  float l[9], camera[9];
  ScaledRollQ(c, l);
  CameraAxes(c, camera);
  Finish(c, l, camera);
}

void FxModelOrientFaceCamera(FxStepContext* c) { Towards(c, CameraRow(c, 3)); }
void FxModelOrientAwayCamera(FxStepContext* c) { AwayFrom(c, CameraRow(c, 3)); }
void FxModelOrientFaceView(FxStepContext* c) { Towards(c, c->draw_position); }
void FxModelOrientAwayView(FxStepContext* c) { AwayFrom(c, c->draw_position); }

void FxModelOrientAxisBillboard(FxStepContext* c) {
  float l[9];
  ScaledRollQ(c, l);
  // A y scale of 0 leaves no axis to turn about, so the rolled matrix is then written unturned.
  if (FxDot3(Row(l, 1), Row(l, 1)) != 0.0f) TurnToCamera(c, l);
  std::memcpy(c->model_matrix, l, sizeof l);
}

void FxModelOrientTravelEmitter(FxStepContext* c) { TravelEmitter(c, false); }
void FxModelOrientTravelXyz(FxStepContext* c) { TravelTurned(c, &Rxyz, false); }
void FxModelOrientTravelZxy(FxStepContext* c) { TravelTurned(c, &Rzxy, false); }
void FxModelOrientTravelEmitterFacing(FxStepContext* c) { TravelEmitter(c, true); }
void FxModelOrientTravelXyzFacing(FxStepContext* c) { TravelTurned(c, &Rxyz, true); }
void FxModelOrientTravelZxyFacing(FxStepContext* c) { TravelTurned(c, &Rzxy, true); }

// Counted from 1, the rows match the numbers FxModelSelectOrientation answers: 9 is the axis
// billboard and 10 the first travel row. Reordering them needs the same change there. The byte
// count must equal what the init, update and draw steps each advance by, or the steps after them
// read the wrong block.
const std::array<FxStepRow, 15> kFxModelOrientationRows = {{
    {nullptr, nullptr, FxModelOrientEmitter, 0},
    {nullptr, nullptr, FxModelOrientRotation, 0},
    {nullptr, nullptr, FxModelOrientCameraPlane, 0},
    {nullptr, nullptr, nullptr, 0},
    {nullptr, nullptr, FxModelOrientFaceCamera, 0},
    {nullptr, nullptr, FxModelOrientAwayCamera, 0},
    {nullptr, nullptr, FxModelOrientFaceView, 0},
    {nullptr, nullptr, FxModelOrientAwayView, 0},
    {nullptr, nullptr, FxModelOrientAxisBillboard, 0},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelEmitter, kFxModelDirectionBytes},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelXyz, kFxModelDirectionBytes},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelZxy, kFxModelDirectionBytes},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelEmitterFacing, kFxModelDirectionBytes},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelXyzFacing, kFxModelDirectionBytes},
    {FxModelDirectionInit, FxModelDirectionUpdate, FxModelOrientTravelZxyFacing, kFxModelDirectionBytes},
}};
