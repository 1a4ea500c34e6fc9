#include "effect/runtime/fx_instance_draw.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/kinds/fx_model_particles.h"
#include "effect/render/fx_batch.h"
#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_model.h"
#include "effect/runtime/fx_tree.h"

namespace {

// Vertex registers.
constexpr int kView = 0, kProjection = 4, kWorld = 8, kTexValues = 12, kOffset = 17, kDiffuse = 18,
              kLightDir = 19, kLightColour = 20, kAmbient = 21, kEmission = 22, kFalloff = 23,
              kFalloffColour1 = 24;
// Pixel registers, counted from c1.
constexpr int kColourScale = 0, kFogColour = 1, kFogArea = 2, kInverseProjection = 3, kSpecular = 7,
              kSoftParam = 8, kDisplacement = 9;

// Rows of the material: fog amount, specular, soft factor, displacement.
constexpr int kFogAmount = 0, kSpecularAt = 1, kSoftFactor = 5, kDisplacementAt = 6;

float* Reg(float* block, int r) { return block + 4 * r; }

void Set(float* reg, float x, float y, float z, float w) {
  reg[0] = x;
  reg[1] = y;
  reg[2] = z;
  reg[3] = w;
}

// Register base + k holds column k of the row-vector matrix.
void Columns(float* block, int base, const Matrix44& m) {
  for (int k = 0; k < 4; ++k) Set(Reg(block, base + k), m.At(0, k), m.At(1, k), m.At(2, k), m.At(3, k));
}

void Identity(float* block, int base) {
  for (int k = 0; k < 4; ++k) Set(Reg(block, base + k), k == 0, k == 1, k == 2, k == 3);
}

// FNV-1a of "backbuffer0", the one at-sign texture this runtime binds.
uint32_t SceneTextureHash() {
  static const uint32_t hash = FxTextureNameHash("backbuffer0", 1);
  return hash;
}

void SendRenderState(FxRenderer* r, const FxDrawDesc& desc) {
  FxSetBlendMode(r, desc.blend_mode);
  FxSetDepthFunc(r, desc.depth_func + 1);
  FxSetDepthWrite(r, desc.depth_write);
  FxSetWireframe(r, 0);
  FxSetCullMode(r, desc.cull_back ? 1 : 0);
  FxSetAlphaTest(r, desc.alpha_test ? desc.alpha_func + 1 : 0, desc.alpha_ref);
}

// The scene's soft-edge texture at stage 2, clamped and filtered.
void BindSoftEdge(FxRenderer* r, const FxSceneParams& scene) {
  FxSetTexture(r, 2, static_cast<qv::gfx::Texture*>(scene.soft_edge_texture));
  FxSetAddressMode(r, 2, 0);
  FxSetFilter(r, 2, 1);
}

void Count(FxRenderContext* c, const FxDrawStats& stats) {
  ++c->stats.draw_calls;
  c->stats.elements_drawn += stats.elements;
  c->stats.textures_bound += stats.textures;
  c->stats.programs_bound += stats.programs;
}

// Every register FxFillConstantBlocks writes that comes from the scene
// alone, with the identity world and a white diffuse colour.
void FillSceneRegisters(FxConstantBlocks* blocks, const FxSceneParams& scene) {
  float* vc = blocks->vertex;
  float* pc = blocks->pixel;
  Columns(vc, kView, scene.view);
  Columns(vc, kProjection, scene.projection);
  Identity(vc, kWorld);
  Set(Reg(vc, kDiffuse), 1.0f, 1.0f, 1.0f, 1.0f);
  const float* l = scene.light_direction;
  const float length2 = l[0] * l[0] + l[1] * l[1] + l[2] * l[2];
  const float inverse = length2 > 0.0f ? 1.0f / std::sqrt(length2) : 1.0f;
  Set(Reg(vc, kLightDir), l[0] * inverse, l[1] * inverse, l[2] * inverse, 1.0f);
  Set(Reg(vc, kLightColour), scene.light_colour[0], scene.light_colour[1], scene.light_colour[2], 0.0f);
  Set(Reg(vc, kAmbient), scene.ambient_colour[0], scene.ambient_colour[1], scene.ambient_colour[2], 0.0f);
  Set(Reg(vc, kEmission), 0.2f, 0.2f, 0.2f, 0.0f);
  float eye[3];
  FxCameraPosition(scene.view, eye);
  Set(Reg(vc, kFalloff), eye[0], eye[1], eye[2], 0.0f);
  Set(Reg(pc, kFogColour), scene.fog_colour[0], scene.fog_colour[1], scene.fog_colour[2], 1.0f);
  Matrix44 inverse_projection;
  FxInverseMatrix(&inverse_projection, &scene.projection);
  Columns(pc, kInverseProjection, inverse_projection);
}

}  // namespace

