/*
 * Turns a plan into the bytes of a cat file and records where its fields landed. BuildCat adds the
 * names group to a copy of the plan's groups, has BuildGroup make each body on its own, then
 * writes the head from the sizes and offsets gathered on the way and copies the bodies in. Offsets
 * inside a group count from the group's start, those in the head from the file's start. Words are
 * written low byte first.
 */
#include "support/cat_writer.h"

#include <algorithm>
#include <cstring>

namespace qv::test {

namespace {

size_t Align16(size_t v) { return (v + 15) & ~size_t{15}; }

void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool InGlobalOrder(uint32_t type) { return type < 10; }

// One group's bytes, its entries and names laid out after its tables.
std::vector<uint8_t> BuildGroup(const CatGroup& g) {
  const uint32_t n = static_cast<uint32_t>(g.entries.size());
  // Five header words, then an offset and a size per entry and, with names, a name offset: two
  // named entries take 20 + 24 = 44 bytes, so data starts at 48.
  const size_t tables = 20 + 4 * size_t{n} * (g.entryNames ? 3 : 2);
  std::vector<uint32_t> offsets(n, 0), names(n, 0);
  size_t at = Align16(tables);
  for (uint32_t i = 0; i < n; ++i) {
    // Offset 0 marks an entry without data, and the copy loop below skips it; an empty entry that
    // is not noData still gets a real offset.
    if (g.entries[i].noData) continue;
    offsets[i] = static_cast<uint32_t>(at);
    at = Align16(at + g.entries[i].data.size());
  }
  if (g.entryNames) {
    for (uint32_t i = 0; i < n; ++i) {
      if (g.entries[i].name.empty()) continue;
      names[i] = static_cast<uint32_t>(at);
      at += g.entries[i].name.size() + 1;
    }
  }
  std::vector<uint8_t> out;
  AppendU32(&out, g.entryNames ? 1 : 0);
  AppendU32(&out, n);
  for (int i = 0; i < 3; ++i) AppendU32(&out, 0);
  for (uint32_t o : offsets) AppendU32(&out, o);
  for (uint32_t i = 0; i < n; ++i) {
    AppendU32(&out, g.entries[i].noData ? 0 : static_cast<uint32_t>(g.entries[i].data.size()));
  }
  if (g.entryNames) {
    for (uint32_t o : names) AppendU32(&out, o);
  }
  // Fills the gap up to the first data and ends the group on a multiple of 16, which keeps the
  // groups BuildCat sets after it aligned.
  out.resize(Align16(at), 0);
  for (uint32_t i = 0; i < n; ++i) {
    // An empty last entry can have its offset right at the end of the block, where indexing would
    // be out of range.
    if (offsets[i] != 0 && !g.entries[i].data.empty()) {
      std::memcpy(&out[offsets[i]], g.entries[i].data.data(), g.entries[i].data.size());
    }
    if (names[i] != 0) {
      std::memcpy(&out[names[i]], g.entries[i].name.c_str(), g.entries[i].name.size() + 1);
    }
  }
  return out;
}

// The names group: one entry holding M names and M extra records.
CatGroup BuildNamesGroup(const CatPlan& plan) {
  std::vector<std::string> names;
  for (const CatGroup& g : plan.groups) {
    // Names are numbered over the groups of type below 10, in plan order; entries of other groups
    // take no number.
    if (!InGlobalOrder(g.type)) continue;
    for (const CatEntry& e : g.entries) names.push_back(e.name);
  }
  uint32_t stride1 = plan.names.stride1;
  if (stride1 == 0) {
    size_t longest = 0;
    for (const std::string& s : names) longest = std::max(longest, s.size());
    // A longest name of 5 needs 6 bytes with its zero and gets 8.
    stride1 = static_cast<uint32_t>((longest + 1 + 3) & ~size_t{3});
  }
  const uint32_t stride2 = plan.names.stride2;
  const uint32_t m = static_cast<uint32_t>(names.size());
  std::vector<uint8_t> entry;
  AppendU32(&entry, m);
  AppendU32(&entry, 0);
  AppendU32(&entry, stride1);
  AppendU32(&entry, stride2);
  for (const std::string& s : names) {
    std::vector<uint8_t> field(stride1, 0);
    // With a stride1 given in the plan, a name that long or longer fills its field and has no
    // ending zero.
    std::copy_n(s.begin(), std::min<size_t>(s.size(), stride1), field.begin());
    entry.insert(entry.end(), field.begin(), field.end());
  }
  // Entries past the end of the extras get a record of zeros, so there are as many records as
  // names.
  for (uint32_t i = 0; stride2 > 0 && i < m; ++i) {
    std::vector<uint8_t> record(stride2, 0);
    if (i < plan.names.extras.size()) {
      const auto& e = plan.names.extras[i];
      std::copy_n(e.begin(), std::min<size_t>(e.size(), stride2), record.begin());
    }
    entry.insert(entry.end(), record.begin(), record.end());
  }
  CatGroup group;
  group.type = 11;
  group.entries.push_back(CatEntry{entry, "", false});
  return group;
}

}  // namespace

CatEntry CatEntry::Text(const std::string& name, const std::string& text) {
  return CatEntry{std::vector<uint8_t>(text.begin(), text.end()), name, false};
}

CatEntry CatEntry::Bytes(const std::string& name, std::vector<uint8_t> bytes) {
  return CatEntry{std::move(bytes), name, false};
}

CatEntry NestedCat(const std::string& name, const CatPlan& inner) {
  return CatEntry{CatBytes(inner), name, false};
}

CatFile BuildCat(const CatPlan& plan) {
  std::vector<CatGroup> groups = plan.groups;
  CatFile file;
  if (plan.names.present) {
    file.layout.namesGroup = static_cast<int>(groups.size());
    groups.push_back(BuildNamesGroup(plan));
  }
  const uint32_t n = static_cast<uint32_t>(groups.size());
  CatLayout& layout = file.layout;
  layout.groupCount = n;

  std::vector<std::vector<uint8_t>> bodies;
  size_t at = Align16(12 + 16 * size_t{n});
  for (const CatGroup& g : groups) {
    bodies.push_back(BuildGroup(g));
    layout.groupOffset.push_back(static_cast<uint32_t>(at));
    layout.groupSize.push_back(static_cast<uint32_t>(bodies.back().size()));
    layout.entryCount.push_back(static_cast<uint32_t>(g.entries.size()));
    at += bodies.back().size();
  }

  std::vector<uint8_t>& out = file.bytes;
  AppendU32(&out, plan.word0);
  AppendU32(&out, n);
  AppendU32(&out, plan.word2);
  for (uint32_t v : layout.groupOffset) AppendU32(&out, v);
  for (uint32_t v : layout.groupSize) AppendU32(&out, v);
  for (const CatGroup& g : groups) AppendU32(&out, g.type);
  for (uint32_t v : layout.entryCount) AppendU32(&out, v);
  out.resize(at, 0);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(&out[layout.groupOffset[i]], bodies[i].data(), bodies[i].size());
  }
  if (layout.namesGroup >= 0) {
    const uint32_t g = static_cast<uint32_t>(layout.namesGroup);
    // Read back from the bytes, so the bodies must be in place by now; the entry's own offset
    // counts from its group.
    layout.namesEntryOffset = layout.groupOffset[g] + GetCatU32(out, layout.EntryOffsetField(g, 0));
  }
  return file;
}

void PutCatU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetCatU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
  return v;
}

}  // namespace qv::test
