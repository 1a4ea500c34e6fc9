/*
 * Chooses which eye texture and which mouth texture a head shows, from loaded patterns and the
 * entries that pair them. Selections only set pending fields; Apply takes them over and turns the
 * frame numbers left by Update into texture numbers, which ApplyToModel writes to the head. A new
 * selection or blink frame therefore shows only after the next Apply. Nothing is applied until
 * Load has accepted at least one entry.
 */
#include "chara/facial_controller.h"

#include <cstring>

#include "cast/model_instance.h"
#include "graphics/texture/texture.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

// Open, closed, closed, half, open over the first five units of a blink.
constexpr int16_t kBlinkSequence[5] = {0, 2, 2, 1, 0};

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool CountFits(int32_t n) { return n >= 0 && n <= FacialController::kTableSize; }

void CopyPatterns(FacialPattern* out, const uint8_t* in, int32_t count, int max_frame) {
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(&out[i], in + 4 * i, sizeof(FacialPattern));
    // A negative number would select no texture at all: the rest look too.
    for (int8_t& f : out[i].frames) {
      if (f > max_frame || f < 0) f = 0;
    }
  }
}

}  // namespace

void FacialController::Clear() {
  entryCount = 0;
  pendingEntry = nullptr;
  pendingBlink = pendingSpeaking = 0;
  blinkWait = blinkProgress = 0.0f;
  eyeFrame = 0;
  blinkEnabled = blinkWaiting = 0;
  mouthFrame = 0;
  speaking = 0;
}

bool FacialController::Load(const uint8_t* data, size_t size, const CTexture* head_textures) {
  Clear();
  if (data == nullptr) return false;
  if (size < kHeadBytes) return false;
  const int32_t e = ReadInt32(data);
  const int32_t m = ReadInt32(data + 4);
  const int32_t n = ReadInt32(data + 8);
  if (!CountFits(e) || !CountFits(m) || !CountFits(n)) return false;
  // The layout is a 16-byte head, 4-byte eye then mouth patterns, then 8-byte entries: with e = 3,
  // m = 2 and n = 4 the entries start at byte 36 and 68 bytes are needed. The counts are at most
  // 32 here, so the sum cannot overflow.
  const size_t need = kHeadBytes + 4 * static_cast<size_t>(e + m) + kEntryBytes * static_cast<size_t>(n);
  if (size < need) return false;
  const uint8_t* entry_bytes = data + kHeadBytes + 4 * static_cast<size_t>(e + m);
  // All entries are checked before anything is copied, so a refused load leaves the old tables as
  // they were and resets only what Clear resets.
  for (int32_t i = 0; i < n; ++i) {
    const auto eye = static_cast<int8_t>(entry_bytes[kEntryBytes * i + 4]);
    const auto mouth = static_cast<int8_t>(entry_bytes[kEntryBytes * i + 5]);
    // An entry must name loaded patterns: Apply reads them unchecked.
    if (eye < 0 || eye >= e || mouth < 0 || mouth >= m) return false;
  }
  const int count = head_textures != nullptr ? head_textures->GetCount() : 0;
  const int max_frame = count > 0 ? count - 1 : 0;
  CopyPatterns(eyePatterns, data + kHeadBytes, e, max_frame);
  CopyPatterns(mouthPatterns, data + kHeadBytes + 4 * static_cast<size_t>(e), m, max_frame);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* p = entry_bytes + kEntryBytes * i;
    entries[i].id = ReadInt32(p);
    entries[i].eyePattern = static_cast<int8_t>(p[4]);
    entries[i].mouthPattern = static_cast<int8_t>(p[5]);
  }
  entryCount = n;
  currentEntry = entries;
  ResetAnimation();
  ComputeValues();
  return true;
}

void FacialController::SelectById(int32_t id, bool blink) {
  for (int32_t i = 0; i < entryCount; ++i) {
    if (entries[i].id == id) {
      pendingEntry = &entries[i];
      break;
    }
  }
  pendingBlink = blink ? 1 : 0;
}

void FacialController::SelectByIndex(int index, bool blink) {
  if (index < 0 || index >= entryCount) index = 0;
  pendingEntry = &entries[index];
  pendingBlink = blink ? 1 : 0;
}

// Leaves blinkWait alone: with blinkWaiting 0 the next permitted blink begins at once, and a new
// wait is drawn when it ends.
void FacialController::ResetAnimation() {
  eyeFrame = 0;
  blinkWaiting = 0;
  blinkProgress = 0.0f;
  mouthFrame = 0;
}

void FacialController::ComputeValues() {
  const FacialEntry& entry = currentEntry != nullptr ? *currentEntry : entries[0];
  const FacialPattern& eye = eyePatterns[entry.eyePattern];
  const FacialPattern& mouth = mouthPatterns[entry.mouthPattern];
  eyeValue = eye.frames[eyeFrame >= 0 && eyeFrame < 3 ? eyeFrame : 0];
  mouthValue = mouth.frames[mouthFrame >= 0 && mouthFrame < 3 ? mouthFrame : 0];
}

void FacialController::Apply() {
  if (!IsLoaded()) return;
  // Selecting the entry already in force also comes through here and restarts its blink.
  if (pendingEntry != nullptr) {
    currentEntry = pendingEntry;
    ResetAnimation();
    pendingEntry = nullptr;
  }
  blinkEnabled = pendingBlink;
  speaking = pendingSpeaking;
  ComputeValues();
}

void FacialController::Update() {
  const float dt = GetScaledFrameTime();
  const FacialEntry& entry = currentEntry != nullptr ? *currentEntry : entries[0];
  // blinkProgress is not reset here, so a blink cut off by losing permission goes on from the same
  // point when permission returns.
  if (blinkEnabled == 0 || eyePatterns[entry.eyePattern].frameCount <= 1) {
    eyeFrame = 0;
  } else if (blinkWaiting != 0) {
    eyeFrame = 0;
    blinkWait -= dt;
    if (blinkWait < 0.0f) {
      blinkWaiting = 0;
      blinkProgress = 0.0f;
    }
  } else {
    const int i = static_cast<int>(blinkProgress);
    // With dt 1, progress 0, 1, 2, 3, 4 shows frames 0, 2, 2, 1, 0; the last step makes it 5, past
    // 4, and a wait of 90 to 180 units starts.
    eyeFrame = i >= 0 && i <= 4 ? kBlinkSequence[i] : 0;
    blinkProgress += dt;
    if (blinkProgress > 4.0f) {
      blinkWaiting = 1;
      blinkWait = RandomRangeFloat(90.0f, 180.0f);
    }
  }
  // No mouth animation beyond the resting frame.
  mouthFrame = 0;
}

void FacialController::ApplyToModel(ModelInstance* head) const {
  if (!IsLoaded() || head == nullptr) return;
  CTexture* textures = head->GetTextureSet();
  head->SetMaterialTexture("RIM0_eye", 0, textures, eyeValue);
  head->SetMaterialTexture("RIM0_mouth", 0, textures, mouthValue);
}
