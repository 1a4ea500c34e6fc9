// The stage frame's fixed order: which passes the world update, the late
// update and the three draw callbacks run, and in which order, for the
// stage flags, event flags, game state, main step, field-visible flag and
// pending display-mode change of each case. The world's controllers are
// recording stand-ins; recording casts stand in the field's casts, the
// current frame's list (list 0) and the drawn list (list 1); a recording
// camera is the camera manager's current one, in first-person mode, whose
// look reads a recording pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fake_stage_frame.h"
#include "camera/camera_manager.h"
#include "camera/camera_pad.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/device/display.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

using Log = std::vector<std::string>;

class RecordingCast : public CCast {
 public:
  explicit RecordingCast(std::string name) : name_(std::move(name)) {
    Reset();
    SetFlag(kCastActive);
  }
  void Update(float) override { Note("update"); }
  void PostUpdate() override { Note("post"); }
  void LateUpdate() override { Note("late"); }
  void DrawPassC(const Matrix44&, const Matrix44&) override { Note("C"); }
  void OnPositionRestored() override { Note("restored"); }

 private:
  void Note(const char* call) const { qv::test::LogStage(name_ + "." + call); }
  std::string name_;
};

// The camera manager's update steps its current camera; its first-person
// look reads the camera stick.
class RecordingCamera : public CCamera {
 public:
  void Update() override { qv::test::LogStage("camera.update"); }
};

bool RecordingCameraStick(Float4* out, int stick, int32_t) {
  if (stick == 1) qv::test::LogStage("camera.fps-look");
  *out = Float4{};
  return false;
}

PadButtons NoButtonsHeld() { return PadButtons{}; }

struct FrameCase {
  const char* name;
  std::vector<int> stage_flags;
  std::vector<int> event_flags;
  int state;
  int main_step;
  bool field_visible;
  bool mode_change;
  Log update;
  Log late;
  Log pre_draw;
  Log draw;
  Log post_draw;
};

// The passes of an ordinary frame of play: the cameras step after the
// current list's overlaps have put its casts back, and the first-person
// look comes before anything else of the late update.
const Log kFullUpdate{"field-cast.update",   "party.frame",  "enemies.update", "objects.update",
                      "items.update",        "eff3d.update", "events.update",  "ui.step",
                      "list0-cast.restored", "camera.update"};
const Log kFullLate{"camera.fps-look", "sequence.draw-step", "list0-cast.post", "field.post-update",
                    "field-cast.post", "eff3d.post-update",  "fx.update",       "ui.update",
                    "party.late",      "enemies.markers",    "events.draw"};
const Log kFullDraw{"field.draw-main", "field.draw-translucent", "eff3d.draw", "fx.draw-main",
                    "fx.draw-second"};
const Log kFullPostDraw{"sequence.picture", "sequence.caption", "list1-cast.C",
                        "enemies.gauges",   "ui.draw",          "fx.draw-second"};
// With the world paused or frozen the late update re-sorts and late-updates
// the drawn list alone; the first-person look still runs first.
const Log kHeldLate{"camera.fps-look", "list1-cast.late", "fx.update",  "ui.update",
                    "party.late",      "enemies.markers", "events.draw"};

class StageFrameOrderTest : public ::testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    ResetDisplayState();
    StageWorld& w = GetStageWorld();
    ActionScene::ResetState();
    w.events.Init();
    w.field.Create(4, field_table_, 0);
    w.field.Register(&field_cast_, 0);
    GetCastList(0)->CreateWithAttackList(8, 8);
    GetCastList(1)->Create(8, nullptr, 0);
    // Switched on, with the recording camera current in first-person mode.
    w.camera_manager.SetEnabled(true);
    w.camera_manager.pCurrentCamera = &camera_;
    w.camera_manager.iCurrentKind = kCameraFps;
    SetCameraPad(&pad_);
    qv::test::SetFakePictureShown(false);
    qv::test::TakeStageLog();
    qv::test::TakeAnimatedSlots();
  }
  void TearDown() override {
    StageWorld& w = GetStageWorld();
    SetCameraPad(nullptr);
    w.camera_manager.SetEnabled(false);
    w.camera_manager.pCurrentCamera = nullptr;
    w.camera_manager.iCurrentKind = kCameraBack;
    w.field.Clear();
    w.field.Release();
    w.events.Release();
    ActionScene::ResetState();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    SetFieldVisible(false);
    ResetDisplayState();
    TermMemoryMap();
    FreeMemoryArena();
  }

  CCast* field_table_[4] = {};
  RecordingCast field_cast_{"field-cast"};
  RecordingCast list0_cast_{"list0-cast"};
  RecordingCast list1_cast_{"list1-cast"};
  RecordingCamera camera_;
  CameraPad pad_{&RecordingCameraStick, &NoButtonsHeld};
};

