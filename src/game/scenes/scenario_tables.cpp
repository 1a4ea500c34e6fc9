/*
 * Answers questions about events, quests, quest openings and medals from rows read in place in a
 * loaded asset. LoadScenarioTable requests the asset, IsScenarioTableLoaded tells when it has
 * arrived, and LoadScenarioData then points the tables at its entries; until that is done the row
 * queries answer null, zero or an empty text. What the player has opened or seen is kept apart
 * from the rows, in flags looked up by the names the rows carry: the plain name for seen or
 * cleared, the same name behind "Op_" for open. Medal counters are stored in the game data block.
 */
#include "game/scenes/scenario_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/progress/condition.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "system/files/save_blocks.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "system/random.h"

// A quest-event row, read in place.
struct QuestEvent {
  // Made of bytes alone, so it has no alignment need and a pointer to it may point at a row
  // anywhere in the entry.
  uint8_t bytes[kQuestEventRowBytes];
};

namespace {

constexpr const char* kScenarioLabel = "SCENARIO";
constexpr const char* kScenarioArea = "SCENARIO_TABLE";
// Each pair is two texts of 20 bytes, so the five pairs take 200 bytes of a row.
constexpr int kConditionPairs = 5;
constexpr int kConditionFieldBytes = 20;
constexpr int kTimingBits = kTimingMaskWords * 32;
constexpr int kCityTimingBit = 6;

// Event row fields.
constexpr int kEventNameBytes = 24;
constexpr int kEventTiming = 24, kEventKind = 26, kEventPriority = 28, kEventOnce = 30, kEventCounted = 32,
              kEventConditions = 36;
// Quest row fields.
constexpr int kQuestNameBytes = 20;
constexpr int kQuestBoardText = 20, kQuestBoardTextBytes = 40;
constexpr int kQuestDungeon = 60, kQuestMarksA = 64;
constexpr int kQuestBoardText2 = 68, kQuestBoardText2Bytes = 28;
constexpr int kQuestMarksB = 96, kQuestBoardValue = 100, kQuestKind = 102, kQuestRule = 104,
              kQuestBoardNumber = 106, kQuestGoalType = 108, kQuestGoalEntries = 110;
// The fields from here on follow each other without gaps: 8 counts of 2 bytes end at 128, 8 keys
// of 4 bytes at 160, 13 indices of 2 bytes at 186. Changing a slot count means checking the next
// offset.
constexpr int kQuestGoalCounts = 112, kQuestGoalCountSlots = 8;
constexpr int kQuestGoalKeys = 128, kQuestGoalKeySlots = 8;
constexpr int kQuestGoalIndices = 160, kQuestGoalIndexSlots = 13;
constexpr int kQuestLabelCount = 186, kQuestLabels = 188, kQuestLabelSlots = 16;
constexpr int kQuestDetail = 252, kQuestDetailBytes = 68;
constexpr int kQuestLong = 320, kQuestLongBytes = 200;
constexpr int kQuestNote = 520, kQuestNoteBytes = 64;
// Quest-event row fields.
constexpr int kQuestEventNameBytes = 24;
constexpr int kQuestEventCategory = 24, kQuestEventCounted = 26, kQuestEventConditions = 32;

// A view, not a copy: the rows belong to the entry they were installed from, which has to stay in
// memory as long as the table is used.
struct Table {
  const uint8_t* rows = nullptr;
  int count = 0;

