/*
 * Takes the character view from a request through loading and building to a running display, one
 * state at a time. The menu's setters only store values in g_view; Step reads the requested form
 * from it, and Draw reads the orbit and viewport values afresh each frame. Figure, camera and
 * g_view are static and outlive Setup and Teardown, while the work buffer is taken and given back
 * by those two. The two cast lists link the halves of a frame: Step updates list 0 and rotates the
 * lists, and Draw shows list 1.
 */
#include "chara/viewer/viewer_stage.h"

#include <cmath>

#include "assets/load_queue.h"
#include "cast/cast_ctrl.h"
#include "chara/data/chara_resources.h"
#include "chara/stage_services.h"
#include "chara/viewer/viewer_playable.h"
#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/viewport.h"
#include "sound/voice/chara_act_voice.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"

const float ViewerViewportOffsets[kViewerViewportSlots] = {
    265, 295, 290, 270, 270, 260, 280, 290, 260, 270,  // normal forms
    320, 260, 270, 270, 270, 280, 270, 270, 270, 270,  // second forms
};

namespace {

enum State : int16_t { kIdle = 0, kRequested = 1, kBinding = 2, kLoading = 3, kBuilt = 4, kRunning = 5 };

// Setup allocates from this pool and Teardown frees to it, so both must name the same one.
constexpr int kWorkPool = 2;
constexpr int32_t kWorkAlignment = 16;
constexpr int kCastListCapacity = 32;
constexpr float kOrbitRadius = 500.0f;
constexpr float kStartHeight = 50.0f;
constexpr float kFieldOfView = 0.43633232f;  // 25 degrees
constexpr float kDesignWidth = 960.0f;
constexpr int kDepthLessEqual = 3;
constexpr int kCullNone = 0;

struct ViewerState {
  int16_t eState = kIdle;
  int32_t bSecondFormRequested = 0;
  uint8_t* work_buffer = nullptr;
  int32_t work_size = 0;
  int32_t iViewportSlot = 0;
  float fOrbitAngle = 0.0f;
  float fOrbitHeight = kStartHeight;
  float fOrbitDistance = 0.0f;
};

ViewerState g_view;

// Built on first use and kept to the end of the run, like the view itself.
CCamera& Camera() {
  static CCamera camera;
  return camera;
}

CViewerPlayable2& Viewer() {
  static CViewerPlayable2 viewer;
  return viewer;
}

// Keeps pointer and size in agreement: when the service returns null, the size is 0 whatever the
// service wrote to it.
uint8_t* PartyBuffer(int32_t* size) {
  *size = 0;
  uint8_t* data = GetCharaStageServices().party_work_buffer(size);
  if (data == nullptr) *size = 0;
  return data;
}

// Fast loading and the loading screen are switched on here and off again in Step's loading state,
// once the loader is idle. The state is set to loading last, so the next Step starts to wait for
// the files just bound.
void BindFilesAndLoad() {
  SetFastLoading(true);
  StartLoadingScreen(0);
  g_view.eState = kBinding;
  Viewer().BindFiles(g_view.bSecondFormRequested != 0);
  g_view.eState = kLoading;
}

}  // namespace