TEST_P(StageFrameOrderTest, RunsThePassesOfItsCaseInOrder) {
  const FrameCase& c = GetParam();
  StageWorld& w = GetStageWorld();
  for (int f : c.stage_flags) ActionScene::SetStageFlag(f);
  for (int f : c.event_flags) w.events.SetFlag(f);
  w.state = c.state;
  w.main_step = c.main_step;
  SetFieldVisible(c.field_visible);
  if (c.mode_change) {
    // A change between its request and its application.
    GetDisplayState().mode_change_step = 1;
    ASSERT_TRUE(IsDisplayModeChangePending());
  }

  GetCastList(0)->Append(&list0_cast_);
  ActionScene::UpdateWorld();
  EXPECT_EQ(qv::test::TakeStageLog(), c.update) << "update";

  GetCastList(1)->Append(&list1_cast_);
  ActionScene::LateUpdateWorld();
  EXPECT_EQ(qv::test::TakeStageLog(), c.late) << "late update";

  // The draws read the list the late update left: put the drawn cast back
  // where the rotation may have moved it.
  GetCastList(1)->ClearList();
  GetCastList(1)->Append(&list1_cast_);
  ActionScene::PreDraw(nullptr);
  EXPECT_EQ(qv::test::TakeStageLog(), c.pre_draw) << "pre-draw";
  ActionScene::DrawScene();
  EXPECT_EQ(qv::test::TakeStageLog(), c.draw) << "draw";
  ActionScene::PostDraw(nullptr);
  EXPECT_EQ(qv::test::TakeStageLog(), c.post_draw) << "post-draw";
}

Log Without(Log log, const std::vector<std::string>& gone) {
  std::erase_if(log,
                [&](const std::string& e) { return std::find(gone.begin(), gone.end(), e) != gone.end(); });
  return log;
}

const FrameCase kCases[] = {
    {"Play",
     {},
     {},
     1,
     4,
     true,
     false,
     kFullUpdate,
     kFullLate,
     {"fx.prepare advance"},
     kFullDraw,
     kFullPostDraw},
    {"PausedStepsOnlyTheDisplay",
     {kStageFlagPaused},
     {},
     1,
     4,
     true,
     false,
     {"ui.step"},
     kHeldLate,
     {"fx.prepare hold"},
     kFullDraw,
     {"sequence.picture", "sequence.caption", "ui.draw"}},
    {"FrozenEventsStepTheDisplayAndTheEventsAtOne",
     {},
     {kEventFlagFrozen},
     1,
     4,
     true,
     false,
     {"ui.step", "events.update 1"},
     kHeldLate,
     {"fx.prepare hold"},
     kFullDraw,
     Without(kFullPostDraw, {"fx.draw-second"})},
    {"ResultUpdatesNoFieldCastsAndHidesEffects",
     {},
     {},
     7,
     4,
     true,
     false,
     Without(kFullUpdate, {"field-cast.update"}),
     Without(kFullLate, {"field.post-update", "field-cast.post"}),
     {"fx.prepare advance"},
     {"field.draw-main", "field.draw-translucent"},
     kFullPostDraw},
    {"CameraHeldRunsEverythingElse",
     {},
     {kEventFlagCameraHeld},
     1,
     4,
     true,
     false,
     Without(kFullUpdate, {"camera.update"}),
     Without(kFullLate, {"camera.fps-look"}),
     {"fx.prepare advance"},
     kFullDraw,
     kFullPostDraw},
    {"PendingDisplayModeChangeSkipsTheEffectController",
     {},
     {},
     1,
     4,
     true,
     true,
     kFullUpdate,
     Without(kFullLate, {"fx.update"}),
     {},
     {"field.draw-main", "field.draw-translucent", "eff3d.draw"},
     kFullPostDraw},
    {"GameOverHidesEffects",
     {},
     {},
     3,
     4,
     true,
     false,
     kFullUpdate,
     kFullLate,
     {"fx.prepare advance"},
     {"field.draw-main", "field.draw-translucent"},
     kFullPostDraw},
    {"EventHidesEffects",
     {},
     {},
     4,
     4,
     true,
     false,
     kFullUpdate,
     kFullLate,
     {"fx.prepare advance"},
     {"field.draw-main", "field.draw-translucent"},
     kFullPostDraw},
    {"EffectsShowOutsideMainStepFour",
     {},
     {},
     4,
     5,
     true,
     false,
     kFullUpdate,
     kFullLate,
     {"fx.prepare advance"},
     kFullDraw,
     kFullPostDraw},
    {"FieldHiddenUntilTheIntroShowsIt",
     {},
     {},
     1,
     4,
     false,
     false,
     kFullUpdate,
     kFullLate,
     {"fx.prepare advance"},
     Without(kFullDraw, {"field.draw-main", "field.draw-translucent"}),
     kFullPostDraw},
};

INSTANTIATE_TEST_SUITE_P(Cases, StageFrameOrderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

}  // namespace
