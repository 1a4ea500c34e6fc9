#include "stage/hud/act_ui_ctrl.h"

#include <atomic>

namespace {

// The display state is read by Draw on DispThread.
std::atomic<int> g_state{ActUiCtrl::kHudStart};
CameraManager* g_camera_manager = nullptr;
CTexture* g_result_texture = nullptr;
int g_goal_entry = 0;

}  // namespace

namespace ActUiCtrl {

void Init() { g_state = kHudStart; }
void SetCameraManager(CameraManager* manager) { g_camera_manager = manager; }
CameraManager* GetCameraManager() { return g_camera_manager; }
void Load() {}
void Setup() {}
void Release() { g_camera_manager = nullptr; }
void Start() { g_state = kHudStart; }
void Restart() { g_state = kHudStart; }

void EnterPlayMode() { g_state = kHudPlay; }
void EnterNormalMode() { g_state = kHudPlay; }
void EnterCostumeBreakMode() { g_state = kHudCostumeBreak; }
void EnterViewerMode() { g_state = kHudViewer; }
void Hide() { g_state = kHudHidden; }
void SetState(int state) { g_state = state; }
int GetState() { return g_state; }

void BindFieldMap(const CatAssetInfo*) {}
void ClearDamageNumbers() {}
void ShowDamageNumber(const Float4&, int, bool, CCharacter*) {}
bool CanShowHpGauge() { return g_state != kHudCostumeBreak; }
void SetGoal(int entry) { g_goal_entry = entry; }
int GetGoal() { return g_goal_entry; }

}  // namespace ActUiCtrl

namespace ResultScreen {
void SetScreenTexture(CTexture* texture) { g_result_texture = texture; }
CTexture* GetScreenTexture() { return g_result_texture; }
}  // namespace ResultScreen
