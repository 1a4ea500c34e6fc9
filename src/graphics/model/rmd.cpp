/*
 * Turns a model block held in memory into a drawable model and draws it by replaying records built
 * per mesh. A build checks the block, points into it, converts its vertices in place, then expands
 * each mesh's command words into ShapeCommand records holding shaders, ranges and index buffers. A
 * draw walks those records in order: a material record picks the shader, textures and scene
 * matrices and sets draw_ready_, and the draw records after it submit triangles only while that is
 * set. The records, world matrices and bone arrays share one allocation, so index buffers have to
 * be released through the records before it is freed. The block itself is used for as long as the
 * model is loaded, and material edits such as alpha and scrolling are written into it.
 */
#include "graphics/model/rmd.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_binding.h"
#include "system/files/file_io.h"

namespace {

using qv::gfx::GfxResult;

// Type, component count and usage of each attribute (the compact normal
// is four normalised bytes, else three floats).
struct AttributeDesc {
  uint32_t type;
  int16_t count;
  uint32_t usage;
  uint16_t usage_index;
};
// An attribute without a case of its own is described as the third texture coordinate set. The
// sizes implied here have to agree with RmdAttributeSize, which is what moves the offsets in
// BuildVertexElements.
AttributeDesc DescOf(uint32_t flags, int attribute) {
  switch (attribute) {
    case kRmdAttrPosition:
      return {kVertexFloat, 3, kUsagePosition, 0};
    case kRmdAttrBlendWeights:
      return {kVertexUByteNorm, 4, kUsageBlendWeight, 0};
    case kRmdAttrBlendIndices:
      return {kVertexUByte, 4, kUsageBlendIndices, 0};
    case kRmdAttrNormal:
      return (flags & kRmdCompactNormal) ? AttributeDesc{kVertexUByteNorm, 4, kUsageNormal, 0}
                                         : AttributeDesc{kVertexFloat, 3, kUsageNormal, 0};
    case kRmdAttrColour:
      return {kVertexUByteNorm, 4, kUsageColour, 0};
    case kRmdAttrTexCoord0:
      return {kVertexHalf, 2, kUsageTexCoord, 0};
    case kRmdAttrTexCoord1:
      return {kVertexHalf, 2, kUsageTexCoord, 1};
    default:
      return {kVertexHalf, 2, kUsageTexCoord, 2};
  }
}

bool IsTexCoord(int attribute) {
  return attribute == kRmdAttrTexCoord0 || attribute == kRmdAttrTexCoord1 || attribute == kRmdAttrTexCoord2;
}

// (s, t) signed 16-bit -> half floats of s / 1024 and (t + 1024) / 1024.
void ConvertTexCoord(uint8_t* p) {
  // The pair is replaced in place, four bytes for four bytes, so running this twice on one vertex
  // would corrupt it. For example s = 512, t = -1024 gives 0.5 and 0. The sum st[1] + 1024 is done
  // in int, so t = 32767 does not overflow.
  int16_t st[2];
  std::memcpy(st, p, 4);
  const uint16_t uv[2] = {RmdFloatToHalf(static_cast<float>(st[0]) / 1024.0f),
                          RmdFloatToHalf(static_cast<float>(st[1] + 1024) / 1024.0f)};
  std::memcpy(p, uv, 4);
}

// Exchanges bytes 0 and 2 and leaves 1 and 3 alone, which turns one red/blue order into the other.
void SwapColour(uint8_t* p) {
  const uint8_t t = p[0];
  p[0] = p[2];
  p[2] = t;
}

// 0 stays 0, 1 to 16 give 16, and 17 gives 32.
size_t RoundUp16(size_t v) { return (v + 15) & ~size_t{15}; }

}  // namespace

// ------------------------------------------------------------- lifecycle

CRmd::CRmd() {
  // Init does not touch the three allocation records, so they are cleared first; the frees
  // elsewhere decide by position >= 0 and would otherwise read garbage.
  data_alloc_.Clear();
  shape_data_.Clear();
  mesh_alloc_.Clear();
  CRmd::Init(0);
}

CRmd::~CRmd() {
  CRmd::Release();
  if (data_alloc_.position >= 0) CMemory::MemFree(&data_alloc_);
}

// Sets the fields to the unloaded state without freeing anything. On a model that holds buffers or
// a file slot, go through Release, which ends here; calling this directly would lose the pointers
// it overwrites.
void CRmd::Init(int mode) {
  mode_ = mode;
  data_ = nullptr;
  data_size_ = 0;
  owns_data_ = false;
  load_state_ = kLoadIdle;
  file_slot_ = -1;
  world_matrices_ = nullptr;
  matrix_capacity_ = matrix_count_ = 0;
  pose_matrices_ = nullptr;
  bone_matrices_ = skin_matrices_ = nullptr;
  bone_poses_ = nullptr;
  override_marks_ = nullptr;
  local_overrides_ = nullptr;
  meshes_ = nullptr;
  mesh_count_ = 0;
  cull_camera_ = nullptr;
  vertex_buffer_ = nullptr;
  mesh_data_ = nullptr;
  command_words_ = nullptr;
  palettes_ = nullptr;
  materials_ = nullptr;
  material_count_ = 0;
  draw_ranges_ = nullptr;
  indices_ = nullptr;
  vertices_ = nullptr;
  vertex_count_ = 0;
  texture_table_ = nullptr;
  flags_ = 0;
  palette_size_ = 0;
  inverse_bind_ = nullptr;
  inverse_bind_count_ = 0;
  bones_ = nullptr;
  bone_count_ = 0;
  ZeroMatrix(&view_projection_);
  SetIdentityMatrix(&held_bone_matrix_);
  SetIdentityMatrix(&local_matrix_);
  SetIdentityMatrix(&view_matrix_);
  SetIdentityMatrix(&projection_matrix_);
  box_min_ = box_max_ = box_centre_ = {0.0f, 0.0f, 0.0f, 0.0f};
  std::memset(textures_, 0, sizeof textures_);
  std::memset(overrides_, 0, sizeof overrides_);
  std::memset(file_name_, 0, sizeof file_name_);
  std::memset(elements_, 0, sizeof elements_);
  element_count_ = 0;
  stride_ = 0;
  // -1 stands for no declaration; DrawRange then leaves the declaration step out.
  vertex_declaration_ = -1;
  current_shader_ = nullptr;
  draw_pass_ = pose_bound_ = draw_flag_ = scroll_frozen_ = 0;
  draw_ready_ = 0;
  // -1 lets each mesh use its own cull mode in DrawMesh; 0 to 2 replace it.
  cull_override_ = -1;
  held_bone_ = -1;
}

// ReleaseShapes has to come first, because it reaches the index buffers through records that live
// in shape_data_, freed further down. The closing Init(0) also puts the mode back to 0, so a
// caller that wants another mode sets it again before the next build.
void CRmd::Release() {
  ReleaseShapes();
  // A block handed in through MakeFromMemory is not freed here; only one the model loaded or
  // copied itself has owns_data_ set.
  if (owns_data_ && data_alloc_.position >= 0) CMemory::MemFree(&data_alloc_);
  if (vertex_buffer_ != nullptr) vertex_buffer_->Release();
  vertex_buffer_ = nullptr;
  world_matrices_ = nullptr;
  bone_poses_ = nullptr;
  override_marks_ = nullptr;
  local_overrides_ = nullptr;
  if (shape_data_.position >= 0) CMemory::MemFree(&shape_data_);
  shape_data_.Clear();
  if (file_slot_ >= 0) CFileIO::Close(file_slot_);
  file_slot_ = -1;
  Init(0);
}

