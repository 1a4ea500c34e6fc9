#pragma once
// FacialController: the eye and mouth expressions of a character's head.
// The head model's materials "RIM0_eye" and "RIM0_mouth" each show one
// texture of the head's texture object; the controller picks which. It
// holds the patterns of a "FACIAL" package entry (eye patterns, mouth
// patterns, and numbered entries pairing one of each), takes a selection
// over at the next Apply, blinks on a random timer in Update and writes the
// two texture numbers into the head model in ApplyToModel.
//
// Per frame: Update in the character's step, Apply in its post-update,
// ApplyToModel when the head is drawn. A plain object owned by whoever owns
// the character and lent to it; every user tolerates a character without
// one. Runs on the stage's update thread (ApplyToModel in the draw, which
// only the drawing thread touches); no locks.
#include <cstddef>
#include <cstdint>

class CTexture;
class ModelInstance;

struct FacialPattern {
  int8_t frameCount;  // 1..3
  int8_t frames[3];   // texture numbers; frame 0 the resting look
};
static_assert(sizeof(FacialPattern) == 4);

struct FacialEntry {
  int32_t id;
  int8_t eyePattern;
  int8_t mouthPattern;
};

class FacialController {
 public:
  static constexpr int kTableSize = 32;
  static constexpr size_t kHeadBytes = 16;
  static constexpr size_t kEntryBytes = 8;

  // No entries, no selection, the animation at rest; the tables and the
  // entry in force are kept.
  void Clear();
  // Fills the tables from a "FACIAL" entry (null: stays unloaded). Frame
  // numbers outside 0..count-1 of the head texture object (0 without one)
  // become 0. Counts outside 0..32, data shorter than the counts say, or an
  // entry naming a pattern not loaded: refused, false, left cleared.
  bool Load(const uint8_t* data, size_t size, const CTexture* head_textures);
  bool IsLoaded() const { return entryCount > 0; }
  // The first entry of that id becomes pending; none keeps the pending one.
  // The blink permission is taken in both cases.
  void SelectById(int32_t id, bool blink);
  // An index outside the entries selects entry 0.
  void SelectByIndex(int index, bool blink);
  void SetMouthOverride() { pendingSpeaking = 1; }
  void ClearMouthOverride() { pendingSpeaking = 0; }
  void Apply();
  void Update();
  // Texture overrides of binding 0 of "RIM0_eye" and "RIM0_mouth" from the
  // texture object the head instance draws with.
  void ApplyToModel(ModelInstance* head) const;

  FacialPattern eyePatterns[kTableSize] = {};
  FacialPattern mouthPatterns[kTableSize] = {};
  FacialEntry entries[kTableSize] = {};
  int32_t entryCount = 0;
  const FacialEntry* pendingEntry = nullptr;
  uint8_t pendingBlink = 0;
  uint8_t pendingSpeaking = 0;
  float blinkWait = 0.0f;
  float blinkProgress = 0.0f;
  int16_t eyeFrame = 0;
  uint8_t blinkEnabled = 0;
  uint8_t blinkWaiting = 0;
  int16_t mouthFrame = 0;
  uint8_t speaking = 0;
  const FacialEntry* currentEntry = entries;
  int32_t eyeValue = 0;
  int32_t mouthValue = 0;

 private:
  void ResetAnimation();
  void ComputeValues();
};
