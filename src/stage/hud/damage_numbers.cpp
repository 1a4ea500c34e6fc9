/*
 * Queues damage hits per character, bakes each into textured digit quads around the character's
 * projected screen point, and animates them until they fade. Request reserves a slot in slots_ and
 * fills requests_; Update empties that queue through Spawn, then ages the live slots with the
 * values Evaluate reads from the key tracks. Draw changes no popup and places the baked quads with
 * one world matrix per popup. Bind has to come before the first spawn, because the texture's size
 * goes into the quads' coordinates.
 */
#include "stage/hud/damage_numbers.h"

#include <algorithm>

#include "graphics/device/project_to_screen.h"
#include "graphics/draw/primitive.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/texture/texture.h"
#include "system/random.h"

namespace ActUiCtrl {

// Indexed by digit value. The cell for 1 is 20 texels wide instead of 32, so Spawn advances by
// each cell's own width rather than by a fixed pitch.
const CDamageNumbers::Cell CDamageNumbers::kDigitCells[10] = {
    {0, 0, 32, 32},   {38, 0, 20, 32},  {64, 0, 32, 32},  {96, 0, 32, 32},  {128, 0, 32, 32},
    {160, 0, 32, 32}, {192, 0, 32, 32}, {224, 0, 32, 32}, {256, 0, 32, 32}, {288, 0, 32, 32},
};

namespace {

struct Key1 {
  float time, value;
};
struct Key2 {
  float time, x, y;
};
// Offsets in pixels: still until 12.5, then up by 25 until time 20, since screen y grows
// downwards.
constexpr Key2 kOffsetKeys[] = {{0.0f, 0.0f, 0.0f}, {12.5f, 0.0f, 0.0f}, {20.0f, 0.0f, -25.0f}};
constexpr Key2 kScaleKeys[] = {{0.0f, 1.0f, 1.8f},  {1.0f, 0.93f, 1.4f}, {2.0f, 0.9f, 1.2f},
                               {4.0f, 0.88f, 1.0f}, {6.0f, 0.86f, 0.9f}, {10.0f, 0.85f, 0.85f}};
constexpr Key1 kAlphaKeys[] = {{0.0f, 1.0f}, {5.0f, 1.0f}, {15.0f, 1.0f}, {20.0f, 0.0f}};

// The last key at or before the time (the first one before any), and the
// blend towards the next; t 0 at the last key.
template <typename K, int N>
int FindKey(const K (&keys)[N], float time, float* t) {
  int k = 0;
  while (k + 1 < N && keys[k + 1].time <= time) ++k;
  *t = 0.0f;
  // At time 3 on the scale track, k is the key at 2 and t is (3 - 2) / (4 - 2) = 0.5. The max
  // holds t at 0 for a time before the first key.
  if (k + 1 < N) *t = std::max(0.0f, (time - keys[k].time) / (keys[k + 1].time - keys[k].time));
  return k;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

void CDamageNumbers::Init() {
  for (int i = 0; i < kSlots; ++i) ClearSlot(i);
  for (QueuedRequest& r : requests_) r = {};
  request_count_ = 0;
  texture_ = nullptr;
  reset_ = 0;
}

void CDamageNumbers::Bind(CTexture* digits) { texture_ = digits; }

void CDamageNumbers::ClearSlot(int i) { slots_[i] = {}; }

int CDamageNumbers::Request(const Float4& position, int number, int style, const CCharacter* owner) {
  if (request_count_ >= kRequests) return -1;
  for (int k = 0; k < request_count_; ++k) {
    QueuedRequest& queued = requests_[k];
    // A second hit before the next Update overwrites the queued one and keeps its slot, so the
    // newest number replaces the older one and is not added to it.
    if (queued.owner != owner) continue;
    queued.number = number;
    queued.style = static_cast<uint8_t>(style & 0xFF);
    queued.position = position;
    return 0;
  }
  int slot = FindPopup(owner);
  if (slot < 0) {
    for (int i = 0; i < kSlots && slot < 0; ++i) {
      if (slots_[i].active == 0) slot = i;
    }
  }
  if (slot < 0) return -1;
  requests_[request_count_++] = {slot, position, number, static_cast<uint8_t>(style & 0xFF), owner};
  // Marking the slot now keeps the next character's request from picking it too. A freshly taken
  // slot still has digits 0, so Draw skips it until Spawn fills it.
  slots_[slot].active = 1;
  return 0;
}

int CDamageNumbers::FindPopup(const CCharacter* owner) const {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].active != 0 && slots_[i].owner == owner) return i;
  }
  return -1;
}

