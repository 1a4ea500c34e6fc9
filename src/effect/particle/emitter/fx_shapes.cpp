/*
 * Draws birth points inside spheres, cylinders and boxes centred on the origin, or on the surface
 * or vertices of a model. The point functions work in unrotated space and take their random
 * numbers in a fixed order, so adding, dropping or swapping a draw shifts what later calls get
 * from the same generator. The step functions wrap them: they fill spawn_point in the step context
 * and take spawn_direction from the shape or set it to (1, 1, 1). Cylinders and boxes turn the
 * point last, because the direction is worked out from the unturned one.
 */
#include "effect/particle/emitter/fx_shapes.h"

#include <cmath>
#include <cstring>

#include "effect/runtime/fx_model.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegrees = 0.017453292f;
// Floor for the squared sine in SinPhi, so the sine never falls below 0.001.
constexpr float kMinSinSquared = 0.000001f;
// Part record: total triangle area (f32) and the offset of the running-area
// table in the model's area block.
constexpr uint32_t kPartAreaAt = 0x34;
constexpr uint32_t kPartAreaTableAt = 0x38;
// The area block's base in the table header.
constexpr uint32_t kAreaBaseAt = 0x10;

float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Set3(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// A zero vector stays zero instead of being divided by its length; callers can therefore get a
// direction of length 0.
void NormaliseIfLong(float* v) {
  const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (sq > 0.0f) {
    const float len = std::sqrt(sq);
    for (int i = 0; i < 3; ++i) v[i] /= len;
  }
}

// p R for the row vector p.
void Orient(float* out, const float* p, const float* r) {
  // The result is built in a temporary so that out may be the same array as p, which the cylinder
  // and box steps rely on.
  float v[3];
  for (int j = 0; j < 3; ++j) v[j] = p[0] * r[j] + p[1] * r[3 + j] + p[2] * r[6 + j];
  Set3(out, v[0], v[1], v[2]);
}

void OrientationOf(const float* degrees, float* r) {
  // The triple holds the angles about x, y and z, but a row vector is turned about z first, then
  // x, then y.
  FxRotationZXY(degrees[0] * kDegrees, degrees[1] * kDegrees, degrees[2] * kDegrees, r);
}

float SinPhi(float cos_phi) {
  float s = 1.0f - cos_phi * cos_phi;
  // Rounding can also push the squared sine just below zero near the poles, where the root would
  // give NaN.
  if (s < kMinSinSquared) s = kMinSinSquared;
  return std::sqrt(s);
}

float CubeRoot(float t) {
  // The argument must not be negative, as pow with a fractional exponent gives NaN there.
  return static_cast<float>(std::pow(static_cast<double>(t), static_cast<double>(1.0f / 3.0f)));
}

// Expects the scaled radii in point and multiplies them by a unit direction. Angle 0 lies on +z
// and cos_phi 1 on +y, whereas CylinderAt puts angle 0 on +x.
void Sweep(float* point, float angle, float sin_phi, float cos_phi) {
  point[0] = point[0] * std::sin(angle) * sin_phi;
  point[1] = point[1] * cos_phi;
  point[2] = point[2] * std::cos(angle) * sin_phi;
}

// The round cylinder after its angle is chosen.
void CylinderAt(float* point, float angle, float inner, const float* extent, FxRandom* random) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  // The radius is used without a root, unlike the sphere's cube root, so points gather more
  // densely towards the axis.
  const float rho = FxShapeRadial(FxRandomUnit(random), inner);
  point[0] = extent[0] * rho * c;
  const float u3 = FxRandomUnit(random);
  // The y extent is the full height here: an extent of 4 gives heights from -2 to 2. The x and z
  // extents are radii.
  point[1] = extent[1] * (u3 - 0.5f);
  point[2] = extent[2] * rho * s;
}

// The bounds may come in either order, and the range does not wrap. Bounds 350 and 10 with u =
// 0.25 give 95, sweeping up from 10 and not across 0.
float Lerp(float bound0, float bound1, float u) {
  const float lo = std::fmin(bound0, bound1);
  const float hi = std::fmax(bound0, bound1);
  return lo + u * (hi - lo);
}

