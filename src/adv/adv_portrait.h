#pragma once
// One portrait of a story scene: a character's layered face in one pose.
// So far the record's plain state, what the player's lifecycle calls and
// the per-frame and lip-sync calls of the scene update, which only record
// what they were given; nothing is loaded, animated or drawn yet.
//
// Threads: the scene's update and draw passes, kept apart by the render
// lock.
#include <cstdint>

#include "adv/adv_lipsync.h"

class AdvScreenZoom;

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

  // Per frame: the frame factor, then the zoom of the update pass.
  void Tick(float dt);
  void Update(AdvScreenZoom* zoom);
  // Lip-sync on the entry of the voice (its data and byte size); stop;
  // pause and resume around the backlog.
  void StartLipSync(const LipSyncEntry& entry);
  void StopLipSync();
  void PauseLipSync();
  void ResumeLipSync();
  // The timed requests of the scene: expression row (forced or not), clip
  // of the pose, screen slot with a move time.
  void ApplyExpression(int32_t expression, bool forced);
  void PlayExpression(int32_t clip);
  void MoveTo(int32_t slot, int32_t frames);

  // What the calls above recorded.
  int32_t GetTickCount() const { return ticks_; }
  float GetTickTime() const { return tick_time_; }
  int32_t GetUpdateCount() const { return updates_; }
  bool IsLipSyncing() const { return lipsyncing_; }
  bool IsLipSyncPaused() const { return lipsync_paused_; }
  const LipSyncEntry& GetLipSyncEntry() const { return lipsync_entry_; }
  int32_t GetClip() const { return clip_; }

 private:
  int32_t entry_ = -1;
  int32_t character_id_ = -1;
  int32_t character_ = -1;
  int32_t pose_ = -1;
  int32_t expression_ = -1;
  int32_t slot_ = -1;
  bool visible_ = false;
  bool use_clips_ = true;
  int32_t ticks_ = 0;
  float tick_time_ = 0.0f;
  int32_t updates_ = 0;
  bool lipsyncing_ = false;
  bool lipsync_paused_ = false;
  LipSyncEntry lipsync_entry_;
  int32_t clip_ = -1;
};
