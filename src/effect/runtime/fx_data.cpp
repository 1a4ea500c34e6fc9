/*
 * Checks an effect-data block and rewrites its file offsets into usable addresses in place, then
 * answers queries on its header, names, records and resource table. Control runs from
 * FxRelocateData into FxDataCheck, which tests the header, the name and resource tables and the
 * records, then walks the records a second time once it knows which ranges relocation will write.
 * A third walk with the same code does the writing, and the relocated flag and address stamp go in
 * last. kRules drives these passes: it tells per record type which words are slots and which
 * arrays they lead to. Header offsets and name tables stay offsets, so those getters work before
 * and after relocation, while record slots and child tables need a relocated block.
 */
#include "effect/runtime/fx_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace {

// Header offsets.
constexpr uint32_t kVersionAt = 0x04;
constexpr uint32_t kEncodingAt = 0x08;
// Bit 0 marks the block as relocated; it counts only together with a matching stamp.
constexpr uint32_t kFlagsAt = 0x09;
constexpr uint32_t kStampAt = 0x0A;  // 6 bytes: where the block was relocated
constexpr uint32_t kNameCountsAt = 0x10;
constexpr uint32_t kNameTablesAt = 0x20;
constexpr uint32_t kAStringsAt = 0x30;
constexpr uint32_t kResourceTableAt = 0x40;
constexpr uint32_t kAreaAAt = 0x58;
constexpr uint32_t kAreaBAt = 0x5C;
// Record offsets.
constexpr uint32_t kSizeAt = 0x04;
// The child count is stored twice: Walk steps by this one, FxNodeChildCount reads the one at 0x10.
// CheckRecord refuses a record where they differ, so both sides see the same children.
constexpr uint32_t kChildCountAt = 0x08;
constexpr uint32_t kChildTableCountAt = 0x10;
constexpr uint32_t kChildTableAt = 0x18;
constexpr uint32_t kNameAt = 0x20;
// Resource tables: {s32 count, unused, slot B}, entries of 24 bytes.
constexpr uint32_t kResourceTableBytes = 16;
constexpr uint32_t kResourceEntryBytes = 24;
constexpr uint32_t kResourceKindAt = 0x08;
// The entry's kind decides the base of this slot: 2 takes area A, 3 and 4 take area B. With
// another kind the word is neither checked nor relocated and keeps its raw contents.
constexpr uint32_t kResourceTargetAt = 0x10;

// Copying the bytes avoids alignment and aliasing trouble, since offsets in the block come from
// the data. Values are taken in the machine's own byte order.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t U64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The null mark before relocation. Zero cannot serve, because offset 0 is the first byte of an
// area; RelocateSlot turns this mark into a null address.
constexpr uint64_t kNullSlot = ~uint64_t{0};

// Rows of the record-type table.
constexpr uint16_t kA1[] = {0x20};
// The kA rows list 8-byte slots whose offsets count from area A, the kB rows those that count from
// area B. The child-table slot at 0x18 and the slots of resource tables are in no row, since they
// are handled apart.
constexpr uint16_t kA3[] = {0x20, 0x28, 0x30};
constexpr uint16_t kA5[] = {0x20, 0x28, 0x30, 0x38, 0x40};
constexpr uint16_t kA7[] = {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50};
constexpr uint16_t kA9[] = {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50, 0x58, 0x60};
constexpr uint16_t kB0[] = {0x110, 0x120, 0x238, 0x248, 0x258, 0x268, 0x278, 0x288, 0x2A8};
constexpr uint16_t kB2[] = {0x278, 0x288, 0x298, 0x2A8, 0x598, 0x5A8, 0x5B8, 0x5C8, 0x5D8, 0x5E8, 0x5F8,
                            0x608, 0x618, 0x628, 0x638, 0x648, 0x658, 0x668, 0x678, 0x688, 0x698, 0x6A8,
                            0x6C8, 0x6D8, 0x6E8, 0x6F8, 0x708, 0x718, 0x778, 0x788, 0x840};
constexpr uint16_t kB3[] = {0x218, 0x228, 0x238, 0x248, 0x538, 0x548, 0x558, 0x568, 0x578,
                            0x588, 0x598, 0x5A8, 0x5B8, 0x5C8, 0x5D8, 0x5E8, 0x5F8, 0x608,
                            0x618, 0x628, 0x638, 0x648, 0x668, 0x678, 0x688, 0x6E8, 0x6F8};
constexpr uint16_t kB4[] = {0x150, 0x160, 0x170, 0x180, 0x208, 0x218, 0x230};
constexpr uint16_t kB5[] = {0x1D0, 0x1F8};
constexpr uint16_t kB6[] = {0x258, 0x268, 0x278, 0x288, 0x578, 0x588, 0x598, 0x5A8, 0x5B8,
                            0x5C8, 0x5D8, 0x5E8, 0x5F8, 0x608, 0x618, 0x628, 0x638, 0x648,
                            0x658, 0x668, 0x678, 0x688, 0x6A8, 0x6B8, 0x6C8, 0x728, 0x738};
constexpr uint16_t kB7[] = {0x258, 0x268, 0x278, 0x288, 0x298, 0x2A8, 0x550, 0x560, 0x570, 0x580,
                            0x590, 0x5A0, 0x5B0, 0x5C0, 0x5D0, 0x5E0, 0x5F0, 0x600, 0x610, 0x620,
                            0x630, 0x640, 0x660, 0x670, 0x680, 0x690, 0x6F0, 0x700};
