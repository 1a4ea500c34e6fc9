#pragma once
// The stage's player party: its two slots, their characters' motion and
// skeleton passes, the pad brain and the party's comments. The party does
// not run yet, so there is no lead character, no slot and no member; it
// keeps the camera manager and field it was given, its pad brain mode and
// the record of its character work buffer, which the set-up menu's viewer
// shares with it.
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;
class CCamera;
class CCharacter;
class CFieldCtrl;
class CTask;

// One player slot of the party.
class PlayerSlot {
 public:
  // The lead's pose of the result screen, drawn with the camera.
  void DrawResultPose(CCamera* camera);
};

class PlayerManager {
 public:
  // The character part of the lead (controlled) character; null when there
  // is none.
  static CCharacter* GetLeadCharacterBase();
  // The lead's slot; null without a party.
  static PlayerSlot* GetLeadSlot();

  // The party's character work buffer and its size (null and 0: none);
  // the size output may be null.
  static uint8_t* GetWorkBuffer(int32_t* size);
  static void SetWorkBuffer(uint8_t* data, int32_t size);
  // Forgets the seven current-member references (there are none yet).
  static void ClearMembers();

  // ----------------------------------------------------- stage life
  static void Reset();
  static void SetCameraManager(CameraManager* manager);
  static CameraManager* GetCameraManager();
  // Starts the party members' loads under the loader task.
  static void Load(CTask* loader);
  static void Setup();
  static void SetField(CFieldCtrl* field);
  static CFieldCtrl* GetField();
  static void PlaceAtStart(const Float4& position, const Float4& rotation);
  static void RestartAt(const Float4& position, const Float4& rotation);
  static void Release();
  // 0 normal control, 7 no control.
  static void SetPadBrainMode(int mode);
  static int GetPadBrainMode();
  // The party's comment-block byte.
  static bool IsCommentBlocked();
  // Comment request n of the lead (slot 0) or the partner (slot 1).
  static void RequestComment(int slot, int n);

  // ------------------------------------------------ the game states
  // True when both player slots are down; without a party both count as
  // down.
  static bool CheckBothSlots();
  // The lead's pending switch (0 form switch, 1 partner swap), taken; -1
  // none.
  static int TakeSwitchRequest();
  static void PlayRetireLine();
  static bool IsRetireLineDone();
  static void ReviveAt(const Float4& position, const Float4& rotation);
  // The higher of the two slots' levels; without a party no level counts
  // as low (99).
  static int GetPartyLevel();
  // The lead slot is down; without a party it counts as down.
  static bool IsLeadSlotDown();
  // The partner's character, and whether it can play; none without a
  // party.
  static CCharacter* GetPartnerCharacter();
  static bool HasUsablePartner();
  // The party switch's change of the lead: to its other form, or to the
  // partner.
  static void SwitchLeadForm();
  static void SwapToPartner();
  // The lead's line as play starts, and the back camera turned like it.
  static void PlayIntroLine();
  static void AlignBackCamera();
  static void RefreshAchievements();
  // The cheat switches of the settings applied to the party again.
  static void ApplyCheats();
  // Comments held back while a stage event plays, and the lead's line cut.
  static void BlockComments();
  static void UnblockComments();
  static void StopLeadLine();
  // The stage statistics of a clear for the result screen.
  static void CollectStageStats();
  static void PlayClearPose();
  static void FillFormGauges();

  // ------------------------------------------------ frame passes
  // The members' motions, on a worker of the job pool.
  static void UpdateMotions(float dt);
  static void UpdateSkeletons();
  static void PostMotion();
  static void UpdateFrame();
  static void LateUpdate();
};

// PlayerManager::GetLeadCharacterBase as a plain function, for the
// projectile pool's hook.
CCharacter* GetLeadCharacter();
