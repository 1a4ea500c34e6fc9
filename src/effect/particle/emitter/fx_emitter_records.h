#pragma once
// The node records of the particle kinds, read in place in relocated effect
// data: the emitter fields every kind shares (each kind at offsets of its
// own), the mode words and draw selectors of the step lists, the model
// node's record and the whole quad, point and trail records. Bytes no table lists are never
// read.
//
// A null name slot and a slot naming an empty string both mean no name.
#include <array>
#include <cstdint>
#include <cstring>

// Little-endian fields of a record, read without alignment. Inline: every
// particle's steps read them.
inline uint8_t FxRecordU8(const uint8_t* record, uint32_t at) { return record[at]; }
inline uint32_t FxRecordU32(const uint8_t* record, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}
inline int32_t FxRecordI32(const uint8_t* record, uint32_t at) {
  return static_cast<int32_t>(FxRecordU32(record, at));
}
inline float FxRecordF32(const uint8_t* record, uint32_t at) {
  float v;
  std::memcpy(&v, record + at, 4);
  return v;
}
// The name a pointer slot holds in 8-bit or 16-bit units (width 1 or 2);
// null for a null slot or an empty name.
const void* FxRecordName(const uint8_t* record, uint32_t at, int width);

// Shared by FxMesh and the five emitter kinds: the shape model's name.
constexpr uint32_t kFxShapeModelNameAt = 48;
// Marks a field a kind lacks (FxTrail has no depthSort byte, FxPoint no
// rotation word).
constexpr uint16_t kFxNoField = 0xFFFF;

// The fields every emitter record holds, at its kind's offsets.
struct FxEmitterFields {
  uint32_t type;
  uint16_t enabled, particle_loop, depth_sort, emit_loop, burst_loop;  // uint8
  uint16_t start_delay, start_delay_range, life_base, life_range, seed, emit_count, emit_duration,
      emit_repeats, emit_pause, emit_pause_range, burst_loops;                                // uint32
  uint16_t sort_bias, emit_interval;                                                          // float32
  uint16_t inherit_mode0, inherit_mode1, inherit_mode2, burst_mode, fixed_seed, burst_count;  // uint32
  uint16_t burst_table;                                                                       // pointer slot
  uint16_t shape_model_source;                                                                // uint32
};

// The row of an emitter type (FxQuadB 2, FxQuadA 3, FxPoint 4, FxModel 6,
// FxTrail 7); null for any other.
const FxEmitterFields* FxEmitterFieldsOf(uint32_t type);
// The emission fields of an emitter type or of the group (0), whose
// emission the same cycle runners drive; null for any other type.
const FxEmitterFields* FxEmissionFieldsOf(uint32_t type);
// FxEmissionFieldsOf of types 0 to 7, made before any code runs: the
// emitters look their rows up several times a frame.
extern const std::array<const FxEmitterFields*, 8> kFxEmissionFieldRows;

// Burst-table entries: 20 bytes, the particle count (f32) at 12 and the
// time in the pass (f32, 0..1) at 16.
constexpr uint32_t kFxBurstEntryBytes = 20;
constexpr uint32_t kFxBurstCountAt = 12;
constexpr uint32_t kFxBurstTimeAt = 16;
// The shape model is looked up by name only for this shapeModelSource.
constexpr uint32_t kFxShapeModelByName = 4;

// The mode words of the attributes every kind and the group share.
struct FxSharedModeWords {
  uint32_t type;
  uint16_t inherit, shape, scale, rotation, position, alpha, colour;
};
// The row of the group (0) or an emitter type; null for any other.
const FxSharedModeWords* FxSharedModeWordsOf(uint32_t type);

// The record fields of the two computed draw selectors (not the group's).
struct FxDrawSelectorFields {
  uint32_t type;
  uint16_t alpha_weight, alpha_mode, colour_weight, blend_mode;
};
const FxDrawSelectorFields* FxDrawSelectorFieldsOf(uint32_t type);

// The group record's three inheritance words (i32).
constexpr uint32_t kFxGroupInheritMode0 = 200;
constexpr uint32_t kFxGroupInheritMode1 = 204;
constexpr uint32_t kFxGroupInheritMode2 = 208;