constexpr uint16_t kB9[] = {0x60, 0x80};
constexpr uint16_t kB10[] = {0x90, 0xA0, 0xB0, 0xD0};
constexpr uint16_t kB11[] = {0x80, 0x90, 0xB8, 0xC8};
constexpr uint16_t kB12[] = {0x68, 0x78, 0xA0};
constexpr uint16_t kB13[] = {0x60};
constexpr uint16_t kB14[] = {0xA0, 0xB0, 0xC0};
constexpr uint16_t kB15[] = {0xC0};

// The smallest record that holds every slot, table and array of its row.
constexpr FxRecordRule Rule(uint32_t type, std::span<const uint16_t> a, std::span<const uint16_t> b,
                            int32_t resources, std::span<const FxCountedArray> arrays,
                            uint32_t at_least = 0) {
  // at_least covers plain fields behind the last slot. For the group, the last slot ends at 0x2A8
  // + 8 = 688, but 696 is passed in, so min_size is 696. A record that reaches min_size can have
  // its row's fields read without further bounds checks.
  uint32_t end = std::max(kFxNodeHeaderBytes, at_least);
  for (uint16_t at : a) end = std::max<uint32_t>(end, at + 8u);
  for (uint16_t at : b) end = std::max<uint32_t>(end, at + 8u);
  // Just the 16-byte table head lies in the record; its entries lie in area B and are measured by
  // CheckResourceTable.
  if (resources >= 0) end = std::max<uint32_t>(end, static_cast<uint32_t>(resources) + kResourceTableBytes);
  for (const FxCountedArray& c : arrays) {
    end = std::max<uint32_t>(end, std::max<uint32_t>(c.count_at + 4u, c.slot_at + 8u));
  }
  return {type, a, b, resources, arrays, end};
}

// The burst table of groups and emitters: burstCount entries of 20 bytes.
constexpr uint16_t kBurstEntryBytes = 20;
constexpr FxCountedArray kBursts0[] = {{264, 272, kBurstEntryBytes, false}};
// The quad and trail kinds: a burst table (count, slot), `ones`
// one-component tracks (20-byte keys) from `one`, runs of three-component tracks (52-byte keys)
// every 16 bytes from `first` to `last`, and two texture pattern tables
// from `patterns`. A track header is {u32 count, 4 bytes, slot}; a pattern
// table {u16 loop, i16 count, i32 total, slot} with 20-byte frames.
struct TrackRun {
  // Both ends are track offsets and last is included: {1632, 1664} stands for tracks at 1632, 1648
  // and 1664.
  uint16_t first, last;
};
// N must equal the number of rows produced. FxQuadA has 1 burst table, 3 single tracks, 18 + 3
// tracks from its two runs and 2 pattern tables, 27 in total. Too small an N fails to compile, as
// the constant evaluation would index past the array; too large an N leaves zeroed rows that the
// check would treat as real arrays.
template <std::size_t N>
constexpr std::array<FxCountedArray, N> QuadArrays(FxCountedArray bursts, uint16_t one,
                                                   std::initializer_list<TrackRun> runs, uint16_t patterns,
                                                   uint16_t ones = 3) {
  std::array<FxCountedArray, N> rows{};
  std::size_t n = 0;
  rows[n++] = bursts;
  for (uint16_t at = one; at < one + 16 * ones; at += 16)
    rows[n++] = {at, static_cast<uint16_t>(at + 8), 20, false};
  for (const TrackRun& run : runs) {
    for (uint16_t at = run.first; at <= run.last; at += 16) {
      rows[n++] = {at, static_cast<uint16_t>(at + 8), 52, false};
    }
  }
  for (uint16_t at = patterns; at < patterns + 32; at += 16) {
    // The i16 count sits 2 bytes into the table head, after the loop word. With patterns at 1760
    // the rows are count 1762 with slot 1768, and count 1778 with slot 1784.
    rows[n++] = {static_cast<uint16_t>(at + 2), static_cast<uint16_t>(at + 8), 20, false, true};
  }
  return rows;
}
// FxQuadA: twenty-one three-component tracks; FxQuadB: twenty-five, the
// last its size track.
constexpr auto kQuadAArrays =
    QuadArrays<1 + 3 + 21 + 2>({528, 536, kBurstEntryBytes, false}, 544, {{1328, 1600}, {1632, 1664}}, 1760);
constexpr auto kQuadBArrays = QuadArrays<1 + 3 + 25 + 2>({624, 632, kBurstEntryBytes, false}, 640,
                                                         {{1424, 1696}, {1728, 1808}, {2104, 2104}}, 1904);
// FxPoint: its burst table, three one-component tracks and three
// three-component tracks.
constexpr FxCountedArray kPointArrays[] = {
    {328, 336, kBurstEntryBytes, false},
    {344, 352, 20, false},
    {360, 368, 20, false},
    {376, 384, 20, false},
    {512, 520, 52, false},
    {528, 536, 52, false},
    {552, 560, 52, false},
};
// Field records: their one-component (20-byte keys) and three-component
// (52-byte keys) tracks.
constexpr FxCountedArray Track1(uint16_t at) { return {at, static_cast<uint16_t>(at + 8), 20, false}; }
constexpr FxCountedArray Track3(uint16_t at) { return {at, static_cast<uint16_t>(at + 8), 52, false}; }
// The group: its burst table, a one-component track and seven
// three-component tracks.
constexpr FxCountedArray kGroupArrays[] = {kBursts0[0], Track1(280), Track3(560), Track3(576), Track3(592),
                                           Track3(608), Track3(624), Track3(640), Track3(672)};
