#pragma once
// The voice tables. The two voice languages' banks hold their cues in
// different orders, so every table of cue indices exists twice: set 0 for
// voice language 0 (the banks ending in "en") and set 1 for any other
// language. The rows live in voice_tables_data.cpp; the lookups here pick
// the set by the voice language at each call (nothing is cached).
//
// Cue indices are those of the system voice bank ("SYS_VOICEen" or
// "SYS_VOICE") unless a table says otherwise; MakeVoiceCueId (voice.h)
// turns them into cue ids.
#include <cstdint>

// Voice characters: 0..9 the ten characters, 10..19 their second forms.
inline constexpr int kVoiceCharaCount = 20;
inline constexpr int kVoiceLineCount = 45;  // lines 0..44 of each character
inline constexpr int kVoiceSequenceCount = 56;
inline constexpr int kVoiceScriptLines = 7;

// One row of the key-voice table; the table ends at chara -1.
struct CharaKeyVoiceRow {
  int16_t chara;
  int16_t key;  // the other character (0..19), e.g. the versus opponent
  int16_t cue;
};

// One sequence of voice player A: lineCount lines (1 or 2).
struct VoiceSequenceEntry {
  int16_t lineCount;
  int16_t cue[2];
};

// One scripted exchange of voice player B; the table ends at lineCount 0.
struct VoiceScriptRecord {
  int16_t charaA;  // charaA < charaB, both 0..9
  int16_t charaB;
  int16_t key;                     // 0..4
  int16_t lineCount;               // 2..7
  int16_t cue[kVoiceScriptLines];  // unused ones 0
};

// The stage and mission lines (32-bit cue indices).
struct StageVoiceLines {
  int32_t stage[3];
  int32_t flaggedClear[2];
  int32_t flaggedSet[2];
  int32_t random[6];
  int32_t mission[2][4];  // mission 0 and mission 1, lines 0..3
  int32_t special[3];
};

// One action row of a voice set: the line numbers one of which the
// action speaks; count 0 has no voice.
struct VoiceLineRow {
  const int32_t* lines;
  uint16_t count;
};

// A voice set of a character or an enemy, one record per set name and
// language. The line table gives the cue index of each line in the set's
// own bank (the character's voice bank or the action-effect bank); the
// row table gives each action's lines. rowCount and lineCount are the
// table sizes, for callers that index them.
struct VoiceSetRecord {
  uint32_t nameKey;  // HashName of the set name
  const uint16_t* lineTable;
  const VoiceLineRow* rowTable;
  uint16_t lineCount;
  uint16_t rowCount;
};

// Everything of one language. The voice-line tables of characters 18 and
// 19 are those of 8 and 9.
struct VoiceTableSet {
  const uint16_t* charaLines[kVoiceCharaCount];  // kVoiceLineCount each
  const CharaKeyVoiceRow* keyVoices;
  const VoiceSequenceEntry* sequences;  // kVoiceSequenceCount entries
  const VoiceScriptRecord* scripts;
  const StageVoiceLines* stageLines;
  const VoiceSetRecord* const* charaSets;  // null-ended
  const VoiceSetRecord* const* enemySets;  // null-ended
};

// The built-in tables of set 0 or 1 (voice_tables_data.cpp).
const VoiceTableSet& BuiltInVoiceTables(int set);
// The set in use for a voice language: 0 for language 0, else 1.
int VoiceTableSetOf(int language);
// Replaces the tables of set 0 or 1 (null: the built-in ones again), so
// tools and tests can play through tables of their own.
void SetVoiceTables(int set, const VoiceTableSet* tables);

// The current language's tables (GetVoiceLanguage at each call).
const VoiceTableSet& CurrentVoiceTables();
// Line table of voice character c (0..19): 45 cue indices; null for any
// other c.
const uint16_t* GetCharaVoiceLines(int c);
const CharaKeyVoiceRow* GetCharaKeyVoiceTable();
const VoiceSequenceEntry* GetVoiceSequenceTable();
// The script table; n is the record to start at (0 for all of it), up to
// the end record; null for n < 0 or past the end record.
const VoiceScriptRecord* GetVoiceScriptTable(int n);
const StageVoiceLines& GetStageVoiceLines();
// Record i of the language's character or enemy list; null at the end,
// past it and for i < 0.
const VoiceSetRecord* GetVoiceSetRecord(int i);
const VoiceSetRecord* GetEnemyVoiceSetRecord(int i);
// The first record of the list with that name key (at most 255 are
// searched); null when none.
const VoiceSetRecord* FindVoiceSetRecord(uint32_t key);
const VoiceSetRecord* FindEnemyVoiceSetRecord(uint32_t key);

// Numbers of records in the built-in lists.
inline constexpr int kCharaVoiceSetCount = 20;
inline constexpr int kEnemyVoiceSetCount = 78;
inline constexpr int kCharaVoiceSetRows = 36;
inline constexpr int kCharaVoiceSetLines = 128;
inline constexpr int kEnemyVoiceSetLines = 13;
