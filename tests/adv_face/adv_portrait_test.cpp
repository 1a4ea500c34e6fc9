// Story portraits on the null device at 960 x 544, their packages written
// by the portrait writer and listed under "ADV" / "MPnn" / "POSEnn": the
// build with and without clips, expression clips and the pending
// re-apply, fades, slides and moves, lip-sync by part set, the attached
// effect, the sort key, and packages that did not load.
#include "adv/portrait/adv_portrait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adv/adv_effect_rig.h"
#include "adv/adv_face_hooks.h"
#include "adv/adv_pictures_rig.h"
#include "adv/adv_widgets_rig.h"
#include "adv/portrait/adv_portrait_tables.h"
#include "adv/widgets/adv_effect_ui.h"
#include "adv/widgets/adv_zoom.h"
#include "adv_face/adv_face_bridge.h"
#include "face2d/anim2d.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "graphics/device/device.h"
#include "support/face_clip_writer.h"
#include "support/portrait_package_writer.h"
#include "support/story_files.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::PortraitPackagePlan;

// The fake clock behind Anim2D. It moves only when a test sets it, so clip times are exact and do
// not depend on how long the test takes to run.
uint32_t g_ticks = 0;
uint32_t TestTicks() { return g_ticks; }

// Character 0, pose 0 has three clips (expressions 4, 7 and 3).
PortraitPackagePlan ThreeClips() {
  PortraitPackagePlan plan;
  for (int i = 0; i < 3; ++i) plan.clips.push_back(qv::test::BuildFaceClip(qv::test::SampleClipPlan(10)));
  return plan;
}

// Puts a story portrait on the null device with a hand-set clock and the real face bridge. A test
// lists packages with List, builds a portrait with Make, then steps it with At for clip time and
// Updates for frame-counted work.
class AdvPortraitTest : public qv::test::AdvWidgetsTest {
 protected:
  void SetUp() override {
    AdvWidgetsTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    SetScreenSize(960, 544);
    g_ticks = 1000;
    // The tick source goes in before Anim2DInit, so the animation clock runs on g_ticks from the
    // start.
    Anim2DSetTickSource(&TestTicks);
    Anim2DInit();
    SetAdvFaceHooks(&AdvFaceBridge());
  }
  void TearDown() override {
    // Portraits are released first, while the hooks, the Anim2D runtime and the face allocator are
    // still in place; those are then taken down in turn.
    for (AdvPortrait& p : portraits_) p.Release();
    rig_.Stop();
    SetAdvFaceHooks(nullptr);
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    Anim2DSetTickSource(nullptr);
    AdvWidgetsTest::TearDown();
  }
  // The packages of character 0 (poses 0 and 1) listed in the database.
  void List(const std::vector<PortraitPackagePlan>& poses) {
    std::vector<qv::test::AdvRigFile> files;
    // The index in the vector is the pose number, so a pose past its end has no file in the
    // database.
    for (size_t pose = 0; pose < poses.size(); ++pose) {
      files.push_back({qv::test::PortraitKey1(0), qv::test::PortraitKey2(static_cast<int>(pose)),
                       qv::test::PortraitPath(0, static_cast<int>(pose)),
                       qv::test::BuildPortraitPackage(poses[pose])});
    }
    // The assertion returns from List alone, which is why callers wrap List in
    // ASSERT_NO_FATAL_FAILURE again.
    ASSERT_NO_FATAL_FAILURE(rig_.StartFiles("ADV", files));
  }
  // Init, the read-clips flag, Load, the loader until idle, Build: as the
  // scene task's steps do it. The load's answer.
  bool Make(AdvPortrait* p, int character, int pose, bool clips) {
    p->Init();
    p->SetLoadClips(clips);
    const bool queued = p->Load(character, pose, 0);
    EXPECT_GE(qv::test::StepUntilIdle(), 0);
    // Build runs even when Load answered false, so a portrait with no file goes through the same
    // steps and ends up without a face.
    p->Build();
    return queued;
  }
  void At(uint32_t ms) {
    // The time is absolute, counted from the time base and not from the previous call: At(150)
    // after At(100) advances 50 ms. Portraits notice it at their next Update.
    g_ticks = Anim2DTimeBase() + ms;
    Anim2DUpdateTime();
  }
  static void Updates(AdvPortrait* p, int n) {
    // No zoom is passed, so no shake is applied. The tick clock stands still here: fades and
    // slides advance by one frame per call while clip time does not.
    for (int i = 0; i < n; ++i) p->Update(nullptr);
  }
  static const int32_t* MouthLayers(const AdvPortrait& p) {
    // Reads the three layers live from the runtime face, so the portrait must have a face when
    // this is called.
    return GetAdvFacePortrait(p.GetFace())->face->idle.mouth.layers;
  }