// A part the model shapes can read: present, with vertices whose stride
// holds the normal. Its vertex count, or 0.
uint32_t UsableVertices(const void* model, int32_t part) {
  // The part is looked up first, so stride and count are asked only of one that exists.
  if (FxModelPartAt(model, part) == nullptr) return 0;
  if (FxModelPartStride(model, part) < kFxShapeMinStride) return 0;
  return FxModelPartVertexCount(model, part);
}

const uint8_t* VertexAt(const void* model, int32_t part, uint32_t i) {
  // The product is formed in 64 bits, so a large stride times a large index cannot wrap.
  return FxModelPartVertices(model, part) + uint64_t{FxModelPartStride(model, part)} * i;
}

uint32_t IndexAt(const uint8_t* indices, int size, uint32_t k) {
  // Any size other than 4 is read as 16-bit indices. The copies through memcpy put no alignment
  // demand on the model data.
  if (size == 4) return U32(indices + 4 * k);
  uint16_t v;
  std::memcpy(&v, indices + 2 * k, 2);
  return v;
}

// Position times the model scale, and the normal normalised.
void WriteVertex(float* point, float* normal, const uint8_t* vertex, const float* model_scale) {
  for (int i = 0; i < 3; ++i) point[i] = F32(vertex + 4 * i) * model_scale[i];
  // The model scale is not applied to the normal, only to the position.
  for (int i = 0; i < 3; ++i) normal[i] = F32(vertex + 16 + 4 * i);
  NormaliseIfLong(normal);
}

}  // namespace

float FxShapeRadial(float u, float inner) {
  // With inner 0.5, u from 0 to 1 gives 0.5 to 1. Above 1 the range runs down from 1 instead:
  // inner 1.25 gives 1 to 0.75.
  return inner < 1.0f ? u * (1.0f - inner) + inner : u * (1.0f - inner) + 1.0f;
}

void FxRotationZXY(float a, float b, float c, float* m) {
  const float ca = std::cos(a), sa = std::sin(a);
  const float cb = std::cos(b), sb = std::sin(b);
  const float cc = std::cos(c), sc = std::sin(c);
  // The product of the three matrices written out, one row per call; row i is where the local axis
  // i ends up.
  Set3(m, cc * cb + sc * sa * sb, sc * ca, sc * sa * cb - cc * sb);
  Set3(m + 3, cc * sa * sb - sc * cb, cc * ca, sc * sb + cc * sa * cb);
  Set3(m + 6, ca * sb, -sa, ca * cb);
}

void FxRotationXYZ(float a, float b, float c, float* m) {
  const float ca = std::cos(a), sa = std::sin(a);
  const float cb = std::cos(b), sb = std::sin(b);
  const float cc = std::cos(c), sc = std::sin(c);
  const float rx[9] = {1, 0, 0, 0, ca, sa, 0, -sa, ca};
  const float ry[9] = {cb, 0, -sb, 0, 1, 0, sb, 0, cb};
  const float rz[9] = {cc, sc, 0, -sc, cc, 0, 0, 0, 1};
  float xy[9];
  // Row i of a matrix product is row i of the left factor times the right one, so Orient serves as
  // the multiplication.
  for (int i = 0; i < 3; ++i) Orient(xy + 3 * i, rx + 3 * i, ry);
  for (int i = 0; i < 3; ++i) Orient(m + 3 * i, xy + 3 * i, rz);
}

void FxShapeSphere(float* point, float inner, const float* extent, FxRandom* random) {
  // The inner ratio applies to the cube of the radius, so it is a share of the volume: inner 0.125
  // leaves a hollow core of half the radius. The root spreads points evenly through the volume.
  const float r = CubeRoot(FxShapeRadial(FxRandomUnit(random), inner));
  Set3(point, r * extent[0], r * extent[1], r * extent[2]);
  const float theta = FxRandomUnit(random) * kTwoPi;
  // A cosine drawn evenly from 1 to -1 spreads directions evenly over the sphere; an evenly drawn
  // angle would crowd the poles.
  const float cos_phi = 1.0f - 2.0f * FxRandomUnit(random);
  Sweep(point, theta, SinPhi(cos_phi), cos_phi);
}

