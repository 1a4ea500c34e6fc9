#pragma once
// Damage numbers: a number pops up over a character that takes damage,
// bounces in with a squash and stretch, holds, rises and fades.
//
// Requests arrive from the characters' damage handling during the frame's
// update; the next Update turns each into a popup in its slot (projected
// with the game camera the display took at its last draw), and every live
// popup follows three fixed key tracks for 20 time units. A character has
// at most one popup: a new hit restarts it with the newer number.
//
// Everything lives in fixed arrays; nothing is allocated while the stage
// runs. Request and Update run on MainThread, Draw on DispThread, never at
// once for the same frame.
#include <cstdint>

#include "system/vector_math.h"

class CCharacter;
class CTexture;

namespace ActUiCtrl {

class CDamageNumbers {
 public:
  static constexpr int kSlots = 100;
  static constexpr int kRequests = 100;
  static constexpr int kMaxDigits = 5;
  static constexpr int kMaxNumber = 99999;
  static constexpr float kLifetime = 20.0f;
  // The random spread of a popup around its projected point, in pixels.
  static constexpr float kSpread = 25.0f;
  static constexpr int kCellHeight = 32;
  // The second style's glyph row lies this many texels lower.
  static constexpr int kStyleRow = 64;
  // Corner coordinates are texels times this over the screen size.
  static constexpr float kCellScale = 0.925f;

  // One glyph cell of the digit texture, in texels.
  struct Cell {
    int x, y, width, height;
  };
  static const Cell kDigitCells[10];

  // A vertex as the primitive drawer's type 0 takes it.
  struct Vertex {
    float x, y, z, u, v, r, g, b, a;
  };
  struct Popup {
    int32_t number;
    uint8_t digits;  // 0..5; 0 for the number 0, which shows nothing
    uint8_t active;
    uint8_t spare;
    uint8_t style;
    float screen_x, screen_y;  // pixels
    float scale_x, scale_y;
    float offset_x, offset_y;  // pixels
    float time;                // time units
    float alpha;
    const CCharacter* owner;
    Vertex quads[kMaxDigits][4];  // one quad per digit, as a strip
  };
  struct QueuedRequest {
    int slot;
    Float4 position;
    int32_t number;
    uint8_t style;
    const CCharacter* owner;
  };
  // The three tracks at a time.
  struct TrackValues {
    float offset_x, offset_y;
    float scale_x, scale_y;
    float alpha;
    bool ended;  // every track is past its last key
  };

  // Every slot and request cleared, no texture, no reset pending.
  void Init();
  void Bind(CTexture* digits);
  CTexture* GetTexture() const { return texture_; }

  // 0 when accepted, -1 when dropped (the frame's 100 requests are taken,
  // or no slot is free and the character has none).
  int Request(const Float4& position, int number, int style, const CCharacter* owner);
  // The next Update clears every popup and request instead of stepping.
  void Clear() { reset_ = 1; }

  // Spawns the queued requests through the view and projection onto the
  // screen of width x height pixels, then steps the live popups by step.
  void Update(float step, const Matrix44& view, const Matrix44& projection, int width, int height);
  // The live popups with the primitive drawer on a screen of width x
  // height pixels, with identity view and projection.
  void Draw(int width, int height) const;

  static TrackValues Evaluate(float time);

  const Popup& GetPopup(int i) const { return slots_[i]; }
  int GetRequestCount() const { return request_count_; }
  const QueuedRequest& GetRequest(int i) const { return requests_[i]; }
  int CountActive() const;
  // The slot that holds the character's popup, -1 for none.
  int FindPopup(const CCharacter* owner) const;

 private:
  void ClearSlot(int i);
  void Spawn(const QueuedRequest& request, const Matrix44& view, const Matrix44& projection, int width,
             int height);

  QueuedRequest requests_[kRequests] = {};
  int request_count_ = 0;
  Popup slots_[kSlots] = {};
  CTexture* texture_ = nullptr;
  uint8_t reset_ = 0;
};

}  // namespace ActUiCtrl
