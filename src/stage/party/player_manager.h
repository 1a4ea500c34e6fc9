#pragma once
// The stage's player party: one or two members, each a playable character
// with a normal and (when it has one) a second form. PlayerManager loads
// them into four static party characters (in load order: member 0 normal,
// member 0 second, member 1 normal, member 1 second), places them into the
// two player slots, binds the pad brain to the lead, runs the lead every
// frame while the partner rests, switches forms and partners, revives and
// restarts them, turns the gains characters and enemies report into
// experience, form gauge and defeat counts, publishes the records the
// display reads, lets the members comment on the fight and sums the stage
// statistics for the result.
//
// The party's character work buffer (one member's worth of bytes from
// memory-map pool 2, taken at the first Reset and freed by Release) is
// shared with the set-up menu's viewer through GetWorkBuffer and
// SetWorkBuffer.
//
// The frame passes live in player_manager_frame.cpp and the answers to the
// game states in player_manager_states.cpp, so that the scene's tests can
// replace them.
//
// Runs on MainThread, except UpdateMotions, which runs on a worker of the
// job pool while MainThread updates the enemies' motions (they touch
// disjoint characters).
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;
class CBrainPad;
class CCamera;
class CCharaActVoice;
class CCharacter;
class CFieldCtrl;
class CStoryPlayable;
class CTask;

// One player slot: a member's two forms and the one that plays.
class PlayerSlot {
 public:
  // Rest time before a downed partner stands again: 60 (20 with ability
  // 6) times the target frame rate, in 1/60-second units.
  static constexpr float kReviveSeconds = 60.0f;
  static constexpr float kQuickReviveSeconds = 20.0f;
  // Share of the maximum hit points a resting partner regains a frame.
  static constexpr float kRegenRate = 0.01f * 0.033333335f;
  static constexpr float kFormGaugeMax = 100.0f;

  // Every field cleared.
  void Reset();
  // Stores the character as form i (0 or 1) and tells it its form index.
  void LoadForm(int i, CStoryPlayable* character);
  void SetActiveForm(int i);
  // The member's build block (the normal form's loadout, then the second
  // form's): each form takes its own.
  void ApplyBuild(const void* member_build);
  // Both forms set up with full gauges and on the stage; rest timer 0,
  // active form 0.
  void ResetForms();
  // Ability n set or cleared on both forms; turning ability 4 on fills the
  // form gauges, ability 5 the skill gauges.
  void SetAbility(int n, bool on);
  void StartStage();
  // Both forms present again with full hit points, the normal form set up.
  void Revive();
  // The partner's rest: revival after the rest time, else regeneration.
  void UpdateResting();
  // The voice player and both forms take the partner slot's active
  // character as partner; without one the forms' partner is cleared.
  void LinkPartner();
  // What the active character's form gauge cannot take of x.
  float AddFormGauge(float x);
  // x times the forms' rate to both forms, unless the no-EXP accessory is
  // on; a form whose rate is 0 or below makes the rate 0.
  void AddExp(float x);
  // The other form takes over from the active one.
  void SwitchForm();
  // The slot's active character takes over from `old`.
  void TakeOver(CStoryPlayable* old);
  // No active character, or it reports itself down.
  bool IsDown() const;
  bool IsSecondFormActive() const;
  // Voice n of the active character at priority 99, and at 20.
  void PlayVoice(int n);
  void PlayVoiceLow(int n);
  // The higher of the forms' experience rates; 0 when one is 0 or below.
  float GetExpRate() const;
  // The lowest level among the loaded forms; 0 without one.
  int GetLowestLevel() const;
  // The lead's result pose: its active character and linked partner drawn
  // farther first, then their ground passes in the same order.
  void DrawResultPose(CCamera* camera);
  // Row 3 of the view dotted with the position, plus that row's w.
  static float GetViewDepth(const Matrix44& view, const Float4& position);

  CStoryPlayable* GetForm(int i) const { return i == 0 || i == 1 ? forms[i] : nullptr; }
  CStoryPlayable* GetActive() const { return active; }
  PlayerSlot* GetPartner() const { return partner; }
  void SetPartner(PlayerSlot* slot) { partner = slot; }
  void SetBrain(CBrainPad* pad) { brain = pad; }
  void SetVoicePlayer(CCharaActVoice* voice);
  CCharaActVoice* GetVoicePlayer() const { return voice; }
  int GetActiveForm() const { return active_form; }
  float GetRestTimer() const { return rest_timer; }

 private:
  CStoryPlayable* forms[2] = {nullptr, nullptr};
  CStoryPlayable* active = nullptr;
  PlayerSlot* partner = nullptr;
  CBrainPad* brain = nullptr;
  CCharaActVoice* voice = nullptr;
  int32_t active_form = 0;
  float rest_timer = 0.0f;
};

// The comment state of one frame.
struct PartyCommentRecord {
  int32_t hit_value;
  float hp_ratio;
  uint8_t request26;
  uint8_t request17;
  uint8_t request27;
  uint8_t request28;
};

class PlayerManager {
 public:
  static constexpr int kPartyCharacters = 4;
  static constexpr int kMaxDefeats = 9999;
  static constexpr int kCommentCooldown = 20;
  static constexpr float kDefeatGauge = 0.55f;
  // Pad brain modes the stage uses.
  static constexpr int kPadNormal = 0;
  static constexpr int kPadStruggle = 2;
  static constexpr int kPadKeep = 3;
  static constexpr int kPadNone = 7;