// Releases the index buffers and frees the mesh array, but leaves the shape_data_ block holding
// the records to the caller. The shader pointers are only dropped, not released.
void CRmd::ReleaseShapes() {
  // The null tests let this run on a model with no mesh array, or on a mesh whose records are
  // already gone, which is why MakeData can call it before each build.
  for (int m = 0; meshes_ != nullptr && m < mesh_count_; ++m) {
    for (int i = 0; meshes_[m].first != nullptr && i < meshes_[m].command_count; ++i) {
      ShapeCommand& r = meshes_[m].first[i];
      if (r.kind == kRmdCmdMaterial) r.main = r.outline = r.alt_main = r.alt_outline = nullptr;
      if (r.kind == kRmdCmdDraw && r.index_buffer != nullptr) {
        r.index_buffer->Release();
        r.index_buffer = nullptr;
      }
    }
    meshes_[m].first = nullptr;
  }
  if (mesh_alloc_.position >= 0) CMemory::MemFree(&mesh_alloc_);
  mesh_alloc_.Clear();
  meshes_ = nullptr;
  mesh_count_ = 0;
}

// Replaces the mesh array and leaves its contents for MakeData to fill. A count of 0 succeeds with
// meshes_ null. mesh_count_ is not set here, so the caller updates it only after a true answer.
bool CRmd::AllocMeshStates(int count) {
  if (mesh_alloc_.position >= 0) CMemory::MemFree(&mesh_alloc_);
  mesh_alloc_.Clear();
  meshes_ = nullptr;
  if (count <= 0) return true;
  // Computed in size_t and compared with INT32_MAX because the allocator takes a signed 32-bit
  // size.
  const size_t bytes = sizeof(MeshState) * static_cast<size_t>(count);
  if (bytes > INT32_MAX || !CMemory::MemAlloc(&mesh_alloc_, static_cast<int32_t>(bytes), kMemKindGeneral, 16,
                                              0, "CRmd::AllocMeshStates")) {
    return false;
  }
  meshes_ = static_cast<MeshState*>(mesh_alloc_.block);
  return true;
}

// ----------------------------------------------------------------- build

