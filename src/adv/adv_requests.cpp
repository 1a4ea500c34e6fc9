// The interpreter's visual mailboxes and queues as the frame update
// serves them, in its order: live banner, portrait show/hide/move, crowd
// pictures, chapter card, background, place name, then the four timed
// portrait queues; shake, zoom and the portrait restore after the
// fast-forward. Every request is consumed when served, so that a wait for
// idle ends. Ids and indices from the script are checked against the
// player's tables first: one outside them makes its request do nothing.
#include <cstdint>

#include "adv/adv_player.h"

namespace {

// The first three codes belong to portrait requests, the next three to crowd requests and the last
// two to the banner. A request with a code outside its own group does nothing, but it is still
// consumed.
enum : int32_t {
  kShow = 9,
  kHide = 10,
  kMove = 11,
  kMobShow = 15,
  kMobHide = 16,
  kMobMove = 17,
  kBannerOn = 37,
  kBannerOff = 38,
};
enum : int32_t { kBackgroundImage = 0, kBackgroundColour = 1, kBackgroundVariant = 2 };
constexpr int32_t kChapterMode = 11;
enum : int32_t { kZoomTo = 7, kZoomBack = 8 };
constexpr float kShakeAmplitude = 4.0f;
constexpr int32_t kShakePeriod = 2;
constexpr float kShakeDecay = 0.0f;

// Guards indexing of characters with ids that come from the script: negative ids and
// kAdvCharacterIds itself are both rejected.
bool IsCharacterId(int32_t id) { return id >= 0 && id < kAdvCharacterIds; }

// Carries out entries a..0 of a timed queue (latest first) and removes
// entries 0..a.
template <class Entry, class Find, class Apply, class Drop>
void RunTimedQueue(const Entry (&queue)[kAdvQueueEntries], int32_t t, Find find, Apply apply, Drop drop) {
  // An unused first entry is taken as an empty queue, so entries must be packed from the front.
  if (!queue[0].used) return;
  // The find callback gives the last index that is due at t, or a negative value when none is.
  const int32_t a = find(t);
  if (a < 0) return;
  // With a = 2 the order is 2, 1, 0, so if several due entries name the same character, entry 0 is
  // applied last and its value is the one that stays.
  for (int32_t i = a; i >= 0; --i) {
    if (queue[i].used) apply(queue[i]);
  }
  // Dropping waits until the loop is over, because apply receives references into the queue.
  // Entries after a stay for a later call.
  drop(a);
}

}  // namespace

// The index returned is used for portraits as well as portrait_seeks, so both tables must keep the
// same order. The search stays within portrait_count and the seek table, and the first match wins.
int32_t AdvPlayer::FindPortrait(int32_t character_id, int32_t pose) const {
  for (int32_t i = 0; i < portrait_count && i < kAdvPortraitSeeks; ++i) {
    if (portrait_seeks[i].character_id == character_id && portrait_seeks[i].pose == pose) return i;
  }
  return -1;
}

// Resolves a character through its current pose_key, so hide, move, expression and effect requests
// act on the pose last selected. Gives -1 for a bad id or for a pose without a portrait.
int32_t AdvPlayer::PortraitOf(int32_t character_id) const {
  if (!IsCharacterId(character_id)) return -1;
  return FindPortrait(character_id, characters[character_id].pose_key);
}

// Scans the whole seek table and not just mob_count entries, so a caller must check the result
// against mob_count before using it as an index into mobs.
int32_t AdvPlayer::FindMob(int32_t picture) const {
  for (int32_t i = 0; i < kAdvMobSeeks; ++i) {
    if (mob_seeks[i].used && mob_seeks[i].picture == picture) return i;
  }
  return -1;
}

// Like FindMob, this can return an index at or beyond background_count.
int32_t AdvPlayer::FindBackground(int32_t background) const {
  for (int32_t i = 0; i < kAdvBackgroundSeeks; ++i) {
    if (background_seeks[i].used && background_seeks[i].background == background) return i;
  }
  return -1;
}

// Keeps one pose of a character visible at a time. The other poses also lose their effect widget,
// while portraits of other characters are untouched. A pose that matches no entry would hide the
// character entirely, so callers look the portrait up first.
void AdvPlayer::SelectPose(int32_t character_id, int32_t pose) {
  for (int32_t i = 0; i < portrait_count && i < kAdvPortraitSeeks; ++i) {
    if (portrait_seeks[i].character_id != character_id) continue;
    if (portrait_seeks[i].pose == pose) {
      portraits[i].SetVisible(true);
    } else {
      portraits[i].SetVisible(false);
      portraits[i].AttachWidget(nullptr);
    }
  }
}

