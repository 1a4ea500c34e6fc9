/*
 * Simulates sets of point particles on the graphics device and draws them. FxGpuParticlesCreate
 * turns an effect record into a vertex buffer, lookup textures and three pairs of state textures,
 * once FxGpuSharedCreate has made the programs and noise that sets share. FxGpuParticlesDraw fills
 * pair 0 on a set's first draw and keeps a copy in pair 2; each update reads one of pairs 0 and 1
 * and writes the other, and the points are drawn from the pair written last. Live sets hang on a
 * list, through which FxGpuParticlesReleaseAll finds them.
 */
#include "effect/render/fx_gpu_particles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_mesh.h"
#include "effect/render/fx_gpu_programs.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_curve.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"
#include "platform/gfx/gfx_device.h"

namespace gfx = qv::gfx;
using gfx::RenderState;
using gfx::SamplerState;

namespace {

// A fixed seed, so that runs repeat (an address would change every run).
constexpr uint32_t kDefaultSeed = 0x2545F491u;
constexpr uint32_t kLeast = 4;  // render targets and texture units the passes need

struct Globals {
  FxGpuShared shared;
  FxLink sets;
  uint32_t seed = kDefaultSeed;
  uint32_t live = 0;
  gfx::Device* device = nullptr;  // the device the shared resources were made on
  // Sets are made where instances are made and drawn on the drawing
  // thread; both draw from the shared generator.
  std::mutex random_mutex;
  // The list head has to be set up before a set is appended or FxGpuParticlesReleaseAll asks
  // whether the list is empty.
  Globals() { FxListInit(&sets); }
};

// A function-local static is built on the first call, so the state does not depend on the order in
// which other globals are constructed.
Globals& G() {
  static Globals g;
  return g;
}

// Callers that need a spread around zero use 2 * R - 1. Each call advances the generator, so
// adding or reordering calls changes the values that follow for the same seed.
float R(FxRandom* r) { return FxRandomUnit(r); }

// Setting the pointer to null makes a second call harmless, which lets the release functions run
// on half-built objects.
template <typename T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Reads n consecutive floats, 4 bytes apart, starting at byte offset `at`; `out` needs room for n.
const float* Floats(const uint8_t* record, uint32_t at, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = FxRecordF32(record, at + 4 * static_cast<uint32_t>(i));
  return out;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A vector of length 0 stays as it is, which avoids a division by zero.
void Normalise(float* v) {
  const float l = Length(v);
  if (l > 0.0f) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
}

// A one-level texture filled by `fill(row pointer, row)`; null on failure.
template <typename Fill>
gfx::Texture* FilledTexture(gfx::Device* d, uint32_t width, uint32_t height, gfx::PixelFormat format,
                            Fill&& fill) {
  gfx::Texture* t = nullptr;
  if (d->CreateTexture(width, height, 1, 0, format, gfx::MemoryPool::kManaged, &t) != gfx::GfxResult::kOk ||
      t == nullptr) {
    return nullptr;
  }
  void* bits = nullptr;
  uint32_t pitch = 0;
  // A texture that cannot be locked is released here, so the caller has nothing to clean up after
  // a null result.
  if (t->LockRect(0, &bits, &pitch, 0) != gfx::GfxResult::kOk || bits == nullptr) {
    t->Release();
    return nullptr;
  }
  // Rows are stepped by the pitch the lock returned, which may be larger than the width times the
  // pixel size.
  for (uint32_t y = 0; y < height; ++y) fill(static_cast<uint8_t*>(bits) + size_t{pitch} * y, y);
  t->UnlockRect(0);
  return t;
}

void PutFloats(uint8_t* at, const float* v, int n) {
  std::memcpy(at, v, sizeof(float) * static_cast<size_t>(n));
}

// One point of a shape (1 box, 2 sphere sector, 3 cylinder sector, 4
// model) with its direction; false for no shape. `serial` numbers the
// point for vertices taken in order.
struct ShapeAt {
  // These are byte offsets into the record, not values. Four angles are read directly behind
  // `inner`, and a `model_shape` of 0 means the record has no such field for this shape.
  uint32_t shape, model_shape, inner, extent, model_scale;
  const void* model;
  bool directions;  // directions from the shape (else (1, 1, 1))
};

// Point and direction get their defaults, (0, 0, 0) and (1, 1, 1), before the shape is looked at,
// so both are written even when the result is false.
bool ShapePoint(const uint8_t* record, const ShapeAt& s, uint32_t serial, FxRandom* random, float* point,
                float* direction) {
  point[0] = point[1] = point[2] = 0.0f;
  direction[0] = direction[1] = direction[2] = 1.0f;
  const uint32_t shape = FxRecordU32(record, s.shape);
  const float inner = FxRecordF32(record, s.inner);
  float angles[4];
  Floats(record, s.inner + 4, angles, 4);
  float extent[3];
  Floats(record, s.extent, extent, 3);
  switch (shape) {
    case 1:
      FxShapeBox(point, inner, extent, random);
      if (s.directions) {
        const float a[3] = {std::fabs(point[0]), std::fabs(point[1]), std::fabs(point[2])};
        // The axis with the largest absolute coordinate picks the face, x winning ties before y
        // and y before z. The point (0.2, -0.9, 0.5) gives axis 1 and the direction (0, -1, 0).
        const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
        direction[0] = direction[1] = direction[2] = 0.0f;
        direction[axis] = point[axis] > 0.0f ? 1.0f : -1.0f;
      }
      return true;
    case 2:
      FxShapeSphereSector(point, inner, extent, angles[0], angles[1], angles[2], angles[3], random);
      if (s.directions) {
        // The direction runs from the shape's centre through the point; a point exactly at the
        // centre gives a zero direction, which Normalise leaves alone.
        std::memcpy(direction, point, 3 * sizeof(float));
        Normalise(direction);
      }
      return true;
    case 3:
      FxShapeCylinderSector(point, inner, extent, angles[0], angles[1], random);
      if (s.directions) {
        // Dropping y keeps the direction at right angles to the cylinder's axis: the point (3, 5,
        // 4) gives (0.6, 0, 0.8).
        direction[0] = point[0];
        direction[1] = 0.0f;
        direction[2] = point[2];
        Normalise(direction);
      }
      return true;
    case 4: {
      float scale[3];
      Floats(record, s.model_scale, scale, 3);
      float normal[3] = {1.0f, 1.0f, 1.0f};
      // 1 takes a random vertex, 2 takes vertices in order by `serial`, and other values take a
      // point on the surface. FillVertices passes offset 0 for its target shape and so gets the
      // surface.
      const uint32_t how = s.model_shape == 0 ? 0 : FxRecordU32(record, s.model_shape);
      bool wrote = false;
      if (s.model != nullptr) {
        if (how == 1) {
          wrote = FxShapeModelVertex(point, normal, s.model, scale, random);
        } else if (how == 2) {
          wrote = FxShapeModelVertexOrdered(point, normal, s.model, scale, serial);
        } else {
          wrote = FxShapeModelSurface(point, normal, s.model, scale, random);
        }
      }
      // The normal replaces the default direction only if a model function reported a point.
      // Without a model the result is still true, with the point at the origin.
      if (wrote && s.directions) std::memcpy(direction, normal, sizeof normal);
      return true;
    }
    default:
      return false;
  }
}

// Works on a set that was only partly created, since Drop skips null. It neither unlinks the set
// nor frees its memory; the callers do that.
void ReleaseObjects(FxGpuParticles* p) {
  for (FxGpuTarget& t : p->targets) {
    Drop(t.surface);
    Drop(t.texture);
  }
  Drop(p->vertices);
  Drop(p->ramp);
  Drop(p->cells);
  Drop(p->shape_position);
  Drop(p->shape_direction);
}

// Also clears `created` and the device, so the next FxGpuSharedCreate builds everything again. The
// sets are not touched, so a caller tearing everything down releases them first.
void ReleaseShared() {
  FxGpuShared& s = G().shared;
  Drop(s.declaration);
  Drop(s.simulation_vs);
  Drop(s.draw_vs);
  Drop(s.draw_ps);
  Drop(s.init_ps);
  Drop(s.update_ps);
  Drop(s.noise);
  Drop(s.white);
  s.created = 0;
  G().device = nullptr;
}

// The cell rectangles and their count and time.
bool MakeCells(gfx::Device* d, FxGpuParticles* p, uint32_t largest) {
  const uint8_t* r = p->record;
  const float time = static_cast<float>(FxRecordU32(r, kFxGpuCellTime));
  const float factor = static_cast<float>(FxRecordU32(r, kFxGpuCellTimeFactor));
  const uint32_t split = FxRecordU32(r, kFxGpuCellSplit);
  const bool listed = FxRecordU32(r, kFxGpuCellList) == 1;
  // The data check counts the entries as a signed 16-bit value.
  int16_t raw = 0;
  // Copied through memcpy because the field is two bytes inside a byte record; a negative count is
  // then treated as no entries.
  std::memcpy(&raw, r + kFxGpuCellEntries, 2);
  const uint32_t entries = raw > 0 ? static_cast<uint32_t>(raw) : 0;
  const uint8_t* list = entries > 0 ? FxDataSlot(r, kFxGpuCellSlot) : nullptr;
  uint32_t count = 1;
  // A regular split uses the time multiplied by the factor. A usable cell list replaces this with
  // the plain time below.
  p->cell_time = time * factor;
  if (listed) {
    if (list != nullptr) {
      // A total of 0 would leave no cell to draw: one cell instead.
      count = std::max(1u, FxRecordU32(r, kFxGpuCellTotal));
      p->cell_time = time;
    }
  } else {
    // Splits 1 to 5 give 2, 4, 4, 16 and 64 cells; other values show the whole texture as one
    // cell.
    count = split == 1 ? 2 : split == 2 || split == 3 ? 4 : split == 4 ? 16 : split == 5 ? 64 : 1;
  }
  // The cells are stored in a texture one row high and `count` wide, so the count may not exceed
  // the largest texture size.
  count = std::min(count, std::max(1u, largest));
  p->cell_count = count;
  // Every cell starts as the full rectangle (0, 0, 1, 1), which remains for an unknown split and
  // for cells that the list's repeats do not reach.
  std::vector<float> cells(size_t{count} * 4, 0.0f);
  for (uint32_t i = 0; i < count; ++i) {
    float* c = &cells[size_t{i} * 4];
    c[2] = c[3] = 1.0f;
  }
  auto set = [&](uint32_t i, float u, float v, float w, float h) {
    float* c = &cells[size_t{i} * 4];
    c[0] = u;
    c[1] = v;
    c[2] = w;
    c[3] = h;
  };
  if (listed && list != nullptr) {
    uint32_t at = 0;
    // Each entry fills as many consecutive cells as its repeat count says, and both loops stop at
    // the total. With a total of 4 and repeats 2 and 3, the first entry fills cells 0 and 1, the
    // second fills 2 and 3, and its third repeat is dropped.
    for (uint32_t e = 0; e < entries && at < count; ++e) {
      const uint8_t* entry = list + size_t{kFxGpuCellEntryBytes} * e;
      const uint32_t repeat = FxRecordU32(entry, 0);
      for (uint32_t k = 0; k < repeat && at < count; ++k, ++at) {
        set(at, FxRecordF32(entry, 4), FxRecordF32(entry, 8), FxRecordF32(entry, 12), FxRecordF32(entry, 16));
      }
    }
  } else if (!listed) {
    // The grid splits take the column from the low bits of the index and the row from the rest.
    // For split 4, cell 6 has column 6 & 3 = 2 and row 6 >> 2 = 1, so it starts at (0.5, 0.25).
    // Split 2 is one row of four columns instead.
    for (uint32_t i = 0; i < count; ++i) {
      const float fi = static_cast<float>(i);
      switch (split) {
        case 1:
          set(i, 0.5f * fi, 0.0f, 0.5f, 1.0f);
          break;
        case 2:
          set(i, 0.25f * fi, 0.0f, 0.25f, 1.0f);
          break;
        case 3:
          set(i, 0.5f * static_cast<float>(i & 1), 0.5f * static_cast<float>(i >> 1), 0.5f, 0.5f);
          break;
        case 4:
          set(i, 0.25f * static_cast<float>(i & 3), 0.25f * static_cast<float>(i >> 2), 0.25f, 0.25f);
          break;
        case 5:
          set(i, 0.125f * static_cast<float>(i & 7), 0.125f * static_cast<float>(i >> 3), 0.125f, 0.125f);
          break;
        default:
          break;
      }
    }
  }
  p->cells = FilledTexture(d, count, 1, gfx::PixelFormat::kA32B32G32R32F, [&](uint8_t* row, uint32_t) {
    PutFloats(row, cells.data(), static_cast<int>(count * 4));
  });
  return p->cells != nullptr;
}

bool MakeRamp(gfx::Device* d, FxGpuParticles* p) {
  const uint8_t* r = p->record;
  float ramp[kFxGpuRampSize];
  // The curve is sampled at steps of 1 / size from 0, so the last sample lies one step before 1: a
  // ramp of 4 would take 0, 0.25, 0.5 and 0.75. Without a curve each texel holds the constant
  // alpha, so the draw can read the ramp in both cases.
  if (FxRecordU32(r, kFxGpuAlphaCurveOn) == 1) {
    float t = 0.0f;
    for (float& v : ramp) {
      v = FxCurveSample(r + kFxGpuAlphaCurve, t);
      t += 1.0f / static_cast<float>(kFxGpuRampSize);
    }
  } else {
    std::fill(std::begin(ramp), std::end(ramp), FxRecordF32(r, kFxGpuAlpha));
  }
  p->ramp = FilledTexture(d, kFxGpuRampSize, 1, gfx::PixelFormat::kR32F,
                          [&](uint8_t* row, uint32_t) { PutFloats(row, ramp, kFxGpuRampSize); });
  return p->ramp != nullptr;
}

// Builds the start positions and directions that the first initialisation pass reads. It draws
// from the shared generator without locking, so the caller has to hold random_mutex.
bool MakeShapeMaps(gfx::Device* d, FxGpuParticles* p, const FxMeshRequest* request) {
  const uint8_t* r = p->record;
  const uint32_t n = p->size;
  std::vector<float> positions(size_t{n} * n * 4, 0.0f), directions(size_t{n} * n * 4, 0.0f);
  const ShapeAt shape{kFxGpuShape,
                      kFxGpuModelShape,
                      kFxGpuShapeInner,
                      kFxGpuShapeExtent,
                      kFxGpuShapeModelScale,
                      request->first_model,
                      FxRecordU8(r, kFxGpuShapeDirection) != 0};
  // The whole square is filled, including texels beyond the particle count. ShapePoint writes
  // three floats of each four, and the fourth stays 0. Without a shape the position is 0 and the
  // direction (1, 1, 1).
  for (uint32_t i = 0; i < n * n; ++i) {
    ShapePoint(r, shape, i, &G().shared.random, &positions[size_t{i} * 4], &directions[size_t{i} * 4]);
  }
  auto rows = [n](const std::vector<float>& v) {
    return
        [&v, n](uint8_t* row, uint32_t y) { PutFloats(row, &v[size_t{y} * n * 4], static_cast<int>(n * 4)); };
  };
  p->shape_position = FilledTexture(d, n, n, gfx::PixelFormat::kA32B32G32R32F, rows(positions));
  p->shape_direction = FilledTexture(d, n, n, gfx::PixelFormat::kA32B32G32R32F, rows(directions));
  return p->shape_position != nullptr && p->shape_direction != nullptr;
}

// Writes the values that stay fixed for a particle's whole existence: its texel in the state
// textures at byte 0, colour at 8, size at 20 and target point at 24. The offsets must agree with
// kLayout in FxGpuSharedCreate, and the caller holds random_mutex.
bool FillVertices(FxGpuParticles* p, const FxMeshRequest* request) {
  const uint8_t* r = p->record;
  void* at = nullptr;
  if (p->vertices->Lock(0, 0, &at, gfx::kLockDiscard) != gfx::GfxResult::kOk || at == nullptr) return false;
  auto* out = static_cast<uint8_t*>(at);
  FxRandom* random = &G().shared.random;
  float base[3], range[3], offset[3];
  Floats(r, kFxGpuColourBase, base, 3);
  Floats(r, kFxGpuColourRange, range, 3);
  Floats(r, kFxGpuTargetOffset, offset, 3);
  const bool one = FxRecordU8(r, kFxGpuOneColourRandom) != 0;
  const float size_base = FxRecordF32(r, kFxGpuSizeBase), size_range = FxRecordF32(r, kFxGpuSizeRange);
  // The target takes its model from second_model, while the start shape in MakeShapeMaps uses
  // first_model.
  const ShapeAt target{
      kFxGpuTarget,          0,    kFxGpuTargetInner, kFxGpuTargetExtent, kFxGpuTargetModelScale,
      request->second_model, false};
  const float d = static_cast<float>(p->size);
  for (uint32_t i = 0; i < p->count; ++i) {
    float v[9] = {};
    // The added 0.5 aims at the texel's centre, so point sampling hits exactly one texel. With
    // size 4, particle 6 sits in column 2, row 1 and gets (0.625, 0.375).
    v[0] = (static_cast<float>(i % p->size) + 0.5f) / d;
    v[1] = (static_cast<float>(i / p->size) + 0.5f) / d;
    // With one shared random value the three channels move together; otherwise each channel draws
    // its own.
    const float shared = one ? R(random) : 0.0f;
    // The result lies within `range` on either side of `base`: base 0.5, range 0.2 and a random
    // value of 0.75 give 0.5 + 0.5 * 0.2 = 0.6.
    for (int c = 0; c < 3; ++c) v[2 + c] = base[c] + (2.0f * (one ? shared : R(random)) - 1.0f) * range[c];
    v[5] = size_base + (2.0f * R(random) - 1.0f) * size_range;
    uint8_t* vertex = out + size_t{kFxGpuVertexBytes} * i;
    PutFloats(vertex, v, 6);
    float point[3], direction[3];
    // The target point is written for shapes 1 to 4 only, the same range for which
    // FxGpuParticlesDraw sets c[26] to 1.
    if (ShapePoint(r, target, i, random, point, direction)) {
      for (int c = 0; c < 3; ++c) point[c] += offset[c];
      PutFloats(vertex + 24, point, 3);
    }
  }
  p->vertices->Unlock();
  return true;
}

// The length passed includes the terminating zero. Failure gives null, which FxGpuSharedCreate
// checks for all programs together.
gfx::VertexShader* VertexProgram(gfx::Device* d, const char* text) {
  gfx::VertexShader* s = nullptr;
  return d->CreateVertexShader(text, std::strlen(text) + 1, &s) == gfx::GfxResult::kOk ? s : nullptr;
}
gfx::PixelShader* PixelProgram(gfx::Device* d, const char* text) {
  gfx::PixelShader* s = nullptr;
  return d->CreatePixelShader(text, std::strlen(text) + 1, &s) == gfx::GfxResult::kOk ? s : nullptr;
}

// Column k of the row-vector matrix in register k.
void Columns(float* out, const Matrix44& m) {
  // Each register then yields one component of vector times matrix through a single four-component
  // dot product.
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < 4; ++r) out[4 * k + r] = m.At(r, k);
  }
}

