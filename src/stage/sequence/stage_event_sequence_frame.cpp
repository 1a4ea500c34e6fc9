// The sequence player's passes of the stage frame.
#include "chara/character/character.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/texture/texture.h"
#include "stage/sequence/caption_strip.h"
#include "stage/sequence/stage_event_sequence.h"

namespace {
constexpr int kPictureShader = 0;
constexpr int kPlainShader = 3;
constexpr int kDepthLessEqual = 3;
}  // namespace

// Empty slots are passed over, so a scene may use fewer than three characters; the two passes
// below do the same.
void StageEventSequence::UpdateSlotMotions(float dt) {
  for (CCharacter* c : slots_)
    if (c != nullptr) c->UpdateMotion(dt);
}

void StageEventSequence::UpdateSlotSkeletons() {
  for (CCharacter* c : slots_) {
    if (c == nullptr) continue;
    // The skeleton is updated before OnSkeletonUpdated, which is told of the finished update
    // character by character.
    c->UpdateSkeleton();
    c->OnSkeletonUpdated();
  }
}

void StageEventSequence::UpdateSlots() {
  // A fixed step of 1.0 goes in here, whereas UpdateSlotMotions passes on the caller's dt.
  for (CCharacter* c : slots_)
    if (c != nullptr) c->Update(1.0f);
}

int StageEventSequence::DrawStep() {
  // Start only sets kStarting and Step ignores that state, so no command runs until this draw pass
  // has called Enter and moved on to kRunning.
  if (state_ == kStarting) {
    Enter();
    state_ = kRunning;
  }
  return GetCaptionStrip()->Update();
}

bool StageEventSequence::IsPictureShown() const {
  return context_.picture != nullptr && state_ != kIdle && picture_shown_ != 0;
}

bool StageEventSequence::DrawPicture() {
  if (!IsPictureShown()) return false;
  // The picture covers the whole screen, opaque.
  SetShaderKind(kPictureShader);
  // The depth test and depth writes are off for the picture only; the lines after the draw set
  // them again for what follows.
  SetZFunc(kZFuncAlways);
  SetZWrite(false);
  SetBlendMode(kSpriteTextured);
  BindTexture(context_.picture, 0, 0);
  const SpriteParams whole = {0, 0, 1.0f, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1.0f};
  DrawSpriteEx(&whole, 0.0f);
  SetShaderKind(kPlainShader);
  SetZFunc(kDepthLessEqual);
  SetZWrite(true);
  return true;
}

void StageEventSequence::DrawCaption() {
  if (state_ != kIdle) GetCaptionStrip()->Draw();
}
