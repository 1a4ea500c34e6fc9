// The effect shader family on the null device: the selection rule over
// emitter records of the effect-data writer, the selection table's rows,
// the vertex layouts, the built-in archive and damaged ones, and programs
// shared by count between emitters.
#include "effect/render/fx_shader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "platform/gfx/null_device.h"
#include "support/effect_data_writer.h"

// Cases name only the features they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using qv::gfx::DeviceOp;
using qv::gfx::NullDevice;
using qv::test::EffectDataPlan;
using qv::test::EffectDrawFeatures;
using qv::test::EffectRecord;

// One emitter record of the type with the features, relocated in place.
class OneEmitter {
 public:
  // Puts the record under the root as its only child, builds the bytes and relocates them, so that
  // record() can be read at once. The checks are EXPECTs because a gtest ASSERT returns from its
  // function and does not compile in a constructor.
  OneEmitter(uint32_t type, const EffectDrawFeatures& features) {
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root");
    qv::test::EffectRecordPlan r = EffectRecord(type, "");
    EXPECT_TRUE(qv::test::AddDrawFeatures(&r, features));
    plan.root.children.push_back(r);
    data_ = qv::test::BuildEffectData(plan);
    EXPECT_TRUE(FxRelocateData(data_.data(), data_.size()));
    record_ = FxNodeChild(FxDataRoot(data_.data()), 0);
  }
  const uint8_t* record() const { return record_; }

 private:
  // Owns the bytes that record_ points into. A copied OneEmitter would still point into the buffer
  // of its source.
  std::vector<uint8_t> data_;
  const uint8_t* record_ = nullptr;
};

struct SelectionCase {
  const char* what;
  uint32_t type;
  EffectDrawFeatures features;
  bool part_textured;  // model particles: the part names a texture
  int32_t row;
  FxShaderRow expected;
};

// The expected rows show how the features add up. A plain one-layer quad is row 224, and soft edge
// with fog adds 6 to give 230. The screen word counts only when it is 1: quad B then moves to row
// 240, while a word of 2 leaves it at 224.
TEST(FxShaderSelectionTest, EmitterFeaturesSelectTheirRow) {
  const SelectionCase cases[] = {
      {"quad A, one layer, soft, fog",
       3,
       {.layer1 = "a", .soft_edge = 1, .fog = 1.0f},
       false,
       230,
       {7, 14, 0, 1}},
      {"quad A, normal-mapped second layer",
       3,
       {.layer1 = "a", .layer2 = "n", .layer2_mode = 5, .soft_edge = 1, .fog = 1.0f},
       false,
       390,
       {23, 158, 0, 3}},
      {"second layer mode without its name: untextured",
       3,
       {.layer1 = "a", .layer2_mode = 2, .alpha_test = 1, .soft_edge = 1, .fog = 0.5f},
       false,
       7,
       {3, 7, 0, 0}},
      {"quad B, layer 1 from the screen", 2, {.layer1 = "a", .screen1 = 1}, false, 240, {8, 16, 0, 1}},
      {"quad B, screen word other than 1", 2, {.layer1 = "a", .screen1 = 2}, false, 224, {4, 8, 0, 1}},
      {"trail, two layers multiplied, layer 2 from the screen",
       7,
       {.layer1 = "a", .layer2 = "b", .layer2_mode = 1, .screen2 = 1},
       false,
       328,
       {16, 96, 0, 2}},
      {"model, no names, lit, part texture", 6, {.light = 1}, true, 1348, {46, 224, 0, 5}},
      {"model, no names, part untextured, rim and fog",
       6,
       {.fog = 2.0f, .rim = 1},
       false,
       466,
       {37, 220, 0, 4}},
      {"model, two layers added",
       6,
       {.layer1 = "a", .layer2 = "b", .layer2_mode = 2},
       false,
       1472,
       {76, 240, 0, 6}},
      {"untextured point", 4, {}, false, 2240, {108, 432, 1, 7}},
      {"textured point, alpha test", 4, {.layer1 = "p", .alpha_test = 1}, false, 2243, {109, 435, 2, 8}},
  };
  qv::test::EffectModelPlan textured;
  textured.parts.push_back(qv::test::TriangleModelPart(3, 1, "skin"));
  qv::test::EffectModelPlan plain;
  plain.parts.push_back(qv::test::TriangleModelPart(3, 1, ""));
  const std::vector<uint8_t> textured_model = qv::test::BuildEffectModel(textured);
  const std::vector<uint8_t> plain_model = qv::test::BuildEffectModel(plain);
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    OneEmitter emitter(c.type, c.features);
    FxShaderRequest request;
    // Draw kinds are the record types less 2: quad B (2) is kind 0, quad A (3) kind 1, a point (4)
    // kind 2, a model (6) kind 4 and a trail (7) kind 5.
    request.draw_kind = c.type - 2;
    request.record = emitter.record();
    request.model = c.type == 6 ? (c.part_textured ? textured_model.data() : plain_model.data()) : nullptr;
    request.point_flag = c.type == 4 ? 1 : 0;
    EXPECT_EQ(FxSelectShaderRowNumber(request), c.row);
    const FxShaderRow row = FxSelectShaderRow(request);
    EXPECT_EQ(row.vertex, c.expected.vertex);
    EXPECT_EQ(row.pixel, c.expected.pixel);
    EXPECT_EQ(row.third, c.expected.third);
    EXPECT_EQ(row.layout, c.expected.layout);
  }
}