// The model node's record (FxMesh, type 5).
enum FxMeshField : uint32_t {
  kFxMeshModelName = 48,      // pointer slot
  kFxMeshTextureName = 64,    // pointer slot; a leading at sign sets the texture flag
  kFxMeshModelName2 = 80,     // pointer slot
  kFxMeshVisible = 136,       // uint8
  kFxMeshHold = 137,          // uint8
  kFxMeshBlendSet = 141,      // uint8
  kFxMeshRenderByte = 142,    // uint8
  kFxMeshTime0 = 152,         // uint32
  kFxMeshTime1 = 156,         // uint32
  kFxMeshTime2 = 160,         // uint32
  kFxMeshTime3 = 164,         // uint32
  kFxMeshTime4 = 176,         // uint32
  kFxMeshLayer = 192,         // uint32
  kFxMeshRenderFloat = 252,   // float32
  kFxMeshModelSource = 316,   // uint32
  kFxMeshRenderWordA = 444,   // uint32
  kFxMeshBlend = 472,         // uint32
  kFxMeshRenderWordB = 476,   // uint32
  kFxMeshTextureWord = 480,   // uint32
  kFxMeshModelSource2 = 512,  // uint32
};
constexpr uint32_t kFxMeshRecordBytes = 516;

// The quad record (FxQuadA, type 3). Track headers are 16 bytes {u32 key
// count, 4 bytes, slot}: 20-byte keys for the one-component tracks (alpha
// and the texture alphas), 52-byte keys for the others. Pattern tables are
// 16 bytes {u16 loop, i16 frame count, i32 total ticks, slot} with 20-byte
// frames.
enum FxQuadAField : uint32_t {
  kFxQuadAShapeModelName = 48,                 // pointer slot (8 bytes)
  kFxQuadATextureName1 = 64,                   // pointer slot (8 bytes)
  kFxQuadATextureName2 = 80,                   // pointer slot (8 bytes)
  kFxQuadAColourBase = 104,                    // float32 x 3
  kFxQuadAColourRange = 120,                   // float32 x 3
  kFxQuadADrawParam1 = 136,                    // float32
  kFxQuadADrawParam2 = 140,                    // float32
  kFxQuadADrawParam3 = 144,                    // float32
  kFxQuadATexColourBase1 = 152,                // float32 x 3 (16-byte slot)
  kFxQuadATexColourRange1 = 168,               // float32 x 3 (16-byte slot)
  kFxQuadATexColourBase2 = 184,                // float32 x 3 (16-byte slot)
  kFxQuadATexColourRange2 = 200,               // float32 x 3 (16-byte slot)
  kFxQuadAEnabled = 216,                       // uint8
  kFxQuadAParticleLoop = 217,                  // uint8
  kFxQuadADepthSort = 218,                     // uint8
  kFxQuadAEmitLoop = 219,                      // uint8
  kFxQuadABurstLoop = 220,                     // uint8
  kFxQuadAShapeFlag = 222,                     // uint8
  kFxQuadAAlphaTestOn = 225,                   // uint8
  kFxQuadACullBackOn = 226,                    // uint8
  kFxQuadADepthWriteOn = 227,                  // uint8
  kFxQuadADrawByte = 230,                      // uint8
  kFxQuadAStartDelay = 240,                    // uint32
  kFxQuadAStartDelayRange = 244,               // uint32
  kFxQuadALifeBase = 248,                      // uint32
  kFxQuadALifeRange = 252,                     // uint32
  kFxQuadAMatrixMode = 256,                    // uint32
  kFxQuadASeed = 260,                          // uint32
  kFxQuadAEmitCount = 264,                     // uint32
  kFxQuadAEmitDuration = 268,                  // uint32
  kFxQuadAEmitRepeats = 272,                   // uint32
  kFxQuadAEmitPause = 276,                     // uint32
  kFxQuadAEmitPauseRange = 280,                // uint32
  kFxQuadABurstLoops = 284,                    // uint32
  kFxQuadAShapeMode = 288,                     // uint32
  kFxQuadAPositionMode = 292,                  // uint32
  kFxQuadARotationMode = 296,                  // uint32
  kFxQuadAScaleMode = 300,                     // uint32
  kFxQuadAColourMode = 304,                    // uint32
  kFxQuadAAlphaMode = 308,                     // uint32
  kFxQuadAAlphaPhaseRange = 312,               // uint32
  kFxQuadATexAnimMode1 = 316,                  // uint32
  kFxQuadATexFlipMode1 = 320,                  // uint32
  kFxQuadATexAnimTickLength1 = 324,            // int32
  kFxQuadATexAnimStartLimit1 = 328,            // int32
  kFxQuadATexAnimCellTicks1 = 336,             // int32
  kFxQuadATexColourMode1 = 340,                // uint32
  kFxQuadATexAlphaMode1 = 344,                 // uint32
  kFxQuadATexOffsetMode1 = 348,                // uint32
  kFxQuadATexRotateMode1 = 352,                // uint32
  kFxQuadATexScaleMode1 = 356,                 // uint32
  kFxQuadATexAnimMode2 = 360,                  // uint32
  kFxQuadATexFlipMode2 = 364,                  // uint32
  kFxQuadATexAnimTickLength2 = 368,            // int32
  kFxQuadATexAnimStartLimit2 = 372,            // int32
  kFxQuadATexAnimCellTicks2 = 380,             // int32
  kFxQuadATexColourMode2 = 384,                // uint32
  kFxQuadATexAlphaMode2 = 388,                 // uint32
  kFxQuadATexOffsetMode2 = 392,                // uint32
  kFxQuadATexRotateMode2 = 396,                // uint32
  kFxQuadATexScaleMode2 = 400,                 // uint32
  kFxQuadASortBias = 408,                      // float32
  kFxQuadAAlphaInheritWeight = 412,            // float32
  kFxQuadAColourInheritWeight = 416,           // float32
  kFxQuadAEmitInterval = 420,                  // float32
  kFxQuadAShapeInnerRatio = 424,               // float32
  kFxQuadAShapeAngles = 428,                   // float32 x 4
  kFxQuadAAlphaBase = 444,                     // float32
  kFxQuadAAlphaRange = 448,                    // float32
  kFxQuadAAlphaRefValue = 452,                 // float32
  kFxQuadADrawParam0 = 456,                    // float32
  kFxQuadADrawParam4 = 460,                    // float32
  kFxQuadATexAlphaBase1 = 464,                 // float32
  kFxQuadATexAlphaRange1 = 468,                // float32
  kFxQuadATexAlphaBase2 = 472,                 // float32
  kFxQuadATexAlphaRange2 = 476,                // float32
  kFxQuadADrawParam5 = 480,                    // float32
  kFxQuadAInheritMode0 = 504,                  // uint32
  kFxQuadAInheritMode1 = 508,                  // uint32
  kFxQuadAInheritMode2 = 512,                  // uint32
  kFxQuadAAlphaInheritMode = 516,              // uint32
  kFxQuadABurstMode = 520,                     // uint32
  kFxQuadAFixedSeed = 524,                     // uint32
  kFxQuadABurstCount = 528,                    // uint32
  kFxQuadABurstTable = 536,                    // pointer slot (8 bytes)
  kFxQuadAAlphaTrack = 544,                    // track header (16 bytes)
  kFxQuadATexAlphaTrack1 = 560,                // track header (16 bytes)
  kFxQuadATexAlphaTrack2 = 576,                // track header (16 bytes)
  kFxQuadAShapeModelSource = 592,              // uint32
  kFxQuadAShapeExtents = 600,                  // float32 x 3
  kFxQuadAShapeOrientation = 612,              // float32 x 3
  kFxQuadAShapeModelScale = 624,               // float32 x 3
  kFxQuadAPositionBase = 636,                  // float32 x 3
  kFxQuadAPositionRange = 648,                 // float32 x 3
  kFxQuadAVelocityBase = 660,                  // float32 x 3
  kFxQuadAVelocityRange = 672,                 // float32 x 3
  kFxQuadAAccelerationBase = 684,              // float32 x 3
  kFxQuadAAccelerationRange = 696,             // float32 x 3
  kFxQuadARotationBase = 708,                  // float32 x 3
  kFxQuadARotationRange = 720,                 // float32 x 3
  kFxQuadAAngularVelocityBase = 732,           // float32 x 3
  kFxQuadAAngularVelocityRange = 744,          // float32 x 3
  kFxQuadAAngularAccelerationBase = 756,       // float32 x 3
  kFxQuadAAngularAccelerationRange = 768,      // float32 x 3
  kFxQuadAScaleBase = 780,                     // float32 x 3
  kFxQuadAScaleRange = 792,                    // float32 x 3
  kFxQuadAScaleRateBase = 804,                 // float32 x 3
  kFxQuadAScaleRateRange = 816,                // float32 x 3
  kFxQuadAScaleAccelerationBase = 828,         // float32 x 3
  kFxQuadAScaleAccelerationRange = 840,        // float32 x 3
  kFxQuadADrawParam6to8 = 852,                 // float32 x 3
  kFxQuadATexPivot1 = 864,                     // float32 x 3
  kFxQuadATexOffsetBase1 = 876,                // float32 x 3
  kFxQuadATexOffsetRange1 = 888,               // float32 x 3
  kFxQuadATexOffsetVelocityBase1 = 900,        // float32 x 3
  kFxQuadATexOffsetVelocityRange1 = 912,       // float32 x 3
  kFxQuadATexOffsetAccelerationBase1 = 924,    // float32 x 3
  kFxQuadATexOffsetAccelerationRange1 = 936,   // float32 x 3
  kFxQuadATexRotateBase1 = 948,                // float32 x 3
  kFxQuadATexRotateRange1 = 960,               // float32 x 3
  kFxQuadATexRotateVelocityBase1 = 972,        // float32 x 3
  kFxQuadATexRotateVelocityRange1 = 984,       // float32 x 3
  kFxQuadATexRotateAccelerationBase1 = 996,    // float32 x 3
  kFxQuadATexRotateAccelerationRange1 = 1008,  // float32 x 3
  kFxQuadATexScaleBase1 = 1020,                // float32 x 3
  kFxQuadATexScaleRange1 = 1032,               // float32 x 3
  kFxQuadATexScaleVelocityBase1 = 1044,        // float32 x 3
  kFxQuadATexScaleVelocityRange1 = 1056,       // float32 x 3
  kFxQuadATexScaleAccelerationBase1 = 1068,    // float32 x 3
  kFxQuadATexScaleAccelerationRange1 = 1080,   // float32 x 3
  kFxQuadATexPivot2 = 1092,                    // float32 x 3
  kFxQuadATexOffsetBase2 = 1104,               // float32 x 3
  kFxQuadATexOffsetRange2 = 1116,              // float32 x 3
  kFxQuadATexOffsetVelocityBase2 = 1128,       // float32 x 3
  kFxQuadATexOffsetVelocityRange2 = 1140,      // float32 x 3
  kFxQuadATexOffsetAccelerationBase2 = 1152,   // float32 x 3
  kFxQuadATexOffsetAccelerationRange2 = 1164,  // float32 x 3
  kFxQuadATexRotateBase2 = 1176,               // float32 x 3
  kFxQuadATexRotateRange2 = 1188,              // float32 x 3
  kFxQuadATexRotateVelocityBase2 = 1200,       // float32 x 3
  kFxQuadATexRotateVelocityRange2 = 1212,      // float32 x 3
  kFxQuadATexRotateAccelerationBase2 = 1224,   // float32 x 3
  kFxQuadATexRotateAccelerationRange2 = 1236,  // float32 x 3
  kFxQuadATexScaleBase2 = 1248,                // float32 x 3
  kFxQuadATexScaleRange2 = 1260,               // float32 x 3
  kFxQuadATexScaleVelocityBase2 = 1272,        // float32 x 3
  kFxQuadATexScaleVelocityRange2 = 1284,       // float32 x 3
  kFxQuadATexScaleAccelerationBase2 = 1296,    // float32 x 3
  kFxQuadATexScaleAccelerationRange2 = 1308,   // float32 x 3
  kFxQuadAPositionTrack = 1328,                // track header (16 bytes)
  kFxQuadAPositionAddTrack = 1344,             // track header (16 bytes)
  kFxQuadARotationTrack = 1360,                // track header (16 bytes)
  kFxQuadARotationAddTrack = 1376,             // track header (16 bytes)
  kFxQuadAScaleTrack = 1392,                   // track header (16 bytes)
  kFxQuadAScaleAddTrack = 1408,                // track header (16 bytes)
  kFxQuadATexOffsetTrack1 = 1424,              // track header (16 bytes)
  kFxQuadATexOffsetAddTrack1 = 1440,           // track header (16 bytes)
  kFxQuadATexRotateTrack1 = 1456,              // track header (16 bytes)
  kFxQuadATexRotateAddTrack1 = 1472,           // track header (16 bytes)
  kFxQuadATexScaleTrack1 = 1488,               // track header (16 bytes)
  kFxQuadATexScaleAddTrack1 = 1504,            // track header (16 bytes)
  kFxQuadATexOffsetTrack2 = 1520,              // track header (16 bytes)
  kFxQuadATexOffsetAddTrack2 = 1536,           // track header (16 bytes)
  kFxQuadATexRotateTrack2 = 1552,              // track header (16 bytes)
  kFxQuadATexRotateAddTrack2 = 1568,           // track header (16 bytes)
  kFxQuadATexScaleTrack2 = 1584,               // track header (16 bytes)
  kFxQuadATexScaleAddTrack2 = 1600,            // track header (16 bytes)
  kFxQuadAColourTrack = 1632,                  // track header (16 bytes)
  kFxQuadATexColourTrack1 = 1648,              // track header (16 bytes)
  kFxQuadATexColourTrack2 = 1664,              // track header (16 bytes)
  kFxQuadABlendModeWord = 1680,                // uint32
  kFxQuadAAlphaFuncWord = 1688,                // uint32
  kFxQuadADepthFuncWord = 1692,                // uint32
  kFxQuadASecondLayerMode = 1696,              // uint32
  kFxQuadATexSetting1A = 1700,                 // uint32
  kFxQuadATexSetting2A = 1704,                 // uint32
  kFxQuadATexSetting1B = 1708,                 // uint32
  kFxQuadATexSetting2B = 1712,                 // uint32
  kFxQuadAShadingFlag1 = 1716,                 // uint32
  kFxQuadAShadingFlag2 = 1720,                 // uint32
  kFxQuadATexPattern1 = 1760,                  // pattern table header (16 bytes)
  kFxQuadATexPattern2 = 1776,                  // pattern table header (16 bytes)
};
constexpr uint32_t kFxQuadARecordBytes = 1792;

