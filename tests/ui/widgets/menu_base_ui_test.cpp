// The layout widget base on the null device: clips played from a table
// bound to a UI package made here, the hand-over to follow-up clips, the
// open and close state rows, the one-draw-late show requests, where the
// widget's work memory comes from and goes back to, bad input, and the
// projection of layout points to the UI screen.
#include "ui/widgets/menu_base_ui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "cast/cast_rig.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "support/ui_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"

namespace {

using qv::test::UiClipPlan;
using qv::test::UiLayoutPlan;
using qv::test::UiPackagePlan;

// A widget with the three default clips; the test reads its table and its
// bone work buffer.
class TestWidget : public CMenuClipUi<3> {
 public:
  // The index goes straight into the table, so callers keep to 0 to 2. Clip numbers beyond the
  // table are tried through PlayAnim instead.
  ClipTableEntry& Clip(int n) { return clips_[n]; }
  void* BoneWorkBuffer() const { return bone_work_buffer_; }
};

// The base class alone: no clip table.
class BareWidget : public CMenuBaseUi {
 public:
  void* BoneWorkBuffer() const { return bone_work_buffer_; }
};

// A quad layout whose clips 0 and 2 are `clip` and whose loop is a motion of
// `clip`'s length with a looping material animation of 20 frames.
UiLayoutPlan ClipLayout(const std::string& name, UiClipPlan clip) {
  UiLayoutPlan layout = qv::test::QuadLayout(name);
  // The loop's 20 material frames differ from the material length of every in clip used in these
  // tests, so an end frame of 19 identifies the loop's animation as the one bound.
  layout.clips = {clip, {clip.motion_frames, 20, true}, clip};
  return layout;
}

// The range is half open: the byte at Base() + Size() is already outside. A pool that does not
// exist gives false instead of being dereferenced.
bool InPool(int pool, const void* p) {
  const MemoryMapPool* mp = GetMemoryMapPool(pool);
  const auto* b = static_cast<const uint8_t*>(p);
  return mp != nullptr && b >= mp->Base() && b < mp->Base() + mp->Size();
}

// Has no null check, unlike InPool, so the pool must exist. Tests read it before and after a
// widget's life and compare the two, which shows whether Release gave everything back.
int32_t PoolFree(int pool) { return GetMemoryMapPool(pool)->FreeSpace(); }

// Gives each test a package area, asset slots and the null device. Packages live in slots of cat_,
// widgets point into them, and so a test releases its widgets before TearDown drops the slots.
class MenuBaseUiTest : public CastRendererTest {
 protected:
  // Each Load takes one slot under its own label, so this is the most packages a test can hold at
  // once.
  static constexpr int kSlots = 4;

  void SetUp() override {
    CastRendererTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    qv::test::StartUiCatObjects();
    // The area has to be reserved before the next line can look it up by name; Load passes the
    // result to the package loader.
    qv::test::ReserveUiArea("UI_TEST_MEM");
    area_ = GetGameMem()->FindArea("UI_TEST_MEM");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(kSlots));
    SetIdentityMatrix(&identity_);
  }
  void TearDown() override {
    // The reverse of SetUp: the slots go first, while the object system and the device that their
    // built objects belong to are still up.
    cat_.Release();
    qv::test::StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  // Loads the package into a slot of its own and builds its objects.
  CatAssetInfo* Load(const UiPackagePlan& plan) {
    // Label and path take their number from files_ before the new package is added: the first load
    // gets "UI0" and "ui0.cat", the second "UI1" and "ui1.cat". Reading the size after push_back
    // would shift them.
    const std::string label = "UI" + std::to_string(files_.size());
    const std::string path = "ui" + std::to_string(files_.size()) + ".cat";
    // The bytes are kept for the life of the fixture. When files_ grows, the inner vectors are
    // moved and keep their buffers, so a data pointer given to the loader earlier stays valid.
    files_.push_back(qv::test::BuildUiPackage(plan).bytes);
    CatAssetInfo* slot = cat_.FindSlot(label.c_str());
    // ASSERT macros need a function returning void, so a missing slot is recorded with EXPECT and
    // left by hand; callers then check the returned pointer.
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return nullptr;
    const char* error = nullptr;
    EXPECT_TRUE(
        CatLoadFromMemory(slot, area_, path.c_str(), files_.back().data(), files_.back().size(), &error))
        << (error != nullptr ? error : "");
    EXPECT_TRUE(BuildCatObjects(slot));
    return slot;
  }
  CatAssetInfo* LoadLayouts(std::vector<UiLayoutPlan> layouts) {
    UiPackagePlan plan;
    plan.layouts = std::move(layouts);
    return Load(plan);
  }
  // Binds `w` to a quad layout "MENU" with the default clips; the package.
  template <class Widget>
  CatAssetInfo* BindQuadMenu(Widget* w) {
    // The returned pointer is the package the widget is bound to. Releasing the widget stays with
    // the caller, as the tests do at their end.
    CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
    EXPECT_NE(package, nullptr);
    w->Init();
    w->SetLayoutDefaultClips(package, "MENU");
    EXPECT_EQ(w->GetEntryCount(), 1);
    return package;
  }

  // One frame as the owner runs it.
  void Step(CMenuBaseUi& w, float dt) {
    // The order matters. Update advances the frames, Move then sees whether the clip has ended and
    // starts the follow-up, and Draw comes last and turns pending show requests into visibility. A
    // follow-up started in Move therefore still stands at frame 0 when the step returns.
    w.Update(dt);
    w.Move();
    w.Draw(identity_, identity_);
  }
  // A running total for the device, so a test takes a reading beforehand and compares against it
  // rather than against zero.
  uint64_t Draws() const { return Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive); }

