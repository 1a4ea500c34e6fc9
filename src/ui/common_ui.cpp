/*
 * Runs the one common UI holder: its package asset, its camera, and the calls that start, bind,
 * step and release the shared widgets and windows. Load queues the package into the slot that Bind
 * later reads, so Bind needs the load to have finished. Update passes on the time step, while Move
 * advances the camera, the widgets and the save requests. The matrix helpers at the end go through
 * the registered camera query rather than straight to the holder.
 */
#include "ui/common_ui.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_requests.h"
#include "system/memory/game_mem.h"
#include "ui/common_camera.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/loading_screen.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_list.h"

namespace {

CCommonUi g_common_ui;

}  // namespace

CCommonUi* GetCommonUi() { return &g_common_ui; }

CatAssetInfo* FindCommonUiAsset(CCommonUi* holder) {
  return holder != nullptr ? holder->FindAsset() : nullptr;
}

void CCommonUi::Init() {
  asset_.Init();
  asset_.MakeBuff(1);
  GetMenuTitleUi()->Init();
  GetHelpWin()->Init();
  // The system request watches the whole block.
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  GetSysSaveRequest()->Prepare(kSysPartWhole);
  GetSaveLoadWidget()->Init();
  GetSaveLoadWinHooks().init();
  GetYesNoFrame()->Init();
  camera_.Reset(1, 1);
  // Half of 960 and half of 544 lie on either side of the origin, so layout point (0, 0) falls on
  // screen (480, 272).
  camera_.SetOrthoRect(-480.0f, 480.0f, 272.0f, -272.0f);
  const Float4 eye{0.0f, 0.0f, 200.0f, 1.0f};
  camera_.SetEye(&eye);
}

bool CCommonUi::Load() {
  const FileNameEntry* path = FindFilePath("UI", "COMMON", nullptr, nullptr, 0);
  if (path == nullptr) return false;
  RequestCatLoad(path, asset_.FindSlot(kSlotLabel), GetGameMem()->FindArea(kAreaName), nullptr);
  return true;
}

void CCommonUi::Bind() {
  CatAssetInfo* slot = FindAsset();
  // Objects are built from the loaded slot before the widgets below take their layouts from it.
  BuildCatObjects(slot);
  BindMessageWin(slot);
  GetMenuTitleUi()->SetCommonLayout();
  GetHelpWin()->SetCommonLayout();
  GetLoadingScreen()->Build(slot);
  GetTutorialList()->Bind(slot);
  GetSaveLoadWidget()->SetMemArea(0);
  GetSaveLoadWidget()->SetCommonLayout();
  GetSaveLoadWinHooks().bind();
  CCommonWinTypeC* frame = GetYesNoFrame();
  frame->SetMemArea(0);
  frame->SetLayout(slot, "COMMON_WIN_C");
}

void CCommonUi::Update(float dt) {
  GetMenuTitleUi()->Update(dt);
  GetHelpWin()->Update(dt);
}

void CCommonUi::Move() {
  camera_.Update();
  GetMenuTitleUi()->Move();
  GetHelpWin()->Move();
  GetSaveRequest()->Update();
  GetRewardNotice()->Update();
  GetSysSaveRequest()->Update();
  GetSaveLoadWinHooks().move();
}

void CCommonUi::Release() {
  ReleaseMessageWin();
  GetLoadingScreen()->Destroy();
  GetTutorialList()->Release();
  camera_.Release();
  GetMenuTitleUi()->Release();
  GetHelpWin()->Release();
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  GetSysSaveRequest()->Prepare(kSysPartWhole);
  GetSaveLoadWidget()->Release();
  GetSaveLoadWinHooks().release();
  GetYesNoFrame()->Release();
  asset_.Release();
  // The memory area goes last, once the asset and the widgets bound to it have been released.
  GetGameMem()->ReleaseArea(kAreaName);
}

// Through the registered camera query, as every interface draw.
void GetUiViewMatrix(Matrix44* out) {
  if (out != nullptr) GetUiCameraRecord()->GetView(out);
}

void GetUiProjectionMatrix(Matrix44* out) {
  if (out != nullptr) GetUiCameraRecord()->GetProjection(out);
}

// With the holder's camera at its Init settings, position (100, 50) gives screen (580, 222).
void ProjectWithUiCamera(Float4* out, const Float4* position) {
  if (out == nullptr || position == nullptr) return;
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  // A copy, so that out may be the position itself.
  const Float4 point = *position;
  ProjectToUiScreen(out, point, view, projection);
}
