#pragma once
// The key-frame container shared by motions (CRmo) and camera motions
// (CRcm): a little-endian block of a header, a body, takes, channels and
// keys, whose offsets count from the block's first byte.
//
// Block layout:
//   header  +0x00 magic "rmo0" (motions only)  +0x04 bodyOffset
//           +0x08 keyFormat (u16: 0 compact keys of 4 bytes, else float keys
//           of 8 bytes)  +0x0A builtMarker (motion) or lensOffset (camera)
//   body    +0x00 takeCount  +0x04 takes  +0x08 extraCount  +0x0C extra
//           +0x14 bindTable (0 = none)  +0x18 jointNames  +0x1C channelCount
//           +0x20 channels  +0x28 keys
//   take    8 bytes: frameCount (s16), trackCount (s16), first channel (u32)
//   channel 12 bytes: first key index (u32), keyCount (u16), cursor (u16),
//           lastTime (u16), unused (u16)
//   key     compact: time (u16), value (s16); float: time (u16), 2 unused
//           bytes, value (f32)
// A take's tracks follow each other from its first channel, nine channels
// per track: groups translation, rotation, scale of x, y, z each.
//
// The block is read where it lies and is not rewritten into pointers: the
// offsets are resolved once into a MotionBlock, each checked against the
// block's size. The only words written into the block are the channels'
// search cursors and the header's word at 0x0A.
#include <cstddef>
#include <cstdint>

#include "platform/core/byte_read.h"
#include "system/vector_math.h"

inline constexpr size_t kMotionHeaderBytes = 0x0C;
inline constexpr size_t kMotionBodyBytes = 0x2C;
inline constexpr size_t kMotionTakeBytes = 8;
inline constexpr size_t kMotionChannelBytes = 12;
inline constexpr size_t kMotionBindRecordBytes = 24;
inline constexpr int kMotionChannelsPerTrack = 9;

// Raw key values times these give translation, radians and scale.
inline constexpr float kCompactTranslationScale = 0.1f;
float CompactRotationScale();  // the float with bits 0x38C910A4, about pi / 32768
inline constexpr float kCompactScaleScale = 0.01f;

// The resolved view of one block. Pointers point into the block.
struct MotionBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool floatKeys = false;
  size_t keyBytes = 4;  // 4 compact, 8 float
  uint32_t takeCount = 0;
  const uint8_t* takes = nullptr;
  uint32_t channelCount = 0;
  uint8_t* channels = nullptr;
  uint8_t* keys = nullptr;
  size_t keyCapacity = 0;              // whole keys between the key data and the block's end
  const uint8_t* bindTable = nullptr;  // null when the body has none (not checked here)
  uint32_t bindTableOffset = 0;
  uint32_t jointNamesOffset = 0;
  // Take 0.
  int frameCount = 0;
  int trackCount = 0;
  uint32_t firstChannel = 0;

  // Channel c of the block (c < channelCount).
  uint8_t* Channel(uint32_t c) const { return channels + size_t{c} * kMotionChannelBytes; }
  // Channel k (0..8) of track t of take 0 (t < trackCount).
  uint8_t* TrackChannel(int t, int k) const {
    return Channel(firstChannel + static_cast<uint32_t>(t) * kMotionChannelsPerTrack +
                   static_cast<uint32_t>(k));
  }
};

// Resolves the body of a block of size bytes, checking every offset, count
// and index it resolves against the block: the body, all takes and their
// first-channel indices, all channels and their key ranges, and that take 0
// exists with non-negative frame and track counts whose channels lie inside
// the channel table. False, with out untouched, on any fault. Nothing in the
// block is changed.
bool RelocateMotionBody(MotionBlock* out, uint8_t* data, size_t size);
// True when bytes [offset, offset + length) lie inside the block.
bool MotionRangeInside(const MotionBlock& block, uint64_t offset, uint64_t length);

// Little-endian reads and writes at any alignment.
uint16_t MotionU16(const uint8_t* p);
float MotionF32(const uint8_t* p);
void PutMotionU16(uint8_t* p, uint16_t v);

// A frame or time as a whole number (toward zero), safe for any float:
// not-a-number gives 0 and huge values stop at +-1000000, so callers can
// clamp the result to their frame range.
int TruncMotionTime(float time);

// Fields of a channel record.
inline uint16_t ChannelKeyCount(const uint8_t* channel) { return MotionU16(channel + 4); }
inline uint16_t ChannelCursor(const uint8_t* channel) { return MotionU16(channel + 6); }
inline uint16_t ChannelLastTime(const uint8_t* channel) { return MotionU16(channel + 8); }
inline void SetChannelCursor(uint8_t* channel, uint16_t cursor) { PutMotionU16(channel + 6, cursor); }
// Zeroes the search cursors of every channel of take 0's first tracks
// (tracks <= trackCount).
void ResetMotionCursors(const MotionBlock& block, int tracks);

// The raw value of a channel at an integer time, keys taken as steps:
// an absent channel (no keys) gives absent and cursor 0; a time after the
// channel's lastTime gives the last key and leaves the cursor on it;
// otherwise the search runs forward from the cursor with the key before it
// as candidate: a key at exactly this time gives its value, the first key
// after it gives the candidate's, and the cursor stays on the key found.
// A time before the first key gives the first key.
float SampleMotionChannel(const MotionBlock& block, uint8_t* channel, int time, float absent);

// Quaternions (x, y, z, w) matching MatrixFromQuat.
Float4* QuatFromRotationMatrix(Float4* out, const Matrix44* m);
Float4* NormaliseQuat(Float4* out, const Float4* q);
// Takes the shorter arc; linear when the cosine of the angle is 0.99999 or
// more.
Float4* SlerpQuat(Float4* out, const Float4* a, const Float4* b, float t);
// The rotation matrix of Euler angles (Rx x Ry x Rz) turned into its
// normalised quaternion.
Float4* QuatFromAngles(Float4* out, const Float4* angles);