// The block stores its matrix row by row, so element (r, c) is at 4 * r + c.
Matrix44 WorldOf(const FxMeshDrawBlock* b) {
  Matrix44 m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.At(r, c) = b->matrix[4 * r + c];
  }
  return m;
}

Matrix44 Identity() {
  Matrix44 m{};
  for (int i = 0; i < 4; ++i) m.At(i, i) = 1.0f;
  return m;
}

// Render into the two targets from `first` at the set's size, no depth.
struct SavedTargets {
  // Holds the references that the device's getters return. FxGpuParticlesDraw releases them at its
  // very end, because PutBack can need them twice in one call.
  gfx::Surface* colour[gfx::kMaxRenderTargets] = {};
  gfx::Surface* depth = nullptr;
};

// `first` is the index of the pair's first target, so pair 1 is passed as 2. The viewport changes
// to the set's size and PutBack does not restore it; the draw pass sets the saved viewport itself.
void BindPair(gfx::Device* d, FxGpuParticles* p, uint32_t first) {
  d->SetRenderTarget(0, p->targets[first].surface);
  d->SetRenderTarget(1, p->targets[first + 1].surface);
  d->SetRenderTarget(2, nullptr);
  d->SetRenderTarget(3, nullptr);
  d->SetDepthStencilSurface(nullptr);
  gfx::Viewport v;
  v.width = v.height = p->size;
  d->SetViewport(v);
}