  // The one bounds check for all three tables. Callers pass indices such as -1 from a failed
  // search and rely on the null.
  const uint8_t* Row(int i, int row_bytes) const {
    if (rows == nullptr || i < 0 || i >= count) return nullptr;
    return rows + static_cast<size_t>(i) * static_cast<size_t>(row_bytes);
  }
};

struct ScenarioStore {
  CCatAsset asset;
  bool asset_ready = false;
  Table events;
  Table quests;
  Table quest_events;
};

ScenarioStore& Store() {
  static ScenarioStore store;
  return store;
}

// Copied with memcpy because a row may start at an address that does not suit T. The row must not
// be null and the field must lie inside it.
template <class T>
T Read(const uint8_t* row, int at) {
  T value;
  std::memcpy(&value, row + at, sizeof value);
  return value;
}

// A text field as a terminated string: the field itself when it holds its
// zero, else a copy cut to its width in one of four rotating buffers (so
// such a text stays valid until four more of them were read).
const char* Text(const uint8_t* row, int at, int width) {
  // A missing row reads as an empty text, so the name and text getters need no check of their own.
  if (row == nullptr) return "";
  const char* field = reinterpret_cast<const char*>(row + at);
  const size_t length = strnlen(field, static_cast<size_t>(width));
  if (length < static_cast<size_t>(width)) return field;
  static char copies[4][256];
  static int next = 0;
  char* copy = copies[next++ % 4];
  std::memcpy(copy, field, length);
  copy[length] = '\0';
  return copy;
}

// The row's name field equals `name` (compared in place: no copy).
bool SameName(const uint8_t* row, int width, const char* name) {
  if (row == nullptr) return false;
  // Both lengths must agree, so "q1_0" does not match a row named "q1_02". A name that fills its
  // field without a zero still compares correctly, since the length stops at the width.
  const size_t length = strnlen(reinterpret_cast<const char*>(row), static_cast<size_t>(width));
  return std::strlen(name) == length && std::memcmp(row, name, length) == 0;
}

// Installs a table of `row_bytes` rows from an entry of `size` bytes.
bool SetTable(Table* table, const void* entry, int32_t size, int row_bytes, const char* what) {
  // A missing entry is no error and leaves the table as it was; an entry that is too short empties
  // it.
  if (entry == nullptr) return true;
  *table = Table{};
  uint32_t count = 0;
  if (size >= 4) std::memcpy(&count, entry, sizeof count);
  // An entry is a 4-byte row count followed by the rows: 3 rows of 100 bytes need 304 bytes. The
  // sum is made in 64 bits so that a huge count cannot wrap round to a small need. Extra bytes
  // after the last row are accepted.
  const uint64_t need = 4 + uint64_t{count} * static_cast<uint64_t>(row_bytes);
  if (size < 4 || need > static_cast<uint64_t>(size)) {
    std::fprintf(stderr, "quorvale: the scenario table %s (%d bytes) cannot hold its %u rows; not used\n",
                 what, size, count);
    return false;
  }
  table->rows = static_cast<const uint8_t*>(entry) + 4;
  table->count = static_cast<int>(count);
  return true;
}

// Bit 37 is bit 5 of word 1. A row whose timing lies outside the mask counts as not set, so it is
// never eligible.
bool TimingBitSet(const uint32_t* mask, int bit) {
  if (mask == nullptr || bit < 0 || bit >= kTimingBits) return false;
  return (mask[bit / 32] >> (bit % 32) & 1u) != 0;
}

// The three condition lists of a row's five pairs (1-2 into A, 3-4 into B,
// 5 into C); false when no pair is used.
bool SetUpConditions(const uint8_t* pairs, ConditionList lists[3]) {
  for (int l = 0; l < 3; ++l) ClearConditions(&lists[l]);
  // List and entry of each pair: the fourth pair (p = 3), at byte 120, becomes entry 1 of list B.
  static constexpr int kList[kConditionPairs] = {0, 0, 1, 1, 2};
  static constexpr int kEntry[kConditionPairs] = {0, 1, 0, 1, 0};
  bool used = false;
  for (int p = 0; p < kConditionPairs; ++p) {
    const uint8_t* pair = pairs + 2 * kConditionFieldBytes * p;
    // A pair counts only when both of its texts are non-empty; a half-filled one is skipped and
    // does not make the row conditional.
    if (pair[0] == 0 || pair[kConditionFieldBytes] == 0) continue;
    // Two texts at once: the rotating copies hold both.
    SetCondition(&lists[kList[p]], kEntry[p], Text(pair, 0, kConditionFieldBytes),
                 Text(pair, kConditionFieldBytes, kConditionFieldBytes));
    used = true;
  }
  return used;
}

// Every non-empty entry of the list holds (an empty list holds).
bool AllHold(const ConditionList& list) {
  for (int e = 0; e < 2; ++e) {
    if (list.op[e] != -1 && !EvaluateCondition(&list, e)) return false;
  }
  return true;
}

// An empty list gives false here, the opposite of AllHold, so an unused list C opens nothing by
// itself.
bool AnyHolds(const ConditionList& list) {
  for (int e = 0; e < 2; ++e) {
    if (list.op[e] != -1 && EvaluateCondition(&list, e)) return true;
  }
  return false;
}

// Nothing counted gives 0, which also avoids a division by zero.
float Percent(int done, int counted) {
  return counted > 0 ? 100.0f * static_cast<float>(done) / static_cast<float>(counted) : 0.0f;
}

// ------------------------------------------------------------------ medals

struct MedalKeys {
  bool made = false;
  // Eight keys is exactly what the largest set needs (kind 1, numbers 0 to 7); a longer run in
  // kMedalRuns needs a wider array.
  uint32_t keys[kMedalSets][8] = {};
  int count[kMedalSets] = {};
};

MedalKeys& Medals() {
  static MedalKeys medals;
  return medals;
}

// Each set's enemy ids as runs "enKK_FF" .. "enKK_LL", at most three runs.
struct MedalRun {
  int kind, first, last;
};
struct MedalSet {
  int runs;
  MedalRun run[3];
};
// The position in this list is the set number, which also indexes the medal counters in the game
// data block, so reordering it would give the counts to other sets. Kind 17 is split over three
// sets: 17 takes "en17_00", 18 takes "en17_02" and 19 takes "en17_01".
constexpr MedalSet kMedalRuns[kMedalSets] = {
    {1, {{0, 0, 2}}},  {2, {{0, 3, 3}, {9, 0, 0}}},
    {1, {{1, 0, 7}}},  {1, {{2, 0, 2}}},
    {1, {{3, 0, 3}}},  {1, {{4, 0, 2}}},
    {1, {{5, 0, 2}}},  {1, {{6, 0, 2}}},
    {1, {{7, 0, 2}}},  {1, {{8, 0, 2}}},
    {1, {{10, 0, 0}}}, {1, {{11, 0, 0}}},
    {1, {{12, 0, 0}}}, {1, {{13, 0, 2}}},
    {1, {{14, 0, 3}}}, {1, {{15, 0, 3}}},
    {1, {{16, 0, 2}}}, {1, {{17, 0, 0}}},
    {1, {{17, 2, 2}}}, {1, {{17, 1, 1}}},
    {1, {{18, 0, 2}}}, {1, {{19, 0, 3}}},
    {1, {{20, 0, 3}}}, {1, {{21, 0, 3}}},
    {1, {{22, 0, 2}}}, {1, {{23, 0, 4}}},
    {1, {{24, 0, 3}}}, {1, {{25, 0, 0}}},
    {1, {{26, 0, 0}}}, {3, {{27, 0, 0}, {28, 0, 0}, {29, 0, 0}}},
};

}  // namespace