// Kind 3 lies between kinds that have rows; 6, 7 and 100 lie past the last one. The record is a
// valid quad throughout, so the refusal comes from the kind alone.
TEST(FxShaderSelectionTest, KindsWithoutRowsAndUnknownModesSelectNothing) {
  OneEmitter emitter(3, {.layer1 = "a"});
  for (uint32_t kind : {3u, 6u, 7u, 100u}) {
    FxShaderRequest request;
    request.draw_kind = kind;
    request.record = emitter.record();
    const FxShaderRow row = FxSelectShaderRow(request);
    EXPECT_EQ(row.vertex, -1) << kind;
    EXPECT_EQ(row.pixel, -1) << kind;
    EXPECT_EQ(row.third, -1) << kind;
    EXPECT_EQ(row.layout, -1) << kind;
  }
  // The second layer has to be named here: a mode without its name selects an untextured row
  // instead, as the case with row 7 shows.
  OneEmitter bad_mode(3, {.layer1 = "a", .layer2 = "b", .layer2_mode = 7});
  FxShaderRequest request;
  request.draw_kind = 1;
  request.record = bad_mode.record();
  EXPECT_EQ(FxSelectShaderRowNumber(request), -1);
}

// Every row names a program of each section and a layout; the never-used
// model rows repeat the untextured ones; the row past the table is all -1.
TEST(FxShaderSelectionTest, TableRowsNameProgramsInsideTheirSections) {
  for (uint32_t n = 0; n < kFxShaderRows; ++n) {
    const FxShaderRow row = FxShaderTableRow(n);
    ASSERT_GE(row.vertex, 0) << n;
    ASSERT_LT(row.vertex, static_cast<int32_t>(kFxVertexPrograms)) << n;
    ASSERT_GE(row.pixel, 0) << n;
    ASSERT_LT(row.pixel, static_cast<int32_t>(kFxPixelPrograms)) << n;
    ASSERT_LT(row.layout, static_cast<int32_t>(kFxVertexLayouts)) << n;
    // From row 2240 on, bit 1 of the row number picks the third column: 2240 and 2241 give 1, 2242
    // and 2243 give 2. Rows below 2240 hold 0.
    EXPECT_EQ(row.third, n >= 2240 ? static_cast<int32_t>(1 + ((n >> 1) & 1)) : 0) << n;
  }
  // Rows 576 to 1343 are six blocks of 128 that mirror rows 448 to 575. Row 700, for example, is
  // 252 past 448, and 252 % 128 = 124, so it must equal row 572.
  for (uint32_t n = 576; n < 1344; ++n) {
    const FxShaderRow row = FxShaderTableRow(n), first = FxShaderTableRow(448 + (n - 448) % 128);
    EXPECT_EQ(row.vertex, first.vertex) << n;
    EXPECT_EQ(row.pixel, first.pixel) << n;
    EXPECT_EQ(row.layout, 4) << n;
  }
  const FxShaderRow past = FxShaderTableRow(kFxShaderRows);
  EXPECT_EQ(past.vertex, -1);
  EXPECT_EQ(past.layout, -1);
}