constexpr FxCountedArray kTracks9[] = {Track1(88), Track3(120)};
constexpr FxCountedArray kTracks10[] = {Track1(200), Track3(136), Track3(152), Track3(168)};
constexpr FxCountedArray kTracks11[] = {Track1(176), Track1(192), Track3(120), Track3(136)};
constexpr FxCountedArray kTracks12[] = {Track1(96), Track1(112), Track3(152)};
constexpr FxCountedArray kTracks13[] = {Track1(88)};
constexpr FxCountedArray kTracks14[] = {Track3(152), Track3(168), Track3(184)};
constexpr FxCountedArray kTracks15[] = {Track3(184)};
// The GPU particle emitter: its alpha curve and its explicit cell entries
// {repeat, u, v, width, height}.
constexpr FxCountedArray kMeshArrays[] = {Track1(456), {498, 504, 20, false, true}};
// FxModel: FxQuadA's tables at its own offsets.
constexpr auto kModelArrays =
    QuadArrays<1 + 3 + 21 + 2>({592, 600, kBurstEntryBytes, false}, 608, {{1392, 1664}, {1696, 1728}}, 1824);
// FxTrail: five one-component tracks and twenty three-component tracks.
constexpr auto kTrailArrays = QuadArrays<1 + 5 + 20 + 2>({592, 600, kBurstEntryBytes, false}, 608,
                                                         {{1352, 1592}, {1624, 1672}}, 1768, 5);

// The group row must stay first, because RootRule takes it by position while other lookups go by
// type. Every array slot named in a row's arrays is also in its kB list: the arrays give extents
// to the check, but relocation rewrites slots from the lists. An array missing from the list would
// pass the check and still hold a raw offset when read.
constexpr FxRecordRule kRules[] = {
    Rule(kFxNodeGroup, kA3, kB0, -1, kGroupArrays, 696),
    Rule(kFxNodeQuadB, kA7, kB2, 0x248, kQuadBArrays, 2128),
    Rule(kFxNodeQuadA, kA7, kB3, 0x1E8, kQuadAArrays, 1792),
    Rule(kFxNodePoint, kA5, kB4, 0x120, kPointArrays, 588),
    Rule(kFxNodeMesh, kA7, kB5, 0x120, kMeshArrays, 516),
    Rule(kFxNodeModel, kA9, kB6, 0x228, kModelArrays, 1904),
    Rule(kFxNodeTrail, kA7, kB7, 0x228, kTrailArrays, 1848),
    Rule(9, kA1, kB9, -1, kTracks9, 136),
    Rule(10, kA1, kB10, -1, kTracks10, 224),
    Rule(11, kA1, kB11, -1, kTracks11, 212),
    Rule(12, kA1, kB12, -1, kTracks12, 172),
    Rule(13, kA1, kB13, -1, kTracks13, 104),
    Rule(14, kA1, kB14, -1, kTracks14, 208),
    Rule(15, kA3, kB15, -1, kTracks15, 200),
    Rule(kFxNodeRef, kA3, {}, -1, {}, 73),
};

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// The low 48 bits of the address, which is what the 6-byte header field can hold. FxRelocateData
// stores this value and FxDataIsRelocated compares against it.
uintptr_t Stamp(const void* block) { return reinterpret_cast<uintptr_t>(block) & 0xFFFFFFFFFFFFull; }

// The extents of the block's areas, as offsets from the block's start. Each
// runs to the start of the other one or to the block's end.
struct Layout {
  const uint8_t* block;
  uint64_t size;
  int width;
  // Half-open ranges. With A at 0x200, B at 0x300 and a block of 0x400 bytes, A is 0x200 to 0x300
  // and B is 0x300 to 0x400. If both start at the same offset, A is empty and B takes the rest.
  // The two never overlap, so writes into B cannot change a string in A.
  uint64_t a_start, a_end, b_start, b_end;
};

// The ranges of area B that relocation writes (child tables, resource
// tables and their entries), kept sorted. Two that overlap would have one
// table's writes change the other's contents, and a table read later (name
// tables, counted arrays) must not lie under one, so the check refuses
// both. Touching ranges merge.
class RangeSet {
 public:
  // Ranges are half-open, so touching is no overlap, and an empty range overlaps nothing.
  bool Overlaps(uint64_t start, uint64_t end) const {
    if (start >= end) return false;
    for (std::size_t i = 0; i < count_; ++i) {
      if (ranges_[i].start < end && start < ranges_[i].end) return true;
    }
    return false;
  }