// ------------------------------------------------------------------ loading

bool LoadScenarioTable(CTask* task) {
  ScenarioStore& s = Store();
  // Set up once and kept until ReleaseScenarioData. If MakeBuff fails, asset_ready stays false, so
  // this call returns false and the next one tries again.
  if (!s.asset_ready) {
    s.asset.Init();
    s.asset_ready = s.asset.MakeBuff(1);
  }
  const FileNameEntry* entry = FindFilePath("SCENARIO", "TABLE", nullptr, nullptr, 0);
  CatAssetInfo* slot = s.asset_ready ? s.asset.FindSlot(kScenarioLabel) : nullptr;
  // The area is added before the checks below, so it has been asked for even when the call returns
  // false.
  GetGameMem()->AddArea(kScenarioArea);
  GameMemArea* area = GetGameMem()->FindArea(kScenarioArea);
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoadTask(task, entry, slot, area, nullptr);
}

bool IsScenarioTableLoaded() {
  ScenarioStore& s = Store();
  return s.asset_ready && IsCatSlotLoaded(s.asset.FindSlot(kScenarioLabel));
}

// A fault of the slot itself comes first. After that a single one of the four tables is enough for
// null, so null does not mean that all of them are there.
const char* ScenarioTableError() {
  ScenarioStore& s = Store();
  CatAssetInfo* slot = s.asset_ready ? s.asset.FindSlot(kScenarioLabel) : nullptr;
  if (const char* why = GetCatSlotFault(slot)) return why;
  for (const char* name : {"FLAG", "EVENT", "QUEST", "QUEST_EV"}) {
    if (GetCatData(slot, name, 0, nullptr) != nullptr) return nullptr;
  }
  return "it holds none of the scenario tables (\"FLAG\", \"EVENT\", \"QUEST\", \"QUEST_EV\")";
}

// Each table is installed on its own: one that is missing or too short does not stop the others.
// The three flag banks are reset in any case, even with no asset, and after the flag table is in
// place.
void LoadScenarioData() {
  ScenarioStore& s = Store();
  CatAssetInfo* slot = s.asset_ready ? s.asset.FindSlot(kScenarioLabel) : nullptr;
  if (slot != nullptr) {
    int32_t size = 0;
    if (uint8_t* flags = GetCatData(slot, "FLAG", 0, &size);
        flags != nullptr && !LoadFlagTable(flags, size)) {
      uint32_t count = 0;
      if (size >= 4) std::memcpy(&count, flags, sizeof count);
      std::fprintf(stderr, "quorvale: the scenario table FLAG (%d bytes) cannot hold its %u rows; not used\n",
                   size, count);
    }
    if (const uint8_t* events = GetCatData(slot, "EVENT", 0, &size)) SetEventTable(events, size);
    if (const uint8_t* quests = GetCatData(slot, "QUEST", 0, &size)) SetQuestTable(quests, size);
    if (const uint8_t* rows = GetCatData(slot, "QUEST_EV", 0, &size)) SetQuestEventTable(rows, size);
  }
  ResetFlagBank2(0);
  ResetFlagBank1(0);
  ResetFlagBank0(0);
}

