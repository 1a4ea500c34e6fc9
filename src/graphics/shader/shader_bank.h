#pragma once
// The shader package as the renderer sees it: the shader control that
// answers what the package holds (CShaderInCtrl), the bank that creates
// every vertex and pixel program of the package once, the table of shader
// variants (shader id x vertex layout, two passes each), the eighteen
// vertex declarations, and binding a variant before a draw.
//
// Drawing code never creates programs: it looks up the variants it needs
// once, right after the bank is built, keeps the entry pointers, and hands
// an entry to ApplyShaderVariant at every draw.
#include <cstddef>
#include <cstdint>

#include "graphics/renderer.h"
#include "platform/gfx/gfx_device.h"
#include "system/vector_math.h"

class CCamera;
struct RmdMaterial;

// One shader id's record in the package (20 bytes, little-endian). A pass
// exists when both its vertex and its pixel index are not negative; every
// vertex program exists as a pair, without and with vertex colour, in
// adjacent indices.
struct ShaderDesc {
  int16_t pass0_vertex;  // unskinned vertices
  int16_t pass0_vertex_skinned;
  int16_t pass0_pixel;
  int16_t pass1_vertex;
  int16_t pass1_vertex_skinned;
  int16_t pass1_pixel;
  uint32_t key;         // how model materials name the shader
  int16_t shader_kind;  // set before drawing with the shader
  int16_t setup_index;  // the game's per-shader set-up
};
static_assert(sizeof(ShaderDesc) == 20);

// ShaderVariantKey: bits 0..6 the variant number, 7..15 the shader id,
// 16..31 the layout bits.
constexpr uint32_t kLayoutColour = 2;   // the vertex layout has a colour
constexpr uint32_t kLayoutSkinned = 1;  // blend indices or blend weights
using ShaderVariantKey = uint32_t;
constexpr ShaderVariantKey MakeShaderVariantKey(uint32_t layout_bits, int shader_id, int variant) {
  return (layout_bits << 16) | static_cast<uint16_t>(shader_id * 128 | variant);
}

// One usable combination of shader id, layout and pass programs.
struct ShaderVariantEntry {
  struct Pass {
    qv::gfx::VertexShader* vertex;  // null when the pass does not exist
    qv::gfx::PixelShader* pixel;
  } pass[2];
  ShaderVariantKey key;
  int16_t alpha_test;  // in use at the last ApplyShaderVariant
  int32_t flag_code;   // (flags >> 2) & 3 when bit 1 of the pixel flags is set, else -1
};

// Vertex element descriptions shared by model data and the variant lookup.
enum VertexDataType : uint32_t {
  kVertexUByte = 0,
  kVertexByte = 1,
  kVertexUByteNorm = 2,
  kVertexByteNorm = 3,
  kVertexShort = 5,
  kVertexHalf = 6,
  kVertexFloat = 7,
  kVertexColour = 8,
};
enum VertexUsage : uint32_t {
  kUsagePosition = 0,
  kUsageNormal = 1,
  kUsageTexCoord = 2,
  kUsageColour = 3,
  kUsageBlendIndices = 4,
  kUsageBlendWeight = 5,
  kUsagePointSize = 6,
  kUsageFog = 7,
  kUsageBinormal = 8,
  kUsageTangent = 9,
};
struct VertexElementDesc {
  uint16_t stream;
  uint16_t offset;
  uint32_t type;   // VertexDataType
  int16_t count;   // components, 1..4
  uint32_t usage;  // VertexUsage
  uint16_t usage_index;
};

// What a model draw hands to the control before it draws: the shader id
// and the material drawn with it.
struct ShaderDrawItem {
  int shader_id = -1;
  const RmdMaterial* material = nullptr;
};

// The interface through which the renderer reads the shader package and
// calls the game's per-camera, per-draw and per-frame hooks. One control is
// current at a time (SetCurrentShaderControl).
class CShaderInCtrl {
 public:
  virtual ~CShaderInCtrl() = default;
  virtual void Setup() {}