void FxShapeSphereSector(float* point, float inner, const float* extent, float azimuth0, float azimuth1,
                         float polar0, float polar1, FxRandom* random) {
  const float r = CubeRoot(FxShapeRadial(FxRandomUnit(random), inner));
  Set3(point, r * extent[0], r * extent[1], r * extent[2]);
  const float az = Lerp(azimuth0, azimuth1, FxRandomUnit(random)) * kDegrees;
  // A bound past the bottom is read as twice the angle.
  if (polar1 > 180.0f) polar1 *= 0.5f;
  const float pol = Lerp(polar0, polar1, FxRandomUnit(random));
  // The polar value maps linearly to the cosine, not through cos(): 0 gives 1, 90 gives 0 and 180
  // gives -1, while 45 gives 0.5, which is 60 degrees from +y.
  const float cos_phi = 1.0f - (pol * 0.0055555557f) * 2.0f;
  Sweep(point, az, SinPhi(cos_phi), cos_phi);
}

void FxShapeCylinder(float* point, float inner, const float* extent, FxRandom* random) {
  const float theta = FxRandomUnit(random) * kTwoPi;
  CylinderAt(point, theta, inner, extent, random);
}

void FxShapeCylinderSector(float* point, float inner, const float* extent, float azimuth0, float azimuth1,
                           FxRandom* random) {
  const float az = Lerp(azimuth0, azimuth1, FxRandomUnit(random)) * kDegrees;
  CylinderAt(point, az, inner, extent, random);
}

void FxShapeBox(float* point, float inner, const float* extent, FxRandom* random) {
  // Draws z, then y, then x. Extents are half sizes here: an extent of 2 gives -2 to 2.
  for (int axis = 2; axis >= 0; --axis) {
    const float e = extent[axis];
    point[axis] = FxRandomUnit(random) * (2.0f * e) - e;
  }
  // A solid box stops here, without the two further draws of a hollow one.
  if (!(inner > 0.0f)) return;
  // The small addend keeps t from being 0 throughout when inner is 1; its sign would then no
  // longer choose between the two opposite faces.
  const float t = (2.0f * FxRandomUnit(random) - 1.0f) * (1.0f - inner + 0.000001f);
  const uint32_t axis = FxRandomNext(random) % 3;
  // Moves one random axis into the shell and leaves the other two alone. With inner 0.75, t = 0.1
  // gives 0.85 of the extent and t = -0.1 gives -0.85.
  point[axis] = (t > 0.0f ? inner + t : -inner + t) * extent[axis];
}