// The tables are emptied along with the asset because their rows point into it; from then on the
// row queries answer null. Clearing asset_ready makes the next load set the asset up again.
void ReleaseScenarioData() {
  ScenarioStore& s = Store();
  // The flag table points into the asset as the other three do.
  LoadFlagTable(nullptr, 0);
  if (s.asset_ready) s.asset.Release();
  s.asset_ready = false;
  s.events = s.quests = s.quest_events = Table{};
}

bool SetEventTable(const void* entry, int32_t size) {
  return SetTable(&Store().events, entry, size, kEventRowBytes, "EVENT");
}
bool SetQuestTable(const void* entry, int32_t size) {
  return SetTable(&Store().quests, entry, size, kQuestRowBytes, "QUEST");
}
bool SetQuestEventTable(const void* entry, int32_t size) {
  return SetTable(&Store().quest_events, entry, size, kQuestEventRowBytes, "QUEST_EV");
}
int GetEventCount() { return Store().events.count; }
int GetQuestCount() { return Store().quests.count; }
int GetQuestEventCount() { return Store().quest_events.count; }

// ------------------------------------------------------------------- events

const uint8_t* GetEvent(int i) { return Store().events.Row(i, kEventRowBytes); }

// With duplicate names the first row wins.
int FindEventIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < GetEventCount(); ++i) {
    if (SameName(GetEvent(i), kEventNameBytes, name)) return i;
  }
  return -1;
}

// A name that is not found gives -1, which the event table answers with null; event rows have no
// current-mission meaning for negative indices.
const uint8_t* FindEventByName(const char* name) { return GetEvent(FindEventIndex(name)); }

const char* GetEventName(const uint8_t* event) { return Text(event, 0, kEventNameBytes); }

int16_t GetEventScenarioKind(const uint8_t* event) {
  return event != nullptr ? Read<int16_t>(event, kEventKind) : 0;
}

// Takes rows in table order until `capacity` are found, so later rows are not looked at once it is
// full. With null `indices` it only counts, still up to `capacity`. A negative group accepts every
// kind.
int CollectEligibleEvents(int* indices, int capacity, const uint32_t* timing_mask, int group) {
  if (indices != nullptr) std::fill(indices, indices + std::max(capacity, 0), -1);
  int found = 0;
  for (int i = 0; i < GetEventCount() && found < capacity; ++i) {
    const uint8_t* row = GetEvent(i);
    if (group >= 0 && Read<int16_t>(row, kEventKind) != group) continue;
    if (!TimingBitSet(timing_mask, Read<int16_t>(row, kEventTiming))) continue;
    const char* name = GetEventName(row);
    const int value = GetFlagValue(name);
    bool played = value != 0;
    // A two-bit flag holds open in bit 0 and played in bit 1: 1 is open and unplayed, 3 is open
    // and played, while 0 and 2 are skipped. For other kinds any non-zero value means played.
    if (GetFlagKindByName(name) == kFlagTwoBit) {
      if ((value & 1) == 0) continue;  // still locked
      played = (value & 2) != 0;
    }
    if (Read<int16_t>(row, kEventOnce) != 0 && played) continue;
    ConditionList lists[3];
    // A row without conditions passes. Otherwise all three lists must hold, unlike quest openings,
    // where list C is an alternative.
    if (SetUpConditions(row + kEventConditions, lists) &&
        !(AllHold(lists[0]) && AllHold(lists[1]) && AllHold(lists[2]))) {
      continue;
    }
    if (indices != nullptr) indices[found] = i;
    ++found;
  }
  return found;
}

