/*
 * Serialises model plans into the binary model format and supplies ready-made plans: quads, boxes,
 * a cube and box figures. BuildRmd reserves the header, appends the sections one after another
 * while noting their offsets, and fills the header in last, when offsets and counts are known. A
 * mesh draws through 16-bit command words: 0x2000 plus a material index, 0x4000 for a palette,
 * 0x3000 plus a range index, and 0x1000 as the end. The plan builders only fill in an RmdPlan, so
 * callers may alter the result before building. Several overrides in the plan let a test write
 * counts that disagree with the data.
 */
#include "support/rmd_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "support/name_key.h"

namespace qv::test {

namespace {

// A growing byte buffer with two ways to write: Put appends, while At overwrites at a fixed
// offset. Multi-byte values go out in the host's byte order.
class Bytes {
 public:
  std::vector<uint8_t> data;
  uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
  // Pads with zeros up to a multiple of a, counted from the start of the buffer; a must not be 0.
  void Align(size_t a) {
    while (data.size() % a) data.push_back(0);
  }
  // The argument's type sets how many bytes are written, so callers cast or use typed literals
  // where the width matters.
  template <class T>
  void Put(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    data.insert(data.end(), p, p + sizeof v);
  }
  // Grows the buffer when the field would end past it, so a wrong offset lengthens the file
  // instead of failing.
  template <class T>
  void At(size_t offset, T v) {
    if (data.size() < offset + sizeof v) data.resize(offset + sizeof v);
    std::memcpy(&data[offset], &v, sizeof v);
  }
  void Zeros(size_t n) { data.insert(data.end(), n, 0); }
};

// These bits say which attributes a vertex carries, except for three that choose a form: kCompact
// interleaves the attributes, kCompactNormal stores normals as bytes, and kIndex32 widens the
// indices.
constexpr uint16_t kPosition = 0x1, kNormal = 0x2, kTex0 = 0x4, kTex1 = 0x8, kTex2 = 0x10, kColour = 0x20,
                   kCompact = 0x40, kCompactNormal = 0x80, kIndex32 = 0x200, kSkinned = 0x800;

// One attribute of one vertex in file form.
void PutAttribute(Bytes& out, const RmdPlan& plan, const RmdVertexPlan& v, int attribute) {
  // An attribute whose flag is not set writes nothing, so BuildRmd can run through the eight
  // numbers without testing flags itself. Numbers 5 to 7 are the texture coordinate sets 0 to 2.
  const uint16_t f = plan.flags;
  switch (attribute) {
    case 0:
      if (f & kPosition) {
        for (float x : v.position) out.Put(x);
      }
      break;
    case 1:
      if (f & kSkinned) {
        for (uint8_t w : v.weights) out.Put(w);
      }
      break;
    case 2:
      if (f & kSkinned) {
        for (uint8_t b : v.bones) out.Put(b);
      }
      break;
    case 3:
      if (f & kNormal) {
        if (f & kCompactNormal) {
          // Maps -1, 0 and 1 to 0, 127 and 254, cutting off fractions. Components must lie within
          // -1 to 1 to fit the byte.
          for (float n : v.normal) out.Put(static_cast<uint8_t>((n + 1.0f) * 127.0f));
          // A zero byte pads the compact normal.
          out.Put(uint8_t{0});
        } else {
          for (float n : v.normal) out.Put(n);
        }
      }
      break;
    case 4:
      if (f & kColour) {
        for (uint8_t c : v.colour) out.Put(c);
      }
      break;
    default: {
      const int set = attribute - 5;
      const uint16_t bit = set == 0 ? kTex0 : set == 1 ? kTex1 : kTex2;
      if (f & bit) {
        out.Put(v.uv[set][0]);
        out.Put(v.uv[set][1]);
      }
      break;
    }
  }
}

void PutMatrix(Bytes& out, const std::array<float, 16>& m) {
  for (float x : m) out.Put(x);
}

}  // namespace

// Fixed point with 1024 steps to the unit, and v shifted down by one unit: (0, 0) becomes (0,
// -1024), (0.5, 0.5) becomes (512, -512) and (1, 1) becomes (1024, 0). The results must fit 16
// bits, so u has to stay below 32.
std::array<int16_t, 2> RmdTexCoord(float u, float v) {
  return {static_cast<int16_t>(std::lround(u * 1024.0f)),
          static_cast<int16_t>(std::lround(v * 1024.0f - 1024.0f))};
}

uint32_t RmdShaderKey(const char (&text)[5]) {
  // The first character lands in the low byte, so "UNL0" gives 0x304C4E55 and reads as text in a
  // little-endian file. The step through uint8_t keeps a negative char from spreading its sign
  // bits over the other bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

std::vector<uint8_t> BuildRmd(const RmdPlan& plan, RmdLayout* layout) {
  Bytes out;
  // Room for the header, whose last field at 0x94 ends here. Aligning to 16 then puts the vertices
  // at 0xA0.
  out.Zeros(0x98);
  RmdLayout l;
  const uint16_t f = plan.flags;

  // Vertices.
  out.Align(16);
  l.vertices = out.Size();
  if (f & kCompact) {
    // Interleaved form: a vertex's attributes lie together, in the order of their numbers.
    for (const RmdVertexPlan& v : plan.vertices) {
      for (int a = 0; a < 8; ++a) PutAttribute(out, plan, v, a);
    }
  } else {
    // Separate form: one array per attribute, each aligned to 16. The order differs from the
    // interleaved one: position, normal, the three texture sets, colour, weights, bones.
    const int order[8] = {0, 3, 5, 6, 7, 4, 1, 2};
    for (int a : order) {
      for (const RmdVertexPlan& v : plan.vertices) PutAttribute(out, plan, v, a);
      out.Align(16);
    }
  }

  out.Align(16);
  l.indices = out.Size();
  for (uint32_t i : plan.indices) {
    if (f & kIndex32) {
      out.Put(i);
    } else {
      // Without kIndex32 an index above 65535 loses its high bits, so larger models need the flag.
      out.Put(static_cast<uint16_t>(i));
    }
  }
  out.Align(16);
  l.ranges = out.Size();
  for (const auto& r : plan.ranges) {
    // A range is a triangle count followed by its first triangle, not index numbers: {12, 12}
    // covers indices 36 to 71.
    out.Put(r[0]);
    out.Put(r[1]);
  }
  out.Align(16);
  l.materials = out.Size();
  for (const RmdMaterialPlan& m : plan.materials) {
    // The record is zeroed first and its fields are set by offset from here, so gaps between them
    // stay zero. The last field, at 0xC4, ends exactly at byte 200.
    const size_t at = out.Size();
    out.Zeros(200);
    // A binding_count of 0 or more replaces the true number, which lets a test store a count that
    // does not match the bindings.
    const uint32_t count = m.binding_count >= 0 ? static_cast<uint32_t>(m.binding_count)
                                                : static_cast<uint32_t>(m.bindings.size());
    out.At(at, count);
    for (size_t b = 0; b < 5; ++b) {
      const size_t bat = at + 4 + 24 * b;
      // The record has room for five bindings of 24 bytes. Missing ones are written with the plan
      // type's default values, and bindings past the fifth are dropped although the count still
      // includes them.
      RmdBindingPlan binding = b < m.bindings.size() ? m.bindings[b] : RmdBindingPlan{};
      out.At(bat + 0x00, binding.stage);
      out.At(bat + 0x04, binding.slot);
      out.At(bat + 0x08, binding.const_a);
      out.At(bat + 0x0C, binding.const_b);
    }
    out.At(at + 0x90, NameKey(m.name));
    out.At(at + 0x94, m.alpha_ref);
    out.At(at + 0xAC, m.alpha);
    out.At(at + 0xB0, m.shader_key);
    out.At(at + 0xB4, 1.0f);
    out.At(at + 0xB8, 1.0f);
    out.At(at + 0xBC, 1.0f);
    out.At(at + 0xC0, m.shininess1);
    out.At(at + 0xC4, m.shininess2);
  }
  out.Align(16);
  l.palettes = out.Size();
  for (const RmdPalettePlan& p : plan.palettes) {
    out.Put(p.count);
    // The list has a fixed length of 32, filled up with zeros and cut beyond that. The count
    // before it is written as given and not taken from the list.
    for (size_t j = 0; j < 32; ++j) out.Put(j < p.bones.size() ? p.bones[j] : int32_t{0});
  }
  // Command words: every mesh's run, each closed by an end word.
  std::vector<uint16_t> words;
  // A mesh record holds the index of its first word, so the runs are joined before the records are
  // written. Two meshes of two words each start at 0 and 3, because the end word takes a place
  // too.
  std::vector<uint32_t> first;
  for (const RmdMeshPlan& m : plan.meshes) {
    first.push_back(static_cast<uint32_t>(words.size()));
    words.insert(words.end(), m.words.begin(), m.words.end());
    words.push_back(0x1000);
  }
  out.Align(16);
  l.meshes = out.Size();
  for (size_t i = 0; i < plan.meshes.size(); ++i) {
    const RmdMeshPlan& m = plan.meshes[i];
    for (float x : m.box_min) out.Put(x);
    for (float x : m.box_max) out.Put(x);
    out.Put(first[i]);
    // The end word is not part of the stored count. A command_count of 0 or more replaces the real
    // number.
    out.Put(static_cast<int16_t>(m.command_count >= 0 ? m.command_count : static_cast<int>(m.words.size())));
    out.Put(m.flags);
  }
  out.Align(16);
  l.words = out.Size();
  for (uint16_t w : words) out.Put(w);

  // With write_bones off, neither bone section is written and their header fields stay zero, even
  // if the vertices are skinned.
  const bool bones = !plan.bones.empty() && plan.write_bones;
  if (bones) {
    out.Align(16);
    l.bones = out.Size();
    for (const RmdBonePlan& b : plan.bones) {
      out.Put(NameKey(b.name));
      for (float x : b.offset) out.Put(x);
      out.Put(b.parent);
      out.Put(uint32_t{0});
    }
    out.Align(16);
    l.inverse_bind = out.Size();
    if (!plan.inverse_bind.empty()) {
      for (const auto& m : plan.inverse_bind) PutMatrix(out, m);
    } else {
      std::vector<std::array<float, 3>> world(plan.bones.size());
      for (size_t i = 0; i < plan.bones.size(); ++i) {
        const RmdBonePlan& b = plan.bones[i];
        world[i] = {b.offset[0], b.offset[1], b.offset[2]};
        // Bones only carry offsets, so a world position is the sum along the chain. The parent
        // must come earlier in the list, since its sum has to be finished; a later or missing
        // parent leaves the bone at its own offset.
        if (b.parent >= 0 && static_cast<size_t>(b.parent) < i) {
          for (int k = 0; k < 3; ++k) world[i][k] += world[static_cast<size_t>(b.parent)][k];
        }
        // An identity matrix with the negated world position in its last row. In the skinned box
        // plan, "root" at x = -1 gets +1, and "tip", one unit further on, sits at 0 and gets no
        // shift.
        PutMatrix(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -world[i][0], -world[i][1], -world[i][2], 1});
      }
    }
  }
  if (!plan.texture_slots.empty()) {
    out.Align(16);
    l.texture_table = out.Size();
    for (int32_t slot : plan.texture_slots) {
      out.Put(slot);
      // Each slot number takes 16 bytes, padded with zeros.
      out.Zeros(12);
    }
  }
  out.Align(16);
  l.size = out.Size();

  // Header.
  std::memcpy(out.data.data(), "rmd0", 4);
  out.At(0x06, plan.flags);
  out.At(0x08, plan.palette_size);
  for (int k = 0; k < 3; ++k) {
    out.At(0x10 + 4 * k, plan.box_min[k]);
    out.At(0x1C + 4 * k, plan.box_max[k]);
  }
  // A header entry for a section is its offset followed by its count.
  auto section = [&](size_t at, uint32_t offset, size_t count) {
    out.At(at, offset);
    out.At(at + 4, static_cast<uint32_t>(count));
  };
  section(0x28, l.meshes, plan.meshes.size());
  section(0x30, l.words, words.size());
  section(0x38, l.words, 0);
  section(0x40, l.palettes, plan.palettes.size());
  section(0x48, l.materials, plan.materials.size());
  section(0x50, l.ranges, plan.ranges.size());
  section(0x58, l.indices, plan.indices.size());
  // The vertex entry runs the other way round, count first and then offset, so section() does not
  // fit it. A vertex_count of 0 or more replaces the real number.
  out.At(0x60, static_cast<uint32_t>(plan.vertex_count >= 0 ? plan.vertex_count
                                                            : static_cast<int64_t>(plan.vertices.size())));
  out.At(0x64, l.vertices);
  if (bones) {
    // Matrices supplied by the plan may differ in number from the bones, so they are counted on
    // their own.
    const size_t inverse = plan.inverse_bind.empty() ? plan.bones.size() : plan.inverse_bind.size();
    section(0x84, l.inverse_bind, inverse);
    section(0x8C, l.bones, plan.bones.size());
  }
  out.At(0x94, l.texture_table);
  if (layout != nullptr) *layout = l;
  return out.data;
}

// A flat square from -1 to 1 that the other quad plans start from. Its texture is upright: v falls
// as y rises, so the top left corner has (0, 0) and the bottom right (1, 1).
RmdPlan TexturedQuadPlan() {
  RmdPlan p;
  p.flags = kPosition | kNormal | kTex0 | kCompact | kCompactNormal;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    RmdVertexPlan v;
    v.position[0] = c[0];
    v.position[1] = c[1];
    const auto uv = RmdTexCoord((c[0] + 1) * 0.5f, (1 - c[1]) * 0.5f);
    v.uv[0][0] = uv[0];
    v.uv[0][1] = uv[1];
    p.vertices.push_back(v);
  }
  p.indices = {0, 1, 2, 0, 2, 3};
  p.ranges = {{2, 0}};
  RmdMaterialPlan m;
  m.name = "quad";
  m.shader_key = RmdShaderKey("UNL0");
  m.bindings = {RmdBindingPlan{0, 0, 1.0f, 1.0f}};
  p.materials = {m};
  RmdMeshPlan mesh;
  // Both boxes are flattened in z; x and y keep the plan types' defaults.
  mesh.box_min[2] = 0;
  mesh.box_max[2] = 0;
  mesh.words = {0x2000, 0x3000};
  p.meshes = {mesh};
  p.box_min[2] = p.box_max[2] = 0;
  p.texture_slots = {0};
  return p;
}