  // The package. Indices are negative for none.
  virtual int GetVertexShaderIndex(int shader_id, int pass, int skinned, int coloured) { return 0; }
  // Program text and its size in bytes; null when there is none.
  virtual const void* GetVertexShaderCode(int index, size_t* size) { return nullptr; }
  virtual int GetVertexShaderCount() { return 0; }
  virtual int GetPixelShaderIndex(int shader_id, int pass, int offset) { return 0; }
  virtual const void* GetPixelShaderCode(int index, size_t* size) { return nullptr; }
  virtual int GetPixelShaderCount() { return 0; }
  virtual uint32_t GetPixelShaderFlags(int index) { return 0; }
  virtual const ShaderDesc* GetShaderDesc(int shader_id) { return nullptr; }
  virtual int GetShaderCount() { return 0; }
  // Named constants: name, count and first register (-1: not present).
  virtual const char* GetVsConstantName(int index) { return nullptr; }
  virtual int GetVsConstantCount() { return 0; }
  virtual int GetVsConstantRegister(int index) { return 0; }
  virtual const char* GetPsConstantName(int index) { return nullptr; }
  virtual int GetPsConstantCount() { return 0; }
  virtual int GetPsConstantRegister(int index) { return 0; }

  // Hooks. The base camera hook writes the eye and viewing direction into
  // the scene parameters; the base upload sends the scene parameters.
  virtual void ApplyCamera(CCamera* camera);
  virtual void PrepareDraw(const ShaderDrawItem* item) {}
  virtual void UploadConstants(ShaderVariantEntry* entry, uint8_t flag);
  virtual void BeginDraw() {}
  virtual void EndDraw() {}
  virtual void SetLightDirs(const Float4* directions);  // three vectors
  virtual void SetLightDir(const Float4* direction, int index);
  virtual bool QueryFlag(int value) { return false; }

  // Builds the shader bank from this control's answers.
  virtual void InitLoadShader();
};

void SetCurrentShaderControl(CShaderInCtrl* control);
CShaderInCtrl* GetCurrentShaderControl();

// The program-wide shader bank: every program of the package, created once,
// and the variant table.
class CDynamicShaderBankBase {
 public:
  static constexpr int kMaxVariants = 1024;

  // Creates the programs the control names and fills the variant table;
  // then the frame's default states.
  static void InitLoadShader(CShaderInCtrl* control);
  // Releases every created program, frees the bank and clears the
  // shaders-loaded flag. Answers 0.
  static int ReleaseShaders();

  static bool IsLoaded();
  static int GetVariantCount();
  static const ShaderVariantEntry* GetVariant(int i);
  // The counts the bank was built with, and its programs (null when the
  // device refused one or there is no bank).
  static int GetVertexShaderCount();
  static int GetPixelShaderCount();
  static qv::gfx::VertexShader* GetVertexShader(int index);
  static qv::gfx::PixelShader* GetPixelShader(int index);
};

bool IsShaderBankLoaded();

// The eighteen vertex declarations. Creating them also sets the renderer's
// state tables to their start values. Answers 0.
constexpr int kVertexDeclarationCount = 18;
int CreateVertexDeclarations();
void ReleaseVertexDeclarations();
qv::gfx::VertexDeclaration* GetVertexDeclaration(int index);
// 0..17, or -1 when no declaration has the same elements (streams, types,
// usages and usage indices; offsets are not compared).
int FindVertexDeclaration(const VertexElementDesc* elements, int count);
// Marks the bound declaration unknown (code that set one on the device
// directly).
void ForgetBoundVertexDeclaration();

// The entry with the key of (layout of the elements, id, variant), or null.
ShaderVariantEntry* FindShaderVariant(int shader_id, const VertexElementDesc* elements, int count,
                                      int variant);
// The first shader id whose key equals key, or -1.
int FindShaderIdByKey(uint32_t key);
const ShaderDesc* GetShaderDesc(int shader_id);

// Binds the declaration (unless -1 or already bound), the blend preset of
// the shader kind with the alpha test, and the current pass's programs;
// true when the programs were bound.
bool ApplyShaderVariant(ShaderVariantEntry* entry, int declaration);
// The blend step of ApplyShaderVariant alone, for drawing that brings its
// own programs; answers whether the alpha test is in use.
bool ApplyBlendPresetOfShaderKind();

// Drawing selectors: shader kind 0 alpha blend, 1 additive, 2 subtractive,
// 3 opaque copy, 4 opaque composite; the pass (0 for every draw).
int GetShaderKind();
void SetShaderPass(int pass);
int GetShaderPass();
// Sets the variant-table-empty, pass-0, preset-0 start state.
void ResetShaderSelectors();
