#pragma once
// The action-stage scene as the engine core sees it.

class ActionScene {
 public:
  // True while a stage runs in a state in which it opens its own pause
  // menu; no stage runs yet.
  static bool IsPauseAllowed();
  static void SetPauseAllowed(bool allowed);
};

// ActionScene::IsPauseAllowed as a plain function, for the pause query.
bool ActionSceneIsPauseAllowed();
