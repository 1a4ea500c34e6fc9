// The set-up menu's character view on the null device: its states from a
// request to the running figure and back, the work buffer it shares with
// the party, the orbit eye and the viewport offsets, and how the figure is
// built for each form (paired, from the second build, alone), with the
// builds that do not fit and the requests that got no store slot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "chara/playable_rig.h"
#include "chara/viewer_rig.h"
#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/viewport.h"
#include "support/chara_table_writer.h"
#include "system/memory/block_pool.h"

// Drives the character view through its static interface and checks the figure, the work buffer,
// the camera and the scene constants it leaves behind. A figure appears only after a fixed order
// of calls: Setup, the builds, the slot, Request, one Step that binds the store slots, Provide to
// fill them, then more Steps until the view runs. The states seen on the way are 0 idle, 1
// requested, 3 waiting for files, 4 built and 5 running. The view, the resource store and the
// stage record are shared by all cases inside one test, so the loops that build figures end each
// pass with Stop and Teardown.
class ViewerTest : public PlayableTest, protected ViewerWorld {
 protected:
  // The playable rig comes up first because the area for the provided packages is looked up in the
  // game memory. ViewerWorld keeps that pointer and loads each package into it.
  void SetUp() override {
    PlayableTest::SetUp();
    ViewerWorld::SetUp(GetGameMem()->FindArea(kArea));
  }
  // Reverse order of SetUp: the view is stopped and closed and the store destroyed while the
  // playable rig underneath still stands.
  void TearDown() override {
    ViewerWorld::TearDown();
    PlayableTest::TearDown();
  }
};