  // False when the range overlaps one already held or no room is left.
  bool Add(uint64_t start, uint64_t end, const char** why) {
    // An empty table writes nothing, so it is accepted without being stored.
    if (start >= end) return true;
    std::size_t i = 0;
    while (i < count_ && ranges_[i].end <= start) ++i;
    // The ranges are sorted and disjoint and the loop has skipped those that end at or before
    // start, so this is the one range that needs testing; later ones begin further on.
    if (i < count_ && ranges_[i].start < end) {
      *why = "tables in area B overlap";
      return false;
    }
    const bool join_before = i > 0 && ranges_[i - 1].end == start;
    const bool join_after = i < count_ && ranges_[i].start == end;
    // The new range fills the gap between two neighbours, and the three become one. Holding 0 to
    // 16 and 40 to 64, adding 16 to 40 leaves 0 to 64 and frees an entry.
    if (join_before && join_after) {
      ranges_[i - 1].end = ranges_[i].end;
      std::copy(ranges_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                ranges_.begin() + static_cast<std::ptrdiff_t>(count_),
                ranges_.begin() + static_cast<std::ptrdiff_t>(i));
      --count_;
    } else if (join_before) {
      ranges_[i - 1].end = end;
    } else if (join_after) {
      ranges_[i].start = start;
    } else {
      // Room matters only for a range that touches no other. Tables packed back to back merge, so
      // a block may have far more than 1024 tables as long as their separate runs fit.
      if (count_ == ranges_.size()) {
        *why = "too many separate tables in area B";
        return false;
      }
      // The tail moves up by one over itself, so it is copied from its last element backwards; a
      // forward copy would overwrite entries not yet moved.
      std::copy_backward(ranges_.begin() + static_cast<std::ptrdiff_t>(i),
                         ranges_.begin() + static_cast<std::ptrdiff_t>(count_),
                         ranges_.begin() + static_cast<std::ptrdiff_t>(count_) + 1);
      ranges_[i] = {start, end};
      ++count_;
    }
    return true;
  }

 private:
  struct Range {
    uint64_t start, end;
  };
  std::array<Range, 1024> ranges_{};
  std::size_t count_ = 0;
};

// A slot's target offset inside its area, or why not. Null slots pass.
struct SlotTarget {
  // When this is true, at is 0 and is no usable offset.
  bool null;
  uint64_t at;  // from the block's start
};

bool HasTerminator(const Layout& l, uint64_t at, uint64_t end) {
  // The range test comes first, since end - at would wrap for a start beyond the end.
  if (l.width == 1) return at < end && std::memchr(l.block + at, 0, end - at) != nullptr;
  // Two-byte names are read in pairs counted from the name's own start, so a zero high byte
  // followed by a zero low byte of the next unit is no terminator. A single byte left at the end
  // is not looked at.
  for (uint64_t p = at; p + 2 <= end; p += 2) {
    if (l.block[p] == 0 && l.block[p + 1] == 0) return true;
  }
  return false;
}

// A string slot (base A) must point at a name that ends inside area A.
const char* CheckA(const Layout& l, uint64_t slot_at) {
  const uint64_t raw = U64(l.block + slot_at);
  if (raw == kNullSlot) return nullptr;
  // Only the low 32 bits are the offset, as in RelocateSlot, while the null test looks at all 64.
  // Adding in 64 bits keeps a large offset from wrapping back into the area.
  const uint64_t at = l.a_start + static_cast<uint32_t>(raw);
  if (at >= l.a_end) return "a string slot points outside area A";
  if (!HasTerminator(l, at, l.a_end)) return "a string in area A has no terminator";
  return nullptr;
}

// A data slot (base B) must point inside area B (its end included, where an
// empty array may start).
const char* CheckB(const Layout& l, uint64_t slot_at, SlotTarget* target) {
  const uint64_t raw = U64(l.block + slot_at);
  if (raw == kNullSlot) {
    *target = {true, 0};
    return nullptr;
  }
  const uint64_t at = l.b_start + static_cast<uint32_t>(raw);
  if (at > l.b_end) return "a data slot points outside area B";
  *target = {false, at};
  return nullptr;
}

// count x element bytes from the slot's target must lie inside area B; an
// array relocation writes joins `writes`.
const char* CheckArray(const Layout& l, uint64_t count, uint64_t slot_at, uint64_t element_bytes,
                       const char* what, RangeSet* writes, SlotTarget* target) {
  // The slot is checked even for a count of zero, because relocation rewrites it regardless. Once
  // it has passed, at is not beyond b_end, and the subtraction below cannot wrap.
  if (CheckB(l, slot_at, target) != nullptr) return what;
  if (count == 0) return nullptr;
  // A null slot is fine for an empty array and refused for any other. The product cannot overflow:
  // a 32-bit count times a small element size fits in 64 bits. With 100 bytes left, five 20-byte
  // keys pass and six are refused.
  if (target->null || count * element_bytes > l.b_end - target->at) return what;
  const char* why = nullptr;
  if (writes != nullptr && !writes->Add(target->at, target->at + count * element_bytes, &why)) return why;
  return nullptr;
}

int16_t I16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The one reading of a count shared by the extent check and the overlap check, so both measure the
// same bytes. Negative signed counts become 0 before widening; otherwise -1 would turn into a huge
// unsigned number.
uint64_t CountOf(const uint8_t* r, const FxCountedArray& c) {
  if (c.count_i16) return static_cast<uint64_t>(std::max<int16_t>(0, I16(r + c.count_at)));
  const uint32_t raw = U32(r + c.count_at);
  return c.count_signed ? static_cast<uint64_t>(std::max<int32_t>(0, static_cast<int32_t>(raw))) : raw;
}

