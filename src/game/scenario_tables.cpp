/*
 * Answers scenario queries with no table behind them: quest rows are null, name lookups give -1
 * and the completion is 0. The only state is one quest-event row handed over by a caller, which
 * the quest-event query returns for every mission index until it is cleared.
 */
#include "game/scenario_tables.h"

#include <cstdio>

struct QuestEvent {
  uint32_t music_key;
  uint32_t alt_music_key;
  uint16_t no_follow;
};

namespace {

constexpr int kColosseumKind = 1;
constexpr int kTowerKind = 2;

struct HandedOverQuestEvent {
  bool set = false;
  QuestEvent event{};
} g_quest_event;

}  // namespace

float GetQuestCompletionPercent() { return 0.0f; }

// ------------------------------------------------------------- QUEST rows

const uint8_t* GetQuest(int) { return nullptr; }

int FindQuestIndexByName(const char*) { return -1; }

const uint8_t* FindQuestByName(const char* name) {
  const int i = FindQuestIndexByName(name);
  return i >= 0 ? GetQuest(i) : nullptr;
}

// Kinds 1 and 2 go through a name, so number 3 of kind 1 asks for "colosseum03"; the lookup above
// answers -1 for it.
int MakeMissionId(int number, int kind) {
  if (kind == 0) return number;
  if (kind != kColosseumKind && kind != kTowerKind) return -1;
  char name[32];
  std::snprintf(name, sizeof name, kind == kColosseumKind ? "colosseum%02d" : "floor%02d", number);
  return FindQuestIndexByName(name);
}

// ------------------------------------------------------ quest-event rows

const QuestEvent* GetQuestEvent(int) { return g_quest_event.set ? &g_quest_event.event : nullptr; }

uint32_t QuestEventMusicKey(const QuestEvent* event) { return event->music_key; }
uint32_t QuestEventAltMusicKey(const QuestEvent* event) { return event->alt_music_key; }
uint16_t QuestEventNoFollow(const QuestEvent* event) { return event->no_follow; }

void SetCurrentQuestEvent(uint32_t music_key, uint32_t alt_music_key, uint16_t no_follow) {
  g_quest_event.event = QuestEvent{music_key, alt_music_key, no_follow};
  g_quest_event.set = true;
}

// Drops only the mark: the row keeps its values, so a pointer taken earlier still reads the old
// keys.
void ClearCurrentQuestEvent() { g_quest_event.set = false; }

void ReleaseScenarioData() { ClearCurrentQuestEvent(); }