void PutBack(gfx::Device* d, SavedTargets* s) {
  for (uint32_t i = 0; i < gfx::kMaxRenderTargets; ++i) {
    // Target 0 is left alone if none was saved, while the other slots are set even to null, which
    // unbinds the second state texture from slot 1.
    if (i == 0 && s->colour[0] == nullptr) continue;
    d->SetRenderTarget(i, s->colour[i]);
  }
  d->SetDepthStencilSurface(s->depth);
}

// Draws one point per particle from the set's own vertices. The target pair, the pixel constants
// and the samplers must be bound before the call.
void Simulate(gfx::Device* d, FxGpuParticles* p, gfx::PixelShader* program) {
  const FxGpuShared& s = G().shared;
  d->SetVertexDeclaration(s.declaration);
  d->SetStreamSource(0, p->vertices, 0, kFxGpuVertexBytes);
  d->SetVertexShader(s.simulation_vs);
  d->SetPixelShader(program);
  d->DrawPrimitive(gfx::PrimitiveType::kPointList, 0, p->count);
}

}  // namespace

FxGpuShared* FxGpuSharedState() { return &G().shared; }

// The seed is read when FxGpuSharedCreate builds the resources, so a change has no effect until
// they are built again.
void FxGpuSetNoiseSeed(uint32_t seed) { G().seed = seed; }