const char* CheckResourceTable(const Layout& l, uint64_t table_at, RangeSet* ranges) {
  const int32_t count = static_cast<int32_t>(U32(l.block + table_at));
  SlotTarget entries{};
  // A zero or negative count is treated as no entries, and the loop below then does not run. The
  // entry range joins the written ranges, since relocation changes slots inside the entries.
  if (const char* why =
          CheckArray(l, count > 0 ? static_cast<uint64_t>(count) : 0, table_at + 8, kResourceEntryBytes,
                     "a resource table runs past area B", ranges, &entries)) {
    return why;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t e = entries.at + uint64_t{kResourceEntryBytes} * static_cast<uint32_t>(i);
    if (const char* why = CheckA(l, e)) return why;
    const uint32_t kind = U32(l.block + e + kResourceKindAt);
    SlotTarget unused{};
    if (kind == 2) {
      if (const char* why = CheckA(l, e + kResourceTargetAt)) return why;
    } else if (kind == 3 || kind == 4) {
      if (const char* why = CheckB(l, e + kResourceTargetAt, &unused)) return why;
    }
  }
  return nullptr;
}

// One record's own fields; its children are walked by the caller.
const char* CheckRecord(const Layout& l, uint64_t at, const FxRecordRule& rule, RangeSet* ranges) {
  // The order of these tests matters: the header must lie in the block before its size is read,
  // and the size must reach min_size before the row's offsets are used.
  if (at + kFxNodeHeaderBytes > l.size) return "a record runs past the block";
  const uint8_t* r = l.block + at;
  const uint32_t size = U32(r + kSizeAt);
  // Walk finds the next record by adding this size, so the lower bound also guarantees that it
  // moves forward. A size of 0 would bring it back to the same record.
  if (size < kFxNodeHeaderBytes) return "a record is smaller than its header";
  if (at + size > l.size) return "a record runs past the block";
  if (size < rule.min_size) return "a record is smaller than its type's fields";
  const uint32_t children = U32(r + kChildCountAt);
  if (U32(r + kChildTableCountAt) != children) return "a record's two child counts differ";
  for (uint16_t s : rule.a_slots) {
    if (const char* why = CheckA(l, at + s)) return why;
  }
  SlotTarget unused{};
  for (uint16_t s : rule.b_slots) {
    if (const char* why = CheckB(l, at + s, &unused)) return why;
  }
  // Relocation fills one 4-byte entry per child, so the table is a written range. Its bound also
  // limits the child count by the size of area B before Walk starts on the children.
  if (const char* why =
          CheckArray(l, children, at + kChildTableAt, 4, "a child table runs past area B", ranges, &unused)) {
    return why;
  }
  if (rule.resource_table_at >= 0) {
    if (const char* why = CheckResourceTable(l, at + static_cast<uint32_t>(rule.resource_table_at), ranges)) {
      return why;
    }
  }
  for (const FxCountedArray& c : rule.arrays) {
    // Must come before CountOf, which would turn the negative count into 0 and let the table pass
    // as empty.
    if (c.count_i16 && I16(r + c.count_at) < 0) return "a pattern table has a negative frame count";
    if (const char* why = CheckArray(l, CountOf(r, c), at + c.slot_at, c.element_bytes,
                                     "an array runs past area B", nullptr, &unused)) {
      return why;
    }
  }
  return nullptr;
}

// Whether a record's counted arrays keep clear of what relocation writes.
const char* CheckReadsClear(const Layout& l, uint64_t at, const FxRecordRule& rule, const RangeSet& writes) {
  for (const FxCountedArray& c : rule.arrays) {
    const uint64_t raw = U64(l.block + at + c.slot_at);
    const uint64_t count = CountOf(l.block + at, c);
    if (raw == kNullSlot || count == 0) continue;
    const uint64_t start = l.b_start + static_cast<uint32_t>(raw);
    if (writes.Overlaps(start, start + count * c.element_bytes))
      return "an array lies under a table relocation writes";
  }
  return nullptr;
}

// The pre-order walk without recursion: one frame per open record.
struct Frame {
  uint64_t at;
  // Starts right behind the record itself. Each finished child moves it to the end of that child's
  // whole subtree, where the next sibling begins.
  uint64_t next_child;
  uint32_t count;
  uint32_t left;
};

const FxRecordRule& RootRule() { return kRules[0]; }