void FxCameraPosition(const Matrix44& v, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  const float a = v.At(0, 0), b = v.At(0, 1), c = v.At(0, 2);
  const float d = v.At(1, 0), e = v.At(1, 1), f = v.At(1, 2);
  const float g = v.At(2, 0), h = v.At(2, 1), i = v.At(2, 2);
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (std::fabs(det) < 1e-6f) return;
  // The inverse of the 3 x 3 part, by cofactors.
  const float inv[3][3] = {
      {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
      {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
      {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
  };
  const float t[3] = {v.At(3, 0), v.At(3, 1), v.At(3, 2)};
  for (int col = 0; col < 3; ++col)
    out[col] = -(t[0] * inv[0][col] + t[1] * inv[1][col] + t[2] * inv[2][col]);
}

namespace {

// The scene's registers are the same for every instance a pass draws:
// they are worked out again only when the values they come from change.
// Those values lie in two runs of the scene record, compared in place.
constexpr std::size_t kMatricesAt = offsetof(FxSceneParams, view);
constexpr std::size_t kMatricesBytes = 2 * sizeof(Matrix44);
constexpr std::size_t kLightsAt = offsetof(FxSceneParams, light_direction);
constexpr std::size_t kLightsBytes = 12 * sizeof(float);
static_assert(offsetof(FxSceneParams, projection) == kMatricesAt + sizeof(Matrix44), "view, then projection");
static_assert(offsetof(FxSceneParams, fog_colour) + 3 * sizeof(float) == kLightsAt + kLightsBytes,
              "light direction, light, ambient and fog colours in a row");

struct SceneRegisters {
  bool valid = false;
  uint32_t fills = 0;  // counts the refills, for the instance blocks below
  unsigned char matrices[kMatricesBytes];
  unsigned char lights[kLightsBytes];
  FxConstantBlocks blocks;
};
thread_local SceneRegisters g_scene;

const FxConstantBlocks& SceneBlocks(const FxSceneParams& scene) {
  SceneRegisters& cached = g_scene;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&scene);
  if (!cached.valid || std::memcmp(cached.matrices, bytes + kMatricesAt, kMatricesBytes) != 0 ||
      std::memcmp(cached.lights, bytes + kLightsAt, kLightsBytes) != 0) {
    FillSceneRegisters(&cached.blocks, scene);
    std::memcpy(cached.matrices, bytes + kMatricesAt, kMatricesBytes);
    std::memcpy(cached.lights, bytes + kLightsAt, kLightsBytes);
    cached.valid = true;
    ++cached.fills;
  }
  return cached.blocks;
}

// The blocks the runtime's instance draws work in, kept from one instance
// to the next. A particle batch leaves every register it reads as it found
// it, apart from the ones it writes before each upload (the pixel values of
// its material, the identity world), so after particle batches alone the
// blocks still hold the scene's registers and the next instance writes only
// its own. A model batch writes world, colour, texture and rim registers
// that later batches read: the next instance starts from a fresh copy.
struct InstanceBlocks {
  bool fresh = false;
  uint32_t fills = 0;  // the scene registers' fill copied
  FxConstantBlocks blocks;
};
thread_local InstanceBlocks g_instance;

void SetInstanceRegisters(FxConstantBlocks* blocks, const FxInstanceParams& params) {
  Set(Reg(blocks->vertex, kOffset), params.offset[0], params.offset[1], params.offset[2], 0.0f);
  Set(Reg(blocks->pixel, kColourScale), params.colour[0], params.colour[1], params.colour[2],
      params.colour[3]);
}

}  // namespace

void FxFillConstantBlocks(FxConstantBlocks* blocks, const FxSceneParams& scene,
                          const FxInstanceParams& params) {
  *blocks = SceneBlocks(scene);
  SetInstanceRegisters(blocks, params);
}

FxConstantBlocks* FxInstanceConstantBlocks(const FxSceneParams& scene, const FxInstanceParams& params) {
  const FxConstantBlocks& from = SceneBlocks(scene);
  InstanceBlocks& own = g_instance;
  if (!own.fresh || own.fills != g_scene.fills) {
    own.blocks = from;
    own.fills = g_scene.fills;
    own.fresh = true;
  }
  SetInstanceRegisters(&own.blocks, params);
  return &own.blocks;
}

void FxBatchPixelConstants(const float* material, float fourth_displacement, const FxSceneParams& scene,
                           float* pc) {
  const float m = material[kFogAmount];
  const float range = scene.far_plane - scene.near_plane;
  const float shift = (1.0f - m) * (scene.fog_end - scene.fog_start) * range;
  const float end = scene.near_plane + scene.fog_end * range + shift;
  const float start = scene.near_plane + scene.fog_start * range + shift;
  // An empty fog range would divide by zero: it gives no fog.
  if (end != start) {
    const float k = 1.0f / (end - start);
    Set(Reg(pc, kFogArea), end * k, -k, 0.0f, 0.0f);
  } else {
    Set(Reg(pc, kFogArea), 1.0f, 0.0f, 0.0f, 0.0f);
  }
  std::memcpy(Reg(pc, kSpecular), material + kSpecularAt, 4 * sizeof(float));
  const float s = material[kSoftFactor];
  if (s <= 0.0f) {
    Set(Reg(pc, kSoftParam), s, -1.0f, 1.0f, 0.0f);
  } else {
    Set(Reg(pc, kSoftParam), s, 1.0f, 0.0f, 0.0f);
  }
  const float* dm = material + kDisplacementAt;
  Set(Reg(pc, kDisplacement), dm[0], dm[1], dm[2], fourth_displacement);
}

void FxBindSamplers(FxRenderer* renderer, const FxTextureBinding* binding, uint32_t stage,
                    const char* instance_name, const FxSceneParams& scene) {
  if (binding == nullptr) return;
  if (binding->at_flag) {
    // Only the named-scene texture is provided; other at-sign names leave
    // the stage as it is.
    if (binding->name != nullptr && scene.scene_texture != nullptr &&
        FxTextureNameHash(binding->name, 1) == SceneTextureHash()) {
      FxSetTexture(renderer, stage, static_cast<qv::gfx::Texture*>(scene.scene_texture));
      FxSetAddressMode(renderer, stage, 0);
      FxSetFilter(renderer, stage, 1);
    }
    return;
  }
  const FxTextureRef* record =
      binding->slot != nullptr ? *static_cast<const FxTextureRef* const*>(binding->slot) : nullptr;
  if (binding->slot == nullptr) {
    FxSetTexture(renderer, stage, nullptr);
    return;
  }
  if (record != nullptr) {
    qv::gfx::Texture* texture = record->texture;
    const FxHostCallbacks& hooks = FxContext()->hooks;
    if (hooks.override_acquire != nullptr) {
      FxHookTextureOverride ask;
      ask.texture = record->texture;
      ask.host_handle = record->header.extra;
      ask.texture_name = static_cast<const char*>(binding->name);
      ask.instance_name = instance_name;
      hooks.override_acquire(&ask);
      if (ask.replacement != nullptr) texture = static_cast<qv::gfx::Texture*>(ask.replacement);
    }
    FxSetTexture(renderer, stage, texture);
  }
  FxSetAddressMode(renderer, stage, binding->word_a);
  FxSetFilter(renderer, stage, binding->word_b);
}

namespace {

// The registers a particle batch writes into the blocks before its upload:
// the point-size scale (viewport height x projection element (1, 1)), the
// identity world and the pixel values of its material. Answers the
// point-size register's old value, which the draw puts back.
float PrepareParticleBlocks(const FxParticleBatch& batch, FxConstantBlocks* blocks,
                            const FxSceneParams& scene) {
  const FxDrawDesc& desc = *batch.description;
  float* vc = blocks->vertex;
  const float saved = Reg(vc, kFalloff)[0];
  Reg(vc, kFalloff)[0] = static_cast<float>(scene.viewport_height) * Reg(vc, kProjection + 1)[1];
  Identity(vc, kWorld);
  float fourth = 0.0f;
  std::memcpy(&fourth, &desc.draw_param_word, sizeof fourth);
  FxBatchPixelConstants(batch.material != nullptr ? batch.material : desc.draw_params, fourth, scene,
                        blocks->pixel);
  return saved;
}

// The states, sources and prepared blocks of one particle draw, then the
// draw. A null vertex buffer draws nothing.
void SubmitParticleDraw(const FxParticleBatch& batch, FxVertexBuffer* vertices, uint32_t first_vertex,
                        uint32_t half, const char* instance_name, const FxConstantBlocks& blocks,
                        const FxSceneParams& scene) {
  FxRenderContext& c = *FxContext();
  FxRenderer* r = c.renderer;
  const FxDrawDesc& desc = *batch.description;
  SendRenderState(r, desc);
  if (vertices != nullptr) {
    FxSetVertexSource(r, vertices, first_vertex, half);
    FxSetStride(r, batch.stride);
    FxSetVertexCount(r, batch.vertex_count);
  } else {
    FxSetVertexSource(r, nullptr, 0, 0);
    FxSetVertexCount(r, 0);
  }
  FxSetIndexSource(r, nullptr, 0);
  FxSetIndexCount(r, 0);
  FxSetPrimitive(r, batch.primitive);
  FxSetProgram(r, batch.program);
  FxBindSamplers(r, batch.samplers[0], 0, instance_name, scene);
  FxBindSamplers(r, batch.samplers[1], 1, instance_name, scene);
  if (desc.draw_param_byte != 0) BindSoftEdge(r, scene);
  FxSetVertexConstants(r, blocks.vertex, sizeof(blocks.vertex));
  FxSetPixelConstants(r, blocks.pixel, sizeof(blocks.pixel));
  FxDrawStats stats;
  FxDraw(r, &stats);
  Count(&c, stats);
}

// Joined draws. Each instance's vertices go to its own buffer and each of
// its particle batches is one draw of the device, so a scene of many small
// instances pays a draw for every one. Between FxBeginJoinedDraws and
// FxEndJoinedDraws the instances gather back to back into one stream buffer
// instead, and a batch is held back: the next instance's batch that would
// reach the device with the same program, states, textures and constant
// blocks, its vertices following on, is added to it, and the held batch is
// drawn once anything else is to be drawn. The device then sees the same
// primitives in the same order under the same states, in fewer draws.
constexpr uint32_t kStreamBytes = 256u * 1024u;

struct JoinedDraws {
  bool active = false;
  qv::gfx::Device* device = nullptr;  // the one the stream was made on
  FxVertexBuffer stream;              // its first buffer only
  uint32_t used = 0;                  // stream bytes the gatherings took
  bool held = false;
  FxParticleBatch batch;  // the held draw: vertex_count over every joined batch
  uint32_t first = 0;     // stream byte offset of its first vertex
  const char* instance_name = nullptr;
  const FxSceneParams* scene = nullptr;
  FxConstantBlocks blocks;  // as the held batch uploads them
};
JoinedDraws g_joined;

void DrawHeld() {
  JoinedDraws& j = g_joined;
  if (!j.held) return;
  j.held = false;
  SubmitParticleDraw(j.batch, &j.stream, j.first, 0, j.instance_name, j.blocks, *j.scene);
}

// Both layers bind the same texture, address mode and filter; at-sign
// layers only when named alike.
bool SameSampler(const FxTextureBinding* a, const FxTextureBinding* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->at_flag != b->at_flag) return false;
  if (a->at_flag) {
    return a->name != nullptr && b->name != nullptr &&
           std::strcmp(static_cast<const char*>(a->name), static_cast<const char*>(b->name)) == 0;
  }
  if (a->slot == nullptr || b->slot == nullptr) return a->slot == b->slot;
  return *static_cast<const void* const*>(a->slot) == *static_cast<const void* const*>(b->slot) &&
         a->word_a == b->word_a && a->word_b == b->word_b;
}

// Whether binding the layer asks the texture-override hook.
bool AsksOverride(const FxTextureBinding* b) {
  return b != nullptr && !b->at_flag && b->slot != nullptr &&
         *static_cast<const void* const*>(b->slot) != nullptr;
}

// Whether the batch, its vertices at stream offset `first` and its blocks
// prepared, draws exactly as a continuation of the held one. Points join
// any count; a triangle list only after whole triangles.
bool Joins(const FxParticleBatch& batch, uint32_t first, const FxConstantBlocks& blocks,
           const FxSceneParams& scene) {
  const JoinedDraws& j = g_joined;
  const FxParticleBatch& held = j.batch;
  if (!j.held || &scene != j.scene) return false;
  if (first != j.first + held.vertex_count * held.stride) return false;
  if (batch.primitive != held.primitive || batch.stride != held.stride || batch.program != held.program) {
    return false;
  }
  if (batch.primitive != 0 && (batch.primitive != 1 || held.vertex_count % 3 != 0)) return false;
  const FxDrawDesc& a = *batch.description;
  const FxDrawDesc& b = *held.description;
  if (a.blend_mode != b.blend_mode || a.depth_func != b.depth_func || a.depth_write != b.depth_write ||
      a.cull_back != b.cull_back || a.alpha_test != b.alpha_test ||
      (a.draw_param_byte != 0) != (b.draw_param_byte != 0)) {
    return false;
  }
  // The reference reaches pixel register c0 with the test off too.
  if ((a.alpha_test && a.alpha_func != b.alpha_func) ||
      std::memcmp(&a.alpha_ref, &b.alpha_ref, sizeof a.alpha_ref) != 0) {
    return false;
  }
  if (!SameSampler(batch.samplers[0], held.samplers[0]) ||
      !SameSampler(batch.samplers[1], held.samplers[1])) {
    return false;
  }
  // A texture-override hook answers each draw's textures with the
  // instance's name: a batch whose layers ask it draws on its own.
  if (FxContext()->hooks.override_acquire != nullptr &&
      (AsksOverride(batch.samplers[0]) || AsksOverride(batch.samplers[1]))) {
    return false;
  }
  return std::memcmp(&blocks, &j.blocks, sizeof blocks) == 0;
}

}  // namespace

void FxDrawParticleBatch(const FxParticleBatch* batch, FxInstance* instance, FxConstantBlocks* blocks,
                         const FxSceneParams& scene) {
  if (batch == nullptr || batch->program == nullptr || batch->description == nullptr) return;
  const float saved = PrepareParticleBlocks(*batch, blocks, scene);
  // The half the gathering just wrote.
  SubmitParticleDraw(*batch, batch->vertex_buffer, batch->first_vertex,
                     instance->draw_buffer_index == 0 ? 1 : 0, instance->name, *blocks, scene);
  Reg(blocks->vertex, kFalloff)[0] = saved;
}

bool FxPrepareJoinedDraws() {
  JoinedDraws& j = g_joined;
  const FxRenderContext& c = *FxContext();
  // A double-buffered instance gathers on the update thread: it draws
  // alone.
  if (c.double_buffered || c.renderer == nullptr || c.renderer->device == nullptr) return false;
  qv::gfx::Device* device = c.renderer->device;
  if (j.stream.buffers[0] != nullptr && j.device == device) return true;
  FxReleaseJoinedDraws();
  qv::gfx::VertexBuffer* buffer = nullptr;
  if (!qv::gfx::Succeeded(device->CreateVertexBuffer(kStreamBytes,
                                                     qv::gfx::kUsageDynamic | qv::gfx::kUsageWriteOnly,
                                                     qv::gfx::MemoryPool::kDefault, &buffer))) {
    return false;
  }
  j.stream.buffers[0] = buffer;
  j.stream.bytes = kStreamBytes;
  j.device = device;
  return true;
}

bool FxBeginJoinedDraws() {
  JoinedDraws& j = g_joined;
  DrawHeld();
  j.active = false;
  if (!FxPrepareJoinedDraws()) return false;
  j.used = 0;
  j.active = true;
  return true;
}

void FxEndJoinedDraws() {
  DrawHeld();
  g_joined.active = false;
}

void FxDrawJoinedHeld() { DrawHeld(); }

void FxReleaseJoinedDraws() {
  JoinedDraws& j = g_joined;
  j.held = false;
  j.active = false;
  if (j.stream.buffers[0] != nullptr) j.stream.buffers[0]->Release();
  j.stream = FxVertexBuffer{};
  j.device = nullptr;
}

uint8_t* FxJoinedVertices(uint32_t bytes, uint32_t* first) {
  JoinedDraws& j = g_joined;
  if (!j.active || bytes == 0 || bytes > kStreamBytes) return nullptr;
  uint32_t flags = qv::gfx::kLockNoOverwrite;
  if (j.used == 0 || bytes > kStreamBytes - j.used) {
    // Round to the start: what the held batch reads must reach the device
    // before the stream is written over.
    DrawHeld();
    j.used = 0;
    flags = qv::gfx::kLockDiscard;
  }
  void* at = nullptr;
  if (!qv::gfx::Succeeded(j.stream.buffers[0]->Lock(j.used, bytes, &at, flags)) || at == nullptr)
    return nullptr;
  *first = j.used;
  return static_cast<uint8_t*>(at);
}

void FxJoinedVerticesWritten(uint32_t bytes) {
  JoinedDraws& j = g_joined;
  j.stream.buffers[0]->Unlock();
  // The next gathering starts on a four-byte boundary, as vertex attributes
  // must (vertex sizes are whole words: runs still follow on).
  j.used += (bytes + 3u) & ~3u;
  if (j.used > kStreamBytes) j.used = kStreamBytes;
}

void FxDrawJoinedParticleBatch(const FxParticleBatch* batch, FxInstance* instance, FxConstantBlocks* blocks,
                               const FxSceneParams& scene, uint32_t stream_first) {
  if (batch == nullptr || batch->program == nullptr || batch->description == nullptr) return;
  JoinedDraws& j = g_joined;
  const FxVertexBuffer* own = batch->vertex_buffer;
  // What would not fit the instance's own buffer, and empty draws, take the
  // instance's own way, refusals and all.
  if (own == nullptr || batch->vertex_count == 0 ||
      uint64_t{batch->first_vertex} + uint64_t{batch->vertex_count} * batch->stride > own->bytes) {
    DrawHeld();
    FxDrawParticleBatch(batch, instance, blocks, scene);
    return;
  }
  const float saved = PrepareParticleBlocks(*batch, blocks, scene);
  const uint32_t first = stream_first + batch->first_vertex;
  if (Joins(*batch, first, *blocks, scene)) {
    j.batch.vertex_count += batch->vertex_count;
  } else {
    DrawHeld();
    j.held = true;
    j.batch = *batch;
    j.first = first;
    j.instance_name = instance->name;
    j.scene = &scene;
    j.blocks = *blocks;
  }
  Reg(blocks->vertex, kFalloff)[0] = saved;
}

void FxDrawModelBatch(const FxModelDrawItem* batch, FxInstance* instance, FxConstantBlocks* blocks,
                      const FxSceneParams& scene) {
  // Whatever blocks it is given, the instance blocks are copied afresh.
  g_instance.fresh = false;
  if (batch == nullptr || batch->description == nullptr || batch->model == nullptr) return;
  FxRenderContext& c = *FxContext();
  FxRenderer* r = c.renderer;
  const FxDrawDesc& desc = *batch->description;
  const void* model = batch->model;
  float* vc = blocks->vertex;
  SendRenderState(r, desc);
  FxSetPrimitive(r, 1);
  float fourth = 0.0f;
  std::memcpy(&fourth, &desc.draw_param_word, sizeof fourth);
  const float* material = batch->parameters != nullptr ? batch->parameters : desc.draw_params;
  const int32_t parts = FxModelPartCount(model);
  for (int32_t i = 0; i < parts; ++i) {
    const uint32_t* result = batch->draw_block_results != nullptr ? batch->draw_block_results[i] : nullptr;
    FxProgram* program = FxDrawBlockProgram(result);
    // The parts after the first one without a program are not drawn either.
    if (program == nullptr) break;
    FxSetProgram(r, program);
    if (desc.draw_param_byte != 0) BindSoftEdge(r, scene);
    if (batch->model_parameters != nullptr) {
      // Exponent, then the facing and the silhouette colour.
      const FxModelParams& rim = *batch->model_parameters;
      std::memcpy(&Reg(vc, kFalloff)[3], &rim.word, sizeof(float));
      std::memcpy(Reg(vc, kFalloffColour1), rim.a, 3 * sizeof(float));
      Reg(vc, kFalloffColour1)[3] = rim.float_a;
      std::memcpy(Reg(vc, kFalloffColour1 + 1), rim.b, 3 * sizeof(float));
      Reg(vc, kFalloffColour1 + 1)[3] = rim.float_b;
    }
    FxBatchPixelConstants(material, fourth, scene, blocks->pixel);
    FxSetVertexConstants(r, blocks->vertex, sizeof(blocks->vertex));
    FxSetPixelConstants(r, blocks->pixel, sizeof(blocks->pixel));
    FxVertexBuffer* vertices =
        batch->vertex_buffer_results != nullptr && batch->vertex_buffer_results[i] != nullptr
            ? *batch->vertex_buffer_results[i]
            : nullptr;
    FxIndexBuffer* indices =
        batch->index_buffer_results != nullptr && batch->index_buffer_results[i] != nullptr
            ? *batch->index_buffer_results[i]
            : nullptr;
    FxSetVertexSource(r, vertices, 0, 0);
    FxSetStride(r, FxModelPartStride(model, i));
    FxSetVertexCount(r, FxModelPartVertexCount(model, i));
    FxSetIndexSource(r, indices, 0);
    FxSetIndexCount(r, FxModelPartIndexCount(model, i));
    FxBindSamplers(r, batch->textures1 != nullptr ? &batch->textures1[i] : nullptr, 0, instance->name, scene);
    FxBindSamplers(r, batch->textures2 != nullptr ? &batch->textures2[i] : nullptr, 1, instance->name, scene);
    float part_colour[4];
    FxModelPartColor(part_colour, model, i);
    for (uint32_t k = 0; k < batch->count; ++k) {
      const uint32_t u = batch->order != nullptr ? batch->order[k] : k;
      const FxModelInstance& one = batch->instances[u];
      for (int col = 0; col < 4; ++col) {
        Set(Reg(vc, kWorld + col), one.world[col], one.world[4 + col], one.world[8 + col],
            one.world[12 + col]);
      }
      for (int j = 0; j < 4; ++j) Reg(vc, kDiffuse)[j] = one.colour[j] * part_colour[j];
      // Layer offsets, both coordinate matrices and both layer colours.
      std::memcpy(Reg(vc, kTexValues), &one.translation[0][0], 20 * sizeof(float));
      FxDrawStats stats;
      FxDrawIndexed(r, &stats);
      Count(&c, stats);
    }
  }
}