  CCatAsset cat_;
  GameMemArea* area_ = nullptr;
  std::vector<std::vector<uint8_t>> files_;
  Matrix44 identity_;
};

// ---------------------------------------------------------------- clips

struct HandOverCase {
  const char* layout;
  UiClipPlan clip;  // the in and out clips
  float dt;
  int steps;  // frames until the clip ends
};

// Takes each layout through in, loop and out. A clip ends on the first step whose frame reaches
// its length minus one, and the longer of motion and material animation decides: MATGATE has 4 and
// 12 frames, so the limits are 3 and 11 and it takes 11 steps. Clips 0 and 2 share one plan, so
// the same step count serves both.
TEST_F(MenuBaseUiTest, InClipEndsAtEndFrameMinusOneAndHandsOverToTheLoopInTheSameMove) {
  const HandOverCase cases[] = {
      {"TWO", {2, 1, false}, 1.0f, 1},     // frame 1 = 2 - 1
      {"TEN", {10, 1, false}, 1.0f, 9},    // frame 9, not 10
      {"HALF", {10, 1, false}, 0.5f, 18},  // frame 9 in half steps
      {"ODD", {4, 1, false}, 1.5f, 2},     // frame 3 = 4 - 1
      // The motion is done at frame 3; the material animation (end frame
      // 11) holds the clip.
      {"MATGATE", {4, 12, false}, 1.0f, 11},
  };
  std::vector<UiLayoutPlan> layouts;
  for (const HandOverCase& c : cases) layouts.push_back(ClipLayout(c.layout, c.clip));
  CatAssetInfo* package = LoadLayouts(layouts);
  ASSERT_NE(package, nullptr);

  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(c.layout);
    TestWidget w;
    w.Init();
    w.SetLayoutDefaultClips(package, c.layout);
    ASSERT_EQ(w.GetEntryCount(), 1);
    // Without this the motion comparisons below could pass with null on both sides.
    ASSERT_NE(w.Clip(0).motion, nullptr);
    // follow_up is the clip number that takes over at the end; -1 means that the clip simply ends
    // and the widget goes idle.
    EXPECT_EQ(w.Clip(0).follow_up, 1);
    EXPECT_EQ(w.Clip(1).loop, 1);
    EXPECT_EQ(w.Clip(2).follow_up, -1);
    EXPECT_NE(w.Clip(0).motion, w.Clip(1).motion);
    ModelInstance* part = w.GetModel(0);

    // Open only answers whether opening is possible. Had it started clip 0, PlayOpenClip on the
    // next line would be refused, as the state table test shows.
    EXPECT_TRUE(w.Open());
    EXPECT_TRUE(w.PlayOpenClip());
    // Runs one step fewer than the clip needs and expects it to be still playing each time. For
    // TWO, with one step, the body is skipped and the single Step below ends the clip.
    for (int s = 1; s < c.steps; ++s) {
      Step(w, c.dt);
      ASSERT_EQ(w.GetCurrentClip(), 0) << "step " << s;
      EXPECT_FALSE(w.IsAnimEnd());
    }
    Step(w, c.dt);
    EXPECT_EQ(w.GetCurrentClip(), 1);
    EXPECT_EQ(part->GetTrackMotion(0), w.Clip(1).motion);
    // Frame 0 and not dt: the loop was started after this step's Update, so it advances for the
    // first time in the next one.
    EXPECT_EQ(part->GetFrame(0), 0.0f);
    EXPECT_TRUE(part->IsVisible());

    // The loop never ends.
    for (int s = 0; s < 4 * c.clip.motion_frames; ++s) {
      // At dt 0.5 the ten-frame loop gets 40 steps, which is 20 frames or two whole lengths. The
      // motion has to wrap to get through this.
      Step(w, c.dt);
      ASSERT_EQ(w.GetCurrentClip(), 1);
      EXPECT_FALSE(w.IsAnimEnd());
      EXPECT_TRUE(w.IsShown());
    }

    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.PlayCloseClip());
    // The swap happens inside PlayCloseClip itself, in the middle of the loop; it does not wait
    // for a Move or for the loop to come round.
    EXPECT_EQ(part->GetTrackMotion(0), w.Clip(2).motion);
    for (int s = 1; s < c.steps; ++s) {
      Step(w, c.dt);
      ASSERT_EQ(w.GetCurrentClip(), 2);
      EXPECT_FALSE(w.IsAnimEnd());
      EXPECT_TRUE(part->IsVisible());
    }
    Step(w, c.dt);
    // With no follow-up, the step that reaches the last frame clears the clip number and also
    // hides the part.
    EXPECT_EQ(w.GetCurrentClip(), -1);
    EXPECT_TRUE(w.IsAnimEnd());
    EXPECT_FALSE(w.IsAnimPlaying());
    EXPECT_FALSE(w.IsShown());
    EXPECT_FALSE(part->IsVisible());
    EXPECT_FALSE(w.Close());
    w.Release();
  }
}

