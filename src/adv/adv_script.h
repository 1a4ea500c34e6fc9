#pragma once
// The parsed story scripts of the scene player: ten slots of one script
// each. A script is cp932 text of brace commands ("{NAME：arg：arg}"),
// dialogue in 「」 or （）, "//" comments and "\" / "￥" escapes; its
// vocabulary (command names, keywords, sections) is data, read from the
// command table (bound CSV table 0) and the speaker and test tables
// (bound tables 1 and 2).
//
// Parse walks the text twice: pass 1 counts the entries of the seven
// tables, pass 2 fills them in the slot's work area (or one allocation of
// its own when the slot has none). Table entries hold offsets into the
// script text and rows of the CSV tables, and the slot keeps pointers to
// both, so they must stay in memory, unchanged, while the slot is used.
// The text need not end in a zero byte: no read goes past the given
// length.
//
// Errors are diagnostics: the parse goes on after each and the last one
// stays readable (ErrorCode, ErrorLine) until the next parse; errors 14
// and 15 clear the whole object, so every command count then reads 0.
//
// Threads: the scene's update passes (main frame thread).
#include <cstdint>

#include "system/memory/memory.h"

class CCsvTable;

// cp932 characters the script rules test, as lead * 256 + trail.
inline constexpr int kScriptOpen0 = 0x8175;   // 「
inline constexpr int kScriptClose0 = 0x8176;  // 」
inline constexpr int kScriptOpen1 = 0x8169;   // （
inline constexpr int kScriptClose1 = 0x816A;  // ）
inline constexpr int kScriptYen = 0x818F;     // ￥
inline constexpr int kScriptSpace = 0x8140;   // ideographic space
inline constexpr int kScriptColon = 0x8146;   // ：

// One cp932 character at pos: a lead byte (0x80..0x9F, 0xE0..0xFF) joins
// the next byte when that is 0x40 or above and inside the length. Sets
// *size to 1 or 2. pos must be below length.
int ScriptCharAt(const char* text, int32_t length, int32_t pos, int32_t* size);
// The first `length` bytes of text into out (size bytes), as many whole
// characters as leave room for the terminator; the bytes written.
int32_t CopyScriptText(char* out, int32_t size, const char* text, int32_t length);

// Parse errors.
enum ScriptError : int32_t {
  kScriptNoError = 0,
  kScriptNoCommand = 1,   // a brace command inside a block that is no command
  kScriptBadTest = 4,     // a conditional-block test that cannot be resolved
  kScriptNoOpener = 5,    // a conditional-block closer without opener
  kScriptSlash = 6,       // a single "/" in block state
  kScriptStray = 7,       // a stray character in block state
  kScriptStrayClose = 8,  // a closing bracket in block state
  kScriptNoSpeaker = 9,   // dialogue without a table-1 reference before it
  kScriptReopen = 10,     // the open dialogue's opening bracket again
  kScriptOpenBlock = 11,  // the text ends inside a block
  kScriptOpenTest = 12,   // the text ends inside a conditional block
  kScriptNoMemory = 13,   // the tables fit neither the work area nor memory
  kScriptMismatch = 14,   // a conditional-block closer that does not match
  kScriptNoCloser = 15,   // a GAME block opener without closer
};

// Classifications of a brace command (CScript::ParseCommand).
enum ScriptClass : int32_t {
  kClassNone = 0,
  kClassCommand = 1,
  kClassBlockOpener = 2,
  kClassBlockCloser = 3,
  kClassSpeaker = 4,  // a row of bound table 1
  kClassTest = 5,     // a row of bound table 2
  kClassVoice = 6,
  kClassShift = 7,
  kClassWait = 8,
  kClassTestOpener = 9,
  kClassTestCloser = 10,
  kClassBegin = 11,
  kClassEnd = 12,
};

// Walk states the classifier depends on.
enum ScriptState : int32_t {
  kScriptOutside = 0,
  kScriptBlock = 1,
  kScriptDialogue0 = 2,  // 「」
  kScriptDialogue1 = 3,  // （）
};

