/*
 * Keeps the game's named flags: LoadFlagTable gives each usable row of the definition table a
 * slot, a hash index finds rows by name, and ReadFlagValue and WriteFlagValue pack the values into
 * the bank the row names. The rows stay in the caller's buffer, which is written to and must
 * outlive their use here. Until a table is loaded, lookups find nothing, reads by name give 0 and
 * writes by name do nothing. The message and tutorial records need no table, while the medal,
 * event and tower helpers build a flag name and take the ordinary path by name.
 */
#include "game/progress/flag_store.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/progress.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"

namespace {

// Areas of the kinds in a bank: byte offset and capacity in flags.
struct KindArea {
  int offset;
  int capacity;
};
// Indexed by kind. Each area ends where the next begins: 2048 single bits fill 256 bytes, 1024
// two-bit flags another 256, then come 4-byte, 2-byte and 1-byte values, ending at byte 7680.
// ReadFlagValue and WriteFlagValue repeat these offsets as plain numbers, so the layout has to
// change in all three places together.
constexpr KindArea kAreas[5] = {{0, 2048}, {256, 1024}, {512, 1024}, {4608, 1024}, {6656, 1024}};

struct FlagStore {
  FlagDefinition* rows = nullptr;
  int count = 0;
  // Scripts and menus ask for flags by name all the time: an open-address
  // table from a name hash to the first usable row with it (-1 empty).
  std::vector<int32_t> index;
} g_store;

// The mask works only for a power-of-two size, and the index must not be empty.
size_t IndexStart(uint32_t hash) {
  return static_cast<size_t>((hash * 0x9E3779B1u) >> 7) & (g_store.index.size() - 1);
}

void BuildIndex() {
  // At least half the places stay empty, so a search for an absent name ends at a -1. 20 rows give
  // 64 places.
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(g_store.count)) size *= 2;
  g_store.index.assign(size, -1);
  for (int i = 0; i < g_store.count; ++i) {
    const FlagDefinition& row = g_store.rows[i];
    if (row.slot < 0) continue;
    for (size_t at = IndexStart(row.name_hash);; at = (at + 1) & (size - 1)) {
      const int32_t held = g_store.index[at];
      if (held < 0) {
        g_store.index[at] = i;
        break;
      }
      if (g_store.rows[held].name_hash == row.name_hash) break;  // the first row keeps the name
    }
  }
}

// Banks 1 and 2 and the records live in the save blocks, banks 0 and 3 in
// the run-time data.
uint8_t* MessageRecord() { return GetSystemDataBlock()->message_read; }
uint8_t* TutorialRecord() { return GetSystemDataBlock()->tutorial_seen; }

bool Usable(const FlagDefinition& row) { return row.slot >= 0; }

// The row's name, cut at its 20 bytes.
void CopyName(const FlagDefinition& row, char (&out)[sizeof(FlagDefinition::name) + 1]) {
  const size_t length = strnlen(row.name, sizeof row.name);
  std::memcpy(out, row.name, length);
  out[length] = 0;
}

uint32_t ReadWord(const uint8_t* bank, int offset) {
  uint32_t word;
  std::memcpy(&word, bank + offset, sizeof word);
  return word;
}

void WriteWord(uint8_t* bank, int offset, uint32_t word) { std::memcpy(bank + offset, &word, sizeof word); }

// With a nonzero keep, rows marked keep hold their value; with 0 every usable row of the bank gets
// its default.
void ResetBank(int bank, uint8_t keep) {
  for (int i = 0; i < g_store.count; ++i) {
    const FlagDefinition& row = g_store.rows[i];
    if (row.bank != bank || !Usable(row) || (keep != 0 && row.keep != 0)) continue;
    char name[sizeof row.name + 1];
    CopyName(row, name);
    SetFlagValue(name, row.default_value);
  }
}

}  // namespace

