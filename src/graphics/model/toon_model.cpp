/*
 * Adds an outline pass to the base model: each mesh's command list is replayed with outline
 * shaders, its own cull mode and a depth bias. The build allocates one cull mode per mesh, and
 * shader binding stores the outline variants in each material record. While drawing, a material
 * command picks the variant, sets matrices, stream and textures and raises draw_ready_, which
 * later range commands in the same mesh test before submitting. Build and shader binding therefore
 * have to come before any outline draw.
 */
#include "graphics/model/toon_model.h"

#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture_binding.h"

namespace {

using qv::gfx::RenderState;

// Packs the four characters with the first in the lowest byte, the form in which a material's
// shader_code is compared.
constexpr uint32_t kRimKey = uint32_t{'R'} | uint32_t{'I'} << 8 | uint32_t{'M'} << 16 | uint32_t{'1'} << 24;

// Shader ids whose outline is drawn only when the material's second
// shininess is above 0.
bool NeedsShininessForOutline(const ShaderVariantEntry* main) {
  // A record without a main variant (negative shader id, or none found) puts no shininess
  // condition on its outline.
  if (main == nullptr) return false;
  // The shader id sits in bits 7 to 15 of the key: a key of 3712 (29 x 128) gives 29, which is
  // inside the range.
  const int id = static_cast<int>((main->key >> 7) & 0x1FF);
  return id >= 28 && id <= 30;
}

// Takes the constant bias first, whereas the public SetDepthBias takes the slope first; swapping
// them compiles silently.
void SetDeviceBias(uint32_t depth, uint32_t slope) {
  if (qv::gfx::Device* device = GetDevice()) {
    device->SetRenderState(RenderState::kDepthBias, depth);
    device->SetRenderState(RenderState::kSlopeScaleDepthBias, slope);
  }
}

}  // namespace

CRmd_Toon::CRmd_Toon() { CRmd_Toon::Init(0); }

CRmd_Toon::~CRmd_Toon() { CRmd_Toon::Release(); }

// Forgets the cull array without freeing it, so a built model must go through Release first or the
// block is lost.
void CRmd_Toon::Init(int mode) {
  CRmd::Init(mode);
  outline_cull_ = nullptr;
  outline_alloc_.Clear();
  slope_bias_ = depth_bias_ = 0;
  toon_a_ = toon_b_ = 0;
}

void CRmd_Toon::FreeOutlineCull() {
  if (outline_alloc_.position >= 0) CMemory::MemFree(&outline_alloc_);
  outline_alloc_.Clear();
  outline_cull_ = nullptr;
}

void CRmd_Toon::Release() {
  FreeOutlineCull();
  CRmd::Release();
}

bool CRmd_Toon::MakeData(void* data, size_t size, int matrix_capacity) {
  // Dropping the old modes before the base build means a failed rebuild leaves a null array, which
  // the getter reports as -1 and the draw refuses.
  FreeOutlineCull();
  if (!CRmd::MakeData(data, size, matrix_capacity)) return false;
  const int count = GetMeshCount();
  if (count > 0) {
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(count);
    // The allocator takes a signed 32-bit size, so a larger byte count is refused before the cast
    // could wrap it.
    if (bytes > INT32_MAX || !CMemory::MemAlloc(&outline_alloc_, static_cast<int32_t>(bytes), kMemKindGeneral,
                                                16, 0, "CRmd_Toon::MakeData outlineCull")) {
      // Without its outline modes the model is not built at all.
      CRmd::Release();
      return false;
    }
    outline_cull_ = static_cast<int32_t*>(outline_alloc_.block);
  }
  for (int m = 0; m < count; ++m) {
    // The outline culls the faces the mesh pass draws; two-sided meshes
    // get counter-clockwise culling.
    outline_cull_[m] = GetMeshCull(m) == 2 ? 1 : 2;
  }
  return true;
}

void CRmd_Toon::BindMaterialShaders(ShapeCommand* record, int variant) {
  VertexElementDesc elements[kMaxElements];
  const int n = MaterialElements(record->material, elements, &record->attribute_flags);
  // Cleared up front so that every early exit below leaves null for variants that were not looked
  // up, not pointers from an earlier binding.
  record->main = record->outline = record->alt_main = record->alt_outline = nullptr;
  const uint32_t code = record->material->shader_code;
  const int id = record->shader_id;
  if (id >= 0) record->main = FindShaderVariant(id, elements, n, variant);
  if ((flags_ & kRmdNormal) == 0 || record->material->bindings[0].slot == -1) return;
  const int outline = code == kRimKey ? kOutlineRimShader : kOutlineShader;
  record->outline = FindShaderVariant(outline, elements, n, variant);
  // Rim materials get no fog alternative even in mode 3, so they keep their rim outline whatever
  // the draw flag.
  if (mode_ == 3 && outline == kOutlineShader) {
    record->alt_outline = FindShaderVariant(kOutlineFogShader, elements, n, variant);
  }
}

// ------------------------------------------------------------- settings

void CRmd_Toon::SetLightDirection(const Float4* v) {
  if (CShaderInCtrl* control = GetCurrentShaderControl()) control->SetLightDir(v, 0);
}

void CRmd_Toon::SetHighLightDirection(const Float4* v) { SetToonLightDirection(v); }