// Text-run kinds.
inline constexpr int32_t kRunText = 1;
inline constexpr int32_t kRunTest = 2;     // a row of bound table 2
inline constexpr int32_t kRunSpeaker = 6;  // a row of bound table 1

// Line flags.
inline constexpr int32_t kLinePlain = 1;         // value: the accumulated shift
inline constexpr int32_t kLineTestOpener = 2;    // value: jump-table index
inline constexpr int32_t kLineTestCloser = 4;    // value: the shift
inline constexpr int32_t kLineBlockOpener = 8;   // value: the closer's line
inline constexpr int32_t kLineBlockCloser = 16;  // value: the partner's code

// Table entries are int32 fields only; text is held as byte offsets into
// the slot's script text, so the tables take the same room on every
// platform.
struct ScriptVoice {
  int32_t text;  // a VOICE command's argument text
  int32_t length;
};
struct ScriptRun {
  int32_t kind;
  int32_t offset_or_table;  // kRunText: offset; else the bound table, 1 or 2
  int32_t length_or_row;    // kRunText: length; else the table's row
};
struct ScriptUnit {
  int32_t kind;  // 0 「」, 1 （）
  int32_t first_run;
  int32_t voices;  // voices recorded when it closed
};
struct ScriptCommand {
  int32_t code;
  int32_t text;  // the argument text after the name cell
  int32_t length;
};
struct ScriptJump {
  int32_t table;  // the bound table tested, 2; 0 when the test could not be built
  int32_t row;
  int32_t value;  // compare value: offset in the text, -1 for column 3 of the JUMP row
  int32_t value_length;
  int32_t closer;    // the closing line, -1 until found
  int32_t jump_row;  // the JUMP-section row of the opener
};
struct ScriptLine {
  int32_t command;  // commands recorded before it (1-based index for flags 8, 16)
  int32_t flags;
  int32_t value;
};

struct ScriptSlot {
  char* work = nullptr;  // the slot's own bytes (null when none)
  int32_t work_bytes = 0;
  const char* text = nullptr;  // null when free
  int32_t length = 0;
  int32_t references = 0;
  // The tables of the parse, for the runs and tests that name their rows.
  const CCsvTable* commands_table = nullptr;
  const CCsvTable* table1 = nullptr;
  const CCsvTable* table2 = nullptr;
  char* tables = nullptr;
  ScriptVoice* voices = nullptr;
  ScriptRun* runs = nullptr;
  ScriptUnit* units = nullptr;  // unit_count + 1 entries
  ScriptCommand* commands = nullptr;
  ScriptJump* jumps = nullptr;
  ScriptLine* lines = nullptr;
  int32_t* unit_starts = nullptr;  // unit_count + 2 entries
  int32_t voice_count = 0, run_count = 0, unit_count = 0, command_count = 0, jump_count = 0, line_count = 0;

  // The bytes at an offset of the text.
  const char* At(int32_t offset) const { return text + offset; }
  // A jump table's compare value.
  const char* JumpValue(const ScriptJump& jump, int32_t* length) const;
};

// The slot array, lent by the caller or owned.
class CScriptBuff {
 public:
  CScriptBuff() = default;
  CScriptBuff(const CScriptBuff&) = delete;
  CScriptBuff& operator=(const CScriptBuff&) = delete;
  virtual ~CScriptBuff() = default;

  // Frees an owned array first. count < 1 leaves no slots and gives 0.
  // Else the array takes count * (sizeof(ScriptSlot) + bytes): the slot
  // records, then each slot's work area of `bytes`. A null block is
  // allocated (and owned); a given block must hold that many bytes.
  // Returns the size.
  int32_t Alloc(int32_t count, int32_t bytes, void* block);
  // The same with the slots' work areas in a lent block of block_bytes,
  // which must hold count * bytes, and the slot records allocated (and
  // owned) apart, so that a block sized for the work areas is never
  // written past. A null or too small block leaves no slots and gives 0.
  // Returns the bytes of the block used.
  int32_t AllocLent(int32_t count, int32_t bytes, void* block, int32_t block_bytes);