int CDamageNumbers::CountActive() const {
  int n = 0;
  for (const Popup& p : slots_) n += p.active != 0 ? 1 : 0;
  return n;
}

CDamageNumbers::TrackValues CDamageNumbers::Evaluate(float time) {
  TrackValues v{};
  float t = 0.0f;
  int k = FindKey(kOffsetKeys, time, &t);
  bool ended = k + 1 == static_cast<int>(std::size(kOffsetKeys));
  const Key2& o = kOffsetKeys[k];
  const Key2& on = kOffsetKeys[ended ? k : k + 1];
  v.offset_x = Lerp(o.x, on.x, t);
  v.offset_y = Lerp(o.y, on.y, t);

  k = FindKey(kScaleKeys, time, &t);
  const bool scale_ended = k + 1 == static_cast<int>(std::size(kScaleKeys));
  const Key2& s = kScaleKeys[k];
  const Key2& sn = kScaleKeys[scale_ended ? k : k + 1];
  v.scale_x = Lerp(s.x, sn.x, t);
  v.scale_y = Lerp(s.y, sn.y, t);

  k = FindKey(kAlphaKeys, time, &t);
  const bool alpha_ended = k + 1 == static_cast<int>(std::size(kAlphaKeys));
  v.alpha = Lerp(kAlphaKeys[k].value, kAlphaKeys[alpha_ended ? k : k + 1].value, t);
  // The scale track ends at 10, the offset and alpha tracks at 20, so a popup ends when its time
  // reaches 20.
  v.ended = ended && scale_ended && alpha_ended;
  return v;
}

void CDamageNumbers::Spawn(const QueuedRequest& request, const Matrix44& view, const Matrix44& projection,
                           int width, int height) {
  Popup& p = slots_[request.slot];
  p.active = 1;
  p.style = request.style;
  p.owner = request.owner;
  // A negative number would give negative digits and glyphs outside the
  // cell table.
  p.number = std::clamp(request.number, 0, kMaxNumber);

  int digits[kMaxDigits];
  int count = 0;
  // 305 skips its two leading zeros and then stores 3, 0 and 5, because a zero is kept once a
  // digit has been stored. The number 0 stores nothing.
  for (int d = 10000; d >= 1; d /= 10) {
    const int digit = p.number / d % 10;
    if (count == 0 && digit == 0) continue;
    digits[count++] = digit;
  }
  p.digits = static_cast<uint8_t>(count);

  Matrix44 world;
  SetTranslationMatrix(&world, request.position.x, request.position.y, request.position.z);
  Float4 at{};
  ProjectToScreen(&at, &world, &view, &projection);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Written as a negated range test so that a NaN coordinate is rejected as well. Clearing the
  // slot also removes an older popup of the same owner.
  if (!(at.x > 0.0f && at.x <= w && at.y > 0.0f && at.y <= h && at.z > 0.0f && at.z < 1.0f)) {
    ClearSlot(request.slot);
    return;
  }
  CGameRandom* random = GetGameRandom();
  p.screen_x = at.x + random->RangeFloat(-kSpread, kSpread);
  p.screen_y = at.y + random->RangeFloat(-kSpread, kSpread);
  p.scale_x = p.scale_y = 1.0f;
  p.offset_x = p.offset_y = 0.0f;
  p.time = 0.0f;
  p.alpha = 1.0f;

  int total = 0;
  for (int i = 0; i < count; ++i) total += kDigitCells[digits[i]].width;
  const int tw = texture_ != nullptr ? texture_->GetWidth(0) : 0;
  const int th = texture_ != nullptr ? texture_->GetHeight(0) : 0;
  const float tu = tw > 0 ? 1.0f / static_cast<float>(tw) : 0.0f;
  const float tv = th > 0 ? 1.0f / static_cast<float>(th) : 0.0f;
  const float sx = kCellScale / w, sy = kCellScale / h;
  // Centres the number on its point: 10 is 20 + 32 = 52 texels wide, so x starts at -26.
  float x = -0.5f * static_cast<float>(total);
  for (int i = 0; i < count; ++i) {
    const Cell& c = kDigitCells[digits[i]];
    const float x0 = x * sx, x1 = (x + static_cast<float>(c.width)) * sx;
    const float top = 0.5f * kCellHeight * sy, bottom = -top;
    const int row = c.y + (p.style == 1 ? kStyleRow : 0);
    const float u0 = static_cast<float>(c.x) * tu, u1 = static_cast<float>(c.x + c.width) * tu;
    const float v0 = static_cast<float>(row) * tv, v1 = static_cast<float>(row + c.height) * tv;
    p.quads[i][0] = {x0, top, 0.0f, u0, v0, 1.0f, 1.0f, 1.0f, 1.0f};
    p.quads[i][1] = {x1, top, 0.0f, u1, v0, 1.0f, 1.0f, 1.0f, 1.0f};
    p.quads[i][2] = {x0, bottom, 0.0f, u0, v1, 1.0f, 1.0f, 1.0f, 1.0f};
    p.quads[i][3] = {x1, bottom, 0.0f, u1, v1, 1.0f, 1.0f, 1.0f, 1.0f};
    x += static_cast<float>(c.width);
  }
}