// The builder writes an end marker behind the last element, so an array handed to it needs room
// for one more than the nine elements of the longest layout.
TEST(FxShaderLayoutTest, LayoutsArePackedInStreamZero) {
  const uint32_t bytes[kFxVertexLayouts] = {16, 40, 64, 100, 28, 36, 36, 24, 24};
  const uint32_t counts[kFxVertexLayouts] = {2, 4, 6, 9, 3, 4, 4, 3, 3};
  for (uint32_t layout = 0; layout < kFxVertexLayouts; ++layout) {
    SCOPED_TRACE(layout);
    qv::gfx::VertexElement e[kFxLayoutElements];
    ASSERT_EQ(FxBuildVertexLayout(layout, e), counts[layout]);
    EXPECT_EQ(FxVertexLayoutBytes(layout), bytes[layout]);
    EXPECT_EQ(e[0].usage, qv::gfx::DeclUsage::kPosition);
    EXPECT_EQ(e[0].type, qv::gfx::DeclType::kFloat3);
    EXPECT_EQ(e[1].usage, qv::gfx::DeclUsage::kColor);
    EXPECT_EQ(e[1].type, qv::gfx::DeclType::kUByte4N);
    EXPECT_EQ(e[1].offset, 12);
    for (uint32_t i = 0; i < counts[layout]; ++i) EXPECT_EQ(e[i].stream, 0);
    EXPECT_EQ(e[counts[layout]].stream, qv::gfx::kDeclEnd.stream);
  }
  // Layout 3's tangent frame ends the 100 bytes.
  qv::gfx::VertexElement e[kFxLayoutElements];
  FxBuildVertexLayout(3, e);
  EXPECT_EQ(e[8].usage, qv::gfx::DeclUsage::kBinormal);
  EXPECT_EQ(e[8].offset, 88);
  EXPECT_EQ(e[5].usage, qv::gfx::DeclUsage::kTexCoord);
  EXPECT_EQ(e[5].usage_index, 3);
  // Nine is the first number past the layouts. The builder returns 0 but still writes the end
  // marker first, so a caller that walks the array finds an empty layout and not stale elements.
  EXPECT_EQ(FxBuildVertexLayout(9, e), 0u);
  EXPECT_EQ(e[0].stream, qv::gfx::kDeclEnd.stream);
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Walks the archive by hand and holds the accessor to the same answers. A section is a 16-byte
// head (count, table bytes, data bytes, zero), a table of 12-byte entries (index, offset, size)
// padded to 16, and a data area that the offsets count from. The next section follows without a
// gap.
TEST(FxShaderArchiveTest, BuiltInArchiveHoldsTheFamily) {
  uint32_t size = 0;
  const uint8_t* archive = FxBuiltInShaderArchive(&size);
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(FxCheckShaderArchive(archive, size));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(archive) % 16, 0u);
  const uint32_t counts[3] = {kFxVertexPrograms, kFxPixelPrograms, 0};
  uint32_t at = 0;
  for (uint32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const uint8_t* head = archive + at;
    const uint32_t n = U32(head), table = U32(head + 4), data = U32(head + 8);
    ASSERT_EQ(n, counts[s]);
    EXPECT_EQ(table, (12 * n + 15) / 16 * 16);
    EXPECT_EQ(data % 16, 0u);
    EXPECT_EQ(U32(head + 12), 0u);
    const uint8_t* area = head + 16 + table;
    // end is where the previous blob stopped. An offset below it would mean overlapping or
    // reordered blobs, and the bytes from it up to the next offset have to be zero.
    uint32_t end = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = head + 16 + 12 * i;
      EXPECT_EQ(U32(e), i);
      const uint32_t offset = U32(e + 4), bytes = U32(e + 8);
      EXPECT_EQ(offset % 16, 0u);
      EXPECT_GE(offset, end) << "blobs in entry order";
      for (uint32_t p = end; p < offset; ++p) ASSERT_EQ(area[p], 0) << "padding of blob " << i;
      end = offset + bytes;
      const FxShaderBlob blob = FxShaderArchiveBlob(archive, size, s, i);
      EXPECT_EQ(blob.data, area + offset);
      EXPECT_EQ(blob.size, bytes);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), 17), "#version 330 core");
    }
    at += 16 + table + data;
  }
  EXPECT_EQ(at, size);
  EXPECT_EQ(FxShaderArchiveBlob(archive, size, 0, kFxVertexPrograms).data, nullptr);
  EXPECT_EQ(FxShaderArchiveBlob(archive, size, 2, 0).data, nullptr);
  EXPECT_EQ(FxShaderArchiveBlob(archive, size, 3, 0).data, nullptr);
}

