// The mini map's binding of the field's map and the costume-break scene's
// course, on the null device: which map records bind and at what zoom,
// where world points fall on the picture, and when the costume-break scene
// opens, advances, lasts and closes. Their drawings are read back in
// mini_map_gl_test.cpp.
#include "stage/hud/mini_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "hud_fixture.h"
#include "map_field.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/costume_break.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"

namespace {

using ActUiCtrl::CMiniMap;
using qv::test::HudTest;
using qv::test::MapField;

// Checks three things about the display's map and costume-break scene: which map records bind,
// where world points land on the picture, and how the scene runs. The map tests load a generated
// field package, hand its slot to BindFieldMap and read the resulting zoom, origin and extent back
// from the display's one map object. That object keeps its binding between calls, so a test that
// tries several records resets it with Init first. The scene tests open the scene through
// ActUiCtrl and drive it with Step followed by Update, because the motion advances in Step and
// Update alone leaves it where it is.
class MiniMapTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    StartDisplay(qv::test::TestHudPackagePlan());
  }
  // The field package goes first, while the base fixture's set-up is still in place, in the
  // reverse of the order they came up.
  void TearDown() override {
    field_.Release();
    HudTest::TearDown();
  }

  CMiniMap& Map() { return *ActUiCtrl::GetMiniMap(); }

  MapField field_;
};

TEST_F(MiniMapTest, TheFieldsRecordBindsTheMapOnlyWhenItIsSound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  using qv::test::BuildMapRecord;
  // Takes its own copy of the record and resizes it to n bytes. A shorter n drops the last floats
  // and a longer one appends zero bytes, so 16 leaves four floats and 24 makes six.
  auto cut = [](std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
  };
  struct Case {
    const char* what;
    bool picture;
    // nullopt builds a package with no map record, while an empty vector builds one whose record
    // has no bytes. Both must be refused with a note.
    std::optional<std::vector<uint8_t>> record;
    bool bound;
    // Compared only for rows that bind; the 0 in the other rows is not read.
    float zoom;
    bool note;  // a note on stderr
  };
  // BuildMapRecord takes the origin's x and z, the end's x and z, then the scale. The zoom is
  // scale / 2, so 1 gives 0.5 and 2 gives 1. From -3e38 to 3e38 is 6e38, past the largest float,
  // so the extent turns infinite although both ends are finite. Half the smallest denormal rounds
  // to 0 and is refused, while half of twice it is the smallest denormal itself and binds. A
  // missing picture is the one refusal that writes no note.
  const Case cases[] = {
      {"scale 1", true, qv::test::TestMapRecord(1.0f), true, 0.5f, false},
      {"scale 2", true, qv::test::TestMapRecord(2.0f), true, 1.0f, false},
      {"longer than five floats", true, cut(qv::test::TestMapRecord(2.0f), 24), true, 1.0f, false},
      {"no picture", false, qv::test::TestMapRecord(1.0f), false, 0.0f, false},
      {"no record", true, std::nullopt, false, 0.0f, true},
      {"four floats", true, cut(qv::test::TestMapRecord(1.0f), 16), false, 0.0f, true},
      {"empty record", true, std::vector<uint8_t>{}, false, 0.0f, true},
      {"zero extent in x", true, BuildMapRecord(5, -1000, 5, 1000, 1), false, 0.0f, true},
      {"end below origin in z", true, BuildMapRecord(-1000, 1000, 1000, -1000, 1), false, 0.0f, true},
      {"not a number", true, BuildMapRecord(nan, -1000, 1000, 1000, 1), false, 0.0f, true},
      {"infinite end", true, BuildMapRecord(-1000, -1000, inf, 1000, 1), false, 0.0f, true},
      {"extent beyond a float", true, BuildMapRecord(-3e38f, -1000, 3e38f, 1000, 1), false, 0.0f, true},
      {"zero scale", true, BuildMapRecord(-1000, -1000, 1000, 1000, 0), false, 0.0f, true},
      {"negative scale", true, BuildMapRecord(-1000, -1000, 1000, 1000, -2), false, 0.0f, true},
      // The zoom is half the scale: it must stay above 0 too.
      {"the smallest denormal scale", true, BuildMapRecord(-1000, -1000, 1000, 1000, tiny), false, 0.0f,
       true},
      {"twice the smallest denormal", true, BuildMapRecord(-1000, -1000, 1000, 1000, 2 * tiny), true, tiny,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A package without a picture leaves an earlier binding alone, so without this reset the "no
    // picture" row would still see the map bound by the row before it.
    Map().Init();
    ASSERT_TRUE(field_.Load(qv::test::BuildMapField(c.picture, c.record)));
    ::testing::internal::CaptureStderr();
    // The capture surrounds just this call, so err holds what the binding itself wrote.
    ActUiCtrl::BindFieldMap(field_.slot());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Map().IsBound(), c.bound);
    EXPECT_EQ(!err.empty(), c.note) << err;
    if (c.note) {
      // The note has to name the record, so that a reader of the log knows which part of the
      // package was refused.
      EXPECT_NE(err.find("mapbin"), std::string::npos) << err;
    }
    if (!c.bound) continue;
    EXPECT_FLOAT_EQ(Map().GetZoom(), c.zoom);
    EXPECT_FLOAT_EQ(Map().GetOrigin().x, -1000.0f);
    // The map's points are two-dimensional: their y holds the world's z.
    EXPECT_FLOAT_EQ(Map().GetEnd().y, 1000.0f);
    EXPECT_FLOAT_EQ(Map().GetExtent().x, 2000.0f);
    EXPECT_FLOAT_EQ(Map().GetExtent().y, 2000.0f);
  }
}

