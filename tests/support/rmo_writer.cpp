/*
 * Turns a motion plan into the bytes of a motion block, together with a record of where each
 * section landed. BuildMotion works in two passes: it first fixes all offsets from the plan's
 * counts, then allocates one zeroed buffer and patches fields into it. The word helpers store
 * little-endian and do not grow the buffer, so the layout has to be complete before the first
 * write. CameraMotionPlan builds only a plan, which goes through BuildMotion like any other.
 */
#include "support/rmo_writer.h"

#include <cstring>

namespace qv::test {

namespace {

// Rounds up to a multiple of `to`: with 16, 0x3C gives 0x40 and 0x40 stays. `to` must not be 0.
size_t Align(size_t n, size_t to) { return (n + to - 1) / to * to; }

void PutF32(std::vector<uint8_t>* bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutMotionWord32(bytes, at, bits);
}

}  // namespace

// The buffer must already reach past at + 1; nothing here checks it.
void PutMotionWord16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<uint8_t>(value);
  (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutMotionWord32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetMotionWord16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t GetMotionWord32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down, so 78 56 34 12 reads as 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + i];
  return v;
}

MotionFile BuildMotion(const MotionPlan& plan) {
  MotionFile file;
  MotionLayout& l = file.layout;
  const size_t track_count = plan.tracks.size();
  const size_t key_size = plan.floatKeys ? 8 : 4;
  // Absent channels are counted too: ChannelRecord relies on a fixed nine records per track.
  l.channelCount = static_cast<uint32_t>(track_count * 9);
  for (const MotionTrackPlan& t : plan.tracks) {
    for (const auto& c : t.channels) l.keyCount += static_cast<uint32_t>(c.size());
  }
  const uint32_t take_count = 1 + plan.extraTakes;
  // Example: one take and one track with three compact keys puts takes at 0x40, channels at 0x50,
  // keys at 0xC0 and joint names at 0xD0, 0xE0 bytes in all without the optional sections.
  l.body = 0x10;
  l.takes = Align(l.body + 0x2C, 16);
  l.channels = Align(l.takes + 8 * size_t{take_count}, 16);
  l.keys = Align(l.channels + 12 * size_t{l.channelCount}, 16);
  l.jointNames = Align(l.keys + key_size * l.keyCount, 16);
  size_t end = l.jointNames + 4 * track_count;
  if (plan.bindTable) {
    l.bindTable = Align(end, 16);
    end = l.bindTable + 24 * track_count;
  }
  if (plan.lens) {
    l.lens = Align(end, 16);
    end = l.lens + 0x48;
  }
  std::vector<uint8_t>& b = file.bytes;
  // Zero fill gives the padding and each field not written below its value.
  b.assign(Align(end, 16), 0);

  for (size_t i = 0; i < 4 && i < plan.magic.size(); ++i) b[i] = static_cast<uint8_t>(plan.magic[i]);
  PutMotionWord32(&b, 0x04, static_cast<uint32_t>(l.body));
  PutMotionWord16(&b, 0x08, plan.floatKeys ? 1 : 0);
  PutMotionWord16(&b, 0x0A, static_cast<uint16_t>(l.lens));

  PutMotionWord32(&b, l.body + 0x00, take_count);
  PutMotionWord32(&b, l.body + 0x04, static_cast<uint32_t>(l.takes));
  PutMotionWord32(&b, l.body + 0x14, static_cast<uint32_t>(l.bindTable));
  PutMotionWord32(&b, l.body + 0x18, static_cast<uint32_t>(l.jointNames));
  PutMotionWord32(&b, l.body + 0x1C, l.channelCount);
  PutMotionWord32(&b, l.body + 0x20, static_cast<uint32_t>(l.channels));
  PutMotionWord32(&b, l.body + 0x28, static_cast<uint32_t>(l.keys));

  // Takes differ in nothing: one set of channels and keys is written, however many takes there
  // are.
  for (uint32_t take = 0; take < take_count; ++take) {
    const size_t at = l.takes + 8 * size_t{take};
    PutMotionWord16(&b, at, static_cast<uint16_t>(plan.frameCount));
    PutMotionWord16(&b, at + 2, static_cast<uint16_t>(track_count));
    PutMotionWord32(&b, at + 4, 0);
  }

  // Runs on across channels and tracks. A channel record holds the index of its first key, not a
  // byte offset: channels of 3 and 2 keys start at 0 and 3, and the next one with keys at 5.
  uint32_t key = 0;
  for (size_t t = 0; t < track_count; ++t) {
    const MotionTrackPlan& track = plan.tracks[t];
    for (int k = 0; k < 9; ++k) {
      const auto& keys = track.channels[k];
      const size_t record = l.ChannelRecord(static_cast<int>(t), k);
      PutMotionWord32(&b, record, keys.empty() ? 0 : key);
      PutMotionWord16(&b, record + 4, static_cast<uint16_t>(keys.size()));
      // Takes the last key's time as the channel's end, so a plan should list keys in rising time.
      PutMotionWord16(&b, record + 8, keys.empty() ? 0 : keys.back().time);
      for (const MotionKeyPlan& kp : keys) {
        const size_t at = l.keys + key_size * key++;
        PutMotionWord16(&b, at, kp.time);
        if (plan.floatKeys) {
          PutF32(&b, at + 4, kp.value);
        } else {
          // Drops the fraction towards zero (-1.5 is stored as -1, 0xFFFF); the value must fit in
          // an int16_t.
          PutMotionWord16(&b, at + 2, static_cast<uint16_t>(static_cast<int16_t>(kp.value)));
        }
      }
    }
    PutMotionWord32(&b, l.jointNames + 4 * t, track.name);
    if (plan.bindTable) {
      for (int i = 0; i < 3; ++i) PutF32(&b, l.bindTable + 24 * t + 4 + 4 * size_t(i), track.bindOffset[i]);
    }
  }
  if (plan.lens) {
    PutF32(&b, l.lens + 0x30, plan.lensValues.aspect);
    PutF32(&b, l.lens + 0x34, plan.lensValues.nearZ);
    PutF32(&b, l.lens + 0x38, plan.lensValues.farZ);
    PutF32(&b, l.lens + 0x3C, plan.lensValues.filmSizeInches);
    PutF32(&b, l.lens + 0x44, plan.lensValues.focalLength);
  }
  return file;
}

MotionPlan CameraMotionPlan(int16_t frame_count, const std::vector<CameraKey>& eye,
                            const std::vector<CameraKey>& target, float focal_length) {
  MotionPlan plan;
  plan.magic = "rcm0";
  plan.frameCount = frame_count;
  plan.floatKeys = true;
  plan.lens = true;
  plan.tracks.resize(3);
  const std::vector<CameraKey>* lists[2] = {&eye, &target};
  for (int t = 0; t < 2; ++t) {
    for (const CameraKey& k : *lists[t]) {
      plan.tracks[t].channels[0].push_back({k.time, k.x});
      plan.tracks[t].channels[1].push_back({k.time, k.y});
      plan.tracks[t].channels[2].push_back({k.time, k.z});
    }
  }
  // The argument reaches this key only; lensValues keeps its own focal length.
  plan.tracks[2].channels[2].push_back({0, focal_length});
  return plan;
}

}  // namespace qv::test