bool CRmd::MakeData(void* data, size_t size, int matrix_capacity) {
  // Every offset, count and index the build follows is checked first; a
  // block that fails is left as it was.
  if (CheckRmdData(data, size) != nullptr) return false;
  // A refused allocation part-way leaves the model not loaded and pointing
  // into nothing of the block.
  auto fail = [this] {
    // Buffers go before the pointers are cleared, and the counts are zeroed along with their
    // tables so that no loop runs over a null table.
    ReleaseShapes();
    if (vertex_buffer_ != nullptr) vertex_buffer_->Release();
    vertex_buffer_ = nullptr;
    data_ = nullptr;
    bones_ = nullptr;
    bone_count_ = 0;
    inverse_bind_ = nullptr;
    inverse_bind_count_ = 0;
    material_count_ = 0;
    return false;
  };
  // The model keeps pointers into the block instead of a copy, and the steps below rewrite its
  // vertices and palettes. The block therefore has to stay alive and writable for as long as the
  // model is loaded.
  auto* base = static_cast<uint8_t*>(data);
  const auto* h = static_cast<const RmdHeader*>(data);
  data_ = base;
  data_size_ = size;
  flags_ = h->flags;
  palette_size_ = h->palette_size;
  box_min_ = {h->box_min[0], h->box_min[1], h->box_min[2], 0.0f};
  box_max_ = {h->box_max[0], h->box_max[1], h->box_max[2], 0.0f};
  // Only the upper corner is scaled, and the centre is worked out again from the result: a box
  // from y 0 to 2 becomes 0 to 3 with its centre at 1.5.
  const Float4 stretch{1.0f, 1.5f, 1.0f, 1.0f};
  ScaleBoundsMax(&stretch);

  mesh_data_ = reinterpret_cast<RmdMesh*>(base + h->meshes.offset);
  command_words_ = reinterpret_cast<const uint16_t*>(base + h->command_words.offset);
  palettes_ = reinterpret_cast<RmdBonePalette*>(base + h->palettes.offset);
  materials_ = reinterpret_cast<RmdMaterial*>(base + h->materials.offset);
  material_count_ = h->materials.count;
  draw_ranges_ = reinterpret_cast<const RmdDrawRange*>(base + h->draw_ranges.offset);
  indices_ = base + h->indices.offset;
  vertices_ = base + h->vertices;
  vertex_count_ = h->vertex_count;
  texture_table_ = h->texture_table != 0 ? base + h->texture_table : nullptr;

  // Without the skinned flag the bone count stays 0, so the pose and mark arrays below take no
  // room and palette words are passed over.
  if (flags_ & kRmdSkinned) {
    inverse_bind_ = h->inverse_bind.offset != 0
                        ? reinterpret_cast<const Matrix44*>(base + h->inverse_bind.offset)
                        : nullptr;
    // The count is taken only when the table exists, so a null pointer always goes with a count of
    // 0; the bones below follow the same rule.
    inverse_bind_count_ = inverse_bind_ != nullptr ? static_cast<int>(h->inverse_bind.count) : 0;
    bones_ = h->bones.offset != 0 ? reinterpret_cast<RmdBone*>(base + h->bones.offset) : nullptr;
    bone_count_ = bones_ != nullptr ? static_cast<int>(h->bones.count) : 0;
  } else {
    inverse_bind_ = nullptr;
    inverse_bind_count_ = 0;
    bones_ = nullptr;
    bone_count_ = 0;
  }
  skin_matrices_ = bone_matrices_ = nullptr;

  // Clears what an earlier build left. This has to happen while the old shape_data_ is still
  // allocated, since the old index buffers are found through its records.
  ReleaseShapes();
  // Sets stride_, which both conversions and the vertex buffer size depend on, so it comes before
  // them.
  BuildVertexElements();
  // A compact block already stores whole vertices one after another; the other kind stores one
  // stream per attribute and has to be woven together. Both paths leave converted values in the
  // block, so it is no longer in its file form afterwards and should not be built from again.
  if (flags_ & kRmdCompact) {
    ConvertCompactVertices();
  } else if (!InterleaveVertices()) {
    return fail();
  }

  const int mesh_count = static_cast<int>(h->meshes.count);
  if (!AllocMeshStates(mesh_count)) return fail();
  mesh_count_ = mesh_count;
  // The command counts of the meshes are added up because their records sit back to back in one
  // array.
  size_t total = 0;
  for (int m = 0; m < mesh_count; ++m) total += static_cast<size_t>(mesh_data_[m].command_count);

  if (vertex_buffer_ != nullptr) vertex_buffer_->Release();
  vertex_buffer_ = nullptr;
  // The result is not needed here: without a vertex buffer the model still builds, BeginMaterial
  // keeps draw_ready_ at 0, and RestoreDeviceResources tries again.
  CreateVertexBuffer();

  if (matrix_capacity < 1) matrix_capacity = 1;  // the draw reads world matrix 0
  if (shape_data_.position >= 0) CMemory::MemFree(&shape_data_);
  shape_data_.Clear();
  // Lays out one allocation as records, world matrices on a 16-byte boundary, one pose pointer per
  // bone, then one mark byte per bone. With 104 bytes of records, 2 matrices of 64 bytes, 3 bones
  // and 8-byte pointers, the matrices start at 112, the poses at 240 and the marks at 264, and 283
  // bytes are asked for.
  const size_t records = sizeof(ShapeCommand) * total;
  const size_t matrices_at = RoundUp16(records);
  const size_t poses_at = matrices_at + sizeof(Matrix44) * static_cast<size_t>(matrix_capacity);
  const size_t marks_at = poses_at + sizeof(Matrix44*) * static_cast<size_t>(bone_count_);
  const size_t bytes = marks_at + static_cast<size_t>(bone_count_) + 16;
  if (bytes > INT32_MAX || !CMemory::MemAlloc(&shape_data_, static_cast<int32_t>(bytes), kMemKindGeneral, 16,
                                              0, "CRmd::MakeData Create ShapeDataBuffer")) {
    return fail();
  }
  auto* shape = static_cast<uint8_t*>(shape_data_.block);
  auto* record = reinterpret_cast<ShapeCommand*>(shape);
  const bool skinned = (flags_ & kRmdSkinned) != 0;
  for (int m = 0; m < mesh_count; ++m) {
    const RmdMesh& src = mesh_data_[m];
    MeshState& state = meshes_[m];
    state.command_count = src.command_count;
    state.cull_mode = (src.mesh_flags & 1u) ? 1 : 0;
    std::memcpy(state.box_min, src.box_min, sizeof state.box_min);
    std::memcpy(state.box_max, src.box_max, sizeof state.box_max);
    state.first = record;
    // Each record of the mesh starts as an end record, which RunMeshCommands ignores, because the
    // loop below can fill fewer than command_count of them.
    for (int i = 0; i < src.command_count; ++i) {
      record[i] = ShapeCommand{};
      record[i].kind = kRmdCmdEnd;
    }
    ShapeCommand* r = record;
    // The top four bits of a word are its kind and the low twelve its argument, so 0x2005 is kind
    // 2 with argument 5. The loop stops only at an end word and does not compare r with
    // command_count, so it depends on the check made at the top of the build.
    for (uint32_t w = src.first_word;; ++w) {
      const int kind = command_words_[w] >> 12;
      const int arg = command_words_[w] & 0xFFF;
      if (kind == kRmdCmdEnd) break;
      // This skips the ++r below, so an unskinned model gets no gap for the palette word; an
      // unknown kind, by contrast, does use up an empty record.
      if (kind == kRmdCmdPalette && !skinned) continue;
      switch (kind) {
        case kRmdCmdMaterial:
          r->kind = kRmdCmdMaterial;
          r->material = &materials_[arg];
          // A negative id means no shader matched the key; BindMaterialShaders then leaves main
          // null and the material is not drawn.
          r->shader_id = FindShaderIdByKey(r->material->shader_code);
          // The matrix capacity doubles as the shader variant number, so the capacity chosen at
          // build time decides which variant each material gets.
          BindMaterialShaders(r, matrix_capacity);
          break;
        case kRmdCmdDraw:
          // CreateRangeBuffer sets the record's kind itself, and reads the range, so the range has
          // to be set first.
          r->range = &draw_ranges_[arg];
          CreateRangeBuffer(r);
          break;
        case kRmdCmdPalette: {
          r->kind = kRmdCmdPalette;
          RmdBonePalette* palette = &palettes_[arg];
          r->palette = palette;
          // Entries past the palette's own count are overwritten in the block so they do not keep
          // whatever it held there. With a count of 3 and palette_size_ 8, entries 3 to 7 become
          // -1.
          for (int j = palette->count; j < palette_size_; ++j) palette->bones[j] = -1;
          break;
        }
        case kRmdCmdNumber:
          r->kind = kRmdCmdNumber;
          r->number = arg;
          break;
        default:
          break;  // the record stays empty
      }
      ++r;
    }
    // Steps by the full command count, not by the records filled, so each mesh owns the slice that
    // was counted for it in total.
    record += src.command_count;
  }
  world_matrices_ = reinterpret_cast<Matrix44*>(shape + matrices_at);
  matrix_capacity_ = matrix_capacity;
  matrix_count_ = 1;
  // Every slot up to the capacity becomes identity, so a draw or GetWorldMatrix before the first
  // SetWorldMatrices reads a usable matrix.
  for (int i = 0; i < matrix_capacity; ++i) SetIdentityMatrix(&world_matrices_[i]);
  bone_poses_ = reinterpret_cast<const Matrix44**>(shape + poses_at);
  override_marks_ = shape + marks_at;
  std::memset(override_marks_, 0, static_cast<size_t>(bone_count_));
  SetIdentityMatrix(&view_matrix_);
  SetIdentityMatrix(&projection_matrix_);
  BindPose(nullptr, 0, nullptr);
  return true;
}

// Gives each attribute present the running offset and then adds its size to the stride. Attributes
// present with sizes 12, 4 and 4 get offsets 0, 12 and 16, and the stride is 20. Absent ones have
// size 0 and take neither an element nor room.
void CRmd::BuildVertexElements() {
  element_count_ = 0;
  stride_ = 0;
  for (int a = 0; a < kRmdAttrCount; ++a) {
    const uint32_t size = RmdAttributeSize(flags_, a);
    if (size == 0) continue;
    const AttributeDesc d = DescOf(flags_, a);
    elements_[element_count_++] = {
        0, static_cast<uint16_t>(stride_), d.type, d.count, d.usage, d.usage_index};
    stride_ += static_cast<int>(size);
  }
  vertex_declaration_ = FindVertexDeclaration(elements_, element_count_);
}

// Steps through each vertex attribute by attribute, since where the colour and texture coordinates
// lie depends on which attributes the flags switch on. It ends each vertex exactly stride_ bytes
// on.
void CRmd::ConvertCompactVertices() {
  for (uint32_t v = 0; v < vertex_count_; ++v) {
    uint8_t* p = vertices_ + static_cast<size_t>(v) * static_cast<size_t>(stride_);
    for (int a = 0; a < kRmdAttrCount; ++a) {
      const uint32_t size = RmdAttributeSize(flags_, a);
      if (size == 0) continue;
      if (a == kRmdAttrColour) SwapColour(p);
      if (IsTexCoord(a)) ConvertTexCoord(p);
      p += size;
    }
  }
}

