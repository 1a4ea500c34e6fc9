/*
 * Builds the shader bank, the vertex declarations and the draw selectors as file-wide state, and
 * binds them before a draw. InitLoadShader asks a control for program code, has the device create
 * the programs and fills a variant table pointing at them. FindShaderVariant looks entries up by
 * key, and ApplyShaderVariant sends one to the device with its blend preset. The pointer arrays
 * and the table share one memory block, so releasing the bank ends the life of entry pointers
 * handed out earlier. Nothing here locks, so callers must not build or release the bank while
 * another thread draws.
 */
#include "graphics/shader/shader_bank.h"

#include <algorithm>

#include "graphics/device/device.h"
#include "graphics/draw/primitive.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "system/memory/memory.h"

namespace {

using qv::gfx::DeclType;
using qv::gfx::DeclUsage;
using qv::gfx::kDeclEnd;
using qv::gfx::VertexElement;

// ------------------------------------------------------------ selectors

struct DrawingSelectors {
  // Only kinds 0 to 4 choose a new blend preset; with another value the last preset stays in use.
  int shader_kind = 0;
  // Index into ShaderVariantEntry::pass, which has two elements, so it must be 0 or 1.
  int pass = 0;
  int preset = 0;  // the blend preset chosen last
  // Index into g_declarations; -1 means unknown, which makes the next ApplyShaderVariant that
  // names a declaration send it to the device.
  int bound_declaration = -1;
} g_select;

// Borrowed: nothing here deletes the control, so it must outlive its time as the current one.
CShaderInCtrl* g_current_control = nullptr;

// ---------------------------------------------------------------- bank

struct ShaderBank {
  // The one allocation of the bank; vertex, pixel and table below point into it. A position of 0
  // or more means it is held.
  MemAllocInfo block;
  qv::gfx::VertexShader** vertex = nullptr;
  qv::gfx::PixelShader** pixel = nullptr;
  ShaderVariantEntry* table = nullptr;
  int vertex_count = 0;
  int pixel_count = 0;
  // Slots of the table in use. Lookups stop here, as the slots beyond it are not filled.
  int entry_count = 0;
  // Set once the memory is held and the programs were asked for, even if the device refused some
  // of them.
  bool loaded = false;
} g_bank;

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32.
size_t RoundUp16(size_t v) { return (v + 15) & ~size_t{15}; }

// --------------------------------------------------------- declarations

constexpr VertexElement E(uint16_t offset, DeclType type, DeclUsage usage, uint8_t index = 0) {
  // All the tables below use stream 0, so SameElement can only match elements whose stream is 0
  // too.
  return VertexElement{0, offset, type, 0, usage, index};
}
using T = DeclType;
using U = DeclUsage;

// In these tables each offset is the sum of the sizes before it. In kDecl1 the texture coordinate
// follows 12 bytes of position, and the colour follows 8 more, at 20. Change one type and the
// later offsets must move with it.
const VertexElement kDecl0[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat4, U::kColor), kDeclEnd};
const VertexElement kDecl1[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat2, U::kTexCoord),
                                E(20, T::kFloat4, U::kColor), kDeclEnd};
const VertexElement kDecl2[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat16x2, U::kTexCoord),
                                E(16, T::kFloat4, U::kColor), kDeclEnd};
// The second colour is told apart from the first by its usage index 1; it sits at 16 + 16 = 32.
const VertexElement kDecl3[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat16x2, U::kTexCoord),
                                E(16, T::kFloat4, U::kColor), E(32, T::kUByte4, U::kColor, 1), kDeclEnd};
const VertexElement kDecl4[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat16x2, U::kTexCoord),
                                E(16, T::kFloat16x2, U::kTexCoord, 1), E(20, T::kFloat4, U::kColor),
                                kDeclEnd};
const VertexElement kDecl5[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat16x2, U::kTexCoord),
                                E(16, T::kUByte4N, U::kNormal), E(20, T::kFloat4, U::kColor), kDeclEnd};
const VertexElement kDecl6[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kNormal),
                                E(16, T::kFloat4, U::kColor), kDeclEnd};
// Four half floats take 8 bytes, so the colour moves to 16 + 8 = 24.
const VertexElement kDecl7[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat1, U::kPointSize),
                                E(16, T::kFloat16x4, U::kTexCoord), E(24, T::kFloat4, U::kColor), kDeclEnd};
