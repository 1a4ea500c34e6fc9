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
#include "chara/playable/playable_character.h"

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
  ~CStoryPlayable() override;

  // ------------------------------------------------------ own operations
  // Also pairs the shared models first, and readies the linked member too
  // (set up, ignoring slow motion, at idle).
  void PrepareForScene() override;
  // The battle record's seven words to 0; the attack controller reset
  // with its counters.
  virtual void ResetBattleRecord();
  // Voice id through the voice set's play, unless the stage's end mutes
  // action voices or no voice set is ready; the mouth moves while it plays.
  virtual bool PlaySpokenVoice(int voice_id, int priority);

  // ------------------------------------------- CCharacter overrides
  // Also clears the experience, the battle record, the link and the
  // common attack data.
  void Reset() override;
  // The linked member's models first, at this member's world and head
  // matrices, then its own.
  void DrawModels(const Matrix44& view, const Matrix44& projection) override;
  // Also the experience for the next level, no experience gained, and the
  // face's first pattern.
  void Appear() override;
  // Also the battle record.
  void ResetGauges() override;
  // Only marks the voice ready: the party hands over its voice set.
  void SetupVoice() override;
  // Rows that always play (0, 9, 10, 14..16, 19..25, 33..35) play even
  // while the stage's end mutes action voices; row 0 at priority 25. A
  // negative priority is 10. OfKind: the voice set's row of the kind.
  bool PlayVoice(int voice_row, int priority) override;
  bool PlayVoiceOfKind(int voice_kind, int priority) override;
  // Also asks for the switch out (request flag 1) and counts the
  // disappearance.
  void Disappear(bool unused) override;
  // Also the linked member's durability, moving its break stage on with
  // the break effect.
  void AddDurability(float amount) override;
  // The linked member's too.
  void SetIgnoresSlowMotion(uint8_t value) override;
  // A party character's status from its level, equipment and skills,
  // keeping its gauges within the new maxima; any other id, or with full,
  // as the playable character's.
  void InitStatus(int full) override;
  // The party's shared attack data (SetCommonAttackData).
  const void* GetCommonAttackData() override;
  // Also the battle record, 20 skill gauge per landed hit (not for attack
  // kind 4) and the longest combo (the "MaxComboCnt" flag).
  void ApplyDamage() override;
  // Grants the form-attack achievement.
  void OnFormAttack() override;
  // Levels 1 to 99.
  void GetLevelRange(int32_t* highest, int32_t* lowest) override;
  // Passed on to the linked member: the view points, the colour fade and
  // the near fade.
  void SetViewPoints(const Float4& a, const Float4& b) override;
  void UpdateColourFade() override;
  void UpdateNearFade(bool visible, bool locked, float eye) override;
  // Not placed: the voice set keys it by the appearance serial.
  void GetVoicePosition(VoicePlacement* out) override;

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