bool CRmd::InterleaveVertices() {
  // The temporary comes first, so a refused allocation leaves the data
  // unconverted.
  const size_t total = static_cast<size_t>(vertex_count_) * static_cast<size_t>(stride_);
  MemAllocInfo temp;
  if (total > INT32_MAX || !CMemory::MemAlloc(&temp, static_cast<int32_t>(total), kMemKindGeneral, 16, 0,
                                              "CRmd::InterleaveVertices")) {
    return false;
  }
  // Finds where each stream starts. The streams lie in kRmdPlanarOrder, not in attribute order,
  // and each is padded to 16 bytes: 5 vertices of 12 bytes take 60, so the next stream starts at
  // 64.
  uint8_t* stream[kRmdAttrCount] = {};
  size_t at = 0;
  for (int k = 0; k < kRmdAttrCount; ++k) {
    const int a = kRmdPlanarOrder[k];
    const size_t bytes = static_cast<size_t>(vertex_count_) * RmdAttributeSize(flags_, a);
    stream[a] = vertices_ + at;
    at += RoundUp16(bytes);
    // The test for bytes matters: an absent attribute has the same start as the next stream, and
    // without it that stream's values would be converted as if they were its own.
    for (uint32_t v = 0; bytes != 0 && v < vertex_count_; ++v) {
      if (IsTexCoord(a)) ConvertTexCoord(stream[a] + 4 * static_cast<size_t>(v));
      if (a == kRmdAttrColour) SwapColour(stream[a] + 4 * static_cast<size_t>(v));
    }
  }
  // Writes the attributes in index order, the order in which BuildVertexElements gave out offsets,
  // so the two loops have to change together.
  auto* out = static_cast<uint8_t*>(temp.block);
  for (uint32_t v = 0; v < vertex_count_; ++v) {
    for (int a = 0; a < kRmdAttrCount; ++a) {
      const uint32_t size = RmdAttributeSize(flags_, a);
      if (size == 0) continue;
      std::memcpy(out, stream[a] + static_cast<size_t>(v) * size, size);
      out += size;
    }
  }
  // The woven vertices fit where the streams were, since those took at least as many bytes with
  // their padding. An empty model skips the copy.
  if (total != 0) std::memcpy(vertices_, temp.block, total);
  CMemory::MemFree(&temp);
  return true;
}

// Copies the converted vertices to the device. Failure leaves vertex_buffer_ as it was, while
// success overwrites it without releasing an old one, so callers make sure it is null first.
bool CRmd::CreateVertexBuffer() {
  qv::gfx::Device* device = GetDevice();
  const size_t bytes = static_cast<size_t>(stride_) * vertex_count_;
  if (device == nullptr || bytes == 0 || bytes > UINT32_MAX) return false;
  qv::gfx::VertexBuffer* vb = nullptr;
  if (!qv::gfx::Succeeded(device->CreateVertexBuffer(static_cast<uint32_t>(bytes), qv::gfx::kUsageWriteOnly,
                                                     qv::gfx::MemoryPool::kManaged, &vb))) {
    return false;
  }
  void* p = nullptr;
  if (qv::gfx::Succeeded(vb->Lock(0, static_cast<uint32_t>(bytes), &p, qv::gfx::kLockDiscard)) &&
      p != nullptr) {
    std::memcpy(p, vertices_, bytes);
    vb->Unlock();
  }
  vertex_buffer_ = vb;
  return true;
}

// Finds the range's lowest and highest index and copies its indices to a buffer of its own. The
// kind is set before anything can fail, so a record without a buffer is still a draw record and
// RestoreDeviceResources can find it.
void CRmd::CreateRangeBuffer(ShapeCommand* record) {
  record->kind = kRmdCmdDraw;
  const bool index32 = (flags_ & kRmdIndex32) != 0;
  const uint32_t tris = RangeTriangles(record);
  const size_t n = static_cast<size_t>(tris) * 3;
  // Ranges count in triangles: first = 10 is index 30, which is byte 60 with 16-bit indices and
  // byte 120 with 32-bit ones.
  const size_t first = static_cast<size_t>(record->range->first) * 3;
  const size_t width = index32 ? 4 : 2;
  // Start values that the first index replaces: indices 7, 9, 8 leave 7 and 9. An empty range
  // keeps lowest above highest.
  uint32_t lowest = 0x7FFFFFFF, highest = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t index;
    if (index32) {
      std::memcpy(&index, indices_ + (first + i) * 4, 4);
    } else {
      uint16_t v;
      std::memcpy(&v, indices_ + (first + i) * 2, 2);
      index = v;
    }
    if (index < lowest) lowest = index;
    if (index > highest) highest = index;
  }
  // Stored before the device is asked for, so the limits are right even when no buffer can be made
  // yet.
  record->lowest = lowest;
  record->highest = highest;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr || n == 0 || n * width > UINT32_MAX) return;
  qv::gfx::IndexBuffer* ib = nullptr;
  const uint32_t bytes = static_cast<uint32_t>(n * width);
  if (!qv::gfx::Succeeded(
          device->CreateIndexBuffer(bytes, qv::gfx::kUsageWriteOnly,
                                    index32 ? qv::gfx::IndexFormat::kIndex32 : qv::gfx::IndexFormat::kIndex16,
                                    qv::gfx::MemoryPool::kManaged, &ib))) {
    return;
  }
  void* p = nullptr;
  if (qv::gfx::Succeeded(ib->Lock(0, bytes, &p, 0)) && p != nullptr) {
    // The indices are copied unchanged and still count from the start of the whole vertex buffer,
    // which is why SubmitRange draws with a base vertex of 0.
    std::memcpy(p, indices_ + first * width, bytes);
    ib->Unlock();
  }
  record->index_buffer = ib;
}

// Picks from the model's elements those this material's shader reads, and builds a bit set that
// tells the same. With normals, a texture in binding 0 and skinning, the bits are 1 | 2 | 4 |
// 0x800 = 0x807. The elements keep their offsets from the full vertex, so the one vertex buffer
// serves every material.
int CRmd::MaterialElements(const RmdMaterial* material, VertexElementDesc* out, uint32_t* flags) const {
  int n = 0;
  // An element the vertex format does not have is left out without a word, so the count returned
  // can be lower than the number of calls.
  auto add = [&](uint32_t usage, uint16_t index) {
    for (int i = 0; i < element_count_; ++i) {
      if (elements_[i].usage == usage && elements_[i].usage_index == index) {
        out[n++] = elements_[i];
        return;
      }
    }
  };
  uint32_t f = 1;
  add(kUsagePosition, 0);
  if (flags_ & kRmdNormal) {
    add(kUsageNormal, 0);
    f |= 2;
  }
  const uint32_t tex_flag[3] = {4, 8, 0x10};
  // The position of a binding in the list, not its slot or stage, chooses the texture coordinate
  // set; a slot of -1 means the binding is unused.
  for (uint16_t b = 0; b < 3; ++b) {
    if (material->bindings[b].slot != -1) {
      add(kUsageTexCoord, b);
      f |= tex_flag[b];
    }
  }
  if (flags_ & kRmdColour) {
    add(kUsageColour, 0);
    f |= 0x20;
  }
  if (flags_ & kRmdSkinned) {
    add(kUsageBlendWeight, 0);
    add(kUsageBlendIndices, 0);
    f |= 0x800;
  }
  *flags = f;
  return n;
}

// Looks up the shader variant for the record's elements and leaves the outline and alternative
// shaders null.
void CRmd::BindMaterialShaders(ShapeCommand* record, int variant) {
  VertexElementDesc elements[kMaxElements];
  const int n = MaterialElements(record->material, elements, &record->attribute_flags);
  int id = record->shader_id;
  if (id < 0) {
    record->main = nullptr;
    return;
  }
  // In mode 1 some ids are swapped for another set: 0 to 7 become 72 to 79, so 3 gives 75, while 8
  // and 56 give 80, 9 and 57 give 81, and 10 and 58 give 82. Other ids pass unchanged. The mode is
  // read while building, so it has to be set before.
  if (mode_ == 1) {
    if (id >= 0 && id <= 7) {
      id += 72;
    } else if (id == 8 || id == 56) {
      id = 80;
    } else if (id == 9 || id == 57) {
      id = 81;
    } else if (id == 10 || id == 58) {
      id = 82;
    }
  }
  record->main = record->outline = record->alt_main = record->alt_outline = nullptr;
  record->main = FindShaderVariant(id, elements, n, variant);
}

