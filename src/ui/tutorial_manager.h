#pragma once
// The tutorial manager, as far as it is built: it starts nothing and is
// always idle, so whoever waits for a tutorial goes on at once.
//
// Threads: main thread only.

class CTutorialManager {
 public:
  // Tutorial n (1..16).
  void Start(int n);
  bool IsIdle() const;
  // Draws the running tutorial (drawing thread).
  void Draw();
};

CTutorialManager* GetTutorialManager();