namespace ViewerStage {

void Setup() {
  const CharaStageServices& stage = GetCharaStageServices();
  // The view overwrites the buffer the party's members were loaded into.
  stage.clear_party_members();

  CCamera& camera = Camera();
  // The same point OrbitEye gives for angle 0, distance 0 and the start height: (0, 50, 500).
  const Float4 eye{0.0f, kStartHeight, kOrbitRadius, 1.0f};
  const Float4 target{0.0f, kStartHeight, 0.0f, 1.0f};
  camera.SetEye(&eye);
  camera.SetTarget(&target);
  camera.SetFov(kFieldOfView);
  camera.BuildView();
  camera.BuildProjection();

  g_view.fOrbitAngle = 0.0f;
  g_view.fOrbitHeight = kStartHeight;
  g_view.fOrbitDistance = 0.0f;
  g_view.eState = kIdle;

  int32_t party_size = 0;
  // The party's record comes first, then a buffer the view still remembers, and a new allocation
  // only when neither exists. In the last two cases the buffer is recorded with the party, so that
  // later lookups find the same one.
  if (uint8_t* party = PartyBuffer(&party_size)) {
    g_view.work_buffer = party;
    g_view.work_size = party_size;
  } else if (g_view.work_buffer != nullptr) {
    // Opened again without a party keeping the record: the view's own.
    stage.set_party_work_buffer(g_view.work_buffer, g_view.work_size);
  } else {
    const int32_t size = GetPlayableCharacterMemory();
    auto* data = static_cast<uint8_t*>(MemoryMapAlloc(kWorkPool, size, kWorkAlignment));
    g_view.work_buffer = data;
    // A failed allocation leaves null with size 0, never a size without memory behind it.
    g_view.work_size = data != nullptr ? size : 0;
    stage.set_party_work_buffer(g_view.work_buffer, g_view.work_size);
  }

  for (int list = 0; list < 2; ++list) {
    if (CCastCtrl* casts = GetCastList(list)) {
      casts->Create(kCastListCapacity, nullptr, 0);
      casts->SetCamera(&camera);
    }
  }
  ResetCharaActVoices();
  Viewer().Reset();
}

void Teardown() {
  int32_t size = 0;
  uint8_t* buffer = PartyBuffer(&size);
  // Without a party to keep the record, the view still frees what it took.
  if (buffer == nullptr) buffer = g_view.work_buffer;
  if (buffer != nullptr) {
    MemoryMapFree(kWorkPool, buffer);
    // The record is cleared along with the free, or the party would keep a pointer to memory
    // already returned to the pool.
    GetCharaStageServices().set_party_work_buffer(nullptr, 0);
  }
  // Cleared for the same reason: Setup would otherwise take the remembered pointer for a usable
  // buffer and record it again.
  g_view.work_buffer = nullptr;
  g_view.work_size = 0;
  for (int list = 0; list < 2; ++list) {
    if (CCastCtrl* casts = GetCastList(list)) casts->Release();
  }
  Viewer().Release();
}

void SetBuild(int index, const CharacterBuild& build, bool second) {
  Viewer().SetBuild(index, build, second);
}

void Request(bool second) {
  // Only notes the form; the binding waits for the next Step. A second request before that Step
  // simply replaces the first.
  g_view.bSecondFormRequested = second ? 1 : 0;
  g_view.eState = kRequested;
}

bool IsRunning() { return g_view.eState == kRunning; }
bool IsIdle() { return g_view.eState == kIdle; }
void SetSlot(int32_t slot) { g_view.iViewportSlot = slot; }
void SetAngle(float radians) { g_view.fOrbitAngle = radians; }
void SetDistance(float distance) { g_view.fOrbitDistance = distance; }
void SetHeight(float height) { g_view.fOrbitHeight = height; }

void Step() {
  // Each call handles one state, so a request needs at least three calls to run: the first binds,
  // the second builds if the loader is idle, the third presents.
  switch (g_view.eState) {
    case kRequested:
    case kBinding:
      BindFilesAndLoad();
      break;
    case kLoading:
      // Stays in this state and tries again on the next call; the build must not start on files
      // still being read.
      if (!IsLoaderIdle()) break;
      FinishLoadingScreen();
      SetFastLoading(false);
      // Has to come before the figure's Build, which finds its packages through the resource
      // store.
      BuildCharaResources();
      // A figure that does not fit shows as none; the view still runs.
      Viewer().Build(g_view.work_buffer, g_view.work_size);
      g_view.eState = kBuilt;
      break;
    case kBuilt:
      Viewer().Present(&Camera());
      g_view.eState = kRunning;
      break;
    case kRunning: {
      // The post-update works on list 0 before the lists rotate; Draw takes its casts from list 1
      // afterwards.
      if (CCastCtrl* current = GetCastList(0)) current->PostUpdateAll();
      Camera().Update();
      RotateCastLists();
      break;
    }
    default:
      break;
  }
}

void Animate() {
  if (g_view.eState != kRunning) return;
  Viewer().Step(GetScaledFrameTime60());
}

void Draw() {
  if (g_view.eState != kRunning) return;
  ResetRenderStateCache();
  SetBlendPreset(0, 1);
  ResetRenderStates();

  CCamera& camera = Camera();
  Float4 eye = OrbitEye();
  // Eye and target share the orbit height, so the camera looks level at any height and a height
  // change slides the view up or down without tilting it.
  const Float4 target{0.0f, g_view.fOrbitHeight, 0.0f, 1.0f};
  camera.SetEye(&eye);
  camera.SetTarget(&target);
  for (int list = 0; list < 2; ++list) {
    if (CCastCtrl* casts = GetCastList(list)) casts->SetCamera(&camera);
  }

  const int width = GetScreenWidth();
  // Only the left edge moves; the width stays that of the full screen, so the figure shifts
  // sideways without being scaled.
  SetViewport(ViewportX(width), 0.0f, static_cast<float>(width), static_cast<float>(GetScreenHeight()));

  Matrix44 view, projection, identity;
  camera.GetView(&view);
  camera.GetProjection(&projection);
  SetIdentityMatrix(&identity);
  SceneParams& scene = GetSceneParams();
  scene.world = identity;
  scene.view = view;
  scene.projection = projection;

  SetZFunc(kDepthLessEqual);
  SetZWrite(true);
  SetCullMode(kCullNone);

  const Float4 eye_direction{0.0f, -1.0f, 0.0f, 1.0f};
  // Only light 0 lights the figure; lights 1 and 2 stay dark in the view.
  const Float4 lights[3] = {{0.0f, 100.0f, 0.0f, 1.0f}, {}, {}};
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  const Float4 dark{0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 light_direction{0.0f, 0.0f, -1.0f, 0.0f};
  const Float4 toon_direction{1.0f, 1.0f, 1.0f, 1.0f};
  SetSceneEyePosition(&eye);
  SetSceneEyeDirection(&eye_direction);
  SetLightPositions(lights);
  SetSceneColour(&white);
  SetLightDir(&light_direction, 0);
  SetLightColor(&white, 0);
  SetLightColor(&dark, 1);
  SetLightColor(&dark, 2);
  SetToonLightDirection(&toon_direction);

  if (CCastCtrl* shown = GetCastList(1)) shown->DrawAll();
  // Undoes the shifted viewport, so that later draws cover the whole screen again.
  SetFullScreenViewport();
}

void Stop() {
  // The figure lets go first, since its packages belong to the store that is unloaded below.
  Viewer().Release();
  g_view.eState = kIdle;
  if (CharaResourceStore* store = GetCharaResourceStore()) store->UnloadAll();
}

int GetState() { return g_view.eState; }
CViewerPlayable2& GetViewer() { return Viewer(); }
CCamera& GetCamera() { return Camera(); }

Float4 OrbitEye() {
  // The distance is added to the base radius: -100 gives 400, so angle 0 puts the eye at z = 400
  // and a quarter turn puts it at x = 400.
  const float r = kOrbitRadius + g_view.fOrbitDistance;
  return Float4{std::sin(g_view.fOrbitAngle) * r, g_view.fOrbitHeight, std::cos(g_view.fOrbitAngle) * r,
                1.0f};
}

float ViewportX(int screen_width) {
  const int slot = g_view.iViewportSlot;
  const float offset = slot >= 0 && slot < kViewerViewportSlots ? ViewerViewportOffsets[slot] : 0.0f;
  // A quarter of the width beyond 960 is added to the slot's offset, which is not scaled itself.
  // Slot 0 gives 265 at width 960 and 240 + 265 = 505 at width 1920.
  return (static_cast<float>(screen_width) - kDesignWidth) * 0.25f + offset;
}

uint8_t* WorkBuffer(int32_t* size) {
  if (size != nullptr) *size = g_view.work_size;
  return g_view.work_buffer;
}

}  // namespace ViewerStage