// The old table is dropped before any check, so a failed load leaves no flags defined. A null
// entry is a valid way to unload and returns true.
bool LoadFlagTable(void* entry, int32_t size) {
  g_store.rows = nullptr;
  g_store.count = 0;
  g_store.index.clear();
  if (entry == nullptr) return true;
  if (size < 4 || reinterpret_cast<uintptr_t>(entry) % alignof(FlagDefinition) != 0) return false;
  uint32_t count;
  std::memcpy(&count, entry, sizeof count);
  // A count whose rows do not fit in the entry: no table at all.
  if (count > static_cast<uint32_t>((size - 4) / static_cast<int32_t>(sizeof(FlagDefinition)))) return false;
  auto* rows = reinterpret_cast<FlagDefinition*>(static_cast<uint8_t*>(entry) + 4);
  // One counter for each pair of bank and kind: kind 2 in bank 1 counts at 2 + 5 * 1 = 7.
  int counters[kFlagBankCount * 5] = {};
  for (uint32_t i = 0; i < count; ++i) {
    FlagDefinition& row = rows[i];
    char name[sizeof row.name + 1];
    CopyName(row, name);
    row.name_hash = HashName(name);
    // Rows that fail the checks below keep -1: they stay in the table but get no storage and no
    // place in the index.
    row.slot = -1;
    if (row.kind < 0 || row.kind > 4 || row.bank < 0 || row.bank >= kFlagBankCount) continue;
    int& counter = counters[row.kind + 5 * row.bank];
    // A flag past its area's capacity would be written past the bank.
    if (counter >= kAreas[row.kind].capacity) continue;
    // Slots follow table order, so the third usable bit flag of bank 1 gets slot 2. Inserting or
    // removing a row shifts later flags of the same bank and kind, and values already saved in
    // banks 1 and 2 would then be read under other names.
    row.slot = static_cast<int16_t>(counter++);
  }
  g_store.rows = rows;
  g_store.count = static_cast<int>(count);
  // Needs the hashes and slots of all rows, and reads them through g_store, so it comes last.
  BuildIndex();
  return true;
}

void ResetFlagBank0(uint8_t keep) { ResetBank(0, keep); }
void ResetFlagBank1(uint8_t keep) { ResetBank(1, keep); }
void ResetFlagBank2(uint8_t keep) { ResetBank(2, keep); }

// Any number other than 1, 2 or 3 gives bank 0.
uint8_t* GetFlagBank(int bank) {
  switch (bank) {
    case 1:
      return GetGameDataBlock()->flag_bank1;
    case 2:
      return GetSystemDataBlock()->flag_bank2;
    case 3:
      return GetRunTimeData()->flag_bank3;
    default:
      return GetRunTimeData()->flag_bank0;
  }
}

// A negative bank makes n a plain row index, unusable rows included. Otherwise n counts only the
// usable rows of that bank, the same ones CountFlagDefinitions counts.
FlagDefinition* GetFlagDefinition(int n, int bank) {
  if (n < 0) return nullptr;
  if (bank < 0) return n < g_store.count ? &g_store.rows[n] : nullptr;
  for (int i = 0; i < g_store.count; ++i) {
    // n goes down only on a matching row, because the tests before it short-circuit.
    if (g_store.rows[i].bank == bank && Usable(g_store.rows[i]) && n-- == 0) return &g_store.rows[i];
  }
  return nullptr;
}

int CountFlagDefinitions(int bank) {
  if (bank < 0) return g_store.count;
  int n = 0;
  for (int i = 0; i < g_store.count; ++i) {
    if (g_store.rows[i].bank == bank && Usable(g_store.rows[i])) ++n;
  }
  return n;
}

// Only hashes are compared, so two names with the same hash would be one flag.
FlagDefinition* FindFlagByHash(uint32_t hash) {
  if (g_store.index.empty()) return nullptr;
  const size_t mask = g_store.index.size() - 1;
  for (size_t at = IndexStart(hash);; at = (at + 1) & mask) {
    const int32_t i = g_store.index[at];
    if (i < 0) return nullptr;
    if (g_store.rows[i].name_hash == hash) return &g_store.rows[i];
  }
}

FlagDefinition* FindFlagByName(const char* name) {
  return name != nullptr ? FindFlagByHash(HashName(name)) : nullptr;
}

bool IsFlagDefined(const char* name) { return FindFlagByName(name) != nullptr; }
bool FlagExists(uint32_t hash) { return FindFlagByHash(hash) != nullptr; }

int GetFlagKindByName(const char* name) {
  const FlagDefinition* row = FindFlagByName(name);
  return row != nullptr ? row->kind : -1;
}

int GetFlagKindByHash(uint32_t hash) {
  const FlagDefinition* row = FindFlagByHash(hash);
  return row != nullptr ? row->kind : -1;
}