const VertexElement kDecl8[] = {E(0, T::kFloat3, U::kPosition),
                                E(12, T::kUByte4N, U::kBlendWeight),
                                E(16, T::kUByte4, U::kBlendIndices),
                                E(20, T::kUByte4N, U::kNormal),
                                E(24, T::kUByte4N, U::kColor),
                                E(28, T::kFloat16x2, U::kTexCoord),
                                kDeclEnd};
const VertexElement kDecl9[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kNormal),
                                E(16, T::kUByte4N, U::kColor), E(20, T::kFloat16x2, U::kTexCoord), kDeclEnd};
const VertexElement kDecl10[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kColor),
                                 E(16, T::kFloat16x2, U::kTexCoord), kDeclEnd};
const VertexElement kDecl11[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kColor), kDeclEnd};
const VertexElement kDecl12[] = {E(0, T::kFloat3, U::kPosition),      E(12, T::kUByte4N, U::kBlendWeight),
                                 E(16, T::kUByte4, U::kBlendIndices), E(20, T::kUByte4N, U::kColor),
                                 E(24, T::kFloat16x2, U::kTexCoord),  kDeclEnd};
// The same as the first five elements of kDecl14; the element count is what keeps the two apart in
// a search.
const VertexElement kDecl13[] = {E(0, T::kFloat3, U::kPosition),      E(12, T::kUByte4N, U::kBlendWeight),
                                 E(16, T::kUByte4, U::kBlendIndices), E(20, T::kUByte4N, U::kNormal),
                                 E(24, T::kFloat16x2, U::kTexCoord),  kDeclEnd};
const VertexElement kDecl14[] = {E(0, T::kFloat3, U::kPosition),
                                 E(12, T::kUByte4N, U::kBlendWeight),
                                 E(16, T::kUByte4, U::kBlendIndices),
                                 E(20, T::kUByte4N, U::kNormal),
                                 E(24, T::kFloat16x2, U::kTexCoord),
                                 E(28, T::kFloat16x2, U::kTexCoord, 1),
                                 kDeclEnd};
const VertexElement kDecl15[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kBlendWeight),
                                 E(16, T::kUByte4, U::kBlendIndices), E(20, T::kFloat16x2, U::kTexCoord),
                                 kDeclEnd};
const VertexElement kDecl16[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kUByte4N, U::kNormal),
                                 E(16, T::kFloat16x2, U::kTexCoord), kDeclEnd};
const VertexElement kDecl17[] = {E(0, T::kFloat3, U::kPosition), E(12, T::kFloat16x2, U::kTexCoord),
                                 kDeclEnd};

// The position in this list is the declaration index used by FindVertexDeclaration,
// GetVertexDeclaration and ApplyShaderVariant, so reordering changes what stored indices mean. All
// slots must be filled, since the search follows each pointer without a null check.
const VertexElement* const kDeclarations[kVertexDeclarationCount] = {
    kDecl0, kDecl1,  kDecl2,  kDecl3,  kDecl4,  kDecl5,  kDecl6,  kDecl7,  kDecl8,
    kDecl9, kDecl10, kDecl11, kDecl12, kDecl13, kDecl14, kDecl15, kDecl16, kDecl17};

// Device objects in the order of kDeclarations. A slot is null before creation, after release, or
// when the device refused it.
qv::gfx::VertexDeclaration* g_declarations[kVertexDeclarationCount] = {};

// The declaration type of (data type, component count); false when the
// combination has none.
bool DeclTypeOf(uint32_t type, int count, DeclType* out) {
  // kUnused marks "no match": a count or type without a counterpart, such as three kVertexUByte or
  // any kVertexByte, leaves it in place and gives false.
  DeclType t = DeclType::kUnused;
  switch (type) {
    case kVertexUByte:
      t = count == 4 ? DeclType::kUByte4 : t;
      break;
    case kVertexUByteNorm:
      t = count == 4 ? DeclType::kUByte4N : t;
      break;
    case kVertexShort:
      t = count == 2 ? DeclType::kShort2 : count == 4 ? DeclType::kShort4 : t;
      break;
    case kVertexHalf:
      t = count == 2 ? DeclType::kFloat16x2 : count == 4 ? DeclType::kFloat16x4 : t;
      break;
    case kVertexFloat:
      // Relies on the enum values 0 to 3 being the float types with one to four components: count
      // 3 gives value 2.
      t = count >= 1 && count <= 4 ? static_cast<DeclType>(count - 1) : t;
      break;
    case kVertexColour:
      t = count == 4 ? DeclType::kColor : t;
      break;
    default:
      break;
  }
  *out = t;
  return t != DeclType::kUnused;
}

