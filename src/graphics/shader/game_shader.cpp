/*
 * Answers shader queries from one package and feeds the shader constants of each draw.
 * SetShaderPackage splits the package into two program groups, a flag table and copied
 * descriptors; index queries lead from a shader id and pass to a program index, code queries from
 * that index to its bytes. The parameters sit in one shared g_params: setters, ApplyCamera and
 * PrepareDraw change it, and UploadGameConstants sends it, so a value must be set before the
 * upload of the draw that needs it. Some values go to the scene parameters instead, which the same
 * upload reads.
 */
#include "graphics/shader/game_shader.h"

#include <cmath>
#include <cstring>

#include "assets/cat_asset.h"
#include "graphics/camera.h"
#include "graphics/model/rmd_material.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture_binding.h"

namespace {

// Package entries of the type-0 group.
constexpr int kVertexProgramsEntry = 1;
constexpr int kPixelProgramsEntry = 2;
constexpr int kShaderDescEntry = 3;
constexpr int kPixelFlagsEntry = 4;

struct NamedRegister {
  const char* name;
  int first;
};

// A row's position is the index the Vs queries take. The rows are not in register order (148
// follows 173), so keep a row's place when editing.
const NamedRegister kVsConstants[kVsConstantCount] = {
    {"g_matWorld", 0},
    {"g_matLocal", 4},
    {"g_matWVP", 8},
    {"g_matView", 12},
    {"g_matBone", 16},
    {"g_matLightWVP", 144},
    {"g_vecEyePos", 149},
    {"g_vecEyeDir", 150},
    {"g_vecLightPos", 151},
    {"g_vecLightDir", 154},
    {"g_vecLightCol", 157},
    {"g_vecAmbient", 160},
    {"g_vecOutlineCol", 165},
    {"g_vecOutlineParam", 166},
    {"g_vecColorScale", 167},
    {"g_vecUVScale", 168},
    {"g_vecParam", 173},
    {"g_matLightWVPB", 148},
    {"g_vecFogColor", 177},
    {"g_vecFogPrm", 178},
    {"g_matDbgPrm", -1},
    {"g_vecCharConstLight", 181},
    {"g_vecCharConstLightCol", 183},
    {"g_vecHairHiLight", 186},
    {"g_vecHHiLTexPrm", 188},
    {"g_vecWldScreen", 189},
    {"g_vecWldAxis", 190},
};

// Names found in both tables have the same register but not the same row: g_vecOutlineCol is row
// 12 above and row 20 here. An index for one stage must therefore not be used with the other.
const NamedRegister kPsConstants[kPsConstantCount] = {
    {"g_vecEyePos", 149},
    {"g_vecEyeDir", 150},
    {"g_vecLightPos", 151},
    {"g_vecLightDir", 154},
    {"g_vecLightCol", 157},
    {"g_vecAmbient", 160},
    {"g_vecShadowLightPos", 161},
    {"g_vecShadowLightDir", 162},
    {"g_vecHighLightDir", 163},
    {"g_vecHighLightCol", 164},
    {"g_vecColorScale", 167},
    {"g_vecAntiColor", 175},
    {"g_vecParam", 173},
    {"g_vecScreenSize", 174},
    {"g_fRenderState_AlphaTest_Ref", 176},
    {"g_vecFogColor", 177},
    {"g_vecFogPrm", 178},
    {"g_matDbgPrm", -1},
    {"g_vecCharConstLight", 181},
    {"g_vecCharConstLightCol", 183},
    {"g_vecOutlineCol", 165},
    {"g_vecToneCol", 185},
    {"g_vecHairHiLight", 186},
    {"g_vecHHiLTexPrm", 188},
    {"g_vecWldScreen", 189},
    {"g_vecWldAxis", 190},
    {"g_vecFresnelColor", 179},
    {"g_vecShininess", 180},
    {"g_vecAimColor", 193},
    {"g_vecAimOutlineColor", 194},
    {"g_vecAimColorRate", 195},
    {"g_vecCharaVector", 28},
};

// Must stay above g_control, whose constructor writes the character lights into it: variables in
// one file are initialised in the order of their definition.
GameShaderParams g_params{};
TextureRecord* g_default_texture = nullptr;

// Both character lights start reset, before anything else runs.
CGameShaderInCtrl g_control;

// The size is given in vectors of four floats, so a matrix counts as 4 and is passed on as 16.
// Callers here ignore the result, so one constant that is not set does not stop the rest.
bool SendNamed(const ShaderVariantEntry* entry, int stage, int name, const void* data, int vectors) {
  return SetNamedShaderConstant(entry, stage, name, 0, 4 * vectors, data);
}

// Row vector times the upper 3 x 3 part. The translation row is left out, which suits directions
// but not points.
Float4 Transform3(const Float4& v, const Matrix44& m) {
  return {v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x, v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
          v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z, 0.0f};
}

}  // namespace

