#pragma once
// One portrait of a story scene: a character's layered face in one pose.
// So far the record's plain state and what the player's lifecycle calls;
// nothing is loaded or drawn yet.
//
// Threads: the scene's update and draw passes, kept apart by the render
// lock.
#include <cstdint>

class AdvPortrait {
 public:
  // The portrait of seek entry `entry`: character id, character number
  // and pose; hidden, no expression.
  void Init(int32_t entry, int32_t character_id, int32_t character, int32_t pose);
  // A second call finds nothing to free.
  void Release();

  int32_t GetEntry() const { return entry_; }
  int32_t GetCharacterId() const { return character_id_; }
  int32_t GetCharacter() const { return character_; }
  int32_t GetPose() const { return pose_; }
  int32_t GetExpression() const { return expression_; }
  int32_t GetSlot() const { return slot_; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool on) { visible_ = on; }
  // Whether its package's clips are read when it is built.
  void SetUseClips(bool on) { use_clips_ = on; }
  bool UsesClips() const { return use_clips_; }

 private:
  int32_t entry_ = -1;
  int32_t character_id_ = -1;
  int32_t character_ = -1;
  int32_t pose_ = -1;
  int32_t expression_ = -1;
  int32_t slot_ = -1;
  bool visible_ = false;
  bool use_clips_ = true;
};