bool DeclUsageOf(uint32_t usage, DeclUsage* out) {
  // Ordered by the values of VertexUsage, so the usage number is the index: 3 gives kColor, 5
  // gives kBlendWeight. A change to either list has to be made in both.
  static constexpr DeclUsage kUsages[] = {U::kPosition,     U::kNormal,      U::kTexCoord,  U::kColor,
                                          U::kBlendIndices, U::kBlendWeight, U::kPointSize, U::kFog,
                                          U::kBinormal,     U::kTangent};
  // Usage 10 and above has no entry; *out is left unwritten, so the caller must test the result
  // first.
  if (usage >= sizeof kUsages / sizeof kUsages[0]) return false;
  *out = kUsages[usage];
  return true;
}

bool SameElement(const VertexElementDesc& d, const VertexElement& e) {
  DeclType type;
  DeclUsage usage;
  // The order of the tests matters: type and usage are read only after their conversions
  // succeeded, as they hold no value otherwise.
  return d.stream == e.stream && DeclTypeOf(d.type, d.count, &type) && type == e.type &&
         DeclUsageOf(d.usage, &usage) && usage == e.usage && d.usage_index == e.usage_index;
}

}  // namespace

// ------------------------------------------------------------- control

void CShaderInCtrl::InitLoadShader() { CDynamicShaderBankBase::InitLoadShader(this); }

// Only stores the pointer. The bank keeps its old contents until InitLoadShader runs, for example
// through ReloadShaders.
void SetCurrentShaderControl(CShaderInCtrl* control) { g_current_control = control; }
CShaderInCtrl* GetCurrentShaderControl() { return g_current_control; }

void ShaderControlBeginDraw() {
  if (g_current_control != nullptr) g_current_control->BeginDraw();
}

void ShaderControlEndDraw() {
  if (g_current_control != nullptr) g_current_control->EndDraw();
}

// Goes through the virtual InitLoadShader, so a derived control may add its own steps; the base
// one releases the old bank and builds a new one.
void ReloadShaders() {
  if (g_current_control != nullptr) g_current_control->InitLoadShader();
}

bool IsShaderBankLoaded() { return g_bank.loaded; }

// ---------------------------------------------------------------- bank