// The setters ignore an id outside the table, and the matching getters answer -1 for it. They
// change only the character's record, not its portrait.
void AdvPlayer::SetCharacterPose(int32_t id, int32_t pose) {
  if (IsCharacterId(id)) characters[id].pose_key = pose;
}
int32_t AdvPlayer::GetCharacterPose(int32_t id) const {
  return IsCharacterId(id) ? characters[id].pose_key : -1;
}
void AdvPlayer::SetCharacterExpression(int32_t id, int32_t expression) {
  if (IsCharacterId(id)) characters[id].expression = expression;
}
int32_t AdvPlayer::GetCharacterExpression(int32_t id) const {
  return IsCharacterId(id) ? characters[id].expression : -1;
}
void AdvPlayer::SetCharacterSlot(int32_t id, int32_t slot) {
  if (IsCharacterId(id)) characters[id].slot = slot;
}
int32_t AdvPlayer::GetCharacterSlot(int32_t id) const { return IsCharacterId(id) ? characters[id].slot : -1; }

void AdvPlayer::RestoreVisiblePortraits() {
  for (int32_t i = 0; i < portrait_count; ++i) {
    if (portraits[i].IsVisible()) portraits[i].RestoreExpression();
  }
}

void AdvPlayer::SetBannerOffsetAll() {
  for (int32_t i = 0; i < portrait_count; ++i) portraits[i].SetBannerOffset();
}

void AdvPlayer::ClearBannerOffsetAll() {
  for (int32_t i = 0; i < portrait_count; ++i) portraits[i].ClearBannerOffset();
}

void AdvPlayer::ServeVisualRequests() {
  // 1.
  if (requests.banner.pending) {
    if (requests.banner.code == kBannerOn) {
      widgets.ShowLive(requests.banner.row);
      SetBannerOffsetAll();
    } else if (requests.banner.code == kBannerOff) {
      widgets.HideLive();
      ClearBannerOffsetAll();
    }
    requests.banner.pending = false;
  }
  // 2.
  for (AdvPortraitRequest& r : portrait_requests) {
    if (!r.used) continue;
    const bool valid_id = IsCharacterId(r.character_id);
    if (valid_id && r.code == kShow) {
      // A show looks for the requested pose, not the current one, since it may be what changes the
      // pose.
      const int32_t p = FindPortrait(r.character_id, r.pose);
      if (p >= 0) {
        portraits[p].Show(r.slot, r.placement, r.duration);
        SelectPose(r.character_id, r.pose);
        AdvCharacterState& c = characters[r.character_id];
        // Updated at once, so that a hide or move for the same character later in this loop finds
        // the new portrait through PortraitOf.
        c.pose_key = r.pose;
        // Taken from the portrait, so a later pose change hands on the expression this pose really
        // has.
        c.expression = portraits[p].GetExpression();
        c.slot = r.slot;
        c.shown = true;
      }
    } else if (valid_id && r.code == kHide) {
      const int32_t p = PortraitOf(r.character_id);
      if (p >= 0) {
        portraits[p].Hide(r.placement, r.duration);
        // The pose, slot and expression stay recorded; only the shown flag falls.
        characters[r.character_id].shown = false;
      }
    } else if (valid_id && r.code == kMove) {
      const int32_t p = PortraitOf(r.character_id);
      if (p >= 0) {
        portraits[p].MoveTo(r.slot, r.duration);
        characters[r.character_id].slot = r.slot;
      }
    }
    r.Clear();
  }
  // 3.
  for (AdvMobRequest& r : mob_requests) {
    if (!r.used) continue;
    const int32_t m = FindMob(r.picture);
    if (m >= 0) {
      if (r.code == kMobShow) {
        EnableWidgetDrawing();
        // A picture that is in the seek table but beyond mob_count is shown as null instead of
        // reading past the filled part of mobs.
        widgets.ShowCrowdPicture(r.slot, m < mob_count ? &mobs[m] : nullptr);
      } else if (r.code == kMobHide) {
        widgets.HideCrowd();
      } else if (r.code == kMobMove) {
        widgets.MoveCrowd(r.slot, r.value);
      }
    }
    r.Clear();
  }
  // 4.
  if (requests.chapter.pending) {
    // A negative index leaves the mode alone and is only cleared.
    if (requests.chapter.index >= 0) {
      EnableWidgetDrawing();
      widgets.ShowChapterCard(requests.chapter.index);
      mode = kChapterMode;
      chapter_frames = 0;
    }
    ClearChapterRequest();
  }
  // 5. Nothing shows a background variant: its request is withdrawn, or
  // its wait for idle would never end.
  if (requests.background.pending) {
    if (requests.background.kind == kBackgroundImage) {
      const int32_t b = FindBackground(requests.background.row);
      // Stored before the range check, so it can be -1 or an index with no picture; in both cases
      // the background widgets are hidden.
      background_shown = b;
      if (b >= 0 && b < background_count) {
        EnableWidgetDrawing();
        widgets.ShowBackground(&backgrounds[b]);
      } else {
        widgets.SetBackgroundsVisible(false);
      }
    } else if (requests.background.kind == kBackgroundColour) {
      // The request carries three components; alpha is fixed at 1, and -1 below records that no
      // picture is shown.
      for (int i = 0; i < 3; ++i) background_rgba[i] = requests.background.colour[i];
      background_rgba[3] = 1.0f;
      background_shown = -1;
      widgets.SetBackgroundsVisible(false);
    }
    ClearBackgroundRequest();
  }
  // 6.
  if (requests.place.pending) {
    EnableWidgetDrawing();
    // In news mode the text becomes the headline and the icon is not used.
    if (news_mode) {
      widgets.SetHeadline(requests.place.text);
      widgets.OpenNewsBar();
    } else {
      widgets.ShowPlaceName(requests.place.text, requests.place.icon);
    }
    ClearPlaceNameRequest();
  }
}

