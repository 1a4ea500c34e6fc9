#pragma once
// Shader constants. Programs get their inputs through named constants:
// the shader control lists, per stage, an ordered table of names, each with
// its first register (-1: the package's programs do not use it). Drawing
// code addresses a constant by its index in that table, never by register.
// A constant takes consecutive four-float registers; a matrix is four
// registers holding its rows.
//
// This file owns the upload, the scene parameters every model draw sends
// (matrices, eye, three lights, ambient and the other scene vectors), their
// start values and the light setters.
#include <cstdint>

#include "graphics/device/texture_record.h"
#include "graphics/shader/shader_bank.h"
#include "system/vector_math.h"

// Vertex-program constant names, by index.
enum VsConstant : int {
  kVsMatWorld,
  kVsMatLocal,
  kVsMatWVP,
  kVsMatView,
  kVsMatBone,
  kVsMatLightWVP,
  kVsEyePos,
  kVsEyeDir,
  kVsLightPos,
  kVsLightDir,
  kVsLightCol,
  kVsAmbient,
  kVsOutlineCol,
  kVsOutlineParam,
  kVsColorScale,
  kVsUVScale,
  kVsParam,
  kVsMatLightWVPB,
  kVsFogColor,
  kVsFogPrm,
  kVsMatDbgPrm,
  kVsCharConstLight,
  kVsCharConstLightCol,
  kVsHairHiLight,
  kVsHHiLTexPrm,
  kVsWldScreen,
  kVsWldAxis,
  kVsConstantCount,
};
// Pixel-program constant names, by index.
enum PsConstant : int {
  kPsEyePos,
  kPsEyeDir,
  kPsLightPos,
  kPsLightDir,
  kPsLightCol,
  kPsAmbient,
  kPsShadowLightPos,
  kPsShadowLightDir,
  kPsHighLightDir,
  kPsHighLightCol,
  kPsColorScale,
  kPsAntiColor,
  kPsParam,
  kPsScreenSize,
  kPsAlphaTestRef,
  kPsFogColor,
  kPsFogPrm,
  kPsMatDbgPrm,
  kPsCharConstLight,
  kPsCharConstLightCol,
  kPsOutlineCol,
  kPsToneCol,
  kPsHairHiLight,
  kPsHHiLTexPrm,
  kPsWldScreen,
  kPsWldAxis,
  kPsFresnelColor,
  kPsShininess,
  kPsAimColor,
  kPsAimOutlineColor,
  kPsAimColorRate,
  kPsCharaVector,  // the three character vectors
  kPsConstantCount,
};
constexpr int kVertexStage = 0;
constexpr int kPixelStage = 1;

constexpr int kMaxBonePalette = 32;

// The scene parameters: program-wide, zero before render start-up.
struct SceneParams {
  Matrix44 world, view, projection;
  Matrix44 bones[kMaxBonePalette];
  int bone_count;
  Float4 eye_position;
  Float4 eye_direction;
  Float4 light_positions[3];
  Float4 light_directions[3];
  Float4 light_colours[3];
  Float4 ambient;
  Float4 highlight_direction;
  Float4 highlight_colour;
  Float4 outline_colour;
  Float4 outline_params;
  Float4 colour_scale;
  Float4 uv_scale[5];
  Float4 param;
  Float4 fog_colour;  // stays zero: the game's control sends its own fog
  Float4 fog_params;
  float toon_outline;
};
SceneParams& GetSceneParams();

// The scene parameters' start values (render start-up).
void InitSceneParams();

// Uploads count vectors to the register of name index + register offset
// of stage 0 (vertex) or 1 (pixel). False when the name is outside the
// stage's table or has no register, or the device refused.
bool SetShaderConstant(int stage, int name, int register_offset, int count, const void* data);
// False for a null entry or an offset that is not a whole vector. Four
// floats or more go as whole vectors (count / 4); fewer are padded with
// zeros to one vector at the constant's first register.
bool SetNamedShaderConstant(const ShaderVariantEntry* entry, int stage, int name, int float_offset,
                            int float_count, const void* data);
// Binds the entry (the declaration stays as bound) and sends the scene
// parameters; nothing is sent for a null entry.
void UploadSceneConstants(ShaderVariantEntry* entry);

// The current control's camera hook; game cameras call it once per view.
void ApplyCameraToShader(CCamera* camera);

void SetLightPositions(const Float4* three);
// Light i for i in 0..2; other indices change nothing.
void SetLightColor(const Float4* colour, int i);
void SetLightDir(const Float4* direction, int i);

// Model-draw accessors: the model colour (the colour-scale vector) and
// texture vector i (0..4).
void GetModelColour(Float4* out);
void SetTextureVector(const Float4* v, int i);

// Normalises x, y and z in place (a zero vector stays zero); w is kept.
Float4* NormalizeXYZ(Float4* v);
