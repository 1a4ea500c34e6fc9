#pragma once
// The stage-event sequence player: scripted scenes with their actors,
// pictures and captions, started by the game states.
//
// No sequence is read yet: none plays, no picture shows, and the passes
// have nothing to move or draw.
//
// Runs on MainThread; the slot motions on a worker of the job pool while
// MainThread waits; the draws on DispThread.
class StageEventSequence {
 public:
  void Init();
  void Reset();
  void Release();

  // The frame passes.
  void UpdateSlotMotions(float dt);
  void UpdateSlotSkeletons();
  void UpdateSlots();
  void DrawStep();
  bool IsPictureShown() const;
  void DrawPicture();
  void DrawCaption();
};
