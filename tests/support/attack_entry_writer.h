#pragma once
// Writes entries of a character's attack data (the projectile, projectile
// shape and second-stage entries): a zero-filled record of a fixed size
// with 32-bit values put at byte offsets. A value that would not fit the
// record is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

class AttackEntryWriter {
 public:
  explicit AttackEntryWriter(size_t size) : bytes_(size, 0) {}

  AttackEntryWriter& Int(size_t offset, int32_t value) { return Put(offset, &value); }
  AttackEntryWriter& Float(size_t offset, float value) { return Put(offset, &value); }

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  AttackEntryWriter& Put(size_t offset, const void* value) {
    if (offset > bytes_.size() || bytes_.size() - offset < 4) throw std::out_of_range("entry offset");
    std::memcpy(bytes_.data() + offset, value, 4);
    return *this;
  }

  std::vector<uint8_t> bytes_;
};