// The halves should be positive: a negative one would swap the low and high sides of the boxes as
// well as mirroring the quad.
RmdPlan ScaledQuadPlan(float half_x, float half_y) {
  RmdPlan p = TexturedQuadPlan();
  for (RmdVertexPlan& v : p.vertices) {
    v.position[0] *= half_x;
    v.position[1] *= half_y;
  }
  for (float* box : {p.box_min, p.box_max, p.meshes[0].box_min, p.meshes[0].box_max}) {
    box[0] *= half_x;
    box[1] *= half_y;
  }
  return p;
}

// Makes an unskinned quad follow bone 0, or by_edges its upper vertices bone 0 and its lower ones
// bone 1. Call it after the vertices have been placed. It adds no bones, so the caller has to set
// p->bones in palette order.
void SkinQuadPlan(RmdPlan* p, bool by_edges) {
  // Replaces the flags outright, so a colour or kIndex32 bit set earlier is lost.
  p->flags = SkinnedBoxPlan().flags;
  p->palette_size = 4;
  RmdPalettePlan palette;
  palette.count = by_edges ? 2 : 1;
  palette.bones = by_edges ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0};
  p->palettes = {palette};
  // Each mesh takes the palette before its range.
  for (RmdMeshPlan& mesh : p->meshes) {
    // A mesh that already has the palette word is left alone, so a second call adds none. The
    // insertion goes after the first word, so each mesh must have its material word by now.
    if (std::find(mesh.words.begin(), mesh.words.end(), 0x4000) == mesh.words.end()) {
      mesh.words.insert(mesh.words.begin() + 1, 0x4000);
    }
  }
  // The test is on y itself, not on the quad's middle: a quad wholly above 0 would hang on bone 0
  // alone.
  for (RmdVertexPlan& v : p->vertices) v.bones[0] = by_edges && v.position[1] <= 0 ? 1 : 0;
}

