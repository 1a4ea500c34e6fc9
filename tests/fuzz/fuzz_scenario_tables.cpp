// Arbitrary bytes as the four scenario tables, installed as the game
// installs them, then the event picks, the quest opening and every quest
// field read: a table is used only when its rows fit in its entry, every
// answer stays within its table and range, and nothing is read outside the
// entries.
//
// Input: four uint32 lengths (FLAG, EVENT, QUEST, QUEST_EV), ten uint32
// words of the timing mask, an int32 group, then the four parts in that
// order; a length past the bytes left takes what is left, and a short head
// reads as zeros.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"

namespace {

constexpr size_t kHeadBytes = 4 * 4 + 4 * kTimingMaskWords + 4;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

uint32_t Word(const uint8_t* head, size_t at) {
  uint32_t word;
  std::memcpy(&word, head + at, sizeof word);
  return word;
}

// Whether a table of `row_bytes` rows declared by the entry fits in it.
bool Fits(const std::vector<uint8_t>& entry, size_t row_bytes) {
  if (entry.size() < 4) return false;
  return 4 + uint64_t{Word(entry.data(), 0)} * row_bytes <= entry.size();
}

// The rows the game should use of the entry: its count when they fit, else
// none.
int64_t Rows(const std::vector<uint8_t>& entry, size_t row_bytes) {
  return Fits(entry, row_bytes) ? int64_t{Word(entry.data(), 0)} : 0;
}

// A row pointer the game hands out lies on a row of its table.
bool IsEventRow(const uint8_t* row) {
  if (row == nullptr) return true;
  const uint8_t* first = GetEvent(0);
  if (first == nullptr || row < first) return false;
  const auto offset = static_cast<size_t>(row - first);
  return offset % kEventRowBytes == 0 && offset / kEventRowBytes < static_cast<size_t>(GetEventCount());
}

void CheckText(const char* text, size_t width) {
  Check(text != nullptr && strnlen(text, width + 1) <= width);
}

void ReadQuest(int i) {
  CheckText(GetQuestName(i), 20);
  CheckText(GetQuestBoardText(i), 40);
  CheckText(GetQuestBoardText2(i), 28);
  CheckText(GetQuestDetailText(i), 68);
  CheckText(GetQuestLongText(i), 200);
  CheckText(GetQuestNoteText(i), 64);
  (void)GetQuestNameHash(i);
  (void)GetQuestDungeon(i);
  (void)GetQuestMarksA(i);
  (void)GetQuestMarksB(i);
  (void)GetQuestBoardValue(i);
  (void)GetQuestKind(i);
  (void)GetQuestRule(i);
  (void)GetQuestBoardNumber(i);
  (void)GetQuestGoalType(i);
  (void)GetQuestGoalEntryCount(i);
  (void)GetQuestLabelCount(i);
  // Array elements from one before to one past each array.
  for (int n = -1; n <= 16; ++n) {
    if (n < 0 || n >= 8) Check(GetQuestGoalCount(i, n) == 0 && GetQuestGoalKey(i, n) == 0);
    if (n < 0 || n >= 13) Check(GetQuestGoalIndex(i, n) == 0);
    if (n < 0 || n >= 16) Check(GetQuestLabelHash(i, n) == 0);
  }
  for (int c = -1; c <= 32; c += 11) (void)IsQuestCharacterMarked(c, i);
  for (int c = 7; c <= 9; ++c) (void)IsCharacterAllowedInQuest(c, i);
  (void)IsQuestFlagSet(i);
  (void)IsIrregularQuest(i);
  (void)IsIrregularQuestStorySeen(i);
  (void)IsQuestNamed_q3_00(i);
  (void)IsQuestNamed_q3_06(i);
  (void)IsQuestBoardValue2(i);
  (void)IsQuestEventCategory3(i);
  CheckText(GetQuestEventName(GetQuestEvent(i)), 24);
}

void RunEvents(const uint32_t* mask, int32_t group) {
  const int count = GetEventCount();
  int indices[kMaxPickedEvents + 1];
  indices[kMaxPickedEvents] = INT_MIN;  // a guard: only a collect past its capacity writes here
  for (const int g : {group, -1}) {
    const int found = CollectEligibleEvents(indices, kMaxPickedEvents, mask, g);
    Check(found >= 0 && found <= kMaxPickedEvents && indices[kMaxPickedEvents] == INT_MIN);
    for (int k = 0; k < kMaxPickedEvents; ++k) {
      Check(k < found ? indices[k] >= 0 && indices[k] < count : indices[k] == -1);
      if (k > 0 && k < found) Check(indices[k] > indices[k - 1]);
    }
    const uint8_t* picked = PickEvent(mask, g);
    Check(IsEventRow(picked) && (picked == nullptr) == (found == 0));
  }
  Check(CollectEligibleEvents(nullptr, 0, mask, group) == 0);
  (void)PickEvent(nullptr, group);
  (void)PickCityEvent(static_cast<int>(mask[0]));
  (void)HasOpenCharacterEvent();
  (void)HasUnseenCharacterEvent();
  for (int i = 0; i < count; ++i) {
    const std::string name = GetEventName(GetEvent(i));
    Check(name.size() <= 24);
    // The first row of a name is the one found by it.
    const int found = FindEventIndex(name.c_str());
    Check(found >= 0 && found <= i && name == GetEventName(GetEvent(found)));
    Check(CountSeenEventsWithPrefix(name.c_str()) <= count);
  }
  Check(GetEvent(-1) == nullptr && GetEvent(count) == nullptr);
  Check(CountSeenEventsWithPrefix("") >= 0 && CountSeenEventsWithPrefix(nullptr) == 0);
  const float percent = GetEventCompletionPercent();
  Check(percent >= 0.0f && percent <= 100.0f);
}

void RunQuests() {
  const int count = GetQuestCount();
  UpdateQuestOpenFlags();
  UpdateQuestOpenFlags();
  Check(GetPendingRewardCount() >= 0 && GetPendingRewardCount() <= 100);
  int dungeons[kDungeonCount];
  bool uncleared[kDungeonCount];
  const int open = ListDungeonsWithOpenQuests(dungeons, uncleared);
  Check(open >= 0 && open <= kDungeonCount);
  std::vector<int> quests(static_cast<size_t>(count) + 1, INT_MIN);
  for (int d = -1; d <= kDungeonCount; ++d) {
    bool any = false;
    const int n = ListOpenQuestsOfDungeon(d, quests.data(), count, &any);
    Check(n >= 0 && n <= count && quests[count] == INT_MIN);
    for (int k = 0; k < n; ++k) Check(quests[k] >= 0 && quests[k] < count && GetQuestDungeon(quests[k]) == d);
  }
  for (int category = 0; category <= 5; ++category) {
    Check(CountClearedQuests(category) >= 0 && CountClearedQuests(category) <= GetQuestEventCount());
  }
  const float percent = GetQuestCompletionPercent();
  Check(percent >= 0.0f && percent <= 100.0f);
  for (int i = 0; i < count; ++i) {
    ReadQuest(i);
    const std::string name = GetQuestName(i);
    const int found = FindQuestIndexByName(name.c_str());
    Check(found >= 0 && found <= i && name == GetQuestName(found));
  }
  // Rows outside both tables, directly and as the current mission (which a
  // negative row asks for).
  const int past = std::max(count, GetQuestEventCount());
  for (const int i : {past, past + 1, INT_MAX, INT_MIN, -1}) {
    SetCurrentMissionId(i);
    for (const int row : {i, -1}) {
      Check(GetQuest(row) == nullptr && GetQuestEvent(row) == nullptr);
      Check(GetQuestName(row)[0] == 0 && GetQuestDungeon(row) == 0 && !IsQuestFlagSet(row));
      ReadQuest(row);
    }
  }
  SetCurrentMissionId(0);
  for (int number = -1; number <= 12; number += 13) {
    for (int kind = -1; kind <= 3; ++kind) {
      const int id = MakeMissionId(number, kind);
      Check(kind == 0 ? id == number : id >= -1 && id < count);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  uint8_t head[kHeadBytes] = {};
  if (size > 0) std::memcpy(head, data, std::min(size, kHeadBytes));
  uint32_t mask[kTimingMaskWords];
  for (int w = 0; w < kTimingMaskWords; ++w) mask[w] = Word(head, 16 + 4 * w);
  int32_t group;
  std::memcpy(&group, head + 16 + 4 * kTimingMaskWords, sizeof group);

  // Exact-size copies, so any read past an entry is caught; the flag load
  // writes into its rows, and their storage is aligned for them.
  std::vector<uint8_t> parts[4];
  size_t at = std::min(size, kHeadBytes);
  for (int p = 0; p < 4; ++p) {
    const size_t length = std::min<size_t>(Word(head, 4 * p), size - at);
    if (length > 0) parts[p].assign(data + at, data + at + length);
    at += length;
  }
  // An empty part is still an entry: one of no bytes.
  uint8_t none = 0;
  const auto entry = [&](std::vector<uint8_t>& part) { return part.empty() ? &none : part.data(); };

  ResetSystemData();
  ResetGameData(0);
  SetCurrentMissionId(0);
  LoadFlagTable(entry(parts[0]), static_cast<int32_t>(parts[0].size()));
  Check(CountFlagDefinitions(-1) == Rows(parts[0], sizeof(FlagDefinition)));
  ResetFlagBank2(0);
  ResetFlagBank1(0);
  ResetFlagBank0(0);
  Check(SetEventTable(entry(parts[1]), static_cast<int32_t>(parts[1].size())) ==
        Fits(parts[1], kEventRowBytes));
  Check(SetQuestTable(entry(parts[2]), static_cast<int32_t>(parts[2].size())) ==
        Fits(parts[2], kQuestRowBytes));
  Check(SetQuestEventTable(entry(parts[3]), static_cast<int32_t>(parts[3].size())) ==
        Fits(parts[3], kQuestEventRowBytes));
  Check(GetEventCount() == Rows(parts[1], kEventRowBytes) &&
        GetQuestCount() == Rows(parts[2], kQuestRowBytes) &&
        GetQuestEventCount() == Rows(parts[3], kQuestEventRowBytes));

  RunEvents(mask, group);
  RunQuests();

  // Everything taken out again: no table keeps a pointer into the parts.
  LoadFlagTable(nullptr, 0);
  const uint8_t zero[4] = {};
  SetEventTable(zero, sizeof zero);
  SetQuestTable(zero, sizeof zero);
  SetQuestEventTable(zero, sizeof zero);
  ReleaseScenarioData();
  Check(GetEventCount() == 0 && GetQuestCount() == 0 && GetQuestEventCount() == 0 &&
        CountFlagDefinitions(-1) == 0);
  return 0;
}