// A small archive: one vertex blob, one pixel blob, an empty third section.
std::vector<uint8_t> SmallArchive() {
  std::vector<uint8_t> a;
  auto put = [&a](uint32_t v) {
    for (int i = 0; i < 4; ++i) a.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Each pass writes 48 bytes: a head of 16, an entry of 12 with 4 of padding, and 16 of data. The
  // second section starts at 48 and the empty third head at 96, for 112 bytes in all.
  for (int s = 0; s < 2; ++s) {
    put(1);
    put(16);
    put(16);
    put(0);
    put(0);
    put(0);
    put(5);
    put(0);
    const char text[16] = "code";
    a.insert(a.end(), text, text + 16);
  }
  for (int i = 0; i < 4; ++i) put(0);
  return a;
}

TEST(FxShaderArchiveTest, DamagedArchivesAreRefused) {
  const std::vector<uint8_t> good = SmallArchive();
  ASSERT_TRUE(FxCheckShaderArchive(good.data(), static_cast<uint32_t>(good.size())));
  struct Damage {
    const char* what;
    uint32_t at;
    uint32_t value;
    uint32_t cut;
  };
  // Offsets 0, 4 and 8 are the first head's count, table bytes and data bytes, 20 and 24 its
  // entry's offset and size, and 48 the second section's count. Two entries need 24 bytes where
  // the table has 16. The huge count would wrap in 32 bits, where 12 * 0xFFFFFFFF + 15 comes out
  // as 3.
  const Damage damages[] = {
      {"cut short", 0, 1, 1},
      {"no third section", 0, 1, 16},
      {"more entries than the table holds", 0, 2, 0},
      {"table bytes not a multiple of 16", 4, 20, 0},
      {"data past the end", 8, 0x7FFFFFF0, 0},
      {"blob offset not 16-aligned", 20, 4, 0},
      {"blob past its data area", 24, 17, 0},
      {"huge count in the second section", 48, 0xFFFFFFFF, 0},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    if (d.cut == 0 || d.at != 0) std::memcpy(bad.data() + d.at, &d.value, 4);
    // A row with a cut starts again from the good bytes, so its at and value are unused. Cutting
    // 16 of the 112 bytes ends the archive at 96, just before the third head.
    if (d.cut != 0) {
      bad = good;
      bad.resize(bad.size() - d.cut);
    }
    EXPECT_FALSE(FxCheckShaderArchive(bad.data(), static_cast<uint32_t>(bad.size())));
    EXPECT_EQ(FxShaderArchiveBlob(bad.data(), static_cast<uint32_t>(bad.size()), 1, 0).data, nullptr);
  }
  EXPECT_FALSE(FxCheckShaderArchive(nullptr, 64));
}

// Hands out real memory and remembers the alignment of each live block, because aligned operator
// delete has to get the same alignment as the matching new. Live() is the leak count, and freeing
// an unknown block or freeing twice fails the test.
class CountingAllocator final : public FxAllocator {
 public:
  void* Allocate(uint32_t kind, uint32_t size, uint32_t alignment) override {
    if (kind != 0) return nullptr;
    void* block = ::operator new (size, std::align_val_t{alignment});
    live_[block] = alignment;
    return block;
  }
  void Free(uint32_t, void* block) override {
    auto it = live_.find(block);
    ASSERT_NE(it, live_.end());
    ::operator delete (block, std::align_val_t{it->second});
    live_.erase(it);
  }
  size_t Live() const { return live_.size(); }

 private:
  std::map<void*, uint32_t> live_;
};

class FxShaderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = FxRendererCreate(&allocator_);
    ASSERT_NE(renderer_, nullptr);
    ASSERT_TRUE(FxRendererInit(renderer_, &adapter_, &device_));
    archive_ = FxBuiltInShaderArchive(&size_);
  }
  // The renderer goes first, while the allocator and the device are still alive, and then nothing
  // may be left allocated. This catches leaks from every test that uses the fixture.
  void TearDown() override {
    FxRendererDestroy(renderer_);
    EXPECT_EQ(allocator_.Live(), 0u);
  }

  CountingAllocator allocator_;
  int adapter_ = 0;
  NullDevice device_{qv::gfx::PresentParameters{}};
  FxRenderer* renderer_ = nullptr;
  const uint8_t* archive_ = nullptr;
  uint32_t size_ = 0;
};

