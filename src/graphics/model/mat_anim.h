#pragma once
// Material animation: per frame, the texture offset (binding 0) and the
// opacity of chosen materials of a model, from the key data of a cat entry
// of type 6. A CMatAnim plays one animation on one CRmd: channel 0 the
// offsets, channel 1 the opacities, normally in step. Advance runs in the
// update, KeepFrame when the update ends, Apply on the drawing side just
// before the model's draw; Apply shows the frame kept one update earlier.
//
// The animated values live in the model's material records, so every
// instance drawing the same model data applies its own animation right
// before its own draw.
#include <cstddef>
#include <cstdint>

class CRmd;

// The entry's header (little-endian); N x E MatAnimKey records follow,
// frame-major.
struct MatAnimData {
  float frame_count;    // N
  int16_t entry_count;  // E, keys per frame
  int16_t loops;        // non-zero: the animation loops
};
static_assert(sizeof(MatAnimData) == 8);

struct MatAnimKey {
  int32_t material_index;
  float u;  // binding 0's offsets, -1..1
  float v;
  float alpha;
};
static_assert(sizeof(MatAnimKey) == 16);

// The data when a block of size bytes holds a usable animation: at least
// one whole frame, keys per frame not negative, and every key of every
// frame inside the block; else null.
const MatAnimData* CheckMatAnimData(const void* data, size_t size);
// Whole frames of checked data.
int MatAnimFrameCount(const MatAnimData* data);

class CMatAnim {
 public:
  static constexpr int kStopped = -1;
  static constexpr int kPlaying = 0;

  CMatAnim();
  ~CMatAnim();

  // Stopped, detached, strength 1.
  void Reset();
  void Attach(CRmd* model) { model_ = model; }
  // Starts both channels on the data of a block of size bytes (nothing for
  // data that fails CheckMatAnimData). The start frame is clamped to
  // 0..N - 1; a negative end frame means N - 1, and the end never passes
  // N - 1.
  void Play(const void* data, size_t size, float speed, float start_frame, float end_frame);
  void Advance(float dt);
  void KeepFrame();
  // Writes the shown frame into the model; out_alpha (optional) gets the
  // last opacity written, 1.0 when none.
  void Apply(float* out_alpha);
  bool IsFinished() const;
  // False without a model. With channel 1 stopped, every material of every
  // mesh takes the strength as its opacity.
  bool SetStrength(float strength);
  float GetStrength() const { return strength_; }

  // The owner may place a channel's frame directly.
  void SetFrame(int channel, float frame);
  float GetFrame(int channel) const { return channel == 0 || channel == 1 ? frame_[channel] : 0.0f; }
  float GetEndFrame(int channel) const { return channel == 0 || channel == 1 ? end_frame_[channel] : 0.0f; }
  float GetShownFrame(int channel) const {
    return channel == 0 || channel == 1 ? shown_frame_[channel] : 0.0f;
  }
  int GetState(int channel) const { return channel == 0 || channel == 1 ? state_[channel] : kStopped; }
  void SetState(int channel, int state) {
    if (channel == 0 || channel == 1) state_[channel] = state;
  }

 private:
  void Clear();

  // Both channels play one animation at one speed from one loop frame;
  // their frames, states and end frames may be set apart. The record is
  // embedded in every model instance, so it is kept small.
  int32_t state_[2];
  float frame_[2];
  float kept_frame_[2];
  float shown_frame_[2];
  float end_frame_[2];
  float speed_;
  float loop_frame_;
  CRmd* model_;
  const MatAnimData* anim_;
  float strength_;
};
static_assert(sizeof(CMatAnim) == 72);

// Program-wide shader parameters a model draw writes (the colour read-back,
// the texture vectors and the fog parameters are in shader_constants.h and
// game_shader.h): the first shininess value.
void SetMaterialShininess(float value);
