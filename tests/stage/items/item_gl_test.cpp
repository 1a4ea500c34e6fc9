// The items' models drawn on the GL device (headless) and read back: a
// package of plain coloured quads named as the kinds' models; the key's
// second model in the first extra pass; nothing while an item blinks off,
// is cleared, or for a kind whose model the package lacks; the test data
// folder's medal turning by its motion as it rests, whole through its first
// updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/character/character.h"
#include "stage/events/event_ctrl.h"
#include "stage/field_fixture.h"
#include "stage/items/item_ctrl.h"
#include "support/headless_engine.h"
#include "support/test_data_folder.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::QuadAtDepthPlan;
using namespace qv::test::argb;

constexpr int kWidth = 64, kHeight = 48;
constexpr float kScale = 0.25f;

FieldModelPlan Quad(const char* name, uint32_t colour) {
  FieldModelPlan m;
  m.name = name;
  m.model = QuadAtDepthPlan(2.0f, 1.0f);
  m.colour = colour;
  return m;
}

class ItemGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    rig_.SetUp();
    SetIdentityMatrix(&view_);
    projection_ = view_;
    projection_.r[0].x = projection_.r[1].y = projection_.r[2].z = kScale;
  }
  void TearDown() override {
    SetEventPartyHooks(nullptr);
    items_.Release();
    rig_.TearDown();
    GlReadBackTest::TearDown();
  }
  // The package the loader would leave in the item slot, built; then the
  // pool. The field is not built: items keep their given height.
  void Load(const std::vector<FieldModelPlan>& models) {
    FieldPackagePlan plan;
    plan.models = models;
    LoadBytes(qv::test::BuildFieldPackage(plan));
  }
  void LoadBytes(std::vector<uint8_t> bytes) {
    items_.Init();
    bytes_ = std::move(bytes);
    const char* why = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(items_.GetPackage(), GetGameMem()->FindArea("ITEM_COM_RESOURCE"),
                                  "item/common.cat", bytes_.data(), bytes_.size(), &why))
        << (why != nullptr ? why : "");
    ASSERT_TRUE(items_.BuildCommon());
    items_.Build(ItemBuildRecord{&rig_.field, nullptr, nullptr});
  }
  CItemBase* SpawnAtOrigin(int kind) {
    const int index = items_.Spawn(kind, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
    CItemBase* item = items_.GetItem(index);
    if (item != nullptr) item->PostUpdate();
    return item;
  }
  uint32_t Centre(const std::function<void()>& draw) {
    BeginModelFrame(kBlack);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return AtClip(pixels, 0.0f, 0.0f);
  }
  // The drawn pixels of the colour on the middle row.
  int MiddleRowWidth(const std::function<void()>& draw, uint32_t colour) {
    return MiddleRowSpan(draw, colour).count;
  }
  struct Span {
    int count = 0, first = -1, last = -1;  // columns of the colour
  };
  Span MiddleRowSpan(const std::function<void()>& draw, uint32_t colour) {
    BeginModelFrame(kBlack);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    Span span;
    for (int x = 0; x < kWidth; ++x) {
      if (pixels[static_cast<size_t>(kHeight / 2 * kWidth + x)] != colour) continue;
      ++span.count;
      if (span.first < 0) span.first = x;
      span.last = x;
    }
    return span;
  }
  // The test data folder's package loaded and its medal spawned at the
  // origin, the lead too far to draw it in. The square's 20 units to a
  // side fill half of the view's width, and its plane sits half way
  // through the clip depth range (0..1): on the near plane, the half its
  // turn tips towards the eye would be cut away.
  CItemBase* SpawnTestPackageMedal() {
    LoadBytes(qv::test::TestItemPackage());
    lead_.SetPosition({3000.0f, 0.0f, 3000.0f, 0.0f});
    static CCharacter* s_lead = nullptr;
    s_lead = &lead_;
    static constexpr EventPartyHooks kParty{.lead = [] { return s_lead; }};
    SetEventPartyHooks(&kParty);
    projection_.r[0].x = projection_.r[1].y = projection_.r[2].z = 0.5f / qv::test::kTestItemHalf;
    projection_.r[3].z = 0.5f;
    return SpawnAtOrigin(kItemKindMedal);
  }

  qv::test::FieldRig rig_;
  CCharacter lead_;
  CItemCtrl items_;
  std::vector<uint8_t> bytes_;
  Matrix44 view_, projection_;
};

