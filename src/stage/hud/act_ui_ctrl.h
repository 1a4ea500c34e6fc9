#pragma once
// The in-stage display: gauge panel, damage numbers, mini map, pause menu,
// continue prompt, skill window, costume-break scene, result screen, the
// counters, message line and caption, switched by the display state
// (HudState 0..9).
//
// None of its pieces is built yet: it keeps its display state and the
// camera manager it was given, shows nothing, and its prompts close at
// once (the pause menu closes with result 1, the continue prompt and the
// tower question are declined, the result screen is done).
//
// Runs on MainThread (Step, Update and the calls of the stage) and on
// DispThread (Draw), the two never at once for the same frame.
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;
class CCharacter;
struct CatAssetInfo;
class CTask;
class CTexture;

namespace ActUiCtrl {

// Display states.
inline constexpr int kHudPlay = 0;
inline constexpr int kHudViewer = 3;
inline constexpr int kHudCostumeBreak = 4;
inline constexpr int kHudHidden = 8;
inline constexpr int kHudStart = 9;

void Init();
void SetCameraManager(CameraManager* manager);
CameraManager* GetCameraManager();
void Load();
void Setup();
void Release();
// End of loading and a retry: display state 9.
void Start();
void Restart();

void EnterPlayMode();
void EnterNormalMode();
void EnterCostumeBreakMode();
void EnterViewerMode();
void Hide();
void SetState(int state);
int GetState();

// The scene's update sections, the late update and the draw pass.
void Step();
void Update();
void Draw();

void BindFieldMap(const CatAssetInfo* field_chunk);
void ClearDamageNumbers();
void ShowDamageNumber(const Float4& position, int amount, bool critical, CCharacter* character);
bool CanShowHpGauge();
// The quest goal entry the goal line shows (kept; the line is not drawn
// yet).
void SetGoal(int entry);
int GetGoal();

// The quest goal's message line.
void ShowGoalMessage();
// The cue of the pause menu opening.
void PlayPauseCue();
// Empties the caption.
void ClearCaption();
// Called when the display mode changes during the result.
void ReleaseResultHook();

void OpenPause();
void ClosePause();
void OpenPauseSubMenu(int menu);
void ReturnToPause();
bool IsPauseClosed();
// 1 when the pause menu closed to go on playing.
int GetPauseResult();

void OpenContinuePrompt();
bool IsContinuePromptDone();
bool IsContinueDeclined();

void ShowResult();
bool IsResultDone();

// Asks whether to go on from this tower floor.
void AskTowerQuestion(int floor);
bool IsTowerQuestionClosed();
bool IsTowerQuestionDeclined();

}  // namespace ActUiCtrl

namespace ResultScreen {
// The picture of the stage's last frame the result screen shows (null:
// none).
void SetScreenTexture(CTexture* texture);
CTexture* GetScreenTexture();
}  // namespace ResultScreen