TEST_F(MenuBaseUiTest, ANeverOpenedWidgetDoesNotCloseButPlaysTheOutClipWhenAsked) {
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
  ASSERT_NE(package, nullptr);
  TestWidget w;
  w.Init();
  w.SetLayoutDefaultClips(package, "MENU");
  EXPECT_FALSE(w.Close());
  // PlayCloseClip refuses when no clip is current, and the null motion checked below shows that it
  // left the part alone.
  EXPECT_FALSE(w.PlayCloseClip());
  EXPECT_EQ(w.GetCurrentClip(), -1);
  EXPECT_EQ(w.GetModel(0)->GetTrackMotion(0), nullptr);

  // PlayClip2 starts the same clip without asking about the state, so it works on a widget that
  // has not been opened.
  EXPECT_TRUE(w.PlayClip2());
  EXPECT_EQ(w.GetCurrentClip(), 2);
  EXPECT_EQ(w.GetFollowUpClip(), -1);
  EXPECT_EQ(w.GetModel(0)->GetTrackMotion(0), w.Clip(2).motion);
  // Close is true whenever a clip number is current, even the out clip's. PlayCloseClip is
  // stricter and refuses during clip 2.
  EXPECT_TRUE(w.Close());
  w.Release();
}

struct FollowUpCase {
  // Multiplies the step: at dt 1 and speed 3 the motion stands at 3, 6, 9 and is done on the third
  // frame.
  float speed;
  // What PlayAnim runs: 0 the motion alone, 1 the material animation alone, -1 both.
  int mode;
  int steps;  // frames until clip 0 ends at that speed and mode
};

// Starts clip 0 with an unusual speed and mode and checks that neither is carried into the loop.
// In the last case the motion goes 2, 4, 6, 8, 10 and passes its limit of 9 on step five, long
// after the material animation passed 3 on step two.
TEST_F(MenuBaseUiTest, AFollowUpPlaysAtSpeedOneWithMotionAndMaterialAnimationWhateverTheEndedClip) {
  // Clip 0: a motion of 10 frames (done at 9), a material animation of 4
  // (done at 3); the loop's material animation is 20 frames long.
  CatAssetInfo* package = LoadLayouts({ClipLayout("FOLLOW", {10, 4, false})});
  ASSERT_NE(package, nullptr);
  const FollowUpCase cases[] = {
      {3.0f, 0, 3},   // motion only: 3, 6, 9
      {0.5f, 1, 6},   // material animation only: 0.5 .. 3
      {2.0f, -1, 5},  // both: the motion is held at 10 from the fifth frame
  };
  for (const FollowUpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " mode " << c.mode);
    TestWidget w;
    w.Init();
    w.SetLayoutDefaultClips(package, "FOLLOW");
    ASSERT_EQ(w.GetEntryCount(), 1);
    ModelInstance* part = w.GetModel(0);
    EXPECT_TRUE(w.PlayAnim(0, 0, c.speed, c.mode));
    // The part the mode leaves out is not started at all: mode 1 puts no motion on the track, and
    // mode 0 leaves the material animation stopped.
    EXPECT_EQ(part->GetTrackMotion(0), c.mode == 1 ? nullptr : w.Clip(0).motion);
    EXPECT_EQ(part->GetMatAnim().GetState(0), c.mode == 0 ? CMatAnim::kStopped : CMatAnim::kPlaying);
    for (int s = 1; s < c.steps; ++s) {
      Step(w, 1.0f);
      ASSERT_EQ(w.GetCurrentClip(), 0) << "step " << s;
    }
    Step(w, 1.0f);
    ASSERT_EQ(w.GetCurrentClip(), 1);
    EXPECT_EQ(part->GetTrackMotion(0), w.Clip(1).motion);
    EXPECT_EQ(part->GetSpeed(0), 1.0f);
    EXPECT_EQ(part->GetMatAnim().GetState(0), CMatAnim::kPlaying);
    EXPECT_EQ(part->GetMatAnim().GetState(1), CMatAnim::kPlaying);
    // 19 is the loop's 20 frames minus one. Clip 0's material animation would give 3 here.
    EXPECT_EQ(part->GetMatAnim().GetEndFrame(0), 19.0f);
    EXPECT_EQ(part->GetMatAnim().GetFrame(0), 0.0f);
    Step(w, 1.0f);
    // One step at dt 1 moves exactly one frame. A speed inherited from clip 0 would give 3, 0.5 or
    // 2 instead.
    EXPECT_EQ(part->GetFrame(0), 1.0f);
    EXPECT_EQ(part->GetMatAnim().GetFrame(0), 1.0f);
    w.Release();
  }
}

