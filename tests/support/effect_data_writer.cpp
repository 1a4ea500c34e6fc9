/*
 * Turns plans held in memory into the bytes of an effect file or a model file, and offers helpers
 * that fill in such plans. An effect is built by one `Writer`: the record tree goes into one
 * buffer while names collect in area A and tables, keys and blobs in area B, and the areas are
 * joined once their sizes are known. The `Add` helpers write no bytes themselves; they append
 * offset and value pairs to a record plan, which `Writer::Record` applies later. They look offsets
 * up by record type, so the type has to be set before they are called. Many plan fields override a
 * computed count or offset, which lets a caller produce deliberately inconsistent data.
 */
#include "support/effect_data_writer.h"

#include <cmath>
#include <cstring>

namespace qv::test {

namespace {

// Marks a slot that points at nothing. Zero cannot serve for this, since offset 0 is a real
// position in either area.
constexpr uint64_t kNull = ~uint64_t{0};

// Grows the buffer with zeros when the write ends past it, so a caller can append by passing the
// current size as `at`. Taking the vector and an offset, not a pointer, keeps a write valid when
// working out its value has moved the storage. The bytes go in host order.
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

// Slots are 64 bits wide even though the offsets stored in them are 32-bit, and `kNull` needs the
// full width.
void Put64(std::vector<uint8_t>& b, std::size_t at, uint64_t v) {
  if (b.size() < at + 8) b.resize(at + 8);
  std::memcpy(b.data() + at, &v, 8);
}

// Copies the bit pattern, so a NaN or a negative zero reaches the data unchanged.
void PutF(std::vector<uint8_t>& b, std::size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(b, at, bits);
}

// The smallest record of each type: up to the end of its last pointer slot
// or embedded table.
uint32_t SmallestRecord(uint32_t type) {
  // Example for type 4: the last word at 584 ends at 588, and rounding up to 8 gives 592, which is
  // 0x250. The default of 0x28 is just the head that `Record` fills for any type, ending after the
  // name slot at 0x20.
  switch (type) {
    case 0:
      return 0x2B8;  // its last word at 692
    case 2:
      return 0x850;  // its last word at 2124
    case 3:
      return 0x700;
    case 4:
      return 0x250;  // its last word at 584, rounded to 8
    case 5:
      return 0x208;  // its last word at 512, rounded to 8
    case 6:
      return 0x770;  // its last word at 1900
    case 7:
      return 0x738;  // its last word at 1844
    case 9:
      return 0x88;  // 136
    case 10:
      return 0xE0;  // its last word at 220
    case 11:
      return 0xD8;  // its last word at 208, rounded to 8
    case 12:
      return 0xB0;  // its last word at 168, rounded to 8
    case 13:
      return 0x68;  // 104
    case 14:
      return 0xD0;  // its last word at 204
    case 15:
      return 0xC8;  // 200
    case 17:
      return 0x50;  // its byte at 72, rounded to 8
    default:
      return 0x28;
  }
}

// An explicit size wins even when it is smaller than the record's own fields; `Record` then cuts
// the record down to it.
uint32_t RecordSize(const EffectRecordPlan& r) { return r.size != 0 ? r.size : SmallestRecord(r.type); }

// Serves a single `Build`: areas A and B only ever grow, so a second call would append to the
// first one's output. It holds the plan by reference, so the plan must outlive it.
class Writer {
 public:
  // The top two bits of the encoding byte choose the width of names: 01 gives one byte per
  // character, any other pair gives two.
  explicit Writer(const EffectDataPlan& plan) : plan_(plan), wide_((plan.encoding & 0xC0) != 0x40) {
    // Has to come before any other name to land at offset 0. The next name then starts at 2 with
    // wide names, or at 1 with narrow ones.
    Text("");  // a zero slot of base A reads as the empty name
  }

  // Appends a name to area A; its offset there.
  uint32_t Text(const std::string& s) {
    // Equal names are not shared; each call appends a new copy. In wide form each input byte
    // becomes one 16-bit unit, low byte first, with no decoding of multi-byte characters: "ab"
    // takes 6 bytes, terminator included.
    const uint32_t at = static_cast<uint32_t>(a_.size());
    for (unsigned char c : s) {
      a_.push_back(c);
      if (wide_) a_.push_back(0);
    }
    a_.push_back(0);
    if (wide_) a_.push_back(0);
    return at;
  }