RmdPlan SkinnedBoxPlan() {
  RmdPlan p;
  p.flags = kPosition | kNormal | kTex0 | kCompact | kCompactNormal | kSkinned;
  p.palette_size = 4;
  // Two boxes of 8 corners, x -1..0 (slot 0) and 0..1 (slot 1); 12
  // triangles each.
  const int faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                            {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
  for (int half = 0; half < 2; ++half) {
    const float x0 = half == 0 ? -1.0f : 0.0f, x1 = x0 + 1.0f;
    const float corner[8][3] = {{x0, -0.5f, 0.5f},  {x1, -0.5f, 0.5f},  {x1, 0.5f, 0.5f},  {x0, 0.5f, 0.5f},
                                {x0, -0.5f, -0.5f}, {x1, -0.5f, -0.5f}, {x1, 0.5f, -0.5f}, {x0, 0.5f, -0.5f}};
    // Corner numbers in faces are local to one box, so the second box adds 8 to them.
    const uint32_t base = static_cast<uint32_t>(p.vertices.size());
    for (const auto& c : corner) {
      RmdVertexPlan v;
      std::memcpy(v.position, c, sizeof v.position);
      v.bones[0] = static_cast<uint8_t>(half);
      v.normal[0] = 0;
      v.normal[1] = 0;
      // Normals point along z alone, even for vertices shared with the side faces.
      v.normal[2] = c[2] > 0 ? 1.0f : -1.0f;
      p.vertices.push_back(v);
    }
    for (const auto& f : faces) {
      for (int k : f) p.indices.push_back(base + static_cast<uint32_t>(k));
    }
  }
  p.ranges = {{12, 0}, {12, 12}};
  RmdMaterialPlan m;
  m.name = "body";
  m.shader_key = RmdShaderKey("PRC0");
  p.materials = {m};
  RmdPalettePlan palette;
  palette.count = 2;
  palette.bones = {0, 1};
  p.palettes = {palette};
  RmdMeshPlan left, right;
  left.box_max[0] = 0;
  right.box_min[0] = 0;
  left.words = {0x2000, 0x4000, 0x3000};
  right.words = {0x2000, 0x4000, 0x3001};
  p.meshes = {left, right};
  RmdBonePlan root, tip;
  root.name = "root";
  root.offset[0] = -1.0f;
  tip.name = "tip";
  // The offset is relative to the parent: -1 + 1 puts "tip" at x = 0, where the boxes meet.
  tip.offset[0] = 1.0f;
  tip.parent = 0;
  p.bones = {root, tip};
  p.box_min[1] = p.box_min[2] = -0.5f;
  p.box_max[1] = p.box_max[2] = 0.5f;
  return p;
}

// Builds one mesh from boxes that each follow a single bone. A box adds 24 vertices and 36
// indices, and the indices stay 16 bits wide, which limits a figure to 2730 boxes.
RmdPlan BoxFigurePlan(const std::vector<RmdBonePlan>& bones, const std::vector<FigureBoxPlan>& boxes) {
  RmdPlan p;
  p.flags = kPosition | kNormal | kTex0 | kCompact | kCompactNormal | kSkinned;
  // At most 32 bones fit the palette, so boxes should hang on the first 32.
  p.palette_size = static_cast<uint16_t>(std::min<size_t>(bones.size(), 32));
  p.bones = bones;
  int materials = 0;
  // The number of materials is the highest one used plus 1. A number that no box uses still gets
  // its material, and an empty range, so ranges and materials keep the same index.
  for (const FigureBoxPlan& box : boxes) materials = std::max(materials, box.material + 1);
  for (int k = 0; k < 3; ++k) {
    // Starts from the first box, because starting from zero would wrongly draw the origin into the
    // bounds.
    p.box_min[k] = boxes.empty() ? 0.0f : boxes[0].min[k];
    p.box_max[k] = boxes.empty() ? 0.0f : boxes[0].max[k];
  }
  // A face's corners as (u, v) over the two axes after the one it faces
  // along; (u, v, axis) is right-handed, so these turn about +axis and the
  // low side's triangles take them the other way round.
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const uint32_t order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
  // One texture point, (512, -512), serves all the vertices, so a box takes a single colour from
  // the middle of its picture.
  const auto uv = RmdTexCoord(0.5f, 0.5f);
  RmdMeshPlan mesh;
  for (int material = 0; material < materials; ++material) {
    // Going through the boxes once per material keeps each material's triangles together. With one
    // box in each of two materials the ranges are {12, 0} and {12, 12}.
    const auto first = static_cast<uint32_t>(p.indices.size() / 3);
    for (const FigureBoxPlan& box : boxes) {
      if (box.material != material) continue;
      // An unknown bone name falls back to bone 0. The lookup reads p.bones, which therefore had
      // to be set beforehand.
      const int bone = std::max(PlanBone(p, box.bone), 0);
      for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
          const auto base = static_cast<uint32_t>(p.vertices.size());
          for (const auto& c : corners) {
            RmdVertexPlan vertex;
            vertex.position[axis] = side == 0 ? box.min[axis] : box.max[axis];
            vertex.position[u] = c[0] == 0 ? box.min[u] : box.max[u];
            vertex.position[v] = c[1] == 0 ? box.min[v] : box.max[v];
            vertex.normal[0] = vertex.normal[1] = vertex.normal[2] = 0.0f;
            vertex.normal[axis] = side == 0 ? -1.0f : 1.0f;
            vertex.bones[0] = static_cast<uint8_t>(bone);
            vertex.uv[0][0] = uv[0];
            vertex.uv[0][1] = uv[1];
            p.vertices.push_back(vertex);
          }
          for (uint32_t i : order[side]) p.indices.push_back(base + i);
        }
      }
      for (int k = 0; k < 3; ++k) {
        p.box_min[k] = std::min(p.box_min[k], box.min[k]);
        p.box_max[k] = std::max(p.box_max[k], box.max[k]);
      }
    }
    p.ranges.push_back({static_cast<uint32_t>(p.indices.size() / 3) - first, first});
    RmdMaterialPlan m;
    m.name = "figure" + std::to_string(material);
    m.shader_key = RmdShaderKey("UNL0");
    m.bindings = {RmdBindingPlan{0, material, 1.0f, 1.0f}};
    p.materials.push_back(m);
    p.texture_slots.push_back(material);
    // The palette is uploaded for the shader of the material before it.
    mesh.words.push_back(static_cast<uint16_t>(0x2000 + material));
    mesh.words.push_back(0x4000);
    mesh.words.push_back(static_cast<uint16_t>(0x3000 + material));
  }
  RmdPalettePlan palette;
  palette.count = p.palette_size;
  for (int32_t b = 0; b < palette.count; ++b) palette.bones.push_back(b);
  p.palettes = {palette};
  std::memcpy(mesh.box_min, p.box_min, sizeof mesh.box_min);
  std::memcpy(mesh.box_max, p.box_max, sizeof mesh.box_max);
  p.meshes = {mesh};
  return p;
}

