/*
 * Turns an emitter's draw features into a program that the renderer can bind. FxShaderProgram has
 * the features packed into a row number, unpacks that number into vertex, pixel and layout
 * numbers, and looks for the pair in the renderer's program list before taking two blobs from the
 * archive and creating the device objects. The packing and unpacking are separate arithmetic, so
 * they must agree on every bit and block base. The renderer's list is the only state shared
 * between calls, and its records are counted.
 */
#include "effect/render/fx_shader.h"

#include <cstring>
#include <new>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_model.h"

namespace gfx = qv::gfx;

namespace {

// Marks a feature that a kind lacks. The readers below answer false or 0 for it without touching
// the record.
constexpr uint16_t kNone = 0xFFFF;

// Where a kind keeps its draw features in its emitter record.
struct FeatureFields {
  // These are byte offsets into the record, not feature values, so each row must match the record
  // layout of its own kind.
  uint16_t name1, name2, mode, alpha_test, soft, fog, screen1, screen2, rim, light;
};

// By draw kind: FxQuadB, FxQuadA, FxPoint, (none), FxModel, FxTrail.
constexpr FeatureFields kFields[6] = {
    {64, 80, 1840, 325, 330, 556, 1860, 1864, kNone, kNone},
    {64, 80, 1696, 225, 230, 456, 1716, 1720, kNone, kNone},
    {64, kNone, kNone, 128, kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {80, 96, 1760, 273, 279, 508, 1780, kNone, 280, 276},
    {64, 80, 1704, 258, 263, 512, 1724, 1728, kNone, kNone},
};

// Rows 0..447 serve quads and trails, with textured ones from 224. Untextured models use 448..575,
// textured models seven blocks of 128 from 1344 to 2239, and points the last four, 2240..2243.
constexpr uint32_t kModelRows = 448;
constexpr uint32_t kModelLayerRows = 1344;
constexpr uint32_t kPointRows = 2240;

// The block number of a second-layer mode; 0 for a mode without one.
int32_t BlockOf(uint32_t mode) {
  // Mode 0 and modes above 6 both give 0, so the callers reject a 0 only when two layers are in
  // use.
  constexpr int32_t kBlock[7] = {0, 3, 1, 2, 4, 5, 6};
  return mode <= 6 ? kBlock[mode] : 0;
}

bool Byte(const uint8_t* record, uint16_t at) { return at != kNone && FxRecordU8(record, at) != 0; }
bool Present(const uint8_t* record, uint16_t at) {
  // One-byte units: a 16-bit name's first unit has a non-zero low byte too,
  // except for characters no effect name uses.
  return at != kNone && FxRecordName(record, at, 1) != nullptr;
}
// A kind without a mode field reads as mode 0, which means a single layer.
uint32_t Word(const uint8_t* record, uint16_t at) { return at != kNone ? FxRecordU32(record, at) : 0; }

bool ModelPartTextured(const void* model, int32_t part) {
  // The model is checked before its part name is read. A missing or empty name counts as
  // untextured.
  if (model == nullptr || !FxModelCheck(model)) return false;
  const char* name = FxModelPartName(model, part, 0);
  return name != nullptr && name[0] != 0;
}

}  // namespace

int32_t FxSelectShaderRowNumber(const FxShaderRequest& request) {
  const uint32_t kind = request.draw_kind;
  const uint8_t* r = request.record;
  // The test for kinds above 5 also keeps the index into kFields in range.
  if (r == nullptr || kind == 3 || kind > 5) return -1;
  const FeatureFields& f = kFields[kind];
  const uint32_t a = Byte(r, f.alpha_test) ? 1 : 0;
  // Points know only alpha test and texture: with both, the row is 2240 + 1 + 2 = 2243.
  if (kind == 2) return static_cast<int32_t>(kPointRows + a + 2 * (Present(r, f.name1) ? 1 : 0));
  const uint32_t s = Byte(r, f.soft) ? 1 : 0;
  // Any non-zero fog value switches fog on, whereas the two screen fields below count only when
  // they are exactly 1.
  const uint32_t fog = f.fog != kNone && FxRecordF32(r, f.fog) != 0.0f ? 1 : 0;
  const uint32_t u1 = Word(r, f.screen1) == 1 ? 1 : 0;
  const uint32_t u2 = Word(r, f.screen2) == 1 ? 1 : 0;
  const uint32_t mode = Word(r, f.mode);
  // A second layer without its texture leaves the draw untextured.
  uint32_t layers = 0;
  if (Present(r, f.name1) && (mode == 0 || Present(r, f.name2))) layers = mode == 0 ? 1 : 2;
  const int32_t k = BlockOf(mode);
  if (kind == 4) {
    // When the record's names give no layers, the part's own texture can stand in, and the mode
    // alone then decides between one and two.
    if (layers == 0 && ModelPartTextured(request.model, request.part)) layers = mode == 0 ? 1 : 2;
    if (layers == 2 && k == 0) return -1;
    // From the lowest bit up: alpha test, rim, light, soft, fog, screen2, screen1.
    // FxShaderTableRow takes them apart in the same order.
    const uint32_t e = a + 2 * (Byte(r, f.rim) ? 1 : 0) + 4 * (Byte(r, f.light) ? 1 : 0) + 8 * s + 16 * fog +
                       32 * u2 + 64 * u1;
    if (layers == 0) return static_cast<int32_t>(kModelRows + e);
    // Mode 1 is block 3; with two layers, alpha test and fog, e is 17 and the row is 1344 + 384 +
    // 17 = 1745.
    return static_cast<int32_t>(kModelLayerRows + 128 * static_cast<uint32_t>(layers == 2 ? k : 0) + e);
  }
  if (layers == 2 && k == 0) return -1;
  // The same idea without rim and light, so a block has 32 rows instead of 128.
  const uint32_t d = a + 2 * s + 4 * fog + 8 * u2 + 16 * u1;
  if (layers == 0) return static_cast<int32_t>(d);
  // Mode 4 with two layers and fog alone gives 224 + 128 + 4 = 356.
  return static_cast<int32_t>(224 + 32 * static_cast<uint32_t>(layers == 2 ? k : 0) + d);
}

FxShaderRow FxShaderTableRow(uint32_t n) {
  FxShaderRow row;
  if (n >= kFxShaderRows) return row;
  row.third = 0;
  if (n >= kPointRows) {
    const int32_t a = static_cast<int32_t>(n & 1);
    const int32_t t = static_cast<int32_t>((n >> 1) & 1);
    // Row 2243 has both bits set and gives vertex 109, pixel 435 and layout 8.
    return FxShaderRow{108 + t, 432 + a + 2 * t, 1 + t, 7 + t};
  }
  if (n >= kModelRows) {
    const bool textured = n >= kModelLayerRows;
    const uint32_t e = (n - (textured ? kModelLayerRows : kModelRows)) % 128;
    const int32_t k = textured ? static_cast<int32_t>((n - kModelLayerRows) / 128) : 0;
    const int32_t a = static_cast<int32_t>(e & 1), rim = static_cast<int32_t>((e >> 1) & 1),
                  light = static_cast<int32_t>((e >> 2) & 1), s = static_cast<int32_t>((e >> 3) & 1),
                  fog = static_cast<int32_t>((e >> 4) & 1), u2 = static_cast<int32_t>((e >> 5) & 1),
                  u1 = static_cast<int32_t>((e >> 6) & 1);
    // The vertex number leaves out the alpha test and the pixel number leaves out rim and light,
    // so several rows share a program on one side.
    const int32_t b = rim + 2 * light + 4 * s + 8 * fog;
    const int32_t asf = a + 2 * s + 4 * fog;
    // Rows 576..1343 are never selected and repeat the untextured rows.
    if (!textured) return FxShaderRow{28 + b, 216 + asf, 0, 4};
    if (k == 0) return FxShaderRow{44 + b + 16 * u1, 224 + asf + 8 * u1, 0, 5};
    // The vertex number needs only to know whether either screen bit is set, while the pixel
    // number keeps both and the block. Row 1745 unpacks to block 3 and e 17, giving vertex 84,
    // pixel 309 and layout 6.
    return FxShaderRow{76 + b + 16 * (u1 | u2), 240 + 32 * (k - 1) + asf + 8 * u2 + 16 * u1, 0, 6};
  }
  // This works for textured rows too, because their base of 224 is a multiple of 32.
  const int32_t d = static_cast<int32_t>(n % 32);
  const int32_t low = d & 7;
  const int32_t u1 = (d >> 4) & 1, u2 = (d >> 3) & 1;
  // Rows 32..223 are never selected and repeat the untextured rows.
  if (n < 224) return FxShaderRow{low >> 1, low, 0, 0};
  const int32_t k = static_cast<int32_t>((n - 224) / 32);
  if (k == 0) return FxShaderRow{4 + (low >> 1) + 4 * u1, 8 + low + 8 * u1, 0, 1};
  // Block 5 has its own vertex programs and layout 3, the one with normal, tangent and binormal.
  // Row 356 is block 4 and gives vertex 14, pixel 124 and layout 2.
  const int32_t first = k == 5 ? 20 : 12;
  return FxShaderRow{first + (low >> 1) + 4 * (u1 | u2), 24 + 32 * (k - 1) + d, 0, k == 5 ? 3 : 2};
}

FxShaderRow FxSelectShaderRow(const FxShaderRequest& request) {
  const int32_t n = FxSelectShaderRowNumber(request);
  return n < 0 ? FxShaderRow{} : FxShaderTableRow(static_cast<uint32_t>(n));
}

namespace {

struct TypeInfo {
  gfx::DeclType type;
  uint16_t bytes;
};
// float1, float2, float3, float4, four normalised unsigned bytes.
constexpr TypeInfo kTypes[5] = {{gfx::DeclType::kFloat1, 4},
                                {gfx::DeclType::kFloat2, 8},
                                {gfx::DeclType::kFloat3, 12},
                                {gfx::DeclType::kFloat4, 16},
                                {gfx::DeclType::kUByte4N, 4}};
// The order matters: the usage numbers in the element specs index this table.
constexpr gfx::DeclUsage kUsages[7] = {
    gfx::DeclUsage::kPosition, gfx::DeclUsage::kNormal,  gfx::DeclUsage::kPointSize, gfx::DeclUsage::kColor,
    gfx::DeclUsage::kTexCoord, gfx::DeclUsage::kTangent, gfx::DeclUsage::kBinormal};

// {type, usage, usage index} by index into the two tables.
struct ElementSpec {
  uint8_t type, usage, index;
};
constexpr ElementSpec kPosition{2, 0, 0}, kColour{4, 3, 0}, kNormal{2, 1, 0}, kTex0{1, 4, 0}, kTex1{3, 4, 1},
    kTex2{1, 4, 2}, kTex3{3, 4, 3}, kTangent{2, 5, 0}, kBinormal{2, 6, 0};

// Holds one element fewer than the output array, which leaves room for the end element.
struct LayoutSpec {
  uint8_t count;
  ElementSpec elements[kFxLayoutElements - 1];
};
// Layouts 5 and 6 hold the same elements, as do 7 and 8, but the rows name them separately.
constexpr LayoutSpec kLayouts[kFxVertexLayouts] = {
    {2, {kPosition, kColour}},
    {4, {kPosition, kColour, kTex0, kTex1}},
    {6, {kPosition, kColour, kTex0, kTex1, kTex2, kTex3}},
    {9, {kPosition, kColour, kTex0, kTex1, kTex2, kTex3, kNormal, kTangent, kBinormal}},
    {3, {kPosition, kColour, kNormal}},
    {4, {kPosition, kColour, kNormal, kTex0}},
    {4, {kPosition, kColour, kNormal, kTex0}},
    {3, {kPosition, kColour, kTex0}},
    {3, {kPosition, kColour, kTex0}},
};

}  // namespace

uint32_t FxBuildVertexLayout(uint32_t layout, gfx::VertexElement out[kFxLayoutElements]) {
  uint32_t count = 0;
  if (layout < kFxVertexLayouts) {
    uint16_t offset = 0;
    for (; count < kLayouts[layout].count; ++count) {
      const ElementSpec& e = kLayouts[layout].elements[count];
      out[count] = gfx::VertexElement{0, offset, kTypes[e.type].type, 0, kUsages[e.usage], e.index};
      // Elements are packed without gaps: layout 1 puts position at 0, colour at 12 and the
      // texture coordinates at 16 and 24, for 40 bytes in all.
      offset = static_cast<uint16_t>(offset + kTypes[e.type].bytes);
    }
  }
  out[count] = gfx::kDeclEnd;
  return count;
}

uint32_t FxVertexLayoutBytes(uint32_t layout) {
  if (layout >= kFxVertexLayouts) return 0;
  uint32_t bytes = 0;
  // Sums the same table that gives the offsets, so stride and declaration agree: layout 3 comes to
  // 100 bytes.
  for (uint32_t i = 0; i < kLayouts[layout].count; ++i)
    bytes += kTypes[kLayouts[layout].elements[i].type].bytes;
  return bytes;
}

namespace {

constexpr uint32_t kSections = 3;
constexpr uint32_t kEntryBytes = 12;

uint32_t U32(const uint8_t* p) {
  // Copying avoids an unaligned read; the value is taken in the machine's own byte order.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Points into the archive and owns nothing, so the archive must outlive it.
struct Section {
  const uint8_t* entries = nullptr;
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  uint32_t data_bytes = 0;
};

// The three sections, each checked against the archive's size; false when
// any part of one lies outside it.
bool ReadSections(const void* archive, uint32_t size, Section out[kSections]) {
  if (archive == nullptr) return false;
  const uint8_t* base = static_cast<const uint8_t*>(archive);
  // Position and sizes are kept in 64 bits, so header values close to 2^32 cannot wrap around and
  // pass the checks.
  uint64_t at = 0;
  for (uint32_t s = 0; s < kSections; ++s) {
    if (at + 16 > size) return false;
    const uint8_t* head = base + at;
    const uint64_t count = U32(head);
    const uint64_t table = U32(head + 4);
    const uint64_t data = U32(head + 8);
    // The table may be larger than its entries to stay 16-aligned: five entries take 60 bytes and
    // need a table of at least 64.
    if (table % 16 != 0 || data % 16 != 0 || count * kEntryBytes > table) return false;
    if (at + 16 + table + data > size) return false;
    Section& section = out[s];
    section.entries = head + 16;
    section.count = static_cast<uint32_t>(count);
    section.data = head + 16 + table;
    section.data_bytes = static_cast<uint32_t>(data);
    for (uint32_t i = 0; i < section.count; ++i) {
      const uint8_t* e = section.entries + kEntryBytes * i;
      const uint64_t offset = U32(e + 4);
      const uint64_t bytes = U32(e + 8);
      if (offset % 16 != 0 || offset + bytes > data) return false;
    }
    // Sections follow one another directly. Bytes left after the third are accepted.
    at += 16 + table + data;
  }
  return true;
}

}  // namespace

bool FxCheckShaderArchive(const void* archive, uint32_t size) {
  Section sections[kSections];
  return ReadSections(archive, size, sections);
}

FxShaderBlob FxShaderArchiveBlob(const void* archive, uint32_t size, uint32_t section, uint32_t index) {
  Section sections[kSections];
  // The whole archive is checked on every call, and the blob returned points into it rather than
  // being a copy.
  if (section >= kSections || !ReadSections(archive, size, sections)) return {};
  const Section& s = sections[section];
  if (index >= s.count) return {};
  const uint8_t* e = s.entries + kEntryBytes * index;
  return FxShaderBlob{s.data + U32(e + 4), U32(e + 8)};
}

FxProgram* FxProgramCreate(FxRenderer* renderer, const FxProgramDesc& desc) {
  if (renderer == nullptr || renderer->device == nullptr) return nullptr;
  gfx::Device* d = renderer->device;
  void* block = renderer->allocator->Allocate(0, sizeof(FxProgram), kFxRecordAlignment);
  if (block == nullptr) return nullptr;
  FxProgram* p = new (block) FxProgram{};
  p->header.owner = renderer;
  p->header.count = 1;
  bool ok = true;
  // An empty blob is not an error here: the shader stays null and creation goes on.
  if (desc.vertex.data != nullptr) {
    ok = gfx::Succeeded(d->CreateVertexShader(desc.vertex.data, desc.vertex.size, &p->vertex_shader));
  }
  if (ok && desc.pixel.data != nullptr) {
    ok = gfx::Succeeded(d->CreatePixelShader(desc.pixel.data, desc.pixel.size, &p->pixel_shader));
  }
  if (ok) ok = gfx::Succeeded(d->CreateVertexDeclaration(desc.layout, &p->declaration));
  if (!ok) {
    // The record starts with null pointers, so only the objects that were made are released before
    // the memory goes back.
    if (p->declaration != nullptr) p->declaration->Release();
    if (p->pixel_shader != nullptr) p->pixel_shader->Release();
    if (p->vertex_shader != nullptr) p->vertex_shader->Release();
    renderer->allocator->Free(0, p);
    return nullptr;
  }
  p->header.key = desc.key;
  // Appended only after everything succeeded, so a later search never finds a half-made program.
  FxListAppend(&renderer->programs, &p->header.link);
  return p;
}

FxProgram* FxShaderProgram(const void* archive, uint32_t size, FxRenderer* renderer,
                           FxShaderRequest* request) {
  if (request == nullptr) return nullptr;
  // Cleared first, so a failure below does not leave an earlier result behind.
  request->result = nullptr;
  const FxShaderRow row = FxSelectShaderRow(*request);
  if (row.vertex < 0 || row.pixel < 0 || row.third < 0 || row.layout < 0) return nullptr;
  // Vertex 84 and pixel 309 give 0x00540135. The layout is not in the key because the vertex
  // number already fixes it: each layout has its own range of vertex numbers.
  const uint32_t key = static_cast<uint32_t>(row.vertex) << 16 | (static_cast<uint32_t>(row.pixel) & 0xFFFF);
  if (FxProgram* found = FxFindProgram(renderer, key)) {
    // A new record starts with a count of 1 and a found one gains 1, so either way the caller
    // holds one reference.
    ++found->header.count;
    request->result = found;
    return found;
  }
  FxProgramDesc desc;
  desc.key = key;
  desc.vertex = FxShaderArchiveBlob(archive, size, 0, static_cast<uint32_t>(row.vertex));
  desc.pixel = FxShaderArchiveBlob(archive, size, 1, static_cast<uint32_t>(row.pixel));
  // A row naming an entry the archive lacks selects nothing.
  if (desc.vertex.data == nullptr || desc.pixel.data == nullptr) return nullptr;
  FxBuildVertexLayout(static_cast<uint32_t>(row.layout), desc.layout);
  request->result = FxProgramCreate(renderer, desc);
  return request->result;
}