TEST_F(ItemGlTest, EachKindDrawsItsModels) {
  Load({Quad("ITEM_MEDAL", kRed), Quad("ITEM_RIPO", kGreen), Quad("ITEM_KEY", kBlue),
        Quad("ITEM_KEY_A", kWhite)});
  struct Case {
    int kind;
    uint32_t main, pass_a;
  };
  for (const Case& c : {Case{kItemKindMedal, kRed, kBlack}, Case{kItemKindRecovery, kGreen, kBlack},
                        Case{kItemKindKey, kBlue, kWhite}}) {
    SCOPED_TRACE(c.kind);
    items_.ClearAll();
    CItemBase* item = SpawnAtOrigin(c.kind);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsModelLoaded(0));
    EXPECT_EQ(item->IsModelLoaded(1), c.kind == kItemKindKey);
    EXPECT_EQ(Centre([&] { item->Draw(view_, projection_); }), c.main);
    EXPECT_EQ(Centre([&] { item->DrawPassA(view_, projection_); }), c.pass_a);
    item->Clear();
    EXPECT_EQ(Centre([&] { item->Draw(view_, projection_); }), kBlack) << "cleared";
  }
}

TEST_F(ItemGlTest, AMissingModelLeavesAWorkingItemThatDrawsNothing) {
  Load({Quad("ITEM_MEDAL", kRed)});
  CItemBase* item = SpawnAtOrigin(kItemKindRecovery);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->IsModelLoaded(0));
  EXPECT_EQ(item->GetState(), CItemBase::kResting);
  EXPECT_EQ(Centre([&] { item->Draw(view_, projection_); }), kBlack);
  CItemBase* medal = SpawnAtOrigin(kItemKindMedal);
  EXPECT_EQ(Centre([&] { medal->Draw(view_, projection_); }), kRed);
}

// The test data folder's package: the medal's square turns about its
// upright axis by its motion (a whole turn in kTestItemSpinFrames) on top
// of the item's own slow spin (2 degrees a frame), so within a quarter of
// the motion's frames plus a few it is seen edge on; by the spin alone it
// would have turned 30 degrees and kept most of its width.
TEST_F(ItemGlTest, TheTestPackagesRestingMedalTurnsByItsMotion) {
  CItemBase* medal = SpawnTestPackageMedal();
  ASSERT_NE(medal, nullptr);
  ASSERT_TRUE(medal->IsModelLoaded(0));
  const uint32_t colour = qv::test::kTestItemModels[0].colour;
  auto draw = [&] { medal->Draw(view_, projection_); };
  const int full = MiddleRowWidth(draw, colour);
  EXPECT_NEAR(full, kWidth / 2, 2);
  std::vector<int> widths;
  const int frames = qv::test::kTestItemSpinFrames / 4 + 4;
  for (int i = 0; i < frames; ++i) {
    items_.Update(1.0f);
    medal->PostUpdate();
    widths.push_back(MiddleRowWidth(draw, colour));
  }
  EXPECT_EQ(medal->GetState(), CItemBase::kResting);
  const int widest = *std::max_element(widths.begin(), widths.end());
  const int narrowest = *std::min_element(widths.begin(), widths.end());
  EXPECT_GT(widest, 0);
  EXPECT_LT(narrowest, widest / 4) << ::testing::PrintToString(widths);
  // It keeps turning: the frames differ.
  EXPECT_NE(widths[1], widths[4]) << ::testing::PrintToString(widths);
}

// Its first updates turn it only a few degrees: both halves of the square
// still show, the middle row spanning the view's middle half about the
// centre.
TEST_F(ItemGlTest, TheTestPackagesMedalKeepsBothHalvesThroughItsFirstUpdates) {
  CItemBase* medal = SpawnTestPackageMedal();
  ASSERT_NE(medal, nullptr);
  const uint32_t colour = qv::test::kTestItemModels[0].colour;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Span span = MiddleRowSpan([&] { medal->Draw(view_, projection_); }, colour);
    EXPECT_NEAR(span.first, kWidth / 4, 1);
    EXPECT_NEAR(span.last, kWidth * 3 / 4 - 1, 1);
    EXPECT_EQ(span.count, span.last - span.first + 1);
    items_.Update(1.0f);
    medal->PostUpdate();
  }
}

}  // namespace