// Drops the device buffers but keeps the records and the block, from which RestoreDeviceResources
// rebuilds them. Until then draws are skipped, because BeginMaterial finds no vertex buffer.
int CRmd::ReleaseDeviceResources() {
  if (!IsLoaded()) return -1;
  if (vertex_buffer_ != nullptr) vertex_buffer_->Release();
  vertex_buffer_ = nullptr;
  ForEachRecord([](int, ShapeCommand* r) {
    if (r->kind == kRmdCmdDraw && r->index_buffer != nullptr) {
      r->index_buffer->Release();
      r->index_buffer = nullptr;
    }
  });
  return 0;
}

// Makes only the buffers that are absent, so calling it twice is harmless. It reads the vertices
// in their converted form, so nothing is converted again.
int CRmd::RestoreDeviceResources() {
  if (!IsLoaded()) return -1;
  if (vertex_buffer_ == nullptr) CreateVertexBuffer();
  ForEachRecord([this](int, ShapeCommand* r) {
    if (r->kind == kRmdCmdDraw && r->index_buffer == nullptr) CreateRangeBuffer(r);
  });
  return 0;
}

// ----------------------------------------------------------------- loads

int CRmd::MakeFromMemory(void* data, size_t size, int, int matrix_capacity) {
  // Ownership is not taken here: the caller frees the block, and only after the model has been
  // released.
  if (!MakeData(data, size, matrix_capacity)) return -1;
  load_state_ = kLoadBuilt;
  return 0;
}

int CRmd::MakeFromCopy(const void* source, size_t size, int, int matrix_capacity) {
  if (source == nullptr || size == 0 || size > INT32_MAX) return -1;
  if (data_alloc_.position >= 0) CMemory::MemFree(&data_alloc_);
  data_alloc_.Clear();
  // Ownership is claimed only once the build has succeeded; up to that point a failure frees the
  // copy here, and Release must not free it too.
  owns_data_ = false;
  if (!CMemory::MemAlloc(&data_alloc_, static_cast<int32_t>(size), kMemKindModel, 16, 0,
                         "CRmd::MakeFromCopy")) {
    return -1;
  }
  std::memcpy(data_alloc_.block, source, size);
  if (!MakeData(data_alloc_.block, size, matrix_capacity)) {
    CMemory::MemFree(&data_alloc_);
    data_alloc_.Clear();
    return -1;
  }
  owns_data_ = true;
  load_state_ = kLoadBuilt;
  return 0;
}

// Called again and again until load_state_ is kLoadBuilt or the answer is -1. An answer of 0
// covers both a read still running and a finished build. The path counts only on the call that
// opens the file, the matrix capacity only on the call that finishes the read. Once built, a
// further call answers -1.
int CRmd::Load(const char* path, int matrix_capacity) {
  switch (load_state_) {
    case kLoadIdle:
      load_state_ = kLoadOpen;
      [[fallthrough]];
    case kLoadOpen: {
      if (path == nullptr) {
        load_state_ = kLoadIdle;
        return -1;
      }
      // A long path is cut to fit file_name_, but the file is opened with the whole path.
      std::snprintf(file_name_, sizeof file_name_, "%s", path);
      file_slot_ = CFileIO::OpenRead(path);
      if (file_slot_ < 0) {
        load_state_ = kLoadIdle;
        return -1;
      }
      load_state_ = kLoadReading;
      const int32_t size = CFileIO::GetSize(file_slot_);
      if (size <= 0) {
        // The slot is closed and set to -1 before Release, which would otherwise close it a second
        // time. Release also sets the state back to idle, so the next call starts from the
        // beginning.
        CFileIO::Close(file_slot_);
        file_slot_ = -1;
        Release();
        return -1;
      }
      if (data_alloc_.position >= 0) CMemory::MemFree(&data_alloc_);
      data_alloc_.Clear();
      if (!CMemory::MemAlloc(&data_alloc_, size, kMemKindModel, 16, 0, "CRmd::Load")) {
        CFileIO::Close(file_slot_);
        file_slot_ = -1;
        Release();
        return -1;
      }
      data_size_ = static_cast<size_t>(size);
      owns_data_ = true;  // freed by Release on any failure below
      [[fallthrough]];
    }
    case kLoadReading: {
      const int r = CFileIO::ReadEx(file_slot_, data_alloc_.block);
      // 0 means the read is not finished; the state stays at kLoadReading and the next call comes
      // straight back here. A negative result is a failed read, and a positive one lets the build
      // begin.
      if (r == 0) return 0;
      CFileIO::Close(file_slot_);
      file_slot_ = -1;
      if (r < 0 || !MakeData(data_alloc_.block, data_size_, matrix_capacity)) {
        Release();
        return -1;
      }
      load_state_ = kLoadBuilt;
      return 0;
    }
    default:
      return -1;
  }
}

// -------------------------------------------------------------- textures

int CRmd::SetTextures(const CTexture* object) {
  if (object == nullptr) return 0;
  // Slots past the object's count end up null. The object's full count is returned even when it is
  // larger than the number of slots; a null object changes nothing.
  std::memset(textures_, 0, sizeof textures_);
  const int count = object->GetCount();
  for (int i = 0; i < count && i < kRmdTextureSlots; ++i) textures_[i] = object->GetTexture(i);
  return count;
}

// An override wins over the normal texture of its slot in SetStageTexture. Passing a null object
// does not remove one; ClearOverrideTextures removes them together.
void CRmd::SetOverrideTexture(int slot, const CTexture* object, int index) {
  if (object == nullptr || slot < 0 || slot >= kRmdTextureSlots || index < 0 || index >= object->GetCount())
    return;
  overrides_[slot] = object->GetTexture(index);
}

int CRmd::ClearOverrideTextures() {
  std::memset(overrides_, 0, sizeof overrides_);
  return 0;
}

// Only the pointer is kept, and Release drops it without releasing the texture. Null empties the
// slot.
void CRmd::SetTexture(TextureRecord* texture, int slot) {
  if (slot >= 0 && slot < kRmdTextureSlots) textures_[slot] = texture;
}

TextureRecord* CRmd::GetTexture(int slot) const {
  return slot >= 0 && slot < kRmdTextureSlots ? textures_[slot] : nullptr;
}

// Takes the first matching binding in record order. It answers from the normal textures and does
// not look at overrides, so it can differ from what SetStageTexture binds.
TextureRecord* CRmd::FindStageTexture(int mesh, int stage) const {
  if (mesh < 0 || mesh >= mesh_count_) return nullptr;
  const MeshState& m = meshes_[mesh];
  for (int i = 0; i < m.command_count; ++i) {
    const ShapeCommand& r = m.first[i];
    if (r.kind != kRmdCmdMaterial) continue;
    for (uint32_t b = 0; b < r.material->binding_count; ++b) {
      const RmdTextureBinding& binding = r.material->bindings[b];
      if (SlotHasTexture(binding.slot) && binding.stage == static_cast<uint32_t>(stage)) {
        return textures_[binding.slot];
      }
    }
  }
  return nullptr;
}

