/*
 * Builds small effect models in memory and checks two things: that parts read back correctly
 * through the accessors, and that bytes which cannot hold the parts they claim are refused. The
 * models start from the plan in TwoParts, which BuildEffectModel turns into bytes. The accessors
 * take a pointer and no size, so the first test runs FxModelCheckSize before it reads a part. That
 * check answers null for a good model and a reason for a bad one, and the second test compares the
 * reason after damaging the plan.
 */
#include "effect/runtime/fx_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/effect_data_writer.h"

namespace {

using qv::test::BuildEffectModel;
using qv::test::EffectModelPlan;
using qv::test::TriangleModelPart;

// The vertex counts sit on either side of the index width change: 65535 vertices still use 2-byte
// indices, 65536 need 4-byte ones. Only the first part has a second name, so the other must answer
// null for it.
EffectModelPlan TwoParts() {
  EffectModelPlan plan;
  plan.parts.push_back(TriangleModelPart(65535, 2, "body"));
  plan.parts.push_back(TriangleModelPart(65536, 1, "blade"));
  plan.parts[0].second_name = "body_lod";
  plan.parts[0].colour = {255, 128, 0, 64};
  return plan;
}

TEST(FxModelTest, PartsAreReadThroughTheirAccessors) {
  const std::vector<uint8_t> bytes = BuildEffectModel(TwoParts());
  const void* m = bytes.data();
  ASSERT_TRUE(FxModelCheck(m));
  ASSERT_EQ(FxModelCheckSize(m, bytes.size()), nullptr);
  ASSERT_EQ(FxModelPartCount(m), 2);

  struct Part {
    uint32_t vertices;
    uint32_t indices;
    int index_size;
    const char* name;
    const char* second;
  };
  const Part parts[] = {{65535, 6, 2, "body", "body_lod"}, {65536, 3, 4, "blade", nullptr}};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FxModelPartVertexCount(m, i), parts[i].vertices);
    EXPECT_EQ(FxModelPartStride(m, i), 12u);
    EXPECT_EQ(FxModelPartIndexCount(m, i), parts[i].indices);
    EXPECT_EQ(FxModelIndexSize(m, i), parts[i].index_size);
    EXPECT_STREQ(FxModelPartName(m, i, 0), parts[i].name);
    if (parts[i].second == nullptr) {
      EXPECT_EQ(FxModelPartName(m, i, 1), nullptr);
    } else {
      EXPECT_STREQ(FxModelPartName(m, i, 1), parts[i].second);
    }
    // The third index of the first triangle is 2, in the part's width.
    const uint8_t* idx = FxModelPartIndices(m, i);
    // Zeroed first because the 2-byte part fills only half of this variable. The offset skips two
    // indices: 4 bytes in part 0, 8 bytes in part 1.
    uint32_t third = 0;
    std::memcpy(&third, idx + 2 * parts[i].index_size, static_cast<std::size_t>(parts[i].index_size));
    EXPECT_EQ(third, 2u);
    EXPECT_NE(FxModelPartVertices(m, i), nullptr);
  }
  // Part 1's vertices follow part 0's directly, 65535 * 12 = 786420 bytes further on.
  EXPECT_EQ(FxModelPartVertices(m, 1), FxModelPartVertices(m, 0) + 65535 * 12);

  float c[4];
  FxModelPartColor(c, m, 0);
  // Colour bytes are scaled by 1/255: 128 / 255 is about 0.50196 and 64 / 255 about 0.25098.
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.5019608f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 0.2509804f);
  FxModelPartColor(c, nullptr, 0);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 1, 1, 1})) << "a null model is white";

  // Indices at or past the count answer 0 or null.
  for (int32_t i : {-1, 2, 200}) {
    EXPECT_EQ(FxModelPartAt(m, i), nullptr) << i;
    EXPECT_EQ(FxModelPartVertexCount(m, i), 0u);
    EXPECT_EQ(FxModelPartIndexCount(m, i), 0u);
    EXPECT_EQ(FxModelIndexSize(m, i), 0);
    EXPECT_EQ(FxModelPartVertices(m, i), nullptr);
    EXPECT_EQ(FxModelPartIndices(m, i), nullptr);
    EXPECT_EQ(FxModelPartName(m, i, 0), nullptr);
  }
  EXPECT_EQ(FxModelPartTable(m), bytes.data() + 0x10);
  uint32_t surfaces = 0;
  std::memcpy(&surfaces, FxModelPartTable(m) + 0x10, 4);
  EXPECT_LT(surfaces, bytes.size());
}

struct BadModel {
  const char* what;
  std::function<void(EffectModelPlan&)> plan;
  const char* why;
};

TEST(FxModelTest, ResourcesThatDoNotHoldTheirPartsAreRefused) {
  const std::vector<BadModel> cases = {
      {"magic", [](EffectModelPlan& p) { p.magic = 0x4d335247; }, "magic"},
      {"version", [](EffectModelPlan& p) { p.version = 0x24; }, "version"},
      {"a cut header", [](EffectModelPlan& p) { p.truncate = 1u << 30; }, nullptr},
      {"more parts than the table holds",
       [](EffectModelPlan& p) {
         // One part is written but 200 are claimed, so the count alone is wrong.
         p.parts = {TriangleModelPart(3, 1, "a")};
         p.part_count = 200;
       },
       "part table"},
      {"vertices past the end", [](EffectModelPlan& p) { p.parts[1].vertex_offset = 0x100000; }, "vertices"},
      {"indices past the end", [](EffectModelPlan& p) { p.parts[1].index_offset = 0x10000000; }, "indices"},
      {"a name past the end", [](EffectModelPlan& p) { p.parts[0].name_offset = 0x7FFFFFF0; }, "name"},
      {"a negative name", [](EffectModelPlan& p) { p.parts[0].name_offset = -2; }, "name"},
      {"a cut surface table", [](EffectModelPlan& p) { p.truncate = 2; }, "surface"},
  };
  for (const BadModel& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh plan per case keeps one case's damage out of the next.
    EffectModelPlan plan = TwoParts();
    c.plan(plan);
    std::vector<uint8_t> bytes = BuildEffectModel(plan);
    bytes.reserve(bytes.size() + 1);
    const char* why = FxModelCheckSize(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    // Must stop the test on null, since a std::string cannot be made from a null pointer below.
    ASSERT_NE(why, nullptr);
    if (c.why != nullptr) {
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
  }
  EXPECT_FALSE(FxModelCheck(nullptr));
  EXPECT_EQ(FxModelPartCount(nullptr), 0);
}

}  // namespace
