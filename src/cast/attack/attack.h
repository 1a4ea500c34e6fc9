#pragma once
// Attack objects: short-lived invisible casts of kind 10 carrying a
// collision shape and the values of one hit. An attack controller
// (CAtkCtrl) spawns them from an AttackDesc; while active each lists
// itself in the frame's attack list, the cast list tests it against the
// targets and calls OnHit on contact; the target decides in its
// ReceiveAttack whether it takes the hit (and records it in its damage
// controller so that the same attack does not hit it twice).
//
// Everything runs on the stage's update thread; nothing locks.
#include <cstdint>

#include "cast/cast.h"
#include "system/vector_math.h"

class CAtkCtrl;
class CCharacter;

// A sound entry of the attack data: the sound id is its ninth word.
struct SoundEntry {
  int32_t head[8];  // not read by the attacks
  int32_t sound_id;
};

// A ground-material sound table (a cue set of the character data): one
// entry per material 0..7, null where that material has no sound. The
// entries name places of one cue table; a lookup follows an entry only
// when it is one of the `cue_count` entries from `cue_table`.
struct GroundSoundTable {
  const SoundEntry* entries[8];
  const SoundEntry* cue_table = nullptr;
  int32_t cue_count = 0;
};

// The request an attack object is set up from. Clear it before filling:
// every field 0 or null. The fields marked "for the target" are carried
// unchanged for the target's ReceiveAttack.
struct AttackDesc {
  Float4 position{};  // where the attack starts
  Float4 rotation{};  // rotation angles
  int32_t shape_kind = 0;
  float radius = 0.0f;
  float size_b = 0.0f;  // a sector's angular width
  float height = 0.0f;
  int32_t attack_type = 0;   // for the target
  int32_t attack_word1 = 0;  // for the target
  int32_t attack_word2 = 0;  // for the target
  int32_t attack_word3 = 0;  // for the target
  // 1: counted hits; 2: a target's record lasts while the attack lives.
  int32_t hit_mode = 0;
  int32_t attack_flags = 0;  // for the target
  float power = 0.0f;        // for the target
  float power_b = 0.0f;      // for the target
  float power_c = 0.0f;      // for the target
  float power_d = 0.0f;      // for the target
  int32_t element_values[5] = {};
  Float4 attack_vector{};  // for the target
  float attack_float = 0.0f;
  uint8_t attack_byte = 0;
  int32_t attack_word4 = 0;
  float gauge_value = 0.0f;
  // Handed to the hit blur in order; no blur when the first is 0 or less.
  float blur[4] = {};
  // In units of the scaled frame time; 0 still lists the attack once.
  float lifetime = 0.0f;
  float attack_floats[3] = {};  // for the target
  uint32_t hit_count = 0;       // hits the attack may land; 0: none
  int32_t attack_word5 = 0;     // for the target
  int32_t attack_word6 = 0;     // for the target
  const SoundEntry* hit_sound_record = nullptr;
  const GroundSoundTable* hit_sound_table = nullptr;  // wins over the record
  int32_t attack_word7 = 0;                           // for the target
  // The frame of the owner's action timeline that gates targets; -1 none.
  int32_t timeline_frame = 0;
  const void* action_record = nullptr;
  Float4 segment_start{};  // capsule ends in the attack's own frame
  Float4 segment_end{};

  void Clear() { *this = AttackDesc{}; }
};

class CAtkObj : public CCast {
 public:
  CAtkObj();
  ~CAtkObj() override;
  // Kind 10, neither solid nor placed by a world matrix; every own field 0.
  void Reset() override;
  void Release() override;
  // While active: the bounds and the frame's attack list, then the
  // lifetime runs down; an attack whose lifetime ran below 0 ends instead.
  void Update(float dt) override;
  // Bounds, the world capsule segment, then the stored transform.
  void PostUpdate() override;
  // The segment ends in world space (capsule attacks).
  Float4 GetCapsuleBottom() const override { return world_segment_[0]; }
  Float4 GetCapsuleTop() const override { return world_segment_[1]; }
  // ------------------------------------------------------------ slot 45
  // Moves the attack, and its capsule segment with it.
  virtual void PlaceAt(const Float4& position);