void CRmd::SetStageTexture(int stage, int slot) {
  if (slot < 0 || slot >= kRmdTextureSlots) return;
  TextureRecord* t = overrides_[slot] != nullptr ? overrides_[slot] : textures_[slot];
  // With neither an override nor a texture, the stage keeps whatever was bound to it before.
  if (t == nullptr) return;
  BindTextureRecord(stage, t);
}

// ---------------------------------------------------------- cull and view

void CRmd::SetAllMeshCull(int mode) {
  for (int m = 0; m < mesh_count_; ++m) SetMeshCull(m, mode);
}

void CRmd::SetMeshCull(int mesh, int mode) {
  if (mesh >= 0 && mesh < mesh_count_ && mode >= 0 && mode <= 2)
    meshes_[mesh].cull_mode = static_cast<uint16_t>(mode);
}

void CRmd::SetCullOverride(int mode) {
  // The render-state cache takes cull indices 0..2 only.
  if (mode >= -1 && mode <= 2) cull_override_ = mode;
}

int CRmd::GetMeshCull(int mesh) const {
  // 3 is outside the modes 0 to 2 that SetMeshCull accepts, so it can be told apart from a real
  // answer.
  if (mesh < 0 || mesh >= mesh_count_) return 3;
  return meshes_[mesh].cull_mode;
}

void CRmd::SetTransforms(const Matrix44* local, const Matrix44* worlds, const Matrix44* view,
                         const Matrix44* projection, int count) {
  // Each setter ignores a null pointer, so a caller can pass null for a matrix that is to stay as
  // it is.
  SetLocalMatrix(local);
  SetWorldMatrices(worlds, count);
  SetViewMatrix(view);
  SetProjectionMatrix(projection);
}

void CRmd::SetLocalMatrix(const Matrix44* local) {
  if (local != nullptr) local_matrix_ = *local;
}

void CRmd::SetWorldMatrices(const Matrix44* worlds, int count) {
  // Too many matrices are refused as a whole, not cut to the capacity, and the old ones stay. The
  // capacity is fixed when the model is built.
  if (worlds == nullptr || count < 0 || count > matrix_capacity_ || world_matrices_ == nullptr) return;
  matrix_count_ = count;
  std::memcpy(world_matrices_, worlds, sizeof(Matrix44) * static_cast<size_t>(count));
}

void CRmd::SetViewMatrix(const Matrix44* view) {
  if (view != nullptr) view_matrix_ = *view;
}

void CRmd::SetProjectionMatrix(const Matrix44* projection) {
  if (projection != nullptr) projection_matrix_ = *projection;
}

void CRmd::GetWorldMatrix(Matrix44* out, int index) const {
  // Tests against the capacity, not matrix_count_, so a slot that was not set lately can be read.
  // Otherwise out is left unwritten, and the caller should give it a value beforehand.
  if (world_matrices_ != nullptr && index >= 0 && index < matrix_capacity_) *out = world_matrices_[index];
}

void CRmd::UpdateViewProjection() {
  // The product is kept up to date in mode 2 only; in other modes view_projection_ stays as it
  // was.
  if (mode_ == 2) MultiplyMatrices(&view_projection_, &view_matrix_, &projection_matrix_);
}

// Tests against world matrix 0 alone. Without a camera or matrices the answer is true, so culling
// can only take away what is known to be out of view.
bool CRmd::IsBoxVisible(const float box_min[3], const float box_max[3], const Float4* centre) {
  if (cull_camera_ == nullptr || world_matrices_ == nullptr) return true;
  const Float4 c{centre->x, centre->y, centre->z, 1.0f};
  // The box size stands where the half extents go, so the tested box is
  // twice the given one: generous, never too tight.
  const Float4 size{box_max[0] - box_min[0], box_max[1] - box_min[1], box_max[2] - box_min[2], 1.0f};
  return cull_camera_->CullBox(&world_matrices_[0], &c, &size, 0) == 0;
}

bool CRmd::IsVisible() {
  // Culling of the whole model applies in modes 2 to 5, while IsMeshVisible culls single meshes in
  // mode 2 alone. Elsewhere both answer true.
  if (mode_ < 2 || mode_ > 5) return true;
  const float lo[3] = {box_min_.x, box_min_.y, box_min_.z};
  const float hi[3] = {box_max_.x, box_max_.y, box_max_.z};
  return IsBoxVisible(lo, hi, &box_centre_);
}

bool CRmd::IsMeshVisible(int mesh) {
  if (mode_ != 2 || mesh < 0 || mesh >= mesh_count_ || cull_camera_ == nullptr) return true;
  Float4 centre;
  GetMeshCentre(&centre, mesh);
  return IsBoxVisible(meshes_[mesh].box_min, meshes_[mesh].box_max, &centre);
}

// A negative mesh asks for the box of the whole model. The scale widens the half extents and
// leaves the centre: a side from 0 to 4 has centre 2 and half 2, and a scale of 1.5 makes the half
// 3. On false, neither output is written.
bool CRmd::GetMeshBounds(int mesh, Float4* centre, Float4* half, const Float4* scale) const {
  if (mesh >= mesh_count_) return false;
  float lo[3], hi[3];
  if (mesh < 0) {
    lo[0] = box_min_.x, lo[1] = box_min_.y, lo[2] = box_min_.z;
    hi[0] = box_max_.x, hi[1] = box_max_.y, hi[2] = box_max_.z;
  } else {
    std::memcpy(lo, meshes_[mesh].box_min, sizeof lo);
    std::memcpy(hi, meshes_[mesh].box_max, sizeof hi);
  }
  *centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, 1.0f};
  *half = {(hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, 1.0f};
  if (scale != nullptr) {
    half->x *= scale->x;
    half->y *= scale->y;
    half->z *= scale->z;
    half->w *= scale->w;
  }
  return true;
}

// A CullBox answer of 0 counts as in view. The box passes if it is in view 0, or in view 1 when
// the camera has at least one history view.
bool CRmd::TestBounds(CCamera* camera, const Matrix44* world, const Float4* centre, const Float4* half) {
  if (camera == nullptr || world == nullptr) return true;
  if (camera->CullBox(world, centre, half, 0) == 0) return true;
  return camera->view_history() >= 1 && camera->CullBox(world, centre, half, 1) == 0;
}

// An unknown mesh or no camera counts as in view, but no world matrix counts as out of view. A
// negative mesh tests the whole model's box.
bool CRmd::IsMeshInView(int mesh, CCamera* camera, const Matrix44* world, const Float4* scale) {
  if (mesh >= mesh_count_ || camera == nullptr) return true;
  if (world == nullptr) return false;
  Float4 centre, half;
  if (!GetMeshBounds(mesh, &centre, &half, scale)) return true;
  return TestBounds(camera, world, &centre, &half);
}

void CRmd::GetMeshCentre(Float4* out, int mesh) const {
  if (mesh < 0 || mesh >= mesh_count_) return;
  const MeshState& m = meshes_[mesh];
  *out = {(m.box_min[0] + m.box_max[0]) * 0.5f, (m.box_min[1] + m.box_max[1]) * 0.5f,
          (m.box_min[2] + m.box_max[2]) * 0.5f, 1.0f};
}