  // Reserves bytes in area B, 8-byte aligned; their offset there.
  uint32_t Reserve(std::size_t bytes) {
    while (b_.size() % 8 != 0) b_.push_back(0);
    // Alignment counts from the start of area B, not from the start of the file. The reserved
    // bytes are zero until the caller fills them, and a request for 0 bytes still yields a valid
    // offset.
    const uint32_t at = static_cast<uint32_t>(b_.size());
    b_.resize(b_.size() + bytes);
    return at;
  }

  // Copies raw bytes with no terminator or length; whoever stores the offset must also store a
  // count if the reader needs one.
  uint32_t Blob(const std::vector<uint8_t>& bytes) {
    const uint32_t at = Reserve(bytes.size());
    std::copy(bytes.begin(), bytes.end(), b_.begin() + at);
    return at;
  }

  // Lays each key out as 20 bytes: kind, outgoing tangent, incoming tangent, value, time. The
  // outgoing tangent comes first. The keys keep the order given and are not sorted by time.
  uint32_t Keys(const std::vector<EffectKey>& keys) {
    const uint32_t at = Reserve(keys.size() * 20);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::size_t k = at + i * 20;
      Put32(b_, k, keys[i].kind);
      PutF(b_, k + 4, keys[i].out_tangent);
      PutF(b_, k + 8, keys[i].in_tangent);
      PutF(b_, k + 12, keys[i].value);
      PutF(b_, k + 16, keys[i].time);
    }
    return at;
  }

  // A resource table {count, unused, slot} written into `out` at `at`.
  void Resources(std::vector<uint8_t>& out, std::size_t at, const std::vector<EffectResourcePlan>& list) {
    // `out` may be area B itself, as it is for the effect-wide table. `Reserve`, `Text` and `Blob`
    // can then reallocate the very buffer being written, so positions are kept as offsets
    // throughout.
    Put32(out, at, static_cast<uint32_t>(list.size()));
    Put32(out, at + 4, 0);
    if (list.empty()) {
      Put64(out, at + 8, kNull);
      return;
    }
    // All entries are reserved before any is filled, because the blobs added in the loop also go
    // to area B and would otherwise split the table.
    const uint32_t entries = Reserve(list.size() * 24);
    Put64(out, at + 8, entries);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const EffectResourcePlan& r = list[i];
      const std::size_t e = entries + i * 24;
      Put64(b_, e, Text(r.name));
      Put32(b_, e + 8, r.kind);
      Put32(b_, e + 12, 0);
      // The kind decides which area the slot counts from. Kind 2 stores its target as a name in
      // area A, in the file's character width; kinds 3 and 4 store it in area B as single bytes
      // with a terminator, whatever the encoding; other kinds get the null mark.
      if (r.kind == 2) {
        Put64(b_, e + 16, Text(r.target));
      } else if (r.kind == 3 || r.kind == 4) {
        std::vector<uint8_t> bytes(r.target.begin(), r.target.end());
        bytes.push_back(0);
        Put64(b_, e + 16, Blob(bytes));
      } else {
        Put64(b_, e + 16, kNull);
      }
    }
  }