// Walks every record below the root; visit(parent frame or null, child
// index, record offset, rule) may refuse. Returns the end of the records.
template <typename Visit>
const char* Walk(const Layout& l, uint64_t* records_end, Visit visit) {
  // One frame for the root plus one for each permitted level below it. The fixed array also keeps
  // the parent frame's address valid while visit uses it.
  std::array<Frame, kFxDataMaxDepth + 1> stack{};
  // visit runs before the size and child count are read, because in the checking walk it is what
  // proves them readable and sane. The same order holds for children below.
  if (const char* why = visit(nullptr, 0, kFxDataHeaderBytes, RootRule())) return why;
  const uint8_t* root = l.block + kFxDataHeaderBytes;
  stack[0] = {kFxDataHeaderBytes, kFxDataHeaderBytes + U32(root + kSizeAt), U32(root + kChildCountAt),
              U32(root + kChildCountAt)};
  int depth = 0;
  while (depth >= 0) {
    Frame& f = stack[depth];
    // The record has no children left, so its subtree ends here and the parent continues from that
    // point. With a root at 0x60 of size 0x2B8, the first child is at 0x318; if it is a leaf of
    // 0x80 bytes, the root's next child is at 0x398. When the root itself is done, this is the end
    // of the records.
    if (f.left == 0) {
      const uint64_t end = f.next_child;
      --depth;
      if (depth >= 0) {
        stack[depth].next_child = end;
      } else {
        *records_end = end;
      }
      continue;
    }
    // Taken before the decrement: with 3 children, left runs 3, 2, 1 and the index 0, 1, 2.
    const uint32_t index = f.count - f.left;
    --f.left;
    const uint64_t at = f.next_child;
    if (depth + 1 > kFxDataMaxDepth) return "records are nested deeper than 64 levels";
    if (at + kFxNodeHeaderBytes > l.size) return "a record runs past the block";
    const FxRecordRule* rule = FxRecordRuleOf(U32(l.block + at));
    if (rule == nullptr) return "a record has an unknown type";
    if (const char* why = visit(&f, index, at, *rule)) return why;
    const uint8_t* r = l.block + at;
    // Relocation leaves the type, size and child-count words alone, so the writing walk takes the
    // same path as the walks that checked the block.
    stack[++depth] = {at, at + U32(r + kSizeAt), U32(r + kChildCountAt), U32(r + kChildCountAt)};
  }
  return nullptr;
}

const char* CheckLayout(const void* block, std::size_t size, Layout* l) {
  if (block == nullptr) return "no data";
  if (size < kFxDataHeaderBytes) return "shorter than the effect-data header";
  const uint8_t* p = Bytes(block);
  if (U32(p) != kFxDataMagic) return "not effect data (magic)";
  if (U32(p + kVersionAt) != kFxDataVersion) return "an unknown effect-data version";
  const uint64_t a = U32(p + kAreaAAt);
  const uint64_t b = U32(p + kAreaBAt);
  // Both starts must be behind the header and may equal the block's size, which makes an empty
  // area. The later subtractions from area ends rely on this.
  if (a < kFxDataHeaderBytes || b < kFxDataHeaderBytes || a > size || b > size) {
    return "an area lies outside the block";
  }
  *l = {p, size, FxDataCharWidth(block), a, a <= b ? b : size, b, b < a ? a : size};
  return nullptr;
}

// Relocates one slot: null stays null as 0, anything else becomes the full
// address of base + offset.
void RelocateSlot(uint8_t* slot, uint8_t* base) {
  const uint64_t raw = U64(slot);
  // Must run once per slot. A second pass would take the low half of an address for an offset,
  // which is why overlapping tables are refused and relocated blocks are left alone.
  PutU64(slot, raw == kNullSlot ? 0 : reinterpret_cast<uintptr_t>(base + static_cast<uint32_t>(raw)));
}

void RelocateResourceTable(uint8_t* table, uint8_t* a, uint8_t* b) {
  const int32_t count = static_cast<int32_t>(U32(table));
  RelocateSlot(table + 8, b);
  // Reads back the address just written, so the slot must be relocated first. Without entries it
  // may be null, and the loop then does not touch it.
  uint8_t* entries = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(U64(table + 8)));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = entries + uint64_t{kResourceEntryBytes} * static_cast<uint32_t>(i);
    RelocateSlot(e, a);
    const uint32_t kind = U32(e + kResourceKindAt);
    if (kind == 2) RelocateSlot(e + kResourceTargetAt, a);
    if (kind == 3 || kind == 4) RelocateSlot(e + kResourceTargetAt, b);
  }
}

// Leaves the entries of the child table alone; they are filled as each child is visited. The
// table's slot has to be relocated here already, since those visits read it as an address.
void RelocateRecord(uint8_t* r, const FxRecordRule& rule, uint8_t* a, uint8_t* b) {
  for (uint16_t s : rule.a_slots) RelocateSlot(r + s, a);
  for (uint16_t s : rule.b_slots) RelocateSlot(r + s, b);
  if (rule.resource_table_at >= 0) RelocateResourceTable(r + rule.resource_table_at, a, b);
  RelocateSlot(r + kChildTableAt, b);
}

// Works on offsets alone and so gives the same result before and after relocation. A name entry is
// 8 bytes, of which the first four are its offset in area A.
const uint8_t* NameAt(const void* block, int table, int32_t i) {
  if (!FxDataIsValid(block) || i < 0) return nullptr;
  const uint8_t* p = Bytes(block);
  if (static_cast<uint32_t>(i) >= U32(p + kNameCountsAt + 4 * table)) return nullptr;
  const uint8_t* entries = p + U32(p + kAreaBAt) + U32(p + kNameTablesAt + 4 * table);
  return p + U32(p + kAreaAAt) + U32(entries + 8 * static_cast<uint32_t>(i));
}

// Each unit is mixed in whole, not byte by byte. A name whose units are all below 256 therefore
// hashes the same in 8-bit and 16-bit form.
template <typename Unit>
uint32_t Fnv(const uint8_t* p, bool skip_at_sign) {
  uint32_t h = 0x811c9dc5u;
  Unit u;
  std::memcpy(&u, p, sizeof u);
  // Only the first unit is tested: "@a" hashes like "a", while "@@a" hashes like "@a". A lone
  // at-sign hashes like an empty name.
  if (skip_at_sign && u == '@') p += sizeof u;
  for (;; p += sizeof u) {
    std::memcpy(&u, p, sizeof u);
    if (u == 0) break;
    h = (h ^ u) * 0x01000193u;
  }
  return h;
}

}  // namespace

