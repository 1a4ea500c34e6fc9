#include "support/effect_data_writer.h"

#include <cstring>

namespace qv::test {

namespace {

constexpr uint64_t kNull = ~uint64_t{0};

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

void Put64(std::vector<uint8_t>& b, std::size_t at, uint64_t v) {
  if (b.size() < at + 8) b.resize(at + 8);
  std::memcpy(b.data() + at, &v, 8);
}

void PutF(std::vector<uint8_t>& b, std::size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(b, at, bits);
}

// The smallest record of each type: up to the end of its last pointer slot
// or embedded table.
uint32_t SmallestRecord(uint32_t type) {
  switch (type) {
    case 0:
      return 0x2B0;
    case 2:
      return 0x848;
    case 3:
      return 0x700;
    case 4:
      return 0x238;
    case 5:
      return 0x200;
    case 6:
      return 0x740;
    case 7:
      return 0x708;
    case 9:
      return 0x88;
    case 10:
      return 0xD8;
    case 11:
      return 0xD0;
    case 12:
      return 0xA8;
    case 13:
      return 0x68;
    case 14:
    case 15:
      return 0xC8;
    case 17:
      return 0x38;
    default:
      return 0x28;
  }
}

uint32_t RecordSize(const EffectRecordPlan& r) { return r.size != 0 ? r.size : SmallestRecord(r.type); }

class Writer {
 public:
  explicit Writer(const EffectDataPlan& plan) : plan_(plan), wide_((plan.encoding & 0xC0) != 0x40) {
    Text("");  // a zero slot of base A reads as the empty name
  }

  // Appends a name to area A; its offset there.
  uint32_t Text(const std::string& s) {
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
    const uint32_t at = static_cast<uint32_t>(b_.size());
    b_.resize(b_.size() + bytes);
    return at;
  }

  uint32_t Blob(const std::vector<uint8_t>& bytes) {
    const uint32_t at = Reserve(bytes.size());
    std::copy(bytes.begin(), bytes.end(), b_.begin() + at);
    return at;
  }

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
    Put32(out, at, static_cast<uint32_t>(list.size()));
    Put32(out, at + 4, 0);
    if (list.empty()) {
      Put64(out, at + 8, kNull);
      return;
    }
    const uint32_t entries = Reserve(list.size() * 24);
    Put64(out, at + 8, entries);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const EffectResourcePlan& r = list[i];
      const std::size_t e = entries + i * 24;
      Put64(b_, e, Text(r.name));
      Put32(b_, e + 8, r.kind);
      Put32(b_, e + 12, 0);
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
    layout->records.push_back(at);
    const uint32_t size = RecordSize(r);
    std::vector<uint8_t> rec(size, 0);
    const uint32_t children = static_cast<uint32_t>(r.children.size());
    Put32(rec, 0x00, r.type);
    Put32(rec, 0x04, size);
    Put32(rec, 0x08, children);
    Put32(rec, 0x10, children);
    Put64(rec, 0x18, children == 0 ? kNull : Reserve(children * 4));
    Put64(rec, 0x20, Text(r.name));
    for (const auto& [off, v] : r.words) Put32(rec, off, v);
    for (const auto& [off, v] : r.floats) PutF(rec, off, v);
    for (const auto& [off, s] : r.strings) Put64(rec, off, Text(s));
    for (const auto& [off, bytes] : r.blobs) Put64(rec, off, Blob(bytes));
    for (const auto& [off, keys] : r.tracks) Track(rec, off, keys);
    for (const auto& [off, three] : r.tracks3) {
      for (uint32_t c = 0; c < 3; ++c) Track(rec, off + 16 * c, three[c]);
    }
    if (r.resource_table_at) Resources(rec, *r.resource_table_at, r.resources);
    for (const auto& [off, v] : r.raw_slots) Put64(rec, off, v);
    if (r.child_count) Put32(rec, 0x08, *r.child_count);
    if (r.child_table_count) Put32(rec, 0x10, *r.child_table_count);
    if (r.child_table_offset) Put64(rec, 0x18, *r.child_table_offset);
    rec.resize(size);  // a knob past a small record's end does not grow it
    if (records_.size() < at + rec.size()) records_.resize(at + rec.size());
    std::copy(rec.begin(), rec.end(), records_.begin() + at);
    uint32_t next = at + size;
    for (const EffectRecordPlan& c : r.children) next = Record(c, next, layout);
    return next;
  }