  // Writes the record and its descendants in pre-order from `at`; the
  // offset after the last of them.
  uint32_t Record(const EffectRecordPlan& r, uint32_t at, EffectDataLayout* layout) {
    // Offsets are noted in pre-order, so index 0 is the root and a parent comes before its
    // children.
    layout->records.push_back(at);
    const uint32_t size = RecordSize(r);
    std::vector<uint8_t> rec(size, 0);
    const uint32_t children = static_cast<uint32_t>(r.children.size());
    Put32(rec, 0x00, r.type);
    Put32(rec, 0x04, size);
    Put32(rec, 0x08, children);
    Put32(rec, 0x10, children);
    // The child table gets 4 zero bytes per child in area B and is not filled in here. The reader
    // finds the children by their position after the parent.
    Put64(rec, 0x18, children == 0 ? kNull : Reserve(children * 4));
    Put64(rec, 0x20, Text(r.name));
    // From here the order of the lists matters: a later list overwrites an earlier one at the same
    // offset, and within a list the last entry wins. A word at the offset of a track, for
    // instance, is lost to the track.
    for (const auto& [off, v] : r.words) Put32(rec, off, v);
    for (const auto& [off, v] : r.floats) PutF(rec, off, v);
    // Unlike the word and float writes, this store does not grow the buffer, so the offset has to
    // lie inside the record.
    for (const auto& [off, v] : r.bytes) rec[off] = v;
    for (const auto& [off, s] : r.strings) Put64(rec, off, Text(s));
    for (const auto& [off, bytes] : r.blobs) Put64(rec, off, Blob(bytes));
    for (const auto& [off, keys] : r.tracks) Track(rec, off, keys);
    for (const auto& [off, three] : r.tracks3) {
      // A three-component track is three ordinary tracks side by side, 16 bytes apart.
      for (uint32_t c = 0; c < 3; ++c) Track(rec, off + 16 * c, three[c]);
    }
    if (r.resource_table_at) Resources(rec, *r.resource_table_at, r.resources);
    // Raw slots follow everything that computes a slot, so they can replace a valid offset with a
    // bad one or with the null mark. The child overrides below change only the stored numbers; the
    // real children are still written.
    for (const auto& [off, v] : r.raw_slots) Put64(rec, off, v);
    if (r.child_count) Put32(rec, 0x08, *r.child_count);
    if (r.child_table_count) Put32(rec, 0x10, *r.child_table_count);
    if (r.child_table_offset) Put64(rec, 0x18, *r.child_table_offset);
    rec.resize(size);  // a knob past a small record's end does not grow it
    if (records_.size() < at + rec.size()) records_.resize(at + rec.size());
    std::copy(rec.begin(), rec.end(), records_.begin() + at);
    // A child starts where the previous subtree ended. With a root of 0x28 bytes at 0x60 and one
    // type 4 child, the child sits at 0x88 and the returned end is 0x2D8.
    uint32_t next = at + size;
    for (const EffectRecordPlan& c : r.children) next = Record(c, next, layout);
    return next;
  }

  // Area offsets depend on the final length of the records and of area A, so the header fields at
  // 0x58 and 0x5C are set last, after the whole tree has been written.
  std::vector<uint8_t> Build(EffectDataLayout* layout) {
    std::vector<uint8_t> header(0x60, 0);
    Put32(header, 0x00, plan_.magic);
    Put32(header, 0x04, plan_.version);
    header[0x08] = plan_.encoding;
    header[0x09] = plan_.flags;
    // Must be the first use of area B, since only the first `Reserve` returns offset 0.
    Resources(b_, Reserve(16), plan_.resources);  // at B + 0
    const std::vector<std::string>* tables[] = {&plan_.textures, &plan_.models, &plan_.third, &plan_.effects};
    for (int t = 0; t < 4; ++t) {
      const std::vector<std::string>& names = *tables[t];
      // Each list gets a table of 8-byte name slots. The four counts sit together from 0x10 and
      // the four table offsets from 0x20, in the order of `tables`. An empty list still stores an
      // offset, with a count of 0.
      const uint32_t table = Reserve(names.size() * 8);
      for (std::size_t i = 0; i < names.size(); ++i) Put64(b_, table + i * 8, Text(names[i]));
      Put32(header, 0x10 + 4 * t, static_cast<uint32_t>(names.size()));
      Put32(header, 0x20 + 4 * t, table);
    }
    Put32(header, 0x40, 0);
    Put32(header, 0x44, static_cast<uint32_t>(plan_.preroll));
    Put32(header, 0x48, plan_.word48);
    header[0x4C] = plan_.sorted;
    header[0x4D] = plan_.alt_order;
    header[0x4E] = plan_.step_preroll;
    header[0x4F] = plan_.step_preroll2;
    Put32(header, 0x50, plan_.duration);
    PutF(header, 0x54, plan_.unit_scale);

    // Leaves room for the header, so record offsets are already file offsets; the header is copied
    // over these zeros at the end.
    records_.assign(0x60, 0);
    const uint32_t end = Record(plan_.root, 0x60, layout);
    layout->records_end = end;
    layout->area_a = end;
    // Taken before the extra tail is added, so it points at the tail's first byte. Area B starts
    // after the tail.
    layout->a_tail = end + static_cast<uint32_t>(a_.size());
    a_.insert(a_.end(), plan_.area_a_tail.begin(), plan_.area_a_tail.end());
    layout->area_b = end + static_cast<uint32_t>(a_.size());
    // An override changes only what the header claims. The areas stay where they are, and the
    // layout reports their true positions.
    Put32(header, 0x58, plan_.area_a.value_or(layout->area_a));
    Put32(header, 0x5C, plan_.area_b.value_or(layout->area_b));

    std::vector<uint8_t> out = records_;
    std::copy(header.begin(), header.end(), out.begin());
    out.insert(out.end(), a_.begin(), a_.end());
    out.insert(out.end(), b_.begin(), b_.end());
    // Cuts bytes off the end, so area B goes first; a cut larger than the file leaves it empty
    // instead of underflowing.
    out.resize(out.size() - std::min(plan_.truncate, out.size()));
    return out;
  }