TEST_F(MenuBaseUiTest, PartsOutsideTheShowRequestsAreNeitherShownNorScheduled) {
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
  ASSERT_NE(package, nullptr);
  TestWidget w;
  w.Init();
  w.SetLayoutDefaultClips(package, "MENU");
  // One number past the top of the show requests and one below zero. PlayAnim still succeeds and
  // sets the current clip, but it touches no part.
  for (int part : {16, -1}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(w.PlayAnim(part, 1, 1.0f, -1));
    EXPECT_EQ(w.GetCurrentClip(), 1);
    EXPECT_EQ(w.GetShowRequest(16), 0);
    EXPECT_EQ(w.GetShowRequest(-1), 0);
    // Part 0 is watched because a part number cut down to four bits would turn 16 into 0.
    EXPECT_EQ(w.GetShowRequest(0), 0);
    EXPECT_EQ(w.GetModel(0)->GetTrackMotion(0), nullptr);
    Step(w, 1.0f);
    EXPECT_FALSE(w.GetModel(0)->IsVisible());
  }
  w.Release();
}

TEST_F(MenuBaseUiTest, AMissingClipHidesThePartKeepsTheNumberAndTheNextMoveEndsIt) {
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
  ASSERT_NE(package, nullptr);
  TestWidget w;
  w.Init();
  w.SetLayoutDefaultClips(package, "MENU");
  // Visibility and request are both set beforehand, so the checks after PlayAnim show that the
  // failed start cleared them and not that they were off all along.
  w.SetModelVisible(0, true);
  w.SetShowRequest(0, 1);
  EXPECT_FALSE(w.PlayAnim(0, 3, 1.0f, -1));  // the table has 3 entries
  EXPECT_EQ(w.GetCurrentClip(), 3);
  EXPECT_EQ(w.GetFollowUpClip(), -1);
  // Playing is judged by the clip number, which PlayAnim stores even when the table has no such
  // entry. It lasts until Move finds nothing running on the part.
  EXPECT_TRUE(w.IsAnimPlaying());
  EXPECT_FALSE(w.GetModel(0)->IsVisible());
  EXPECT_EQ(w.GetShowRequest(0), 0);
  w.Move();
  EXPECT_EQ(w.GetCurrentClip(), -1);
  EXPECT_FALSE(w.IsAnimPlaying());
  w.Release();
}

enum class Request { kOpen, kClose };

struct StateRow {
  int current;  // the clip playing before the request; -1 none
  Request request;
  bool result;
  int after;  // the clip playing after it
};

// The rule behind the rows: opening works from idle or from the out clip, closing from the in clip
// or the loop, and each other request is refused. A new widget for each row keeps one row's clip
// from reaching the next.
TEST_F(MenuBaseUiTest, OpenAndCloseFollowTheStateTable) {
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
  ASSERT_NE(package, nullptr);
  const StateRow rows[] = {
      {-1, Request::kOpen, true, 0},    {0, Request::kOpen, false, 0}, {1, Request::kOpen, false, 1},
      {2, Request::kOpen, true, 0},  // the in clip starts again during the out clip
      {-1, Request::kClose, false, -1}, {0, Request::kClose, true, 2}, {1, Request::kClose, true, 2},
      {2, Request::kClose, false, 2},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.request == Request::kOpen ? "open" : "close") << " from "
                                    << row.current);
    TestWidget w;
    w.Init();
    w.SetLayoutDefaultClips(package, "MENU");
    ModelInstance* part = w.GetModel(0);
    if (row.current >= 0) {
      ASSERT_TRUE(w.PlayAnim(0, row.current, 1.0f, -1));
      // Three steps bring the frame to 3, short of the limit of 9. A restart then shows as frame
      // 0, and a refused request as the frame standing still.
      for (int s = 0; s < 3; ++s) Step(w, 1.0f);  // ten-frame clips: still playing
    }
    ASSERT_EQ(w.GetCurrentClip(), row.current);
    // Frame and motion are read before the request, since the refused rows are checked against
    // them.
    const float frame = part->GetFrame(0);
    const CRmo* motion = part->GetTrackMotion(0);
    const bool changes = row.result;
    EXPECT_EQ(row.request == Request::kOpen ? w.PlayOpenClip() : w.PlayCloseClip(), row.result);
    EXPECT_EQ(w.GetCurrentClip(), row.after);
    if (changes) {
      EXPECT_EQ(part->GetTrackMotion(0), w.Clip(row.after).motion);
      EXPECT_EQ(part->GetFrame(0), 0.0f);
      // A restart asks for the part to be shown again, even when it is already visible from the
      // earlier clip.
      EXPECT_EQ(w.GetShowRequest(0), 1);
    } else {
      EXPECT_EQ(part->GetTrackMotion(0), motion);
      EXPECT_EQ(part->GetFrame(0), frame);
    }
    w.Release();
  }
}

// ------------------------------------------------------- show requests