// The result points into the constant table and stays valid for the whole run.
const FxRecordRule* FxRecordRuleOf(uint32_t type) {
  for (const FxRecordRule& r : kRules) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

// Takes no size, so the caller must know that at least the first 8 bytes are readable; FxDataCheck
// tests the length before it gets here.
bool FxDataIsValid(const void* block) {
  return block != nullptr && U32(Bytes(block)) == kFxDataMagic &&
         U32(Bytes(block) + kVersionAt) == kFxDataVersion;
}

bool FxDataIsRelocated(const void* block) {
  if (!FxDataIsValid(block) || (Bytes(block)[kFlagsAt] & 1) == 0) return false;
  // Only six of the eight bytes are copied, so the rest must start as zero for the comparison to
  // hold. A relocated block that is then copied elsewhere fails here, as its slots still hold
  // addresses into the old place.
  uint64_t stamp = 0;
  std::memcpy(&stamp, Bytes(block) + kStampAt, 6);
  return stamp == Stamp(block);
}

const char* FxDataCheck(const void* block, std::size_t size) {
  Layout l{};
  if (const char* why = CheckLayout(block, size, &l)) return why;
  // The slots of a relocated block hold addresses, and the offset checks below would misread them.
  if (FxDataIsRelocated(block)) return nullptr;
  if ((l.block[kFlagsAt] & 1) != 0) return "marked as relocated, but not relocated here";

  RangeSet ranges;
  const char* why = nullptr;
  const uint8_t* p = l.block;
  for (int table = 0; table < 4; ++table) {
    const uint64_t count = U32(p + kNameCountsAt + 4 * table);
    const uint64_t at = l.b_start + U32(p + kNameTablesAt + 4 * table);
    if (count == 0) continue;
    // Comparing at with the end first keeps the subtraction from wrapping. Name tables are not
    // added to the written ranges, since relocation only has to leave them intact.
    if (at > l.b_end || count * 8 > l.b_end - at) return "a name table runs past area B";
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t name = l.a_start + U32(p + at + 8 * i);
      if (name >= l.a_end || !HasTerminator(l, name, l.a_end))
        return "a name of a name table is not in area A";
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (l.a_start + U32(p + kAStringsAt + 4 * k) > l.a_end) return "a header string lies outside area A";
  }
  const uint64_t resources = l.b_start + U32(p + kResourceTableAt);
  if (resources > l.b_end || l.b_end - resources < kResourceTableBytes) {
    return "the resource table lies outside area B";
  }
  // This table's head lies in area B and its slot gets rewritten, so the head is a written range
  // too. Heads embedded in records need no such entry, because the records are kept apart from the
  // areas.
  if (!ranges.Add(resources, resources + kResourceTableBytes, &why)) return why;
  if ((why = CheckResourceTable(l, resources, &ranges)) != nullptr) return why;

  uint64_t records_end = 0;
  why = Walk(l, &records_end, [&l, &ranges](const Frame*, uint32_t, uint64_t at, const FxRecordRule& rule) {
    return CheckRecord(l, at, rule, &ranges);
  });
  if (why != nullptr) return why;
  // With the records in front of both areas, writing a table in area B cannot change a size or
  // count that Walk still has to read. It also keeps every record offset below 4 GiB.
  if (records_end > l.a_start || records_end > l.b_start) return "the records run into the areas";

  // What is read after relocation must lie clear of what it writes.
  for (int table = 0; table < 4; ++table) {
    const uint64_t at = l.b_start + U32(p + kNameTablesAt + 4 * table);
    if (ranges.Overlaps(at, at + uint64_t{U32(p + kNameCountsAt + 4 * table)} * 8)) {
      return "a name table lies under a table relocation writes";
    }
  }
  return Walk(l, &records_end, [&l, &ranges](const Frame*, uint32_t, uint64_t at, const FxRecordRule& rule) {
    return CheckReadsClear(l, at, rule, ranges);
  });
}

bool FxRelocateData(void* block, std::size_t size) {
  if (block == nullptr || size < kFxDataHeaderBytes) return false;
  if (FxDataIsRelocated(block)) return true;
  if (FxDataCheck(block, size) != nullptr) return false;
  Layout l{};
  // Cannot fail here, as the check has just passed on the same block; it is called again for the
  // area bounds.
  CheckLayout(block, size, &l);
  uint8_t* p = static_cast<uint8_t*>(block);
  uint8_t* a = p + l.a_start;
  uint8_t* b = p + l.b_start;
  uint64_t records_end = 0;
  // Parents are visited before their children, so the parent's child-table slot already holds an
  // address when a child writes its entry.
  Walk(l, &records_end,
       [p, a, b](const Frame* parent, uint32_t index, uint64_t at, const FxRecordRule& rule) {
         RelocateRecord(p + at, rule, a, b);
         if (parent != nullptr) {
           uint8_t* table =
               reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(U64(p + parent->at + kChildTableAt)));
           // The distance fits in 32 bits, since the records end before the areas and those start
           // at 32-bit offsets. A root at 0x60 with its first child at 0x318 stores 0x2B8.
           PutU32(table + 4 * uint64_t{index}, static_cast<uint32_t>(at - parent->at));
         }
         return static_cast<const char*>(nullptr);
       });
  RelocateResourceTable(b + U32(p + kResourceTableAt), a, b);
  // Flag and stamp are set after the slots are rewritten, and both are needed for the block to
  // count as relocated.
  p[kFlagsAt] |= 1;
  const uint64_t stamp = Stamp(block);
  std::memcpy(p + kStampAt, &stamp, 6);
  return true;
}