// Chooses at random among the eligible events that share the lowest priority number and, within
// it, the lowest flag value, so an unplayed event comes before a played one of equal priority.
const uint8_t* PickEvent(const uint32_t* timing_mask, int group) {
  int indices[kMaxPickedEvents];
  const int n = CollectEligibleEvents(indices, kMaxPickedEvents, timing_mask, group);
  if (n == 0) return nullptr;
  struct Entry {
    int index, priority, value;
  };
  Entry entries[kMaxPickedEvents];
  for (int e = 0; e < n; ++e) {
    const uint8_t* row = GetEvent(indices[e]);
    entries[e] = {indices[e], Read<int16_t>(row, kEventPriority), GetFlagValue(GetEventName(row))};
  }
  // The stable sort keeps equal events in table order, so the same draw picks the same event.
  std::stable_sort(entries, entries + n, [](const Entry& a, const Entry& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.value < b.value;
  });
  // Counts the leaders: sorted (priority, value) pairs (1,0), (1,0), (1,3), (2,0) give k = 2, and
  // the draw is between the first two.
  int k = 1;
  while (k < n && entries[k].priority == entries[0].priority && entries[k].value == entries[0].value) ++k;
  // Drawn even when one event leads: the shared generator's sequence
  // must not depend on how many lead.
  const int r = GetGameRandom()->RangeInt(0, k - 1);
  return GetEvent(entries[std::clamp(r, 0, k - 1)].index);
}

// Tells only whether an event is available, but still goes through the whole pick, including the
// draw from the shared generator when something is eligible.
bool PickCityEvent(int city_id) {
  // Stored before the pick, so that a condition reading City_Id is judged for this city. The value
  // stays set afterwards.
  SetFlagValue("City_Id", city_id);
  uint32_t mask[kTimingMaskWords] = {};
  mask[0] = 1u << kCityTimingBit;
  return PickEvent(mask, -1) != nullptr;
}

bool HasOpenCharacterEvent() {
  char name[32];
  for (int c = 0; c < 10; ++c) {
    for (int e = 0; e < 3; ++e) {
      std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, e);
      if (IsFlagSet(name)) return true;
    }
  }
  return false;
}

// An event counts when its "Op_" flag is set and its plain flag is not, for instance
// "Op_adv507_n03_01" without "adv507_n03_01".
bool HasUnseenCharacterEvent() {
  char open[32], seen[32];
  for (int c = 0; c < 10; ++c) {
    for (int e = 0; e < 3; ++e) {
      std::snprintf(open, sizeof open, "Op_adv507_n%02d_%02d", c, e);
      std::snprintf(seen, sizeof seen, "adv507_n%02d_%02d", c, e);
      if (IsFlagSet(open) && !IsFlagSet(seen)) return true;
    }
  }
  return false;
}

namespace {
// The format must take exactly two ints. Pairs outside 0..9 and 0..2 are refused before a name is
// built, the same range the two searches above walk.
bool CityEventFlag(const char* format, int c, int e) {
  if (c < 0 || c > 9 || e < 0 || e > 2) return false;
  char name[32];
  std::snprintf(name, sizeof name, format, c, e);
  return IsFlagSet(name);
}
}  // namespace

bool IsCityEventAvailable(int c, int e) { return CityEventFlag("Op_adv507_n%02d_%02d", c, e); }

bool IsCityEventSeen(int c, int e) { return CityEventFlag("adv507_n%02d_%02d", c, e); }

// An empty prefix matches every event, so it counts all seen ones; null gives 0.
int CountSeenEventsWithPrefix(const char* prefix) {
  if (prefix == nullptr) return 0;
  const size_t length = std::strlen(prefix);
  int seen = 0;
  for (int i = 0; i < GetEventCount(); ++i) {
    const char* name = GetEventName(GetEvent(i));
    if (std::strncmp(name, prefix, length) == 0 && IsFlagSet(name)) ++seen;
  }
  return seen;
}

// Rows whose counted field is 0 are left out of both numbers: 3 seen of 8 counted gives 37.5.
float GetEventCompletionPercent() {
  int counted = 0, seen = 0;
  for (int i = 0; i < GetEventCount(); ++i) {
    const uint8_t* row = GetEvent(i);
    if (Read<int16_t>(row, kEventCounted) == 0) continue;
    ++counted;
    if (IsFlagSet(GetEventName(row))) ++seen;
  }
  return Percent(seen, counted);
}

// ------------------------------------------------------------------- quests

const uint8_t* GetQuest(int i) {
  // Every getter built on this shares the rule that a negative index means the current mission. A
  // mission id outside the table still ends as null.
  return Store().quests.Row(i < 0 ? GetCurrentMissionId() : i, kQuestRowBytes);
}

int FindQuestIndexByName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < GetQuestCount(); ++i) {
    if (SameName(GetQuest(i), kQuestNameBytes, name)) return i;
  }
  return -1;
}

const uint8_t* FindQuestByName(const char* name) {
  const int i = FindQuestIndexByName(name);
  // The check matters: passing -1 on to GetQuest would return the current mission's row instead of
  // nothing.
  return i >= 0 ? GetQuest(i) : nullptr;
}