TEST_F(MenuBaseUiTest, APartStartedByAClipIsShownAfterItsFirstDrawAndDrawnFromTheSecond) {
  TestWidget w;
  BindQuadMenu(&w);
  ASSERT_EQ(w.GetEntryCount(), 1);
  EXPECT_FALSE(w.GetModel(0)->IsVisible());
  EXPECT_TRUE(w.PlayOpenClip());
  EXPECT_FALSE(w.GetModel(0)->IsVisible());
  EXPECT_EQ(w.GetShowRequest(0), 1);
  // Update and Move leave the request pending; only the Draw further down serves it.
  w.Update(1.0f);
  w.Move();
  EXPECT_FALSE(w.GetModel(0)->IsVisible());

  const uint64_t before = Draws();
  w.Draw(identity_, identity_);
  EXPECT_EQ(Draws(), before);  // hidden while it was drawn
  // Draw raises visibility after it has drawn and clears the request, so the part first reaches
  // the device in the next frame.
  EXPECT_TRUE(w.GetModel(0)->IsVisible());
  EXPECT_EQ(w.GetShowRequest(0), 0);
  w.Update(1.0f);
  w.Move();
  w.Draw(identity_, identity_);
  EXPECT_GT(Draws(), before);
  w.Release();
}

// -------------------------------------------------------------- binding

TEST_F(MenuBaseUiTest, EachModelOfTheLayoutNameIsAPartAndOnlyTheFirstIsBound) {
  UiLayoutPlan layout = qv::test::QuadLayout("PAIR");
  layout.models.push_back(qv::test::TexturedQuadPlan());
  CatAssetInfo* package = LoadLayouts({layout});
  ASSERT_NE(package, nullptr);
  // Makes sure the package really holds two models under the name, otherwise the entry count below
  // would prove nothing.
  ASSERT_EQ(CountSlotModels(package, "PAIR"), 2);

  TestWidget w;
  w.Init();
  w.SetLayoutDefaultClips(package, "PAIR");
  ASSERT_EQ(w.GetEntryCount(), 2);
  ASSERT_NE(w.GetModel(0), nullptr);
  ASSERT_NE(w.GetModel(1), nullptr);
  EXPECT_EQ(w.GetModel(0)->GetModel(), GetCatModel(package, "PAIR", 0));
  // The second entry exists but has no model. The steps below also run Update, Move and Draw over
  // such an empty part.
  EXPECT_FALSE(w.GetModel(1)->HasModel());
  EXPECT_FALSE(w.GetModel(0)->IsVisible());
  EXPECT_FALSE(w.GetModel(1)->IsVisible());
  EXPECT_TRUE(w.PlayOpenClip());
  // Twelve steps are enough to pass the in clip, which ends on the ninth, and to land in the loop.
  for (int s = 0; s < 12; ++s) Step(w, 1.0f);
  EXPECT_EQ(w.GetCurrentClip(), 1);
  EXPECT_TRUE(w.GetModel(0)->IsVisible());
  w.Release();
  EXPECT_EQ(w.GetEntryCount(), 0);

  // The second model alone.
  BareWidget part;
  part.Init();
  // Picks the model by its index under the name and makes it part 0 of a widget with a single
  // entry.
  part.SetLayoutPart(package, "PAIR", 1);
  ASSERT_EQ(part.GetEntryCount(), 1);
  EXPECT_EQ(part.GetModel(0)->GetModel(), GetCatModel(package, "PAIR", 1));
  EXPECT_NE(GetCatModel(package, "PAIR", 1), GetCatModel(package, "PAIR", 0));
  part.Release();
}

TEST_F(MenuBaseUiTest, TheBaseWithoutAClipTableHidesOnEveryClipAndClosesOnlyWhileANumberIsCurrent) {
  BareWidget w;
  BindQuadMenu(&w);
  ASSERT_EQ(w.GetEntryCount(), 1);
  EXPECT_TRUE(w.Open());
  EXPECT_FALSE(w.Close());
  w.SetModelVisible(0, true);
  EXPECT_FALSE(w.PlayAnim(0, 0, 1.0f, -1));
  EXPECT_FALSE(w.GetModel(0)->IsVisible());
  EXPECT_EQ(w.GetShowRequest(0), 0);
  EXPECT_EQ(w.GetModel(0)->GetTrackMotion(0), nullptr);
  // The number is kept although the clip was not found, and that alone is why Close answers true
  // on the next line.
  EXPECT_EQ(w.GetCurrentClip(), 0);
  EXPECT_TRUE(w.Close());
  EXPECT_FALSE(w.PlayCloseClip());  // finds no clip 2 either
  // Shows that PlayCloseClip got past the state check and failed in the lookup: a refusal would
  // have left the number at 0.
  EXPECT_EQ(w.GetCurrentClip(), 2);
  w.Move();  // nothing plays on part 0: the clip ends
  EXPECT_EQ(w.GetCurrentClip(), -1);
  EXPECT_FALSE(w.Close());
  EXPECT_TRUE(w.Open());
  w.Release();
}