int ReadFlagValue(const FlagDefinition* row, const uint8_t* bank) {
  if (row == nullptr || bank == nullptr || !Usable(*row)) return 0;
  const int n = row->slot;
  switch (row->kind) {
    case kFlagBit:
      // Slot 37 is bit 5 of the word at byte 4.
      return (ReadWord(bank, 4 * (n / 32)) >> (n % 32)) & 1u;
    case kFlagTwoBit: {
      const uint32_t word = ReadWord(bank, 256 + 4 * (n / 16));
      const uint32_t unlocked = (word >> ((2 * n) % 32)) & 1u;
      const uint32_t on = (word >> ((2 * n + 1) % 32)) & 1u;
      // The results are 0 locked, 1 unlocked and 3 unlocked and on. The on bit is ignored while
      // the flag is locked.
      return unlocked != 0 ? static_cast<int>(unlocked + 2 * on) : 0;
    }
    case kFlagInt32:
      return static_cast<int32_t>(ReadWord(bank, 512 + 4 * n));
    case kFlagInt16: {
      int16_t v;
      std::memcpy(&v, bank + 4608 + 2 * n, sizeof v);
      return v;
    }
    case kFlagByte:
      // Bytes are signed, so a stored 200 reads back as -56.
      return static_cast<int8_t>(bank[6656 + n]);
    default:
      return 0;
  }
}

void WriteFlagValue(const FlagDefinition* row, int value) {
  if (row == nullptr || !Usable(*row)) return;
  uint8_t* bank = GetFlagBank(row->bank);
  const int n = row->slot;
  const auto bits = static_cast<uint32_t>(value);
  switch (row->kind) {
    case kFlagBit: {
      const int at = 4 * (n / 32);
      const uint32_t mask = 1u << (n % 32);
      WriteWord(bank, at, value != 0 ? ReadWord(bank, at) | mask : ReadWord(bank, at) & ~mask);
      break;
    }
    case kFlagTwoBit: {
      const int at = 256 + 4 * (n / 16);
      const int shift = (2 * n) % 32;
      // Slot 17 has shift 2 in the word at byte 260, so only bits 2 and 3 change. The value is
      // stored as it comes: 1 unlocks, 3 also turns on, and 2 alone reads back as 0.
      const uint32_t word = (ReadWord(bank, at) & ~(3u << shift)) | ((bits & 3u) << shift);
      WriteWord(bank, at, word);
      break;
    }
    case kFlagInt32:
      WriteWord(bank, 512 + 4 * n, bits);
      break;
    case kFlagInt16: {
      // Values wrap to 16 bits: 40000 is read back as -25536.
      const auto v = static_cast<uint16_t>(bits & 0xFFFFu);
      std::memcpy(bank + 4608 + 2 * n, &v, sizeof v);
      break;
    }
    case kFlagByte:
      bank[6656 + n] = static_cast<uint8_t>(bits & 0xFFu);
      break;
    default:
      break;
  }
}

int GetFlagValueByHash(uint32_t hash) {
  if (hash == 0) return 0;
  const FlagDefinition* row = FindFlagByHash(hash);
  return row != nullptr ? ReadFlagValue(row, GetFlagBank(row->bank)) : 0;
}

int GetFlagValue(const char* name) {
  const FlagDefinition* row = FindFlagByName(name);
  return row != nullptr ? ReadFlagValue(row, GetFlagBank(row->bank)) : 0;
}

void SetFlagValueByHash(uint32_t hash, int value) {
  if (hash != 0) WriteFlagValue(FindFlagByHash(hash), value);
}

void SetFlagValue(const char* name, int value) { WriteFlagValue(FindFlagByName(name), value); }

namespace {

bool IsSet(const FlagDefinition* row) {
  if (row == nullptr) return false;
  const int v = ReadFlagValue(row, GetFlagBank(row->bank));
  // A two-bit flag that is merely unlocked has the value 1 but does not count as set.
  return row->kind == kFlagTwoBit ? (v & 2) != 0 : v != 0;
}

}  // namespace

bool IsFlagSet(const char* name) { return IsSet(FindFlagByName(name)); }
bool IsFlagSetByHash(uint32_t hash) { return hash != 0 && IsSet(FindFlagByHash(hash)); }

// ------------------------------------------------------------------ records