GameShaderParams& GetGameShaderParams() { return g_params; }
CGameShaderInCtrl& GetGameShaderControl() { return g_control; }

// ------------------------------------------------------------- package

CGameShaderInCtrl::CGameShaderInCtrl() : descs_{} {
  ResetCharLight(&g_params.char_lights[0]);
  ResetCharLight(&g_params.char_lights[1]);
}

void CGameShaderInCtrl::SetShaderPackage(const uint8_t* data, size_t size) {
  // The former package is forgotten first, so a null or incomplete one leaves no programs, flag
  // words of 0 and no descriptors instead of a mixture of two packages. The program and flag blobs
  // keep pointers, so the package memory must stay in place while they are queried.
  vertex_programs_ = {};
  pixel_programs_ = {};
  flags_ = {};
  desc_count_ = 0;
  if (data == nullptr) return;
  auto entry = [&](int n) {
    int32_t bytes = 0;
    const uint8_t* p = GetPackageEntry(data, size, n, &bytes);
    return Blob{p, p != nullptr ? static_cast<size_t>(bytes) : 0};
  };
  vertex_programs_ = entry(kVertexProgramsEntry);
  pixel_programs_ = entry(kPixelProgramsEntry);
  flags_ = entry(kPixelFlagsEntry);
  const Blob descs = entry(kShaderDescEntry);
  // Division drops a partial descriptor at the end, and the cap keeps the copy inside descs_: an
  // entry of 112 descriptors yields 110, one of two and a half yields 2. Rows beyond the count may
  // still hold the former package's data.
  const size_t whole = descs.size / sizeof(ShaderDesc);
  desc_count_ = static_cast<int>(whole < kGameShaderCount ? whole : kGameShaderCount);
  if (desc_count_ > 0) std::memcpy(descs_, descs.data, sizeof(ShaderDesc) * static_cast<size_t>(desc_count_));
}

// Looks the program up in the kCatModel group of a nested cat. A failed lookup gives null together
// with size 0, so the two outputs agree.
const uint8_t* CGameShaderInCtrl::ProgramCode(const Blob& programs, int index, size_t* size) const {
  int32_t bytes = 0;
  const uint8_t* code = programs.data != nullptr
                            ? CatGroupEntryData(programs.data, programs.size, kCatModel, index, &bytes)
                            : nullptr;
  if (size != nullptr) *size = code != nullptr ? static_cast<size_t>(bytes) : 0;
  return code;
}

int CGameShaderInCtrl::GetVertexShaderIndex(int shader_id, int pass, int skinned, int coloured) {
  const ShaderDesc* d = GetShaderDesc(shader_id);
  if (d == nullptr) return -1;
  const int16_t index = pass == 0 ? (skinned ? d->pass0_vertex_skinned : d->pass0_vertex)
                                  : (skinned ? d->pass1_vertex_skinned : d->pass1_vertex);
  // The coloured variant stands directly after the plain one: index 12 becomes 13. The sign is
  // tested before the addition because -1 + 1 would name program 0 where the descriptor has none.
  return index < 0 ? -1 : index + (coloured ? 1 : 0);
}

