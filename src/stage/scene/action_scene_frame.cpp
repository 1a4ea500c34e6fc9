// One frame of an action stage: the world update on MainThread with one
// job on the job pool, the late update, and the three draw callbacks on
// DispThread, all under the render lock (the update inside
// ActionScene::Main), so no step here takes it again.
#include <array>

#include "camera/camera_manager.h"
#include "cast/attack/projectile.h"
#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "effect/eff3d_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/device/display.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/screen/blur.h"
#include "graphics/screen/screen_filter.h"
#include "graphics/screen/wipe.h"
#include "graphics/shader/shader_constants.h"
#include "sound/positional_sound.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

constexpr int kJobKindPool = 1;
constexpr int64_t kWaitForever = -1;
// State numbers are row numbers of kGameStateTable in game_states.cpp: 3 is game over, 4 the
// stage-clear event, 7 the result. Reordering that table means changing these too.
constexpr int kStateLight = 3;
constexpr int kStateEvent = 4;
constexpr int kStateResult = 7;
constexpr Float4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

StageWorld& World() { return GetStageWorld(); }

bool Paused() { return ActionScene::TestStageFlag(kStageFlagPaused); }

int32_t PartyJob(void*) {
  if (!Paused()) PlayerManager::UpdateMotions(GetScaledFrameTime60() * GetStageTimeScale());
  return 0;
}

int32_t SequenceJob(void*) {
  if (!Paused()) World().sequence.UpdateSlotMotions(GetGameTimeScale());
  return 0;
}

// A full ring leaves no job to wait for: the job's work runs here instead,
// so that no frame skips the motions.
int32_t Submit(ThreadFunction job, const char* name) {
  const int handle = JobSubmit(kJobKindPool, job, nullptr, name);
  // The negative handle still goes back to the caller, and FinishJobs passes it to JobPoll like a
  // real one.
  if (handle < 0) job(nullptr);
  return handle;
}

// The three clear sequences whose end shows the lead's result pose,
// hashed at start-up.
const std::array<uint32_t, 3> g_clear_sequences{HashName("demo_clear_single"), HashName("demo_clear_double"),
                                                HashName("demo_clear_double_g")};