int MakeMissionId(int number, int kind) {
  if (kind == kMissionNumber) return number;
  if (kind != kMissionColosseum && kind != kMissionFloor) return -1;
  char name[32];
  std::snprintf(name, sizeof name, kind == kMissionColosseum ? "colosseum%02d" : "floor%02d", number);
  return FindQuestIndexByName(name);
}

const char* GetQuestName(int i) { return Text(GetQuest(i), 0, kQuestNameBytes); }

// A missing row gives 0 instead of the hash of an empty name.
uint32_t GetQuestNameHash(int i) { return GetQuest(i) != nullptr ? HashName(GetQuestName(i)) : 0; }

const char* GetQuestBoardText(int i) { return Text(GetQuest(i), kQuestBoardText, kQuestBoardTextBytes); }
const char* GetQuestBoardText2(int i) { return Text(GetQuest(i), kQuestBoardText2, kQuestBoardText2Bytes); }
const char* GetQuestDetailText(int i) { return Text(GetQuest(i), kQuestDetail, kQuestDetailBytes); }
const char* GetQuestLongText(int i) { return Text(GetQuest(i), kQuestLong, kQuestLongBytes); }
const char* GetQuestNoteText(int i) { return Text(GetQuest(i), kQuestNote, kQuestNoteBytes); }

namespace {

// A missing row reads as 0, so callers cannot tell it from a row that holds 0; those that care
// test GetQuest first.
int QuestInt16(int i, int at) {
  const uint8_t* row = GetQuest(i);
  return row != nullptr ? Read<int16_t>(row, at) : 0;
}

uint32_t QuestUint32(int i, int at) {
  const uint8_t* row = GetQuest(i);
  return row != nullptr ? Read<uint32_t>(row, at) : 0;
}

}  // namespace

int GetQuestDungeon(int i) { return QuestInt16(i, kQuestDungeon); }
uint32_t GetQuestMarksA(int i) { return QuestUint32(i, kQuestMarksA); }
uint32_t GetQuestMarksB(int i) { return QuestUint32(i, kQuestMarksB); }
int GetQuestBoardValue(int i) { return QuestInt16(i, kQuestBoardValue); }
int GetQuestKind(int i) { return QuestInt16(i, kQuestKind); }
int GetQuestRule(int i) { return QuestInt16(i, kQuestRule); }
int GetQuestDamageRule() { return GetQuestRule(-1); }
int GetQuestBoardNumber(int i) { return QuestInt16(i, kQuestBoardNumber); }
int GetQuestGoalType(int i) { return QuestInt16(i, kQuestGoalType); }
int GetQuestGoalEntryCount(int i) { return QuestInt16(i, kQuestGoalEntries); }
int GetQuestLabelCount(int i) { return QuestInt16(i, kQuestLabelCount); }

// The slot is checked here because the row check does not cover it: a slot past the end would read
// the next field. Slot 3 is at byte 118.
int GetQuestGoalCount(int i, int n) {
  return n >= 0 && n < kQuestGoalCountSlots ? QuestInt16(i, kQuestGoalCounts + 2 * n) : 0;
}
int32_t GetQuestGoalKey(int i, int n) {
  // Keeps the 32 bits as stored and only changes the type to signed.
  return n >= 0 && n < kQuestGoalKeySlots ? static_cast<int32_t>(QuestUint32(i, kQuestGoalKeys + 4 * n)) : 0;
}
int GetQuestGoalIndex(int i, int n) {
  return n >= 0 && n < kQuestGoalIndexSlots ? QuestInt16(i, kQuestGoalIndices + 2 * n) : 0;
}
uint32_t GetQuestLabelHash(int i, int n) {
  return n >= 0 && n < kQuestLabelSlots ? QuestUint32(i, kQuestLabels + 4 * n) : 0;
}

// A character is marked when its bit is set in either mask: character 5 tests bit 5 of the two
// joined. A missing row has both masks 0 and marks nobody.
bool IsQuestCharacterMarked(int character, int i) {
  if (character < 0 || character >= 32) return false;
  return ((GetQuestMarksA(i) | GetQuestMarksB(i)) >> character & 1u) != 0;
}

bool IsQuestFlagSet(int i) { return GetQuest(i) != nullptr && IsFlagSet(GetQuestName(i)); }

bool IsIrregularQuest(int i) { return GetQuest(i) != nullptr && GetQuestKind(i) == 1; }

bool IsIrregularQuestStorySeen(int i) {
  if (!IsIrregularQuest(i)) return false;
  const char* name = GetQuestName(i);
  // Quest "q2_05" pairs with the flag "adv503_n00" and "q2_14" with "adv503_n09"; an irregular
  // quest with any other name counts as not seen.
  for (int m = 5; m <= 14; ++m) {
    char quest[16];
    std::snprintf(quest, sizeof quest, "q2_%02d", m);
    if (std::strcmp(name, quest) != 0) continue;
    char story[16];
    std::snprintf(story, sizeof story, "adv503_n%02d", m - 5);
    return IsFlagSet(story);
  }
  return false;
}

