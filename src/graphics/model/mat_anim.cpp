/*
 * Plays key-framed texture offsets and opacities onto a model's materials. Play checks the raw
 * block and keeps a pointer into it, so the block must outlive the playback. Advance moves the
 * live frame, KeepFrame passes it through the kept frame to the shown frame, and Apply hands the
 * shown frame to the two CRmd methods, which blend neighbouring keys and write the material
 * records.
 */
#include "graphics/model/mat_anim.h"

#include <cmath>
#include <cstring>

#include "graphics/model/rmd.h"
#include "graphics/shader/game_shader.h"

namespace {

const MatAnimKey* Keys(const MatAnimData* data) {
  return reinterpret_cast<const MatAnimKey*>(reinterpret_cast<const uint8_t*>(data) + sizeof(MatAnimData));
}

// Which frames a frame position shows: current, next (-1 none) and the
// weight of the next. A negative (or not-a-number) position shows frame 0,
// and a position past the data never names a frame beyond it.
struct FramePick {
  int current;
  int next;
  float weight;
};
// With 10 frames, position 3.25 gives frame 3, next 4, weight 0.25. Looping data at 9.5 gives
// frame 9, next 0, weight 0.5, so the last frame blends into the first; without looping it is
// frame 9 alone.
FramePick PickFrames(const MatAnimData* data, float f) {
  const int n = MatAnimFrameCount(data);
  if (!(f >= 0.0f)) f = 0.0f;
  const float nf = static_cast<float>(n);
  if (nf > f + 1.0f || data->loops != 0) {
    const float whole = std::floor(f);
    // Compared as floats before the cast, because converting a float too large for int is
    // undefined.
    const int current = whole < nf ? static_cast<int>(whole) : n - 1;
    const int next = nf > f + 1.0f ? static_cast<int>(std::floor(f + 1.0f)) : 0;
    return {current, next < n ? next : 0, f - whole};
  }
  return {n - 1, -1, 0.0f};
}

// The limits are tested before the cast, which is undefined for values out of range.
int16_t ToShort(float x) {
  if (!(x == x)) return 0;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(x));  // toward zero
}

}  // namespace

const MatAnimData* CheckMatAnimData(const void* data, size_t size) {
  if (data == nullptr || size < sizeof(MatAnimData) || reinterpret_cast<uintptr_t>(data) % 4 != 0)
    return nullptr;
  const auto* d = static_cast<const MatAnimData*>(data);
  // The negated comparison also rejects a not-a-number count. The upper limit keeps the 64-bit
  // size arithmetic below from overflowing.
  if (!(d->frame_count >= 1.0f) || d->frame_count > 1.0e7f || d->entry_count < 0) return nullptr;
  const uint64_t frames = static_cast<uint64_t>(d->frame_count);
  const uint64_t keys = frames * static_cast<uint64_t>(d->entry_count);
  // 10 frames of 2 keys need 8 + 20 * 16 = 328 bytes.
  if (sizeof(MatAnimData) + keys * sizeof(MatAnimKey) > size) return nullptr;
  return d;
}

int MatAnimFrameCount(const MatAnimData* data) { return static_cast<int>(data->frame_count); }

void SetMaterialShininess(float value) { GetGameShaderParams().shininess[0] = value; }

// ------------------------------------------------------------- CMatAnim

CMatAnim::CMatAnim() { Clear(); }
CMatAnim::~CMatAnim() { Clear(); }

void CMatAnim::Clear() {
  for (int c = 0; c < 2; ++c) {
    // State 0 equals kPlaying; it is the null model and animation that keep a cleared object idle.
    state_[c] = 0;
    frame_[c] = kept_frame_[c] = shown_frame_[c] = end_frame_[c] = 0.0f;
  }
  speed_ = loop_frame_ = 0.0f;
  anim_ = nullptr;
  model_ = nullptr;
  strength_ = 0.0f;
}

void CMatAnim::Reset() {
  Clear();
  state_[0] = state_[1] = kStopped;
  strength_ = 1.0f;
}

void CMatAnim::Play(const void* data, size_t size, float speed, float start_frame, float end_frame) {
  const MatAnimData* anim = CheckMatAnimData(data, size);
  // Unusable data leaves whatever was playing untouched.
  if (anim == nullptr) return;
  const float last = static_cast<float>(MatAnimFrameCount(anim) - 1);
  if (!(start_frame >= 0.0f)) start_frame = 0.0f;
  if (start_frame > last) start_frame = last;
  float end = end_frame < 0.0f ? last : end_frame;
  // Written negated so that a not-a-number end also becomes the last frame.
  if (!(end <= last)) end = last;
  speed_ = speed;
  loop_frame_ = start_frame;
  anim_ = anim;
  for (int c = 0; c < 2; ++c) {
    state_[c] = kPlaying;
    // All three stages start together, so an Apply before the next KeepFrame already shows the new
    // start frame.
    frame_[c] = kept_frame_[c] = shown_frame_[c] = start_frame;
    end_frame_[c] = end;
  }
}

