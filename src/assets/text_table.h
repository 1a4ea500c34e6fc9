#pragma once
// The game's display texts: eighteen tables loaded at boot from the packed
// asset "GAME_TEXT", each a list of zero-terminated cp932 texts keyed by the
// name hash of a label. One label may carry several texts; they are told
// apart by an occurrence number counted in entry order: the table's own
// entries first, then the entries that content packs add at run time.
//
// Table data (u32 little-endian): N, then N records { text offset, label
// hash }, then the texts. Offsets count from the table's first byte. An
// addition is a block of the same layout of which only the first record is
// read.
//
// After the boot the tables are only read; no locks.
#include <cstdint>

class CTask;

// Game texts by label: the occurrence-th entry of that label. Null when the
// label is missing.
const char* GetGameText(const char* label, int occurrence);
// Numbered texts (table 0) by key: a quest row's text id or a character's
// id name. Null when the key has no occurrence-th text.
const char* GetNumberText(uint32_t key, int occurrence);
// Music titles (table 10) by label: the sound test's entry names. Null when
// the label has no occurrence-th text.
const char* GetSoundTitleText(const char* label, int occurrence);

enum TextKind : int {
  kTextName = 0,
  kTextHelp = 1,
  kTextItemName = 2,
  kTextStage = 3,
  kTextScenario = 4,
  kTextMission = 5,
  kTextVoice = 6,
  kTextBuki = 7,
  kTextMenu = 8,
  kTextNews = 9,
  kTextSound = 10,
  kTextSoundInfo = 11,
  kTextSoundCue = 12,
  kTextMedal = 13,
  kTextArmsInfo = 14,
  kTextSkillInfo = 15,
  kTextMedalPop = 16,
  kTextTutorial = 17,
};
inline constexpr int kTextKindCount = 18;
inline constexpr int32_t kGameTextAreaBytes = 0x24000;
inline constexpr int32_t kTextAdditionNodeBytes = 8192;
inline constexpr int32_t kSubtitleBytes = 0x10000;

// The entry name of a kind's table in the text file; null outside 0..17.
const char* TextTableName(int kind);

// Every kind unbound, no additions; the text asset gets its one slot.
void InitTextTables();
// Unbinds every kind, drops the additions, releases the text asset and the
// "GAME_TEXT" area.
void ReleaseTextTables();
// Binds each kind to its entry of the loaded "TEXT" slot.
void RegisterTextTables();
// Binds one kind to table data of size bytes. A table whose count does not
// fit in size leaves the kind unbound; false then.
bool BindTextTable(int kind, const uint8_t* data, int32_t size);
// Copies one addition block into "GAME_TEXT" and appends it to the kind.
// Dropped for a null block, size <= 0, an unbound kind, a block too small
// for its record, a full area or a full node block.
void AddTextEntries(int kind, const uint8_t* block, int32_t size);

// Boot loads, queued for the task: the text file into the text asset, and
// the subtitle pack whole into its block of "JIMAKU_TEXT". True when a load
// was started (the file is listed and a task record was free).
bool LoadGameText(CTask* task);
bool LoadSubtitleText(CTask* task);
// Whether the text file's load filled the text asset's slot.
bool IsGameTextLoaded();
// Null when the text file loaded and is one: it has at least one of the 18
// tables, each with a count that fits in its entry. Else why not (for a
// file that did not load, the load's fault).
const char* GameTextError();
// Hands the loaded subtitle pack to the caption display; false when there
// is none (the file was missing or empty).
bool RegisterSubtitleText();
// For the boot loads: the text asset, and the node blocks of the additions
// lists of kinds 7 and 14 taken from "GAME_TEXT" (512 additions each).
class CCatAsset;
CCatAsset* TextAsset();
void AttachTextAdditionBlocks();

// Lookups. Counts are 0 and texts null while a kind is unbound.
int GetTextCount(int kind);
int CountTextLabel(int kind, uint32_t hash);
int FindTextIndex(int kind, uint32_t hash, int occurrence);
// Null beyond the entries, and for a text whose offset lies outside its
// table or block or that does not end inside it.
const char* GetTextAt(int kind, int index);
const char* GetText(int kind, uint32_t hash, int occurrence);
const char* GetTextByLabel(int kind, const char* label, int occurrence);
const char* GetLabelText(int kind, const char* label, int occurrence);
const char* GetSystemText(const char* label, int occurrence);
// Label hash 0 names no weapon: the "NOITEM" text.
const char* GetWeaponName(uint32_t label_hash);
// The label hash of entry index of a kind (0 beyond the entries), for tools.
uint32_t GetTextLabelHashAt(int kind, int index);

// File-name keys of the character files.
void CacheCharaKeyHashes();
uint32_t CharaKeyHashCharacos();
uint32_t CharaKeyHashModel();
uint32_t CharaKeyHashMotion();
