/*
 * Checks a model data block before anything is built on it, and supplies the size rules and float
 * packing that its vertex data needs. CheckRmdData first bounds the header's sections, then tests
 * the rewritten ones for overlap, and after that reads records, command words and indices, so each
 * later stage leans on the bounds set by the earlier ones. It takes the vertex layout from
 * RmdAttributeSize and RmdVertexStride. Nothing here writes to the block; a failure comes back as
 * a short reason and success as null.
 */
#include "graphics/model/rmd_format.h"

#include <cstring>
#include <vector>

// Entry i names the attribute held by stream i. Blend weights and indices come last here but
// directly after the position in an interleaved vertex, so code that converts between the layouts
// has to map through this table.
const int kRmdPlanarOrder[kRmdAttrCount] = {
    kRmdAttrPosition,  kRmdAttrNormal, kRmdAttrTexCoord0,    kRmdAttrTexCoord1,
    kRmdAttrTexCoord2, kRmdAttrColour, kRmdAttrBlendWeights, kRmdAttrBlendIndices,
};

// Each size is a multiple of 4, which keeps interleaved attributes word aligned. Flags 0x0807
// (position, normal, first texture coordinate, skinned) give 12 + 8 + 12 + 4 = 36 bytes; adding
// 0x0080 shrinks the normal and gives 28.
uint32_t RmdAttributeSize(uint32_t flags, int attribute) {
  switch (attribute) {
    case kRmdAttrPosition:
      return (flags & kRmdPosition) ? 12 : 0;
    case kRmdAttrBlendWeights:
    case kRmdAttrBlendIndices:
      return (flags & kRmdSkinned) ? 4 : 0;
    case kRmdAttrNormal:
      return (flags & kRmdNormal) ? ((flags & kRmdCompactNormal) ? 4 : 12) : 0;
    case kRmdAttrColour:
      return (flags & kRmdColour) ? 4 : 0;
    case kRmdAttrTexCoord0:
      return (flags & kRmdTexCoord0) ? 4 : 0;
    case kRmdAttrTexCoord1:
      return (flags & kRmdTexCoord1) ? 4 : 0;
    case kRmdAttrTexCoord2:
      return (flags & kRmdTexCoord2) ? 4 : 0;
    default:
      return 0;
  }
}

uint32_t RmdVertexStride(uint32_t flags) {
  uint32_t stride = 0;
  for (int a = 0; a < kRmdAttrCount; ++a) stride += RmdAttributeSize(flags, a);
  return stride;
}

uint16_t RmdFloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  uint32_t m = bits & 0x7FFFFFFFu;
  // The top exponent holds ordinary numbers here: 65536.0 becomes 0x7C00. Saturation starts at
  // 131040 and also takes in infinity and NaN, with the sign kept.
  if (m > 0x47FFEFFFu) return static_cast<uint16_t>(sign | 0x7FFFu);
  // Below 2^-14 the result is a subnormal half, so the implicit leading one is made explicit and
  // shifted down. 2^-15 has shift 1 and ends as 0x0200. Zero gives shift 113, and the test keeps
  // such shifts away from the undefined range of 32 and more.
  if (m < 0x38800000u) {
    const uint32_t shift = 113u - (m >> 23);
    m = shift < 32 ? (0x800000u | (m & 0x7FFFFFu)) >> shift : 0;
  } else {
    // Rebases the exponent from bias 127 to 15: 1.0 is 0x3F800000, becomes 0x07800000 and leaves
    // as 0x3C00.
    m -= 0x38000000u;
  }
  // Drops 13 bits, rounding to nearest with ties to even: the added low bit of the kept part lets
  // an exact half carry only when that part is odd.
  return static_cast<uint16_t>(sign | (((m + 0x0FFFu + ((m >> 13) & 1u)) >> 13) & 0x7FFFu));
}

namespace {

// The span [offset, offset + count x record) lies inside the block and is
// aligned for its records.
bool Fits(const RmdSection& s, uint64_t record, uint32_t align, size_t size) {
  if (s.offset % align != 0) return false;
  // The sum is done in 64 bits so a large count cannot wrap. An empty section still needs an
  // offset within the block.
  return uint64_t{s.offset} + uint64_t{s.count} * record <= size;
}

template <class T>
const T* At(const uint8_t* base, uint32_t offset) {
  return reinterpret_cast<const T*>(base + offset);
}

}  // namespace

