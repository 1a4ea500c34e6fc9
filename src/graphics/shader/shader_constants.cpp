/*
 * Keeps the scene's matrices, lights, colours and other shader parameters in one shared record and
 * sends them to the device as shader constants. Setters and the control's hooks only change the
 * record; UploadSceneConstants reads it and passes each value through SetShaderConstant, which
 * asks the current control for the register. A change therefore reaches the programs at the next
 * upload and not before. InitSceneParams gives the start values and should run before the first
 * upload, after the control is set if its light hook is to see them.
 */
#include "graphics/shader/shader_constants.h"

#include <cmath>
#include <cstring>

#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"

namespace {

// Starts all zero, including bone_count, until InitSceneParams fills it.
SceneParams g_scene{};

const Float4 kZero{0.0f, 0.0f, 0.0f, 0.0f};

bool SendV(int name, const void* data, int count) {
  return SetShaderConstant(kVertexStage, name, 0, count, data);
}
bool SendP(int name, const void* data, int count) {
  return SetShaderConstant(kPixelStage, name, 0, count, data);
}
// The two stages are independent: a constant that one of them lacks is still sent to the other,
// and both results are dropped.
void SendVP(int vs_name, int ps_name, const void* data, int count) {
  SendV(vs_name, data, count);
  SendP(ps_name, data, count);
}

}  // namespace

SceneParams& GetSceneParams() { return g_scene; }

// Scales x, y and z only and leaves w alone: (0, 3, 4) becomes (0, 0.6, 0.8). A zero vector is
// returned unchanged, which avoids a division by zero.
Float4* NormalizeXYZ(Float4* v) {
  const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (length > 0.0f) {
    v->x /= length;
    v->y /= length;
    v->z /= length;
  }
  return v;
}