bool IsClearSequence(uint32_t name) {
  for (uint32_t n : g_clear_sequences) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// Starts one pool job, the sequence's or the party's, as the sequence flag says. FinishJobs tests
// the same flag to pick the handle it waits on, so the flag must not change between the two calls.
void ActionScene::StartJobs() {
  StageWorld& w = World();
  if (TestStageFlag(kStageFlagSequence)) {
    w.sequence_job = Submit(&SequenceJob, "stage sequence");
    return;
  }
  w.party_job = Submit(&PartyJob, "stage party");
  if (Paused()) return;
  const float dt = GetScaledFrameTime60() * GetStageTimeScale();
  // The enemies are animated on this thread while the party job may still be running, so neither
  // side may touch the other's motions.
  for (int i = 0; i < EnemyManager::kSlots; ++i) w.enemies.AnimateSlot(i, dt);
}

void ActionScene::FinishJobs() {
  StageWorld& w = World();
  if (TestStageFlag(kStageFlagSequence)) {
    // The skeletons are built from the motions the job updates, so the wait comes first.
    JobPoll(w.sequence_job, nullptr, kWaitForever);
    w.sequence_job = -1;
    w.sequence.UpdateSlotSkeletons();
    return;
  }
  JobPoll(w.party_job, nullptr, kWaitForever);
  w.party_job = -1;
  // Tested only after the wait: StartJobs submits the party job even when paused, and its handle
  // has to be collected.
  if (Paused()) return;
  PlayerManager::UpdateSkeletons();
  PlayerManager::PostMotion();
  w.enemies.UpdateSkeletons();
  w.enemies.FinishSkeletons();
}

// Has three depths. Paused, only the HUD steps; frozen by an event, the HUD and the events step,
// the latter by a fixed 1.0; otherwise the world moves first, then the casts are tested against
// each other, then the camera is updated.
void ActionScene::UpdateWorld() {
  StageWorld& w = World();
  if (Paused()) {
    ActUiCtrl::Step();
    return;
  }
  if (w.events.IsFlagSet(kEventFlagFrozen)) {
    ActUiCtrl::Step();
    w.events.Update(1.0f);
    return;
  }
  const float dt = GetScaledFrameTime();
  // In the result state the field stands still; LateUpdateWorld skips its post-update by the same
  // test.
  if (w.state != kStateResult) w.field.UpdateAll(dt);
  PlayerManager::UpdateFrame();
  w.enemies.Update(dt);
  w.field_objects.Update(dt);
  w.items.Update(dt);
  GetEff3DCtrl()->UpdateAll(dt);
  w.events.Update(dt);
  ActUiCtrl::Step();
  GetWipe()->Update(dt);
  UpdateProjectiles(dt * GetStageTimeScale());
  CCastCtrl* list0 = GetCastList(0);
  list0->CheckOverlaps();
  list0->RestorePositions();
  list0->CheckAttacks();
  if (!w.events.IsFlagSet(kEventFlagCameraHeld)) w.camera_manager.Update();
  UpdateSlowMotion();
  UpdateCastSlowMotion();
}

// The game-over state's update: no enemies, items, effects, events or cast tests. The field steps
// by a fixed 1.0 while the wipe keeps the frame time, and there is no pause test.
void ActionScene::UpdateWorldLight() {
  StageWorld& w = World();
  w.field.UpdateAll(1.0f);
  PlayerManager::UpdateFrame();
  ActUiCtrl::Step();
  GetWipe()->Update(GetScaledFrameTime());
  w.camera_manager.Update();
}

// Used while a sequence plays and behind the result outside versus. The sequence's slots move in
// place of the party and the enemies.
void ActionScene::UpdateWorldEvent() {
  StageWorld& w = World();
  w.field.UpdateAll(1.0f);
  w.sequence.UpdateSlots();
  GetEff3DCtrl()->UpdateAll(1.0f);
  ActUiCtrl::Step();
  GetWipe()->Update(GetScaledFrameTime());
  w.camera_manager.Update();
}

void ActionScene::LateUpdate(CTask* task) {
  if (GetSceneState().game_mode == kGameModeVersus) UpdateVersusCommentary();
  if (TaskGetParam(task) != 0) return;
  LateUpdateWorld();
  StageWorld& w = World();
  // Null for states whose table row has no late handler. It runs last, so a state change made here
  // finds this frame's late update already done.
  if (w.late_handler != nullptr) w.late_handler(task);
}

void ActionScene::LateUpdateWorld() {
  StageWorld& w = World();
  CCamera* cam = w.camera_manager.GetCurrentCamera();
  CCastCtrl* list0 = GetCastList(0);
  CCastCtrl* list1 = GetCastList(1);
  if (!w.events.IsFlagSet(kEventFlagCameraHeld)) w.camera_manager.UpdateFpsLook();
  // The map's markers are all added below, under the render lock: the list
  // starts afresh here rather than after the draw, which may run twice, or
  // not at all, between two late updates and so would show an empty list.
  ClearStageMarkers();
  if (!Paused() && !w.events.IsFlagSet(kEventFlagFrozen)) {
    w.sequence.DrawStep();
    list0->SetCamera(cam);
    list0->PostUpdateAll();
    if (w.state != kStateResult) w.field.PostUpdateAll();
    list1->SetCamera(cam);
    RotateCastLists();
    GetEff3DCtrl()->PostUpdateAll();
    GetEff3DCtrl()->SetCamera(cam);
    if (cam != nullptr) {
      Float4 eye;
      Float4 target;
      cam->GetEye(&eye);
      cam->GetTarget(&target);
      PlaceScreenFilter(&eye);
      Float4 front;
      SubtractVectors(&front, &target, &eye);
      const float length = Length3(&front);
      // Eye and target at one point give length 0 and would divide by zero; front then stays the
      // zero vector. Otherwise eye (0,0,0) and target (0,0,250) give length 250 and front (0,0,1).
      if (length > 0.0f) DivFloat4(&front, length);
      SoundSetListener(0, &eye.x, &front.x, nullptr);
    }
  } else {
    list0->SetCamera(cam);
    list1->SetCamera(cam);
    list1->LateUpdateAll();
    GetEff3DCtrl()->SetCamera(cam);
    // UpdateWorld returns before it reaches UpdateProjectiles in paused and frozen frames, so this
    // is the projectiles' one call in them.
    DrawProjectiles();
  }
  if (!IsDisplayModeChangePending()) GetFx3Ctrl()->Update(cam);
  ActUiCtrl::Update();
  GetBlur()->Update(GetScaledFrameTime());
  PlayerManager::LateUpdate();
  w.enemies.AddMapMarkers();
  w.events.Draw();
}

void ActionScene::PreDraw(CTask*) {
  if (IsDisplayModeChangePending()) return;
  GetFx3Ctrl()->PrepareFrame(!Paused() && !World().events.IsFlagSet(kEventFlagFrozen));
}

void ActionScene::Draw(CTask*) {
  DrawScene();
  ServeScreenCapture(0);
}

void ActionScene::DrawScene() {
  StageWorld& w = World();
  if (w.sequence.IsPictureShown()) return;
  const int state = w.state;
  // During play these three states end the scene draw after pass A, so effects, pass B and the
  // tutorial stay off the picture.
  const bool effects_hidden =
      w.main_step == kMainPlay && (state == kStateLight || state == kStateEvent || state == kStateResult);
  const bool mode_change = IsDisplayModeChangePending();
  CCastCtrl* list1 = GetCastList(1);
  SetShaderKind(0);
  SetAlphaTestRef(0.0f);
  const Matrix44 view = list1->GetView();
  const Matrix44 projection = list1->GetProjection();
  SetModelColour(&kWhite);
  list1->DrawAll();
  if (IsFieldVisible()) {
    SetModelColour(&kWhite);
    w.field.SetCamera(list1->GetCamera());
    w.field.DrawMain(view, projection);
    w.field.DrawTranslucent(view, projection);
  }
  if (state == kStateResult && IsClearSequence(GetSceneState().sequence_name)) {
    if (PlayerSlot* lead = PlayerManager::GetLeadSlot()) lead->DrawResultPose(&w.camera_manager.streamCamera);
  }
  SetModelColour(&kWhite);
  list1->DrawPassAAll();
  list1->CountDownHide();
  if (effects_hidden) return;
  GetEff3DCtrl()->DrawAll();
  GetEff3DCtrl()->DrawAllSecond();
  if (!mode_change) GetFx3Ctrl()->DrawMain();
  list1->DrawPassBAll();
  if (!mode_change) GetFx3Ctrl()->DrawSecond();
  w.tutorial.Draw();
}

void ActionScene::PostDraw(CTask*) {
  StageWorld& w = World();
  w.sequence.DrawPicture();
  w.sequence.DrawCaption();
  Matrix44 view;
  Matrix44 projection;
  SetIdentityMatrix(&view);
  SetIdentityMatrix(&projection);
  // Without a camera both matrices stay identity, so the gauges are not given unset values.
  if (CCamera* cam = w.camera_manager.GetCurrentCamera()) {
    cam->GetView(&view);
    cam->GetProjection(&projection);
  }
  SetShaderKind(0);
  const bool paused = Paused();
  if (!paused) {
    GetCastList(1)->DrawPassCAll();
    w.enemies.DrawGauges(view, projection);
  }
  ActUiCtrl::Draw();
  if (!paused && !w.events.IsFlagSet(kEventFlagFrozen)) GetFx3Ctrl()->DrawSecond();
  GetBlur()->Draw();
  GetWipe()->Draw();
  // Bit 1 is served after HUD, blur and wipe but before the fade, so the picture has no fade
  // colour in it; bit 0, served by Draw, comes before the HUD.
  ServeScreenCapture(1);
  GetSceneState().fade.Draw();
}

bool ActionScene::SetDrawCallbacks(CTask* task) {
  TaskSetDraw(task, &ActionScene::Draw);
  TaskSetPreDraw(task, &ActionScene::PreDraw);
  TaskSetPostDraw(task, &ActionScene::PostDraw);
  return true;
}

void ActionScene::ClearDrawCallbacks(CTask* task) {
  TaskSetDraw(task, nullptr);
  TaskSetPreDraw(task, nullptr);
  TaskSetPostDraw(task, nullptr);
}

void ActionScene::RequestScreenCapture(int bit) {
  if (bit != 0 && bit != 1) return;
  // The bit stays set until the draw side has taken the picture. UpdateEvent asks for bit 1 and
  // then polls mask 2 to learn that the texture is ready.
  World().capture_bits.fetch_or(1u << bit);
}

void ActionScene::ServeScreenCapture(int bit) {
  StageWorld& w = World();
  const uint32_t mask = 1u << bit;
  if ((w.capture_bits.load() & mask) == 0) return;
  w.screen_tex.CaptureScreen(0, 0, 0, 0, 0);
  // Cleared only after the capture: a waiter takes the clear bit as the sign that the picture has
  // been taken.
  w.capture_bits.fetch_and(~mask);
}