// The quad record with three-axis orientation (FxQuadB, type 2): the fields
// its own builders and steps read, and where the blocks it shares with the
// FxQuadA record start (see kinds/fx_quad_tables.h). Tracks and pattern
// tables as in the FxQuadA record.
// clang-format off
enum FxQuadBField : uint32_t {
  kFxQuadBTextureName1 = 64, kFxQuadBTextureName2 = 80,  // pointer slots (8 bytes)
  // Colours 1 to 4 (float32 x 3 each): the whole quad's or corner 0's,
  // corner 3's, corner 1's, corner 2's; each with its random half-range.
  kFxQuadBColourBase1 = 104, kFxQuadBColourRange1 = 120, kFxQuadBColourBase2 = 136, kFxQuadBColourRange2 = 152,
  kFxQuadBColourBase3 = 168, kFxQuadBColourRange3 = 184, kFxQuadBColourBase4 = 200, kFxQuadBColourRange4 = 216,
  kFxQuadBDrawVector = 232,      // float32 x 3
  kFxQuadBTexColourBase1 = 248,  // float32 x 3
  // Bytes.
  kFxQuadBDepthSort = 314, kFxQuadBShapeFlag = 318, kFxQuadBAlphaTestOn = 325, kFxQuadBCullBackOn = 326,
  kFxQuadBDepthWriteOn = 327, kFxQuadBDrawByte = 330,
  // Mode words (uint32).
  kFxQuadBMatrixMode = 356, kFxQuadBColourMode = 404, kFxQuadBTexAnimMode1 = 416,
  // Draw floats: alphaRef, then drawParams 1, 5 and 6.
  kFxQuadBAlphaRefValue = 552, kFxQuadBDrawParam0 = 556, kFxQuadBDrawParam4 = 560, kFxQuadBDrawParam5 = 580,
  kFxQuadBInheritMode2 = 608,     // uint32
  kFxQuadBAlphaTrack = 640,       // track header (16 bytes)
  kFxQuadBDrawParam6to8 = 948,    // float32 x 3
  kFxQuadBTexOffsetTrack1 = 1520, // track header (16 bytes)
  // Track headers (16 bytes) of colours 1 to 4 and layer 1's colour scale.
  kFxQuadBColourTrack1 = 1728, kFxQuadBColourTrack2 = 1744, kFxQuadBColourTrack3 = 1760, kFxQuadBColourTrack4 = 1776,
  kFxQuadBTexColourTrack1 = 1792,
  // Draw words and texture settings (uint32).
  kFxQuadBBlendModeWord = 1824, kFxQuadBAlphaFuncWord = 1832, kFxQuadBDepthFuncWord = 1836,
  kFxQuadBSecondLayerMode = 1840, kFxQuadBTexSetting1A = 1844, kFxQuadBTexSetting2A = 1848,
  kFxQuadBTexSetting1B = 1852, kFxQuadBTexSetting2B = 1856,
  // The quad's size and orientation: sizeMode (uint32), pivot (float32 x
  // 3), half sizes (float32), per corner a base and a range pair (float32 x
  // 2), the size track, orientMode and orientSubMode (uint32).
  kFxQuadBSizeMode = 1976, kFxQuadBPivot = 1980, kFxQuadBSizeX = 1992, kFxQuadBSizeY = 1996,
  kFxQuadBCornerBase0 = 2004, kFxQuadBCornerRange0 = 2016, kFxQuadBCornerBase3 = 2028, kFxQuadBCornerRange3 = 2040,
  kFxQuadBCornerBase1 = 2052, kFxQuadBCornerRange1 = 2064, kFxQuadBCornerBase2 = 2076, kFxQuadBCornerRange2 = 2088,
  kFxQuadBSizeTrack = 2104, kFxQuadBOrientMode = 2120, kFxQuadBOrientSubMode = 2124,
};
// clang-format on
constexpr uint32_t kFxQuadBRecordBytes = 2128;
// The model-particle record (FxModel, type 6): the fields its own builders
// and steps read, and where the blocks it shares with the FxQuadA record
// start (see kinds/fx_quad_tables.h). Tracks and pattern tables as in the
// FxQuadA record.
// clang-format off
enum FxModelField : uint32_t {
  kFxModelModelName = 64, kFxModelTextureName1 = 80, kFxModelTextureName2 = 96,  // pointer slots
  kFxModelColourBase = 120, kFxModelColourRange = 136,  // float32 x 3
  kFxModelDrawVector = 152,                             // float32 x 3
  kFxModelTexColourBase1 = 168,                         // float32 x 3 (16-byte slots)
  kFxModelParamsA = 232, kFxModelParamsB = 248,         // uint32 x 3
  // Bytes.
  kFxModelDepthSort = 266, kFxModelShapeFlag = 270, kFxModelAlphaTestOn = 273, kFxModelCullBackOn = 274,
  kFxModelDepthWriteOn = 275, kFxModelDrawByte = 279,
  kFxModelTexAnimMode1 = 368,                           // uint32
  kFxModelSortBias = 460,                               // float32
  kFxModelColourInheritWeight = 468,                    // float32
  // Draw floats: alphaRef, then drawParams 1, 5 and 6.
  kFxModelAlphaRefValue = 504, kFxModelDrawParam0 = 508, kFxModelDrawParam4 = 512, kFxModelDrawParam5 = 532,
  kFxModelParamWord = 536, kFxModelParamFloatA = 540, kFxModelParamFloatB = 544,
  kFxModelAlphaInheritWeight = 464, kFxModelAlphaInheritMode = 580,
  kFxModelAlphaTrack = 608,                             // track header (16 bytes)
  kFxModelDrawParam6to8 = 916,                          // float32 x 3
  kFxModelTexPivot1 = 928, kFxModelTexPivot2 = 1156,    // float32 x 3
  kFxModelPositionTrack = 1392, kFxModelPositionAddTrack = 1408,  // track headers
  kFxModelTexOffsetTrack1 = 1488,
  kFxModelColourTrack = 1696, kFxModelTexColourTrack1 = 1712,
  // Draw words and texture-binding words (uint32).
  kFxModelBlendModeWord = 1744, kFxModelAlphaFuncWord = 1752, kFxModelDepthFuncWord = 1756,
  kFxModelTexSetting1A = 1764, kFxModelTexSetting2A = 1768, kFxModelTexSetting1B = 1772,
  kFxModelTexSetting2B = 1776,
  kFxModelTexPattern1 = 1824, kFxModelTexPattern2 = 1840,  // pattern tables
  kFxModelOrientMode = 1896, kFxModelOrientSubMode = 1900,  // uint32
};
// clang-format on
constexpr uint32_t kFxModelRecordBytes = 1904;
// The point record (FxPoint, type 4). Track headers as in the quad record:
// 20-byte keys for the one-component tracks (scale, scale add, alpha),
// 52-byte keys for the three-component ones.
enum FxPointField : uint32_t {
  kFxPointShapeModelName = 48,           // pointer slot (8 bytes)
  kFxPointTextureName1 = 64,             // pointer slot (8 bytes)
  kFxPointColourBase = 88,               // float32 x 3
  kFxPointColourRange = 104,             // float32 x 3
  kFxPointEnabled = 120,                 // uint8
  kFxPointParticleLoop = 121,            // uint8
  kFxPointDepthSort = 122,               // uint8
  kFxPointEmitLoop = 123,                // uint8
  kFxPointBurstLoop = 124,               // uint8
  kFxPointShapeFlag = 126,               // uint8
  kFxPointAlphaTestOn = 128,             // uint8
  kFxPointDepthWriteOn = 129,            // uint8
  kFxPointStartDelay = 140,              // uint32
  kFxPointStartDelayRange = 144,         // uint32
  kFxPointLifeBase = 148,                // uint32
  kFxPointLifeRange = 152,               // uint32
  kFxPointMatrixMode = 156,              // uint32
  kFxPointSeed = 160,                    // uint32
  kFxPointEmitCount = 164,               // uint32
  kFxPointEmitDuration = 168,            // uint32
  kFxPointEmitRepeats = 172,             // uint32
  kFxPointEmitPause = 176,               // uint32
  kFxPointEmitPauseRange = 180,          // uint32
  kFxPointBurstLoops = 184,              // uint32
  kFxPointShapeMode = 188,               // uint32
  kFxPointPositionMode = 192,            // uint32
  kFxPointScaleMode = 196,               // uint32
  kFxPointColourMode = 200,              // uint32
  kFxPointAlphaMode = 204,               // uint32
  kFxPointAlphaPhaseRange = 208,         // uint32
  kFxPointSortBias = 216,                // float32
  kFxPointAlphaInheritWeight = 220,      // float32
  kFxPointColourInheritWeight = 224,     // float32
  kFxPointEmitInterval = 228,            // float32
  kFxPointShapeInnerRatio = 232,         // float32
  kFxPointShapeAngles = 236,             // float32 x 4
  kFxPointScaleBase = 252,               // float32
  kFxPointScaleRange = 256,              // float32
  kFxPointScaleRateBase = 260,           // float32
  kFxPointScaleRateRange = 264,          // float32
  kFxPointScaleAccelerationBase = 268,   // float32
  kFxPointScaleAccelerationRange = 272,  // float32
  kFxPointAlphaBase = 276,               // float32
  kFxPointAlphaRange = 280,              // float32
  kFxPointAlphaRefValue = 284,           // float32
  kFxPointInheritMode0 = 304,            // uint32
  kFxPointInheritMode1 = 308,            // uint32
  kFxPointInheritMode2 = 312,            // uint32
  kFxPointAlphaInheritMode = 316,        // uint32
  kFxPointBurstMode = 320,               // uint32
  kFxPointFixedSeed = 324,               // uint32
  kFxPointBurstCount = 328,              // uint32
  kFxPointBurstTable = 336,              // pointer slot (8 bytes)
  kFxPointScaleTrack = 344,              // track header (16 bytes)
  kFxPointScaleAddTrack = 360,           // track header (16 bytes)
  kFxPointAlphaTrack = 376,              // track header (16 bytes)
  kFxPointShapeModelSource = 392,        // uint32
  kFxPointShapeExtents = 400,            // float32 x 3
  kFxPointShapeOrientation = 412,        // float32 x 3
  kFxPointShapeModelScale = 424,         // float32 x 3
  kFxPointPositionBase = 436,            // float32 x 3
  kFxPointPositionRange = 448,           // float32 x 3
  kFxPointVelocityBase = 460,            // float32 x 3
  kFxPointVelocityRange = 472,           // float32 x 3
  kFxPointAccelerationBase = 484,        // float32 x 3
  kFxPointAccelerationRange = 496,       // float32 x 3
  kFxPointPositionTrack = 512,           // track header (16 bytes)
  kFxPointPositionAddTrack = 528,        // track header (16 bytes)
  kFxPointColourTrack = 552,             // track header (16 bytes)
  kFxPointBlendModeWord = 568,           // uint32
  kFxPointAlphaFuncWord = 576,           // uint32
  kFxPointDepthFuncWord = 580,           // uint32
  kFxPointTexSetting1B = 584,            // uint32
};
constexpr uint32_t kFxPointRecordBytes = 588;
// The trail record (FxTrail, type 7). Track headers as in the quad record:
// 20-byte keys for the one-component tracks (width, width add, alpha and
// the texture alphas), 52-byte keys for the three-component ones.
// clang-format off
enum FxTrailField : uint32_t {
  kFxTrailShapeModelName = 48, kFxTrailTextureName1 = 64, kFxTrailTextureName2 = 80,  // pointer slots
  kFxTrailColourBase1 = 104, kFxTrailColourRange1 = 120, kFxTrailColourBase2 = 136, kFxTrailColourRange2 = 152,
  kFxTrailDrawVector = 168,
  kFxTrailTexColourBase1 = 184, kFxTrailTexColourRange1 = 200, kFxTrailTexColourBase2 = 216, kFxTrailTexColourRange2 = 232,
  kFxTrailEnabled = 248, kFxTrailParticleLoop = 249, kFxTrailEmitLoop = 250, kFxTrailBurstLoop = 251,  // uint8
  kFxTrailShapeFlag = 253, kFxTrailAlphaTestOn = 258, kFxTrailCullBackOn = 259, kFxTrailDepthWriteOn = 260,
  kFxTrailDrawByte = 263,
  kFxTrailStartDelay = 272, kFxTrailStartDelayRange = 276, kFxTrailLifeBase = 280, kFxTrailLifeRange = 284,
  kFxTrailMatrixMode = 288, kFxTrailSeed = 292, kFxTrailEmitCount = 296, kFxTrailEmitDuration = 300,
  kFxTrailEmitRepeats = 304, kFxTrailEmitPause = 308, kFxTrailEmitPauseRange = 312, kFxTrailBurstLoops = 316,
  kFxTrailShapeMode = 320, kFxTrailPositionMode = 324, kFxTrailRotationMode = 328, kFxTrailScaleMode = 332,
  kFxTrailColourMode = 336, kFxTrailAlphaMode = 340, kFxTrailAlphaPhaseRange = 344,
  kFxTrailTexAnimMode1 = 348, kFxTrailTexFlipMode1 = 352, kFxTrailTexAnimTickLength1 = 356,
  kFxTrailTexAnimStartLimit1 = 360, kFxTrailTexAnimCellTicks1 = 368, kFxTrailTexColourMode1 = 372,
  kFxTrailTexAlphaMode1 = 376, kFxTrailTexOffsetMode1 = 380, kFxTrailTexRotateMode1 = 384, kFxTrailTexScaleMode1 = 388,
  kFxTrailTexAnimMode2 = 392, kFxTrailTexFlipMode2 = 396, kFxTrailTexAnimTickLength2 = 400,
  kFxTrailTexAnimStartLimit2 = 404, kFxTrailTexAnimCellTicks2 = 412, kFxTrailTexColourMode2 = 416,
  kFxTrailTexAlphaMode2 = 420, kFxTrailTexOffsetMode2 = 424, kFxTrailTexRotateMode2 = 428, kFxTrailTexScaleMode2 = 432,
  kFxTrailSortBias = 440, kFxTrailAlphaInheritWeight = 444, kFxTrailColourInheritWeight = 448,  // float32
  kFxTrailEmitInterval = 452, kFxTrailShapeInnerRatio = 456, kFxTrailShapeAngles = 460,
  kFxTrailScaleBase = 476, kFxTrailScaleRange = 480, kFxTrailScaleRateBase = 484, kFxTrailScaleRateRange = 488,
  kFxTrailScaleAccelerationBase = 492, kFxTrailScaleAccelerationRange = 496,
  kFxTrailAlphaBase = 500, kFxTrailAlphaRange = 504, kFxTrailAlphaRefValue = 508, kFxTrailDrawParam0 = 512,
  kFxTrailDrawParam4 = 516, kFxTrailTexAlphaBase1 = 520, kFxTrailTexAlphaRange1 = 524,
  kFxTrailTexAlphaBase2 = 528, kFxTrailTexAlphaRange2 = 532, kFxTrailSubdivisionAngle = 536,
  kFxTrailWidthFactor = 540, kFxTrailDrawParam5 = 544,
  kFxTrailInheritMode0 = 568, kFxTrailInheritMode1 = 572, kFxTrailInheritMode2 = 576,  // uint32
  kFxTrailAlphaInheritMode = 580, kFxTrailBurstMode = 584, kFxTrailFixedSeed = 588, kFxTrailBurstCount = 592,
  kFxTrailBurstTable = 600,  // pointer slot
  kFxTrailScaleTrack = 608, kFxTrailScaleAddTrack = 624, kFxTrailAlphaTrack = 640,  // track headers
  kFxTrailTexAlphaTrack1 = 656, kFxTrailTexAlphaTrack2 = 672,
  kFxTrailShapeModelSource = 688, kFxTrailShapeExtents = 696, kFxTrailShapeOrientation = 708,
  kFxTrailShapeModelScale = 720, kFxTrailPositionBase = 732, kFxTrailRotationBase = 804,  // six triples each
  kFxTrailDrawParam6to8 = 876, kFxTrailTexPivot1 = 888, kFxTrailTexPivot2 = 1116,
  kFxTrailPositionTrack = 1352, kFxTrailPositionAddTrack = 1368, kFxTrailRotationTrack = 1384,
  kFxTrailRotationAddTrack = 1400, kFxTrailTexOffsetTrack1 = 1416, kFxTrailTexOffsetTrack2 = 1512,
  kFxTrailColourTrack1 = 1624, kFxTrailColourTrack2 = 1640, kFxTrailTexColourTrack1 = 1656,
  kFxTrailTexColourTrack2 = 1672,
  kFxTrailBlendModeWord = 1688, kFxTrailAlphaFuncWord = 1696, kFxTrailDepthFuncWord = 1700,  // uint32
  kFxTrailSecondLayerMode = 1704, kFxTrailTexSetting1A = 1708, kFxTrailTexSetting2A = 1712,
  kFxTrailTexSetting1B = 1716, kFxTrailTexSetting2B = 1720,
  kFxTrailTexPattern1 = 1768, kFxTrailTexPattern2 = 1784,  // pattern tables
  kFxTrailWidthMode = 1840, kFxTrailFacingMode = 1844,     // uint32
};
// clang-format on
constexpr uint32_t kFxTrailRecordBytes = 1848;
