#pragma once
// Particles simulated on the graphics device (the type-5 node). Each set
// keeps its particles in 16-bit float RGBA render targets, one texel per
// particle: a state pair of a position map (x, y, z, age) and a velocity
// map (x, y, z, life), a second pair to render the next state into, and
// the saved initial state. Three passes run on the device: the
// initialisation at the first draw, the update that advances the state,
// and the draw of point sprites whose positions the vertex program reads
// from the state. The processor only fills the vertex buffer and the
// tables once, at creation.
//
// The resources every set shares (programs, noise and white textures, the
// generator) are made at the first creation, and only on a device with at
// least four simultaneous render targets and four texture units for
// vertex programs and for pixel programs; without them no set is made and
// the node draws nothing.
#include <cstdint>

#include "effect/particle/fx_random.h"
#include "effect/runtime/fx_list.h"
#include "system/vector_math.h"

namespace qv::gfx {
class Device;
class Surface;
class Texture;
class VertexBuffer;
class VertexDeclaration;
class VertexShader;
class PixelShader;
}  // namespace qv::gfx

struct FxMeshDrawBlock;
struct FxMeshRequest;
struct FxRenderer;
class FxAllocator;

// Fields of the type-5 record read here.
enum FxGpuField : uint32_t {
  kFxGpuColourBase = 104,        // float x 3
  kFxGpuColourRange = 120,       // float x 3
  kFxGpuRespawn = 137,           // u8
  kFxGpuShapeDirection = 139,    // u8
  kFxGpuOneColourRandom = 140,   // u8
  kFxGpuAlphaTest = 141,         // u8
  kFxGpuDepthWrite = 142,        // u8
  kFxGpuDelayBase = 152,         // u32
  kFxGpuDelayRange = 156,        // u32
  kFxGpuLifeBase = 160,          // u32
  kFxGpuLifeRange = 164,         // u32
  kFxGpuCount = 172,             // u32
  kFxGpuDelaySpread = 176,       // u32
  kFxGpuCellTime = 180,          // u32
  kFxGpuCellTimeFactor = 184,    // u32
  kFxGpuParentAlphaMix = 196,    // float
  kFxGpuParentColourMix = 200,   // float
  kFxGpuShapeInner = 204,        // float; then four sector angles (degrees)
  kFxGpuDrag = 224,              // float
  kFxGpuTurbulenceStart = 228,   // float
  kFxGpuTurbulence = 232,        // float
  kFxGpuTurbulencePeriod = 236,  // float
  kFxGpuSizeBase = 240,          // float
  kFxGpuSizeRange = 244,         // float
  kFxGpuAlpha = 248,             // float
  kFxGpuAlphaRef = 252,          // float
  kFxGpuTargetInner = 256,       // float; then four sector angles (degrees)
  kFxGpuBlendStart = 276,        // float
  kFxGpuBlendEnd = 280,          // float
  kFxGpuSpace = 304,             // u32
  kFxGpuShape = 316,             // u32
  kFxGpuModelShape = 320,        // u32
  kFxGpuShapeExtent = 324,       // float x 3
  kFxGpuShapeModelScale = 336,   // float x 3
  kFxGpuPosition = 348,          // float x 3 each: position, range, velocity, range
  kFxGpuGravity = 396,           // float x 3
  kFxGpuTargetExtent = 408,      // float x 3
  kFxGpuTargetModelScale = 420,  // float x 3
  kFxGpuTargetOffset = 432,      // float x 3
  kFxGpuBlend = 444,             // u32
  kFxGpuAlphaCurveOn = 448,      // u32
  kFxGpuAlphaCurve = 456,        // curve {u32 count, slot}
  kFxGpuAlphaFunc = 472,         // u32
  kFxGpuDepthFunc = 476,         // u32
  kFxGpuLinear = 480,            // u32
  kFxGpuCellList = 484,          // u32
  kFxGpuCellSplit = 488,         // u32
  kFxGpuCellEntries = 498,       // i16 (as the data check counts it)
  kFxGpuCellTotal = 500,         // u32
  kFxGpuCellSlot = 504,          // slot of {u32 repeat, u, v, width, height}
  kFxGpuTarget = 512,            // u32
};
constexpr uint32_t kFxGpuCellEntryBytes = 20;
constexpr uint32_t kFxGpuVertexBytes = 36;
constexpr uint32_t kFxGpuRampSize = 256;
constexpr uint32_t kFxGpuNoiseSize = 128;

struct FxGpuShared {
  qv::gfx::VertexDeclaration* declaration = nullptr;
  qv::gfx::VertexShader* simulation_vs = nullptr;
  qv::gfx::VertexShader* draw_vs = nullptr;
  qv::gfx::PixelShader* draw_ps = nullptr;
  qv::gfx::PixelShader* init_ps = nullptr;
  qv::gfx::PixelShader* update_ps = nullptr;
  qv::gfx::Texture* noise = nullptr;
  qv::gfx::Texture* white = nullptr;
  FxRandom random;
  float largest_point = 0.0f;
  uint32_t largest_texture = 0;  // width and height
  uint8_t created = 0;
};

struct FxGpuTarget {
  qv::gfx::Surface* surface = nullptr;
  qv::gfx::Texture* texture = nullptr;
};

struct FxGpuParticles {
  FxLink link;
  FxAllocator* allocator = nullptr;  // the renderer's, which freed it
  const uint8_t* record = nullptr;
  uint32_t count = 0;
  uint32_t size = 0;       // D: the maps are D x D
  uint32_t current = 0;    // the pair holding the latest state
  FxGpuTarget targets[6];  // pair 0, pair 1, the saved initial state
  qv::gfx::VertexBuffer* vertices = nullptr;
  qv::gfx::Texture* ramp = nullptr;
  qv::gfx::Texture* cells = nullptr;
  qv::gfx::Texture* shape_position = nullptr;
  qv::gfx::Texture* shape_direction = nullptr;
  uint32_t cell_count = 0;
  float cell_time = 0.0f;
  uint8_t initialised = 0;
};

// The shared resources (one per program), for tests.
FxGpuShared* FxGpuSharedState();
// The seed of the shared generator taken at its next creation (a fixed
// value: runs repeat).
void FxGpuSetNoiseSeed(uint32_t seed);
// Makes the shared resources when they are missing; false without them.
bool FxGpuSharedCreate(FxRenderer* renderer);

// Makes a set for the request's record and stores it as the request's
// handle; false (and nothing kept) on failure.
bool FxGpuParticlesCreate(FxRenderer* renderer, FxMeshRequest* request);
void FxGpuParticlesRelease(FxMeshRequest* request);
// Every set, then the shared resources.
void FxGpuParticlesReleaseAll();
void FxGpuParticlesDraw(FxRenderer* renderer, FxMeshDrawBlock* block, const Matrix44& view,
                        const Matrix44& projection);
uint32_t FxGpuParticlesCount(const FxMeshDrawBlock* block);
// Binds the texture at the sampler with U and V address mode and
// magnification, minification and mip filters (mip linear only when the
// filter is linear).
void FxGpuBindTexture(qv::gfx::Device* device, uint32_t sampler, qv::gfx::Texture* texture, uint32_t address,
                      uint32_t filter);
// The number of sets alive.
uint32_t FxGpuParticlesLive();
