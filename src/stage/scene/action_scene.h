#pragma once
// The action-stage scene: the task the story, tower and versus flows start
// to play one stage, from its loading screen to the moment the flow takes
// over again. It loads the stage into the StageWorld record, runs every
// frame in a fixed order (the world update with one job on the job pool,
// the late update under the render lock, three draw callbacks on
// DispThread), restarts for a retry or the next tower floor, releases
// everything and leaves its outcome code for the flow.
//
// Threads: Enter, Main and the game states run in the task update pass on
// MainThread (under the render lock, so that no draw overlaps the stage's
// update), LateUpdate in the render-locked
// second pass, the draw callbacks on DispThread; the pause query is asked by
// the window thread too.
#include <cstdint>

class CTask;

// Outcome codes.
inline constexpr int kStageCleared = 1;
inline constexpr int kStageLost = 2;
inline constexpr int kStageRetired = 3;
inline constexpr int kStageTowerStop = 4;
inline constexpr int kStageTowerGoOn = 5;
// A file the stage cannot be played without did not load; GetLoadFault
// says which and why.
inline constexpr int kStageLoadFailed = 6;

class ActionScene {
 public:
  // The main steps.
  static constexpr int kMainInit = 0;
  static constexpr int kMainLoad = 2;
  static constexpr int kMainPlay = 4;
  static constexpr int kMainRestart = 5;
  static constexpr int kMainLeave = 6;
  static constexpr int kMainLeaving = 7;
  // Effect-pack names besides "act": one per effect pack record left.
  static constexpr int kPackNameCapacity = 15;
  static constexpr int kEnemyKindCapacity = 32;

  // ------------------------------------------------------- the scene task
  // The update callback a flow starts the stage with; signals its parent
  // with 1 at the end.
  static void Enter(CTask* task);
  // 1 cleared, 2 lost, 3 retired, 4 tower stop, 6 the load failed; 3 at
  // program start, and only the game states and a failed load change it.
  static int GetOutcome();
  static void SetOutcome(int outcome);
  // The file that ended the last stage's load and why; null when its load
  // did not fail.
  static const char* GetLoadFault();
  static int GetFloor();
  static void SetFloor(int floor);
  // The game mode sampled at set-up.
  static int GetGameMode();
  // True while the main step is 4 and the game state is 10.
  static bool IsInStageEnd();
  // Asked by the window thread when the window loses the focus: true, and
  // the pause menu opens in the next late update, only while the pause
  // check is armed, the world runs (stage flag 1 clear), the game mode is
  // 0 to 2 and the state is 1 (play); otherwise the pending request is
  // dropped.
  static bool IsPauseAllowed();
  // True while the stage's result screen runs.
  static bool IsResultShown();
  // The partner's comment request 26 unless the party blocks comments;
  // returns the block.
  static bool RequestPartnerComment();
  static void PlayDefeatLines();
  // The main step word of the running stage; -1 when no stage runs.
  static int GetMainStep();
  // Sets the main step and clears the sub-step, the work step counters and
  // both game-state handlers.
  static void SetMainStep(int step);

  // ---------------------------------------------------- the life cycle
  static void Setup(CTask* task);
  static void ResetState();
  static bool Prepare();
  static void Main(CTask* task);
  static void Init(CTask* task);
  static bool Load();
  static void Build(CTask* task);
  static bool Restart(CTask* task);
  // End callbacks of the main task and of the scene task.
  static void Release(CTask* task);
  static void Exit(CTask* task);
  static void UpdateVersusCommentary();
  // The versus commentary: on (its wait starts again) or off; paused while
  // the pause menu is open.
  static void EnableVersusCommentary(bool on);
  static void PauseVersusCommentary(bool paused);

  // ------------------------------------------------------ game states
  static void SetGameState(int state, void* character = nullptr, int value = -1, int value2 = -1,
                           uint32_t name = 0);
  static int GetGameState();
  static bool TestStageFlag(int n);
  static void SetStageFlag(int n);
  static void ClearStageFlag(int n);

  // ------------------------------------------------------ frame order
  static void StartJobs();
  static void FinishJobs();
  static void UpdateWorld();
  static void UpdateWorldLight();
  static void UpdateWorldEvent();
  static void LateUpdate(CTask* task);
  static void LateUpdateWorld();
  static void PreDraw(CTask* task);
  static void Draw(CTask* task);
  static void DrawScene();
  static void PostDraw(CTask* task);
  static bool SetDrawCallbacks(CTask* task);
  static void ClearDrawCallbacks(CTask* task);
  // Bit 0 or 1; served by the draw pass of the frame.
  static void RequestScreenCapture(int bit);
  static void ServeScreenCapture(int bit);

  // ------------------------------------------------ the scene's lists
  // The effect-pack names; a name already listed, 0, or one beyond the
  // capacity is not added (the last with a note on stderr).
  static int GetPackNameCount();
  static uint32_t GetPackName(int i);
  static bool AddPackName(uint32_t name);
  static int GetEnemyKindCount();
  // The weapon file key a playable enemy kind is bound with: "w0", but in
  // versus mode a normal form carries the weapon of the chapter choice
  // ("w0", "w1" or "w2"; no choice gives "w0").
  static uint32_t PlayableKindWeaponKey(uint32_t kind, int game_mode, int chapter_choice);
  static uint32_t GetCurrentSequenceName();
  static void SetCurrentSequenceName(uint32_t name);
};

// ActionScene::IsPauseAllowed as a plain function, for the pause query.
bool ActionSceneIsPauseAllowed();

// The stage-end clear's wait in 1/60-second units: none in versus mode,
// 1.5 s without a quest or for goal kind 0, none for goal kind 3 in story
// mode, else 5 s; `rate` is the target frame rate.
float StageClearWait(int game_mode, bool has_quest, int goal_kind, float rate);
// What the pause control opens while the world runs: the menu's top for
// the window's request or button 0x2, then its medal page (0x8) or skill
// list (0x20); else button 0x4 shows the goal message again.
enum class PauseOpen { kNone, kTop, kMedals, kSkills, kGoalMessage };
PauseOpen PauseOpening(bool request, uint32_t buttons);
// The achievement of a party pair of character ids, in either order; -1
// for a pair without one.
int PairAchievement(int a, int b);
void GrantPairAchievement(int a, int b);

// When on, each change of the main step prints
// "quorvale: frame F stage main step S" and each game state entered
// "quorvale: frame F stage state S" to stderr, F read from the frame source.
void SetStageTrace(bool on);
// The program's frame counter for the trace; without one F is 0.
void SetStageTraceFrameSource(long (*frame_number)());
bool IsStageTraceOn();
long StageTraceFrame();
