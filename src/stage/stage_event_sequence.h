#pragma once
// The stage-event sequence player: scripted scenes with their actors,
// pictures and captions, started by the game states.
//
// No sequence is read yet: none plays, no picture shows, and the passes
// have nothing to move or draw.
//
// Runs on MainThread; the slot motions on a worker of the job pool while
// MainThread waits; the draws on DispThread.
#include <cstdint>

class StageEventSequence {
 public:
  void Init();
  void Reset();
  void Release();

  // Chooses the sequence of that name; false when there is none (no
  // sequence is read yet).
  bool Select(uint32_t name);
  // Whether a sequence of that name plays in this case (cleared or not).
  bool IsApplicable(uint32_t name, bool cleared) const;
  bool HasRowWithMode(uint32_t name, int mode) const;
  void Start();
  void Step();
  bool IsFinished() const;
  void Skip();
  void Leave();

  // The frame passes.
  void UpdateSlotMotions(float dt);
  void UpdateSlotSkeletons();
  void UpdateSlots();
  void DrawStep();
  bool IsPictureShown() const;
  void DrawPicture();
  void DrawCaption();
};