  qv::test::AdvPicturesRig rig_;
  AdvPortrait portraits_[2];
};

// ---------------------------------------------------------------- build

TEST_F(AdvPortraitTest, BuildMakesTheFaceAndGivesThePackageAndAreaBack) {
  ASSERT_NO_FATAL_FAILURE(List({ThreeClips()}));
  AdvPortrait& p = portraits_[0];
  ASSERT_TRUE(Make(&p, 0, 0, true));
  EXPECT_TRUE(p.HasFace());
  EXPECT_GT(p.GetParamCount(), 0);
  EXPECT_EQ(p.GetClipCount(), 3);
  EXPECT_EQ(p.GetExpressionCount(), 31);
  EXPECT_EQ(p.GetCharacter(), 0);
  EXPECT_EQ(p.GetPose(), 0);
  EXPECT_EQ(p.GetCat(), nullptr) << "the package holder is empty";
  // The load area is shared by name between portraits. Null blocks after Build show that the
  // package memory went back, which leaves room for the second portrait's load below.
  GameMemArea* area = GetGameMem()->FindArea(AdvPortrait::kAreaName);
  for (uint32_t kind : {1u, 2u, 5u}) EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->info.block, nullptr);
  // The face reads nothing of the package afterwards: a second portrait
  // loads through the same area and both keep their faces.
  ASSERT_TRUE(Make(&portraits_[1], 0, 0, false));
  EXPECT_TRUE(portraits_[1].HasFace());
  EXPECT_TRUE(p.HasFace());
}

// The package does hold three clips, so the count of 0 comes from the read-clips flag alone. The
// loop tries the clip numbers 0 to 2 and one beyond either end, -1 and 3.
TEST_F(AdvPortraitTest, WithoutReadClipsPlayExpressionDoesNothingAtAll) {
  ASSERT_NO_FATAL_FAILURE(List({ThreeClips()}));
  AdvPortrait& p = portraits_[0];
  ASSERT_TRUE(Make(&p, 0, 0, false));
  EXPECT_EQ(p.GetClipCount(), 0);
  p.Show(9, 0, 0);
  ASSERT_EQ(p.GetExpression(), 0);
  for (int clip : {-1, 0, 1, 2, 3}) {
    p.PlayExpression(clip);
    EXPECT_EQ(p.GetExpression(), 0) << clip;
    EXPECT_EQ(p.GetClip(), -1);
    EXPECT_FALSE(p.IsExpressionPending());
    EXPECT_TRUE(p.IsIdle());
  }
}

