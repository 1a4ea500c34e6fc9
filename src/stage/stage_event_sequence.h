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

class CameraManager;
class CCharacter;
class CEventCtrl;
class CFieldCtrl;
class CTexture;
class EnemyManager;

// What a sequence works with: the picture texture set and the stage's
// controllers.
struct SequenceContext {
  CTexture* picture = nullptr;
  CEventCtrl* events = nullptr;
  CameraManager* camera_manager = nullptr;
  CFieldCtrl* field = nullptr;
  EnemyManager* enemies = nullptr;
};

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
  // The actor of slot 0..3 (null: none); another slot is ignored.
  void SetSlot(int slot, CCharacter* character);
  CCharacter* GetSlot(int slot) const;
  void SetContext(const SequenceContext& context) { context_ = context; }
  const SequenceContext& GetContext() const { return context_; }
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

  static constexpr int kSlots = 4;

 private:
  CCharacter* slots_[kSlots] = {};
  SequenceContext context_{};
};