uint32_t FxGpuParticlesLive() { return G().live; }

// Can be called before each set is made: it returns at once if the resources already exist on this
// device. On another device the old objects are released and rebuilt.
bool FxGpuSharedCreate(FxRenderer* renderer) {
  FxGpuShared& s = G().shared;
  if (renderer == nullptr || renderer->device == nullptr) return false;
  gfx::Device* d = renderer->device;
  if (s.created && G().device == d) return true;
  ReleaseShared();  // made on another device
  gfx::DeviceCaps caps;
  if (d->GetDeviceCaps(&caps) != gfx::GfxResult::kOk) return false;
  if (caps.simultaneous_render_targets < kLeast || caps.pixel_texture_units < kLeast ||
      caps.vertex_texture_units < kLeast) {
    return false;
  }
  // Seeding comes before the noise is filled, so equal seeds give equal noise, and the sets made
  // later continue the same sequence.
  FxRandomSeed(&s.random, G().seed);
  s.noise = FilledTexture(d, kFxGpuNoiseSize, kFxGpuNoiseSize, gfx::PixelFormat::kR32F,
                          [&](uint8_t* row, uint32_t) {
                            for (uint32_t x = 0; x < kFxGpuNoiseSize; ++x) {
                              const float v = 2.0f * R(&s.random) - 1.0f;
                              std::memcpy(row + 4 * x, &v, 4);
                            }
                          });
  // A single white texel serves where a set has no texture of its own, so the programs can sample
  // in every case.
  s.white = FilledTexture(d, 1, 1, gfx::PixelFormat::kA8R8G8B8, [](uint8_t* row, uint32_t) {
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(row, &white, 4);
  });
  static constexpr gfx::VertexElement kLayout[] = {
      {0, 0, gfx::DeclType::kFloat2, 0, gfx::DeclUsage::kTexCoord, 0},
      {0, 8, gfx::DeclType::kFloat3, 0, gfx::DeclUsage::kTexCoord, 1},
      {0, 20, gfx::DeclType::kFloat1, 0, gfx::DeclUsage::kTexCoord, 2},
      {0, 24, gfx::DeclType::kFloat3, 0, gfx::DeclUsage::kTexCoord, 3},
      gfx::kDeclEnd,
  };
  // A failure is recorded as null and caught by the common check below, as with the programs and
  // textures.
  if (d->CreateVertexDeclaration(kLayout, &s.declaration) != gfx::GfxResult::kOk) s.declaration = nullptr;
  s.simulation_vs = VertexProgram(d, kFxGpuSimulationVertexProgram);
  s.draw_vs = VertexProgram(d, kFxGpuDrawVertexProgram);
  s.draw_ps = PixelProgram(d, kFxGpuDrawPixelProgram);
  s.init_ps = PixelProgram(d, kFxGpuInitPixelProgram);
  s.update_ps = PixelProgram(d, kFxGpuUpdatePixelProgram);
  s.largest_point = caps.max_point_size;
  s.largest_texture = std::min(caps.max_texture_width, caps.max_texture_height);
  // All or nothing: if one object is missing, the others are released too, and the next call
  // starts afresh.
  if (s.noise == nullptr || s.white == nullptr || s.declaration == nullptr || s.simulation_vs == nullptr ||
      s.draw_vs == nullptr || s.draw_ps == nullptr || s.init_ps == nullptr || s.update_ps == nullptr) {
    ReleaseShared();
    return false;
  }
  s.created = 1;
  G().device = d;
  return true;
}

