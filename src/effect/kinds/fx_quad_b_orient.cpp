/*
 * Turns a particle's flat quad into world-oriented corners, as steps that share one FxStepContext
 * and work on the record block under its cursor. Size steps store or skip a half size or four
 * corners, corner steps load quad_corners, and an orientation then builds quad_matrix and moves
 * the corners through it. The 25 orientations are rows of one table run by Orient, so they differ
 * only in data. The travel forms also read a direction block that is set at birth and refreshed
 * from the particle's movement. Steps have to run in the order of their blocks, and corners have
 * to be loaded before an orientation.
 */
#include "effect/kinds/fx_quad_b_orient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/fx_vec3.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/particle/steps/fx_tracks.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// One threshold serves three tests: the squared sine in Turn (about 0.057 degrees), the
// determinant in FacingFrame and the single components in Collapsed.
constexpr float kEpsilon = 0.000001f;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kOnes[3] = {1, 1, 1};
constexpr float kZeroQuaternion[4] = {0, 0, 0, 0};
constexpr float kUp[3] = {0, 1, 0};
// Block sizes in bytes: two floats here, then eight for four (x, y) corners, six for a position
// with a direction, three for one vector. Steps that write, skip or read the same block must move
// the cursor by the same amount, or later blocks are read from the wrong place.
constexpr uint32_t kSizeBytes = 8;
constexpr uint32_t kCornerBytes = 32;
constexpr uint32_t kDirectionBytes = 24;
constexpr uint32_t kVectorBytes = 12;

// Points at the block under the cursor as it stands now, so it is taken before FxStepAdvance for
// the current block and taken again for the next one.
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }

// Corners start in the quad's own plane, hence z = 0; an orientation gives them their depth.
void SetCorners(FxStepContext* c, const float (&xy)[4][2]) {
  for (int k = 0; k < 4; ++k) {
    c->quad_corners[k][0] = xy[k][0];
    c->quad_corners[k][1] = xy[k][1];
    c->quad_corners[k][2] = 0.0f;
  }
}

// Scaling the rows of the identity gives a diagonal matrix, so that a scale can stand as a factor
// in a matrix product.
void Diagonal(const float* s, float* m) {
  std::memcpy(m, kIdentity, sizeof kIdentity);
  FxScaleRows3x3(m, s);
}
void SetRows(float* m, const float* x, const float* y, const float* z) {
  std::memcpy(m, x, kVectorBytes);
  std::memcpy(m + 3, y, kVectorBytes);
  std::memcpy(m + 6, z, kVectorBytes);
}

// The rotation about the unit axis by `angle`, for row vectors (the
// transpose of the usual column form).
void AxisRotation(const float* axis, float angle, float* m) {
  // For example, axis (0, 0, 1) and a quarter turn give c = 0, s = 1, t = 1, and row 0 of m
  // becomes (0, 1, 0): the row vector x goes to y. The axis must have unit length, or m is no pure
  // rotation.
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = axis[0], y = axis[1], z = axis[2];
  const float column[9] = {c + x * x * t,     x * y * t - z * s, x * z * t + y * s,
                           x * y * t + z * s, c + y * y * t,     y * z * t - x * s,
                           x * z * t - y * s, y * z * t + x * s, c + z * z * t};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[3 * i + j] = column[3 * j + i];
  }
}

// Rounding can carry the dot product of two unit vectors slightly past 1, where acos gives NaN;
// the clamp prevents that.
float ClampedAcos(float v) { return std::acos(std::clamp(v, -1.0f, 1.0f)); }

// The turn of u onto the travel direction d; false for the half turn
// (u against d), whose frame the caller chooses.
bool Turn(const float* u, const float* d, float* t) {
  float axis[3];
  FxCross3(u, d, axis);
  std::memcpy(t, kIdentity, sizeof kIdentity);
  // With u and d nearly parallel the cross product is too short to give an axis. The identity
  // already in t is right for equal directions; for opposite ones the false result tells the
  // caller to supply its own half turn.
  if (FxDot3(axis, axis) <= kEpsilon) return FxDot3(u, d) >= 0.0f;
  FxNormalise3(axis);
  AxisRotation(axis, ClampedAcos(FxDot3(u, d)), t);
  return true;
}