  int32_t GetSlotCount() const { return slot_count_; }
  const ScriptSlot* GetSlot(int32_t i) const;

 protected:
  MemAllocInfo parse_alloc_;  // tables of a slot without a work area
  MemAllocInfo slot_alloc_;
  ScriptSlot* owned_ = nullptr;
  ScriptSlot* slots_ = nullptr;
  int32_t slot_count_ = 0;
  int32_t parse_alloc_slot_ = -1;  // the slot whose tables parse_alloc_ holds
};

class CScript : public CScriptBuff {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kSlotBytes = 16384;
  static constexpr int kMaxCells = 7;

  // Slot index, the same for the same text pointer and length (one more
  // reference); -1 when no slot is free or the tables fit nowhere (error
  // 13, the slot freed). Table 1 and table 2 may be null.
  int32_t Parse(const char* text, int32_t length, const CCsvTable* commands, const CCsvTable* table1,
                const CCsvTable* table2);
  // One reference less; at none the slot is free (its tables stay until
  // overwritten).
  void ReleaseLevel(int32_t slot);
  void SetError(int32_t code, int32_t line);
  int32_t ErrorCode() const { return error_code_; }
  int32_t ErrorLine() const { return error_line_; }
  // Frees an owned slot array and the parse allocation; no slots, no error.
  void Clear();
  // The same without freeing (the lent array is forgotten).
  void Reset();

  int32_t GetCommandCount(int32_t slot) const;
  // Writes the command's code, copies its argument text into text
  // (text_size bytes, zero terminated: longer text is cut at a character
  // boundary) and splits it into at most maximum - 1 cells; offsets
  // (maximum entries) gets each cell's start and, after the last, the
  // text's length. 0 cells, code -1 and an empty text for a command that
  // does not exist.
  int32_t GetLineCells(int32_t slot, int32_t* code, char* text, int32_t text_size, int32_t* offsets,
                       int32_t maximum, int32_t index) const;
  // Offsets of the cells of text, split at each "：" (at most maximum
  // cells; the last keeps further colons). Offset 0 is the first cell.
  static int32_t SplitCells(int32_t* offsets, int32_t maximum, const char* text, int32_t length);

  // Written forms of the keywords and the sections of a command table.
  struct Vocabulary {
    const char* keyword[5] = {};  // BEGIN, END, VOICE, SHIFT, WAIT; null when absent
    int32_t keyword_length[5] = {};
    int32_t game_first = -1, game_count = 0;
    int32_t jump_first = -1, jump_count = 0;
  };
  static Vocabulary ReadVocabulary(const CCsvTable* commands);

  // Classification 0..12 of a command text in a walk state. code: the
  // GAME code, the table row (4, 5, 9, 10) or the SHIFT / WAIT number;
  // partner: the partner's code (2, 3).
  static int32_t ParseCommand(int32_t* code, int32_t* partner, const char* text, int32_t length,
                              int32_t state, const CCsvTable* commands, const Vocabulary& vocabulary,
                              const CCsvTable* table1, const CCsvTable* table2);
  // Builds the test of a JUMP row for a command; true when it resolves.
  // The compare value's offset is from the command text.
  static bool ParseJumpTable(ScriptJump* jump, const char* text, int32_t length, const CCsvTable* commands,
                             int32_t jump_row, const CCsvTable* table2);

  // Dialogue-unit walk: the unit after `unit` reached through the gating
  // lines, -1 when there is none.
  int32_t FirstLine(int32_t slot) const { return NextLine(slot, -1); }
  int32_t NextLine(int32_t slot, int32_t unit) const;

 private:
  ScriptSlot* SlotAt(int32_t slot) const;
  bool PlaceTables(int32_t slot_index, const int32_t counts[6]);
  bool Walk(ScriptSlot* slot, bool fill, const CCsvTable* commands, const Vocabulary& vocabulary,
            const CCsvTable* table1, const CCsvTable* table2, int32_t counts[6]);

  int32_t error_code_ = 0;
  int32_t error_line_ = -1;
};
