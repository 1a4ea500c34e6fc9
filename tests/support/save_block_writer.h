#pragma once
// System and game save blocks (32768 bytes each) and "GAMESTATUS" tables
// made from scratch: every field is written at its documented byte offset,
// so the tests do not lean on the engine's own structures.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

constexpr size_t kBlockBytes = 32768;

// Documented offsets of the blocks' fields.
namespace system_block {
constexpr size_t kVersion = 0, kSettings = 4, kMessageRead = 440, kFlagBank2 = 5440, kTutorials = 13120,
                 kPackCount = 13136, kPacks = 13140;
}  // namespace system_block
namespace game_block {
constexpr size_t kVersion = 0, kPlayTime = 4, kCharacters = 8, kChampionBits = 1088, kPairs = 1092,
                 kMedals = 1272, kPendingCount = 7192, kPending = 7196, kFlagBank1 = 7996;
constexpr size_t kRecordBytes = 108, kBestFloor = 92, kStoryA = 96, kStoryB = 100, kPlayCount = 104,
                 kSecondForm = 44, kExe = 88, kPairAttack = 89;
constexpr size_t Character(int c) { return kCharacters + kRecordBytes * static_cast<size_t>(c); }
}  // namespace game_block

// A block of zeros with version 100; fields are put with Put.
inline std::vector<uint8_t> EmptyBlock(int32_t version = 100) {
  std::vector<uint8_t> block(kBlockBytes, 0);
  std::memcpy(block.data(), &version, sizeof version);
  return block;
}

template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

template <class T>
T Get(const std::vector<uint8_t>& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <class T>
T GetRaw(const void* bytes, size_t at) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(bytes) + at, sizeof value);
  return value;
}

// A "GAMESTATUS" table: count1 records of 20 bytes (record i filled with
// i + 1), then count2 records of 40 bytes whose first word is keys[i].
// The written counts may be overridden to run past the table.
std::vector<uint8_t> BuildStatusTable(int count1, const std::vector<uint32_t>& keys,
                                      int64_t written_count1 = -1, int64_t written_count2 = -1);

// One 40-byte modifier definition of a "GAMESTATUS" table: key, kind,
// rate, duration in seconds, effect id, bone-name hash, then the sound
// name in 16 bytes (cut to 16, not terminated when it fills them).
struct ModifierDefPlan {
  uint32_t key = 0;
  int32_t kind = 0;
  float rate = 1.0f;
  int32_t duration = 0;
  int32_t effect_id = -1;
  uint32_t bone_hash = 0;
  std::string sound;
};

// A "GAMESTATUS" table with no 20-byte records and the definitions as its
// 40-byte records.
std::vector<uint8_t> BuildModifierStatusTable(const std::vector<ModifierDefPlan>& defs);

}  // namespace qv::test