  // ----------------------------------------------------------- queries
  // The character part of the lead (controlled) character; null when there
  // is none.
  static CCharacter* GetLeadCharacterBase();
  static CStoryPlayable* GetLeadCharacter();
  // The lead's slot; null without a party.
  static PlayerSlot* GetLeadSlot();
  static PlayerSlot* GetSlot(int i);
  static CStoryPlayable* GetLeadSlotCharacter();
  static CStoryPlayable* GetPartnerSlotCharacter();
  // The party's character i in load order (0..3).
  static CStoryPlayable* GetPartyCharacter(int i);
  static int GetPlayerCount();
  static int GetLoadedCount();
  static int GetLeadIndex();
  // The lead member's character id, +10 while it shows its second form
  // (with flag, ids above 7 as they are); -1 without a lead. The partner's
  // the same without the +10 for ids 8 and above; the lead's with one
  // member.
  static int GetFormIdOfSlot(bool flag);
  static int GetPartnerFormId();
  static bool IsPartnerDown();
  // Per slot and form values for the result screen; 0 outside.
  static int GetFormLevel(int slot, int form);
  static float GetFormScore(int slot, int form);
  static int GetFormBestChain(int slot, int form);
  static float GetSlotExpRate(int slot);
  static void AddExpToForms(int slot, float exp);

  // The party's character work buffer and its size (null and 0: none);
  // the size output may be null.
  static uint8_t* GetWorkBuffer(int32_t* size);
  static void SetWorkBuffer(uint8_t* data, int32_t size);
  // Forgets the lead, the partner and the slots' characters, whose models
  // live in the work buffer.
  static void ClearMembers();

  // ----------------------------------------------------- stage life
  static void Reset();
  static void SetCameraManager(CameraManager* manager);
  static CameraManager* GetCameraManager();
  // Binds the members' characters to their files and lays out their
  // model entries; the loader task is not used.
  static void Load(CTask* loader);
  static void Setup();
  static void SetField(CFieldCtrl* field);
  static CFieldCtrl* GetField();
  static void StartStage();
  static void PlaceAtStart(const Float4& position, const Float4& rotation);
  static void RestartAt(const Float4& position, const Float4& rotation);
  static void Release();
  // 0 normal control, 2 struggle, 3 kept, 7 no control.
  static void SetPadBrainMode(int mode);
  static int GetPadBrainMode();
  static CBrainPad* GetPadBrain();

  // ------------------------------------------- gains and requests
  static void AddPendingExp(float x);
  // 0.55 of form gauge.
  static void AddPendingGauge();
  static void AddPendingDefeat();
  // Ability 11 and a full form gauge for every member that lacks the
  // ability; the player count.
  static int GrantFullGauge();
  // a x m, or a random value from a x m to b x m when they differ (m 2
  // with the lead's gain doubling), over 100 into the key's medal count
  // when above 0; the value.
  static int AddScaledGain(uint32_t key, int a, int b);
  static bool RollScaledChance(int p);
  static void StopStoryGaugeBonus();
  static void SetGuardBroken();
  static bool IsGuardBroken();
  // The party's comment-block byte.
  static bool IsCommentBlocked();
  // Comment request n of the lead (slot 0: 17) or the partner (slot 1: 26,
  // 27, 28); other pairs are ignored.
  static void RequestComment(int slot, int n);
  static void RequestLeadComment17();
  static void RequestPartnerComment27();
  static void RequestPartnerComment28();
  static void SetCommentCooldown(int frames);
  static void UpdateComments();
  // The lead's line as a stage sequence asks: 21, or 24 in an irregular
  // quest whose story was not seen and whose flag is clear.
  static void PlayLeadStartLine();

  // ------------------------------------------------ the game states
  // True when the lead slot is down and, with two slots, the partner slot
  // too; without a party both count as down.
  static bool CheckBothSlots();
  // The lead's pending switch (0 form switch, 1 partner swap), taken; -1
  // none or refused.
  static int TakeSwitchRequest();
  static void PlayRetireLine();
  static bool IsRetireLineDone();
  static void ReviveAt(const Float4& position, const Float4& rotation);
  // Per slot the lowest level among its forms (the lead's at least 1); the
  // higher of the two. Without a party no level counts as low (99).
  static int GetPartyLevel();
  // The lead slot is down; without a party it counts as down.
  static bool IsLeadSlotDown();
  // The partner's character, and whether it can play; none without a
  // partner.
  static CCharacter* GetPartnerCharacter();
  static bool HasUsablePartner();
  // The party switch's change of the lead: to its other form, or to the
  // partner (false when the partner cannot take over).
  static void SwitchLeadForm();
  static bool SwapToPartner();
  // The lead's line as play starts, and the back camera turned like it.
  static void PlayIntroLine();
  static void AlignBackCamera();
  // Every slot records its forms' levels, unless the no-EXP accessory is
  // on.
  static void RefreshAchievements();
  // The cheat switches 1..5 of the settings on both slots.
  static void ApplyCheats();
  // Comments held back while a stage event plays, and the lead's line cut.
  static void BlockComments();
  static void UnblockComments();
  static void StopLeadLine();
  // The stage statistics of a clear for the result screen.
  static void CollectStageStats();
  static void PlayClearPose();
  static int FillFormGauges();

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