// The half turn about z.
constexpr float kHalfTurn[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};

// What a draw frame gives the orientations.
struct View {
  float camera[16];  // rows right, up, forward of four floats, then the position
  float eye[3];
  float d[3];  // norm(world position - eye)
};

// Without draw arguments the camera is the identity with the eye at the origin. from_draw_position
// changes only the eye, and through it d; the rows right, up and forward still come from the
// camera.
View ViewOf(const FxStepContext* c, bool from_draw_position) {
  static constexpr float kCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  View v;
  if (c->draw_args != nullptr) {
    std::memcpy(v.camera, c->draw_args->camera.r, sizeof v.camera);
  } else {
    std::memcpy(v.camera, kCamera, sizeof v.camera);
  }
  const float* eye = from_draw_position ? c->draw_position : v.camera + 12;
  for (int i = 0; i < 3; ++i) {
    v.eye[i] = eye[i];
    v.d[i] = c->world_position[i] - eye[i];
  }
  FxNormalise3(v.d);
  return v;
}

const float* Vec(const View& v, int row) { return v.camera + 4 * row; }

// kR1 and kR2 apply three angles in different orders, while kRz uses only the third, a spin in the
// quad's own plane.
enum class Rot : uint8_t { kR1, kR2, kRz };
enum class Mid : uint8_t { kNone, kM, kQ, kG };
// Orient tests frame >= kTravelM to know that a direction block has to be read, so the travel
// values must stay together at the end.
enum class Frame : uint8_t { kNone, kCam, kF1, kF2, kA1, kA2, kTravelM, kTravelUp, kTravelW, kTravelUpU };
enum class Side : uint8_t { kNone, kG, kM };

// One table row. A corner becomes (k + pivot) x left x S x rot x mid x frame x right, where kNone
// means no factor; value 2, for instance, is (k + pivot) x G x S x R2 x Q. The axis frames are no
// plain factors: A1 rewrites the finished product and A2 replaces it.
struct Orientation {
  Rot rot;
  Mid mid;
  Frame frame;
  Side left;
  Side right;
  bool from_draw_position;
};

// Local copies, so that Orient can negate rows of m without touching the matrix that the context
// points to.
struct Refs {
  float m[9];  // M
  float g[3];  // G
  float q[9];  // Q
};

// An absent matrix counts as the identity and an absent scale as ones, so both drop out of the
// product.
Refs RefsOf(const FxStepContext* c) {
  Refs r;
  std::memcpy(r.m, c->matrix_ref != nullptr ? c->matrix_ref : kIdentity, sizeof r.m);
  std::memcpy(r.g, c->scale_ref != nullptr ? c->scale_ref : kOnes, sizeof r.g);
  FxQuatToMatrix(c->rotation_ref != nullptr ? c->rotation_ref : kZeroQuaternion, kOnes, r.q);
  return r;
}

void Rotation(Rot rot, const float* angles, float* m) {
  switch (rot) {
    case Rot::kR1:
      FxRotationZXY(angles[0], angles[1], angles[2], m);
      return;
    case Rot::kR2:
      FxRotationXYZ(angles[0], angles[1], angles[2], m);
      return;
    case Rot::kRz:
      FxRotationZXY(0.0f, 0.0f, angles[2], m);
      return;
  }
}