// Builds a complete set or leaves no trace: the handle is stored and the set linked only after
// each step has succeeded. On failure the request's handle is unchanged.
bool FxGpuParticlesCreate(FxRenderer* renderer, FxMeshRequest* request) {
  if (request == nullptr || request->record == nullptr || !FxGpuSharedCreate(renderer)) return false;
  const uint8_t* r = request->record;
  const uint32_t count = FxRecordU32(r, kFxGpuCount);
  if (count == 0) return false;
  // The state textures are the smallest square that holds all particles. 10 particles need a side
  // of 4, which leaves 6 of the 16 texels unused.
  const auto size = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  // The maps must fit the device, and the vertex buffer's size 32 bits.
  if (size > G().shared.largest_texture || uint64_t{count} * kFxGpuVertexBytes > UINT32_MAX) return false;
  void* memory = renderer->allocator->Allocate(0, sizeof(FxGpuParticles), 4);
  if (memory == nullptr) return false;
  auto* p = new (memory) FxGpuParticles{};
  p->allocator = renderer->allocator;
  // The set keeps the pointer, not a copy, and reads the record on every draw, so the record must
  // outlive the set. The request's models are needed only during creation.
  p->record = r;
  p->count = count;
  p->size = size;
  gfx::Device* d = renderer->device;
  // Held over the whole build because both FillVertices and MakeShapeMaps draw from the shared
  // generator, which a draw on another thread may use too.
  std::unique_lock<std::mutex> random_lock(G().random_mutex);
  bool ok = d->CreateVertexBuffer(count * kFxGpuVertexBytes, gfx::kUsageDynamic | gfx::kUsageWriteOnly,
                                  gfx::MemoryPool::kDefault, &p->vertices) == gfx::GfxResult::kOk &&
            p->vertices != nullptr && FillVertices(p, request);
  // Six targets are made: two pairs that take turns as current state, and a third pair that keeps
  // the initial state for restarts.
  for (FxGpuTarget& t : p->targets) {
    if (!ok) break;
    ok = d->CreateTexture(size, size, 1, gfx::kUsageRenderTarget, gfx::PixelFormat::kA16B16G16R16F,
                          gfx::MemoryPool::kDefault, &t.texture) == gfx::GfxResult::kOk &&
         t.texture != nullptr && t.texture->GetSurfaceLevel(0, &t.surface) == gfx::GfxResult::kOk;
  }
  // The chain stops at the first failure; ReleaseObjects then drops whatever had been made by that
  // point.
  ok = ok && MakeRamp(d, p) && MakeCells(d, p, G().shared.largest_texture) && MakeShapeMaps(d, p, request);
  random_lock.unlock();
  if (!ok) {
    ReleaseObjects(p);
    p->~FxGpuParticles();
    renderer->allocator->Free(0, memory);
    return false;
  }
  // Linking comes last, so FxGpuParticlesReleaseAll does not meet an unfinished set.
  FxListAppend(&G().sets, &p->link);
  ++G().live;
  request->handle = p;
  return true;
}