TEST_F(MenuBaseUiTest, ClipsAreFoundByNameUpToThirtyOneCharacters) {
  UiLayoutPlan named = qv::test::QuadLayout("NAME");
  named.clip_names = {"IN", "LOOP", "OUT"};
  // "<layout>_IN" of 31 and of 32 characters, both in the package.
  const std::string fits(28, 'F');
  const std::string too_long(29, 'L');
  UiLayoutPlan fits_layout = qv::test::QuadLayout(fits);
  // One clip to match the single name below.
  fits_layout.clips.resize(1);
  fits_layout.clip_names = {"IN"};
  UiLayoutPlan long_layout = qv::test::QuadLayout(too_long);
  long_layout.clips.resize(1);
  long_layout.clip_names = {"IN"};
  // The long name cut to 31 characters is in the package too: a lookup
  // that formats without the bound finds it.
  UiLayoutPlan cut_layout = qv::test::QuadLayout(too_long + "_I");
  // This layout is there for its motion only. With no clip names set, the clip goes by the layout
  // name itself, 29 characters plus "_I", which is 31.
  cut_layout.models.clear();
  cut_layout.clips.resize(1);
  CatAssetInfo* package = LoadLayouts({named, fits_layout, long_layout, cut_layout});
  ASSERT_NE(package, nullptr);
  // The 32-character name can be found in the package directly, so the miss expected from
  // FindClipByName comes from its length limit and not from absent data.
  ASSERT_NE(GetCatMotion(package, (too_long + "_IN").c_str(), 0), nullptr);
  ASSERT_NE(GetCatMotion(package, (too_long + "_I").c_str(), 0), nullptr);

  const struct {
    std::string layout, clip;
    bool found;
  } cases[] = {
      {"NAME", "IN", true},    {"NAME", "LOOP", true},
      {"NAME", "OUT", true},   {"NAME", "UP", false},  // no such clip
      {fits, "IN", true},                              // 31 characters
      {too_long, "IN", false}, {std::string(200, 'X'), "IN", false},
  };
  std::vector<const CRmo*> found;
  for (const auto& c : cases) {
    const std::string full = c.layout + "_" + c.clip;
    SCOPED_TRACE(full);
    ClipTableEntry clip{};
    clip.motion = reinterpret_cast<CRmo*>(&clip);  // stale values are cleared
    clip.material_animation = reinterpret_cast<const uint8_t*>(&clip);
    clip.material_animation_size = 99;
    FindClipByName(&clip, package, c.layout.c_str(), c.clip.c_str());
    if (!c.found) {
      // A miss clears all three fields, so a table entry cannot keep pointing at the clip of an
      // earlier layout.
      EXPECT_EQ(clip.motion, nullptr);
      EXPECT_EQ(clip.material_animation, nullptr);
      EXPECT_EQ(clip.material_animation_size, 0);
      continue;
    }
    int32_t size = 0;
    const uint8_t* anim = GetCatMatAnim(package, full.c_str(), 0, &size);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(clip.motion, GetCatMotion(package, full.c_str(), 0));
    EXPECT_NE(clip.motion, nullptr);
    EXPECT_EQ(clip.material_animation, anim);
    EXPECT_EQ(clip.material_animation_size, size);
    found.push_back(clip.motion);
  }
  // The hits in case order: IN, LOOP, OUT and the 31-character name. The first three are then
  // compared so that one motion returned for different names would be noticed.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_NE(found[0], found[1]);
  EXPECT_NE(found[1], found[2]);

  ClipTableEntry clip{};
  clip.motion = reinterpret_cast<CRmo*>(&clip);
  FindClipByName(&clip, package, nullptr, "IN");
  EXPECT_EQ(clip.motion, nullptr);
  // Made stale again, because the call before has just cleared it.
  clip.motion = reinterpret_cast<CRmo*>(&clip);
  FindClipByName(&clip, package, "NAME", nullptr);
  EXPECT_EQ(clip.motion, nullptr);
  FindClipByName(nullptr, package, "NAME", "IN");
}

// --------------------------------------------------------------- memory

