#pragma once
// The screen blur: a short zoom blur. The screen is captured into a
// texture and drawn over itself several times, each copy scaled a little
// more about the screen centre, in a colour and with an alpha that falls
// to nothing over the blur's duration. The action stage makes and releases
// the texture, updates the one program-wide blur and draws it after the
// scene; attacks, characters, the field and the stage's end start it.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "system/vector_math.h"

class CBlur {
 public:
  CBlur() { Clear(); }
  virtual ~CBlur();
  CBlur(const CBlur&) = delete;
  CBlur& operator=(const CBlur&) = delete;

  // Zeroes the fields and makes the texture ("BlurTex", a 24-bit render
  // target of the screen size).
  void Init();
  void Release();
  // The copies' colour (w not used); null gives white. Answers the colour.
  const Float4* SetColour(const Float4* colour);
  // False, changing nothing, while a blur runs. The alpha falls by
  // alpha / duration per update; the copies swell by up to the amplitude
  // at half the duration; copies below 1 draw one; with recapture every
  // frame is copied anew.
  bool Start(float duration, float amplitude, float alpha, float base_scale, int copies, bool recapture);
  // A duration of 0 or less becomes 1.0.
  void SetDuration(float duration);
  void Stop() { active_ = 0; }
  // alpha falls by one step per update, whatever the frame time; the
  // elapsed time takes the frame time. Ends when alpha falls below 0.
  void Update(float frame_time);
  void Draw();

  bool IsActive() const { return active_ != 0; }
  bool IsCaptured() const { return captured_ != 0; }
  float GetAlpha() const { return alpha_; }
  float GetAlphaStep() const { return alpha_step_; }
  float GetDuration() const { return duration_; }
  float GetElapsed() const { return elapsed_; }
  int GetCopies() const { return copies_; }
  const Float4& GetColour() const { return colour_; }
  const CTexture& GetTexture() const { return texture_; }

 private:
  void Clear();

  uint8_t active_;
  uint8_t captured_;
  uint8_t recapture_;
  float alpha_;
  float alpha_step_;
  float base_scale_;
  float amplitude_;
  float duration_;
  float elapsed_;
  int copies_;
  CTexture texture_;
  Float4 colour_;
};

CBlur* GetBlur();