// Multiplies the stored corner, so repeated calls add up: 1.5 twice gives 2.25. The centre is
// recomputed to stay in step with the corners.
void CRmd::ScaleBoundsMax(const Float4* scale) {
  box_max_.x *= scale->x;
  box_max_.y *= scale->y;
  box_max_.z *= scale->z;
  box_centre_ = {(box_min_.x + box_max_.x) * 0.5f, (box_min_.y + box_max_.y) * 0.5f,
                 (box_min_.z + box_max_.z) * 0.5f, 0.0f};
}

// --------------------------------------------------------------- drawing

int CRmd::BeginDraw() {
  // Depth state is set once for the model; DrawMesh sets none itself, so this call goes before the
  // meshes.
  if (!IsLoaded()) return -1;
  SetZFunc(3);
  SetZWrite(true);
  return 1;
}

int CRmd::EndDraw() {
  if (!IsLoaded()) return -1;
  ApplyStencil();
  return 1;
}

// Also tests the alpha of the current model colour, which is shared state and not part of the
// mesh: at 0 or below, both draw paths skip the mesh.
bool CRmd::IsMeshDrawable(int mesh) const {
  if (!IsLoaded() || mesh < 0 || mesh >= mesh_count_) return false;
  Float4 colour;
  GetModelColour(&colour);
  return colour.w > 0.0f;
}

int CRmd::DrawMesh(int mesh) {
  if (!IsMeshDrawable(mesh)) return -1;
  const int own = meshes_[mesh].cull_mode;
  // An override of 0 or more wins, even over a mesh's own mode; with an override of 2, a mesh of
  // mode 1 is drawn with 2. Without one, the mesh's 1 or 2 is used and anything else becomes 0.
  SetCullMode(cull_override_ >= 0 ? cull_override_ : (own == 1 || own == 2 ? own : 0));
  RunMeshCommands(mesh, false);
  return 1;
}

int CRmd::DrawAll() {
  // Meshes that refuse to draw are passed over, and the answer is 1 regardless.
  for (int m = 0; m < mesh_count_; ++m) DrawMesh(m);
  return 1;
}

// Unlike DrawMesh, this path culls the mesh against the camera, sets the fog and does not look at
// cull_override_.
int CRmd::DrawMeshForInstance(int mesh) {
  if (!IsMeshDrawable(mesh)) return -1;
  if (!IsMeshVisible(mesh)) return -1;
  SetFog();
  const int own = meshes_[mesh].cull_mode;
  SetCullMode(own == 1 || own == 2 ? own : 0);
  RunMeshCommands(mesh, true);
  return 1;
}

// Runs a mesh's records in order; the instance path binds materials with
// its opacity and material-animation offsets.
void CRmd::RunMeshCommands(int mesh, bool for_instance) {
  // Stops a draw record that comes before the mesh's first material from using the state left by
  // the mesh drawn earlier.
  draw_ready_ = 0;
  MeshState& m = meshes_[mesh];
  for (int i = 0; i < m.command_count; ++i) {
    ShapeCommand* r = &m.first[i];
    switch (r->kind) {
      case kRmdCmdMaterial:
        if (for_instance) {
          SetMaterialForInstance(r);
        } else {
          SetMaterial(r);
        }
        break;
      case kRmdCmdDraw:
        DrawRange(r);
        break;
      case kRmdCmdPalette:
        SetBonePalette(r, 0);
        break;
      // Number records, and the end records that fill up the slice, have nothing to draw.
      default:
        break;
    }
  }
  SetShaderPass(0);
}

int CRmd::DrawAllForInstance() {
  for (int m = 0; m < mesh_count_; ++m) DrawMeshForInstance(m);
  return 1;
}

void CRmd::SetMaterial(ShapeCommand* record) {
  current_shader_ = record->main;
  const RmdMaterial* mat = record->material;
  // Bounded by both the material's count and the size of the array, since u_phase and v_phase are
  // indexed alongside the bindings.
  for (uint32_t i = 0; i < mat->binding_count && i < kRmdMaxBindings; ++i) {
    const RmdTextureBinding& b = mat->bindings[i];
    if (!SlotHasTexture(b.slot)) continue;
    SetStageTexture(static_cast<int>(b.stage), b.slot);
    // The scroll is divided by 255 and multiplied by the record's phase: scroll_u 51 with a phase
    // of 1 gives 0.2. The vector goes by binding index, while the texture goes by stage.
    const Float4 v{b.const_a, b.const_b, b.scroll_u / 255.0f * record->u_phase[i],
                   b.scroll_v / 255.0f * record->v_phase[i]};
    SetTextureVector(&v, static_cast<int>(i));
  }
  BeginMaterial(record);
}

bool CRmd::SetMaterialForInstance(ShapeCommand* record) {
  // The alternative shader is used only when draw_flag_ is 1 and the record has one; otherwise the
  // main shader stays in use.
  current_shader_ = draw_flag_ == 1 && record->alt_main != nullptr ? record->alt_main : record->main;
  if (current_shader_ == nullptr) return false;
  const RmdMaterial* mat = record->material;
  Float4 colour;
  GetModelColour(&colour);
  if (mat->alpha <= 0.0f) return false;
  // Only the alpha comes from the material; the colour's other parts stay as the caller set them.
  colour.w = mat->alpha;
  SetModelColour(&colour);
  SetMaterialShininess(mat->shininess1);
  for (uint32_t i = 0; i < mat->binding_count && i < kRmdMaxBindings; ++i) {
    const RmdTextureBinding& b = mat->bindings[i];
    if (!SlotHasTexture(b.slot)) continue;
    // Stage 4 is bound as a vertex texture too, in addition to the ordinary binding below, and
    // from the normal textures without overrides.
    if (b.stage == 4) BindVertexTextureRecord(4, textures_[b.slot]);
    SetStageTexture(static_cast<int>(b.stage), b.slot);
    // Another scale than in SetMaterial, and without the phase: a scroll_u of 16384 gives about
    // 0.5.
    const Float4 v{b.const_a, b.const_b, b.scroll_u * 0.00003051f, b.scroll_v * 0.00003051f};
    SetTextureVector(&v, static_cast<int>(i));
  }
  BeginMaterial(record);
  return true;
}

bool CRmd::PrepareMaterialDraw(ShapeCommand* record, Matrix44* world) {
  // Cleared before the first return, so after a material without a shader the draw records that
  // follow are skipped.
  draw_ready_ = 0;
  if (current_shader_ == nullptr) return false;
  // Instanced worlds are applied per instance, not here.
  if (matrix_capacity_ > 1 || world_matrices_ == nullptr) {
    SetIdentityMatrix(world);
  } else {
    *world = world_matrices_[0];
  }
  // The shader's control gets the material here, ahead of the constant upload that DrawRange does.
  if (CShaderInCtrl* control = GetCurrentShaderControl()) {
    const ShaderDrawItem item{record->shader_id, record->material};
    control->PrepareDraw(&item);
  }
  return true;
}

// These parameters are shared by the whole scene and are overwritten by the next material.
// local_matrix_ takes no part in them.
void CRmd::SetSceneMatrices(const Matrix44& world) const {
  SceneParams& scene = GetSceneParams();
  scene.world = world;
  scene.view = view_matrix_;
  scene.projection = projection_matrix_;
}