 private:
  // A track is 16 bytes in the record: key count, a zero word, then the slot of its keys in area
  // B, or the null mark when there are none.
  void Track(std::vector<uint8_t>& rec, uint32_t off, const std::vector<EffectKey>& keys) {
    Put32(rec, off, static_cast<uint32_t>(keys.size()));
    Put32(rec, off + 4, 0);
    Put64(rec, off + 8, keys.empty() ? kNull : Keys(keys));
  }

  const EffectDataPlan& plan_;
  bool wide_;
  std::vector<uint8_t> records_;
  std::vector<uint8_t> a_;
  std::vector<uint8_t> b_;
};

}  // namespace

// `layout` may be null, and the positions then go to a local that is dropped. Record offsets are
// appended to the layout, so pass a fresh one for each build.
std::vector<uint8_t> BuildEffectData(const EffectDataPlan& plan, EffectDataLayout* layout) {
  EffectDataLayout unused;
  return Writer(plan).Build(layout != nullptr ? layout : &unused);
}

// Builds a single chain: depth 2 gives root, g1, g2, and depth 0 gives the root alone.
EffectRecordPlan NestedGroups(int depth) {
  EffectRecordPlan root;
  root.name = "root";
  EffectRecordPlan* at = &root;
  for (int i = 0; i < depth; ++i) {
    // Resizes only the current node's own list, so the addresses of its ancestors stay valid as
    // the chain grows.
    at->children.resize(1);
    at = &at->children[0];
    at->name = "g" + std::to_string(i + 1);
  }
  return root;
}