// Only characters 8 and 9 are ever refused, and only outside modes 1 and 2 while "adv200" is not
// set. Until then 8 may enter "q1_02" alone and 9 "q1_03" alone.
bool IsCharacterAllowedInQuest(int character, int i) {
  const int mode = GetGameMode();
  if (mode == 1 || mode == 2) return true;
  if (character != 8 && character != 9) return true;
  if (IsFlagSet("adv200")) return true;
  return GetQuest(i) != nullptr && std::strcmp(GetQuestName(i), character == 8 ? "q1_02" : "q1_03") == 0;
}

bool IsQuestNamed_q3_00(int i) {
  return GetQuest(i) != nullptr && std::strcmp(GetQuestName(i), "q3_00") == 0;
}
bool IsQuestNamed_q3_06(int i) {
  return GetQuest(i) != nullptr && std::strcmp(GetQuestName(i), "q3_06") == 0;
}
bool IsQuestBoardValue2(int i) { return GetQuest(i) != nullptr && GetQuestBoardValue(i) == 2; }

// Lists the highest row first. `any_uncleared` is only ever set to true, so the caller must start
// it at false; when the array fills up, the remaining rows no longer affect it. With null
// `indices` the capacity is ignored and all open quests are counted.
int ListOpenQuestsOfDungeon(int dungeon, int* indices, int capacity, bool* any_uncleared) {
  int n = 0;
  char open[32];
  for (int i = GetQuestCount() - 1; i >= 0; --i) {
    if (GetQuestDungeon(i) != dungeon) continue;
    FormatOpenFlagName(open, GetQuestName(i));
    if (!IsFlagSet(open)) continue;
    if (indices != nullptr) {
      if (n >= capacity) break;
      indices[n] = i;
    }
    ++n;
    if (!IsQuestFlagSet(i) && any_uncleared != nullptr) *any_uncleared = true;
  }
  return n;
}

// The two arrays run in parallel, so entry n of both is the same dungeon, in ascending order. Each
// needs room for kDungeonCount entries, as no capacity is passed.
int ListDungeonsWithOpenQuests(int* dungeons, bool* any_uncleared) {
  int n = 0;
  for (int d = 0; d < kDungeonCount; ++d) {
    bool uncleared = false;
    if (ListOpenQuestsOfDungeon(d, nullptr, 0, &uncleared) == 0) continue;
    if (dungeons != nullptr) dungeons[n] = d;
    if (any_uncleared != nullptr) any_uncleared[n] = uncleared;
    ++n;
  }
  return n;
}

// ------------------------------------------------------------- quest opening

void FormatOpenFlagName(char* out32, const char* name) {
  // The buffer must hold 32 bytes. The longest row name, 24 characters, takes 28 with the prefix
  // and the zero; a longer text is cut.
  if (out32 != nullptr) std::snprintf(out32, 32, "Op_%s", name != nullptr ? name : "");
}

const QuestEvent* GetQuestEvent(int i) {
  return reinterpret_cast<const QuestEvent*>(
      Store().quest_events.Row(i < 0 ? GetCurrentMissionId() : i, kQuestEventRowBytes));
}

// The rows name no music: the stage keeps its quest track and follows it.
uint32_t QuestEventMusicKey(const QuestEvent*) { return 0; }
uint32_t QuestEventAltMusicKey(const QuestEvent*) { return 0; }
uint16_t QuestEventNoFollow(const QuestEvent*) { return 0; }

const char* GetQuestEventName(const QuestEvent* event) {
  return Text(event != nullptr ? event->bytes : nullptr, 0, kQuestEventNameBytes);
}