const char* CheckRmdData(const void* data, size_t size) {
  if (data == nullptr || size < sizeof(RmdHeader)) return "block shorter than the header";
  // Section offsets are tested for alignment relative to the block, which means something only if
  // the block itself starts on a 4-byte boundary.
  if (reinterpret_cast<uintptr_t>(data) % 4 != 0) return "block not aligned";
  const auto* base = static_cast<const uint8_t*>(data);
  const auto* h = static_cast<const RmdHeader*>(data);
  if (std::memcmp(h->magic, "rmd0", 4) != 0) return "not rmd0";
  const uint32_t flags = h->flags;
  if (h->palette_size > kRmdMaxPaletteSize) return "palette size above 32";
  if (h->vertex_count == 0) return "no vertices";
  // Without attributes the vertex count would be bounded by nothing.
  if (RmdVertexStride(flags) == 0) return "vertices without attributes";

  // Vertex data for its layout.
  const uint64_t count = h->vertex_count;
  if (h->vertices % 4 != 0) return "vertex data not aligned";
  uint64_t vertex_bytes = 0;
  // Interleaved vertices are packed without gaps, while each planar stream is padded to 16 bytes.
  // Five vertices with position and one texture coordinate take 5 x 16 = 80 bytes interleaved, but
  // 64 + 32 = 96 planar.
  if (flags & kRmdCompact) {
    vertex_bytes = count * RmdVertexStride(flags);
  } else {
    for (int a = 0; a < kRmdAttrCount; ++a) {
      vertex_bytes += (count * RmdAttributeSize(flags, a) + 15) & ~uint64_t{15};
    }
  }
  if (uint64_t{h->vertices} + vertex_bytes > size) return "vertex data outside the block";

  const bool index32 = (flags & kRmdIndex32) != 0;
  const uint32_t index_size = index32 ? 4 : 2;
  if (!Fits(h->meshes, sizeof(RmdMesh), 4, size)) return "meshes outside the block or not aligned";
  if (!Fits(h->command_words, 2, 2, size)) return "command words outside the block or not aligned";
  if (h->reserved.offset > size) return "reserved section outside the block or not aligned";
  if (!Fits(h->palettes, sizeof(RmdBonePalette), 4, size)) return "palettes outside the block or not aligned";
  if (!Fits(h->materials, sizeof(RmdMaterial), 4, size)) return "materials outside the block or not aligned";
  if (!Fits(h->draw_ranges, sizeof(RmdDrawRange), 4, size))
    return "draw ranges outside the block or not aligned";
  if (!Fits(h->indices, index_size, index_size, size)) return "indices outside the block or not aligned";
  if (h->texture_table > size) return "texture table outside the block or not aligned";

  const bool skinned = (flags & kRmdSkinned) != 0;
  if (skinned) {
    // Offset 0 means the section is absent, whatever its count says. The loop below then runs zero
    // times and never reads through the bone pointer.
    const uint32_t bones = h->bones.offset != 0 ? h->bones.count : 0;
    const uint32_t inverse = h->inverse_bind.offset != 0 ? h->inverse_bind.count : 0;
    if (h->inverse_bind.offset != 0 && !Fits(h->inverse_bind, 64, 4, size))
      return "inverse bind outside the block or not aligned";
    if (h->bones.offset != 0 && !Fits(h->bones, sizeof(RmdBone), 4, size))
      return "bones outside the block or not aligned";
    // Skinning reads inverse bind matrix i for bone i, so the shorter table would be overrun.
    if (inverse < bones) return "fewer inverse bind matrices than bones";
    const RmdBone* bone = At<RmdBone>(base, h->bones.offset);
    for (uint32_t i = 0; i < bones; ++i) {
      // Parents come before their children, so the skeleton can be composed in one forward pass;
      // bone 0 can therefore only be a root.
      if (bone[i].parent < -1 || (bone[i].parent >= 0 && static_cast<uint32_t>(bone[i].parent) >= i)) {
        return "bone parent not below its own index";
      }
    }
  }

  // The build rewrites the vertex data and the palettes, and the model
  // later writes into materials and bones: none of them may share bytes
  // with another section, or what was checked would change under it.
  struct Span {
    uint64_t begin, end;
    bool written;
  };
  const uint64_t bone_count = skinned && h->bones.offset != 0 ? h->bones.count : 0;
  const uint64_t inverse_count = skinned && h->inverse_bind.offset != 0 ? h->inverse_bind.count : 0;
  const Span spans[] = {
      {h->vertices, h->vertices + vertex_bytes, true},
      {h->palettes.offset, h->palettes.offset + uint64_t{h->palettes.count} * sizeof(RmdBonePalette), true},
      {h->materials.offset, h->materials.offset + uint64_t{h->materials.count} * sizeof(RmdMaterial), true},
      {h->bones.offset, h->bones.offset + bone_count * sizeof(RmdBone), true},
      {h->meshes.offset, h->meshes.offset + uint64_t{h->meshes.count} * sizeof(RmdMesh), false},
      {h->command_words.offset, h->command_words.offset + uint64_t{h->command_words.count} * 2, false},
      {h->draw_ranges.offset, h->draw_ranges.offset + uint64_t{h->draw_ranges.count} * sizeof(RmdDrawRange),
       false},
      {h->indices.offset, h->indices.offset + uint64_t{h->indices.count} * index_size, false},
      {h->inverse_bind.offset, h->inverse_bind.offset + inverse_count * 64, false},
      {0, sizeof(RmdHeader), false},
  };
  constexpr size_t kSpans = sizeof spans / sizeof spans[0];
  for (size_t i = 0; i < kSpans; ++i) {
    // Read-only sections may share bytes with each other, so just the written ones are compared
    // with the rest. Empty spans are skipped because one lying inside another would pass the
    // overlap test without owning a byte.
    if (!spans[i].written || spans[i].begin == spans[i].end) continue;
    for (size_t j = 0; j < kSpans; ++j) {
      if (j == i || spans[j].begin == spans[j].end) continue;
      // The spans are half open: one ending at 0x100 and another starting there do not overlap.
      if (spans[i].begin < spans[j].end && spans[j].begin < spans[i].end) return "sections overlap";
    }
  }

  const RmdMaterial* materials = At<RmdMaterial>(base, h->materials.offset);
  for (uint32_t m = 0; m < h->materials.count; ++m) {
    if (materials[m].binding_count > kRmdMaxBindings) return "binding count above 5";
    for (uint32_t b = 0; b < materials[m].binding_count; ++b) {
      if (materials[m].bindings[b].stage >= kRmdMaxBindingStage) return "binding stage 8 or more";
    }
  }
  const RmdBonePalette* palettes = At<RmdBonePalette>(base, h->palettes.offset);
  const RmdDrawRange* ranges = At<RmdDrawRange>(base, h->draw_ranges.offset);
  const uint16_t* words = At<uint16_t>(base, h->command_words.offset);
  const RmdMesh* meshes = At<RmdMesh>(base, h->meshes.offset);
  std::vector<uint8_t> range_checked(h->draw_ranges.count, 0);  // bounded by the block
  for (uint32_t m = 0; m < h->meshes.count; ++m) {
    const RmdMesh& mesh = meshes[m];
    if (mesh.command_count < 0) return "negative command count";
    int filled = 0;
    // The word index is 64 bits wide so that a first_word near the 32-bit limit cannot wrap back
    // into the section.
    for (uint64_t w = mesh.first_word;; ++w) {
      if (w >= h->command_words.count) return "command words run past their section";
      // The top four bits are the kind and the low twelve the argument: 0x3005 draws range 5.
      const int kind = words[w] >> 12;
      const uint32_t arg = words[w] & 0xFFFu;
      if (kind == kRmdCmdEnd) break;
      if (kind == kRmdCmdPalette && !skinned) continue;  // fills no record
      // Kinds without a check of their own also take up a record, so they count against the mesh's
      // reservation too.
      if (++filled > mesh.command_count) return "more commands than reserved records";
      if (kind == kRmdCmdMaterial && arg >= h->materials.count) return "material number out of range";
      if (kind == kRmdCmdPalette) {
        if (arg >= h->palettes.count) return "palette number out of range";
        if (palettes[arg].count < 0) return "negative palette count";
      }
      if (kind == kRmdCmdDraw) {
        if (arg >= h->draw_ranges.count) return "draw range number out of range";
        if (range_checked[arg]) continue;  // many commands may draw one range
        range_checked[arg] = 1;
        // With 16-bit indices the upper half of the count is ignored: 0x00010002 means 2
        // triangles.
        const uint64_t tris = index32 ? ranges[arg].count : (ranges[arg].count & 0xFFFFu);
        const uint64_t first = uint64_t{ranges[arg].first} * 3;
        if (first + tris * 3 > h->indices.count) return "draw range outside the indices";
        for (uint64_t i = first; i < first + tris * 3; ++i) {
          const uint32_t index =
              index32 ? At<uint32_t>(base, h->indices.offset)[i] : At<uint16_t>(base, h->indices.offset)[i];
          if (index >= h->vertex_count) return "index not below the vertex count";
        }
      }
    }
  }
  return nullptr;
}