const uint8_t* FxModelPickTriangle(const void* model, int32_t part, FxRandom* random) {
  const uint8_t* record = FxModelPartAt(model, part);
  if (record == nullptr) return nullptr;
  const uint32_t n = FxModelPartIndexCount(model, part) / 3;
  if (n == 0) return nullptr;
  const float a = FxRandomUnit(random) * F32(record + kPartAreaAt);
  const uint8_t* sums = FxModelPartTable(model);
  // Both offsets count from the start of the model, not from the part table that holds the first
  // of them.
  sums = reinterpret_cast<const uint8_t*>(model) + U32(sums + kAreaBaseAt) + U32(record + kPartAreaTableAt);
  uint32_t first = 0;
  uint32_t count = n;
  // Finds the first running sum that is not below a. Triangle areas 1, 3 and 4 give sums 1, 4 and
  // 8; a = 5 skips 4 and ends on the third, so larger triangles are hit in proportion to their
  // area.
  while (count > 0) {
    const uint32_t half = count / 2;
    if (F32(sums + 4 * (first + half)) < a) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // If a exceeds the last sum, for instance through rounding, the search ends at n; the last
  // triangle is taken then.
  if (first > n - 1) first = n - 1;
  return FxModelPartIndices(model, part) + uint64_t{3} * first * FxModelIndexSize(model, part);
}

bool FxShapeModelSurface(float* point, float* normal, const void* model, const float* model_scale,
                         FxRandom* random) {
  const int32_t parts = FxModelPartCount(model);
  if (parts <= 0) return false;
  // Each part is equally likely whatever its area; area counts only within the chosen part.
  const auto part = static_cast<int32_t>(FxRandomNext(random) % static_cast<uint32_t>(parts));
  const uint32_t vertices = UsableVertices(model, part);
  if (vertices == 0) return false;
  const uint8_t* tri = FxModelPickTriangle(model, part, random);
  if (tri == nullptr) return false;
  const int size = FxModelIndexSize(model, part);
  const uint8_t* corner[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t index = IndexAt(tri, size, k);
    // All three corners are checked before anything is written, so a bad third index still leaves
    // the outputs untouched.
    if (index >= vertices) return false;
    corner[k] = VertexAt(model, part, index);
  }
  const float a = FxRandomUnit(random);
  // Scaling by what a leaves keeps the weights non-negative with a sum of 1. Draws of 0.5 and 0.5
  // give a = 0.5, b = 0.25 and c = 0.25, a point inside the triangle.
  const float b = FxRandomUnit(random) * (1.0f - a);
  const float c = 1.0f - a - b;
  for (int i = 0; i < 3; ++i) {
    const uint32_t p = 4 * static_cast<uint32_t>(i);
    point[i] = (a * F32(corner[0] + p) + b * F32(corner[1] + p) + c * F32(corner[2] + p)) * model_scale[i];
    normal[i] = a * F32(corner[0] + 16 + p) + b * F32(corner[1] + 16 + p) + c * F32(corner[2] + 16 + p);
  }
  NormaliseIfLong(normal);
  return true;
}

bool FxShapeModelVertex(float* point, float* normal, const void* model, const float* model_scale,
                        FxRandom* random) {
  const int32_t parts = FxModelPartCount(model);
  if (parts <= 0) return false;
  const auto part = static_cast<int32_t>(FxRandomNext(random) % static_cast<uint32_t>(parts));
  const uint32_t vertices = UsableVertices(model, part);
  // Drawn before the test for an unusable part, so the generator advances equally whether or not
  // the part can be read.
  const uint32_t w = FxRandomNext(random);
  if (vertices == 0) return false;
  WriteVertex(point, normal, VertexAt(model, part, w % vertices), model_scale);
  return true;
}

bool FxShapeModelVertexOrdered(float* point, float* normal, const void* model, const float* model_scale,
                               uint32_t serial) {
  const int32_t parts = FxModelPartCount(model);
  uint64_t total = 0;
  for (int32_t i = 0; i < parts; ++i) total += UsableVertices(model, i);
  if (total == 0) return false;
  // Serials run through the vertices of all usable parts and start over at the end. With parts of
  // 4 and 3 vertices, serial 12 becomes 5, passes the first part and lands on vertex 1 of the
  // second.
  uint64_t k = serial % total;
  for (int32_t i = 0; i < parts; ++i) {
    // Must be the same count as in the summing loop, or k could run past the last part. An
    // unusable part counts 0 and is passed over.
    const uint32_t n = UsableVertices(model, i);
    if (k < n) {
      WriteVertex(point, normal, VertexAt(model, i, static_cast<uint32_t>(k)), model_scale);
      return true;
    }
    k -= n;
  }
  return false;
}

void FxStepShapeSphere(FxStepContext* c, float inner, const float* extent, uint8_t direction_flag) {
  FxShapeSphere(c->spawn_point, inner, extent, c->random);
  if (direction_flag != 0) {
    // The direction points from the centre through the point; with unequal extents that is not the
    // normal of the ellipsoid.
    std::memcpy(c->spawn_direction, c->spawn_point, sizeof c->spawn_direction);
    NormaliseIfLong(c->spawn_direction);
  } else {
    Set3(c->spawn_direction, 1.0f, 1.0f, 1.0f);
  }
}

void FxStepShapeSphereSector(FxStepContext* c, float inner, const float* extent, float azimuth0,
                             float azimuth1, float polar0, float polar1, const float*,
                             uint8_t direction_flag) {
  FxShapeSphereSector(c->spawn_point, inner, extent, azimuth0, azimuth1, polar0, polar1, c->random);
  if (direction_flag != 0) {
    std::memcpy(c->spawn_direction, c->spawn_point, sizeof c->spawn_direction);
    NormaliseIfLong(c->spawn_direction);
  } else {
    Set3(c->spawn_direction, 1.0f, 1.0f, 1.0f);
  }
}

namespace {

// The cylinder's direction is its radial vector turned like the point.
void FinishCylinder(FxStepContext* c, const float* orientation, uint8_t direction_flag) {
  float r[9];
  OrientationOf(orientation, r);
  if (direction_flag != 0) {
    // Dropping y makes the direction point straight out from the axis. It has to be read before
    // the point is turned below.
    const float radial[3] = {c->spawn_point[0], 0.0f, c->spawn_point[2]};
    Orient(c->spawn_direction, radial, r);
    NormaliseIfLong(c->spawn_direction);
  } else {
    Set3(c->spawn_direction, 1.0f, 1.0f, 1.0f);
  }
  Orient(c->spawn_point, c->spawn_point, r);
}

void FinishModel(FxStepContext* c, uint8_t direction_flag) {
  // With the flag set, the direction stays as the shape function left it: the model normal, or the
  // earlier value if the shape could not be read.
  if (direction_flag == 0) Set3(c->spawn_direction, 1.0f, 1.0f, 1.0f);
}

}  // namespace

void FxStepShapeCylinder(FxStepContext* c, float inner, const float* extent, const float* orientation,
                         uint8_t direction_flag) {
  FxShapeCylinder(c->spawn_point, inner, extent, c->random);
  FinishCylinder(c, orientation, direction_flag);
}

void FxStepShapeCylinderSector(FxStepContext* c, float inner, const float* extent, float azimuth0,
                               float azimuth1, const float* orientation, uint8_t direction_flag) {
  FxShapeCylinderSector(c->spawn_point, inner, extent, azimuth0, azimuth1, c->random);
  FinishCylinder(c, orientation, direction_flag);
}

void FxStepShapeBox(FxStepContext* c, float inner, const float* extent, const float* orientation,
                    uint8_t direction_flag) {
  float* p = c->spawn_point;
  FxShapeBox(p, inner, extent, c->random);
  float r[9];
  OrientationOf(orientation, r);
  if (direction_flag != 0) {
    const float ax = std::fabs(p[0]), ay = std::fabs(p[1]), az = std::fabs(p[2]);
    int axis = 2;
    // Picks the axis with the largest distance from the centre, in plain units and not relative to
    // the extents. On ties y wins over x, and z over both.
    if (ax > ay && ax > az) {
      axis = 0;
    } else if (ay > az) {
      axis = 1;
    }
    const float sign = p[axis] <= 0.0f ? -1.0f : 1.0f;
    // Row axis of r is that local axis after turning, so no vector needs rotating. For p = (0.2,
    // -0.9, 0.4) the direction is minus row 1.
    for (int j = 0; j < 3; ++j) c->spawn_direction[j] = r[3 * axis + j] * sign;
    NormaliseIfLong(c->spawn_direction);
  } else {
    Set3(c->spawn_direction, 1.0f, 1.0f, 1.0f);
  }
  Orient(p, p, r);
}

void FxStepShapeModelSurface(FxStepContext* c, const float* model_scale, uint8_t direction_flag) {
  // Without a model the point and direction keep their values and no random number is drawn.
  if (c->shape_model == nullptr) return;
  FxShapeModelSurface(c->spawn_point, c->spawn_direction, c->shape_model, model_scale, c->random);
  FinishModel(c, direction_flag);
}

void FxStepShapeModelVertex(FxStepContext* c, const float* model_scale, uint8_t direction_flag) {
  if (c->shape_model == nullptr) return;
  FxShapeModelVertex(c->spawn_point, c->spawn_direction, c->shape_model, model_scale, c->random);
  FinishModel(c, direction_flag);
}

void FxStepShapeModelVertexOrdered(FxStepContext* c, const float* model_scale, uint8_t direction_flag) {
  if (c->shape_model == nullptr) return;
  // The spawn index takes the place of a random draw, so successive indices visit successive
  // vertices.
  FxShapeModelVertexOrdered(c->spawn_point, c->spawn_direction, c->shape_model, model_scale, c->spawn_index);
  FinishModel(c, direction_flag);
}