void CRmd_Toon::SetHighLightColour(const Float4* v) { GetSceneParams().highlight_colour = *v; }

void CRmd_Toon::SetOutlineThickness(float thickness) {
  // The scene's outline value is read now: 0.5 with thickness 2 stores 1.0, and a later change to
  // it needs another call here.
  const Float4 params{GetSceneParams().toon_outline * thickness, 0.0f, 0.0f, 0.0f};
  SetOutlineParams(&params);
}

// The leading :: selects the free function; without it this method would call itself endlessly.
void CRmd_Toon::SetOutlineColour(const Float4* v) { ::SetOutlineColour(v); }

void CRmd_Toon::SetDepthBias(uint32_t slope, uint32_t bias) {
  slope_bias_ = slope;
  depth_bias_ = bias;
}

void CRmd_Toon::GetDepthBias(uint32_t* slope, uint32_t* bias) const {
  if (slope != nullptr) *slope = slope_bias_;
  if (bias != nullptr) *bias = depth_bias_;
}

void CRmd_Toon::SetOutlineCull(int mode, int mesh) {
  if (outline_cull_ == nullptr || mesh < 0 || mesh >= GetMeshCount() || mode < 0 || mode > 2) return;
  outline_cull_[mesh] = mode;
}

void CRmd_Toon::SetAllOutlineCull(int mode) {
  for (int m = 0; m < GetMeshCount(); ++m) SetOutlineCull(mode, m);
}

int CRmd_Toon::GetOutlineCull(int mesh) const {
  if (outline_cull_ == nullptr || mesh < 0 || mesh >= GetMeshCount()) return -1;
  return outline_cull_[mesh];
}

// -------------------------------------------------------------- drawing

int CRmd_Toon::DrawOutlineMesh(int mesh, uint8_t cull_test) {
  if (outline_cull_ == nullptr || !IsMeshDrawable(mesh)) return -1;
  if (cull_test != 0 && !IsMeshVisible(mesh)) return -1;
  SetShaderKind(0);
  SetShaderPass(0);
  // An override of 0 or more replaces the mesh's own outline mode, including one set through
  // SetOutlineCull.
  SetCullMode(cull_override_ >= 0 ? cull_override_ : outline_cull_[mesh]);
  // Cleared so that a ready state left by the previous mesh cannot let a range draw before this
  // mesh has set up a material.
  draw_ready_ = 0;
  MeshState& m = meshes_[mesh];
  for (int i = 0; i < m.command_count; ++i) {
    ShapeCommand* r = &m.first[i];
    switch (r->kind) {
      case kRmdCmdMaterial:
        SetOutlineMaterial(r);
        break;
      case kRmdCmdDraw:
        DrawOutlineRange(r);
        break;
      case kRmdCmdPalette:
        SetBonePalette(r, 0);
        break;
      default:
        break;
    }
  }
  return 1;
}

int CRmd_Toon::DrawAllOutlines(uint8_t cull_test) {
  for (int m = 0; m < GetMeshCount(); ++m) DrawOutlineMesh(m, cull_test);
  return 1;
}

void CRmd_Toon::SetOutlineMaterial(ShapeCommand* record) {
  current_shader_ = draw_flag_ == 1 && record->alt_outline != nullptr ? record->alt_outline : record->outline;
  BeginOutline(record);
  const RmdMaterial* mat = record->material;
  for (uint32_t i = 0; i < mat->binding_count && i < kRmdMaxBindings; ++i) {
    const RmdTextureBinding& b = mat->bindings[i];
    if (!SlotHasTexture(b.slot)) continue;
    // A stage 1 texture is bound on the vertex side as well as through the ordinary stage call
    // below.
    if (b.stage == 1) BindVertexTextureRecord(1, textures_[b.slot]);
    SetStageTexture(static_cast<int>(b.stage), b.slot);
  }
}

void CRmd_Toon::BeginOutline(ShapeCommand* record) {
  Matrix44 world;
  if (!PrepareMaterialDraw(record, &world)) return;
  // With main shader 29, a shininess2 of 0 stops here and 0.5 goes on; with main shader 27 the
  // value does not matter.
  if (NeedsShininessForOutline(record->main) && record->material->shininess2 <= 0.0f) return;
  SetSceneMatrices(world);
  if (vertex_buffer_ == nullptr) return;
  draw_ready_ = 1;
  if (qv::gfx::Device* device = GetDevice()) {
    device->SetStreamSource(0, vertex_buffer_, 0, static_cast<uint32_t>(stride_));
  }
}

void CRmd_Toon::DrawOutlineRange(ShapeCommand* record) {
  if (!draw_ready_) return;
  // Empty ranges leave before the bias is touched, so no device state needs restoring for them.
  const uint32_t tris = RangeTriangles(record);
  if (tris == 0) return;
  // Straight to the device: the render-state cache does not keep these.
  SetDeviceBias(depth_bias_, slope_bias_);
  if (CShaderInCtrl* control = GetCurrentShaderControl()) control->UploadConstants(current_shader_, 0);
  if (vertex_declaration_ != -1) ApplyShaderVariant(nullptr, vertex_declaration_);
  SubmitRange(record, tris);
  // Zero is also the bit pattern of 0.0f, so both biases are off again and later draws do not
  // inherit the outline's offset.
  SetDeviceBias(0, 0);
}