// F1 or F2 (see below) into m.
void FacingFrame(const View& v, bool camera_up, float* m) {
  // Both frames have d as their z row; F1 takes up from the camera, F2 from the world's y axis.
  // Their cross products run in opposite order: with d = (0, 0, 1) and both ups (0, 1, 0), the x
  // row is (-1, 0, 0) for F1 and (1, 0, 0) for F2.
  float x[3];
  float y[3];
  if (camera_up) {
    FxCross3(v.d, Vec(v, 1), x);
    FxNormalise3(x);
    FxCross3(x, v.d, y);
    SetRows(m, x, y, v.d);
    return;
  }
  FxCross3(kUp, v.d, x);
  FxNormalise3(x);
  FxCross3(v.d, x, y);
  // The inverse of the look-at rotation whose columns are x, y and d.
  const float a[9] = {x[0], y[0], v.d[0], x[1], y[1], v.d[1], x[2], y[2], v.d[2]};
  // Cofactors of the first row, used for the determinant and again in the adjugate. For
  // perpendicular unit axes the inverse is the transpose, so the result has x, y and d as its
  // rows.
  const float c0 = a[4] * a[8] - a[5] * a[7];
  const float c1 = a[5] * a[6] - a[3] * a[8];
  const float c2 = a[3] * a[7] - a[4] * a[6];
  const float det = a[0] * c0 + a[1] * c1 + a[2] * c2;
  // A determinant near zero means that x, y and d do not span space; the identity then replaces a
  // division by almost nothing.
  if (std::fabs(det) <= kEpsilon) {
    std::memcpy(m, kIdentity, sizeof kIdentity);
    return;
  }
  const float adj[9] = {c0, a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                        c1, a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                        c2, a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  for (int i = 0; i < 9; ++i) m[i] = adj[i] / det;
}

// A1: O's own y axis kept, x and z turned to face the eye.
void AxisFrameA1(const View& v, float* out) {
  // out already holds the finished product, and its y row stays as it is, length included. A y row
  // of zero length gives no axis to turn about, so the matrix is left unchanged.
  const float* y = out + 3;
  if (!(FxDot3(y, y) > 0.0f)) return;
  float x[3];
  float z[3];
  FxCross3(v.d, y, x);
  FxNormalise3(x);
  // The lengths are taken before the rows are overwritten, so the new x and z keep the scale the
  // product had given them.
  const float lx = FxLength3(out), lz = FxLength3(out + 6);
  for (int i = 0; i < 3; ++i) x[i] *= lx;
  FxCross3(x, y, z);
  FxNormalise3(z);
  for (int i = 0; i < 3; ++i) z[i] *= lz;
  std::memcpy(out, x, kVectorBytes);
  std::memcpy(out + 6, z, kVectorBytes);
}

// A2: the y axis from the corners transformed by `pre`, before the pivot.
void AxisFrameA2(const FxStepContext* c, const View& v, const float* pre, float* out) {
  float l[4][3];
  for (int k = 0; k < 4; ++k) FxApply3x3(c->quad_corners[k], pre, l[k]);
  float x[3];
  float y[3];
  float z[3];
  // Corners 0 and 3 form the upper edge, 1 and 2 the lower, so y runs from the middle of the lower
  // edge to that of the upper. Unit corners under an identity pre give (0, 1) - (0, -1) = (0, 2),
  // normalised to (0, 1).
  for (int i = 0; i < 3; ++i) y[i] = (l[0][i] + l[3][i]) * 0.5f - (l[1][i] + l[2][i]) * 0.5f;
  FxNormalise3(y);
  FxCross3(v.d, y, x);
  FxNormalise3(x);
  FxCross3(x, y, z);
  FxNormalise3(z);
  // pre decides only the direction of y. Its lengths are lost in the normalising, so
  // particle_scale is applied anew to the three rows.
  SetRows(out, x, y, z);
  FxScaleRows3x3(out, c->particle_scale);
}

// W: the travel direction kept as y, turned to face the eye, with the
// lengths of M's rows.
void TravelFrameW(const View& v, const float* d, const float* m, float* out) {
  float x[3];
  float z[3];
  // v.d is the view direction and d the travel direction. x lies across both, and z = x cross d
  // comes out on the eye's side of the quad.
  FxCross3(v.d, d, x);
  FxNormalise3(x);
  FxCross3(x, d, z);
  FxNormalise3(z);
  const float lx = FxLength3(m), ly = FxLength3(m + 3), lz = FxLength3(m + 6);
  for (int i = 0; i < 3; ++i) {
    out[i] = x[i] * lx;
    out[3 + i] = d[i] * ly;
    out[6 + i] = z[i] * lz;
  }
}

// v projected on the plane across the unit d and normalised.
void Across(float* v, const float* d) {
  // The dot product with the unit d is the part of v along it; without that part, only what a turn
  // about d can change is left.
  const float k = FxDot3(v, d);
  for (int i = 0; i < 3; ++i) v[i] -= k * d[i];
  FxNormalise3(v);
}

// U: the turn about d that brings z (row 2 of rt) onto the eye.
void TravelFrameU(const FxStepContext* c, const View& v, const float* d, const float* rt, float* u) {
  float z[3] = {rt[6], rt[7], rt[8]};
  float e[3];
  // e points from the particle to the eye, the reverse of View::d.
  for (int i = 0; i < 3; ++i) e[i] = v.eye[i] - c->world_position[i];
  FxNormalise3(e);
  Across(z, d);
  Across(e, d);
  float angle = ClampedAcos(FxDot3(e, z));
  float zxe[3];
  FxCross3(z, e, zxe);
  // acos gives the size of the turn but not its sense. With d = (0, 1, 0), z = (0, 0, 1) and e =
  // (-1, 0, 0), z cross e is (0, -1, 0), against d, so the angle becomes -90 degrees.
  if (FxDot3(zxe, d) < 0.0f) angle = -angle;
  AxisRotation(d, angle, u);
}

// A unit vector has at least one component of 0.57 or more in size, so only a direction stored as
// zero, or nearly so, passes this test.
bool Collapsed(const float* d) {
  return std::fabs(d[0]) < kEpsilon && std::fabs(d[1]) < kEpsilon && std::fabs(d[2]) < kEpsilon;
}

// Builds the frame, then the product in quad_matrix, then moves the corners in place. It therefore
// has to run once for each loading of the corners; a second run would transform them twice.
void Orient(FxStepContext* c, const float* pivot, const Orientation& o) {
  float d[3] = {0, 0, 0};
  const bool travel = o.frame >= Frame::kTravelM;
  if (travel) {
    // Skips the stored position, reads the direction and moves past it, 12 + 12 = 24 bytes. Both
    // advances come before the early return, so a collapsed quad leaves the cursor where a drawn
    // one does.
    FxStepAdvance(c, kVectorBytes);
    std::memcpy(d, Slice(c), kVectorBytes);
    FxStepAdvance(c, kVectorBytes);
    if (Collapsed(d)) {
      // With zero corners the vertices all land on the particle's world position, and the
      // triangles have no area.
      std::memset(c->quad_matrix, 0, sizeof c->quad_matrix);
      std::memset(c->quad_corners, 0, sizeof c->quad_corners);
      return;
    }
  }
  const View v = ViewOf(c, o.from_draw_position);
  Refs refs = RefsOf(c);
  float rot[9];
  Rotation(o.rot, c->angles, rot);
  float frame[9];
  std::memcpy(frame, kIdentity, sizeof frame);
  switch (o.frame) {
    case Frame::kNone:
    case Frame::kA1:
    case Frame::kA2:
      break;
    case Frame::kCam:
      // Three floats of each camera row are enough; the position row stays out of the frame.
      for (int i = 0; i < 3; ++i) std::memcpy(frame + 3 * i, Vec(v, i), kVectorBytes);
      break;
    case Frame::kF1:
    case Frame::kF2:
      FacingFrame(v, o.frame == Frame::kF1, frame);
      break;
    case Frame::kTravelM: {
      float u[3] = {refs.m[3], refs.m[4], refs.m[5]};
      FxNormalise3(u);
      if (!Turn(u, d, frame)) {
        // For the half turn, frame is still the identity. Negating rows x and y of the local M
        // makes its y row point along d, the same as a half turn about z placed before M.
        for (int i = 0; i < 6; ++i) refs.m[i] = -refs.m[i];
      }
      break;
    }
    case Frame::kTravelUp:
    case Frame::kTravelUpU:
      if (!Turn(kUp, d, frame)) std::memcpy(frame, kHalfTurn, sizeof frame);
      if (o.frame == Frame::kTravelUpU) {
        float rt[9];
        float u[9];
        // The z row to bring round is the one after the rotation and the first turn, so rt is
        // formed before u, and u is multiplied in after frame.
        FxMultiply3x3(rot, frame, rt);
        TravelFrameU(c, v, d, rt, u);
        FxMultiply3x3(frame, u, frame);
      }
      break;
    case Frame::kTravelW:
      TravelFrameW(v, d, refs.m, frame);
      break;
  }
  float* out = c->quad_matrix;
  if (o.frame == Frame::kA2) {
    // The corners' own transform: [G] S R [M].
    float pre[9];
    Diagonal(c->particle_scale, pre);
    // The result goes into one of the operands, here and below, which relies on FxMultiply3x3
    // reading both before it writes.
    FxMultiply3x3(pre, rot, pre);
    if (o.mid == Mid::kM) FxMultiply3x3(pre, refs.m, pre);
    if (o.left == Side::kG) {
      float g[9];
      Diagonal(refs.g, g);
      FxMultiply3x3(g, pre, pre);
    }
    AxisFrameA2(c, v, pre, out);
  } else {
    Diagonal(c->particle_scale, out);
    // Row vectors meet the leftmost factor first, so the scale acts along the quad's own axes
    // before the rotation turns them.
    FxMultiply3x3(out, rot, out);
    if (o.mid == Mid::kM) FxMultiply3x3(out, refs.m, out);
    if (o.mid == Mid::kQ) FxMultiply3x3(out, refs.q, out);
    if (o.mid == Mid::kG) FxScaleColumns3x3(out, refs.g);
    FxMultiply3x3(out, frame, out);
    if (o.frame == Frame::kA1) AxisFrameA1(v, out);
  }
  const float zero[3] = {0, 0, 0};
  const float* p = pivot != nullptr ? pivot : zero;
  for (float* k : c->quad_corners) {
    // The pivot is added before any other factor, so it is in the corners' units and is scaled and
    // turned with them.
    for (int i = 0; i < 3; ++i) k[i] += p[i];
    if (o.left == Side::kG) {
      for (int i = 0; i < 3; ++i) k[i] *= refs.g[i];
    }
    FxApply3x3(k, out, k);
    if (o.right == Side::kG) {
      for (int i = 0; i < 3; ++i) k[i] *= refs.g[i];
    }
    if (o.right == Side::kM) FxApply3x3(k, refs.m, k);
  }
}

// clang-format off
constexpr Orientation kOrientations[25] = {
    {Rot::kR1, Mid::kM, Frame::kNone, Side::kNone, Side::kNone, false},    // 1
    {Rot::kR2, Mid::kQ, Frame::kNone, Side::kG, Side::kNone, false},       // 2
    {Rot::kR1, Mid::kNone, Frame::kNone, Side::kNone, Side::kM, false},    // 3
    {Rot::kR1, Mid::kNone, Frame::kNone, Side::kNone, Side::kNone, false}, // 4
    {Rot::kRz, Mid::kG, Frame::kCam, Side::kNone, Side::kNone, false},     // 5
    {Rot::kRz, Mid::kNone, Frame::kCam, Side::kG, Side::kNone, false},     // 6
    {Rot::kRz, Mid::kNone, Frame::kCam, Side::kNone, Side::kG, false},     // 7
    {Rot::kRz, Mid::kG, Frame::kF1, Side::kNone, Side::kNone, false},      // 8
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kG, Side::kNone, false},      // 9
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kNone, Side::kM, false},      // 10
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kNone, Side::kNone, false},   // 11
    {Rot::kRz, Mid::kG, Frame::kF1, Side::kNone, Side::kNone, true},       // 12
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kG, Side::kNone, true},       // 13
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kNone, Side::kM, true},       // 14
    {Rot::kRz, Mid::kNone, Frame::kF2, Side::kNone, Side::kNone, true},    // 15
    {Rot::kR1, Mid::kM, Frame::kA1, Side::kNone, Side::kNone, false},      // 16
    {Rot::kR2, Mid::kNone, Frame::kA2, Side::kG, Side::kNone, false},      // 17
    {Rot::kR1, Mid::kM, Frame::kA2, Side::kNone, Side::kM, false},         // 18
    {Rot::kR1, Mid::kNone, Frame::kA2, Side::kNone, Side::kNone, false},   // 19
    {Rot::kR1, Mid::kM, Frame::kTravelM, Side::kNone, Side::kNone, false}, // 20
    {Rot::kR2, Mid::kNone, Frame::kTravelUp, Side::kG, Side::kNone, false},    // 21
    {Rot::kR1, Mid::kNone, Frame::kTravelUp, Side::kNone, Side::kG, false},    // 22
    {Rot::kR1, Mid::kNone, Frame::kTravelW, Side::kNone, Side::kNone, false},  // 23
    {Rot::kR2, Mid::kNone, Frame::kTravelUpU, Side::kG, Side::kNone, false},   // 24
    {Rot::kR1, Mid::kNone, Frame::kTravelUpU, Side::kNone, Side::kG, false},   // 25
};
// clang-format on

}  // namespace