namespace {

using qv::test::CharaPackagePlan;
using qv::test::CompleteCharaPackagePlan;

// The pool Setup allocates from when the party holds no buffer. Tests that lend a party buffer
// take it from here too, since Teardown gives it back to this pool.
constexpr int kWorkPool = 2;

// The size of the block handed out at p in the work pool; 0 when none is.
int32_t HeldBlock(const void* p) {
  // Compares addresses only and never reads through p, so it may be asked about a block that has
  // already been freed.
  const MemoryMapPool* pool = GetMemoryMapPool(kWorkPool);
  for (int i = 0; i < pool->Count(); ++i) {
    const BlockPoolEntry& e = pool->EntryAt(i);
    if (e.address == p && e.used != 0) return e.size;
  }
  return 0;
}

// Blocks handed out in the work pool that could hold a figure.
int FigureSizedBlocks() {
  const MemoryMapPool* pool = GetMemoryMapPool(kWorkPool);
  int n = 0;
  for (int i = 0; i < pool->Count(); ++i) {
    const BlockPoolEntry& e = pool->EntryAt(i);
    // The size limit leaves small blocks out: the 4096-byte party buffer used below does not
    // count, while a buffer of 470016 bytes does. Callers compare the count before and after, so
    // blocks held by others do not matter.
    if (e.address != nullptr && e.used != 0 && e.size >= GetPlayableCharacterMemory()) ++n;
  }
  return n;
}

// The complete character without its own motions: a figure built from it
// has motions only when they came from another package.
CharaPackagePlan WithoutMotions() {
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  plan.labels.erase("MOTION_0");
  return plan;
}

TEST_F(ViewerTest, ARequestRunsThroughTheStatesAndStopGoesBackToIdle) {
  ViewerStage::Setup();
  EXPECT_TRUE(ViewerStage::IsIdle());
  ViewerStage::Step();
  EXPECT_EQ(ViewerStage::GetState(), 0) << "idle stays idle";

  // Hands over the builds of both forms, so the switch to the second form at the end of this test
  // needs only a new slot and a new request.
  GiveBuilds(3);
  ViewerStage::SetSlot(3);
  ViewerStage::Request(false);
  EXPECT_EQ(ViewerStage::GetState(), 1);
  ViewerStage::Step();
  // Binding happens inside the step: 1 becomes 3 at once.
  EXPECT_EQ(ViewerStage::GetState(), 3);
  EXPECT_TRUE(IsFastLoading());
  EXPECT_EQ(LoaderFakes().started, 0);
  EXPECT_EQ(Viewer().pShown, &Viewer());
  // Binding only claimed the slot. The package must be put in before the loader counts as idle,
  // because the next Step after that builds the figure from it.
  ASSERT_TRUE(Provide(Viewer().normalRequest, CompleteCharaPackagePlan()));

  // The loader is busy: the view waits, without a time-out.
  LoadQueueAdd(0, nullptr, nullptr, 0, nullptr);
  ASSERT_FALSE(IsLoaderIdle());
  for (int i = 0; i < 3; ++i) ViewerStage::Step();
  EXPECT_EQ(ViewerStage::GetState(), 3);
  EXPECT_FALSE(LoaderFakes().finished);

  // The reset empties the queue, which makes the loader idle again. Fast loading is then switched
  // on by hand, so the false expected after the Step can only come from the view ending its load.
  ResetLoader();
  SetFastLoading(true);
  ViewerStage::Step();
  EXPECT_EQ(ViewerStage::GetState(), 4);
  EXPECT_TRUE(LoaderFakes().finished);
  EXPECT_FALSE(IsFastLoading());
  EXPECT_EQ(ModelOf(Viewer(), 2),
            GetCatModel(PackageOf(Viewer().normalRequest)->FindLabelledSlot("COS"), "BODY", 0));

  // Animate and Draw wait for state 5.
  const Float4 before = GetSceneParams().eye_position;
  // The figure is already built in state 4 but has not appeared. Drawing now would move the
  // scene's eye, which is why its z is compared with the value from before.
  ViewerStage::Animate();
  ViewerStage::Draw();
  EXPECT_FALSE(Listed(&Viewer()));
  EXPECT_EQ(GetSceneParams().eye_position.z, before.z);

  // Goes from 4 to 5 and makes the figure appear. It is listed only by the Animate that follows,
  // not by this Step.
  ViewerStage::Step();
  EXPECT_TRUE(ViewerStage::IsRunning());
  EXPECT_TRUE(Viewer().IsAppeared());
  ViewerStage::Animate();
  EXPECT_TRUE(Listed(&Viewer())) << "the figure's step puts it in the frame's list";
  ViewerStage::Step();
  EXPECT_TRUE(ViewerStage::IsRunning());
  EXPECT_FALSE(Listed(&Viewer())) << "the lists rotated";
  // Step turns the two cast lists round: the figure that Animate put in list 0 is now the first
  // entry of list 1, and list 0 is empty of it until the next Animate.
  EXPECT_EQ(GetCastList(1)->GetListed(0), &Viewer());

  ViewerStage::Stop();
  EXPECT_TRUE(ViewerStage::IsIdle());
  EXPECT_EQ(Viewer().GetModel(2), nullptr) << "the figure is released";
  EXPECT_EQ(GetCharaResourceStore()->FindSlot(Viewer().normalRequest), nullptr) << "the store unloaded";
  ViewerStage::Animate();
  EXPECT_FALSE(Listed(&Viewer()));

  // The other form starts again at 1 and binds its own files.
  ViewerStage::SetSlot(13);
  ViewerStage::Request(true);
  EXPECT_EQ(ViewerStage::GetState(), 1);
  ViewerStage::Step();
  EXPECT_EQ(ViewerStage::GetState(), 3);
  EXPECT_NE(GetCharaResourceStore()->FindSlot(Viewer().secondRequest), nullptr);
  EXPECT_EQ(GetCharaResourceStore()->FindSlot(Viewer().normalRequest), nullptr);
  ASSERT_TRUE(Provide(Viewer().secondRequest, CompleteCharaPackagePlan()));
  StepUntilRunning();
  EXPECT_TRUE(ViewerStage::IsRunning());
  // This second form stands alone, so the viewer itself is built from the second request's package
  // and the normal request stays unbound.
  EXPECT_EQ(Viewer().pCatAsset, PackageOf(Viewer().secondRequest));
}

TEST_F(ViewerTest, SetupKeepsThePartysBufferOrTakesOneFromPool2) {
  struct Case {
    const char* name;
    bool party_holds_one;
  };
  // The order of the cases is free: Teardown clears the recorded party buffer, so the second case
  // really starts without one.
  for (const Case& c : {Case{"the party's buffer", true}, Case{"a buffer of its own", false}}) {
    SCOPED_TRACE(c.name);
    constexpr int32_t kPartySize = 4096;
    uint8_t* party = nullptr;
    if (c.party_holds_one) {
      party = static_cast<uint8_t*>(MemoryMapAlloc(kWorkPool, kPartySize, 16));
      ASSERT_NE(party, nullptr);
      stage->party_buffer = party;
      stage->party_buffer_size = kPartySize;
    }
    const int blocks = FigureSizedBlocks();
    // The counter runs on across the cases, so only its rise by one is checked.
    const int clears = stage->party_member_clears;

    ViewerStage::Setup();
    EXPECT_EQ(stage->party_member_clears, clears + 1);
    int32_t size = 0;
    uint8_t* work = ViewerStage::WorkBuffer(&size);
    if (c.party_holds_one) {
      EXPECT_EQ(work, party);
      EXPECT_EQ(size, kPartySize);
      EXPECT_EQ(FigureSizedBlocks(), blocks) << "nothing allocated";
    } else {
      ASSERT_NE(work, nullptr);
      EXPECT_EQ(size, 470016);
      EXPECT_EQ(size, GetPlayableCharacterMemory());
      EXPECT_EQ(FigureSizedBlocks(), blocks + 1);
      // The pool may hand out a block larger than asked for, hence at least and not equal.
      EXPECT_GE(HeldBlock(work), 470016);
      EXPECT_EQ(stage->party_buffer, work) << "recorded as the party's";
      EXPECT_EQ(stage->party_buffer_size, size);
    }
    EXPECT_EQ(GetCastList(0)->GetCapacity(), 32);
    EXPECT_EQ(GetCastList(1)->GetCapacity(), 32);
    EXPECT_EQ(GetCastList(0)->GetCamera(), &ViewerStage::GetCamera());

    ViewerStage::Teardown();
    EXPECT_EQ(stage->party_buffer, nullptr);
    EXPECT_EQ(ViewerStage::WorkBuffer(nullptr), nullptr);
    // Teardown frees the recorded buffer in both cases, even when the party had allocated it.
    // Whoever lends a buffer must not free it again afterwards.
    EXPECT_EQ(HeldBlock(work), 0) << "the party's buffer went back to the pool";
    EXPECT_EQ(GetCastList(0)->GetCapacity(), 0);
  }
}

TEST_F(ViewerTest, WithoutAPartyTheViewStillGivesItsBufferBack) {
  // With no stage services there is no party record to keep the buffer in, so the view has to
  // remember its own pointer, both for a second Setup and for Teardown.
  SetCharaStageServices(nullptr);
  const int blocks = FigureSizedBlocks();
  ViewerStage::Setup();
  uint8_t* work = ViewerStage::WorkBuffer(nullptr);
  ViewerStage::Setup();  // opened again: its own buffer, not a second one
  EXPECT_EQ(ViewerStage::WorkBuffer(nullptr), work);
  EXPECT_EQ(FigureSizedBlocks(), blocks + 1);
  ViewerStage::Teardown();
  EXPECT_EQ(HeldBlock(work), 0);
  EXPECT_EQ(FigureSizedBlocks(), blocks);
}

TEST_F(ViewerTest, SetupPlacesTheCameraAndTheOrbit) {
  // Values unlike the defaults go in before Setup. If Setup failed to reset one of them, the orbit
  // eye below would differ from (0, 50, 500).
  ViewerStage::SetAngle(1.0f);
  ViewerStage::SetDistance(30.0f);
  ViewerStage::SetHeight(90.0f);
  ViewerStage::Setup();
  Float4 eye, target;
  ViewerStage::GetCamera().GetEye(&eye);
  ViewerStage::GetCamera().GetTarget(&target);
  EXPECT_FLOAT_EQ(eye.y, 50.0f);
  EXPECT_FLOAT_EQ(eye.z, 500.0f);
  EXPECT_FLOAT_EQ(target.y, 50.0f);
  EXPECT_FLOAT_EQ(target.z, 0.0f);
  // 0.43633232 is 25 degrees in radians.
  EXPECT_FLOAT_EQ(ViewerStage::GetCamera().GetFov(), 0.43633232f);
  const Float4 orbit = ViewerStage::OrbitEye();
  EXPECT_FLOAT_EQ(orbit.x, 0.0f) << "angle 0 after Setup";
  EXPECT_FLOAT_EQ(orbit.y, 50.0f);
  EXPECT_FLOAT_EQ(orbit.z, 500.0f) << "distance 0 after Setup";
}

TEST_F(ViewerTest, TheOrbitEye) {
  struct Case {
    float angle, distance, height;
    Float4 eye;
  };
  const float half_pi = std::numbers::pi_v<float> / 2;
  // The eye circles the origin at radius 500 + distance: x is sin(angle) times the radius, z is
  // cos(angle) times it, and y is the height unchanged. For half pi and 100 the radius is 600,
  // giving (600, 70, 0). For pi and -100 it is 400, and the cosine of -1 gives z = -400.
  const Case cases[] = {
      {0.0f, 0.0f, 50.0f, {0, 50, 500, 1}},
      {0.0f, 0.0f, 120.0f, {0, 120, 500, 1}},
      {half_pi, 100.0f, 70.0f, {600, 70, 0, 1}},
      {std::numbers::pi_v<float>, -100.0f, 10.0f, {0, 10, -400, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance);
    ViewerStage::SetAngle(c.angle);
    ViewerStage::SetDistance(c.distance);
    ViewerStage::SetHeight(c.height);
    const Float4 eye = ViewerStage::OrbitEye();
    // x and z come from sine and cosine of a rounded pi, so a value meant to be 0 is only near it.
    // The height passes through unchanged and is compared more tightly.
    EXPECT_NEAR(eye.x, c.eye.x, 1e-3f);
    EXPECT_FLOAT_EQ(eye.y, c.eye.y);
    EXPECT_NEAR(eye.z, c.eye.z, 1e-3f);
    EXPECT_FLOAT_EQ(eye.w, 1.0f);
  }
}

TEST_F(ViewerTest, TheViewportStartsAtTheSlotsOffset) {
  struct Case {
    int slot, width;
    float x;
  };
  // The result is (width - 960) / 4 plus the slot's offset. At width 960 the first part is 0, so
  // the expected value is the offset itself, such as 265 for slot 0. Slot 11 at 1280 gives 80 +
  // 260 = 340.
  const Case cases[] = {
      {13, 1920, 510.0f},  // (1920 - 960) / 4 + 270
      {0, 960, 265.0f},   {9, 960, 270.0f},     {10, 960, 320.0f},
      {11, 1280, 340.0f}, {19, 960, 270.0f},    {-1, 1920, 240.0f},  // outside the table: offset 0
      {20, 1920, 240.0f}, {1000000, 960, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " width " << c.width);
    ViewerStage::SetSlot(c.slot);
    EXPECT_FLOAT_EQ(ViewerStage::ViewportX(c.width), c.x);
  }
}

TEST_F(ViewerTest, EachFormBuildsItsFigure) {
  struct Case {
    const char* name;
    int index;
    bool second;
    bool paired, use_second;
    bool normal_bound, second_bound;
  };
  // Only the second forms of characters 8 and 9 are paired: the viewer shows the normal form, the
  // partner the second, and both requests are bound. Character 3's second form replaces the normal
  // one and binds a single request.
  const Case cases[] = {
      {"second form of character 8", 8, true, true, false, true, true},
      {"second form of character 9", 9, true, true, false, true, true},
      {"second form of character 3", 3, true, false, true, false, true},
      {"normal form of character 8", 8, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndRequest(c.index, c.second);
    ASSERT_EQ(ViewerStage::GetState(), 3);
    CViewerPlayable2& v = Viewer();
    EXPECT_EQ(v.iCharaIndex, c.index);
    EXPECT_EQ(v.bSecondForm, c.second ? 1 : 0);
    EXPECT_EQ(v.bPaired, c.paired ? 1 : 0);
    EXPECT_EQ(v.bUseSecondBuild, c.use_second ? 1 : 0);
    // Both requests are filled in for every form. Which of them matters shows only in the store
    // slots bound, checked below.
    EXPECT_EQ(v.normalRequest.charaId, GetCharacterIdName(c.index));
    EXPECT_EQ(v.secondRequest.charaId, GetCharacterIdName(kSecondFormOffset + c.index));
    EXPECT_EQ(v.normalRequest.kind, 1);
    EXPECT_EQ(v.secondRequest.kind, 1);
    EXPECT_EQ(GetCharaResourceStore()->FindSlot(v.normalRequest) != nullptr, c.normal_bound);
    EXPECT_EQ(GetCharaResourceStore()->FindSlot(v.secondRequest) != nullptr, c.second_bound);
    if (c.normal_bound) {
      ASSERT_TRUE(Provide(v.normalRequest, CompleteCharaPackagePlan()));
    }
    // The partner's own package has no motions: it must take the normal form's.
    if (c.second_bound) {
      ASSERT_TRUE(Provide(v.secondRequest, c.paired ? WithoutMotions() : CompleteCharaPackagePlan()));
    }
    StepUntilRunning();
    ASSERT_TRUE(ViewerStage::IsRunning());

    // A pair still shows the normal form in the viewer, so the second request is the one shown
    // only when the second build is used alone.
    const CharaResourceRequest& shown = c.use_second ? v.secondRequest : v.normalRequest;
    CCatAsset* package = PackageOf(shown);
    EXPECT_EQ(v.pCatAsset, package);
    EXPECT_EQ(v.uNameHash, shown.charaId);
    EXPECT_EQ(v.iLevel, 1);
    EXPECT_EQ(v.iCostumeId,
              c.use_second ? static_cast<int32_t>(kSecondCostume) : static_cast<int32_t>(kFirstCostume));
    EXPECT_EQ(ModelOf(v, 2), GetCatModel(package->FindLabelledSlot("COS"), "BODY", 0));
    EXPECT_EQ(v.GetFacialController(), &v.facial);
    EXPECT_FLOAT_EQ(v.fCameraNearA, -1.0f);
    EXPECT_FALSE(v.TestFlag(8));
    EXPECT_EQ(v.bDrawParts, 1);
    EXPECT_TRUE(v.IsAppeared());
    if (c.paired) {
      CPlayableCharacter& p = v.partner;
      CCatAsset* second = PackageOf(v.secondRequest);
      EXPECT_EQ(p.pCatAsset, second);
      EXPECT_EQ(p.uNameHash, v.secondRequest.charaId);
      EXPECT_EQ(p.iCostumeId, static_cast<int32_t>(kSecondCostume));
      EXPECT_EQ(ModelOf(p, 2), GetCatModel(second->FindLabelledSlot("COS"), "BODY", 0));
      EXPECT_NE(p.pModelMotions[0][0][0], nullptr) << "motions from the normal form's package";
      // Taking poses from the viewer's models is what keeps the two bodies in step, so the
      // viewer's models must outlive the partner's use of them.
      EXPECT_EQ(p.GetModel(2)->GetShareSource(), v.GetModel(2)) << "the body poses from the viewer's";
      EXPECT_EQ(p.GetModel(0)->GetShareSource(), v.GetModel(0)) << "the hair poses from the viewer's";
      EXPECT_FLOAT_EQ(p.fCameraNearA, -1.0f);
      EXPECT_EQ(p.bDrawParts, 1);
      EXPECT_TRUE(p.IsAppeared());
      EXPECT_FALSE(Listed(&p));
    } else {
      // Earlier passes of this loop built a partner in the same viewer object. Finding none here
      // also shows that closing the view released it.
      EXPECT_EQ(v.partner.pCatAsset, nullptr);
      EXPECT_FALSE(v.partner.IsAppeared());
      EXPECT_EQ(v.GetModel(2)->GetShareSource(), nullptr);
    }
    ViewerStage::Stop();
    ViewerStage::Teardown();
  }
}

TEST_F(ViewerTest, ADurabilityZeroCostumeShowsItsLastBreakStage) {
  struct Case {
    int32_t durability;
    int stage;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{100, 0}}) {
    SCOPED_TRACE(testing::Message() << "durability " << c.durability);
    // The row's key is the costume that GiveBuilds puts into the normal build, so the figure finds
    // this durability. The table goes in before the view opens because the break stage is settled
    // while the figure is built.
    const auto table = qv::test::EquipEntry(
        std::vector<qv::test::CostumeRowPlan>{{kFirstCostume, GetCharacterIdName(2), 0, c.durability}});
    ASSERT_TRUE(InstallCostumeTable(table.data(), static_cast<int32_t>(table.size())));
    OpenAndRequest(2, false);
    ASSERT_TRUE(Provide(Viewer().normalRequest, CompleteCharaPackagePlan()));
    StepUntilRunning();
    ASSERT_NE(Viewer().pBreakTable, nullptr);
    EXPECT_EQ(Viewer().iBreakStage, c.stage);
    ViewerStage::Stop();
    ViewerStage::Teardown();
  }
  ClearEquipmentTables();
}

TEST_F(ViewerTest, ABreakTablelessCostumeOfDurabilityZeroStaysAtStage0) {
  const auto table = qv::test::EquipEntry(std::vector<qv::test::CostumeRowPlan>{{kFirstCostume, 0, 0, 0}});
  ASSERT_TRUE(InstallCostumeTable(table.data(), static_cast<int32_t>(table.size())));
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  // Durability 0 would ask for the last break stage, but without the BREAK entry there is no table
  // to take a stage from, and the figure keeps stage 0.
  std::erase_if(plan.labels["COS"].raw_entries,
                [](const qv::test::CatEntry& e) { return e.name == "BREAK"; });
  OpenAndRequest(2, false);
  ASSERT_TRUE(Provide(Viewer().normalRequest, plan));
  StepUntilRunning();
  EXPECT_EQ(Viewer().pBreakTable, nullptr);
  EXPECT_EQ(Viewer().iBreakStage, 0);
  ClearEquipmentTables();
}

// The smallest work buffer size for which `loads` answers true.
int32_t SmallestFit(const std::function<bool(int32_t)>& loads) {
  // Halving works only if every size above a fitting one also fits. The answer stays within low
  // and high. With high 8 and a true answer from 4 up, it tries 4 (true), 2 and 3 (false) and
  // returns 4. The upper end itself is never tried, so it also comes back when nothing fits.
  int32_t low = 1, high = GetPlayableCharacterMemory();
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (loads(mid)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

TEST_F(ViewerTest, APairThatDoesNotFitTheBufferShowsNoFigure) {
  // What one figure needs, and what it takes once loaded.
  LoadPackage(CompleteCharaPackagePlan());
  std::vector<uint8_t> scratch(static_cast<size_t>(GetPlayableCharacterMemory()));
  int32_t taken = 0;
  const int32_t need = SmallestFit([&](int32_t size) {
    CPlayableCharacter& c = Bound();
    CharacterWorkBuffer work{scratch.data(), size};
    const bool ok = c.LoadResources(1, 1, nullptr, &work, nullptr);
    // Each successful try is smaller than the one before it, so the value left at the end belongs
    // to the smallest buffer that fits, the same size as `need`. It stays 0 if no try succeeded,
    // which the assertion after the search catches.
    if (ok) taken = work.used;
    // Released after a failed load too, so that each try starts from an empty character.
    c.Release();
    return ok;
  });
  ASSERT_GT(taken, 0);

  struct Case {
    const char* name;
    int32_t size;
    bool shown;
  };
  // The viewer loads first and keeps `taken` bytes, and the partner then needs `need` bytes of
  // what is left. If they were 80 and 100, a buffer of 180 would hold the pair and 179 would not.
  const Case cases[] = {
      {"room for both", taken + need, true},
      {"one byte short", taken + need - 1, false},
      {"room for the viewer only", need, false},
  };
  constexpr int32_t kGuard = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is larger than the size recorded for the party. A write past the recorded end
    // lands in the 256 marked bytes and is found below, without damage to the pool.
    auto* party = static_cast<uint8_t*>(MemoryMapAlloc(kWorkPool, c.size + kGuard, 16));
    ASSERT_NE(party, nullptr);
    std::fill(party + c.size, party + c.size + kGuard, uint8_t{0xA5});
    stage->party_buffer = party;
    stage->party_buffer_size = c.size;

    OpenAndRequest(8, true);
    ASSERT_TRUE(Provide(Viewer().normalRequest, CompleteCharaPackagePlan()));
    ASSERT_TRUE(Provide(Viewer().secondRequest, CompleteCharaPackagePlan()));
    StepUntilRunning();
    EXPECT_TRUE(ViewerStage::IsRunning()) << "the view runs, with or without a figure";
    for (int i = 0; i < kGuard; ++i) ASSERT_EQ(party[c.size + i], 0xA5) << "written past the buffer at " << i;
    // A pair is shown whole or not at all: in the last case the viewer alone would fit, yet its
    // model is gone as well.
    EXPECT_EQ(Viewer().GetModel(2) != nullptr, c.shown);
    EXPECT_EQ(Viewer().partner.GetModel(2) != nullptr, c.shown);
    EXPECT_EQ(Viewer().TestFlag(kCastActive), c.shown);
    // A running view without a figure must still get through Animate and Step, which the two short
    // cases try.
    ViewerStage::Animate();
    ViewerStage::Step();
    ViewerStage::Stop();
    ViewerStage::Teardown();  // gives the party's buffer back
  }
}

TEST_F(ViewerTest, ARequestWithoutAStoreSlotShowsNoFigure) {
  // Every slot taken by other characters.
  for (uint32_t id = 1; id <= CharaResourceStore::kSlots; ++id) {
    // The claimed requests carry small ids and zeros elsewhere, while the view asks with a
    // character's name id and kind 1. None of them matches its request, and no slot is left to
    // claim.
    GetCharaResourceStore()->BindFiles(CharaResourceRequest{id, 0, 0, 0, 0});
  }
  OpenAndRequest(4, false);
  EXPECT_EQ(GetCharaResourceStore()->FindSlot(Viewer().normalRequest), nullptr);
  // Nothing can be provided here, as there is no slot to fill. The view must reach running all the
  // same and not wait for files that never come.
  StepUntilRunning();
  EXPECT_TRUE(ViewerStage::IsRunning());
  EXPECT_EQ(Viewer().pCatAsset, nullptr);
  EXPECT_EQ(Viewer().GetModel(2), nullptr);
  EXPECT_FALSE(Viewer().TestFlag(kCastActive));
  ViewerStage::Animate();
  ViewerStage::Step();
  // The device's counter runs on, so it is read just before Draw and must be unchanged after it.
  const uint64_t draws = Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
  ViewerStage::Draw();
  EXPECT_EQ(Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive), draws);
}

TEST_F(ViewerTest, StartActionReachesThePartnerOnlyWhilePaired) {
  for (bool paired : {true, false}) {
    SCOPED_TRACE(paired ? "paired" : "alone");
    OpenAndRequest(9, paired);
    ASSERT_TRUE(Provide(Viewer().normalRequest, CompleteCharaPackagePlan()));
    if (paired) {
      ASSERT_TRUE(Provide(Viewer().secondRequest, CompleteCharaPackagePlan()));
    }
    StepUntilRunning();
    // A mark that the started action, 0, cannot be confused with: the partner's value turns to 0
    // only if the viewer passed the call on.
    Viewer().partner.iAction = -7;
    Viewer().StartAction(0, 0, nullptr, -1, false);
    EXPECT_EQ(Viewer().iAction, 0);
    EXPECT_EQ(Viewer().partner.iAction == 0, paired);
    ViewerStage::Stop();
    ViewerStage::Teardown();
  }
}

}  // namespace

namespace {

TEST_F(ViewerTest, DrawLightsTheFigureWithItsOwnSceneConstants) {
  OpenAndRequest(5, false);
  ASSERT_TRUE(Provide(Viewer().normalRequest, CompleteCharaPackagePlan()));
  StepUntilRunning();
  ASSERT_TRUE(ViewerStage::IsRunning());
  SceneParams& scene = GetSceneParams();
  const Float4 lit{0.7f, 0.6f, 0.5f, 1.0f};
  // Every light gets a colour that matches none of the expected ones, so the white and the two
  // blacks below must have been written by Draw.
  for (Float4& c : scene.light_colours) c = lit;
  // The distance is still 0 from Setup, so a quarter turn at height 80 puts the eye at (500, 80,
  // 0).
  ViewerStage::SetAngle(std::numbers::pi_v<float> / 2);
  ViewerStage::SetHeight(80.0f);
  ViewerStage::Draw();

  struct Case {
    const char* what;
    Float4 got, want;
  };
  // The values are copied into the table here, so it has to be built after Draw.
  const Case cases[] = {
      {"eye", scene.eye_position, {500, 80, 0, 1}},
      {"eye direction", scene.eye_direction, {0, -1, 0, 1}},
      {"light 0 position", scene.light_positions[0], {0, 100, 0, 1}},
      {"light 0 direction", scene.light_directions[0], {0, 0, -1, 0}},
      {"light 0 colour", scene.light_colours[0], {1, 1, 1, 1}},
      {"light 1 colour", scene.light_colours[1], {0, 0, 0, 0}},
      {"light 2 colour", scene.light_colours[2], {0, 0, 0, 0}},
      {"scene colour", scene.ambient, {1, 1, 1, 1}},
      {"toon direction", scene.highlight_direction, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.got.x, c.want.x, 1e-3f);
    EXPECT_NEAR(c.got.y, c.want.y, 1e-3f);
    EXPECT_NEAR(c.got.z, c.want.z, 1e-3f);
    EXPECT_NEAR(c.got.w, c.want.w, 1e-3f);
  }
  float x, y, w, h;
  // Draw narrows the viewport to the figure's place on the screen. Whatever is drawn next relies
  // on getting the full width back.
  GetViewport(&x, &y, &w, &h);
  EXPECT_EQ(x, 0.0f) << "the full screen again after the view";
  EXPECT_EQ(w, static_cast<float>(GetScreenWidth()));
}

}  // namespace