const void* CGameShaderInCtrl::GetVertexShaderCode(int index, size_t* size) {
  return ProgramCode(vertex_programs_, index, size);
}

int CGameShaderInCtrl::GetVertexShaderCount() {
  return vertex_programs_.data != nullptr
             ? CatGroupEntryCount(vertex_programs_.data, vertex_programs_.size, kCatModel)
             : 0;
}

int CGameShaderInCtrl::GetPixelShaderIndex(int shader_id, int pass, int offset) {
  const ShaderDesc* d = GetShaderDesc(shader_id);
  if (d == nullptr) return -1;
  const int16_t index = pass == 0 ? d->pass0_pixel : d->pass1_pixel;
  // As with vertex programs, a negative index must not reach the addition: -1 with an offset of 2
  // would select program 1.
  return index < 0 ? -1 : index + offset;
}

const void* CGameShaderInCtrl::GetPixelShaderCode(int index, size_t* size) {
  return ProgramCode(pixel_programs_, index, size);
}

int CGameShaderInCtrl::GetPixelShaderCount() {
  return pixel_programs_.data != nullptr
             ? CatGroupEntryCount(pixel_programs_.data, pixel_programs_.size, kCatModel)
             : 0;
}

uint32_t CGameShaderInCtrl::GetPixelShaderFlags(int index) {
  // The whole word must lie inside the table. With 10 bytes, indices 0 and 1 are read, while index
  // 2 would need 12 bytes and gives 0.
  if (index < 0 || (static_cast<size_t>(index) + 1) * 4 > flags_.size) return 0;
  uint32_t word = 0;
  // Copied bytewise because the word may lie unaligned in the package.
  std::memcpy(&word, flags_.data + 4 * static_cast<size_t>(index), sizeof word);
  return word;
}

const ShaderDesc* CGameShaderInCtrl::GetShaderDesc(int shader_id) {
  // Checked against the loaded count, not kGameShaderCount, which also hides rows left over from
  // an earlier package.
  return shader_id >= 0 && shader_id < desc_count_ ? &descs_[shader_id] : nullptr;
}

// Depends on the shader bank, not on desc_count_, so an id below this count can still have no
// descriptor; callers must expect null from GetShaderDesc.
int CGameShaderInCtrl::GetShaderCount() { return IsShaderBankLoaded() ? kGameShaderCount : 0; }

const char* CGameShaderInCtrl::GetVsConstantName(int index) {
  return index >= 0 && index < kVsConstantCount ? kVsConstants[index].name : nullptr;
}
int CGameShaderInCtrl::GetVsConstantCount() { return kVsConstantCount; }
int CGameShaderInCtrl::GetVsConstantRegister(int index) {
  // -1 has two meanings: an index out of range, or a row without a fixed register such as
  // g_matDbgPrm.
  return index >= 0 && index < kVsConstantCount ? kVsConstants[index].first : -1;
}
const char* CGameShaderInCtrl::GetPsConstantName(int index) {
  return index >= 0 && index < kPsConstantCount ? kPsConstants[index].name : nullptr;
}
int CGameShaderInCtrl::GetPsConstantCount() { return kPsConstantCount; }
int CGameShaderInCtrl::GetPsConstantRegister(int index) {
  return index >= 0 && index < kPsConstantCount ? kPsConstants[index].first : -1;
}

// --------------------------------------------------------------- hooks