void CDynamicShaderBankBase::InitLoadShader(CShaderInCtrl* control) {
  if (control == nullptr) return;
  // The old programs and block must go before MemAlloc overwrites the block record, or they could
  // no longer be released.
  if (g_bank.block.position >= 0) ReleaseShaders();
  // A negative count is taken as zero, which keeps the size sums below from wrapping round.
  const int nv = std::max(control->GetVertexShaderCount(), 0);
  const int np = std::max(control->GetPixelShaderCount(), 0);
  // Layout of the block: vertex pointers, pixel pointers, table, each starting on a multiple of
  // 16. With 8-byte pointers, 3 vertex and 5 pixel programs give pixel_at = 32 and table_at = 32 +
  // 48 = 80.
  const size_t pixel_at = RoundUp16(sizeof(void*) * static_cast<size_t>(nv));
  const size_t table_at = pixel_at + RoundUp16(sizeof(void*) * static_cast<size_t>(np));
  const size_t bytes = table_at + sizeof(ShaderVariantEntry) * kMaxVariants + 32;
  // The allocator takes a 32-bit size, hence the range test before the cast. On failure the bank
  // stays empty and not loaded, and the state reset and the sprite and primitive loads at the end
  // are skipped.
  if (bytes > INT32_MAX || !CMemory::MemAlloc(&g_bank.block, static_cast<int32_t>(bytes), kMemKindGeneral, 16,
                                              0, "CDynamicShaderBankBase::InitLoadShader pShaderBank")) {
    return;
  }
  auto* base = static_cast<uint8_t*>(g_bank.block.block);
  g_bank.vertex = reinterpret_cast<qv::gfx::VertexShader**>(base);
  g_bank.pixel = reinterpret_cast<qv::gfx::PixelShader**>(base + pixel_at);
  g_bank.table = reinterpret_cast<ShaderVariantEntry*>(base + table_at);
  g_bank.vertex_count = nv;
  g_bank.pixel_count = np;

  qv::gfx::Device* device = GetDevice();
  for (int i = 0; device != nullptr && i < nv; ++i) {
    size_t size = 0;
    const void* code = control->GetVertexShaderCode(i, &size);
    qv::gfx::VertexShader* shader = nullptr;
    // A program without code or refused by the device leaves a null slot instead of being dropped,
    // so later programs keep the indices the package uses for them.
    if (code != nullptr && !qv::gfx::Succeeded(device->CreateVertexShader(code, size, &shader)))
      shader = nullptr;
    g_bank.vertex[i] = shader;
  }
  for (int i = 0; device != nullptr && i < np; ++i) {
    size_t size = 0;
    const void* code = control->GetPixelShaderCode(i, &size);
    qv::gfx::PixelShader* shader = nullptr;
    if (code != nullptr && !qv::gfx::Succeeded(device->CreatePixelShader(code, size, &shader)))
      shader = nullptr;
    g_bank.pixel[i] = shader;
  }

  g_bank.loaded = true;
  int n = 0;
  const int ids = control->GetShaderCount();
  // Each shader id can give up to four entries: unskinned or skinned, each without or with vertex
  // colour.
  for (int id = 0; id < ids; ++id) {
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < 2; ++c) {
        // Once the table is full the remaining combinations are passed over without being stored.
        if (n >= kMaxVariants) continue;
        ShaderVariantEntry& entry = g_bank.table[n];
        // Clears the slot so that a pass skipped below keeps null programs. The slot may have been
        // written by a combination that had no valid pass, because n did not advance then.
        entry = ShaderVariantEntry{};
        bool any = false;
        for (int p = 0; p < 2; ++p) {
          const int vi = control->GetVertexShaderIndex(id, p, s, c);
          // The pixel index does not depend on s or c, so all layouts of an id share one pixel
          // program per pass.
          const int pi = control->GetPixelShaderIndex(id, p, 0);
          // The indices come from the package: one outside the programs it
          // holds makes the pass invalid.
          if (vi < 0 || pi < 0 || vi >= nv || pi >= np) continue;
          entry.pass[p] = {g_bank.vertex[vi], g_bank.pixel[pi]};
          // The variant number is 1 for each entry, so a lookup must ask for 1 to find anything.
          // Shader 3 with colour and no skinning gives (2 << 16) | (3 * 128 | 1) = 0x20181. The id
          // has nine bits, so it must stay within 0 to 511.
          entry.key = MakeShaderVariantKey((c ? kLayoutColour : 0) | (s ? kLayoutSkinned : 0), id, 1);
          entry.alpha_test = 0;
          const uint32_t flags = control->GetPixelShaderFlags(pi);
          // Flags of 6 (binary 110) have bit 1 set and give 1; flags of 4 have it clear and give
          // -1. With two valid passes the value of pass 1 remains.
          entry.flag_code = (flags & 2u) != 0 ? static_cast<int32_t>((flags >> 2) & 3u) : -1;
          any = true;
        }
        // One valid pass is enough to keep the entry; the other pass is then refused in
        // ApplyShaderVariant.
        if (any) ++n;
      }
    }
  }
  // Must be set before code that looks up variants runs, since FindShaderVariant searches only
  // this many entries.
  g_bank.entry_count = n;
  ResetRenderStates();
  LoadSpriteShaderBank();
  LoadPrimitiveShaderBank();
}

// Works on an empty bank too, as each step tests what is held. Entry pointers obtained earlier
// point into the freed block afterwards and have to be looked up again.
int CDynamicShaderBankBase::ReleaseShaders() {
  g_bank.entry_count = 0;
  g_bank.table = nullptr;
  // The programs are released before the block is freed because the arrays that list them lie
  // inside it.
  if (g_bank.vertex != nullptr) {
    for (int i = 0; i < g_bank.vertex_count; ++i) {
      if (g_bank.vertex[i] != nullptr) g_bank.vertex[i]->Release();
    }
  }
  if (g_bank.pixel != nullptr) {
    for (int i = 0; i < g_bank.pixel_count; ++i) {
      if (g_bank.pixel[i] != nullptr) g_bank.pixel[i]->Release();
    }
  }
  g_bank.vertex = nullptr;
  g_bank.pixel = nullptr;
  g_bank.vertex_count = g_bank.pixel_count = 0;
  if (g_bank.block.position >= 0) CMemory::MemFree(&g_bank.block);
  g_bank.block.Clear();
  g_bank.loaded = false;
  return 0;
}

