#pragma once
// One portrait of a story scene: a character's layered face in one pose,
// placed by a screen slot, with its fade or slide, its expression, its
// lip-sync and at most one effect widget that follows it.
//
// Lifecycle: Init, SetLoadClips, Load (queues the package into the shared
// area "mp_model"), Build once the loader is idle (the face takes its own
// copies and the package and area are given back at once, so the next
// portrait can load through the same area), then per frame Tick, Update and
// Draw, and Release at the scene's end. A portrait whose package did not
// load, or had no "MODEL" entry, has no face: every face call on it does
// nothing, while its placement, fades and expression numbers still run.
// Not copyable: the face and package belong to one record.
//
// Threads: the scene's update pass (load, build, requests, Tick, Update)
// and draw pass (Draw, DrawAttachment), kept apart by the render lock.
#include <cstdint>

#include "adv/adv_face_hooks.h"
#include "adv/portrait/adv_lipsync.h"
#include "adv/portrait/adv_portrait_slot.h"
#include "assets/cat_asset.h"

class AdvScreenZoom;
class CMenuBaseUi;
struct Matrix44;

class AdvPortrait {
 public:
  static constexpr const char* kSlotLabel = "ADV_MP";
  static constexpr const char* kAreaName = "mp_model";
  static constexpr float kBannerOffset = 39.0f;
  static constexpr int32_t kClipTransitionMs = 300;
  static constexpr int32_t kLipSyncLeadInMs = 100;
  static constexpr int32_t kLipSyncLeadOutMs = 300;

  enum FadeState : int16_t { kFadeNone = -1, kFadingIn = 0, kFadingOut = 1 };
  enum MoveState : int16_t { kMoveNone = -1, kMoving = 0 };
  enum EntranceKind : int32_t { kFade = 0, kFromRight = 1, kFromLeft = 2, kFromBelow = 3 };

  AdvPortrait() = default;
  AdvPortrait(const AdvPortrait&) = delete;
  AdvPortrait& operator=(const AdvPortrait&) = delete;

  // The package holder with its one slot, no face, every field at rest.
  void Init();
  // Queues ("ADV", "MP<character>", "POSE<pose>") into the slot "ADV_MP"
  // with the area "mp_model" and keeps the numbers; false, with nothing
  // queued and nothing kept, when the file-name database has no such file.
  bool Load(int32_t character, int32_t pose, int32_t index);
  // Once the loader is idle: the face from "MODEL" 0 and "TEX" 0, the
  // "ANIM" clips when the read-clips flag is set, then the package and the
  // area given back. Without a loaded package or a "MODEL" entry no face is
  // made and the clip count stays 0.
  void Build();
  // The face, the package and the area "mp_model" given back; a second
  // call finds nothing to free.
  void Release();

  // Per frame: the attached widget's update with the frame factor, then
  // fade, move, expression, the face's step and the widget's placement.
  void Tick(float dt);
  void Update(AdvScreenZoom* zoom);
  // The face in its drawn rectangle, when visible and partly on screen.
  void Draw();
  // The attached widget with the UI camera's matrices, when visible.
  void DrawAttachment(const Matrix44& view, const Matrix44& projection);

  // Kind 0 fades in at the slot; 1, 2, 3 slide in from the right, the left
  // and below. Expression 0, no effect.
  void Show(int32_t slot, int32_t kind, int32_t frames);
  // Kind 0 fades out (invisible at its end); 1, 2, 3 slide out of the
  // screen and leave the visible flag alone.
  void Hide(int32_t kind, int32_t frames);
  void MoveTo(int32_t slot, int32_t frames);

  // The clip's expression forced, then the clip with a 300 ms transition;
  // the expression is applied again once the clip ends. Clips outside the
  // read ones are ignored.
  void PlayExpression(int32_t clip);
  // Switches every parameter of the character's expressions off, then
  // those of `expression` (and its part set) on, the variants of groups 8
  // and 9 and the mouth layers. Ignored out of range, and when not forced
  // while a clip runs.
  void ApplyExpression(int32_t expression, bool forced);
  void RestoreExpression() { ApplyExpression(expression_, false); }
  bool IsIdle() const;

  // Lip-sync with the voice's entry; nothing while the expression's part
  // set is 0 (a face that does not speak).
  void StartLipSync(const LipSyncEntry& entry);
  void StopLipSync();
  void PauseLipSync();
  void ResumeLipSync();

  // Stores the effect (not owned) and starts its clip 0; null detaches.
  void AttachWidget(CMenuBaseUi* widget);
  CMenuBaseUi* GetAttachment() const { return attached_; }

  // The depth order inside a band: the slot's width (0 for no slot).
  int32_t SortKey() const;
  void SetBannerOffset() { draw_offset_ = kBannerOffset; }
  void ClearBannerOffset() { draw_offset_ = 0.0f; }
  void SetVisible(bool on) { visible_ = on; }
  bool IsVisible() const { return visible_; }
  void SetLoadClips(bool on) { read_clips_ = on; }
  bool GetLoadClips() const { return read_clips_; }
  int32_t GetExpression() const { return expression_; }
  int32_t GetSlot() const { return slot_; }
  // The package's slot "ADV_MP"; null before Init.
  CatAssetInfo* GetCat();

  int32_t GetIndex() const { return index_; }
  int32_t GetCharacter() const { return character_; }
  int32_t GetPose() const { return pose_; }
  int32_t GetParamCount() const { return param_count_; }
  int32_t GetClipCount() const { return clip_count_; }
  int32_t GetExpressionCount() const { return expression_count_; }
  int32_t GetClip() const { return clip_; }
  int32_t GetPartSet() const { return part_set_; }
  bool HasFace() const { return face_ != nullptr; }
  bool IsExpressionPending() const { return expression_pending_; }
  int16_t GetFadeState() const { return fade_state_; }
  int16_t GetMoveState() const { return move_state_; }
  float GetFadeElapsed() const { return fade_elapsed_; }
  float GetDrawOffset() const { return draw_offset_; }
  const PortraitSlotRect& GetRect() const { return rect_; }
  const PortraitSlotRect& GetDrawnRect() const { return drawn_; }
  const AdvFace* GetFace() const { return face_; }

 private:
  // Starts a slide from and to the current rectangle.
  void StartMove(int32_t frames);

  AdvFace* face_ = nullptr;  // owned; null: no face
  CCatAsset package_;
  bool visible_ = false;
  bool layer_waves_started_ = false;
  bool read_clips_ = false;
  int16_t index_ = -1;
  int16_t character_ = -1;
  int16_t pose_ = -1;
  int16_t param_count_ = 0;
  int16_t clip_count_ = 0;
  int16_t expression_count_ = 0;
  int16_t clip_ = -1;
  int16_t expression_ = -1;
  int16_t slot_ = -1;
  int16_t part_set_ = 0;
  int16_t fade_state_ = kFadeNone;
  int16_t fade_duration_ = 0;
  int16_t move_state_ = kMoveNone;
  int16_t move_duration_ = 0;
  float fade_elapsed_ = 0.0f;
  float move_elapsed_ = 0.0f;
  float draw_offset_ = 0.0f;
  PortraitSlotRect rect_{};
  PortraitSlotRect move_start_{};
  PortraitSlotRect move_target_{};
  PortraitSlotRect drawn_{};
  CMenuBaseUi* attached_ = nullptr;
  bool expression_pending_ = false;
};