// Places count copies of the unit quad in a row, each with its own mesh and range but sharing one
// material. Count 3, first_x -4 and spacing 4 give centres -4, 0 and 4 and a box from -5 to 5.
RmdPlan QuadRowPlan(int count, float first_x, float spacing) {
  RmdPlan p = TexturedQuadPlan();
  // A copy is needed because the lists in p are emptied before the loop reads the original quad.
  const RmdPlan one = p;
  p.vertices.clear();
  p.indices.clear();
  p.ranges.clear();
  p.meshes.clear();
  for (int i = 0; i < count; ++i) {
    const float x = first_x + spacing * static_cast<float>(i);
    const auto base = static_cast<uint32_t>(p.vertices.size());
    for (RmdVertexPlan v : one.vertices) {
      v.position[0] += x;
      p.vertices.push_back(v);
    }
    for (uint32_t index : one.indices) p.indices.push_back(base + index);
    p.ranges.push_back({2, static_cast<uint32_t>(2 * i)});
    RmdMeshPlan mesh = one.meshes[0];
    mesh.box_min[0] = x - 1.0f;
    mesh.box_max[0] = x + 1.0f;
    mesh.words = {0x2000, static_cast<uint16_t>(0x3000 + i)};
    p.meshes.push_back(mesh);
  }
  p.box_min[0] = first_x - 1.0f;
  // This takes the last quad as the rightmost, so count must be at least 1 and spacing not
  // negative.
  p.box_max[0] = first_x + spacing * static_cast<float>(count - 1) + 1.0f;
  return p;
}

