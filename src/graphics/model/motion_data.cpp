/*
 * Reads key-frame blocks in place and supplies the quaternion arithmetic for playing them.
 * RelocateMotionBody checks the offsets and key ranges once, and the samplers then index without
 * checking again, so they must only be given a block it accepted. SampleMotionChannel keeps its
 * search position inside the block's channel records, so all users of one block share it. Times
 * must move forward between cursor resets for the samples to be right.
 */
#include "graphics/model/motion_data.h"

#include <cmath>
#include <cstring>

#include "graphics/scene_setters.h"

// Built from its bits so that the exact value does not depend on how a decimal constant is
// rounded. A raw value of 16384 comes out at about pi / 2.
float CompactRotationScale() {
  const uint32_t bits = 0x38C910A4u;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint16_t MotionU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

float MotionF32(const uint8_t* p) {
  const uint32_t bits = ReadLe32(p);
  float value;
  // Copying the bytes avoids reading an integer through a float pointer, which the language does
  // not allow.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void PutMotionU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int TruncMotionTime(float time) {
  // Not-a-number fails both range tests below, so it has to be caught before the cast.
  if (!(time == time)) return 0;
  if (time > 1.0e6f) return 1000000;
  if (time < -1.0e6f) return -1000000;
  return static_cast<int>(time);
}

// The track count is not checked here; a count above the block's trackCount would write outside
// take 0's channels.
void ResetMotionCursors(const MotionBlock& block, int tracks) {
  for (int t = 0; t < tracks; ++t) {
    for (int k = 0; k < kMotionChannelsPerTrack; ++k) SetChannelCursor(block.TrackChannel(t, k), 0);
  }
}

bool MotionRangeInside(const MotionBlock& block, uint64_t offset, uint64_t length) {
  // Subtracting instead of adding offset and length rules out wrap-around. With size 100, offset
  // 90 and length 20, the test is 20 <= 10, which fails.
  return offset <= block.size && length <= block.size - offset;
}

bool RelocateMotionBody(MotionBlock* out, uint8_t* data, size_t size) {
  if (out == nullptr || data == nullptr || size < kMotionHeaderBytes) return false;
  MotionBlock b;
  b.data = data;
  b.size = size;
  b.floatKeys = MotionU16(data + 0x08) != 0;
  b.keyBytes = b.floatKeys ? 8 : 4;

  const uint32_t body_offset = ReadLe32(data + 0x04);
  if (!MotionRangeInside(b, body_offset, kMotionBodyBytes)) return false;
  const uint8_t* body = data + body_offset;

  b.takeCount = ReadLe32(body + 0x00);
  const uint32_t takes = ReadLe32(body + 0x04);
  b.bindTableOffset = ReadLe32(body + 0x14);
  b.jointNamesOffset = ReadLe32(body + 0x18);
  b.channelCount = ReadLe32(body + 0x1C);
  const uint32_t channels = ReadLe32(body + 0x20);
  const uint32_t keys = ReadLe32(body + 0x28);

  // Only take 0 is played, but every take's channel index is resolved.
  if (b.takeCount == 0 || !MotionRangeInside(b, takes, uint64_t{b.takeCount} * kMotionTakeBytes)) {
    return false;
  }
  if (!MotionRangeInside(b, channels, uint64_t{b.channelCount} * kMotionChannelBytes)) return false;
  if (keys > size) return false;
  b.takes = data + takes;
  b.channels = data + channels;
  b.keys = data + keys;
  // Rounded down to whole keys: 30 bytes left hold 3 float keys.
  b.keyCapacity = (size - keys) / b.keyBytes;
  if (b.bindTableOffset != 0) {
    // Only the table's start is checked; whoever reads its records has to check their extent.
    if (b.bindTableOffset > size) return false;
    b.bindTable = data + b.bindTableOffset;
  }

  for (uint32_t t = 0; t < b.takeCount; ++t) {
    // An index equal to channelCount passes, which suits a take without tracks. For take 0 this
    // also keeps the subtraction further down from going below zero.
    if (ReadLe32(b.takes + size_t{t} * kMotionTakeBytes + 4) > b.channelCount) return false;
  }
  for (uint32_t c = 0; c < b.channelCount; ++c) {
    const uint8_t* channel = b.Channel(c);
    const uint64_t first = ReadLe32(channel);
    // SampleMotionChannel relies on this: every key index below a channel's count then lies inside
    // the block.
    if (first > b.keyCapacity || ChannelKeyCount(channel) > b.keyCapacity - first) return false;
  }

  // The counts are signed 16-bit, so a stored 0xFFFF reads as -1 and is refused below.
  b.frameCount = static_cast<int16_t>(MotionU16(b.takes + 0));
  b.trackCount = static_cast<int16_t>(MotionU16(b.takes + 2));
  b.firstChannel = ReadLe32(b.takes + 4);
  if (b.frameCount < 0 || b.trackCount < 0) return false;
  if (static_cast<uint64_t>(b.trackCount) * kMotionChannelsPerTrack > b.channelCount - b.firstChannel) {
    return false;
  }
  *out = b;
  return true;
}

namespace {

uint16_t KeyTime(const uint8_t* key) { return MotionU16(key); }

// Gives the raw value; scaling compact keys is left to the caller.
float KeyValue(const MotionBlock& block, const uint8_t* key) {
  if (block.floatKeys) return MotionF32(key + 4);
  return static_cast<float>(static_cast<int16_t>(MotionU16(key + 2)));
}

}  // namespace

// With keys at times 0, 5 and 10 and the cursor at 0, time 7 stops at the key for 10, leaves the
// cursor there and returns the key for 5. Asking for time 3 next would still return the key for 5,
// so a caller that goes back must reset the cursors first.
float SampleMotionChannel(const MotionBlock& block, uint8_t* channel, int time, float absent) {
  const uint16_t count = ChannelKeyCount(channel);
  if (count == 0) {
    SetChannelCursor(channel, 0);
    return absent;
  }
  const uint8_t* keys = block.keys + size_t{ReadLe32(channel)} * block.keyBytes;
  auto key = [&](uint32_t i) { return keys + size_t{i} * block.keyBytes; };
  if (time > ChannelLastTime(channel)) {
    SetChannelCursor(channel, static_cast<uint16_t>(count - 1));
    return KeyValue(block, key(count - 1u));
  }
  // The cursor lives in the data; one past the keys would read past them.
  uint32_t cursor = ChannelCursor(channel);
  if (cursor >= count) cursor = 0;
  // Starting with the key before the cursor lets a caller ask for one time unit less than last
  // time and still get the right key.
  uint32_t candidate = cursor > 0 ? cursor - 1 : 0;
  for (uint32_t k = cursor; k < count; ++k) {
    const int t = KeyTime(key(k));
    if (t == time) {
      SetChannelCursor(channel, static_cast<uint16_t>(k));
      return KeyValue(block, key(k));
    }
    if (t > time) {
      SetChannelCursor(channel, static_cast<uint16_t>(k));
      return KeyValue(block, key(candidate));
    }
    candidate = k;
  }
  // Every key lies before the time although lastTime says otherwise.
  SetChannelCursor(channel, static_cast<uint16_t>(count - 1));
  return KeyValue(block, key(candidate));
}

// Divides by four times a component chosen to be large, which keeps the divisor away from zero.
// The identity has trace 3, so s = 4 and w = 1; a half turn about x has trace -1, takes the second
// branch and gives x = 1, w = 0. The matrix must hold no scale.
Float4* QuatFromRotationMatrix(Float4* out, const Matrix44* m) {
  const float m00 = m->At(0, 0), m01 = m->At(0, 1), m02 = m->At(0, 2);
  const float m10 = m->At(1, 0), m11 = m->At(1, 1), m12 = m->At(1, 2);
  const float m20 = m->At(2, 0), m21 = m->At(2, 1), m22 = m->At(2, 2);
  const float trace = m00 + m11 + m22;
  Float4 q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    q = {(m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;  // 4x
    q = {0.25f * s, (m01 + m10) / s, (m20 + m02) / s, (m12 - m21) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;  // 4y
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m20 - m02) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;  // 4z
    q = {(m20 + m02) / s, (m12 + m21) / s, 0.25f * s, (m01 - m10) / s};
  }
  *out = q;
  return out;
}

Float4* NormaliseQuat(Float4* out, const Float4* q) {
  const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  // A zero quaternion is passed through unchanged, since dividing by its length would give
  // not-a-number.
  if (length > 0.0f) {
    *out = {q->x / length, q->y / length, q->z / length, q->w / length};
  } else {
    *out = *q;
  }
  return out;
}

Float4* SlerpQuat(Float4* out, const Float4* a, const Float4* b, float t) {
  float cosine = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  float sign = 1.0f;
  // q and -q are the same rotation, so flipping one input's sign gives the shorter way round.
  if (cosine < 0.0f) {
    cosine = -cosine;
    sign = -1.0f;
  }
  float wa = 1.0f - t;
  float wb = t;
  // For nearly equal inputs the sine goes to zero and rounding may lift the cosine above 1, where
  // acos fails; the linear weights avoid both.
  if (cosine < 0.99999f) {
    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  wb *= sign;
  *out = {wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w};
  return out;
}

namespace {

// a then b, as the matrices Ra x Rb of row vectors compose.
Float4 QuatThen(const Float4& a, const Float4& b) {
  return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
          b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

}  // namespace

Float4* QuatFromAngles(Float4* out, const Float4* angles) {
  // Rx x Ry x Rz from the half angles directly: the same rotation as the
  // matrix the angles make, without building it (this runs per joint and
  // frame).
  const float hx = angles->x * 0.5f, hy = angles->y * 0.5f, hz = angles->z * 0.5f;
  const Float4 qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  const Float4 qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  const Float4 qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  // The order matters: the turn about x comes first, then y, then z.
  const Float4 q = QuatThen(QuatThen(qx, qy), qz);
  return NormaliseQuat(out, &q);
}