void CMatAnim::Advance(float dt) {
  if (model_ == nullptr) return;
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != kPlaying || anim_ == nullptr) continue;
    frame_[c] += speed_ * dt;
    if (frame_[c] > end_frame_[c]) {
      if (anim_->loops != 0) {
        // With end 9 and loop frame 2, position 10.5 becomes 10.5 - 10 + 2 = 2.5, keeping the
        // fraction.
        frame_[c] = frame_[c] - (end_frame_[c] + 1.0f) + loop_frame_;
        // Only one pass is subtracted; a step that overshoots further restarts at the loop frame.
        if (frame_[c] > end_frame_[c]) frame_[c] = loop_frame_;
      } else {
        frame_[c] = end_frame_[c];
      }
    }
  }
}

void CMatAnim::KeepFrame() {
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != kPlaying) continue;
    // The old kept frame must move on before it is overwritten, or the one-update delay is lost.
    shown_frame_[c] = kept_frame_[c];
    kept_frame_[c] = frame_[c];
  }
}

void CMatAnim::Apply(float* out_alpha) {
  if (model_ == nullptr) return;
  if (state_[0] == kPlaying && anim_ != nullptr) model_->ApplyMaterialOffsets(anim_, shown_frame_[0]);
  // out_alpha is written only on this path; with channel 1 not playing it keeps the caller's
  // value.
  if (state_[1] == kPlaying && anim_ != nullptr) {
    model_->ApplyMaterialAlphas(anim_, shown_frame_[1], strength_, out_alpha);
  }
}

// Tests the live frame, so it can turn true before Apply has shown the end frame. A looping
// animation on a playing channel never finishes.
bool CMatAnim::IsFinished() const {
  if (state_[0] == kStopped && state_[1] == kStopped) return true;
  for (int c = 0; c < 2; ++c) {
    if (state_[c] == kPlaying && anim_ != nullptr && anim_->loops != 0) return false;
  }
  for (int c = 0; c < 2; ++c) {
    if (state_[c] == kPlaying && anim_ != nullptr && frame_[c] < end_frame_[c]) return false;
  }
  return true;
}

bool CMatAnim::SetStrength(float strength) {
  if (model_ == nullptr) return false;
  // A stopped channel writes no opacities in Apply, so the strength goes to the meshes directly;
  // otherwise it scales the animated opacity.
  if (state_[1] == kStopped) {
    for (int i = 0; i < model_->GetMeshCount(); ++i) model_->SetMeshAlpha(i, strength);
  }
  strength_ = strength;
  return true;
}

void CMatAnim::SetFrame(int channel, float frame) {
  if (channel == 0 || channel == 1) frame_[channel] = frame;
}

// ------------------------------------------------------ the model's side

void CRmd::ApplyMaterialOffsets(const MatAnimData* data, float frame) {
  if (!IsLoaded() || data == nullptr) return;
  const FramePick pick = PickFrames(data, frame);
  const int e = data->entry_count;
  const MatAnimKey* keys = Keys(data);
  for (int k = 0; k < e; ++k) {
    // Keys lie frame by frame: with 2 keys per frame, key 1 of frame 3 is record 7.
    const MatAnimKey& c = keys[static_cast<size_t>(pick.current) * e + k];
    // Keys naming a material this model does not have are skipped, which keeps the write inside
    // materials_.
    if (c.material_index < 0 || static_cast<uint32_t>(c.material_index) >= material_count_) continue;
    RmdTextureBinding& b = materials_[c.material_index].bindings[0];
    if (b.scroll_on) continue;  // automatic scrolling wins
    float u = c.u, v = c.v;
    if (pick.next >= 0) {
      const MatAnimKey& n = keys[static_cast<size_t>(pick.next) * e + k];
      u = c.u + (n.u - c.u) * pick.weight;
      v = c.v + (n.v - c.v) * pick.weight;
    }
    // Offsets are stored as 16-bit fractions: 0.5 * 32767 = 16383.5 is cut to 16383, and values
    // beyond the range stop at its limits.
    b.scroll_u = ToShort(u * 32767.0f);
    b.scroll_v = ToShort(v * 32767.0f);
  }
}

void CRmd::ApplyMaterialAlphas(const MatAnimData* data, float frame, float strength, float* out_alpha) {
  if (!IsLoaded() || data == nullptr) return;
  const FramePick pick = PickFrames(data, frame);
  if (out_alpha != nullptr) *out_alpha = 1.0f;
  const int e = data->entry_count;
  const MatAnimKey* keys = Keys(data);
  for (int k = 0; k < e; ++k) {
    const MatAnimKey& c = keys[static_cast<size_t>(pick.current) * e + k];
    if (c.material_index < 0 || static_cast<uint32_t>(c.material_index) >= material_count_) continue;
    float alpha = c.alpha;
    if (pick.next >= 0) {
      const MatAnimKey& n = keys[static_cast<size_t>(pick.next) * e + k];
      alpha = c.alpha + (n.alpha - c.alpha) * pick.weight;
    }
    // Strength applies after the blend: from 1.0 to 0.5 at weight 0.25 gives 0.875, and strength
    // 0.5 makes it 0.4375.
    alpha *= strength;
    materials_[c.material_index].alpha = alpha;
    if (out_alpha != nullptr) *out_alpha = alpha;
  }
}
