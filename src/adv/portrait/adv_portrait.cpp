/*
 * Turns a queued character package into a drawable face and runs its placement and expression from
 * frame to frame. Face work goes through a replaceable hook table, and a null face_ skips it while
 * the timers and numbers carry on. Show, Hide, MoveTo and PlayExpression only set up state; Update
 * then advances it and derives drawn_, the rectangle Draw uses, from rect_. Build must wait until
 * the load queued by Load has finished, because it gives the package and the shared area back
 * whether or not a face was made.
 */
#include "adv/portrait/adv_portrait.h"

#include <cstdio>

#include "adv/portrait/adv_portrait_tables.h"
#include "adv/widgets/adv_effect_ui.h"
#include "adv/widgets/adv_zoom.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "graphics/device/device.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/vector_math.h"
#include "ui/widgets/menu_base_ui.h"

namespace {

// Without a registered table no face is made, so no other entry is called.
AdvFace* NoFace(const void*, size_t, const void*, uint32_t) { return nullptr; }
constexpr AdvFaceHooks kNoFaces{
    .create = &NoFace,
};
// Never null: SetAdvFaceHooks puts the empty table back when given null.
const AdvFaceHooks* g_face_hooks = &kNoFaces;

// Frame-timed progress of a fade or move: adds dt, stops at the duration
// (the state then goes back to none) and gives elapsed / duration.
float Advance(float* elapsed, int16_t duration, int16_t* state) {
  *elapsed += GetFrameFactor();
  // A duration of 0 ends on the first call. Both kFadeNone and kMoveNone are -1, so one helper can
  // end either state.
  if (*elapsed >= static_cast<float>(duration)) {
    *elapsed = static_cast<float>(duration);
    *state = -1;
  }
  // The zero case avoids dividing by zero and counts as complete. At 15 elapsed of 30 the result
  // is 0.5.
  return duration == 0 ? 1.0f : *elapsed / static_cast<float>(duration);
}

// Fractions are cut toward zero: 0 to 5 at 0.5 gives 2. At t = 1 the result is b itself, so a
// finished move lands exactly on its target.
int16_t Lerp(int16_t a, int16_t b, float t) {
  return static_cast<int16_t>(static_cast<float>(a) + static_cast<float>(b - a) * t);
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use. A face is released through the
// table installed at that moment, so swapping tables while faces exist hands them to a different
// one.
void SetAdvFaceHooks(const AdvFaceHooks* hooks) { g_face_hooks = hooks != nullptr ? hooks : &kNoFaces; }
const AdvFaceHooks& GetAdvFaceHooks() { return *g_face_hooks; }

// ------------------------------------------------------------ lifecycle

void AdvPortrait::Init() {
  // A record initialised again gives back the slot table it held.
  package_.Release();
  package_.Init();
  package_.MakeBuff(1);
  // The pointer is only cleared, not released: a record that has a face goes through Release
  // before it is initialised again.
  face_ = nullptr;
  // This also clears the read-clips flag, so SetLoadClips has to come after Init and before Build
  // to have an effect.
  visible_ = layer_waves_started_ = read_clips_ = false;
  index_ = character_ = pose_ = -1;
  param_count_ = clip_count_ = expression_count_ = 0;
  clip_ = expression_ = slot_ = -1;
  part_set_ = 0;
  fade_state_ = kFadeNone;
  move_state_ = kMoveNone;
  fade_duration_ = move_duration_ = 0;
  fade_elapsed_ = move_elapsed_ = draw_offset_ = 0.0f;
  rect_ = move_start_ = move_target_ = drawn_ = PortraitSlotRect{};
  attached_ = nullptr;
  expression_pending_ = false;
}

bool AdvPortrait::Load(int32_t character, int32_t pose, int32_t index) {
  char character_name[16], pose_name[16];
  // Numbers are padded to two digits: character 7 in pose 2 looks up "MP07" and "POSE02".
  std::snprintf(character_name, sizeof character_name, "MP%02d", character);
  std::snprintf(pose_name, sizeof pose_name, "POSE%02d", pose);
  const FileNameEntry* file = FindFilePath("ADV", character_name, pose_name, nullptr, 0);
  if (file == nullptr) return false;
  RequestCatLoad(file, package_.FindSlot(kSlotLabel), GetGameMem()->FindArea(kAreaName), nullptr);
  index_ = static_cast<int16_t>(index);
  character_ = static_cast<int16_t>(character);
  pose_ = static_cast<int16_t>(pose);
  return true;
}

void AdvPortrait::Build() {
  CatAssetInfo* slot = package_.FindLabelledSlot(kSlotLabel);
  // A package that did not arrive, or one without a model image, makes no
  // face: face creation needs the model, and every face call then finds
  // none and does nothing.
  if (slot != nullptr && IsCatSlotLoaded(slot)) {
    BuildCatObjects(slot);
    int32_t model_size = 0, tex_size = 0;
    const uint8_t* model = GetCatData(slot, "MODEL", 0, &model_size);
    const uint8_t* tex = GetCatData(slot, "TEX", 0, &tex_size);
    const AdvFaceHooks& hooks = GetAdvFaceHooks();
    if (model != nullptr && model_size > 0) {
      // The texture is optional here: a missing one is passed on with size 0, while a missing
      // model prevents the face.
      face_ = hooks.create(model, static_cast<size_t>(model_size), tex,
                           static_cast<uint32_t>(tex_size > 0 ? tex_size : 0));
    }
    if (face_ != nullptr) {
      param_count_ = static_cast<int16_t>(hooks.param_count(face_));
      // With the flag off the count is 0, so clip_count_ stays 0 and PlayExpression later ignores
      // each request.
      const int32_t clips = read_clips_ ? CountCatEntries(slot, kCatData, "ANIM") : 0;
      hooks.alloc_clips(face_, clips);
      for (int32_t i = 0; i < clips; ++i) {
        int32_t size = 0;
        const uint8_t* entry = GetCatData(slot, "ANIM", i, &size);
        // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
        // unsigned length. Clip numbers follow the order of the "ANIM" entries.
        hooks.set_clip(face_, entry, static_cast<size_t>(size > 0 ? size : 0), i);
      }
      clip_count_ = static_cast<int16_t>(clips);
    }
  }
  // The face keeps its own copies: the area is free for the next portrait.
  package_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
  // Set even without a face, so ApplyExpression can still track the expression and its part set.
  expression_count_ = static_cast<int16_t>(GetPortraitExpressionCount(character_));
}

void AdvPortrait::Release() {
  if (face_ != nullptr) GetAdvFaceHooks().release(face_);
  face_ = nullptr;
  package_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
  attached_ = nullptr;
  visible_ = false;
  clip_count_ = param_count_ = 0;
}

CatAssetInfo* AdvPortrait::GetCat() { return package_.FindSlot(kSlotLabel); }

// ------------------------------------------------------------ per frame

void AdvPortrait::Tick(float dt) {
  if (attached_ != nullptr) attached_->Update(dt);
}

void AdvPortrait::Update(AdvScreenZoom* zoom) {
  if (fade_state_ != kFadeNone) {
    // Advance resets fade_state_ on the last step, so the direction is saved first. Otherwise the
    // end of a fade-in would be taken for a fade-out and hide the face.
    const int16_t fading = fade_state_;
    const float t = Advance(&fade_elapsed_, fade_duration_, &fade_state_);
    const float progress = fading == kFadingIn ? t : (fade_duration_ == 0 ? 0.0f : 1.0f - t);
    // The fade only times the entrance; its end hides a fading-out face.
    if (progress == 0.0f) visible_ = false;
  }
  if (move_state_ != kMoveNone) {
    const float t = Advance(&move_elapsed_, move_duration_, &move_state_);
    // Position and size are blended together, so a move between slots of different widths also
    // rescales the portrait.
    rect_ = {Lerp(move_start_.x, move_target_.x, t), Lerp(move_start_.y, move_target_.y, t),
             Lerp(move_start_.w, move_target_.w, t), Lerp(move_start_.h, move_target_.h, t)};
  }
  // The shake goes into local copies. Adding it to rect_ would make the offsets pile up from frame
  // to frame and would disturb the start of the next move.
  float fx = rect_.x, fy = rect_.y;
  if (zoom != nullptr && zoom->IsShaking()) {
    Float4 offset;
    zoom->GetShakeOffset(&offset);
    fx += offset.x;
    fy += offset.y;
  }
  int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy), w = rect_.w, h = rect_.h;
  // RestoreExpression is not forced and would be dropped while a clip runs, so the flag waits for
  // the idle state. This comes before the face's frame step, which then already sees the restored
  // layers.
  if (expression_pending_ && IsIdle()) {
    RestoreExpression();
    expression_pending_ = false;
  }
  // The hook receives the rectangle by pointer and may change it, so drawn_ is filled from these
  // values afterwards. The banner offset shifts x only: 10 becomes 49 with an offset of 39.
  if (face_ != nullptr) GetAdvFaceHooks().frame(face_, &x, &y, &w, &h);
  drawn_ = {static_cast<int16_t>(static_cast<float>(x) + draw_offset_), static_cast<int16_t>(y),
            static_cast<int16_t>(w), static_cast<int16_t>(h)};
  // Runs once after Init, following the first frame step. The flag is set even when there is no
  // face.
  if (!layer_waves_started_) {
    if (face_ != nullptr) GetAdvFaceHooks().start_layer_waves(face_);
    layer_waves_started_ = true;
  }
  // A finished effect is let go before it is placed, hence the second null test. The widget is not
  // owned, so it is not deleted.
  if (attached_ != nullptr && attached_->IsAnimEndWrap()) attached_ = nullptr;
  if (attached_ != nullptr) {
    attached_->PostUpdate();
    const int screen_w = GetScreenWidth();
    // The scale comes from the slot's width, not from the moving rect_, so during MoveTo the
    // effect takes its new size at once while its x follows the slide. A slot as wide as the
    // middle size gives 1.
    const float k = static_cast<float>(ComputePortraitSlotRect(slot_).w) /
                    static_cast<float>(PortraitMiddleSize(screen_w));
    // Only the scene's effects carry an anchor; another widget stands at
    // the portrait's own place.
    float bx = 0.0f, by = 0.0f;
    if (const auto* effect = dynamic_cast<const CAdvEffectUi*>(attached_)) effect->GetAnchor(&bx, &by);
    Matrix44 world;
    SetUniformScalingMatrix(&world, k);
    // Screen pixels are converted to a 960-wide space: x = 320 on a 1280-wide screen becomes 240.
    // The anchor is scaled by k so that it keeps its place relative to the effect. The height
    // comes from the anchor alone.
    world.At(3, 0) = static_cast<float>(rect_.x) * 960.0f / static_cast<float>(screen_w) + bx * k;
    world.At(3, 1) = by * k;
    world.At(3, 2) = 0.0f;
    attached_->SetWorldMatrix(world);
  }
}

void AdvPortrait::Draw() {
  if (!visible_ || !HasFace()) return;
  const float x = drawn_.x, y = drawn_.y, w = drawn_.w, h = drawn_.h;
  const int half_w = GetScreenWidth() / 2, half_h = GetScreenHeight() / 2;
  if (!(x < half_w && x + w > 0.0f && y < half_h && y + h > 0.0f)) return;
  const AdvFaceHooks& hooks = GetAdvFaceHooks();
  // The early returns stand before this call, so begin_draw is always paired with end_draw.
  hooks.begin_draw();
  hooks.draw(face_, drawn_.x, drawn_.y, drawn_.w, drawn_.h);
  hooks.end_draw();
}

void AdvPortrait::DrawAttachment(const Matrix44& view, const Matrix44& projection) {
  if (visible_ && attached_ != nullptr) attached_->Draw(view, projection);
}

// ------------------------------------------------------------ placement

void AdvPortrait::StartMove(int32_t frames) {
  move_state_ = kMoving;
  move_duration_ = static_cast<int16_t>(frames);
  move_elapsed_ = 0.0f;
  // Both ends start as the current rectangle, so a caller overrides only what should differ.
  // StartMove must therefore run before move_start_ or move_target_ is changed.
  move_start_ = move_target_ = rect_;
}

void AdvPortrait::Show(int32_t slot, int32_t kind, int32_t frames) {
  slot_ = static_cast<int16_t>(slot);
  // Set before StartMove, which copies rect_ as the target. The visible flag is not touched here;
  // it is switched through SetVisible.
  rect_ = ComputePortraitSlotRect(slot);
  if (kind == kFade) {
    fade_state_ = kFadingIn;
    fade_duration_ = static_cast<int16_t>(frames);
    fade_elapsed_ = 0.0f;
  } else {
    StartMove(frames);
    const int screen_w = GetScreenWidth();
    // The start is half a screen plus the portrait's width from the centre: 640 + 400 = 1040 for a
    // 400-wide portrait on a 1280-wide screen, and -1040 from the left.
    if (kind == kFromRight) move_start_.x = static_cast<int16_t>(screen_w / 2 + move_start_.w);
    if (kind == kFromLeft) move_start_.x = static_cast<int16_t>(-(screen_w / 2 + move_start_.w));
    if (kind == kFromBelow) move_start_.y = static_cast<int16_t>(-GetScreenHeight());
  }
  ApplyExpression(0, false);
  AttachWidget(nullptr);
}

void AdvPortrait::Hide(int32_t kind, int32_t frames) {
  if (kind == kFade) {
    fade_state_ = kFadingOut;
    fade_duration_ = static_cast<int16_t>(frames);
    fade_elapsed_ = 0.0f;
    return;
  }
  StartMove(frames);
  const int screen_w = GetScreenWidth();
  // Hide shifts the target where Show shifts the start, so the portrait leaves from wherever it is
  // now, even in the middle of a move.
  if (kind == kFromRight) move_target_.x = static_cast<int16_t>(screen_w / 2 + move_target_.w);
  if (kind == kFromLeft) move_target_.x = static_cast<int16_t>(-(screen_w / 2 + move_target_.w));
  if (kind == kFromBelow) move_target_.y = static_cast<int16_t>(-GetScreenHeight());
}

void AdvPortrait::MoveTo(int32_t slot, int32_t frames) {
  // The slot changes at once, so SortKey uses the destination's width before the slide gets there.
  slot_ = static_cast<int16_t>(slot);
  StartMove(frames);
  move_target_ = ComputePortraitSlotRect(slot);
}

int32_t AdvPortrait::SortKey() const { return slot_ < 0 ? 0 : ComputePortraitSlotRect(slot_).w; }

// ----------------------------------------------------------- expression

void AdvPortrait::PlayExpression(int32_t clip) {
  if (clip < 0 || clip >= clip_count_) return;
  const PortraitClipExpression* entry = GetPortraitClipExpression(character_, pose_, clip);
  // Forced, because an earlier clip may still be running. If the clip has no entry, the current
  // expression stays and is the one restored afterwards.
  if (entry != nullptr) ApplyExpression(entry->expression, true);
  if (face_ != nullptr) GetAdvFaceHooks().play_clip(face_, clip, kClipTransitionMs, 0);
  clip_ = static_cast<int16_t>(clip);
  expression_pending_ = true;
}

void AdvPortrait::ApplyExpression(int32_t expression, bool forced) {
  if (expression < 0 || expression >= expression_count_) return;
  if (!forced && !IsIdle()) return;
  PortraitExpressionChange change;
  // An expression that cannot be resolved leaves the previous layers, number and part set in
  // place.
  if (!ResolvePortraitExpression(character_, expression, &change)) return;
  if (face_ != nullptr) {
    const AdvFaceHooks& hooks = GetAdvFaceHooks();
    // All the off switches come before the on switches: a key in both lists ends up shown, and the
    // reverse order would hide it.
    for (int32_t key = 0; key < kPortraitKeyCount; ++key) {
      if (change.keys_off[key]) hooks.show_layer(face_, key, 0);
    }
    for (int32_t key = 0; key < kPortraitKeyCount; ++key) {
      if (!change.keys_on[key]) continue;
      hooks.show_layer(face_, key, 1);
      hooks.set_layer_float(face_, key, 1.0f);
    }
    hooks.select_variant(face_, 8, change.variant);
    hooks.select_variant(face_, 9, change.variant);
    hooks.set_mouth_layers(face_, change.mouth_layers[0], change.mouth_layers[1], change.mouth_layers[2]);
  }
  // Stored without a face too. RestoreExpression reads the number and StartLipSync tests the part
  // set.
  expression_ = static_cast<int16_t>(expression);
  part_set_ = change.part_set;
}

// ------------------------------------------------------------- lip-sync

void AdvPortrait::StartLipSync(const LipSyncEntry& entry) {
  if (part_set_ == 0 || face_ == nullptr) return;
  GetAdvFaceHooks().lip_sync(face_, entry.data, entry.size, kLipSyncLeadInMs, kLipSyncLeadOutMs);
}

void AdvPortrait::StopLipSync() {
  if (face_ != nullptr) GetAdvFaceHooks().stop_lip_sync(face_);
}
void AdvPortrait::PauseLipSync() {
  if (face_ != nullptr) GetAdvFaceHooks().pause_lip_sync(face_);
}
void AdvPortrait::ResumeLipSync() {
  if (face_ != nullptr) GetAdvFaceHooks().resume_lip_sync(face_);
}

// No face counts as idle, so a pending expression is not left waiting for a clip that cannot end.
bool AdvPortrait::IsIdle() const { return face_ == nullptr || GetAdvFaceHooks().is_idle(face_); }

// --------------------------------------------------------------- effect

void AdvPortrait::AttachWidget(CMenuBaseUi* widget) {
  // Replaces an earlier widget without stopping it. The pointer is used by Tick, Update and
  // DrawAttachment, so the widget must live until its animation ends or it is detached.
  attached_ = widget;
  if (widget != nullptr) widget->PlayAnim(0, 0, 2.0f, -1);
}