RmdPlan OutlinedCubePlan() {
  RmdPlan p;
  p.flags = 0x01 | 0x02 | 0x04 | 0x40 | 0x80;  // position, normal, uv 0, compact, compact normal
  for (int i = 0; i < 8; ++i) {
    RmdVertexPlan v;
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 is (0.5, -0.5, 0.5).
    const float c[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
    for (int k = 0; k < 3; ++k) {
      v.position[k] = c[k];
      // A corner lies sqrt(3) / 2 from the centre, so this scales it to a unit vector. Three faces
      // share it, which gives a smooth normal.
      v.normal[k] = c[k] * 2.0f / std::sqrt(3.0f);
    }
    p.vertices.push_back(v);
  }
  // Each face's corners in order around it; triangles are wound so that
  // (b - a) x (c - a) points into the cube.
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  auto pos = [&](int i) { return p.vertices[static_cast<size_t>(i)].position; };
  for (const auto& f : faces) {
    for (const auto& t : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
      const float* a = pos(t[0]);
      const float* b = pos(t[1]);
      const float* c = pos(t[2]);
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
      // The cube is centred on the origin, so the sum of the three corners points outward and its
      // sign against the normal shows the winding. Triangle 0, 1, 3 gives -1.5 and is kept; 4, 5,
      // 7 gives 1.5 and is turned into 4, 7, 5.
      const bool outward = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] > 0.0f;
      p.indices.push_back(static_cast<uint32_t>(t[0]));
      p.indices.push_back(static_cast<uint32_t>(outward ? t[2] : t[1]));
      p.indices.push_back(static_cast<uint32_t>(outward ? t[1] : t[2]));
    }
  }
  p.ranges = {{12, 0}};
  RmdMaterialPlan m;
  m.name = "cube";
  m.shader_key = RmdShaderKey("PRC0");
  m.bindings = {RmdBindingPlan{0, 0, 1.0f, 1.0f}};
  p.materials = {m};
  RmdMeshPlan mesh;
  mesh.box_min[0] = mesh.box_min[1] = mesh.box_min[2] = -0.5f;
  mesh.box_max[0] = mesh.box_max[1] = mesh.box_max[2] = 0.5f;
  mesh.words = {0x2000, 0x3000};
  mesh.flags = 1;
  p.meshes = {mesh};
  p.box_min[0] = p.box_min[1] = p.box_min[2] = -0.5f;
  p.box_max[0] = p.box_max[1] = p.box_max[2] = 0.5f;
  p.texture_slots = {0};
  return p;
}

// Writes a short header and then the keys without padding. The entries value is stored as passed
// and not checked against the number of keys, so a test can make the two disagree.
std::vector<uint8_t> BuildMatAnim(float frames, int16_t entries, int16_t loops,
                                  const std::vector<MatAnimKeyPlan>& keys) {
  Bytes out;
  out.Put(frames);
  out.Put(entries);
  out.Put(loops);
  for (const MatAnimKeyPlan& k : keys) {
    out.Put(k.material);
    out.Put(k.u);
    out.Put(k.v);
    out.Put(k.alpha);
  }
  return out.data;
}

// Returns the first bone with this name, or -1 if there is none; BoxFigurePlan turns that -1 into
// bone 0.
int PlanBone(const RmdPlan& plan, const std::string& name) {
  for (size_t i = 0; i < plan.bones.size(); ++i) {
    if (plan.bones[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qv::test