void CGameShaderInCtrl::ApplyCamera(CCamera* camera) {
  Float4 eye, target;
  camera->GetEye(&eye);
  camera->GetTarget(&target);
  SetSceneEyePosition(&eye);
  // Points from the target back to the eye: an eye at (0, 0, 5) looking at the origin gives (0, 0,
  // 1).
  Float4 direction{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  SetSceneEyeDirection(NormalizeXYZ(&direction));
  // The camera's rotation into the world: the character lights keep their
  // direction relative to the view.
  Matrix44 view, rotation;
  camera->GetView(&view);
  // The view matrix leads from world to view, so its inverse turns view directions into the world.
  // If it cannot be inverted, the identity leaves the lights fixed to the world axes.
  if (InvertMatrix(&rotation, &view) == nullptr) SetIdentityMatrix(&rotation);
  // Removes the camera position from the inverse. Transform3 does not read this row, so the light
  // directions do not depend on it.
  rotation.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  UpdateCharLightDirection(&g_params.char_lights[0], &rotation);
  UpdateCharLightDirection(&g_params.char_lights[1], &rotation);
}

void CGameShaderInCtrl::PrepareDraw(const ShaderDrawItem* item) {
  const ShaderDesc* desc = GetShaderDesc(item->shader_id);
  if (desc == nullptr) return;
  // Set-ups 0, 5 and 6 skip the material values, so the outline, Fresnel colour and second
  // shininess of an earlier draw stay in force. An unlisted set-up leaves the stencil alone but
  // still gets the alpha reference and shader kind below.
  switch (desc->setup_index) {
    case 0:
      ApplyStencil();
      break;
    case 1:
      ApplyMaterialShaderParams(item);
      ApplyStencil();
      break;
    case 2:  // marks where it draws: always, replace on pass
      ApplyMaterialShaderParams(item);
      SetStencilRef(255);
      SetStencilFunc(7, 0, 0, 2);
      break;
    case 3: {
      ApplyMaterialShaderParams(item);
      const Float4 param{256.0f, 0.0f, 0.0f, 0.0f};
      // Stays in the scene parameters after this draw; EndDraw does not put it back.
      SetShaderParamVector(&param);
      ApplyStencil();
      break;
    }
    case 4:  // draws only where nothing marked: not equal, zero on pass
      ApplyMaterialShaderParams(item);
      // The same reference as in set-up 2, so change both together. The marking draws must come
      // first for this test to find their marks.
      SetStencilRef(255);
      SetStencilFunc(5, 0, 0, 1);
      break;
    case 5:
      BindTextureRecord(0, g_default_texture);
      ApplyStencil();
      break;
    case 6:
      BindTextureRecord(2, g_default_texture);
      ApplyStencil();
      break;
    default:
      break;
  }
  if (item->material != nullptr) SetAlphaTestRef(item->material->alpha_ref);
  SetShaderKind(desc->shader_kind);
}

void CGameShaderInCtrl::UploadConstants(ShaderVariantEntry* entry, uint8_t flag) {
  UploadGameConstants(entry);
}

void CGameShaderInCtrl::BeginDraw() {
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  // White is neutral because UploadGameConstants multiplies the stage colour into the model
  // colour. A tint therefore has to be set after this call.
  SetStageColour(&white);
}

void CGameShaderInCtrl::EndDraw() {
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  SetStageColour(&white);
  // The same vector serves as fog parameters and fog colour. BeginDraw does not touch fog, so fog
  // set before it still holds until this point.
  const Float4 no_fog{1.0f, 0.0f, 0.0f, 0.0f};
  SetFogParams(&no_fog);
  SetFogColour(&no_fog);
}

// --------------------------------------------------------- engine hooks

void SetDefaultShaderParams() {
  GameShaderParams& p = g_params;
  // Only x and y are angles; 0.7 is carried into the direction's w. Light 1 below is turned by 35
  // and -135 degrees.
  const Float4 angles0{0.2f, -1.4f, 0.7f, 0.0f};
  const Float4 angles1{0.610865f, -2.356194f, 0.0f, 0.0f};
  const Float4 dim{1.0f, 1.0f, 1.0f, 0.4f};
  const Float4 full{1.0f, 1.0f, 1.0f, 1.0f};
  // Stores the angles only. The directions follow when ApplyCamera next runs, so until then they
  // are still the earlier ones.
  SetCharLightAngles(&p.char_lights[0], &angles0);
  SetCharLightAngles(&p.char_lights[1], &angles1);
  SetCharLightColour(&p.char_lights[0], &dim);
  SetCharLightColour(&p.char_lights[1], &full);
  p.stage_colour = {1.0f, 1.0f, 1.0f, 1.0f};
  p.hair_highlights[0] = {-3000.0f, -5100.0f, 1.0f, 0.4f};
  p.hair_highlights[1] = {3000.0f, -4400.0f, 1.0f, 1.2f};
  p.hair_highlight_texture = {0.25f, 0.51f, 64.0f, 1.0f};
  p.world_screen = {};
  p.fog_colour = {};
  p.fog_params = {};
  p.fresnel_colour = {1.0f, 1.0f, 1.0f, 0.0f};
  p.shininess[0] = 30.0f;
  p.shininess[1] = 4.0f;
  p.outline_width = 0.5f;
  p.aim_colour = p.aim_outline_colour = p.aim_colour_rate = {};
  SetIdentityMatrix(&p.debug_matrix);
  p.chara_vectors[0] = p.chara_vectors[1] = p.chara_vectors[2] = {};
  SetCurrentShaderControl(&g_control);
}

void SetShaderPackage(const uint8_t* data, size_t size) { g_control.SetShaderPackage(data, size); }

// ------------------------------------------------------ per-draw values

void ApplyMaterialShaderParams(const ShaderDrawItem* item) {
  // These are 72, 65 and 57 divided by 256.
  const Float4 outline{0.28125f, 0.25390625f, 0.22265625f, 1.0f};
  SetOutlineColour(&outline);
  const Float4 params{g_params.outline_width, 0.0f, 0.0f, 0.0f};
  SetOutlineParams(&params);
  // Without a material, the Fresnel colour and second shininess keep their last values, while the
  // outline is set either way.
  if (const RmdMaterial* m = item->material) {
    const Float4 fresnel{m->fresnel_colour[0], m->fresnel_colour[1], m->fresnel_colour[2], 0.0f};
    SetFresnelColour(&fresnel);
    SetShininess(m->shininess2);
  }
}

void UploadGameConstants(ShaderVariantEntry* entry) {
  const SceneParams& scene = GetSceneParams();
  // How large one unit at the model's distance is on the screen.
  const Float4& origin = scene.world.r[3];
  const Float4& eye = scene.eye_position;
  const float dx = origin.x - eye.x, dy = origin.y - eye.y, dz = origin.z - eye.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A point one unit above the view axis at the model's distance. Its projected offset from the
  // centre is the size of one unit: with a y scale of 2 and w equal to the distance, distance 10
  // gives 2 / 10 = 0.2 and distance 20 gives 0.1.
  const Float4 unit{0.0f, 1.0f, -distance, 1.0f};
  Float4 projected;
  ProjectPoint(&projected, &scene.projection, &unit);
  const float unit_size = std::sqrt(projected.x * projected.x + projected.y * projected.y);

  Matrix44 wvp;
  MultiplyMatrices(&wvp, &scene.world, &scene.view);
  // Vectors are rows, so the order is world, view, projection. wvp is both input and output here,
  // which MultiplyMatrices has to allow.
  MultiplyMatrices(&wvp, &wvp, &scene.projection);
  const Float4 model_origin{0.0f, 0.0f, 0.0f, 1.0f};
  // Leaves the model origin's screen position in g_params for the upload further down.
  ProjectToScreenUV(&g_params.world_screen, &wvp, &model_origin);

  Float4 kept;
  GetModelColour(&kept);
  const Float4& s = g_params.stage_colour;
  const Float4 staged{kept.x * s.x, kept.y * s.y, kept.z * s.z, kept.w * s.w};
  // The tinted colour is in place only for the scene upload, then the model's own returns. Without
  // that, tints would pile up: 0.8 under a stage colour of 0.5 would be sent as 0.4, then as 0.2
  // for the next draw.
  SetModelColour(&staged);
  UploadSceneConstants(entry);
  SetModelColour(&kept);

  Float4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // The model's axes in world space, brought to length 1 so that scaling drops out: a model scaled
  // by 2 turns (1, 0, 0) into (2, 0, 0), which becomes (1, 0, 0) again.
  for (Float4& axis : axes) {
    axis = Transform3(axis, scene.world);
    NormalizeXYZ(&axis);
  }
  SendNamed(entry, kVertexStage, kVsWldAxis, axes, 3);
  SendNamed(entry, kPixelStage, kPsWldAxis, axes, 3);

  SendNamed(entry, kPixelStage, kPsAimColor, &g_params.aim_colour, 1);
  SendNamed(entry, kPixelStage, kPsAimOutlineColor, &g_params.aim_outline_colour, 1);
  SendNamed(entry, kPixelStage, kPsAimColorRate, &g_params.aim_colour_rate, 1);
  // Zero outside a faded character's draw, so every other model stays as it is.
  SendNamed(entry, kPixelStage, kPsCharaVector, g_params.chara_vectors, 3);
  SendNamed(entry, kVertexStage, kVsMatDbgPrm, &g_params.debug_matrix, 4);
  SendNamed(entry, kPixelStage, kPsMatDbgPrm, &g_params.debug_matrix, 4);

  // In CharLight the direction and colour lie between other fields, so they are gathered into
  // arrays that can be sent as two adjacent vectors.
  const Float4 directions[2] = {g_params.char_lights[0].direction, g_params.char_lights[1].direction};
  const Float4 colours[2] = {g_params.char_lights[0].colour, g_params.char_lights[1].colour};
  SendNamed(entry, kVertexStage, kVsCharConstLight, directions, 2);
  SendNamed(entry, kPixelStage, kPsCharConstLight, directions, 2);
  SendNamed(entry, kVertexStage, kVsCharConstLightCol, colours, 2);
  SendNamed(entry, kPixelStage, kPsCharConstLightCol, colours, 2);
  SendNamed(entry, kPixelStage, kPsOutlineCol, &scene.outline_colour, 1);

  // Offsets given on the 960 x 544 layout, in units of the model's size on
  // the screen.
  Float4 hair[2];
  for (int i = 0; i < 2; ++i) {
    const Float4& h = g_params.hair_highlights[i];
    // With unit_size 0.2, the default x of -3000 gives -3000 / 960 x 0.2 = -0.625, and the default
    // w of 0.4 gives 0.4 / 0.2 = 2. As the model moves away the offsets shrink and w grows.
    hair[i] = {h.x / 960.0f * unit_size, h.y / 544.0f * unit_size, h.z, h.w / unit_size};
  }
  SendNamed(entry, kVertexStage, kVsHairHiLight, hair, 2);
  SendNamed(entry, kPixelStage, kPsHairHiLight, hair, 2);

  SendNamed(entry, kPixelStage, kPsHHiLTexPrm, &g_params.hair_highlight_texture, 1);
  SendNamed(entry, kVertexStage, kVsWldScreen, &g_params.world_screen, 1);
  SendNamed(entry, kVertexStage, kVsFogColor, &g_params.fog_colour, 1);
  SendNamed(entry, kPixelStage, kPsFogColor, &g_params.fog_colour, 1);
  SendNamed(entry, kVertexStage, kVsFogPrm, &g_params.fog_params, 1);
  SendNamed(entry, kPixelStage, kPsFogPrm, &g_params.fog_params, 1);
  SendNamed(entry, kPixelStage, kPsFresnelColor, &g_params.fresnel_colour, 1);
  const Float4 shininess{g_params.shininess[0], g_params.shininess[1], 0.0f, 0.0f};
  SendNamed(entry, kPixelStage, kPsShininess, &shininess, 1);
}

// ------------------------------------------------------- scene vectors

void SetOutlineColour(const Float4* v) { GetSceneParams().outline_colour = *v; }
void SetOutlineParams(const Float4* v) { GetSceneParams().outline_params = *v; }
void SetShaderParamVector(const Float4* v) { GetSceneParams().param = *v; }
// Keeps the pointer only, so the record must stay alive while set-up 5 or 6 can bind it.
void SetDefaultShaderTexture(TextureRecord* record) { g_default_texture = record; }
TextureRecord* GetDefaultShaderTexture() { return g_default_texture; }

// ---------------------------------------------------- character lights

CharLight* GetCharLight(int i) { return i >= 0 && i < 2 ? &g_params.char_lights[i] : nullptr; }

// Does not touch the direction, which stays as it was until UpdateCharLightDirection runs.
void SetCharLightAngles(CharLight* light, const Float4* angles) { light->angles = *angles; }

void SetCharLightColour(CharLight* light, const Float4* v) {
  // Stored already multiplied: (1, 1, 1, 0.4) becomes 0.4 in all four parts. Passing the result of
  // GetCharLightColour back in would scale it again, to 0.16.
  light->colour = {v->x * v->w, v->y * v->w, v->z * v->w, v->w};
}

void GetCharLightColour(const CharLight* light, Float4* out) { *out = light->colour; }

void ResetCharLight(CharLight* light) {
  light->angles = light->direction = {};
  light->colour = {1.0f, 1.0f, 1.0f, 1.0f};
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  UpdateCharLightDirection(light, &identity);
}

void UpdateCharLightDirection(CharLight* light, const Matrix44* rotation) {
  Matrix44 turn;
  MakeRotationMatrixFromAngles(&turn, light->angles.x, light->angles.y, 0.0f);
  // The light's own angles are applied first and the given rotation second. With the camera's
  // rotation, the angles thus count from the view axes; swapped, they would turn the light about
  // the world axes.
  Float4 d = Transform3(Transform3({0.0f, 0.0f, 1.0f, 0.0f}, turn), *rotation);
  NormalizeXYZ(&d);
  // Written after normalising because it is an extra value, not a part of the direction.
  d.w = light->angles.z;
  light->direction = d;
}

// ---------------------------------------------------------- the others

Float4* GetStageColour() { return &g_params.stage_colour; }
void SetFogColour(const Float4* v) { g_params.fog_colour = *v; }
void SetFogParams(const Float4* v) { g_params.fog_params = *v; }
void SetOutlineWidth(float width) { g_params.outline_width = width; }
void SetFresnelColour(const Float4* v) { g_params.fresnel_colour = *v; }
// Element 0 is left alone; SetDefaultShaderParams starts it at 30.
void SetShininess(float second) { g_params.shininess[1] = second; }

Float4* ProjectPoint(Float4* out, const Matrix44* m, const Float4* p) {
  const Float4* r = m->r;
  // The point's w is ignored and taken as 1. All four sums are finished before out is written, so
  // out may be the same object as p. The point must not project to a w of 0, since everything is
  // divided by it.
  const Float4 c{p->x * r[0].x + p->y * r[1].x + p->z * r[2].x + r[3].x,
                 p->x * r[0].y + p->y * r[1].y + p->z * r[2].y + r[3].y,
                 p->x * r[0].z + p->y * r[1].z + p->z * r[2].z + r[3].z,
                 p->x * r[0].w + p->y * r[1].w + p->z * r[2].w + r[3].w};
  *out = {c.x / c.w, c.y / c.w, c.z / c.w, 1.0f};
  return out;
}

Float4* ProjectToScreenUV(Float4* out, const Matrix44* m, const Float4* p) {
  ProjectPoint(out, m, p);
  out->x = out->x * 0.5f + 0.5f;
  // Projected y points up and screen y down, hence the flip: a projected (0.5, 0.5) becomes (0.75,
  // 0.25).
  out->y = 1.0f - (out->y * 0.5f + 0.5f);
  return out;
}