// Size steps.

void FxQuadBSizeStore(FxStepContext* c, float size_x, float size_y) {
  float* s = Slice(c);
  s[0] = size_x;
  s[1] = size_y;
  FxStepAdvance(c, kSizeBytes);
}
// Zeros still fill the block, giving a quad without area until another step stores a size.
void FxQuadBSizeClear(FxStepContext* c) { FxQuadBSizeStore(c, 0.0f, 0.0f); }
// Leaves the stored size alone and only keeps the cursor in step with the record.
void FxQuadBSizeSkip(FxStepContext* c) { FxStepAdvance(c, kSizeBytes); }
void FxQuadBSizeTrack(FxStepContext* c, const void* track) {
  // The block holds two floats. FxEvalCurve3 writing straight into it would put a third component
  // over whatever follows, hence the XY form.
  FxEvalCurve3XY(track, Slice(c), c->normalized_age);
  FxStepAdvance(c, kSizeBytes);
}

void FxQuadBCornersRandomInit(FxStepContext* c, const float* base0, const float* range0, const float* base1,
                              const float* range1, const float* base2, const float* range2,
                              const float* base3, const float* range3) {
  const float* pairs[4][2] = {{base0, range0}, {base1, range1}, {base2, range2}, {base3, range3}};
  float* s = Slice(c);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 2; ++i) {
      // 2r - 1 maps a draw from 0..1 to -1..1: base 1, range 0.5 and a draw of 0.25 give 1 - 0.25
      // = 0.75. The loop order fixes which draw serves which coordinate, so changing it changes
      // the quads that a given random sequence makes.
      s[2 * k + i] = pairs[k][0][i] + (2.0f * FxRandomUnit(c->random) - 1.0f) * pairs[k][1][i];
    }
  }
  FxStepAdvance(c, kCornerBytes);
}
void FxQuadBCornersSkip(FxStepContext* c) { FxStepAdvance(c, kCornerBytes); }

