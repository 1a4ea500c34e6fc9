#pragma once
// Attack objects: casts of kind 10 that an attack controller spawns and
// the frame's cast list tests against every eligible target. What the
// cast list needs of them is here: the owner, the owner's action and its
// timeline frame, and the hit.
#include <cstdint>

#include "cast/cast.h"

class CCharacter;

class CAtkObj : public CCast {
 public:
  CCast* GetOwner() const { return owner_; }
  void SetOwner(CCast* owner) { owner_ = owner; }
  CCharacter* GetOwnerCharacter() const { return owner_character_; }
  void SetOwnerCharacter(CCharacter* character) { owner_character_ = character; }
  int32_t GetTimelineFrame() const { return timeline_frame_; }
  void SetTimelineFrame(int32_t frame) { timeline_frame_ = frame; }
  const void* GetActionRecord() const { return action_record_; }
  void SetActionRecord(const void* record) { action_record_ = record; }
  uint32_t GetRemainingHits() const { return remaining_hits_; }
  void SetRemainingHits(uint32_t hits) { remaining_hits_ = hits; }

  // Called by the cast list on contact: nothing once no hits remain, and
  // nothing more when the target refuses the attack.
  void OnHit(CCast* target);

 private:
  uint32_t remaining_hits_ = 0;
  int32_t timeline_frame_ = 0;
  CCast* owner_ = nullptr;
  CCharacter* owner_character_ = nullptr;
  const void* action_record_ = nullptr;
};