void FxGpuParticlesRelease(FxMeshRequest* request) {
  if (request == nullptr || request->handle == nullptr) return;
  auto* p = static_cast<FxGpuParticles*>(const_cast<void*>(request->handle));
  // Cleared first, so releasing the same request again does nothing.
  request->handle = nullptr;
  ReleaseObjects(p);
  FxListUnlink(&p->link);
  --G().live;
  // The allocator is read out before the destructor runs, since the set that holds the pointer is
  // gone by the time its memory is freed.
  FxAllocator* allocator = p->allocator;
  p->~FxGpuParticles();
  allocator->Free(0, p);
}

// Releases the sets before the shared objects. The requests' handles are not cleared here, so they
// may not be drawn or released afterwards.
void FxGpuParticlesReleaseAll() {
  while (!FxListEmpty(&G().sets)) {
    FxLink* link = G().sets.next;
    // The list holds the address of the `link` member; subtracting its offset gives the start of
    // the set.
    auto* p =
        reinterpret_cast<FxGpuParticles*>(reinterpret_cast<uint8_t*>(link) - offsetof(FxGpuParticles, link));
    ReleaseObjects(p);
    FxListUnlink(link);
    --G().live;
    FxAllocator* allocator = p->allocator;
    p->~FxGpuParticles();
    allocator->Free(0, p);
  }
  ReleaseShared();
}

uint32_t FxGpuParticlesCount(const FxMeshDrawBlock* block) {
  if (block == nullptr || block->model == nullptr) return 0;
  return static_cast<const FxGpuParticles*>(block->model)->count;
}

// Both axes get the same address mode. Mip levels are used with linear filtering only, so point
// sampling reads the stored values of the top level.
void FxGpuBindTexture(gfx::Device* d, uint32_t sampler, gfx::Texture* texture, uint32_t address,
                      uint32_t filter) {
  d->SetTexture(sampler, texture);
  d->SetSamplerState(sampler, SamplerState::kAddressU, address);
  d->SetSamplerState(sampler, SamplerState::kAddressV, address);
  d->SetSamplerState(sampler, SamplerState::kMagFilter, filter);
  d->SetSamplerState(sampler, SamplerState::kMinFilter, filter);
  d->SetSamplerState(sampler, SamplerState::kMipFilter,
                     filter == gfx::kFilterLinear ? gfx::kFilterLinear : gfx::kFilterNone);
}

