// Byte-order conversion of model records: what each routine reverses and
// what it must leave as stored.
#include "face2d/runtime/model/face_swap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Floats are compared by bit pattern: a reversed one can be a NaN, which would not equal itself.
// memcpy reads the bits without an aliasing violation.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
// The reference for the routines, written apart from them: 0x01020304 gives 0x04030201. It is its
// own inverse, so it also builds input in the foreign byte order.
uint32_t Reversed(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

TEST(FaceSwapTest, ArraysOfNoneOrANegativeCountAreLeftAlone) {
  for (int32_t count : {0, -1, -100}) {
    uint32_t words[2] = {0x01020304u, 0x05060708u};
    uint16_t halves[2] = {0x0102, 0x0304};
    FaceSwap32Array(words, count);
    FaceSwap16Array(halves, count);
    FaceSwapPointArray(words, count);
    EXPECT_EQ(words[0], 0x01020304u);
    EXPECT_EQ(words[1], 0x05060708u);
    EXPECT_EQ(halves[0], 0x0102);
  }
  uint32_t words[3] = {0x01020304u, 0x05060708u, 0x0A0B0C0Du};
  FaceSwap32Array(words, 2);
  EXPECT_EQ(words[0], 0x04030201u);
  EXPECT_EQ(words[1], 0x08070605u);
  // The word just past the count must stay as it was.
  EXPECT_EQ(words[2], 0x0A0B0C0Du);
  uint16_t halves[2] = {0x0102, 0x0304};
  FaceSwap16Array(halves, 1);
  EXPECT_EQ(halves[0], 0x0201);
  EXPECT_EQ(halves[1], 0x0304);
}

TEST(FaceSwapTest, AnEyeOutlineConvertsOnlyItsCountOfPoints) {
  const struct {
    int32_t count;
    // The count clamped to 0..24, the room in points: 25 gives 24 and -2 gives 0.
    int converted;
  } cases[] = {{3, 3}, {0, 0}, {24, 24}, {25, 24}, {-2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    FaceEyeOutline outline;
    std::memset(&outline, 0, sizeof(outline));
    // The count arrives in the foreign order, 3 as 0x03000000, and must be reversed before it can
    // bound the loop over the points.
    outline.count = static_cast<int32_t>(Reversed(static_cast<uint32_t>(c.count)));
    // No value is zero, whose bits look the same either way round.
    for (int i = 0; i < 24; ++i) outline.points[i][0] = outline.points[i][1] = static_cast<float>(i + 1);
    // Fields outside points are converted whatever the count is, 0 and -2 included; the unread
    // bytes are left alone.
    outline.band_a = 2.0f;
    outline.second_colour[3] = 3.0f;
    for (int i = 0; i < 20; ++i) outline.unread[i] = static_cast<uint8_t>(i);
    const FaceEyeOutline before = outline;
    FaceSwapEyeOutline(&outline);
    EXPECT_EQ(outline.count, c.count);
    for (int i = 0; i < 24; ++i) {
      const uint32_t stored = Bits(before.points[i][1]);
      EXPECT_EQ(Bits(outline.points[i][1]), i < c.converted ? Reversed(stored) : stored) << i;
    }
    EXPECT_EQ(Bits(outline.band_a), Reversed(Bits(2.0f)));
    EXPECT_EQ(Bits(outline.second_colour[3]), Reversed(Bits(3.0f)));
    EXPECT_EQ(std::memcmp(outline.unread, before.unread, 20), 0);
  }
}

TEST(FaceSwapTest, ParameterWordZeroAndPartPaddingKeepTheirOrder) {
  FaceKeyedParam param;
  std::memset(&param, 0, sizeof(param));
  // enabled and its three padding bytes make up the record's first word. Reversing that word would
  // move padding[2], 0xBB, into enabled.
  param.enabled = 1;
  param.padding[0] = 0xAA;
  param.padding[2] = 0xBB;
  param.key = static_cast<int32_t>(Reversed(7));
  param.height = 1.5f;
  FaceSwapParamEntry(&param);
  EXPECT_EQ(param.enabled, 1);
  EXPECT_EQ(param.padding[0], 0xAA);
  EXPECT_EQ(param.padding[1], 0);
  EXPECT_EQ(param.padding[2], 0xBB);
  EXPECT_EQ(param.key, 7);
  EXPECT_EQ(Bits(param.height), Reversed(Bits(1.5f)));

  FacePart part;
  std::memset(&part, 0, sizeof(part));
  part.id = 0x1234;
  part.padding[0] = 0x01;
  part.padding[1] = 0x02;
  part.tex_b[3] = 1.0f;
  FaceSwapPartEntry(&part);
  // Only the 16-bit id is reversed; a swap of the whole word would have exchanged it with the
  // padding after it.
  EXPECT_EQ(part.id, 0x3412);
  EXPECT_EQ(part.padding[0], 0x01);
  EXPECT_EQ(part.padding[1], 0x02);
  EXPECT_EQ(Bits(part.tex_b[3]), Reversed(Bits(1.0f)));
}

TEST(FaceSwapTest, MeshAndOutlineConvertTheirArraysButNotTheirCounts) {
  std::vector<float> vertices = {1.0f, 2.0f, 3.0f, 4.0f};
  std::vector<uint16_t> ids = {0x0100, 0x0200}, indices = {0x0001, 0x0002, 0x0003};
  std::vector<int32_t> extra[4] = {{1}, {2}, {3}, {4}};
  uint8_t column_lookup[101] = {5}, row_lookup[101] = {6};
  FaceMesh mesh{};
  mesh.first = 1;
  mesh.columns = 2;
  // The counts are given in native order, as the routine needs them for its loops and leaves them
  // alone; first and columns are reversed like the other words. extra_count is the length of each
  // of the four extra arrays.
  mesh.extra_count = 1;
  mesh.vertex_count = 2;
  mesh.vertices = vertices.data();
  mesh.id_count = 2;
  mesh.ids = ids.data();
  mesh.index_count = 3;
  mesh.indices = indices.data();
  for (int i = 0; i < 4; ++i) mesh.extra[i] = extra[i].data();
  mesh.column_lookup = column_lookup;
  mesh.row_lookup = row_lookup;
  FaceSwapMesh(&mesh);
  EXPECT_EQ(mesh.extra_count, 1);
  EXPECT_EQ(mesh.vertex_count, 2);
  EXPECT_EQ(mesh.id_count, 2);
  EXPECT_EQ(mesh.first, static_cast<int32_t>(Reversed(1)));
  EXPECT_EQ(mesh.columns, static_cast<int32_t>(Reversed(2)));
  EXPECT_EQ(Bits(vertices[3]), Reversed(Bits(4.0f)));
  EXPECT_EQ(ids[1], 0x0002);
  EXPECT_EQ(indices[2], 0x0300);
  EXPECT_EQ(extra[3][0], static_cast<int32_t>(Reversed(4)));
  EXPECT_EQ(column_lookup[0], 5);  // bytes

  std::vector<int32_t> arrays[5] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  FaceMeshOutline outline{};
  outline.width = 3;
  outline.id_count = 2;
  outline.ids = ids.data();
  outline.array_count = 2;
  for (int i = 0; i < 5; ++i) outline.arrays[i] = arrays[i].data();
  FaceSwapMeshOutline(&outline);
  EXPECT_EQ(outline.width, static_cast<int32_t>(Reversed(3)));
  // The mesh above shared this array and had already reversed it to 0x0002, so a second reversal
  // brings back 0x0200.
  EXPECT_EQ(ids[1], 0x0200);
  EXPECT_EQ(arrays[4][1], static_cast<int32_t>(Reversed(10)));
  EXPECT_EQ(outline.array_count, 2);
}

TEST(FaceSwapTest, WholeRecordsConvertEveryWord) {
  FaceModelBlock block;
  std::memset(&block, 0, sizeof(block));
  // The records are zeroed and values put at high indices, so a loop that stops early leaves them
  // unreversed.
  block.lists[17].points[31][1] = 0.5f;
  // Needed for the point below: with a count of 0 the outline's points would be left as stored.
  block.eyes[1].count = static_cast<int32_t>(Reversed(1));
  block.eyes[1].points[0][0] = 0.25f;
  block.tail[15] = 1.0f;
  FaceSwapModelBlock(&block);
  EXPECT_EQ(Bits(block.lists[17].points[31][1]), Reversed(Bits(0.5f)));
  EXPECT_EQ(block.eyes[1].count, 1);
  EXPECT_EQ(Bits(block.eyes[1].points[0][0]), Reversed(Bits(0.25f)));
  EXPECT_EQ(Bits(block.tail[15]), Reversed(Bits(1.0f)));

  FaceDeformLayer layers[2];
  std::memset(layers, 0, sizeof(layers));
  layers[1].points[15].rotation = 2.0f;
  float frame[8] = {};
  frame[7] = 3.0f;
  // The count covers the layers; the frame's eight floats are converted by the same call.
  FaceSwapDeformLayers(layers, 2, frame);
  EXPECT_EQ(Bits(layers[1].points[15].rotation), Reversed(Bits(2.0f)));
  EXPECT_EQ(Bits(frame[7]), Reversed(Bits(3.0f)));

  FaceLayerMotion motion;
  std::memset(&motion, 0, sizeof(motion));
  motion.channels[7].words[3] = 9;
  FaceSwapLayerMotions(&motion, 1);
  EXPECT_EQ(static_cast<uint32_t>(motion.channels[7].words[3]), Reversed(9));

  FaceIdleSettings idle{};
  idle.oscillator_scale_b = 1.0f;
  FaceSwapIdleSettings(&idle);
  EXPECT_EQ(Bits(idle.oscillator_scale_b), Reversed(Bits(1.0f)));

  FaceLayerWaveTable waves{};
  waves.entries[5].amplitude = 1.0f;
  FaceSwapWaveTable(&waves);
  EXPECT_EQ(Bits(waves.entries[5].amplitude), Reversed(Bits(1.0f)));
}

}  // namespace
