#pragma once
// The action-stage scene as the engine core and the play flows see it.
//
// Threads: Enter runs in a task's update pass on MainThread; the pause
// query is asked by the window thread too.
class CTask;

class ActionScene {
 public:
  // True while a stage runs in a state in which it opens its own pause
  // menu; no stage runs yet.
  static bool IsPauseAllowed();
  static void SetPauseAllowed(bool allowed);

  // The update callback of a stage task, started by a flow after
  // ResetStageRequest. It plays the stage of the current mission and game
  // mode and signals its parent with 1 at the end; the flow's screen copy
  // is drawn (phase 1) from its start until its end (phase 0). No stage is
  // built yet: it ends on its next frame, cleared.
  static void Enter(CTask* task);
  // The outcome code 1..5 of the last stage: 1 cleared, 2 failed; 0 before
  // the first stage.
  static int GetOutcome();
  // The tower floor counter of the last stage.
  static int GetFloor();
  // True while the stage's result screen runs (characters then lose no hit
  // points); no result screen runs yet.
  static bool IsResultShown();
  // The main step word of the running stage; -1 when no stage runs.
  static int GetMainStep();
};

// When on, each change of the main step prints
// "quorvale: frame F stage main step S" to stderr, F read from the frame
// source.
void SetStageTrace(bool on);
// The program's frame counter for the trace; without one F is 0.
void SetStageTraceFrameSource(long (*frame_number)());

// ActionScene::IsPauseAllowed as a plain function, for the pause query.
bool ActionSceneIsPauseAllowed();