bool CDynamicShaderBankBase::IsLoaded() { return g_bank.loaded; }
int CDynamicShaderBankBase::GetVariantCount() { return g_bank.entry_count; }
// After a release entry_count is 0, so the null table is never indexed.
const ShaderVariantEntry* CDynamicShaderBankBase::GetVariant(int i) {
  return i >= 0 && i < g_bank.entry_count ? &g_bank.table[i] : nullptr;
}
int CDynamicShaderBankBase::GetVertexShaderCount() { return g_bank.vertex_count; }
int CDynamicShaderBankBase::GetPixelShaderCount() { return g_bank.pixel_count; }
qv::gfx::VertexShader* CDynamicShaderBankBase::GetVertexShader(int index) {
  return g_bank.vertex != nullptr && index >= 0 && index < g_bank.vertex_count ? g_bank.vertex[index]
                                                                               : nullptr;
}
qv::gfx::PixelShader* CDynamicShaderBankBase::GetPixelShader(int index) {
  return g_bank.pixel != nullptr && index >= 0 && index < g_bank.pixel_count ? g_bank.pixel[index] : nullptr;
}

void ReleaseShaders() {
  // The class name is needed here: an unqualified call would call this function itself without
  // end.
  CDynamicShaderBankBase::ReleaseShaders();
  ReleaseVertexDeclarations();
}

// --------------------------------------------------------- declarations

int CreateVertexDeclarations() {
  // A second start-up (after a shut-down) makes them again.
  ReleaseVertexDeclarations();
  qv::gfx::Device* device = GetDevice();
  // Without a device the slots stay null, but the selectors and blend preset below are still
  // reset.
  for (int i = 0; device != nullptr && i < kVertexDeclarationCount; ++i) {
    qv::gfx::VertexDeclaration* d = nullptr;
    if (!qv::gfx::Succeeded(device->CreateVertexDeclaration(kDeclarations[i], &d))) d = nullptr;
    g_declarations[i] = d;
  }
  ForgetTextureBindings();
  // Comes before SetBlendPreset so that the remembered preset, 0, agrees with the one set next.
  ResetShaderSelectors();
  SetBlendPreset(0, 1);
  if (device != nullptr) {
    using qv::gfx::SamplerState;
    for (uint32_t s = 0; s < 8; ++s) {
      device->SetSamplerState(s, SamplerState::kAddressU, qv::gfx::kAddressWrap);
      device->SetSamplerState(s, SamplerState::kAddressV, qv::gfx::kAddressWrap);
      device->SetSamplerState(s, SamplerState::kMagFilter, qv::gfx::kFilterNone);
      device->SetSamplerState(s, SamplerState::kMinFilter, qv::gfx::kFilterNone);
      device->SetSamplerState(s, SamplerState::kMipFilter, qv::gfx::kFilterNone);
    }
  }
  ClearRenderErrorFlags();
  return 0;
}

void ReleaseVertexDeclarations() {
  for (auto*& d : g_declarations) {
    if (d != nullptr) d->Release();
    d = nullptr;
  }
  // The remembered index has to go with the objects. Otherwise a new declaration at the same index
  // would look already bound and never reach the device.
  g_select.bound_declaration = -1;
}

qv::gfx::VertexDeclaration* GetVertexDeclaration(int index) {
  return index >= 0 && index < kVertexDeclarationCount ? g_declarations[index] : nullptr;
}

// The first table with equal elements in equal order wins. A float3 position, a normalised ubyte4
// colour and a half2 texture coordinate give 10; the same elements in another order do not match
// it.
int FindVertexDeclaration(const VertexElementDesc* elements, int count) {
  for (int d = 0; d < kVertexDeclarationCount; ++d) {
    int n = 0;
    while (kDeclarations[d][n].stream != kDeclEnd.stream) ++n;
    // Comparing the counts first keeps the loop below inside the caller's array.
    if (n != count) continue;
    bool same = true;
    for (int k = 0; k < n && same; ++k) same = SameElement(elements[k], kDeclarations[d][k]);
    if (same) return d;
  }
  return -1;
}