  std::vector<uint8_t> Build(EffectDataLayout* layout) {
    std::vector<uint8_t> header(0x60, 0);
    Put32(header, 0x00, plan_.magic);
    Put32(header, 0x04, plan_.version);
    header[0x08] = plan_.encoding;
    header[0x09] = plan_.flags;
    Resources(b_, Reserve(16), plan_.resources);  // at B + 0
    const std::vector<std::string>* tables[] = {&plan_.textures, &plan_.models, &plan_.third, &plan_.effects};
    for (int t = 0; t < 4; ++t) {
      const std::vector<std::string>& names = *tables[t];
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

    records_.assign(0x60, 0);
    const uint32_t end = Record(plan_.root, 0x60, layout);
    layout->records_end = end;
    layout->area_a = end;
    layout->a_tail = end + static_cast<uint32_t>(a_.size());
    a_.insert(a_.end(), plan_.area_a_tail.begin(), plan_.area_a_tail.end());
    layout->area_b = end + static_cast<uint32_t>(a_.size());
    Put32(header, 0x58, plan_.area_a.value_or(layout->area_a));
    Put32(header, 0x5C, plan_.area_b.value_or(layout->area_b));

    std::vector<uint8_t> out = records_;
    std::copy(header.begin(), header.end(), out.begin());
    out.insert(out.end(), a_.begin(), a_.end());
    out.insert(out.end(), b_.begin(), b_.end());
    out.resize(out.size() - std::min(plan_.truncate, out.size()));
    return out;
  }

 private:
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

std::vector<uint8_t> BuildEffectData(const EffectDataPlan& plan, EffectDataLayout* layout) {
  EffectDataLayout unused;
  return Writer(plan).Build(layout != nullptr ? layout : &unused);
}

EffectRecordPlan NestedGroups(int depth) {
  EffectRecordPlan root;
  root.name = "root";
  EffectRecordPlan* at = &root;
  for (int i = 0; i < depth; ++i) {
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
  constexpr uint32_t kPart = 88;
  std::vector<uint8_t> strings;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> surfaces;
  std::vector<uint8_t> table(plan.parts.size() * kPart, 0);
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
    const int32_t first = name(p.name);
    Put32(table, at + 0x14, static_cast<uint32_t>(p.name_offset.value_or(first)));
    Put32(table, at + 0x18, static_cast<uint32_t>(name(p.second_name)));
    Put32(table, at + 0x20, p.stride);
    Put32(table, at + 0x24, p.vertex_count);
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
  const uint32_t strings_at = table_at + static_cast<uint32_t>(table.size());
  const uint32_t indices_at = strings_at + static_cast<uint32_t>(strings.size());
  const uint32_t vertices_at = indices_at + static_cast<uint32_t>(indices.size());
  const uint32_t surfaces_at = vertices_at + static_cast<uint32_t>(vertices.size());
  Put32(out, 0x10, strings_at);
  Put32(out, 0x14, table_at);
  Put32(out, 0x18, indices_at);
  Put32(out, 0x1C, vertices_at);
  Put32(out, 0x20, surfaces_at);
  out[0x30] = plan.part_count.value_or(static_cast<uint8_t>(plan.parts.size()));
  for (const std::vector<uint8_t>* area : {&table, &strings, &indices, &vertices, &surfaces}) {
    out.insert(out.end(), area->begin(), area->end());
  }
  out.resize(out.size() - std::min(plan.truncate, out.size()));
  return out;
}

EffectModelPartPlan TriangleModelPart(uint32_t vertices, uint32_t triangles, const std::string& name) {
  EffectModelPartPlan p;
  p.stride = 12;
  p.vertex_count = vertices;
  p.vertices.assign(std::size_t{vertices} * 12, 0);
  p.index_count = triangles * 3;
  const uint32_t index_bytes = vertices <= 65535 ? 2 : 4;
  for (uint32_t t = 0; t < triangles * 3; ++t) {
    const uint32_t v = t % 3;
    for (uint32_t b = 0; b < index_bytes; ++b) p.indices.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  p.name = name;
  for (uint32_t t = 0; t < triangles; ++t) p.surface_table.push_back(static_cast<float>(t + 1));
  p.surface = static_cast<float>(triangles);
  return p;
}

}  // namespace qv::test