std::vector<uint8_t> BuildEffectModel(const EffectModelPlan& plan) {
  // Header 0x40 bytes, the part table, then the string, index, vertex and
  // surface areas.
  constexpr uint32_t kHeader = 0x40;
  // Size of one entry in the part table. The table is allocated whole up front, so fields not
  // written below stay zero.
  constexpr uint32_t kPart = 88;
  std::vector<uint8_t> strings;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> surfaces;
  std::vector<uint8_t> table(plan.parts.size() * kPart, 0);
  // An empty name takes no space and yields -1, stored as 0xFFFFFFFF, because 0 is the offset of
  // the first real name.
  auto name = [&strings](const std::string& s) -> int32_t {
    if (s.empty()) return -1;
    const int32_t at = static_cast<int32_t>(strings.size());
    strings.insert(strings.end(), s.begin(), s.end());
    strings.push_back(0);
    return at;
  };
  for (std::size_t i = 0; i < plan.parts.size(); ++i) {
    const EffectModelPartPlan& p = plan.parts[i];
    const std::size_t at = i * kPart;
    uint32_t colour;
    std::memcpy(&colour, p.colour.data(), 4);
    Put32(table, at + 0x04, colour);
    // Run as its own step so that the part's name always precedes its second name, and is stored
    // even when `name_offset` overrides the reference to it.
    const int32_t first = name(p.name);
    Put32(table, at + 0x14, static_cast<uint32_t>(p.name_offset.value_or(first)));
    Put32(table, at + 0x18, static_cast<uint32_t>(name(p.second_name)));
    Put32(table, at + 0x20, p.stride);
    Put32(table, at + 0x24, p.vertex_count);
    // Vertex, index and surface offsets are in bytes from the start of their area. Each is the
    // area's size before this part's data is appended, so these lines must come before the
    // inserts.
    Put32(table, at + 0x28, p.vertex_offset.value_or(static_cast<uint32_t>(vertices.size())));
    Put32(table, at + 0x2C, p.index_count);
    Put32(table, at + 0x30, p.index_offset.value_or(static_cast<uint32_t>(indices.size())));
    PutF(table, at + 0x34, p.surface);
    Put32(table, at + 0x38, static_cast<uint32_t>(surfaces.size()));
    vertices.insert(vertices.end(), p.vertices.begin(), p.vertices.end());
    indices.insert(indices.end(), p.indices.begin(), p.indices.end());
    for (float f : p.surface_table) PutF(surfaces, surfaces.size(), f);
  }
  std::vector<uint8_t> out(kHeader, 0);
  Put32(out, 0x00, plan.magic);
  Put32(out, 0x04, plan.version);
  const uint32_t table_at = kHeader;
  // The header's area offsets count from the start of the file. Two parts without names make a
  // table of 176 bytes, so the string area starts at 0x40 + 0xB0 = 0xF0 and, being empty, the
  // index area starts there too.
  const uint32_t strings_at = table_at + static_cast<uint32_t>(table.size());
  const uint32_t indices_at = strings_at + static_cast<uint32_t>(strings.size());
  const uint32_t vertices_at = indices_at + static_cast<uint32_t>(indices.size());
  const uint32_t surfaces_at = vertices_at + static_cast<uint32_t>(vertices.size());
  Put32(out, 0x10, strings_at);
  Put32(out, 0x14, table_at);
  Put32(out, 0x18, indices_at);
  Put32(out, 0x1C, vertices_at);
  Put32(out, 0x20, surfaces_at);
  // The count is one byte: 300 parts would be stored as 44 unless the plan overrides it.
  out[0x30] = plan.part_count.value_or(static_cast<uint8_t>(plan.parts.size()));
  for (const std::vector<uint8_t>* area : {&table, &strings, &indices, &vertices, &surfaces}) {
    out.insert(out.end(), area->begin(), area->end());
  }
  out.resize(out.size() - std::min(plan.truncate, out.size()));
  return out;
}