void CRmd::BeginMaterial(ShapeCommand* record) {
  Matrix44 world;
  if (!PrepareMaterialDraw(record, &world)) return;
  SetSceneMatrices(world);
  // Without a vertex buffer draw_ready_ stays 0, which turns the following draw records into
  // no-ops.
  if (vertex_buffer_ == nullptr) return;
  draw_ready_ = 1;
  // The vertex stream is bound here only for a model with a single world matrix; with a larger
  // capacity this function leaves it unbound.
  if (matrix_capacity_ <= 1) {
    if (qv::gfx::Device* device = GetDevice()) {
      device->SetStreamSource(0, vertex_buffer_, 0, static_cast<uint32_t>(stride_));
    }
  }
}

void CRmd::DrawRange(ShapeCommand* record) {
  if (!draw_ready_) return;
  const uint32_t tris = RangeTriangles(record);
  if (tris == 0 || record->index_buffer == nullptr) return;
  // Constants go up for each range and not once per material, because a palette record can stand
  // between two ranges of the same material.
  if (CShaderInCtrl* control = GetCurrentShaderControl())
    control->UploadConstants(current_shader_, draw_pass_);
  if (vertex_declaration_ != -1) ApplyShaderVariant(nullptr, vertex_declaration_);
  SubmitRange(record, tris);
}

// With 16-bit indices only the low half of the count is used, so 0x00010003 means 3 triangles.
// Building the buffer and drawing both ask here, which keeps the buffer's size and the draw's
// length equal.
uint32_t CRmd::RangeTriangles(const ShapeCommand* record) const {
  return (flags_ & kRmdIndex32) ? record->range->count : (record->range->count & 0xFFFFu);
}

void CRmd::SubmitRange(const ShapeCommand* record, uint32_t tris) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr || record->index_buffer == nullptr) return;
  device->SetIndices(record->index_buffer);
  // The number of vertices the draw spans: lowest 7 and highest 9 give 3. When the limits are
  // equal or unset, three per triangle is used. The start index is 0 because the buffer holds this
  // range only.
  const uint32_t count = record->highest > record->lowest ? record->highest - record->lowest + 1 : 3 * tris;
  const GfxResult r =
      device->DrawIndexedPrimitive(qv::gfx::PrimitiveType::kTriangleList, 0, record->lowest, count, 0, tris);
  // Only a shortage is reported; other failed draws are dropped.
  if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
}

void CRmd::SetFog() {
  // Outside modes 3 to 5 the fog parameters are left as they are.
  if (mode_ >= 3 && mode_ <= 5) {
    const Float4 fog{0.0f, 0.0f, 1.0f, 0.0f};
    SetFogParams(&fog);
  }
}

// ---------------------------------------------------------- scrolling

template <typename Fn>
void CRmd::ForEachBindingOfSlot(int mesh, int slot, Fn fn) {
  // Calls fn once for each material binding of the mesh that uses the slot, so one slot can be met
  // several times. A bad mesh or a model that is not loaded makes no calls.
  if (!IsLoaded() || mesh < 0 || mesh >= mesh_count_) return;
  MeshState& m = meshes_[mesh];
  for (int i = 0; i < m.command_count; ++i) {
    ShapeCommand& r = m.first[i];
    if (r.kind != kRmdCmdMaterial) continue;
    for (uint32_t b = 0; b < r.material->binding_count && b < kRmdMaxBindings; ++b) {
      if (r.material->bindings[b].slot == slot) fn(r, b);
    }
  }
}

// The scroll values are written to the material in the block, so other meshes using the same
// material scroll as well; the phases belong to this mesh's records.
void CRmd::SetTextureScroll(int mesh, int slot, int u, int v) {
  ForEachBindingOfSlot(mesh, slot, [&](ShapeCommand& r, uint32_t b) {
    RmdTextureBinding& binding = r.material->bindings[b];
    // Narrowed to 16 bits, so values should stay within -32768 to 32767; 40000 would be stored as
    // -25536.
    binding.scroll_u = static_cast<int16_t>(u);
    binding.scroll_v = static_cast<int16_t>(v);
    binding.scroll_on = 1;
    r.u_phase[b] = r.v_phase[b] = 1.0f;
  });
}

void CRmd::StopTextureScroll(int mesh, int slot) {
  ForEachBindingOfSlot(mesh, slot, [](ShapeCommand& r, uint32_t b) {
    RmdTextureBinding& binding = r.material->bindings[b];
    // The phases can stay, since a scroll of 0 makes their product 0.
    binding.scroll_u = binding.scroll_v = 0;
    binding.scroll_on = 0;
  });
}

// ------------------------------------------------------------ materials

int CRmd::GetMaterialCount() const { return IsLoaded() ? static_cast<int>(material_count_) : 0; }

RmdMaterial* CRmd::GetMaterial(int index) const {
  // The pointer leads into the block, so what is written through it changes the model, and it is
  // good only while the block is.
  return IsLoaded() && index >= 0 && static_cast<uint32_t>(index) < material_count_ ? &materials_[index]
                                                                                    : nullptr;
}

// Answers the first match, and -1 for an unloaded model too, because its material count is then 0.
int CRmd::FindMaterialByName(uint32_t name_hash) const {
  for (int i = 0; i < GetMaterialCount(); ++i) {
    if (materials_[i].name_hash == name_hash) return i;
  }
  return -1;
}

int CRmd::GetMaterialTextureSlot(int material, int binding) const {
  const RmdMaterial* m = GetMaterial(material);
  // Bounded by the array size and not by the material's binding_count, so an unused binding can be
  // asked for and gives the slot stored there.
  if (m == nullptr || binding < 0 || binding >= kRmdMaxBindings) return -1;
  return m->bindings[binding].slot;
}

// Writes to the material in the block, so other meshes sharing it change too. The instance path
// refuses a material with an alpha of 0 or below; SetMaterial does not read it. False means only
// that the model is not loaded; a bad mesh index answers true.
bool CRmd::SetMeshAlpha(int mesh, float alpha) {
  if (!IsLoaded()) return false;
  if (mesh < 0 || mesh >= mesh_count_) return true;
  MeshState& m = meshes_[mesh];
  for (int i = 0; i < m.command_count; ++i) {
    if (m.first[i].kind == kRmdCmdMaterial) m.first[i].material->alpha = alpha;
  }
  return true;
}

// ------------------------------------------------------------ read-outs

const MeshState* CRmd::GetMeshState(int mesh) const {
  // The pointer is good until the model is released or built again, since both free the mesh
  // array.
  return mesh >= 0 && mesh < mesh_count_ ? &meshes_[mesh] : nullptr;
}

// Gives the model's own array, which the next build rewrites; count may be null.
const VertexElementDesc* CRmd::GetElements(int* count) const {
  if (count != nullptr) *count = element_count_;
  return elements_;
}

// These are the converted vertices, each stride_ bytes after the last and laid out as GetElements
// tells, not the form the file had.
const uint8_t* CRmd::GetVertexData() const { return IsLoaded() ? vertices_ : nullptr; }
uint32_t CRmd::GetVertexCount() const { return IsLoaded() ? vertex_count_ : 0; }
