#pragma once
// One portrait of a story scene: a character's layered face in one pose.
// So far the record's plain state, what the player's lifecycle calls and
// the per-frame, lip-sync, request and draw calls of the scene, which only
// record what they were given; nothing is loaded, animated or drawn yet.
// Not copyable: the face and package it will own belong to one record.
//
// Threads: the scene's update and draw passes, kept apart by the render
// lock.
#include <cstdint>

#include "adv/adv_lipsync.h"

class AdvScreenZoom;
class CMenuBaseUi;
struct Matrix44;

class AdvPortrait {
 public:
  AdvPortrait() = default;
  AdvPortrait(const AdvPortrait&) = delete;
  AdvPortrait& operator=(const AdvPortrait&) = delete;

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
  // Show at a slot (visible) and hide (invisible), each with its kind and
  // frames.
  void Show(int32_t slot, int32_t kind, int32_t frames);
  void Hide(int32_t kind, int32_t frames);
  // The effect widget drawn with the portrait; null detaches.
  void AttachWidget(CMenuBaseUi* widget) { attachment_ = widget; }
  CMenuBaseUi* GetAttachment() const { return attachment_; }
  void RestoreExpression() { ++restores_; }
  void SetBannerOffset() { banner_offset_ = true; }
  void ClearBannerOffset() { banner_offset_ = false; }
  // The depth order inside a band: smaller first.
  int32_t SortKey() const { return sort_key_; }
  void SetSortKey(int32_t key) { sort_key_ = key; }
  // The scene's draw: the portrait, then its attached widget with the
  // UI camera. Each draw takes the next number of a process-wide count.
  void Draw();
  void DrawAttachment(const Matrix44& view, const Matrix44& projection);

  // What the calls above recorded.
  int32_t GetTickCount() const { return ticks_; }
  float GetTickTime() const { return tick_time_; }
  int32_t GetUpdateCount() const { return updates_; }
  bool IsLipSyncing() const { return lipsyncing_; }
  bool IsLipSyncPaused() const { return lipsync_paused_; }
  const LipSyncEntry& GetLipSyncEntry() const { return lipsync_entry_; }
  int32_t GetClip() const { return clip_; }
  int32_t GetShowKind() const { return show_kind_; }
  int32_t GetHideKind() const { return hide_kind_; }
  int32_t GetRestoreCount() const { return restores_; }
  bool HasBannerOffset() const { return banner_offset_; }
  // The number of the last Draw and DrawAttachment (0 never).
  uint32_t GetDrawNumber() const { return draw_number_; }
  uint32_t GetAttachmentDrawNumber() const { return attachment_draw_number_; }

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
  int32_t show_kind_ = -1;
  int32_t hide_kind_ = -1;
  int32_t restores_ = 0;
  int32_t sort_key_ = 0;
  bool banner_offset_ = false;
  CMenuBaseUi* attachment_ = nullptr;
  uint32_t draw_number_ = 0;
  uint32_t attachment_draw_number_ = 0;
};