  // Shape, transform and values from the description; active.
  void Setup(const AttackDesc& desc);
  // The damage the target took, into the spawning controller's sums.
  void AddDamageToOwner(float damage);
  // Called by the cast list on contact: nothing once no hits remain, and
  // nothing more when the target refuses the attack.
  void OnHit(CCast* target);
  // The table's sound for the ground here, else the record's; -1 without
  // either.
  int GetHitSoundId() const;

  CCast* GetOwner() const { return owner_; }
  void SetOwner(CCast* owner) { owner_ = owner; }
  CCharacter* GetOwnerCharacter() const { return owner_character_; }
  void SetOwnerCharacter(CCharacter* character) { owner_character_ = character; }
  CAtkCtrl* GetController() const { return controller_; }
  void SetController(CAtkCtrl* controller) { controller_ = controller; }
  int32_t GetAttackId() const { return attack_id_; }
  void SetAttackId(int32_t id) { attack_id_ = id; }
  int32_t GetTimelineFrame() const { return timeline_frame_; }
  void SetTimelineFrame(int32_t frame) { timeline_frame_ = frame; }
  const void* GetActionRecord() const { return action_record_; }
  void SetActionRecord(const void* record) { action_record_ = record; }
  uint32_t GetRemainingHits() const { return remaining_hits_; }
  void SetRemainingHits(uint32_t hits) { remaining_hits_ = hits; }
  float GetLifetime() const { return lifetime_; }
  int32_t GetHitMode() const { return hit_mode_; }
  bool IsActive() const { return active_ != 0; }
  void SetActive(bool active) { active_ = active ? 1 : 0; }

  // The values carried for the target.
  int32_t GetAttackType() const { return attack_type_; }
  int32_t GetAttackWord1() const { return attack_word1_; }
  int32_t GetAttackWord2() const { return attack_word2_; }
  int32_t GetAttackWord3() const { return attack_word3_; }
  int32_t GetAttackWord4() const { return attack_word4_; }
  int32_t GetAttackWord5() const { return attack_word5_; }
  int32_t GetAttackWord6() const { return attack_word6_; }
  int32_t GetAttackWord7() const { return attack_word7_; }
  int32_t GetAttackFlags() const { return attack_flags_; }
  float GetPower() const { return power_; }
  float GetPowerB() const { return power_b_; }
  float GetPowerC() const { return power_c_; }
  float GetPowerD() const { return power_d_; }
  // Five values.
  const int32_t* GetElementValues() const { return element_values_; }
  const Float4& GetAttackVector() const { return attack_vector_; }
  float GetAttackFloat() const { return attack_float_; }
  uint8_t GetAttackByte() const { return attack_byte_; }
  float GetGaugeValue() const { return gauge_value_; }
  // Four values.
  const float* GetBlurValues() const { return blur_; }
  // Three values.
  const float* GetAttackFloats() const { return attack_floats_; }
  const SoundEntry* GetHitSoundRecord() const { return hit_sound_record_; }
  const GroundSoundTable* GetHitSoundTable() const { return hit_sound_table_; }
  // 0 the start, 1 the end, in the attack's own frame.
  const Float4& GetLocalSegment(int i) const { return local_segment_[i == 1 ? 1 : 0]; }

 private:
  void ClearOwnFields();
  // For a capsule: each world end is the local end turned by the rotation,
  // plus the position.
  void PlaceSegment();

  int32_t attack_type_;
  int32_t attack_word1_;
  int32_t attack_word2_;
  int32_t attack_word3_;
  int32_t hit_mode_;
  int32_t attack_flags_;
  float power_;
  float power_d_;
  float power_b_;
  float power_c_;
  int32_t element_values_[5];
  Float4 attack_vector_;
  float attack_float_;
  uint8_t attack_byte_;
  int32_t attack_word4_;
  float gauge_value_;
  float blur_[4];
  float lifetime_;
  float attack_floats_[3];
  uint32_t remaining_hits_;
  const SoundEntry* hit_sound_record_;
  const GroundSoundTable* hit_sound_table_;
  int32_t attack_word5_;
  int32_t attack_word6_;
  int32_t attack_id_;
  uint8_t active_;
  int32_t attack_word7_;
  int32_t timeline_frame_;
  CCast* owner_;
  CCharacter* owner_character_;
  const void* action_record_;
  CAtkCtrl* controller_;
  Float4 local_segment_[2];
  Float4 world_segment_[2];
};