// Runs up to two simulation passes and then the visible draw. It takes the elapsed time and flags
// out of the block, so the block is changed by drawing it.
void FxGpuParticlesDraw(FxRenderer* renderer, FxMeshDrawBlock* block, const Matrix44& view,
                        const Matrix44& projection) {
  if (renderer == nullptr || renderer->device == nullptr || block == nullptr || block->model == nullptr)
    return;
  const FxGpuShared& s = G().shared;
  if (!s.created) return;
  auto* p = static_cast<FxGpuParticles*>(const_cast<void*>(block->model));
  gfx::Device* d = renderer->device;
  const uint8_t* r = p->record;
  FxRandom* random = &G().shared.random;
  // The shared generator, also drawn from where sets are made.
  auto draw = [random] {
    std::lock_guard<std::mutex> lock(G().random_mutex);
    return R(random);
  };

  // 1. States saved and set; the frame data's time and flags taken.
  uint32_t separate = 0, sprite = 0, scale = 0;
  // These three states are put back at the end, as are the render targets. The other states set
  // below stay changed, so later drawing has to set its own.
  d->GetRenderState(RenderState::kSeparateAlphaBlendEnable, &separate);
  d->GetRenderState(RenderState::kPointSpriteEnable, &sprite);
  d->GetRenderState(RenderState::kPointScaleEnable, &scale);
  gfx::Viewport viewport;
  d->GetViewport(&viewport);
  d->SetRenderState(RenderState::kSeparateAlphaBlendEnable, 0);
  d->SetRenderState(RenderState::kPointSpriteEnable, 1);
  d->SetRenderState(RenderState::kPointScaleEnable, 0);
  // Depth, blending and alpha test are switched off for the simulation, because its pixels are
  // stored state: blending would mix old values into it, and a failed test would lose a particle's
  // new values.
  d->SetRenderState(RenderState::kZEnable, 0);
  d->SetRenderState(RenderState::kZFunc, gfx::kCmpLessEqual);
  d->SetRenderState(RenderState::kCullMode, gfx::kCullNone);
  d->SetRenderState(RenderState::kZWriteEnable, 0);
  d->SetRenderState(RenderState::kAlphaBlendEnable, 0);
  d->SetRenderState(RenderState::kAlphaTestEnable, 0);
  const float step = block->elapsed;
  const bool update = block->updated != 0;
  const bool restart = block->first_draw != 0;
  // Taking the values and clearing them makes a second draw of the same block, with no update in
  // between, go straight to the draw pass instead of advancing time twice.
  block->elapsed = 0.0f;
  block->updated = 0;
  block->first_draw = 0;

  SavedTargets saved;
  for (uint32_t i = 0; i < gfx::kMaxRenderTargets; ++i) {
    // A slot with nothing bound, or a failed query, is recorded as null, which PutBack and Drop
    // both handle.
    if (d->GetRenderTarget(i, &saved.colour[i]) != gfx::GfxResult::kOk) saved.colour[i] = nullptr;
  }
  if (d->GetDepthStencilSurface(&saved.depth) != gfx::GfxResult::kOk) saved.depth = nullptr;

  // Stays true after an initialisation or a restart, so these are followed by an update in the
  // same call. Only a block with nothing new skips it.
  bool run_update = true;
  if (!p->initialised) {
    // 2. The first initialisation into pair 0, kept as the initial state.
    p->initialised = 1;
    p->current = 0;
    BindPair(d, p, 0);
    float c[7 * 4] = {};
    // Position, its range, velocity, its range: three floats each.
    for (uint32_t k = 0; k < 4; ++k) Floats(r, kFxGpuPosition + 12 * k, c + 4 * k, 3);
    // Two random offsets into the noise, from 0.001 up to about 1, so sets of the same record do
    // not all start alike.
    c[16] = 0.001f + 0.999f * draw();
    c[17] = 0.001f + 0.999f * draw();
    c[20] = static_cast<float>(FxRecordU32(r, kFxGpuDelayBase));
    c[21] = static_cast<float>(FxRecordU32(r, kFxGpuDelayRange));
    c[22] = static_cast<float>(FxRecordU32(r, kFxGpuDelaySpread));
    c[23] = static_cast<float>(p->size);
    c[24] = static_cast<float>(FxRecordU32(r, kFxGpuLifeBase));
    c[25] = static_cast<float>(FxRecordU32(r, kFxGpuLifeRange));
    c[26] = static_cast<float>(p->count);
    d->SetPixelShaderConstantF(0, c, 7);
    FxGpuBindTexture(d, 0, s.noise, gfx::kAddressWrap, gfx::kFilterPoint);
    FxGpuBindTexture(d, 1, p->shape_position != nullptr ? p->shape_position : s.white, gfx::kAddressClamp,
                     gfx::kFilterPoint);
    FxGpuBindTexture(d, 2, p->shape_direction != nullptr ? p->shape_direction : s.white, gfx::kAddressClamp,
                     gfx::kFilterPoint);
    Simulate(d, p, s.init_ps);
    // Targets 4 and 5 receive the copy that a restart brings back, and the update passes read it
    // as well.
    d->StretchRect(p->targets[0].surface, p->targets[4].surface, gfx::kFilterPoint);
    d->StretchRect(p->targets[1].surface, p->targets[5].surface, gfx::kFilterPoint);
    // The shape maps serve the first initialisation only.
    d->SetTexture(1, nullptr);
    d->SetTexture(2, nullptr);
    // Dropping them here frees memory that the set has no further use for: a restart copies the
    // saved state and does not run the initialisation again.
    Drop(p->shape_position);
    Drop(p->shape_direction);
    PutBack(d, &saved);
  } else if (restart) {
    // 3. Back to the saved initial state.
    p->current = 0;
    // The restart overwrites pair 0 and makes it current, whichever pair held the state before.
    d->StretchRect(p->targets[4].surface, p->targets[0].surface, gfx::kFilterPoint);
    d->StretchRect(p->targets[5].surface, p->targets[1].surface, gfx::kFilterPoint);
  } else if (!update) {
    run_update = false;  // 4. the draw alone
  }

  if (run_update) {
    // 5. The update into the other pair.
    const uint32_t from = p->current, to = 1 - p->current;
    BindPair(d, p, 2 * to);
    float c[7 * 4] = {};
    Columns(c, WorldOf(block));
    c[16] = step;
    // Switches are passed as 1 or -1, so the program can test the sign of a float.
    c[17] = FxRecordU8(r, kFxGpuRespawn) != 0 ? 1.0f : -1.0f;
    c[18] = FxRecordU32(r, kFxGpuSpace) == 2 ? 1.0f : -1.0f;
    // A new random factor for each update, from 0.5 to about 3.5; a random value of 0.5 gives 2.
    c[19] = draw() * 3.0f + 0.5f;
    Floats(r, kFxGpuGravity, c + 20, 3);
    c[24] = FxRecordF32(r, kFxGpuDrag);
    c[25] = FxRecordF32(r, kFxGpuTurbulencePeriod);
    c[26] = FxRecordF32(r, kFxGpuTurbulenceStart);
    c[27] = FxRecordF32(r, kFxGpuTurbulence);
    d->SetPixelShaderConstantF(0, c, 7);
    FxGpuBindTexture(d, 0, s.noise, gfx::kAddressWrap, gfx::kFilterPoint);
    FxGpuBindTexture(d, 1, p->targets[2 * from].texture, gfx::kAddressClamp, gfx::kFilterPoint);
    FxGpuBindTexture(d, 2, p->targets[2 * from + 1].texture, gfx::kAddressClamp, gfx::kFilterPoint);
    FxGpuBindTexture(d, 3, p->targets[4].texture, gfx::kAddressClamp, gfx::kFilterPoint);
    FxGpuBindTexture(d, 4, p->targets[5].texture, gfx::kAddressClamp, gfx::kFilterPoint);
    Simulate(d, p, s.update_ps);
    // Switched only after the pass has been drawn, so the draw below reads the pair just written.
    p->current = to;
    // The state textures may not stay bound where the next pass writes.
    for (uint32_t i = 1; i <= 4; ++i) d->SetTexture(i, nullptr);
    PutBack(d, &saved);
  }

  // 6. The draw pass.
  d->SetViewport(viewport);
  d->SetRenderState(RenderState::kPointScaleEnable, 1);
  // These states take 32-bit integers, so the float's bit pattern is passed, not its converted
  // value: 1.0f goes in as 0x3F800000.
  d->SetRenderState(RenderState::kPointSizeMin, std::bit_cast<uint32_t>(0.0f));
  d->SetRenderState(RenderState::kPointSizeMax, std::bit_cast<uint32_t>(s.largest_point));
  d->SetRenderState(RenderState::kPointScaleA, std::bit_cast<uint32_t>(0.0f));
  d->SetRenderState(RenderState::kPointScaleB, std::bit_cast<uint32_t>(0.0f));
  d->SetRenderState(RenderState::kPointScaleC, std::bit_cast<uint32_t>(1.0f));
  d->SetRenderState(RenderState::kCullMode, gfx::kCullNone);
  FxSendBlendMode(d, FxRecordU32(r, kFxGpuBlend));
  d->SetRenderState(RenderState::kZEnable, 1);
  const uint32_t depth = FxRecordU32(r, kFxGpuDepthFunc);
  // The record counts from 0 and FxDepthCompare is given values from 1. A value above 7 leaves the
  // less-or-equal comparison set earlier.
  if (depth <= 7) d->SetRenderState(RenderState::kZFunc, FxDepthCompare(depth + 1));
  d->SetRenderState(RenderState::kZWriteEnable, FxRecordU8(r, kFxGpuDepthWrite) != 0 ? 1 : 0);
  const bool alpha_test = FxRecordU8(r, kFxGpuAlphaTest) != 0;
  d->SetRenderState(RenderState::kAlphaTestEnable, alpha_test ? 1 : 0);
  if (alpha_test) {
    d->SetRenderState(RenderState::kAlphaRef, FxAlphaRefByte(FxRecordF32(r, kFxGpuAlphaRef)));
    const uint32_t func = FxRecordU32(r, kFxGpuAlphaFunc);
    // Counted from 0 in the record in the same way; a value above 5 keeps the device's current
    // comparison.
    if (func <= 5) d->SetRenderState(RenderState::kAlphaFunc, FxAlphaCompare(func + 1));
  }
  const bool in_node_space = FxRecordU32(r, kFxGpuSpace) == 1;
  // In space 1 the node's matrix is applied here, so the particles follow the node when it moves.
  // In other spaces they are drawn with the identity; the update pass received the matrix in any
  // case.
  const Matrix44 world = in_node_space ? WorldOf(block) : Identity();
  Matrix44 world_view, all;
  MultiplyMatrices(&world_view, &world, &view);
  MultiplyMatrices(&all, &world_view, &projection);
  float c[7 * 4] = {};
  Columns(c, all);
  std::memcpy(c + 16, block->colour, 4 * sizeof(float));
  c[20] = FxRecordF32(r, kFxGpuParentColourMix);
  c[21] = FxRecordF32(r, kFxGpuParentAlphaMix);
  c[22] = static_cast<float>(p->cell_count);
  c[23] = p->cell_time;
  c[24] = FxRecordF32(r, kFxGpuBlendStart);
  c[25] = FxRecordF32(r, kFxGpuBlendEnd);
  c[26] = FxRecordU32(r, kFxGpuTarget) >= 1 && FxRecordU32(r, kFxGpuTarget) <= 4 ? 1.0f : -1.0f;
  // The factor from a size in the scene to one in pixels, before the division by depth: a height
  // of 720 and a projection element of 1.5 give 1080. The block's scale counts only in node space,
  // matching the choice of world matrix.
  c[27] = static_cast<float>(viewport.height) * projection.At(1, 1) * (in_node_space ? block->scale : 1.0f);
  d->SetVertexShaderConstantF(0, c, 7);
  const uint32_t v0 = gfx::kVertexSampler0;
  // The state textures are read through vertex samplers, because the vertex program needs each
  // particle's position before the point can be placed.
  FxGpuBindTexture(d, v0, p->targets[2 * p->current].texture, gfx::kAddressClamp, gfx::kFilterPoint);
  FxGpuBindTexture(d, v0 + 1, p->targets[2 * p->current + 1].texture, gfx::kAddressClamp, gfx::kFilterPoint);
  FxGpuBindTexture(d, v0 + 2, p->ramp, gfx::kAddressClamp, gfx::kFilterPoint);
  FxGpuBindTexture(d, v0 + 3, p->cells, gfx::kAddressWrap, gfx::kFilterPoint);
  gfx::Texture* texture = s.white;
  if (block->texture != nullptr && block->texture->present && block->texture->slot != nullptr) {
    // The slot holds a pointer to the texture reference and is read again on each draw, so a
    // texture exchanged there is picked up. A null at any step leaves the white texel.
    const auto* ref = *static_cast<const FxTextureRef* const*>(block->texture->slot);
    if (ref != nullptr && ref->texture != nullptr) texture = ref->texture;
  }
  FxGpuBindTexture(d, 0, texture, gfx::kAddressWrap,
                   FxRecordU32(r, kFxGpuLinear) == 1 ? gfx::kFilterLinear : gfx::kFilterPoint);
  d->SetVertexDeclaration(s.declaration);
  d->SetStreamSource(0, p->vertices, 0, kFxGpuVertexBytes);
  d->SetVertexShader(s.draw_vs);
  d->SetPixelShader(s.draw_ps);
  d->DrawPrimitive(gfx::PrimitiveType::kPointList, 0, p->count);
  // Unbound so that a later simulation pass does not render into a texture still bound for
  // reading.
  for (uint32_t i = 0; i < 4; ++i) d->SetTexture(v0 + i, nullptr);

  // 7. The saved states back.
  d->SetRenderState(RenderState::kSeparateAlphaBlendEnable, separate);
  d->SetRenderState(RenderState::kPointSpriteEnable, sprite);
  d->SetRenderState(RenderState::kPointScaleEnable, scale);
  // Gives back the references that the getters added; without this each draw would keep the
  // targets and the depth surface alive.
  for (gfx::Surface*& t : saved.colour) Drop(t);
  Drop(saved.depth);
}
