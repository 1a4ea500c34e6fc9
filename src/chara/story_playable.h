#pragma once
// CStoryPlayable: the playable character the player controls on an action
// stage. The party owns four (two party slots, a normal and a second form
// each), loads each into its one shared work buffer within what is left of
// its budget, builds it from its equipment and switches between them. On
// top of CPlayableCharacter a story member keeps experience and levels,
// computes its status from its build, keeps a battle record for the result
// screen and the longest combo in the progress flag "MaxComboCnt", plays
// its voices through the party's voice set and grants achievements.
//
// The second forms "g08" and "g09" are linked to the member loaded just
// before them (their normal forms): they use its facial controller, pose
// its body and hair models with their own and pass gauges, fades and view
// points on to it. The link lasts until the next Reset.
//
// Ownership: the party owns the members; a member refers to, and never
// frees, its linked member, its package and the voice set.
//
// Threads: the party's stage update thread, except DrawModels, which runs
// with the draw passes and writes only the linked member's world and scene
// matrices.
#include <cstdint>

#include "chara/facial_controller.h"
#include "chara/playable_character.h"

class CCatAsset;
class CCharaActVoice;
struct CharacterBuild;

// The attack controller's combo as the party carries it from one form to
// the other at a switch.
struct StoryComboState {
  int32_t iCount;
  float fDamage;
  float fTimer;
  int32_t iFlag;
};

class CStoryPlayable : public CPlayableCharacter {
 public:
  static constexpr int kHighestLevel = 99;
  static constexpr int32_t kMaxExp = 999999999;
  static constexpr float kMaxDamageRecord = 9999999.0f;
  static constexpr int32_t kMaxHitsRecord = 99999;
  static constexpr float kSkillGaugePerHit = 20.0f;
  static constexpr int kFormSwitchAbility = 11;
  static constexpr int kLevelAchievement = 10;
  static constexpr int kFormAttackAchievement = 25;

  CStoryPlayable();
  ~CStoryPlayable() override;  // 0

  // ------------------------------------------------ own slots 33, 34
  void PrepareForScene() override;  // 16
  // The battle record's seven words to 0; the attack controller reset
  // with its counters.
  virtual void ResetBattleRecord();  // 33
  // Voice id through the voice set's play, unless the stage's end mutes
  // action voices or no voice set is ready; the mouth moves while it plays.
  virtual bool PlaySpokenVoice(int voice_id, int priority);  // 34

  // ------------------------------------------- CCharacter overrides
  void Reset() override;                                                       // 1
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;  // 46
  void Appear() override;                                                      // 48
  void ResetGauges() override;                                                 // 52
  void SetupVoice() override;                                                  // 58
  // Rows that always play (0, 9, 10, 14..16, 19..25, 33..35) play even
  // while the stage's end mutes action voices; row 0 at priority 25. A
  // negative priority is 10.
  bool PlayVoice(int voice_row, int priority) override;                // 60
  bool PlayVoiceOfKind(int voice_kind, int priority) override;         // 61
  void Disappear(bool unused) override;                                // 73
  void AddDurability(float amount) override;                           // 83
  void SetIgnoresSlowMotion(uint8_t value) override;                   // 88
  void InitStatus(int full) override;                                  // 103
  const void* GetCommonAttackData() override;                          // 106
  void ApplyDamage() override;                                         // 149
  void OnFormAttack() override;                                        // 155
  void GetLevelRange(int32_t* highest, int32_t* lowest) override;      // 199
  void SetViewPoints(const Float4& a, const Float4& b) override;       // 208
  void UpdateColourFade() override;                                    // 209
  void UpdateNearFade(bool visible, bool locked, float eye) override;  // 210
  void GetVoicePosition(VoicePlacement* out) override;                 // 215

  // ------------------------------------------- called by the party
  // The form-switch ability by id; for "g08" and "g09" the link to
  // `previous` (no link when it is null).
  void SetMemberId(uint32_t id, CStoryPlayable* previous);
  void ApplyIdAbilities(uint32_t id);
  // Loads the bound package into buffer within budget bytes (no buffer:
  // the instances take their own memory). The bytes used, or -1 when the
  // package does not fit the budget or does not read: the load stops
  // before anything is written past buffer + budget, and the party can
  // skip the member.
  int32_t LoadMember(uint32_t id, const CharacterLoadOptions* options, uint8_t* buffer, int32_t budget);
  // Level, experience, costume, accessories, skills and weapon from the
  // build, then the status from them.
  void ApplyBuild(const CharacterBuild& build);
  // True when the level rose.
  bool AddExperience(int32_t n);
  float GetExpRate();
  void SetPartyVoiceSet(CCharaActVoice* voice_set);
  bool IsPartyVoiceIdle();
  void StopPartyVoice();
  void SetComboState(const StoryComboState& state);
  void GetComboState(StoryComboState* out) const;
  // 2 with equip effect 7 (13), else 1.
  int GetGainFactor() const;
  int GetChanceFactor() const;
  // A linked second form lends the linked member's body and hair models
  // its own pose; the normal forms of characters 8 and 9 pose their own.
  void PairSharedModels();
  void SetCommonAttackData(const void* data) { pCommonAttackData = data; }
  // The build's accessory keys ApplyBuild took.
  const int32_t* GetAccessoryKeys() const { return iAccessory; }

  // ------------------------------------------------------- members
  int32_t iExpNext;
  int32_t iExpProgress;
  int32_t iExpGained;
  // The battle record: iPartyCounter .. iDisappearCount.
  int32_t iPartyCounter;
  float fDamageTaken;
  float fDamageDealt;
  int32_t iHitsTaken;  // the record's; CCharacter keeps its own hit chain count
  int32_t iComboRecord;
  int32_t iDisappearCount;
  CStoryPlayable* pLinkedMember;
  CCatAsset* pLinkedPackage;
  uint8_t bLinked;
  const void* pCommonAttackData;
  FacialController facial;

 private:
  // The experience fields, battle record and link cleared.
  void ClearOwnFields();

  int32_t iAccessory[3];
};