// Sets the "Op_" flag of each quest event whose conditions now hold and queues the notices. Flags
// are set as the rows are walked, so a condition that reads the flag of an earlier row sees it in
// the same call, while one that reads a later row's flag has to wait for the next call.
void UpdateQuestOpenFlags() {
  const uint32_t dungeon_notice = HashName("Op_Dungeon");
  const uint32_t quest_notice = HashName("Op_Quest");
  for (int r = 0; r < GetQuestEventCount(); ++r) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(GetQuestEvent(r));
    char name[kQuestEventNameBytes + 1];
    // Copied out because the condition texts below may use up the rotating buffers of Text while
    // the name is still needed.
    std::snprintf(name, sizeof name, "%s", Text(row, 0, kQuestEventNameBytes));
    char open[32];
    FormatOpenFlagName(open, name);
    // A row opens once; skipping it here keeps its notices from being queued again on later calls.
    if (IsFlagSet(open)) continue;
    ConditionList lists[3];
    // Quests open on lists A and B together, or on list C alone.
    if (SetUpConditions(row + kQuestEventConditions, lists) &&
        !((AllHold(lists[0]) && AllHold(lists[1])) || AnyHolds(lists[2]))) {
      continue;
    }
    SetFlagValue(open, 1);
    const int quest = FindQuestIndexByName(name);
    // The quest row is found by name, not by r. Without one the dungeon part is skipped, since -1
    // would read the dungeon of the current mission.
    if (quest >= 0) {
      char dungeon[16];
      std::snprintf(dungeon, sizeof dungeon, "DUNGEON%02d", GetQuestDungeon(quest));
      // The first quest opened in a dungeon opens the dungeon too: dungeon 4 sets "DUNGEON04" and
      // queues its notice ahead of the quest's.
      if (!IsFlagSet(dungeon)) {
        SetFlagValue(dungeon, 1);
        AppendPendingRewardOnce(0, dungeon_notice, -1);
      }
    }
    AppendPendingRewardOnce(0, quest_notice, -1);
  }
}

// A negative index asks about the current mission, as in GetQuestEvent.
bool IsQuestEventCategory3(int i) {
  const QuestEvent* row = GetQuestEvent(i);
  return row != nullptr && Read<int16_t>(row->bytes, kQuestEventCategory) == 3;
}

bool IsPairQuest(int mission) { return IsQuestEventCategory3(mission); }

// Cleared means the flag with the row's plain name; the "Op_" flag plays no part.
int CountClearedQuests(int category) {
  int n = 0;
  for (int i = 0; i < GetQuestEventCount(); ++i) {
    const QuestEvent* row = GetQuestEvent(i);
    if (Read<int16_t>(row->bytes, kQuestEventCategory) == category && IsFlagSet(GetQuestEventName(row))) ++n;
  }
  return n;
}

// Walks the quest-event rows, not the quest rows, so a quest without such a row does not enter the
// figure.
float GetQuestCompletionPercent() {
  int counted = 0, cleared = 0;
  for (int i = 0; i < GetQuestEventCount(); ++i) {
    const QuestEvent* row = GetQuestEvent(i);
    if (Read<int16_t>(row->bytes, kQuestEventCounted) == 0) continue;
    ++counted;
    if (IsFlagSet(GetQuestEventName(row))) ++cleared;
  }
  return Percent(cleared, counted);
}

// ------------------------------------------------------------------- medals

void InitMedalKeys() {
  MedalKeys& m = Medals();
  for (int set = 0; set < kMedalSets; ++set) {
    // Starting from zero lets the keys be built again without running past the array.
    m.count[set] = 0;
    for (int r = 0; r < kMedalRuns[set].runs; ++r) {
      const MedalRun& run = kMedalRuns[set].run[r];
      for (int n = run.first; n <= run.last; ++n) {
        char id[16];
        std::snprintf(id, sizeof id, "en%02d_%02d", run.kind, n);
        // Set 1 gets the hashes of "en00_03" and "en09_00", one from each of its runs.
        m.keys[set][m.count[set]++] = HashName(id);
      }
    }
  }
  m.made = true;
}

int GetMedalCount(int set) {
  if (set < 0 || set >= kMedalSets) return 0;
  return GetGameDataBlock()->medal_counters[set];
}

// An unknown set is ignored; the counter stays within 0..999.
void SetMedalCount(int set, int n) {
  if (set < 0 || set >= kMedalSets) return;
  GetGameDataBlock()->medal_counters[set] = std::clamp(n, 0, 999);
}

// A negative stored counter is taken as 0. Adding 10 to 995 stops at 999, and a negative n cannot
// go below 0.
void AddMedalCount(int set, int n) {
  const int c = GetMedalCount(set);
  SetMedalCount(set, c < 0 ? n : c + n);
}

int FindMedalSetByKey(uint32_t key) {
  // The keys are built on the first search, so no earlier call of InitMedalKeys is needed.
  if (!Medals().made) InitMedalKeys();
  const MedalKeys& m = Medals();
  for (int set = 0; set < kMedalSets; ++set) {
    for (int k = 0; k < m.count[set]; ++k) {
      if (m.keys[set][k] == key) return set;
    }
  }
  return -1;
}

void AddMedalCountByKey(uint32_t key, int n) {
  const int set = FindMedalSetByKey(key);
  // Keys that belong to no set are dropped without a count.
  if (set >= 0) AddMedalCount(set, n);
}