void FxQuadBCornersUnit(FxStepContext* c) { SetCorners(c, {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}); }
// The stored values are half sizes: w = 2 puts corners at -2 and 2, a quad 4 wide. The corner
// order has to match FxQuadBCornersUnit, since A2 and the vertex writer depend on it.
void FxQuadBCornersFromSize(FxStepContext* c) {
  const float w = Slice(c)[0], h = Slice(c)[1];
  FxStepAdvance(c, kSizeBytes);
  SetCorners(c, {{-w, h}, {-w, -h}, {w, -h}, {w, h}});
}
void FxQuadBCornersFromRecord(FxStepContext* c) {
  float xy[4][2];
  // Slice is called again after each advance; four moves of 8 bytes make up the 32 of the corner
  // block.
  for (auto& corner : xy) {
    corner[0] = Slice(c)[0];
    corner[1] = Slice(c)[1];
    FxStepAdvance(c, kSizeBytes);
  }
  SetCorners(c, xy);
}

void FxEvalCurve3XY(const void* track, float* out, float time) {
  float v[3] = {0, 0, 0};
  FxEvalCurve3(track, v, time);
  out[0] = v[0];
  out[1] = v[1];
}

// Travel direction.

void FxQuadBDirectionInit(FxStepContext* c) {
  // Without a source position, the first three floats of the zero quaternion serve as a zero
  // vector.
  const float* position = c->source_position != nullptr ? c->source_position : kZeroQuaternion;
  const float* scale = c->source_scale != nullptr ? c->source_scale : kOnes;
  float q[9];
  FxQuatToMatrix(c->source_rotation != nullptr ? c->source_rotation : kZeroQuaternion, kOnes, q);
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = c->birth_position[i] * scale[i];
  FxApply3x3(v, q, v);
  float* s = Slice(c);
  for (int i = 0; i < 3; ++i) {
    // The birth position is scaled, rotated and then moved by the source. The zero direction
    // beside it makes a travel orientation collapse the quad until an update finds movement.
    s[i] = position[i] + v[i];
    s[3 + i] = 0.0f;
  }
  FxStepAdvance(c, kDirectionBytes);
}

