#pragma once
// The stage's services to its characters: the stage event flags, the
// result screen and the damage popups (both reached through the stage
// hooks), the defeat statistics and the party's flags and remarks (both
// handed to the party), the enemy manager, the pad brain's mode, the
// announcements, and the table that hands them (with the field's queries,
// the lead character and the party's work buffer) to the characters'
// stage services.
//
// Runs on the stage's update thread.
#include "chara/chara_brain.h"
#include "stage/ai/enemy_manager.h"
#include "stage/event_ctrl.h"
#include "system/vector_math.h"

class CCharacter;
class CameraManager;
struct CharaStageServices;

// The pad brain as far as the party drives it: its mode, its camera
// manager and the character that adopts it. It does not steer yet.
class CBrainPad : public CharaBrain {
 public:
  void Update(float) override {}
  void SetOwner(CCharacter* owner) override { owner_ = owner; }
  // Forgets the character.
  void Reset() { owner_ = nullptr; }
  // The control mode word; mode 1 blocks Move.
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  void SetCameraManager(CameraManager* manager) { camera_manager_ = manager; }
  CameraManager* GetCameraManager() const { return camera_manager_; }
  CCharacter* GetCharacter() const { return owner_; }

 private:
  int mode_ = 0;
  CCharacter* owner_ = nullptr;
  CameraManager* camera_manager_ = nullptr;
};

void CountEnemyDefeat();
void AddDefeatScore();
void SetGuardBrokenFlag();
void RequestPartyRemark();
void PlayBreakAnnouncement();
void PlayLowHealthAnnouncement(bool flag);

// The table the program registers with SetCharaStageServices.
const CharaStageServices* StageCharaServices();
