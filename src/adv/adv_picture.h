#pragma once
// One picture of a story scene: a background or a crowd picture. So far
// only what the player's lifecycle calls.
//
// Threads: the scene's update and draw passes, kept apart by the render
// lock.
class AdvPicture {
 public:
  void Init();
  // A second call finds nothing to free.
  void Release();

  bool IsReady() const { return ready_; }

 private:
  bool ready_ = false;
};