bool AdvPlayer::AnyTimedEntry() const {
  return CountExpressionQueue() + CountPoseQueue() + CountPoseClipQueue() + CountEffectQueue() > 0;
}

// The order matters when entries fall due together. If expression 5 and pose 2 are due at the same
// t, the first queue records 5 and the second applies it to pose 2. Effects come last, so the
// widget goes to the newly selected pose; attached earlier, it would be detached by SelectPose.
void AdvPlayer::ServeTimedQueues(int32_t t) {
  RunExpressionQueue(t);
  RunPoseQueue(t);
  RunPoseClipQueue(t);
  RunEffectQueue(t);
}

void AdvPlayer::RunExpressionQueue(int32_t t) {
  RunTimedQueue(
      expression_queue, t, [this](int32_t at) { return FindDueExpressions(at); },
      [this](const AdvTimedRequest& e) {
        // A bad id also gives a negative result here, so the characters access below needs no
        // check of its own.
        const int32_t p = PortraitOf(e.character_id);
        if (p < 0) return;
        portraits[p].ApplyExpression(e.value, false);
        characters[e.character_id].expression = e.value;
      },
      [this](int32_t n) { DropExpressions(n); });
}

void AdvPlayer::RunPoseQueue(int32_t t) {
  RunTimedQueue(
      pose_queue, t, [this](int32_t at) { return FindDuePoses(at); },
      [this](const AdvTimedRequest& e) {
        if (!IsCharacterId(e.character_id)) return;
        const int32_t p = FindPortrait(e.character_id, e.value);
        if (p < 0) return;
        AdvCharacterState& c = characters[e.character_id];
        // The new pose takes over the character's recorded slot, with a move time of 0, and its
        // expression before SelectPose makes it visible.
        portraits[p].MoveTo(c.slot, 0);
        portraits[p].ApplyExpression(c.expression, false);
        SelectPose(e.character_id, e.value);
        c.pose_key = e.value;
      },
      [this](int32_t n) { DropPoses(n); });
}

void AdvPlayer::RunPoseClipQueue(int32_t t) {
  RunTimedQueue(
      pose_clip_queue, t, [this](int32_t at) { return FindDuePoseClips(at); },
      [this](const AdvPoseClipRequest& e) {
        if (!IsCharacterId(e.character_id)) return;
        const int32_t p = FindPortrait(e.character_id, e.pose);
        if (p < 0) return;
        AdvCharacterState& c = characters[e.character_id];
        portraits[p].ApplyExpression(c.expression, false);
        portraits[p].PlayExpression(e.clip);
        portraits[p].MoveTo(c.slot, 0);
        SelectPose(e.character_id, e.pose);
        c.pose_key = e.pose;
        // Read back after the clip call, so the record follows the portrait and not the value
        // applied before it.
        c.expression = portraits[p].GetExpression();
      },
      [this](int32_t n) { DropPoseClips(n); });
}

void AdvPlayer::RunEffectQueue(int32_t t) {
  // No free instance detaches the portrait's effect.
  RunTimedQueue(
      effect_queue, t, [this](int32_t at) { return FindDueEffects(at); },
      [this](const AdvTimedRequest& e) {
        const int32_t p = PortraitOf(e.character_id);
        if (p >= 0) portraits[p].AttachWidget(widgets.GetFreeEffect(e.value));
      },
      [this](int32_t n) { DropEffects(n); });
}

void AdvPlayer::ServeAfterFastForward() {
  if (requests.shake.pending) {
    zoom.StartShake(requests.shake.kind, kShakeAmplitude, static_cast<float>(requests.shake.frames),
                    kShakePeriod, kShakeDecay);
    ClearShakeRequest();
  }
  if (requests.zoom.pending) {
    if (requests.zoom.code == kZoomTo)
      zoom.ZoomTo(requests.zoom.scale, static_cast<float>(requests.zoom.frames));
    if (requests.zoom.code == kZoomBack) zoom.ZoomBack(static_cast<float>(requests.zoom.frames));
    ClearZoomRequest();
  }
  // Here -1 means no request; any other value triggers the restore, and the value itself is not
  // used further.
  if (requests.portrait_restore != -1) {
    RestoreVisiblePortraits();
    requests.portrait_restore = -1;
  }
}