// The second package carries a sound record of scale 1 but no picture. The zoom must stay at 1.0,
// from the first record's scale 2; 0.5 would mean the second record had been taken over without
// its picture.
TEST_F(MiniMapTest, APackageWithoutAPictureLeavesABoundMapAsItWas) {
  ASSERT_TRUE(field_.Load(qv::test::BuildMapField(true, qv::test::TestMapRecord(2.0f))));
  ActUiCtrl::BindFieldMap(field_.slot());
  ASSERT_TRUE(Map().IsBound());
  // A package of its own name, so the first one stays loaded while the map is bound to it.
  MapField other("MAP_TEST_OTHER");
  ASSERT_TRUE(other.Load(qv::test::BuildMapField(false, qv::test::TestMapRecord(1.0f))));
  ActUiCtrl::BindFieldMap(other.slot());
  EXPECT_TRUE(Map().IsBound());
  EXPECT_FLOAT_EQ(Map().GetZoom(), 1.0f);
  // A null package, as a stage without a field gives, changes nothing.
  ActUiCtrl::BindFieldMap(nullptr);
  EXPECT_TRUE(Map().IsBound());
  other.Release();
  // The display's release unbinds it.
  ActUiCtrl::Release();
  EXPECT_FALSE(Map().IsBound());
}

TEST_F(MiniMapTest, WorldPointsFallOnThePictureFromOriginToEnd) {
  ASSERT_TRUE(field_.Load(qv::test::BuildMapField(true, qv::test::TestMapRecord(1.0f))));
  ActUiCtrl::BindFieldMap(field_.slot());
  ASSERT_TRUE(Map().IsBound());
  struct Case {
    float x, z, u, v;
  };
  // Each axis is (world - origin) / extent * 256. For x = 300 that is 1300 / 2000 * 256 = 166.4,
  // and for z = -400 it is 600 / 2000 * 256 = 76.8. Unequal x and z in the last row would show
  // swapped axes, which the rows on the diagonal cannot.
  const Case cases[] = {
      {-1000, -1000, 0, 0}, {1000, 1000, 256, 256}, {0, 0, 128, 128}, {300, -400, 166.4f, 76.8f}};
  for (const Case& c : cases) {
    const CMiniMap::Point p = Map().MapLocal(c.x, c.z);
    EXPECT_NEAR(p.x, c.u, 1e-3) << c.x << "," << c.z;
    EXPECT_NEAR(p.y, c.v, 1e-3) << c.x << "," << c.z;
  }
  // The window's centre is the backdrop record's centre.
  EXPECT_FLOAT_EQ(CMiniMap::kWindowCentre.x, 886.5f);
  EXPECT_FLOAT_EQ(CMiniMap::kWindowCentre.y, 74.5f);
}

// ------------------------------------------------------------ costume break

class CostumeBreakTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // The scene's layer takes its row from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    StartDisplay(qv::test::TestHudPackagePlan());
    // The scene needs its model, motion and material animation from the package; stopping here
    // keeps a missing one from showing up later as a wrong frame or state.
    ASSERT_NE(Scene().GetModel(), nullptr);
    ASSERT_NE(Scene().GetMotion(), nullptr);
    ASSERT_NE(Scene().GetMatAnim(), nullptr);
    // Step advances the scene only in this state, so the tests start in it.
    ActUiCtrl::EnterCostumeBreakMode();
  }

  // The base fixture is torn down before the memory map, since the scene's layer holds a row from
  // one of its pools.
  void TearDown() override {
    HudTest::TearDown();
    TermMemoryMap();
  }

  static ActUiCtrl::CCostumeBreak& Scene() { return *ActUiCtrl::GetCostumeBreak(); }
  // The current frame of the model in the layer's row 0, or -1 when that row has no model.
  static float Frame() {
    ModelInstance* m = Scene().GetLayer().GetRowModel(0);
    return m != nullptr ? m->GetFrame(0) : -1.0f;
  }
  // One frame of the stage: the update sections' step, then the update.
  static void StageFrame() {
    ActUiCtrl::Step();
    ActUiCtrl::Update();
  }

  // Two distinct texture records to hand over.
  TextureRecord costume_a_{}, costume_b_{};
};