// Emitters a and b differ in texture name and fog amount, yet both select row 230 and so the pair
// 7 and 14; c selects row 224 with 4 and 8. The key is the vertex index shifted left 16 bits,
// or-ed with the pixel index.
TEST_F(FxShaderProgramTest, EmittersOfOnePairShareOneProgram) {
  OneEmitter a(3, {.layer1 = "a", .soft_edge = 1, .fog = 1.0f});
  OneEmitter b(3, {.layer1 = "other", .alpha_test = 0, .soft_edge = 1, .fog = 3.0f});
  OneEmitter c(3, {.layer1 = "a"});
  FxShaderRequest ra{1, a.record(), nullptr, 0, 0, nullptr};
  FxShaderRequest rb{1, b.record(), nullptr, 0, 0, nullptr};
  FxShaderRequest rc{1, c.record(), nullptr, 0, 0, nullptr};
  FxProgram* pa = FxShaderProgram(archive_, size_, renderer_, &ra);
  FxProgram* pb = FxShaderProgram(archive_, size_, renderer_, &rb);
  FxProgram* pc = FxShaderProgram(archive_, size_, renderer_, &rc);
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pb, pa);
  EXPECT_EQ(ra.result, pa);
  EXPECT_EQ(rb.result, pa);
  EXPECT_EQ(pa->header.count, 2);
  EXPECT_EQ(pa->header.key, (7u << 16) | 14u);
  ASSERT_NE(pc, nullptr);
  EXPECT_NE(pc, pa);
  EXPECT_EQ(pc->header.key, (4u << 16) | 8u);
  EXPECT_EQ(device_.CallCount(DeviceOp::kCreateVertexShader), 2u);
  EXPECT_EQ(device_.CallCount(DeviceOp::kCreatePixelShader), 2u);
  EXPECT_EQ(FxFindProgram(renderer_, (7u << 16) | 14u), pa);
  // pb and pa are one pointer, released once for each request; the second release ends the
  // program. pc stays held, which leaves its cleanup to the renderer's destruction in TearDown.
  FxProgramRelease(pb);
  EXPECT_EQ(pa->header.count, 1);
  FxProgramRelease(pa);
  EXPECT_EQ(FxFindProgram(renderer_, (7u << 16) | 14u), nullptr);
}

// Fails one kind of device creation per pass. Whatever had been made by then must be given back:
// the result is null, the renderer's record is the one live block, and the key of the pair 4 and 8
// cannot be found.
TEST_F(FxShaderProgramTest, FailuresLeaveNothingBehind) {
  OneEmitter a(3, {.layer1 = "a"});
  for (DeviceOp op :
       {DeviceOp::kCreateVertexShader, DeviceOp::kCreatePixelShader, DeviceOp::kCreateVertexDeclaration}) {
    SCOPED_TRACE(static_cast<int>(op));
    device_.FailCreationsFrom(op, 1);
    FxShaderRequest r{1, a.record(), nullptr, 0, 0, nullptr};
    EXPECT_EQ(FxShaderProgram(archive_, size_, renderer_, &r), nullptr);
    EXPECT_EQ(r.result, nullptr);
    EXPECT_EQ(allocator_.Live(), 1u) << "the renderer's own record only";
    EXPECT_EQ(FxFindProgram(renderer_, (4u << 16) | 8u), nullptr);
    device_.FailCreationsFrom(op, 0);
  }
  // A row whose index the archive lacks selects nothing.
  const std::vector<uint8_t> small = SmallArchive();
  FxShaderRequest r{1, a.record(), nullptr, 0, 0, nullptr};
  EXPECT_EQ(FxShaderProgram(small.data(), static_cast<uint32_t>(small.size()), renderer_, &r), nullptr);
  EXPECT_EQ(allocator_.Live(), 1u);
  // No device: nothing is made.
  FxRenderer* bare = FxRendererCreate(&allocator_);
  FxShaderRequest rn{1, a.record(), nullptr, 0, 0, nullptr};
  EXPECT_EQ(FxShaderProgram(archive_, size_, bare, &rn), nullptr);
  FxRendererDestroy(bare);
}

}  // namespace