void CDamageNumbers::Update(float step, const Matrix44& view, const Matrix44& projection, int width,
                            int height) {
  if (reset_ != 0) {
    for (int i = 0; i < kSlots; ++i) ClearSlot(i);
    request_count_ = 0;
    reset_ = 0;
    return;
  }
  // Spawning comes before the stepping loop, so a new popup is already one step old when it is
  // first drawn, and its scale of 1 has been replaced by the track's.
  for (int k = 0; k < request_count_; ++k) Spawn(requests_[k], view, projection, width, height);
  request_count_ = 0;
  for (int i = 0; i < kSlots; ++i) {
    Popup& p = slots_[i];
    if (p.active == 0) continue;
    p.time += step;
    const TrackValues v = Evaluate(p.time);
    p.offset_x = v.offset_x;
    p.offset_y = v.offset_y;
    p.scale_x = v.scale_x;
    p.scale_y = v.scale_y;
    p.alpha = v.alpha;
    if (v.ended) ClearSlot(i);
  }
}

void CDamageNumbers::Draw(int width, int height) const {
  // Without the digit texture the quads would show whatever is bound.
  if (texture_ == nullptr) return;
  SetAlphaTestEnable(false);
  SetPrimitiveVertexType(kPrimitiveTextured);
  SetPrimitiveMode(kPrimitiveStrip);
  SetCullMode(0);
  SetZFunc(kZFuncAlways);
  SetZWrite(false);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  SetPrimitiveViewMatrix(&identity);
  SetPrimitiveProjMatrix(&identity);
  BindTexture(texture_, 0, 0);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float half_w = 0.5f * w, half_h = 0.5f * h;
  for (const Popup& p : slots_) {
    if (p.active == 0 || p.digits == 0) continue;
    const float px = p.screen_x + p.offset_x, py = p.screen_y + p.offset_y;
    Matrix44 world;
    SetIdentityMatrix(&world);
    // Spawn divided the quads by the screen width, and w / 960 cancels that: at scale 1 a 32-texel
    // digit spans 32 * 0.925 / 960 in clip space at any resolution.
    world.r[0].x = p.scale_x * w / 960.0f;
    world.r[1].y = p.scale_y * h / 544.0f;
    // Pixels to clip space: on a 960-wide screen a px of 720 gives (720 - 480) / 480 = 0.5. y is
    // negated because pixels count downwards and clip space upwards.
    world.r[3].x = (px - half_w) / half_w;
    world.r[3].y = -(py - half_h) / half_h;
    SetPrimitiveWorldMatrix(&world);
    const Float4 colour{1.0f, 1.0f, 1.0f, p.alpha};
    SetModelColour(&colour);
    for (int i = 0; i < p.digits && i < kMaxDigits; ++i) DrawPrimitives(p.quads[i], 4);
  }
  // Puts the model colour back, so that later draws do not take on the last popup's alpha.
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  SetModelColour(&white);
  ForgetDepthStencilCache();
}

}  // namespace ActUiCtrl
