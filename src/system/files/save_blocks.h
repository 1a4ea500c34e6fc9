#pragma once
// The two 32 KB blocks that hold all persistent state, in their save
// layout (little-endian): the system block (settings and everything that
// belongs to the installation) and the game block (one play-through). The
// system file and each slot file carry one block after a 32 KB header.
// The operations on their fields live with the game's progress record
// (game/progress.h), the settings record (system_settings.h) and the flag
// store (game/progress/flag_store.h); this is their storage.
//
// Threads: main thread, except the start-up read of the system file, which
// runs before any task exists.
#include <cstddef>
#include <cstdint>

#include "system/system_settings.h"

constexpr int kSaveBlockBytes = 0x8000;
constexpr int32_t kSaveBlockVersion = 100;
constexpr int kFlagBankBytesInBlock = 7680;
constexpr int kHandledPackCapacity = 200;
constexpr int kCharacterCount = 10;
constexpr int kPairCount = 45;
constexpr int kMedalCounters = 30;
constexpr int kPendingRewardCapacity = 100;

struct SystemDataBlock {
  int32_t version;
  SystemSettings settings;
  uint8_t message_read[5000];
  uint8_t flag_bank2[kFlagBankBytesInBlock];
  uint8_t tutorial_seen[16];
  int32_t handled_pack_count;
  uint32_t handled_packs[kHandledPackCapacity];
  uint8_t unused[18828];
};
static_assert(sizeof(SystemDataBlock) == kSaveBlockBytes);
static_assert(offsetof(SystemDataBlock, version) == 0);
static_assert(offsetof(SystemDataBlock, settings) == 4);
static_assert(offsetof(SystemDataBlock, message_read) == 440);
static_assert(offsetof(SystemDataBlock, flag_bank2) == 5440);
static_assert(offsetof(SystemDataBlock, tutorial_seen) == 13120);
static_assert(offsetof(SystemDataBlock, handled_pack_count) == 13136);
static_assert(offsetof(SystemDataBlock, handled_packs) == 13140);
static_assert(offsetof(SystemDataBlock, unused) == 13940);

// Eleven words: level, experience, weapon, costume and third keys, three
// accessory keys, three further words (0, 1, -1 in a new loadout).
struct Loadout {
  int32_t level;
  int32_t experience;
  int32_t weapon_key;
  int32_t costume_key;
  int32_t third_key;
  int32_t accessory_keys[3];
  int32_t words[3];
};
static_assert(sizeof(Loadout) == 44);

// The first 92 bytes are the character's build.
struct CharacterRecord {
  Loadout normal;
  Loadout second_form;
  uint8_t exe;
  uint8_t pair_attack;
  uint8_t padding[2];
  int32_t best_floor;
  int32_t story_counter_a;
  int32_t story_counter_b;
  int32_t play_count;
};
static_assert(sizeof(CharacterRecord) == 108);
static_assert(offsetof(CharacterRecord, exe) == 88);
static_assert(offsetof(CharacterRecord, best_floor) == 92);
static_assert(offsetof(CharacterRecord, play_count) == 104);
constexpr size_t kCharacterBuildBytes = 92;

struct PendingReward {
  int32_t kind;
  uint32_t name_hash;
};

struct GameDataBlock {
  int32_t version;
  float play_time;  // in 1/60 s
  CharacterRecord characters[kCharacterCount];
  uint32_t champion_bits;
  int32_t pair_values[kPairCount];
  int32_t medal_counters[kMedalCounters];
  uint8_t unused_1392[5800];
  int32_t pending_count;
  PendingReward pending[kPendingRewardCapacity];
  uint8_t flag_bank1[kFlagBankBytesInBlock];
  uint8_t unused_15676[17092];
};
static_assert(sizeof(GameDataBlock) == kSaveBlockBytes);
static_assert(offsetof(GameDataBlock, play_time) == 4);
static_assert(offsetof(GameDataBlock, characters) == 8);
static_assert(offsetof(GameDataBlock, champion_bits) == 1088);
static_assert(offsetof(GameDataBlock, pair_values) == 1092);
static_assert(offsetof(GameDataBlock, medal_counters) == 1272);
static_assert(offsetof(GameDataBlock, pending_count) == 7192);
static_assert(offsetof(GameDataBlock, pending) == 7196);
static_assert(offsetof(GameDataBlock, flag_bank1) == 7996);
static_assert(offsetof(GameDataBlock, unused_15676) == 15676);

SystemDataBlock* GetSystemDataBlock();
GameDataBlock* GetGameDataBlock();
int GetSaveBlockSize();