TEST_F(MenuBaseUiTest, PoolZeroHoldsTheEntriesAndTheBoneBufferAndReleaseGivesBothBack) {
  UiLayoutPlan layout = qv::test::QuadLayout("BONES");
  // The box has bones, which the quad layouts are not relied on for; the bone buffer is sized from
  // that count.
  layout.models = {qv::test::SkinnedBoxPlan()};
  CatAssetInfo* package = LoadLayouts({layout});
  ASSERT_NE(package, nullptr);
  const int bones = GetCatModel(package, "BONES", 0)->GetBoneCount();
  ASSERT_GT(bones, 0);

  TestWidget w;
  // On a 64-bit build: one 72-byte entry rounded to 80, one instance, five
  // pointer arrays.
  EXPECT_EQ(w.GetWorkSize(1, nullptr), 80 + 736 + 5 * 16);
  EXPECT_GE(ModelWorkBytes(bones), ModelInstance::WorkBytes(bones, 0));

  const int32_t pool0 = PoolFree(0);
  const int32_t pool2 = PoolFree(2);
  // The same widget goes through two full rounds, so memory kept by Release, or state left over
  // from the first round, would upset the second.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    w.Init();
    // The pool is chosen before the layout is bound, because binding is what takes the memory.
    w.SetMemArea(0);
    w.SetLayoutDefaultClips(package, "BONES");
    ASSERT_EQ(w.GetEntryCount(), 1);
    EXPECT_FALSE(w.OwnsWorkBuffer());
    EXPECT_TRUE(InPool(0, w.GetEntry(0)));
    ASSERT_NE(w.BoneWorkBuffer(), nullptr);
    EXPECT_TRUE(InPool(0, w.BoneWorkBuffer()));
    // The entries take 80 + 736 + 80 = 896 bytes, already a multiple of 16. The bone bytes are
    // rounded up to 16 by adding 15 and clearing the low four bits: 100 would become 112.
    EXPECT_EQ(PoolFree(0), pool0 - w.GetWorkSize(1, nullptr) - ((ModelWorkBytes(bones) + 15) & ~15));
    // The instance's matrix arrays lie in the bone buffer.
    ModelInstance* part = w.GetModel(0);
    // The instance borrows its arrays here, so the bone buffer has to outlive it; Release takes
    // both down.
    EXPECT_FALSE(part->OwnsArrays());
    const auto* buffer = static_cast<const uint8_t*>(w.BoneWorkBuffer());
    const auto* skin = reinterpret_cast<const uint8_t*>(part->GetMatrixBuffer(ModelInstance::kSkin0));
    EXPECT_GE(skin, buffer);
    EXPECT_LT(skin, buffer + ModelWorkBytes(bones));

    EXPECT_TRUE(w.PlayOpenClip());
    for (int s = 0; s < 12; ++s) Step(w, 1.0f);
    EXPECT_EQ(w.GetCurrentClip(), 1);
    w.Release();
    EXPECT_EQ(w.BoneWorkBuffer(), nullptr);
    EXPECT_EQ(PoolFree(0), pool0);
    EXPECT_EQ(PoolFree(2), pool2);
  }

  // The default pool: the cast takes its own block from pool 2.
  w.Init();
  w.SetMemArea(CMenuBaseUi::kDefaultPool);
  w.SetLayoutDefaultClips(package, "BONES");
  ASSERT_EQ(w.GetEntryCount(), 1);
  EXPECT_TRUE(w.OwnsWorkBuffer());
  EXPECT_TRUE(InPool(2, w.GetEntry(0)));
  EXPECT_EQ(w.BoneWorkBuffer(), nullptr);
  EXPECT_TRUE(w.GetModel(0)->OwnsArrays());
  // With the default pool both the entries and the instance's arrays are owned further down, and
  // pool 0 is not touched.
  EXPECT_EQ(PoolFree(0), pool0);
  EXPECT_LT(PoolFree(2), pool2);
  w.Release();
  EXPECT_EQ(PoolFree(2), pool2);
}

TEST_F(MenuBaseUiTest, AnExhaustedPoolZeroFallsBackToTheCastsOwnBlock) {
  UiLayoutPlan layout = qv::test::QuadLayout("BONES");
  layout.models = {qv::test::SkinnedBoxPlan()};
  CatAssetInfo* package = LoadLayouts({layout});
  ASSERT_NE(package, nullptr);
  // Takes all that is free in pool 0 as one block, so that any further request there must fail.
  void* all = MemoryMapAlloc(0, PoolFree(0), 16);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(PoolFree(0), 0);
  const int32_t pool2 = PoolFree(2);

  TestWidget w;
  w.Init();
  w.SetMemArea(0);
  w.SetLayoutDefaultClips(package, "BONES");
  ASSERT_EQ(w.GetEntryCount(), 1);
  // Ownership tells the two paths apart: true means the cast took its block from pool 2 itself,
  // false that the widget supplied one from pool 0.
  EXPECT_TRUE(w.OwnsWorkBuffer());
  EXPECT_TRUE(InPool(2, w.GetEntry(0)));
  EXPECT_EQ(w.BoneWorkBuffer(), nullptr);
  EXPECT_TRUE(w.GetModel(0)->HasModel());
  EXPECT_TRUE(w.GetModel(0)->OwnsArrays());
  EXPECT_TRUE(w.PlayOpenClip());
  for (int s = 0; s < 12; ++s) Step(w, 1.0f);
  EXPECT_EQ(w.GetCurrentClip(), 1);
  EXPECT_TRUE(w.GetModel(0)->IsVisible());
  w.Release();
  EXPECT_EQ(PoolFree(2), pool2);
  // Still zero after Release: the widget gave nothing back to a pool it took nothing from. The
  // block is the test's own and is freed by hand.
  EXPECT_EQ(PoolFree(0), 0);
  MemoryMapFree(0, all);
}

// ------------------------------------------------------------ bad input

