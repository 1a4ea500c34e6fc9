/*
 * Keeps a portrait's state as plain values. Show, Hide, MoveTo and the expression calls take
 * effect at once; their frame counts and the forced flag are ignored, so nothing here runs over
 * time. Drawing only stamps numbers from one counter shared by all portraits, which records the
 * order of the draws.
 */
#include "adv/adv_portrait.h"

namespace {

// Raised before use: a first portrait and then its attachment get 1 and 2, while 0 means not drawn
// since Init.
uint32_t g_draw_count = 0;

}  // namespace

void AdvPortrait::Init(int32_t entry, int32_t character_id, int32_t character, int32_t pose) {
  entry_ = entry;
  character_id_ = character_id;
  character_ = character;
  pose_ = pose;
  expression_ = -1;
  slot_ = -1;
  visible_ = false;
  use_clips_ = true;
  ticks_ = updates_ = 0;
  tick_time_ = 0.0f;
  lipsyncing_ = lipsync_paused_ = false;
  lipsync_entry_ = LipSyncEntry{};
  clip_ = -1;
  show_kind_ = hide_kind_ = -1;
  restores_ = sort_key_ = 0;
  banner_offset_ = false;
  attachment_ = nullptr;
  draw_number_ = attachment_draw_number_ = 0;
}

void AdvPortrait::Tick(float dt) {
  ++ticks_;
  tick_time_ += dt;
}

void AdvPortrait::Update(AdvScreenZoom* /*zoom*/) { ++updates_; }

void AdvPortrait::StartLipSync(const LipSyncEntry& entry) {
  lipsync_entry_ = entry;
  lipsyncing_ = true;
  lipsync_paused_ = false;
}

void AdvPortrait::StopLipSync() {
  lipsyncing_ = false;
  lipsync_paused_ = false;
}

// Copies the running flag, so pausing with no lip-sync running leaves the paused flag down.
void AdvPortrait::PauseLipSync() { lipsync_paused_ = lipsyncing_; }
void AdvPortrait::ResumeLipSync() { lipsync_paused_ = false; }

void AdvPortrait::ApplyExpression(int32_t expression, bool /*forced*/) { expression_ = expression; }
void AdvPortrait::PlayExpression(int32_t clip) { clip_ = clip; }
void AdvPortrait::MoveTo(int32_t slot, int32_t /*frames*/) { slot_ = slot; }

void AdvPortrait::Show(int32_t slot, int32_t kind, int32_t /*frames*/) {
  slot_ = slot;
  show_kind_ = kind;
  visible_ = true;
}

void AdvPortrait::Hide(int32_t kind, int32_t /*frames*/) {
  hide_kind_ = kind;
  visible_ = false;
}

void AdvPortrait::Draw() { draw_number_ = ++g_draw_count; }

void AdvPortrait::DrawAttachment(const Matrix44& /*view*/, const Matrix44& /*projection*/) {
  attachment_draw_number_ = ++g_draw_count;
}

// Lip-sync state, clip, counters and draw numbers keep their values until Init; the attachment
// pointer is cleared without a delete.
void AdvPortrait::Release() {
  entry_ = -1;
  character_id_ = -1;
  character_ = -1;
  pose_ = -1;
  expression_ = -1;
  slot_ = -1;
  visible_ = false;
  use_clips_ = true;
  attachment_ = nullptr;
}