namespace {

// Scripts choose the row and the message: outside the record they name
// nothing.
bool MessageInRange(int row, int n) {
  return row >= 0 && row < kMessageReadRows && n >= 0 && n < kMessageReadBits;
}

// Each row takes 20 bytes, room for 160 messages. Row 2, message 40 lies in the word at byte 44,
// bit 8.
int MessageWordAt(int row, int n) { return row * 20 + 4 * (n / 32); }

}  // namespace

bool IsMessageRead(int row, int n) {
  if (!MessageInRange(row, n)) return false;
  return (ReadWord(MessageRecord(), MessageWordAt(row, n)) >> (n % 32)) & 1u;
}

void MarkMessageRead(int row, int n) {
  if (!MessageInRange(row, n)) return;
  const int at = MessageWordAt(row, n);
  WriteWord(MessageRecord(), at, ReadWord(MessageRecord(), at) | (1u << (n % 32)));
}

// Tutorials are numbered from 1, so tutorial 1 is byte 0.
bool IsTutorialSeen(int n) { return n >= 1 && n <= kTutorialCount && TutorialRecord()[n - 1] != 0; }

void MarkTutorialSeen(int n) {
  if (n >= 1 && n <= kTutorialCount) TutorialRecord()[n - 1] = 1;
}

uint8_t* GetMessageReadRecord() { return MessageRecord(); }
uint8_t* GetTutorialSeenRecord() { return TutorialRecord(); }

// Unlike the bank resets, this writes zeros rather than defaults and forgets the table, so
// LoadFlagTable has to run again before flags can be found by name.
void ResetFlagStore() {
  g_store.rows = nullptr;
  g_store.count = 0;
  g_store.index.clear();
  for (int bank = 0; bank < kFlagBankCount; ++bank) std::memset(GetFlagBank(bank), 0, kFlagBankBytes);
  std::memset(MessageRecord(), 0, sizeof(SystemDataBlock::message_read));
  std::memset(TutorialRecord(), 0, sizeof(SystemDataBlock::tutorial_seen));
}

// --------------------------------------------------------- fixed names

namespace {

constexpr int kMedalSets = 31;
constexpr int kEventCharacters = 10;
constexpr int kEventsPerCharacter = 3;
constexpr int kTowerGoals = 10;

// A name that does not fit in 31 characters is refused, since a cut one could match a different
// flag.
bool FormatName(char (&out)[32], const char* format, int a, int b) {
  const int length = std::snprintf(out, sizeof out, format, a, b);
  return length > 0 && static_cast<size_t>(length) < sizeof out;
}

// Character 3 with event 1 gives "Op_adv507_n03_01" for the open flag.
bool EventFlagSet(const char* format, int character, int n) {
  if (character < 0 || character >= kEventCharacters || n < 0 || n >= kEventsPerCharacter) return false;
  char name[32];
  return FormatName(name, format, character, n) && IsFlagSet(name);
}

}  // namespace

void SetMedalPopupShown(int set, int row) {
  if (set < 0 || set >= kMedalSets) return;
  char name[32];
  if (FormatName(name, "meda_pop%02d_%02d", set, row)) SetFlagValue(name, 1);
}

bool IsMedalPopupShown(int set, int row) {
  // A set outside the range counts as already shown, while a name without a flag counts as not
  // shown.
  if (set < 0 || set >= kMedalSets) return true;
  char name[32];
  return FormatName(name, "meda_pop%02d_%02d", set, row) && IsFlagSet(name);
}

bool IsCharacterEventOpen(int character, int n) { return EventFlagSet("Op_adv507_n%02d_%02d", character, n); }

bool IsCharacterEventSeen(int character, int n) { return EventFlagSet("adv507_n%02d_%02d", character, n); }

bool IsTowerGoalReached(int i) {
  if (i < 0 || i >= kTowerGoals) return false;
  char name[32];
  // The format takes one number, so the final 0 is ignored: goal 5 is "TowerGoal_05". Testing the
  // value rather than IsFlagSet lets the 1 from SetTowerGoalReached count for a two-bit flag too.
  return FormatName(name, "TowerGoal_%02d", i, 0) && GetFlagValue(name) != 0;
}

void SetTowerGoalReached(int i) {
  if (i < 0 || i >= kTowerGoals) return;
  char name[32];
  if (FormatName(name, "TowerGoal_%02d", i, 0)) SetFlagValue(name, 1);
}
