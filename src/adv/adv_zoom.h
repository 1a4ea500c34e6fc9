#pragma once
// The story scene's screen zoom and shake. So far only what the player's
// lifecycle calls: nothing is captured or drawn yet.
//
// Threads: the scene's update and draw passes, kept apart by the render
// lock.
class AdvScreenZoom {
 public:
  void Init();
  void Release();
  // The frame's zoom and shake step; nothing to step yet.
  void Update() {}

  bool IsReady() const { return ready_; }

 private:
  bool ready_ = false;
};