// Makes a part for tests that care about counts, not shape: each vertex is at the origin and each
// triangle uses vertices 0, 1 and 2.
EffectModelPartPlan TriangleModelPart(uint32_t vertices, uint32_t triangles, const std::string& name) {
  EffectModelPartPlan p;
  p.stride = 12;
  p.vertex_count = vertices;
  p.vertices.assign(std::size_t{vertices} * 12, 0);
  p.index_count = triangles * 3;
  // The index width is not stored in the part; it follows from the vertex count. 65535 vertices
  // still use 2 bytes, 65536 use 4.
  const uint32_t index_bytes = vertices <= 65535 ? 2 : 4;
  for (uint32_t t = 0; t < triangles * 3; ++t) {
    const uint32_t v = t % 3;
    for (uint32_t b = 0; b < index_bytes; ++b) p.indices.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  p.name = name;
  // A running total that treats each triangle as having area 1: three triangles give 1, 2, 3 and a
  // surface of 3, although the real areas are zero.
  for (uint32_t t = 0; t < triangles; ++t) p.surface_table.push_back(static_cast<float>(t + 1));
  p.surface = static_cast<float>(triangles);
  return p;
}

// Positions take the first 12 bytes of a vertex, so a smaller stride would let one vertex
// overwrite the next. Bytes of the stride that get neither position nor normal stay zero.
EffectModelPartPlan MeshModelPart(const std::vector<EffectModelVertex>& vertices,
                                  const std::vector<std::array<uint32_t, 3>>& triangles, uint32_t stride) {
  EffectModelPartPlan p;
  p.stride = stride;
  p.vertex_count = static_cast<uint32_t>(vertices.size());
  p.vertices.assign(vertices.size() * stride, 0);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      PutF(p.vertices, i * stride + 4 * k, vertices[i].position[k]);
      // The normal occupies bytes 16 to 27, hence the minimum of 28; with a shorter stride it is
      // dropped.
      if (stride >= 28) PutF(p.vertices, i * stride + 16 + 4 * k, vertices[i].normal[k]);
    }
  }
  p.index_count = static_cast<uint32_t>(triangles.size() * 3);
  const uint32_t index_bytes = vertices.size() <= 65535 ? 2 : 4;
  float sum = 0.0f;
  for (const std::array<uint32_t, 3>& t : triangles) {
    for (uint32_t v : t) {
      for (uint32_t b = 0; b < index_bytes; ++b) p.indices.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
    // Half the length of (B - A) x (C - A); 0 for an index past the vertices.
    float area = 0.0f;
    // Only the area needs this check. An index out of range is still written to the index data as
    // given, which allows parts with bad indices.
    if (t[0] < vertices.size() && t[1] < vertices.size() && t[2] < vertices.size()) {
      const auto& a = vertices[t[0]].position;
      const auto& b = vertices[t[1]].position;
      const auto& c = vertices[t[2]].position;
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float x = u[1] * w[2] - u[2] * w[1];
      const float y = u[2] * w[0] - u[0] * w[2];
      const float z = u[0] * w[1] - u[1] * w[0];
      // For corners (0,0,0), (2,0,0) and (0,2,0) the cross product is (0,0,4), so the area is 2.
      area = 0.5f * std::sqrt(x * x + y * y + z * z);
    }
    sum += area;
    // The table holds running sums, so it never decreases and its last entry equals the part's
    // surface. A triangle of area 0 repeats the sum before it.
    p.surface_table.push_back(sum);
  }
  p.surface = sum;
  return p;
}

namespace {

// Offsets of the shared emission fields by record type; -1 where the type
// has none.
struct EmissionOffsets {
  // The members are filled by position from the rows of `kEmission`, so adding or moving one means
  // changing each row in step.
  uint32_t type;
  int32_t enabled, particle_loop, depth_sort, emit_loop, burst_loop;
  int32_t start_delay, start_delay_range, life_base, life_range, seed, emit_count, emit_duration,
      emit_repeats, emit_pause, emit_pause_range, burst_loops;
  int32_t sort_bias, emit_interval, inherit0, inherit1, inherit2, burst_mode, fixed_seed, burst_count,
      burst_table, shape_model_source, end_mode;
};

// Only type 0 has an end mode, and it lacks the enabled flag, depth sort and sort bias; type 7
// lacks depth sort. In each row the burst table's slot lies 8 bytes after the burst count, the
// same shape as a track.
constexpr EmissionOffsets kEmission[] = {
    {0,   -1,  105, -1, 106, 107, 120, 124, 128, 132, 140, 144, 148, 152,
     156, 160, 164, -1, 220, 200, 204, 208, 256, 260, 264, 272, 296, 196},
    {2,   312, 313, 314, 315, 316, 340, 344, 348, 352, 360, 364, 368, 372,
     376, 380, 384, 508, 520, 600, 604, 608, 616, 620, 624, 632, 688, -1},
    {3,   216, 217, 218, 219, 220, 240, 244, 248, 252, 260, 264, 268, 272,
     276, 280, 284, 408, 420, 504, 508, 512, 520, 524, 528, 536, 592, -1},
    {4,   120, 121, 122, 123, 124, 140, 144, 148, 152, 160, 164, 168, 172,
     176, 180, 184, 216, 228, 304, 308, 312, 320, 324, 328, 336, 392, -1},
    {6,   264, 265, 266, 267, 268, 292, 296, 300, 304, 312, 316, 320, 324,
     328, 332, 336, 460, 472, 568, 572, 576, 584, 588, 592, 600, 656, -1},
    {7,   248, 249, -1,  250, 251, 272, 276, 280, 284, 292, 296, 300, 304,
     308, 312, 316, 440, 452, 568, 572, 576, 584, 588, 592, 600, 688, -1},
};

// Packs rows of five 32-bit words without gaps, the form used for both burst rows and pattern
// frames.
std::vector<uint8_t> Bytes20(const std::vector<std::array<uint32_t, 5>>& rows) {
  std::vector<uint8_t> out(rows.size() * 20);
  for (std::size_t i = 0; i < rows.size(); ++i) std::memcpy(out.data() + i * 20, rows[i].data(), 20);
  return out;
}

// Lets a float share a row with integer words while keeping its exact bits.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

}  // namespace

