// Lookups of the voice tables by the voice language of the moment.
#include "sound/voice/voice_tables.h"

#include "game/game_state.h"

namespace {

constexpr int kSetSearchLimit = 255;

// A null entry means the built-in tables of that set are in use.
const VoiceTableSet* g_override[2] = {nullptr, nullptr};

const VoiceSetRecord* FindInList(const VoiceSetRecord* const* list, uint32_t key) {
  if (list == nullptr) return nullptr;
  for (int i = 0; i < kSetSearchLimit && list[i] != nullptr; ++i) {
    if (list[i]->nameKey == key) return list[i];
  }
  return nullptr;
}

// Entry i of a null-ended list; null at its end and past it.
const VoiceSetRecord* RecordAt(const VoiceSetRecord* const* list, int i) {
  if (list == nullptr || i < 0) return nullptr;
  // Every entry before i is checked first, so the list is never read past its null end. With two
  // records, i = 2 returns the end itself and i = 3 stops at k = 2.
  for (int k = 0; k < i; ++k) {
    if (list[k] == nullptr) return nullptr;
  }
  return list[i];
}

}  // namespace

int VoiceTableSetOf(int language) { return language == 0 ? 0 : 1; }

// Only the pointer is kept, so the tables must outlive their use here, including rows that a voice
// player still holds.
void SetVoiceTables(int set, const VoiceTableSet* tables) { g_override[set == 0 ? 0 : 1] = tables; }

const VoiceTableSet& CurrentVoiceTables() {
  const int set = VoiceTableSetOf(GetVoiceLanguage());
  // Chosen anew at each call: a replaced set shows at the next lookup, while pointers already
  // handed out stay with the old tables.
  return g_override[set] != nullptr ? *g_override[set] : BuiltInVoiceTables(set);
}

const uint16_t* GetCharaVoiceLines(int c) {
  if (c < 0 || c >= kVoiceCharaCount) return nullptr;
  return CurrentVoiceTables().charaLines[c];
}

const CharaKeyVoiceRow* GetCharaKeyVoiceTable() { return CurrentVoiceTables().keyVoices; }

const VoiceSequenceEntry* GetVoiceSequenceTable() { return CurrentVoiceTables().sequences; }

const VoiceScriptRecord* GetVoiceScriptTable(int n) {
  const VoiceScriptRecord* table = CurrentVoiceTables().scripts;
  if (table == nullptr || n < 0) return nullptr;
  // n may name the end record (an empty table), nothing past it.
  for (int i = 0; i < n; ++i) {
    // With the end record at index 3, n = 3 returns that record and n = 4 gives null.
    if (table[i].lineCount == 0) return nullptr;
  }
  return table + n;
}

// There is no null test here, unlike for scripts and set lists, so each table set must supply
// stageLines.
const StageVoiceLines& GetStageVoiceLines() { return *CurrentVoiceTables().stageLines; }

const VoiceSetRecord* GetVoiceSetRecord(int i) { return RecordAt(CurrentVoiceTables().charaSets, i); }

const VoiceSetRecord* GetEnemyVoiceSetRecord(int i) { return RecordAt(CurrentVoiceTables().enemySets, i); }

const VoiceSetRecord* FindVoiceSetRecord(uint32_t key) {
  return FindInList(CurrentVoiceTables().charaSets, key);
}

const VoiceSetRecord* FindEnemyVoiceSetRecord(uint32_t key) {
  return FindInList(CurrentVoiceTables().enemySets, key);
}