void FxQuadBDirectionUpdate(FxStepContext* c) {
  float* s = Slice(c);
  for (int i = 0; i < 3; ++i) {
    // The move is taken before the old position is overwritten; in the other order it would be
    // zero. From (1, 0, 0) to (1, 3, 0) it is (0, 3, 0), which is normalised to (0, 1, 0).
    s[3 + i] = c->world_position[i] - s[i];
    s[i] = c->world_position[i];
  }
  FxNormalise3(s + 3);
  FxStepAdvance(c, kDirectionBytes);
}

// The orientations.

#define FX_QUAD_B_ORIENTATION(name, value) \
  void name(FxStepContext* c, const float* pivot) { Orient(c, pivot, kOrientations[(value)-1]); }
// Each function hands its table row to Orient, value 1 taking row 0. kFxQuadBOrientations lists
// the functions in the same order, so a change of order or a new form has to be made in both
// tables.
FX_QUAD_B_ORIENTATION(FxQuadBOrientEuler, 1)
FX_QUAD_B_ORIENTATION(FxQuadBOrientEulerB, 2)
FX_QUAD_B_ORIENTATION(FxQuadBOrientEulerCM, 3)
FX_QUAD_B_ORIENTATION(FxQuadBOrientEulerC, 4)
FX_QUAD_B_ORIENTATION(FxQuadBOrientScreen, 5)
FX_QUAD_B_ORIENTATION(FxQuadBOrientScreenB, 6)
FX_QUAD_B_ORIENTATION(FxQuadBOrientScreenC, 7)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFace, 8)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceB, 9)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceCM, 10)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceC, 11)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceView, 12)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceViewB, 13)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceViewCM, 14)
FX_QUAD_B_ORIENTATION(FxQuadBOrientFaceViewC, 15)
FX_QUAD_B_ORIENTATION(FxQuadBOrientAxis, 16)
FX_QUAD_B_ORIENTATION(FxQuadBOrientAxisB, 17)
FX_QUAD_B_ORIENTATION(FxQuadBOrientAxisCM, 18)
FX_QUAD_B_ORIENTATION(FxQuadBOrientAxisC, 19)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravel, 20)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravelB, 21)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravelC, 22)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravelFace, 23)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravelFaceB, 24)
FX_QUAD_B_ORIENTATION(FxQuadBOrientTravelFaceC, 25)
#undef FX_QUAD_B_ORIENTATION

const FxQuadBOrientFn kFxQuadBOrientations[25] = {
    FxQuadBOrientEuler,       FxQuadBOrientEulerB,     FxQuadBOrientEulerCM,    FxQuadBOrientEulerC,
    FxQuadBOrientScreen,      FxQuadBOrientScreenB,    FxQuadBOrientScreenC,    FxQuadBOrientFace,
    FxQuadBOrientFaceB,       FxQuadBOrientFaceCM,     FxQuadBOrientFaceC,      FxQuadBOrientFaceView,
    FxQuadBOrientFaceViewB,   FxQuadBOrientFaceViewCM, FxQuadBOrientFaceViewC,  FxQuadBOrientAxis,
    FxQuadBOrientAxisB,       FxQuadBOrientAxisCM,     FxQuadBOrientAxisC,      FxQuadBOrientTravel,
    FxQuadBOrientTravelB,     FxQuadBOrientTravelC,    FxQuadBOrientTravelFace, FxQuadBOrientTravelFaceB,
    FxQuadBOrientTravelFaceC,
};