void ForgetBoundVertexDeclaration() { g_select.bound_declaration = -1; }

// ------------------------------------------------------------- lookups

ShaderVariantEntry* FindShaderVariant(int shader_id, const VertexElementDesc* elements, int count,
                                      int variant) {
  // Reduces the elements to two layout bits: any colour sets one, and either blend usage alone
  // sets the other. Types, streams and usage indices play no part.
  uint32_t bits = 0;
  for (int i = 0; i < count; ++i) {
    if (elements[i].usage == kUsageColour) bits |= kLayoutColour;
    if (elements[i].usage == kUsageBlendIndices || elements[i].usage == kUsageBlendWeight)
      bits |= kLayoutSkinned;
  }
  const ShaderVariantKey key = MakeShaderVariantKey(bits, shader_id, variant);
  for (int i = 0; i < g_bank.entry_count; ++i) {
    // The pointer leads into the bank and is not const because ApplyShaderVariant records the
    // alpha test in the entry.
    if (g_bank.table[i].key == key) return &g_bank.table[i];
  }
  return nullptr;
}

int FindShaderIdByKey(uint32_t key) {
  // Asks the current control and not the bank, so the id fits the variant table only if the bank
  // was built from this same control.
  if (g_current_control == nullptr) return -1;
  const int ids = g_current_control->GetShaderCount();
  for (int id = 0; id < ids; ++id) {
    const ShaderDesc* desc = g_current_control->GetShaderDesc(id);
    if (desc != nullptr && desc->key == key) return id;
  }
  return -1;
}

const ShaderDesc* GetShaderDesc(int shader_id) {
  return g_current_control != nullptr ? g_current_control->GetShaderDesc(shader_id) : nullptr;
}

// ------------------------------------------------------------- binding

bool ApplyBlendPresetOfShaderKind() {
  const bool alpha_test = GetAlphaTestRef() > 0.0f;
  const int kind = g_select.shader_kind;
  // Presets come in two groups of five: kind 2 gives preset 2, or 7 when the preset bank is not 0.
  if (kind >= 0 && kind <= 4) g_select.preset = kind + (GetBlendPresetBank() != 0 ? 5 : 0);
  SetBlendPreset(g_select.preset, alpha_test ? 1 : 0);
  return alpha_test;
}

bool ApplyShaderVariant(ShaderVariantEntry* entry, int declaration) {
  qv::gfx::Device* device = GetDevice();
  // Skips the device call for a declaration already bound. Any index other than -1 must be within
  // 0 to 17, as it is used on g_declarations directly.
  if (declaration != -1 && declaration != g_select.bound_declaration) {
    if (device != nullptr) device->SetVertexDeclaration(g_declarations[declaration]);
    g_select.bound_declaration = declaration;
  }
  // A null entry still gets its declaration bound above, which lets a caller bind a declaration
  // alone.
  if (entry == nullptr) return false;
  // Runs before the programs are checked, so the blend preset is set even when the answer is
  // false.
  entry->alpha_test = ApplyBlendPresetOfShaderKind() ? 1 : 0;
  const ShaderVariantEntry::Pass& pass = entry->pass[g_select.pass];
  // Both programs are needed. When one is missing neither is set, and the device keeps those of
  // the previous draw, so the caller should not draw on false.
  if (device == nullptr || pass.vertex == nullptr || pass.pixel == nullptr) return false;
  device->SetVertexShader(pass.vertex);
  device->SetPixelShader(pass.pixel);
  return true;
}

// ----------------------------------------------------------- selectors

void SetShaderKind(int kind) { g_select.shader_kind = kind; }
int GetShaderKind() { return g_select.shader_kind; }
void SetShaderPass(int pass) { g_select.pass = pass; }
int GetShaderPass() { return g_select.pass; }

// Leaves the shader kind and the bound declaration as they are; only the pass and the remembered
// preset go back to 0.
void ResetShaderSelectors() {
  g_select.pass = 0;
  g_select.preset = 0;
}