TEST_F(CostumeBreakTest, ItLastsOneFramePastTheEndOfItsMotion) {
  ActUiCtrl::OpenCostumeBreak(0, &costume_a_);
  ASSERT_TRUE(Scene().IsActive());
  EXPECT_EQ(Scene().GetTexture(), &costume_a_);
  EXPECT_FALSE(Scene().IsFinished());
  // The motion's end falls in some frame; the scene is still active after
  // that frame's update and inactive after the next one.
  int ended = -1;
  // The motion's length is not written into the test: the loop finds the frame in which it ends,
  // and 200 frames bound the search. If it ends in frame 10, the scene must be active after frame
  // 10 and inactive after frame 11.
  for (int frame = 0; frame < 200 && ended < 0; ++frame) {
    StageFrame();
    if (Scene().GetLayer().GetCast().IsMotionFinished(0)) ended = frame;
    ASSERT_TRUE(Scene().IsActive()) << frame;
  }
  // Also fails when the loop ran out, as ended is then still -1.
  ASSERT_GT(ended, 3) << "the motion ended at once";
  // Finished and active are both true here, for this one frame.
  EXPECT_TRUE(Scene().IsFinished());
  StageFrame();
  EXPECT_FALSE(Scene().IsActive());
  StageFrame();
  EXPECT_FALSE(Scene().IsActive());
}

TEST_F(CostumeBreakTest, ClosingStopsItAtOnceAndABadIndexOpensNothing) {
  ActUiCtrl::OpenCostumeBreak(0, &costume_a_);
  StageFrame();
  ActUiCtrl::CloseCostumeBreak();
  EXPECT_FALSE(Scene().IsActive());
  EXPECT_TRUE(Scene().IsFinished());
  StageFrame();
  EXPECT_FALSE(Scene().IsActive());

  // The package holds motion entry 0 only.
  for (int index : {1, 2, -1, 1000}) {
    SCOPED_TRACE(index);
    ActUiCtrl::OpenCostumeBreak(index, &costume_b_);
    EXPECT_FALSE(Scene().IsActive());
    // A refused index must leave the texture alone too: the scene still holds the one from the
    // earlier successful opening, although it is closed.
    EXPECT_EQ(Scene().GetTexture(), &costume_a_);
  }
}

TEST_F(CostumeBreakTest, OnlyStepInTheCostumeBreakStateAdvancesIt) {
  ActUiCtrl::OpenCostumeBreak(0, &costume_a_);
  const float start = Frame();
  ActUiCtrl::Update();
  EXPECT_FLOAT_EQ(Frame(), start) << "the update alone";
  // In the other states even a whole stage frame must not move the motion. The scene is held
  // rather than closed, so it stays active.
  for (int state :
       {ActUiCtrl::kHudPlay, ActUiCtrl::kHudViewer, ActUiCtrl::kHudHidden, ActUiCtrl::kHudStart}) {
    ActUiCtrl::SetState(state);
    StageFrame();
    EXPECT_FLOAT_EQ(Frame(), start) << "state " << state;
    EXPECT_TRUE(Scene().IsActive()) << "state " << state;
  }
  // Returning to the state resumes from the held frame without a new opening, and each Step then
  // adds one scaled frame time.
  ActUiCtrl::EnterCostumeBreakMode();
  ActUiCtrl::Step();
  EXPECT_FLOAT_EQ(Frame(), start + GetScaledFrameTime());
  ActUiCtrl::Step();
  EXPECT_FLOAT_EQ(Frame(), start + 2 * GetScaledFrameTime());
}

TEST_F(CostumeBreakTest, OpeningOverARunningSceneRestartsItWithTheNewTexture) {
  ActUiCtrl::OpenCostumeBreak(0, &costume_a_);
  const float start = Frame();
  for (int i = 0; i < 6; ++i) StageFrame();
  // Makes sure the motion has left its start; otherwise the equality after the second opening
  // would prove nothing.
  ASSERT_GT(Frame(), start);
  ActUiCtrl::OpenCostumeBreak(0, &costume_b_);
  EXPECT_FLOAT_EQ(Frame(), start);
  EXPECT_EQ(Scene().GetTexture(), &costume_b_);
  EXPECT_TRUE(Scene().IsActive());
  EXPECT_FALSE(Scene().IsFinished());
  // And over a finished one.
  ActUiCtrl::CloseCostumeBreak();
  ActUiCtrl::OpenCostumeBreak(0, &costume_a_);
  EXPECT_TRUE(Scene().IsActive());
  EXPECT_FALSE(Scene().IsFinished());
}

}  // namespace
