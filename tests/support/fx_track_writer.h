#pragma once
// Key-frame tracks as a relocated record holds them: 16-byte headers {u32
// key count, unused, 8-byte slot holding the keys' address} at offsets of
// one block, and the keys (20 bytes per one-component key, 52 per
// three-component key) written after the headers inside the same block;
// texture-layer pattern tables the same way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/effect_data_writer.h"

namespace qv::test {

struct EffectKey3 {
  uint32_t kind[3] = {1, 1, 1};
  float out_tangent[3] = {0.0f, 0.0f, 0.0f};
  float in_tangent[3] = {0.0f, 0.0f, 0.0f};
  float value[3] = {0.0f, 0.0f, 0.0f};
  float time = 0.0f;
};

// Three components that share the kind, tangents and time of `k`, with
// the values given.
inline EffectKey3 SameKey3(const EffectKey& k, float x, float y, float z) {
  EffectKey3 r;
  for (int c = 0; c < 3; ++c) {
    r.kind[c] = k.kind;
    r.out_tangent[c] = k.out_tangent;
    r.in_tangent[c] = k.in_tangent;
  }
  r.value[0] = x;
  r.value[1] = y;
  r.value[2] = z;
  r.time = k.time;
  return r;
}

// Three-component keys as a track's key block holds them (52 bytes each),
// for a record plan's blobs.
inline std::vector<uint8_t> Key3Bytes(const std::vector<EffectKey3>& keys) {
  std::vector<uint8_t> bytes(52 * keys.size(), 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    uint8_t* k = bytes.data() + 52 * i;
    for (int c = 0; c < 3; ++c) {
      std::memcpy(k + 4 * c, &keys[i].kind[c], 4);
      std::memcpy(k + 12 + 4 * c, &keys[i].out_tangent[c], 4);
      std::memcpy(k + 24 + 4 * c, &keys[i].in_tangent[c], 4);
      std::memcpy(k + 36 + 4 * c, &keys[i].value[c], 4);
    }
    std::memcpy(k + 48, &keys[i].time, 4);
  }
  return bytes;
}

class TrackBlock {
 public:
  // `head` bytes hold the headers; keys go after them. The block never
  // grows, so the addresses it hands out stay valid.
  explicit TrackBlock(uint32_t head = 256, uint32_t capacity = 8192)
      : bytes_(capacity, 0), head_(head), next_(head) {}

  const uint8_t* base() const { return bytes_.data(); }
  const void* track(uint32_t at) const { return bytes_.data() + at; }
  uint8_t* mutable_bytes() { return bytes_.data(); }

  void Add1(uint32_t at, const std::vector<EffectKey>& keys) {
    const uint32_t first = Take(20 * keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const uint32_t k = first + 20 * static_cast<uint32_t>(i);
      Put(k, keys[i].kind);
      Put(k + 4, keys[i].out_tangent);
      Put(k + 8, keys[i].in_tangent);
      Put(k + 12, keys[i].value);
      Put(k + 16, keys[i].time);
    }
    Header(at, static_cast<uint32_t>(keys.size()), first);
  }

  void Add3(uint32_t at, const std::vector<EffectKey3>& keys) {
    const uint32_t first = Take(52 * keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const uint32_t k = first + 52 * static_cast<uint32_t>(i);
      for (uint32_t c = 0; c < 3; ++c) {
        Put(k + 4 * c, keys[i].kind[c]);
        Put(k + 12 + 4 * c, keys[i].out_tangent[c]);
        Put(k + 24 + 4 * c, keys[i].in_tangent[c]);
        Put(k + 36 + 4 * c, keys[i].value[c]);
      }
      Put(k + 48, keys[i].time);
    }
    Header(at, static_cast<uint32_t>(keys.size()), first);
  }

  // A texture-layer pattern table header at `at` {u16 loop, i16 frame
  // count, i32 total ticks (the frames' sum unless given), slot}, its
  // 20-byte frames after the headers (a null slot when there are none).
  void AddPattern(uint32_t at, bool loop, const std::vector<EffectPatternFrame>& frames,
                  const int32_t* total = nullptr) {
    if (at + 16 > head_) std::abort();
    const uint32_t first = Take(20 * frames.size());
    uint32_t sum = 0;  // wraps like the 32-bit field it fills
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const uint32_t f = first + 20 * static_cast<uint32_t>(i);
      Put(f, frames[i].ticks);
      Put(f + 4, frames[i].u);
      Put(f + 8, frames[i].v);
      Put(f + 12, frames[i].width);
      Put(f + 16, frames[i].height);
      sum += static_cast<uint32_t>(frames[i].ticks);
    }
    Put(at, static_cast<uint16_t>(loop ? 1 : 0));
    Put(at + 2, static_cast<int16_t>(frames.size()));
    Put(at + 4, total != nullptr ? *total : static_cast<int32_t>(sum));
    const uint64_t address = frames.empty() ? 0 : reinterpret_cast<uintptr_t>(bytes_.data() + first);
    std::memcpy(bytes_.data() + at + 8, &address, 8);
  }

  // A header whose key slot is null whatever its count.
  void AddNullKeys(uint32_t at, uint32_t count) {
    if (at + 16 > head_) std::abort();
    Put(at, count);
    const uint64_t null_slot = 0;
    std::memcpy(bytes_.data() + at + 8, &null_slot, 8);
  }

 private:
  template <typename T>
  void Put(uint32_t at, T v) {
    std::memcpy(bytes_.data() + at, &v, sizeof v);
  }
  uint32_t Take(std::size_t n) {
    const uint32_t at = next_;
    next_ += static_cast<uint32_t>((n + 7) & ~std::size_t{7});
    if (next_ > bytes_.size()) std::abort();  // a fixture too big for its block
    return at;
  }
  void Header(uint32_t at, uint32_t count, uint32_t keys) {
    if (at + 16 > head_) std::abort();  // a header among the keys
    Put(at, count);
    const uint64_t address = reinterpret_cast<uintptr_t>(bytes_.data() + keys);
    std::memcpy(bytes_.data() + at + 8, &address, 8);
  }

  std::vector<uint8_t> bytes_;
  uint32_t head_;
  uint32_t next_;
};

}  // namespace qv::test