TEST_F(AdvPortraitTest, AnExpressionClipForcesItsExpressionAndReappliesItWhenItEnds) {
  ASSERT_NO_FATAL_FAILURE(List({ThreeClips()}));
  AdvPortrait& p = portraits_[0];
  ASSERT_TRUE(Make(&p, 0, 0, true));
  p.Show(9, 0, 0);
  At(100);
  p.PlayExpression(1);
  // Clip 1 is the second of the three, which belongs to expression 7; that expression uses part
  // set 2, whose mouth layers are 10, 11 and 12.
  EXPECT_EQ(p.GetExpression(), 7) << "applied at once";
  EXPECT_EQ(p.GetPartSet(), 2);
  EXPECT_EQ(p.GetClip(), 1);
  EXPECT_TRUE(p.IsExpressionPending());
  EXPECT_FALSE(p.IsIdle());
  const int32_t part_set_two[3] = {10, 11, 12};
  EXPECT_TRUE(std::equal(part_set_two, part_set_two + 3, MouthLayers(p)));
  // Not forced while the clip runs: ignored.
  p.ApplyExpression(3, false);
  EXPECT_EQ(p.GetExpression(), 7);
  At(150);
  p.Update(nullptr);
  EXPECT_TRUE(p.IsExpressionPending());
  // The clip leaves the face with other mouth layers; its end restores the
  // expression's in the first update after it.
  Anim2DPortraitSetMouthLayers(const_cast<Anim2DPortrait*>(GetAdvFacePortrait(p.GetFace())), 5, 6, 7);
  At(60000);
  p.Update(nullptr);
  // Idle comes one update earlier than the restore: a portrait can be idle while its expression is
  // still pending.
  ASSERT_TRUE(p.IsIdle());
  EXPECT_TRUE(p.IsExpressionPending()) << "the update that saw the end ran the restore first";
  p.Update(nullptr);
  EXPECT_FALSE(p.IsExpressionPending());
  EXPECT_EQ(p.GetExpression(), 7);
  EXPECT_TRUE(std::equal(part_set_two, part_set_two + 3, MouthLayers(p)));
}

// A missing file, a package without a model image: a portrait without a
// face whose calls do nothing, while placement still runs.
TEST_F(AdvPortraitTest, APortraitWhosePackageDidNotLoadHasNoFace) {
  // The clips stay in this package and only the model is left out, so the clip count of 0 below
  // shows that clips are not kept without a face.
  PortraitPackagePlan no_model = ThreeClips();
  no_model.model = false;
  ASSERT_NO_FATAL_FAILURE(List({no_model}));
  struct Case {
    const char* what;
    int pose;
    // Also the answer expected from Load: a listed package is queued even if it has no model, and
    // that lack shows only after Build.
    bool listed;
  };
  for (const Case& c : {Case{"no model entry", 0, true}, Case{"no file", 1, false}}) {
    SCOPED_TRACE(c.what);
    AdvPortrait& p = portraits_[0];
    EXPECT_EQ(Make(&p, 0, c.pose, true), c.listed);
    EXPECT_FALSE(p.HasFace());
    EXPECT_EQ(p.GetClipCount(), 0);
    EXPECT_EQ(p.GetParamCount(), 0);
    p.Show(9, 1, 2);
    p.PlayExpression(0);
    p.StartLipSync({nullptr, 0});
    p.PauseLipSync();
    p.ResumeLipSync();
    p.StopLipSync();
    // Three updates outlast the two-frame slide begun by Show, so the rectangle must have arrived
    // at slot 9, x 0 and 544 wide, even without a face.
    Updates(&p, 3);
    p.Draw();
    EXPECT_EQ(p.GetRect().x, 0);
    EXPECT_EQ(p.GetRect().w, 544);
    p.Release();
  }
}

// ------------------------------------------------- show, hide and move

int g_face_draws = 0;