// Returns false and leaves the record untouched when its type has no shared emission fields.
// Values are appended to the plan's lists, so an entry added afterwards to the same list and
// offset overrides the one set here.
bool AddEmission(EffectRecordPlan* record, const EffectEmissionPlan& e) {
  const EmissionOffsets* o = nullptr;
  for (const EmissionOffsets& k : kEmission) {
    if (k.type == record->type) o = &k;
  }
  if (o == nullptr) return false;
  // These three helpers drop a value whose offset is -1, so the calls below need no test by type.
  auto byte = [record](int32_t at, uint8_t v) {
    if (at >= 0) record->bytes.push_back({static_cast<uint32_t>(at), v});
  };
  auto word = [record](int32_t at, uint32_t v) {
    if (at >= 0) record->words.push_back({static_cast<uint32_t>(at), v});
  };
  auto real = [record](int32_t at, float v) {
    if (at >= 0) record->floats.push_back({static_cast<uint32_t>(at), v});
  };
  byte(o->enabled, e.enabled);
  byte(o->particle_loop, e.particle_loop);
  byte(o->depth_sort, e.depth_sort);
  byte(o->emit_loop, e.emit_loop);
  byte(o->burst_loop, e.burst_loop);
  word(o->start_delay, static_cast<uint32_t>(e.start_delay));
  word(o->start_delay_range, static_cast<uint32_t>(e.start_delay_range));
  word(o->life_base, static_cast<uint32_t>(e.life_base));
  word(o->life_range, static_cast<uint32_t>(e.life_range));
  word(o->seed, e.seed);
  word(o->emit_count, static_cast<uint32_t>(e.emit_count));
  word(o->emit_duration, static_cast<uint32_t>(e.emit_duration));
  word(o->emit_repeats, static_cast<uint32_t>(e.emit_repeats));
  word(o->emit_pause, static_cast<uint32_t>(e.emit_pause));
  word(o->emit_pause_range, e.emit_pause_range);
  word(o->burst_loops, static_cast<uint32_t>(e.burst_loops));
  real(o->sort_bias, e.sort_bias);
  real(o->emit_interval, e.emit_interval);
  word(o->inherit0, e.inherit[0]);
  word(o->inherit1, e.inherit[1]);
  word(o->inherit2, e.inherit[2]);
  word(o->burst_mode, e.burst_mode);
  word(o->fixed_seed, e.fixed_seed);
  // The override can make the stored count disagree with the number of rows actually written.
  word(o->burst_count, e.burst_count.value_or(static_cast<uint32_t>(e.bursts.size())));
  if (!e.bursts.empty()) {
    std::vector<std::array<uint32_t, 5>> rows;
    // A burst row has the layout of a track key: kind and both tangents are zero, the burst's
    // count takes the value's place and its time comes last.
    for (const EffectBurstEntry& b : e.bursts) rows.push_back({0, 0, 0, Bits(b.count), Bits(b.time)});
    record->blobs.push_back({static_cast<uint32_t>(o->burst_table), Bytes20(rows)});
  }
  word(o->shape_model_source, e.shape_model_source);
  // This slot is at 48 for each type in the table, so it has no column of its own.
  if (!e.shape_model_name.empty()) record->strings.push_back({48, e.shape_model_name});
  word(o->end_mode, static_cast<uint32_t>(e.end_mode));
  return true;
}