void InitSceneParams() {
  SetIdentityMatrix(&g_scene.world);
  SetIdentityMatrix(&g_scene.view);
  SetIdentityMatrix(&g_scene.projection);
  SetIdentityMatrix(&g_scene.bones[0]);
  // Only bone 0 was given a value, so the count must be 1 to keep the others out of the upload.
  g_scene.bone_count = 1;
  g_scene.eye_position = {0.0f, 0.0f, 0.0f, 1.0f};
  g_scene.eye_direction = {0.0f, 0.0f, -1.0f, 1.0f};

  const Float4 positions[3] = {{0, 200, -200, 0}, {0, 200, -200, 0}, {0, 200, -200, 0}};
  SetLightPositions(positions);
  const Float4 directions[3] = {{0.1f, -0.1f, 0.5f, 0}, {0.1f, -0.1f, 0.5f, 0}, {0.1f, -0.1f, 0.5f, 0}};
  // Goes through the hook so that a derived control sees the start directions; with no control
  // they are stored directly.
  if (CShaderInCtrl* control = GetCurrentShaderControl()) {
    control->SetLightDirs(directions);
  } else {
    std::memcpy(g_scene.light_directions, directions, sizeof directions);
  }
  const Float4 colours[3] = {{1, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 3; ++i) SetLightColor(&colours[i], i);

  const Float4 ambient{0.0f, 0.0f, 0.0f, 1.0f};
  SetSceneColour(&ambient);
  // A light from above and in front, bent toward the viewer.
  Float4 highlight{0.0f, 1.0f, 1.2f, 0.0f};
  NormalizeXYZ(&highlight);
  // Traced: (0, 1, 1.2) normalises to about (0, 0.64, 0.77), adding 1 to z gives (0, 0.64, 1.77),
  // and the second pass gives about (0, 0.34, 0.94). w stays at -1, since NormalizeXYZ skips it.
  highlight.z += 1.0f;  // minus (0, 0, -1, 1)
  highlight.w -= 1.0f;
  SetToonLightDirection(NormalizeXYZ(&highlight));
  g_scene.highlight_colour = {0.35f, 0.35f, 0.35f, 0.0f};

  const Float4 outline_colour{1.0f, 1.0f, 1.0f, 1.0f};
  SetOutlineColour(&outline_colour);
  SetOutlineParams(&kZero);
  g_scene.toon_outline = 10.0f;
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  SetModelColour(&white);
  for (int i = 0; i < 5; ++i) SetTextureVector(&kZero, i);
  const Float4 param{256.0f, 0.0f, 1.0f, 0.0f};
  SetShaderParamVector(&param);
  SetDefaultShaderTexture(GetDefaultTexture0());
}

// ------------------------------------------------------------- uploads

bool SetShaderConstant(int stage, int name, int register_offset, int count, const void* data) {
  CShaderInCtrl* control = GetCurrentShaderControl();
  qv::gfx::Device* device = GetDevice();
  if (control == nullptr || device == nullptr) return false;
  const auto* floats = static_cast<const float*>(data);
  if (stage == kVertexStage) {
    // name is an index into the control's list of constants for this stage, not a register number.
    if (name < 0 || name >= control->GetVsConstantCount()) return false;
    const int r = control->GetVsConstantRegister(name);
    // A negative register means the constant is not present, so nothing is sent and the caller
    // gets false.
    if (r < 0) return false;
    // Offset and count are in registers of four floats: register 10 with offset 2 and count 3
    // fills 12 to 14 and reads 12 floats from data.
    return qv::gfx::Succeeded(device->SetVertexShaderConstantF(static_cast<uint32_t>(r + register_offset),
                                                               floats, static_cast<uint32_t>(count)));
  }
  if (stage == kPixelStage) {
    if (name < 0 || name >= control->GetPsConstantCount()) return false;
    const int r = control->GetPsConstantRegister(name);
    if (r < 0) return false;
    return qv::gfx::Succeeded(device->SetPixelShaderConstantF(static_cast<uint32_t>(r + register_offset),
                                                              floats, static_cast<uint32_t>(count)));
  }
  return false;
}

bool SetNamedShaderConstant(const ShaderVariantEntry* entry, int stage, int name, int float_offset,
                            int float_count, const void* data) {
  // An upload can only start at a whole register, so the float offset must be a multiple of 4.
  if (entry == nullptr || float_offset % 4 != 0) return false;
  // Offset 4 and count 8 become register offset 1 and two registers. Floats beyond the last full
  // group of four are not sent.
  if (float_count >= 4) return SetShaderConstant(stage, name, float_offset / 4, float_count / 4, data);
  // The device reads four floats for a register, so a shorter value is copied first and filled up
  // with zeros; this avoids reading past the caller's data.
  float padded[4] = {};
  if (float_count > 0) std::memcpy(padded, data, sizeof(float) * static_cast<size_t>(float_count));
  return SetShaderConstant(stage, name, 0, 1, padded);
}

void UploadSceneConstants(ShaderVariantEntry* entry) {
  // -1 leaves the vertex declaration as the caller bound it. The result is not used: the constants
  // are sent even if the programs could not be bound.
  ApplyShaderVariant(entry, -1);
  if (entry == nullptr) return;
  Matrix44 wvp;
  MultiplyMatrices(&wvp, &g_scene.world, &g_scene.view);
  // Output and first input are the same matrix here, so MultiplyMatrices has to allow that.
  MultiplyMatrices(&wvp, &wvp, &g_scene.projection);
  Matrix44 local = g_scene.world;
  // Replacing the last row removes the translation and keeps rotation and scale.
  local.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};

  Matrix44 identity;
  SetIdentityMatrix(&identity);
  SendV(kVsMatWorld, &g_scene.world, 4);
  SendV(kVsMatWVP, &wvp, 4);
  SendV(kVsMatLocal, &local, 4);
  SendV(kVsMatLightWVPB, &identity, 4);

  if (g_scene.bone_count > 0) {
    // Each bone takes four registers, so two bones send eight.
    SendV(kVsMatBone, g_scene.bones, 4 * g_scene.bone_count);
  } else {
    // With no bones just the first register is cleared; the rest keep what was sent before.
    SendV(kVsMatBone, &kZero, 1);
  }

  SendVP(kVsEyePos, kPsEyePos, &g_scene.eye_position, 1);
  SendVP(kVsEyeDir, kPsEyeDir, &g_scene.eye_direction, 1);

  SendVP(kVsLightPos, kPsLightPos, g_scene.light_positions, 3);
  SendVP(kVsLightDir, kPsLightDir, g_scene.light_directions, 3);
  SendVP(kVsLightCol, kPsLightCol, g_scene.light_colours, 3);
  SendVP(kVsAmbient, kPsAmbient, &g_scene.ambient, 1);

  SendP(kPsShadowLightPos, &kZero, 1);
  SendP(kPsShadowLightDir, &kZero, 1);
  SendP(kPsHighLightDir, &g_scene.highlight_direction, 1);
  SendP(kPsHighLightCol, &g_scene.highlight_colour, 1);

  SendV(kVsOutlineCol, &g_scene.outline_colour, 1);
  SendV(kVsOutlineParam, &g_scene.outline_params, 1);
  SendVP(kVsColorScale, kPsColorScale, &g_scene.colour_scale, 1);
  SendV(kVsUVScale, g_scene.uv_scale, 5);
  SendVP(kVsParam, kPsParam, &g_scene.param, 1);
  SendVP(kVsFogColor, kPsFogColor, &g_scene.fog_colour, 1);
  SendVP(kVsFogPrm, kPsFogPrm, &g_scene.fog_params, 1);

  // Screen size and alpha reference are read at each upload instead of being kept in g_scene, so
  // they cannot go stale there.
  const Float4 screen{static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), 0.0f,
                      0.0f};
  SendP(kPsScreenSize, &screen, 1);
  const Float4 alpha_ref{GetAlphaTestRef(), 0.0f, 0.0f, 0.0f};
  SendP(kPsAlphaTestRef, &alpha_ref, 1);
}