// A portrait is drawn only while its rectangle overlaps the screen; the
// face's draws are counted (the null device shows nothing either way).
TEST_F(AdvPortraitTest, OnlyAPortraitOverlappingTheScreenIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(List({ThreeClips()}));
  AdvPortrait& p = portraits_[0];
  ASSERT_TRUE(Make(&p, 0, 0, true));
  // A copy of the bridge's hooks with only draw replaced; the replacement counts and does not pass
  // the call on.
  AdvFaceHooks counting = AdvFaceBridge();
  counting.draw = [](AdvFace*, int32_t, int32_t, int32_t, int32_t) { ++g_face_draws; };
  SetAdvFaceHooks(&counting);
  const struct {
    const char* what;
    int hide;  // the exit, -1 none
    int draws;
  } cases[] = {{"at slot 9", -1, 1},
               {"out to the right", AdvPortrait::kFromRight, 0},
               {"out to the left", AdvPortrait::kFromLeft, 0},
               {"out below", AdvPortrait::kFromBelow, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.SetVisible(true);
    p.Show(9, AdvPortrait::kFromRight, 0);
    if (c.hide >= 0) p.Hide(c.hide, 0);
    Updates(&p, 1);
    // The slide out leaves the visible flag set, so a count of 0 must come from the rectangle and
    // not from the flag.
    ASSERT_TRUE(p.IsVisible());
    g_face_draws = 0;
    p.Draw();
    EXPECT_EQ(g_face_draws, c.draws);
  }
  // The counting hooks are a local object, so the bridge's own are put back before it goes out of
  // scope; the portraits are released later, in TearDown.
  SetAdvFaceHooks(&AdvFaceBridge());
}

// Kind 0 of Show and Hide is the fade. Placement does not wait for it: the rectangle is at slot 9
// at once, and 30 frames end on the 30th update, not the 29th. No package is needed, since timers
// and placement run without a face.
TEST_F(AdvPortraitTest, FadesRunTheirTimerAndAFadeOutEndsInvisible) {
  AdvPortrait& p = portraits_[0];
  p.Init();
  p.SetVisible(true);
  p.Show(9, 0, 30);
  EXPECT_EQ(p.GetRect().x, 0);
  EXPECT_EQ(p.GetRect().w, 544);
  EXPECT_EQ(p.GetMoveState(), AdvPortrait::kMoveNone);
  Updates(&p, 29);
  EXPECT_EQ(p.GetFadeState(), AdvPortrait::kFadingIn);
  EXPECT_EQ(p.GetRect().x, 0) << "a fade-in only runs its timer";
  Updates(&p, 1);
  EXPECT_EQ(p.GetFadeState(), AdvPortrait::kFadeNone);
  EXPECT_TRUE(p.IsVisible());
  p.Hide(0, 30);
  Updates(&p, 29);
  EXPECT_TRUE(p.IsVisible());
  Updates(&p, 1);
  EXPECT_FALSE(p.IsVisible()) << "exactly when the fade completes";
  EXPECT_EQ(p.GetFadeState(), AdvPortrait::kFadeNone);
}

TEST_F(AdvPortraitTest, SlidesAndMovesInterpolateTheRectangle) {
  // Off-screen positions are x 1024 or -1024 and y -544, with y growing upwards. Results are cut
  // towards zero: from the right, 1024 - 1024 / 20 = 972.8 gives 972; from below, -544 + 544 / 20
  // = -516.8 gives -516.
  struct Case {
    const char* what;
    int kind, frames;
    bool show;
    int16_t first_x, first_y, end_x, end_y;
  };
  // Slot 9 is (0, 0, 544, 544); after one of 20 frames 1/20 of the way.
  const Case cases[] = {
      {"in from the right", 1, 20, true, 972, 0, 0, 0}, {"in from the left", 2, 20, true, -972, 0, 0, 0},
      {"in from below", 3, 20, true, 0, -516, 0, 0},    {"out to the right", 1, 20, false, 51, 0, 1024, 0},
      {"out below", 3, 20, false, 0, -27, 0, -544},     {"duration 0", 1, 0, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPortrait& p = portraits_[0];
    p.Init();
    p.SetVisible(true);
    p.Show(9, c.show ? c.kind : 0, c.show ? c.frames : 0);
    if (!c.show) {
      // Lets the portrait settle at slot 9 first, so that the slide out is measured from (0, 0).
      Updates(&p, 1);
      p.Hide(c.kind, c.frames);
    }
    Updates(&p, 1);
    EXPECT_EQ(p.GetRect().x, c.first_x);
    EXPECT_EQ(p.GetRect().y, c.first_y);
    // One update more than the slide needs, which also checks that the rectangle stays at its end.
    // With duration 0 this adds none, as the first update has already arrived.
    Updates(&p, c.frames);
    EXPECT_EQ(p.GetRect().x, c.end_x);
    EXPECT_EQ(p.GetRect().y, c.end_y);
    EXPECT_EQ(p.GetMoveState(), AdvPortrait::kMoveNone);
    EXPECT_TRUE(p.IsVisible()) << "slides leave the visible flag alone";
  }
  // A move to slot 5 (-324, 0, 544) then to slot 0 (-344, -40, 464) over 4.
  AdvPortrait& p = portraits_[0];
  // Carries on with the portrait the last case left at slot 9, without a new Init.
  p.MoveTo(5, 0);
  Updates(&p, 1);
  EXPECT_EQ(p.GetRect().x, -324);
  p.MoveTo(0, 4);
  // Two of four frames is halfway: x (-324 - 344) / 2 = -334, y -40 / 2 = -20, width (544 + 464) /
  // 2 = 504. The slot already reads as the destination during the move.
  Updates(&p, 2);
  EXPECT_EQ(p.GetRect().x, -334);
  EXPECT_EQ(p.GetRect().y, -20);
  EXPECT_EQ(p.GetRect().w, 504);
  EXPECT_EQ(p.GetSlot(), 0);
}

TEST_F(AdvPortraitTest, TheShakeAndTheBannerMoveOnlyTheDrawnRectangle) {
  AdvPortrait& p = portraits_[0];
  p.Init();
  p.Show(9, 0, 0);
  AdvScreenZoom zoom;
  zoom.StartShake(AdvScreenZoom::kShakeHorizontal, 4.0f, 10.0f, 0, 0.0f);
  // Replaces the offset StartShake chose with fractions on both axes. They are cut towards zero,
  // 7.6 to 7 and -2.5 to -2, and the banner adds 39 to x alone.
  zoom.SetShakeOffset({7.6f, -2.5f, 0.0f, 0.0f});
  p.SetBannerOffset();
  p.Update(&zoom);
  EXPECT_EQ(p.GetDrawnRect().x, 7 + 39);
  EXPECT_EQ(p.GetDrawnRect().y, -2);
  EXPECT_EQ(p.GetRect().x, 0);
  p.ClearBannerOffset();
  // Both offsets are gone after one update, so they do not pile up in the drawn rectangle from
  // frame to frame.
  p.Update(nullptr);
  EXPECT_EQ(p.GetDrawnRect().x, 0);
  EXPECT_EQ(p.GetDrawnRect().y, 0);
}

TEST_F(AdvPortraitTest, SortKeyIsTheSlotsWidth) {
  AdvPortrait& p = portraits_[0];
  p.Init();
  EXPECT_EQ(p.SortKey(), 0) << "no slot";
  struct Case {
    int slot, key;
  };
  for (const Case& c : {Case{19, 407}, Case{0, 464}, Case{9, 544}, Case{14, 624}, Case{28, 0}, Case{-1, 0}}) {
    // There is no Update in between: the key follows the slot as soon as the move is asked for.
    // Slots 28 and -1 give 0, as having no slot does.
    p.MoveTo(c.slot, 0);
    EXPECT_EQ(p.SortKey(), c.key) << c.slot;
  }
}

// ------------------------------------------------------------- lip-sync

TEST_F(AdvPortraitTest, LipSyncFollowsThePartSetOfTheExpression) {
  ASSERT_NO_FATAL_FAILURE(List({ThreeClips()}));
  AdvPortrait& p = portraits_[0];
  ASSERT_TRUE(Make(&p, 0, 0, true));
  const auto line = qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(16000, 0xF0));
  const LipSyncEntry entry{line.data(), static_cast<int32_t>(line.size())};
  // Expression 29 of character 0 has part set 0: no mouth animation.
  p.ApplyExpression(29, false);
  ASSERT_EQ(p.GetPartSet(), 0);
  // With part set 0 the line is not taken up at all, so the envelope keeps its null samples.
  p.StartLipSync(entry);
  EXPECT_EQ(GetAdvFacePortrait(p.GetFace())->envelope.samples, nullptr);
  // Expression 7 has part set 2: mouth layers 10, 11, 12 and the line.
  p.ApplyExpression(7, false);
  const int32_t expected[3] = {10, 11, 12};
  EXPECT_TRUE(std::equal(expected, expected + 3, MouthLayers(p)));
  p.StartLipSync(entry);
  // The envelope points into the entry's own bytes, 44 in, and holds no copy. The line's buffer
  // must therefore outlive the lip-sync, which is stopped before the vector goes away.
  EXPECT_EQ(GetAdvFacePortrait(p.GetFace())->envelope.samples, line.data() + 44);
  EXPECT_EQ(GetAdvFacePortrait(p.GetFace())->envelope.count, 16000);
  p.StopLipSync();
}

// --------------------------------------------------------------- effect

class AdvPortraitEffectTest : public AdvPortraitTest {
 protected:
  void SetUp() override {
    AdvPortraitTest::SetUp();
    if (HasFatalFailure()) return;
    bank_.Reset();
    ASSERT_NO_FATAL_FAILURE(qv::test::BindEffectPackage(&bank_, &bytes_));
  }
  void TearDown() override {
    bank_.Release();
    AdvPortraitTest::TearDown();
  }
  AdvEffectBank bank_;
  // Kept as a member beside the bank, so the package bytes last as long as the bank bound to them.
  std::vector<uint8_t> bytes_;
};

TEST_F(AdvPortraitEffectTest, TheEffectFollowsThePortraitAndIsDroppedAfterItsClip) {
  AdvPortrait& p = portraits_[0];
  p.Init();
  p.Show(5, 0, 0);                                 // (-324, 0, 544)
  CAdvEffectUi* effect = bank_.GetInstance(0, 0);  // anchor (160, 170)
  p.AttachWidget(effect);
  ASSERT_EQ(p.GetAttachment(), effect);
  EXPECT_TRUE(effect->IsClipCurrent(0)) << "started at once";
  // Tick advances the effect's clip and Update places it, so a frame takes both calls.
  p.Tick(1.0f);
  p.Update(nullptr);
  ASSERT_EQ(p.GetAttachment(), effect);
  Matrix44 world;
  effect->GetWorldMatrix(&world);
  // k = 544 / 544; x = -324 x 960 / 960 + 160.
  EXPECT_FLOAT_EQ(world.At(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(world.At(3, 0), -324.0f + 160.0f);
  EXPECT_FLOAT_EQ(world.At(3, 1), 170.0f);
  // A smaller slot scales the effect: slot 0 is 464 wide at x -344.
  p.MoveTo(0, 0);
  p.Update(nullptr);
  effect->GetWorldMatrix(&world);
  // k is about 0.853, which gives x = -344 + 136.47 = -207.53 and y = 145. The anchor is scaled
  // along with the picture, and the slot's own y of -40 does not enter.
  const float k = 464.0f / 544.0f;
  EXPECT_FLOAT_EQ(world.At(0, 0), k);
  EXPECT_FLOAT_EQ(world.At(1, 1), k);
  EXPECT_FLOAT_EQ(world.At(3, 0), -344.0f + 160.0f * k);
  EXPECT_FLOAT_EQ(world.At(3, 1), 170.0f * k);
  int frames = 0;
  while (!effect->IsAnimEndWrap()) {
    // The limit turns a clip that never ends into a failure instead of a hang.
    ASSERT_LE(++frames, qv::test::kAdvEffectFrames + 2) << "the clip never ends";
    EXPECT_EQ(p.GetAttachment(), effect);
    p.Tick(1.0f);
    p.Update(nullptr);
  }
  // Dropped by the first update after the end (or by the one that saw it).
  p.Update(nullptr);
  EXPECT_EQ(p.GetAttachment(), nullptr);
  // The same instance can be attached again after it was dropped.
  p.AttachWidget(effect);
  p.AttachWidget(nullptr);
  EXPECT_EQ(p.GetAttachment(), nullptr) << "null detaches at once";
  p.AttachWidget(effect);
  p.Show(9, 0, 0);
  EXPECT_EQ(p.GetAttachment(), nullptr) << "a show starts without an effect";
}

}  // namespace
