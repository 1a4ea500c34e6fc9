#pragma once
// The game's shader control: it reads the shader package "shader/initLoad.cat"
// (entry 1 a nested cat of vertex programs, entry 2 a nested cat of pixel
// programs, entry 3 one ShaderDesc per shader id, entry 4 one flag word per
// pixel program), reports the 110 shader ids, carries the names and
// registers of the shader constants, and owns the game's shader parameters:
// two character lights that turn with the camera, two hair high-lights, the
// stage colour, fog, a Fresnel colour, shininess, aim colours and the
// outline width.
#include <cstddef>
#include <cstdint>

#include "graphics/device/texture_record.h"
#include "graphics/shader/shader_bank.h"
#include "system/vector_math.h"

constexpr int kGameShaderCount = 110;

// x and y of angles are rotation angles in radians, z is carried into the
// direction's w; the direction is derived from them for each view.
struct CharLight {
  Float4 angles;
  Float4 direction;
  Float4 colour;
};

struct GameShaderParams {
  CharLight char_lights[2];
  Float4 stage_colour;
  Float4 hair_highlights[2];
  Float4 hair_highlight_texture;
  Float4 world_screen;
  Float4 fog_colour;
  Float4 fog_params;
  Float4 fresnel_colour;
  float shininess[2];
  float outline_width;
  Float4 aim_colour;
  Float4 aim_outline_colour;
  Float4 aim_colour_rate;
  Matrix44 debug_matrix;
  // The three program-wide character vectors the character colour effects
  // write (constants 28, 29 and 30 of the character programs).
  Float4 chara_vectors[3];
};
GameShaderParams& GetGameShaderParams();

class CGameShaderInCtrl : public CShaderInCtrl {
 public:
  CGameShaderInCtrl();

  // The package held whole in memory (null: none). Every read is checked
  // against size.
  void SetShaderPackage(const uint8_t* data, size_t size);

  void Setup() override {}
  int GetVertexShaderIndex(int shader_id, int pass, int skinned, int coloured) override;
  const void* GetVertexShaderCode(int index, size_t* size) override;
  int GetVertexShaderCount() override;
  int GetPixelShaderIndex(int shader_id, int pass, int offset) override;
  const void* GetPixelShaderCode(int index, size_t* size) override;
  int GetPixelShaderCount() override;
  uint32_t GetPixelShaderFlags(int index) override;
  const ShaderDesc* GetShaderDesc(int shader_id) override;
  int GetShaderCount() override;
  const char* GetVsConstantName(int index) override;
  int GetVsConstantCount() override;
  int GetVsConstantRegister(int index) override;
  const char* GetPsConstantName(int index) override;
  int GetPsConstantCount() override;
  int GetPsConstantRegister(int index) override;
  void ApplyCamera(CCamera* camera) override;
  void PrepareDraw(const ShaderDrawItem* item) override;
  void UploadConstants(ShaderVariantEntry* entry, uint8_t flag) override;
  void BeginDraw() override;
  void EndDraw() override;
  bool QueryFlag(int value) override { return true; }

 private:
  struct Blob {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  const uint8_t* ProgramCode(const Blob& programs, int index, size_t* size) const;

  Blob vertex_programs_;  // the nested cats
  Blob pixel_programs_;
  Blob flags_;
  // Descriptors are copied out of the package: its entry need not be
  // aligned for them.
  ShaderDesc descs_[kGameShaderCount];
  int desc_count_ = 0;
};
CGameShaderInCtrl& GetGameShaderControl();

// SetDefaultShaderParams and SetShaderPackage, which the engine core calls,
// are declared in graphics/renderer.h.

// The per-draw values of a material: outline colour and parameters,
// Fresnel colour and second shininess.
void ApplyMaterialShaderParams(const ShaderDrawItem* item);
// The game's uploads after the scene parameters.
void UploadGameConstants(ShaderVariantEntry* entry);

// Scene vectors written through the game's control.
void SetOutlineColour(const Float4* v);
void SetOutlineParams(const Float4* v);
void SetShaderParamVector(const Float4* v);
// The texture record set-ups 5 and 6 bind (the screen texture).
void SetDefaultShaderTexture(TextureRecord* record);
TextureRecord* GetDefaultShaderTexture();

// Character lights 0 and 1.
CharLight* GetCharLight(int i);
void SetCharLightAngles(CharLight* light, const Float4* angles);
// colour = (v.x, v.y, v.z) x v.w, w = v.w.
void SetCharLightColour(CharLight* light, const Float4* v);
void GetCharLightColour(const CharLight* light, Float4* out);
// Angles, direction and colour zero, colour white, then the direction
// under the identity: (0, 0, 1), w 0.
void ResetCharLight(CharLight* light);
// direction = (0, 0, 1) x rotation(angles x, angles y, 0) x rotation,
// normalised, w = angles z.
void UpdateCharLightDirection(CharLight* light, const Matrix44* rotation);

Float4* GetStageColour();
void SetFogColour(const Float4* v);
void SetFogParams(const Float4* v);
void SetOutlineWidth(float width);
void SetFresnelColour(const Float4* v);
void SetShininess(float second);

// (x, y, z, 1) x matrix, divided by its w.
Float4* ProjectPoint(Float4* out, const Matrix44* matrix, const Float4* point);
// ProjectPoint, then x * 0.5 + 0.5 and 1 - (y * 0.5 + 0.5): 0..1, y down.
Float4* ProjectToScreenUV(Float4* out, const Matrix44* matrix, const Float4* point);
