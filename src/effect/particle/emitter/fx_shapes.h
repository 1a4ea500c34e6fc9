#pragma once
// Emission shapes: where a new particle (or group particle) is born
// relative to its emitter. Five geometric shapes (sphere, sphere sector,
// cylinder, cylinder sector, box) and three over a model (a point on its
// surface, one of its vertices at random, its vertices in order). Each
// shape function draws from the node's generator in a fixed order; each
// shape step (birth list only, no record bytes) calls one, orients the
// point where the shape is orientable and sets the spawn direction.
//
// The model shapes read the model through the effects core's part
// accessors. They need a part with vertices whose stride holds the normal
// (28 bytes at least), triangles for the surface, and indices below the
// part's vertex count, read at the part's own index size; anything less
// leaves the point and the normal as they were.
#include <array>
#include <cstdint>
#include <cstring>

#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_steps.h"

// A vertex: position at byte 0, normal at byte 16.
constexpr uint32_t kFxShapeMinStride = 28;

// The fraction of the full radius: u (1 - inner) + inner, or + 1 when inner
// is 1 or more.
float FxShapeRadial(float u, float inner);

// Rows of Rz(c) Rx(a) Ry(b), angles in radians, for row vectors.
void FxRotationZXY(float a, float b, float c, float* m);
// Rows of Rx(a) Ry(b) Rz(c).
void FxRotationXYZ(float a, float b, float c, float* m);

void FxShapeSphere(float* point, float inner, const float* extent, FxRandom* random);
void FxShapeSphereSector(float* point, float inner, const float* extent, float azimuth0, float azimuth1,
                         float polar0, float polar1, FxRandom* random);
void FxShapeCylinder(float* point, float inner, const float* extent, FxRandom* random);
void FxShapeCylinderSector(float* point, float inner, const float* extent, float azimuth0, float azimuth1,
                           FxRandom* random);
void FxShapeBox(float* point, float inner, const float* extent, FxRandom* random);

// The indices of a triangle of the part picked by area (one draw); null
// for a part without triangles or a model without the part. The indices
// are FxModelIndexSize bytes each.
const uint8_t* FxModelPickTriangle(const void* model, int32_t part, FxRandom* random);
// Each answers whether it wrote the point and the normal.
bool FxShapeModelSurface(float* point, float* normal, const void* model, const float* model_scale,
                         FxRandom* random);
bool FxShapeModelVertex(float* point, float* normal, const void* model, const float* model_scale,
                        FxRandom* random);
bool FxShapeModelVertexOrdered(float* point, float* normal, const void* model, const float* model_scale,
                               uint32_t serial);

// The shape steps. Angles and orientations in degrees.
void FxStepShapeSphere(FxStepContext* c, float inner, const float* extent, uint8_t direction_flag);
void FxStepShapeSphereSector(FxStepContext* c, float inner, const float* extent, float azimuth0,
                             float azimuth1, float polar0, float polar1, const float* orientation,
                             uint8_t direction_flag);
void FxStepShapeCylinder(FxStepContext* c, float inner, const float* extent, const float* orientation,
                         uint8_t direction_flag);
void FxStepShapeCylinderSector(FxStepContext* c, float inner, const float* extent, float azimuth0,
                               float azimuth1, const float* orientation, uint8_t direction_flag);
void FxStepShapeBox(FxStepContext* c, float inner, const float* extent, const float* orientation,
                    uint8_t direction_flag);
void FxStepShapeModelSurface(FxStepContext* c, const float* model_scale, uint8_t direction_flag);
void FxStepShapeModelVertex(FxStepContext* c, const float* model_scale, uint8_t direction_flag);
void FxStepShapeModelVertexOrdered(FxStepContext* c, const float* model_scale, uint8_t direction_flag);

// The shape table (values 1 to 8) of a record whose inner ratio is at I,
// extent triple at E, four sector angles at A (azimuth 0, azimuth 1, polar
// 0, polar 1), orientation triple at O, model-scale triple at MS and
// direction-flag byte at F. Floats by value, triples by address.
constexpr uint32_t kFxShapeModes = 8;

template <uint32_t I, uint32_t E, uint32_t A, uint32_t O, uint32_t MS, uint32_t F>
struct FxShapeBinding {
  static float V(const FxStepContext* c, uint32_t at) {
    float v;
    std::memcpy(&v, c->emitter_record + at, 4);
    return v;
  }
  static const float* T(const FxStepContext* c, uint32_t at) {
    return reinterpret_cast<const float*>(c->emitter_record + at);
  }
  static uint8_t Flag(const FxStepContext* c) { return c->emitter_record[F]; }

  // clang-format off
  static void Sphere(FxStepContext* c) { FxStepShapeSphere(c, V(c, I), T(c, E), Flag(c)); }
  static void SphereSector(FxStepContext* c) { FxStepShapeSphereSector(c, V(c, I), T(c, E), V(c, A), V(c, A + 4), V(c, A + 8), V(c, A + 12), T(c, O), Flag(c)); }
  static void Cylinder(FxStepContext* c) { FxStepShapeCylinder(c, V(c, I), T(c, E), T(c, O), Flag(c)); }
  static void CylinderSector(FxStepContext* c) { FxStepShapeCylinderSector(c, V(c, I), T(c, E), V(c, A), V(c, A + 4), T(c, O), Flag(c)); }
  static void Box(FxStepContext* c) { FxStepShapeBox(c, V(c, I), T(c, E), T(c, O), Flag(c)); }
  static void ModelSurface(FxStepContext* c) { FxStepShapeModelSurface(c, T(c, MS), Flag(c)); }
  static void ModelVertex(FxStepContext* c) { FxStepShapeModelVertex(c, T(c, MS), Flag(c)); }
  static void ModelVertexOrdered(FxStepContext* c) { FxStepShapeModelVertexOrdered(c, T(c, MS), Flag(c)); }
  // clang-format on
};

template <uint32_t I, uint32_t E, uint32_t A, uint32_t O, uint32_t MS, uint32_t F>
constexpr std::array<FxStepRow, kFxShapeModes> FxShapeRows() {
  using B = FxShapeBinding<I, E, A, O, MS, F>;
  return {{
      {B::Sphere, nullptr, nullptr, 0},
      {B::SphereSector, nullptr, nullptr, 0},
      {B::Cylinder, nullptr, nullptr, 0},
      {B::CylinderSector, nullptr, nullptr, 0},
      {B::Box, nullptr, nullptr, 0},
      {B::ModelSurface, nullptr, nullptr, 0},
      {B::ModelVertex, nullptr, nullptr, 0},
      {B::ModelVertexOrdered, nullptr, nullptr, 0},
  }};
}
