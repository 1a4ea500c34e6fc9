// The items' models drawn on the GL device (headless) and read back: a
// package of plain coloured quads named as the kinds' models; the key's
// second model in the first extra pass; nothing while an item blinks off,
// is cleared, or for a kind whose model the package lacks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assets/cat_asset.h"
#include "field_fixture.h"
#include "stage/item_ctrl.h"
#include "support/headless_engine.h"
#include "system/game_mem.h"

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
    items_.Release();
    rig_.TearDown();
    GlReadBackTest::TearDown();
  }
  // The package the loader would leave in the item slot, built; then the
  // pool. The field is not built: items keep their given height.
  void Load(const std::vector<FieldModelPlan>& models) {
    items_.Init();
    FieldPackagePlan plan;
    plan.models = models;
    bytes_ = qv::test::BuildFieldPackage(plan);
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

  qv::test::FieldRig rig_;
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

}  // namespace