const uint8_t* FxDataRoot(const void* block) {
  return FxDataIsRelocated(block) ? Bytes(block) + kFxDataHeaderBytes : nullptr;
}

int FxDataCharWidth(const void* block) {
  if (!FxDataIsValid(block)) return 0;
  // Only the top two bits decide: 0x41 gives 1, while 0x80 and 0x00 give 2.
  return (Bytes(block)[kEncodingAt] & 0xC0) == 0x40 ? 1 : 2;
}

namespace {
uint32_t HeaderU32(const void* block, uint32_t at) {
  return FxDataIsValid(block) ? U32(Bytes(block) + at) : 0;
}
bool HeaderByteIsOne(const void* block, uint32_t at) { return FxDataIsValid(block) && Bytes(block)[at] == 1; }
}  // namespace

uint32_t FxDataTextureCount(const void* block) { return HeaderU32(block, kNameCountsAt); }
uint32_t FxDataModelCount(const void* block) { return HeaderU32(block, kNameCountsAt + 4); }
uint32_t FxDataThirdCount(const void* block) { return HeaderU32(block, kNameCountsAt + 8); }
uint32_t FxDataEffectCount(const void* block) { return HeaderU32(block, kNameCountsAt + 12); }
const void* FxDataTextureName(const void* block, int32_t i) { return NameAt(block, 0, i); }
const void* FxDataModelName(const void* block, int32_t i) { return NameAt(block, 1, i); }
const void* FxDataThirdName(const void* block, int32_t i) { return NameAt(block, 2, i); }
const void* FxDataEffectName(const void* block, int32_t i) { return NameAt(block, 3, i); }
int32_t FxDataPrerollCount(const void* block) { return static_cast<int32_t>(HeaderU32(block, 0x44)); }
uint32_t FxDataWord48(const void* block) { return HeaderU32(block, 0x48); }
bool FxDataSorted(const void* block) { return HeaderByteIsOne(block, 0x4C); }
bool FxDataAltOrder(const void* block) { return HeaderByteIsOne(block, 0x4D); }
// Either of the two header bytes is enough, and it must be exactly 1; other nonzero values count
// as false.
bool FxDataPrerollBySteps(const void* block) {
  return HeaderByteIsOne(block, 0x4E) || HeaderByteIsOne(block, 0x4F);
}
uint32_t FxDataDurationSeconds(const void* block) { return HeaderU32(block, 0x50); }

// The header word is the float's bit pattern, so it is copied, not converted. An invalid block
// gives zero bits, which read as 0.0.
float FxDataUnitScale(const void* block) {
  const uint32_t bits = HeaderU32(block, 0x54);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

const uint8_t* FxDataAString(const void* block, int k) {
  if (!FxDataIsValid(block) || k < 0 || k > 3) return nullptr;
  return Bytes(block) + U32(Bytes(block) + kAreaAAt) + U32(Bytes(block) + kAStringsAt + 4 * k);
}

const uint8_t* FxDataResourceTable(const void* block) {
  if (!FxDataIsValid(block)) return nullptr;
  return Bytes(block) + U32(Bytes(block) + kAreaBAt) + U32(Bytes(block) + kResourceTableAt);
}

uint32_t FxNodeTypeOf(const void* record) { return U32(Bytes(record)); }
uint32_t FxNodeSize(const void* record) { return U32(Bytes(record) + kSizeAt); }
uint32_t FxNodeChildCount(const void* record) { return U32(Bytes(record) + kChildTableCountAt); }

// The index is tested first, so a record without children returns null before its possibly null
// table is read. The entry is a distance from this record, not an address.
const uint8_t* FxNodeChild(const void* record, int32_t i) {
  if (i < 0 || static_cast<uint32_t>(i) >= FxNodeChildCount(record)) return nullptr;
  const uint8_t* table = FxDataSlot(record, kChildTableAt);
  return Bytes(record) + U32(table + 4 * static_cast<uint32_t>(i));
}

// Also serves for slots outside records, such as the key slot 8 bytes into a curve. On a block not
// yet relocated it would return an offset dressed as a pointer.
const uint8_t* FxDataSlot(const void* record, uint32_t offset) {
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(U64(Bytes(record) + offset)));
}

const void* FxNodeName(const void* record) { return FxDataSlot(record, kNameAt); }

// A null name hashes like an empty one. Width 2 selects 16-bit units and any other value, 0
// included, selects bytes.
uint32_t FxNameHash(const void* name, int width) {
  if (name == nullptr) return 0x811c9dc5u;
  return width == 2 ? Fnv<uint16_t>(Bytes(name), false) : Fnv<uint8_t>(Bytes(name), false);
}

uint32_t FxTextureNameHash(const void* name, int width) {
  if (name == nullptr) return 0x811c9dc5u;
  return width == 2 ? Fnv<uint16_t>(Bytes(name), true) : Fnv<uint8_t>(Bytes(name), true);
}
