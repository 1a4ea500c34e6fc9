/*
 * Maps a node type number to the byte offsets at which that kind's record keeps its shared fields,
 * so that common code can read any kind through one row layout. Three constant tables cover
 * emitter fields, mode words and draw selectors, and a separate row serves the group's emission.
 * The rows are filled by position, so reordering the members of a row struct would silently shift
 * every offset after the change.
 */
#include "effect/particle/emitter/fx_emitter_records.h"

#include "effect/runtime/fx_data.h"

namespace {

constexpr uint16_t kNo = kFxNoField;

// Columns: enabled .. burstLoop; startDelay .. burstLoops; sortBias,
// emitInterval; inheritMode0 .. burstCount; burstTable; shapeModelSource.
constexpr FxEmitterFields kEmitterFields[] = {
    {kFxNodeModel, 264, 265, 266, 267, 268, 292, 296, 300, 304, 312, 316, 320, 324,
     328,          332, 336, 460, 472, 568, 572, 576, 584, 588, 592, 600, 656},
    {kFxNodeQuadA, 216, 217, 218, 219, 220, 240, 244, 248, 252, 260, 264, 268, 272,
     276,          280, 284, 408, 420, 504, 508, 512, 520, 524, 528, 536, 592},
    {kFxNodeQuadB, 312, 313, 314, 315, 316, 340, 344, 348, 352, 360, 364, 368, 372,
     376,          380, 384, 508, 520, 600, 604, 608, 616, 620, 624, 632, 688},
    {kFxNodePoint, 120, 121, 122, 123, 124, 140, 144, 148, 152, 160, 164, 168, 172,
     176,          180, 184, 216, 228, 304, 308, 312, 320, 324, 328, 336, 392},
    {kFxNodeTrail, 248, 249, kNo, 250, 251, 272, 276, 280, 284, 292, 296, 300, 304,
     308,          312, 316, 440, 452, 568, 572, 576, 584, 588, 592, 600, 688},
};

// Columns: transform inheritance, shape, scale, rotation, position, alpha,
// colour.
constexpr FxSharedModeWords kModeWords[] = {
    {kFxNodeGroup, 136, 168, 180, 176, 172, 188, 184}, {kFxNodeQuadA, 256, 288, 300, 296, 292, 308, 304},
    {kFxNodeQuadB, 356, 388, 400, 396, 392, 408, 404}, {kFxNodePoint, 156, 188, 196, kNo, 192, 204, 200},
    {kFxNodeTrail, 288, 320, 332, 328, 324, 340, 336}, {kFxNodeModel, 308, 340, 352, 348, 344, 360, 356},
};

// Columns: alpha-inheritance weight and mode, colour-inheritance weight,
// blend mode.
constexpr FxDrawSelectorFields kSelectorFields[] = {
    {kFxNodeQuadA, 412, 516, 416, 1680}, {kFxNodeQuadB, 512, 612, 516, 1824},
    {kFxNodePoint, 220, 316, 224, 568},  {kFxNodeTrail, 444, 580, 448, 1688},
    {kFxNodeModel, 464, 580, 468, 1744},
};

// Linear search that returns a pointer into the constant table itself, so the row stays valid for
// the whole run and nobody frees it.
template <typename Row, std::size_t kN>
const Row* Find(const Row (&rows)[kN], uint32_t type) {
  for (const Row& r : rows) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

}  // namespace

const void* FxRecordName(const uint8_t* record, uint32_t at, int width) {
  const uint8_t* name = FxDataSlot(record, at);
  // The slot must be tested before its first bytes are read below.
  if (name == nullptr) return nullptr;
  // A 16-bit name ends only where both bytes are zero: the unit 0x0100 is stored as 00 01, and
  // testing the first byte alone would call it empty.
  const bool empty = width == 2 ? (name[0] == 0 && name[1] == 0) : name[0] == 0;
  return empty ? nullptr : name;
}

// Gives null for the group, unlike FxEmissionFieldsOf.
const FxEmitterFields* FxEmitterFieldsOf(uint32_t type) { return Find(kEmitterFields, type); }

namespace {

// The group has no enabled, depthSort or sortBias field.
constexpr FxEmitterFields kGroupFields = {kFxNodeGroup, kNo, 105, kNo, 106, 107, 120, 124, 128,
                                          132,          140, 144, 148, 152, 156, 160, 164, kNo,
                                          220,          200, 204, 208, 256, 260, 264, 272, 296};

// Repeats the search as constexpr, which Find is not, because the array below needs it during
// constant initialisation.
constexpr const FxEmitterFields* EmissionRow(uint32_t type) {
  if (type == kFxNodeGroup) return &kGroupFields;
  for (const FxEmitterFields& r : kEmitterFields) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

}  // namespace

const FxEmitterFields* FxEmissionFieldsOf(uint32_t type) { return EmissionRow(type); }

// Indexed by type number: entry 3 is the QuadA row, whose emit_count is 264, while entries 1 and 5
// are null. The index must be below 8, as operator[] does not check it.
constinit const std::array<const FxEmitterFields*, 8> kFxEmissionFieldRows = {
    EmissionRow(0), EmissionRow(1), EmissionRow(2), EmissionRow(3),
    EmissionRow(4), EmissionRow(5), EmissionRow(6), EmissionRow(7)};

// A row that is found can still hold kFxNoField, as Point's does for rotation, so check the offset
// as well as the pointer.
const FxSharedModeWords* FxSharedModeWordsOf(uint32_t type) { return Find(kModeWords, type); }
const FxDrawSelectorFields* FxDrawSelectorFieldsOf(uint32_t type) { return Find(kSelectorFields, type); }