TEST_F(MenuBaseUiTest, ANullPackageOrNameLeavesTheWidgetAsItWas) {
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU")});
  ASSERT_NE(package, nullptr);
  TestWidget w;
  w.Init();
  w.SetMemArea(0);
  w.SetLayoutDefaultClips(package, "MENU");
  ASSERT_EQ(w.GetEntryCount(), 1);
  EXPECT_TRUE(w.PlayOpenClip());
  // The address of the entry is remembered, since a rebinding that ended with the same model could
  // otherwise go unnoticed.
  const CastModelEntry* entry = w.GetEntry(0);
  const int32_t pool0 = PoolFree(0);

  const struct {
    const CatAssetInfo* package;
    const char* name;
  } cases[] = {{nullptr, "MENU"}, {package, nullptr}, {nullptr, nullptr}};
  // A copy, because GetAnimInfo points into the live table and comparing that with itself would
  // pass regardless.
  const ClipTableEntry clips_before = *w.GetAnimInfo(0);
  for (const auto& c : cases) {
    w.SetLayout(c.package, c.name);
    w.SetLayoutPart(c.package, c.name, 0);
    w.SetLayoutDefaultClips(c.package, c.name);
    EXPECT_EQ(w.GetAnimInfo(0)->motion, clips_before.motion) << "the clips stay as they were";
    EXPECT_EQ(w.GetAnimInfo(0)->material_animation, clips_before.material_animation);
    ASSERT_EQ(w.GetEntryCount(), 1);
    EXPECT_EQ(w.GetEntry(0), entry);
    ASSERT_NE(w.GetModel(0), nullptr);
    EXPECT_EQ(w.GetModel(0)->GetModel(), GetCatModel(package, "MENU", 0));
    EXPECT_EQ(w.GetCurrentClip(), 0);
    // No Draw has run since PlayOpenClip, so the request is still pending and a reset by one of
    // the calls above would show.
    EXPECT_EQ(w.GetShowRequest(0), 1);
    EXPECT_EQ(PoolFree(0), pool0);
  }
  w.Release();
}

TEST_F(MenuBaseUiTest, ALayoutWithoutAModelGivesAWidgetWithoutPartsThatDoesNoHarm) {
  // "GHOST" has clips but no model; "NOPE" is not in the package at all.
  UiLayoutPlan ghost = qv::test::QuadLayout("GHOST");
  ghost.models.clear();
  CatAssetInfo* package = LoadLayouts({qv::test::QuadLayout("MENU"), ghost});
  ASSERT_NE(package, nullptr);
  // Confirms that GHOST's clips are in the package, so the missing model is the only thing that
  // sets it apart from MENU.
  ASSERT_NE(GetCatMotion(package, "GHOST", 0), nullptr);
  const int32_t pool0 = PoolFree(0);
  const int32_t pool2 = PoolFree(2);
  for (const char* name : {"GHOST", "NOPE"}) {
    for (int pool : {0, 2}) {
      SCOPED_TRACE(testing::Message() << name << " pool " << pool);
      TestWidget w;
      w.Init();
      w.SetMemArea(pool);
      w.SetLayoutDefaultClips(package, name);
      EXPECT_EQ(w.GetEntryCount(), 0);
      EXPECT_EQ(w.GetModel(0), nullptr);
      const uint64_t draws = Draws();
      // Succeeds even though there is no part to play on, yet the animation counts as ended at
      // once. A caller waiting for the end is not held up by an empty layout.
      EXPECT_TRUE(w.PlayOpenClip());
      EXPECT_TRUE(w.IsAnimEnd());
      for (int s = 0; s < 3; ++s) Step(w, 1.0f);
      w.DrawWithGroupTables(identity_, identity_, nullptr, nullptr);
      EXPECT_EQ(Draws(), draws);
      EXPECT_TRUE(w.IsAnimEnd());
      w.ResetAnim();
      EXPECT_EQ(w.GetCurrentClip(), -1);
      w.Release();
      // Checked for both pools in each round, so an allocation made for an empty layout and then
      // kept would show.
      EXPECT_EQ(PoolFree(0), pool0);
      EXPECT_EQ(PoolFree(2), pool2);
    }
  }
}

// ----------------------------------------------------------- projection

TEST_F(MenuBaseUiTest, LayoutPointsLandOnTheUiScreenThroughTheCommonCamera) {
  CCommonUi* common = GetCommonUi();
  common->Init();
  // Run before the matrices are read, so that they reflect the camera as Init set it up.
  common->GetCamera().Update();
  Matrix44 view, projection;
  common->GetCamera().GetView(&view);
  common->GetCamera().GetProjection(&projection);

  // The corner points cover the full 960 x 544 screen with y turned over: (-480, 272) lands at (0,
  // 0), (480, -272) at (960, 544), and the uneven (12.5, -7) at (492.5, 279).
  const struct {
    float x, y;
  } points[] = {{0, 0},       {-480, 272}, {480, -272},  {480, 272},
                {-480, -272}, {100, 50},   {-240, -136}, {12.5f, -7}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    // z and w start with marker values, because the projection writes x and y only and must leave
    // these two as they were.
    Float4 out{-1.0f, -1.0f, 7.0f, 9.0f};
    ProjectToUiScreen(&out, Float4{p.x, p.y, 0.0f, 1.0f}, view, projection);
    EXPECT_NEAR(out.x, p.x + 480.0f, 1e-3f);
    EXPECT_NEAR(out.y, 272.0f - p.y, 1e-3f);
    EXPECT_EQ(out.z, 7.0f);
    EXPECT_EQ(out.w, 9.0f);
  }
  // A null output has to be accepted quietly; there is no result to check beyond getting past the
  // call.
  ProjectToUiScreen(nullptr, Float4{0, 0, 0, 1}, view, projection);
  common->Release();
}

}  // namespace
