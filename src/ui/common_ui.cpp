#include "ui/common_ui.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/save_load_win_hooks.h"
#include "game/save_requests.h"
#include "system/game_mem.h"
#include "ui/common_camera.h"
#include "ui/menu_base_ui.h"
#include "ui/message_window.h"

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
  // The resident widgets join here in this order as they are built: Init
  // of the menu title and the help window; then the save requests (the
  // system request watching the whole block); Init of the save/load list;
  // the save/load window; Init of the yes/no frame.
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  GetSysSaveRequest()->Prepare(kSysPartWhole);
  GetSaveLoadWinHooks().init();
  camera_.Reset(1, 1);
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
  BuildCatObjects(slot);
  BindMessageWin(slot);
  // Then, in this order, as each is built: the menu title's and the help
  // window's common layouts; the loading screen and the tutorial list on
  // the slot; the save/load list (pool 0, its common layout); the
  // save/load window; the yes/no frame (pool 0, "COMMON_WIN_C").
  GetSaveLoadWinHooks().bind();
}

void CCommonUi::Update(float) {
  // The menu title's and the help window's Update with dt join here.
}

void CCommonUi::Move() {
  camera_.Update();
  // The menu title's and the help window's Move join here, before the
  // requests and the save/load window's step.
  GetSaveRequest()->Update();
  GetRewardNotice()->Update();
  GetSysSaveRequest()->Update();
  GetSaveLoadWinHooks().move();
}

void CCommonUi::Release() {
  ReleaseMessageWin();
  // The tutorial list is released here as it is built.
  camera_.Release();
  // Then the menu title and help window; the save/load list.
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  GetSysSaveRequest()->Prepare(kSysPartWhole);
  GetSaveLoadWinHooks().release();
  // Then the yes/no frame.
  asset_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
}

// Through the registered camera query, as every interface draw.
void GetUiViewMatrix(Matrix44* out) {
  if (out != nullptr) GetUiCameraRecord()->GetView(out);
}

void GetUiProjectionMatrix(Matrix44* out) {
  if (out != nullptr) GetUiCameraRecord()->GetProjection(out);
}

void ProjectWithUiCamera(Float4* out, const Float4* position) {
  if (out == nullptr || position == nullptr) return;
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  // A copy, so that out may be the position itself.
  const Float4 point = *position;
  ProjectToUiScreen(out, point, view, projection);
}