// ----------------------------------------------------- camera and lights

void CShaderInCtrl::ApplyCamera(CCamera* camera) {
  Float4 eye, target;
  camera->GetEye(&eye);
  camera->GetTarget(&target);
  eye.w = 1.0f;
  target.w = 1.0f;
  // Points from the target back to the eye: an eye at (0, 0, -10) looking at the origin gives (0,
  // 0, -1), as in InitSceneParams. If both points coincide it stays zero.
  Float4 direction{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  NormalizeXYZ(&direction);
  SetSceneEyePosition(&eye);
  SetSceneEyeDirection(&direction);
}

// The base version ignores flag, and a null entry sends nothing.
void CShaderInCtrl::UploadConstants(ShaderVariantEntry* entry, uint8_t flag) {
  if (entry != nullptr) UploadSceneConstants(entry);
}

void CShaderInCtrl::SetLightDirs(const Float4* directions) {
  // Copies the whole array, so directions must point at three vectors.
  std::memcpy(g_scene.light_directions, directions, sizeof g_scene.light_directions);
}

void CShaderInCtrl::SetLightDir(const Float4* direction, int index) {
  if (index >= 0 && index < 3) g_scene.light_directions[index] = *direction;
}

void ApplyCameraToShader(CCamera* camera) {
  if (CShaderInCtrl* control = GetCurrentShaderControl()) control->ApplyCamera(camera);
}

void SetLightPositions(const Float4* three) {
  std::memcpy(g_scene.light_positions, three, sizeof g_scene.light_positions);
}

void SetLightColor(const Float4* colour, int i) {
  // An index outside 0 to 2 is ignored.
  if (i >= 0 && i < 3) g_scene.light_colours[i] = *colour;
}

void SetLightDir(const Float4* direction, int i) {
  // Directions pass through the control's hook, unlike positions and colours, so a derived control
  // can change them. With no control the call does nothing.
  if (CShaderInCtrl* control = GetCurrentShaderControl()) control->SetLightDir(direction, i);
}

void GetModelColour(Float4* out) { *out = g_scene.colour_scale; }

void SetTextureVector(const Float4* v, int i) {
  // There are five slots, sent together as kVsUVScale; another index is ignored.
  if (i >= 0 && i < 5) g_scene.uv_scale[i] = *v;
}