// Gives one burst entry made of `count` and 0. The result of `AddEmission` is ignored, so a type
// without emission fields yields a plain record of that type.
EffectRecordPlan BurstEmitter(uint32_t type, int32_t life_base, float count) {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{count, 0.0f}};
  e.life_base = life_base;
  e.fixed_seed = 1;
  EffectRecordPlan r;
  r.type = type;
  AddEmission(&r, e);
  return r;
}

// Fills 16 bytes of the record from `at`: a word with the loop flag and frame count, the total
// ticks, then the slot of the frame rows.
void AddPattern(EffectRecordPlan* record, uint32_t at, bool loop,
                const std::vector<EffectPatternFrame>& frames) {
  uint32_t total = 0;  // wraps like the 32-bit field it fills
  std::vector<std::array<uint32_t, 5>> rows;
  for (const EffectPatternFrame& f : frames) {
    total += static_cast<uint32_t>(f.ticks);
    rows.push_back({static_cast<uint32_t>(f.ticks), Bits(f.u), Bits(f.v), Bits(f.width), Bits(f.height)});
  }
  // The count has to fit the upper 16 bits of the word, so it wraps at 65536 frames. Three looping
  // frames give 0x00030001.
  const uint32_t count = static_cast<uint16_t>(static_cast<int16_t>(frames.size()));
  record->words.push_back({at, (loop ? 1u : 0u) | (count << 16)});
  record->words.push_back({at + 4, total});
  if (rows.empty()) {
    // An empty pattern needs the null mark written explicitly, since a slot left at 0 would point
    // at the start of area B.
    record->raw_slots.push_back({at + 8, kNull});
  } else {
    record->blobs.push_back({at + 8, Bytes20(rows)});
  }
}

// Returns false and changes nothing for a type outside the table. A feature that the type has no
// field for is dropped silently, and the result is still true.
bool AddDrawFeatures(EffectRecordPlan* record, const EffectDrawFeatures& f) {
  // name1, name2, mode, alpha test, soft edge, fog, screen 1, screen 2,
  // rim, light; 0 where the type has no such field.
  struct Offsets {
    // Zero can mean "no such field" because offset 0 of a record holds its type. The first name
    // and the alpha test are written without that check, as each row has both.
    uint32_t type, name1, name2, mode, alpha, soft, fog, screen1, screen2, rim, light;
  };
  static constexpr Offsets kOffsets[] = {
      {2, 64, 80, 1840, 325, 330, 556, 1860, 1864, 0, 0},
      {3, 64, 80, 1696, 225, 230, 456, 1716, 1720, 0, 0},
      {4, 64, 0, 0, 128, 0, 0, 0, 0, 0, 0},
      {6, 80, 96, 1760, 273, 279, 508, 1780, 0, 280, 276},
      {7, 64, 80, 1704, 258, 263, 512, 1724, 1728, 0, 0},
  };
  const Offsets* o = nullptr;
  for (const Offsets& k : kOffsets) {
    if (k.type == record->type) o = &k;
  }
  if (o == nullptr) return false;
  // An empty layer name is not added; its slot stays 0 and so reads as the empty name at the start
  // of area A.
  if (!f.layer1.empty()) record->strings.emplace_back(o->name1, f.layer1);
  if (o->name2 != 0 && !f.layer2.empty()) record->strings.emplace_back(o->name2, f.layer2);
  if (o->mode != 0) record->words.emplace_back(o->mode, f.layer2_mode);
  record->bytes.emplace_back(o->alpha, f.alpha_test);
  if (o->soft != 0) record->bytes.emplace_back(o->soft, f.soft_edge);
  if (o->fog != 0) record->floats.emplace_back(o->fog, f.fog);
  if (o->screen1 != 0) record->words.emplace_back(o->screen1, f.screen1);
  if (o->screen2 != 0) record->words.emplace_back(o->screen2, f.screen2);
  if (o->rim != 0) record->bytes.emplace_back(o->rim, f.rim);
  if (o->light != 0) record->bytes.emplace_back(o->light, f.light);
  return true;
}

}  // namespace qv::test
