#pragma once
// The stage library is the action stage; so far mostly its stand-ins: the
// stage task ends cleared on its next frame, the party has no lead
// (player_manager.h), a field has no ground and touches nothing
// (stage_field.h), and the event flags, result screen, popups, statistics,
// enemy manager, pad brain and announcements take their calls and do
// nothing (stage_services.h), which also hands all of these to the
// characters as their stage services. Achievements are granted through the
// engine's store.
//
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
};

// ActionScene::IsPauseAllowed as a plain function, for the pause query.
bool ActionSceneIsPauseAllowed();
