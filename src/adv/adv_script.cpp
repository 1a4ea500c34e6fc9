/*
 * Parses script text in a Shift-JIS style encoding into tables of voices, runs, units, commands,
 * jumps and lines, and steps through the result. Parse puts a text into a free slot, or adds a
 * reference to the slot that already holds it, and ReleaseLevel gives that reference back. Parse
 * takes the command spellings from a CSV table, walks the text once to count entries, places the
 * tables, then walks it again to fill them. ScriptWalk carries the state of one pass and asks
 * ParseCommand to classify the text between braces. NextLine works on the finished tables, and
 * errors stay in the object as a code and a line.
 */
#include "adv/adv_script.h"

#include <array>
#include <cstring>
#include <new>

#include "assets/csv_table.h"
#include "system/number_text.h"

namespace {

// Values of the walker's await_. While it is not kAwaitNone, characters are passed over until the
// awaited one arrives.
constexpr int32_t kAwaitNone = 0;
constexpr int32_t kAwaitLineFeed = 1;
constexpr int32_t kAwaitBrace = 2;
// Every table entry is int32 fields.
constexpr int64_t kTableAlign = alignof(int32_t);

// Indexes both kKeywordNames and the keyword arrays of Vocabulary, so the order of the two lists
// must stay the same.
enum Keyword { kBegin, kEnd, kVoice, kShift, kWait };
constexpr const char* kKeywordNames[] = {"BEGIN", "END", "VOICE", "SHIFT", "WAIT"};

// Two empty strings are equal whatever their pointers are, so a null cell of length 0 never
// reaches memcmp.
bool Equal(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  if (a_length != b_length) return false;
  return a_length <= 0 || std::memcmp(a, b, static_cast<size_t>(a_length)) == 0;
}

// A cell of a table that may be absent, with the column and row checked.
CsvCell CellOf(const CCsvTable* table, int column, int row) {
  if (table == nullptr || column < 0 || row < 0 || column >= table->GetColumnCount() ||
      row >= table->GetRowCount())
    return CsvCell{nullptr, 0};
  return table->GetCell(column, row);
}

bool CellIs(const CsvCell& cell, const char* text) {
  return cell.text != nullptr && Equal(cell.text, cell.length, text, static_cast<int32_t>(std::strlen(text)));
}

// True when the cell's last character is "：".
bool EndsInColon(const CsvCell& cell) {
  // Reads from the start because a trail byte cannot be told from a single character when looking
  // backwards. An empty cell leaves -1, which is no colon.
  int32_t last = -1;
  for (int32_t pos = 0, size = 0; pos < cell.length; pos += size)
    last = ScriptCharAt(cell.text, cell.length, pos, &size);
  return last == kScriptColon;
}

// A command text split at its colons. It holds offsets into the caller's text and copies nothing,
// so the text must outlive it. Cell 0 exists even for an empty text.
struct Cells {
  int32_t offsets[CScript::kMaxCells] = {};
  int32_t count = 0;
  const char* text = nullptr;
  int32_t length = 0;

  Cells(const char* t, int32_t n) : text(t), length(n) {
    count = CScript::SplitCells(offsets, CScript::kMaxCells, t, n);
  }
  const char* At(int32_t i) const { return text + offsets[i]; }
  // The colon takes two bytes, so a cell ends 2 before the next one starts. In "AB：C" the offsets
  // are 0 and 4: cell 0 has 4 - 2 - 0 = 2 bytes, and the last cell runs to the end, 5 - 4 = 1.
  int32_t Length(int32_t i) const { return (i + 1 < count ? offsets[i + 1] - 2 : length) - offsets[i]; }
  bool NameIs(const char* name, int32_t name_length) const {
    return Equal(At(0), Length(0), name, name_length);
  }
};

// The colon rule of the GAME and JUMP names: "NAME：" matches a command
// written with at least one colon, "NAME" one without.
bool NameMatches(const Cells& cells, const CsvCell& name) {
  if (name.text == nullptr) return false;
  // Drops the two bytes of the colon before comparing: "NAME：" has 6 bytes, and its first 4 are
  // compared with cell 0.
  if (EndsInColon(name)) return cells.count >= 2 && cells.NameIs(name.text, name.length - 2);
  return cells.count == 1 && cells.NameIs(name.text, name.length);
}

// The key-group rule: key c must equal column c of a row inside the
// range, which then narrows to that row and the rows after it whose column
// c is empty. The last matched row, or -1.
int32_t MatchKeys(const CCsvTable* table, const char* const* keys, const int32_t* lengths, int32_t count) {
  // The result is a row number, so a missing table or an unusable key count gives -1 like a failed
  // match.
  if (table == nullptr || count < 1 || count > table->GetColumnCount()) return -1;
  int32_t low = 0;
  int32_t high = table->GetRowCount();
  int32_t row = -1;
  for (int32_t c = 0; c < count; ++c) {
    row = -1;
    // Takes the first equal row and never comes back for a later one, even if a deeper key then
    // fails.
    for (int32_t r = low; r < high; ++r) {
      const CsvCell cell = table->GetCell(c, r);
      if (Equal(cell.text, cell.length, keys[c], lengths[c])) {
        row = r;
        break;
      }
    }
    if (row < 0) return -1;
    // An empty cell means "same as above". With rows (A,x), (empty,y), (B,z) and the keys A, y,
    // column 0 matches row 0 and the range becomes rows 0 to 1, where y gives row 1. The keys B, y
    // narrow to row 2 and fail.
    int32_t end = row + 1;
    while (end < high && table->GetCell(c, end).length == 0) ++end;
    low = row;
    high = end;
  }
  return row;
}

bool IsDialogue(int32_t state) { return state == kScriptDialogue0 || state == kScriptDialogue1; }

}  // namespace

// Returns a two-byte character as lead * 256 + trail, so the bytes 0x81 0x46 give 0x8146 with size
// 2. The caller must keep pos below length. The size is 1 or 2 in every case, so loops that add it
// always advance.
int ScriptCharAt(const char* text, int32_t length, int32_t pos, int32_t* size) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (((lead >= 0x80 && lead <= 0x9F) || lead >= 0xE0) && pos + 1 < length) {
    const auto trail = static_cast<uint8_t>(text[pos + 1]);
    // A trail byte may have the value of "{", "}" or a backslash, which is why the text must be
    // read by character and not by byte. A lead byte without a valid trail counts as a single
    // character.
    if (trail >= 0x40) {
      *size = 2;
      return lead * 256 + trail;
    }
  }
  *size = 1;
  return lead;
}

// Copies as many whole characters as fit with the terminator and returns the bytes copied without
// it. With size 4 and two-byte characters only one is copied, since 2 + 2 is more than 3. A null
// text gives an empty string.
int32_t CopyScriptText(char* out, int32_t size, const char* text, int32_t length) {
  if (out == nullptr || size < 1) return 0;
  int32_t n = 0;
  while (text != nullptr && n < length) {
    int32_t step = 1;
    ScriptCharAt(text, length, n, &step);
    if (n + step > size - 1) break;
    n += step;
  }
  if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

// --- slot array ---

int32_t CScriptBuff::Alloc(int32_t count, int32_t bytes, void* block) {
  // Only an array allocated here is freed; a block passed in stays the caller's. The parse tables
  // go too, as the slots that pointed to them are being dropped.
  if (owned_ != nullptr) CMemory::MemFree(&slot_alloc_);
  owned_ = nullptr;
  slots_ = nullptr;
  slot_count_ = 0;
  if (parse_alloc_.block != nullptr) CMemory::MemFree(&parse_alloc_);
  parse_alloc_slot_ = -1;
  // By now the old array is gone, so a call with count 0 works as a plain release; AllocLent uses
  // it that way.
  if (count < 1 || bytes < 0) return 0;
  // Computed in 64 bits so that a large count cannot wrap before the range check.
  const int64_t size = int64_t{count} * (static_cast<int64_t>(sizeof(ScriptSlot)) + bytes);
  if (size > INT32_MAX) return 0;
  // A block passed in must hold the whole size and be aligned for ScriptSlot. Since owned_ stays
  // null for it, nothing here frees it.
  if (block == nullptr) {
    if (!CMemory::MemAlloc(&slot_alloc_, static_cast<int32_t>(size), kMemKindGeneral, alignof(ScriptSlot), 0,
                           "CScriptBuff") ||
        slot_alloc_.block == nullptr)
      return 0;
    block = slot_alloc_.block;
    owned_ = static_cast<ScriptSlot*>(block);
  }
  slots_ = static_cast<ScriptSlot*>(block);
  slot_count_ = count;
  // All slot records come first, then the work areas. With 2 slots of 100 bytes, the areas start
  // at 2 * sizeof(ScriptSlot) and 100 bytes later.
  char* work = static_cast<char*>(block) + sizeof(ScriptSlot) * static_cast<size_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    ScriptSlot* slot = new (&slots_[i]) ScriptSlot{};
    // A null work area makes PlaceTables use an allocation of its own for this slot.
    slot->work = bytes > 0 ? work + static_cast<size_t>(i) * static_cast<size_t>(bytes) : nullptr;
    slot->work_bytes = bytes;
  }
  return static_cast<int32_t>(size);
}

// Uses the lent block for work areas only and allocates the slot records separately. The block
// needs no alignment, because PlaceTables pads the start of the tables. Returns the bytes used of
// the block, without the records.
int32_t CScriptBuff::AllocLent(int32_t count, int32_t bytes, void* block, int32_t block_bytes) {
  // The old array is released before the arguments are checked, so a failed call leaves the object
  // empty.
  Alloc(0, 0, nullptr);
  if (count < 1 || bytes < 1 || block == nullptr) return 0;
  const int64_t work = int64_t{count} * bytes;
  if (work > block_bytes) return 0;
  const int64_t records = int64_t{count} * static_cast<int64_t>(sizeof(ScriptSlot));
  if (records > INT32_MAX ||
      !CMemory::MemAlloc(&slot_alloc_, static_cast<int32_t>(records), kMemKindGeneral, alignof(ScriptSlot), 0,
                         "CScriptBuff") ||
      slot_alloc_.block == nullptr)
    return 0;
  // Marks the records as owned so that Alloc and Clear free them; the lent block is left to the
  // caller.
  owned_ = static_cast<ScriptSlot*>(slot_alloc_.block);
  slots_ = owned_;
  slot_count_ = count;
  for (int32_t i = 0; i < count; ++i) {
    ScriptSlot* slot = new (&slots_[i]) ScriptSlot{};
    slot->work = static_cast<char*>(block) + static_cast<size_t>(i) * static_cast<size_t>(bytes);
    slot->work_bytes = bytes;
  }
  return static_cast<int32_t>(work);
}

const ScriptSlot* CScriptBuff::GetSlot(int32_t i) const {
  if (slots_ == nullptr || i < 0 || i >= slot_count_) return nullptr;
  return &slots_[i];
}

// --- object state ---

ScriptSlot* CScript::SlotAt(int32_t slot) const { return const_cast<ScriptSlot*>(GetSlot(slot)); }

// A later error replaces an earlier one. Lines count from 0, and -1 means the error belongs to no
// single line.
void CScript::SetError(int32_t code, int32_t line) {
  error_code_ = code;
  error_line_ = line;
}

// Drops the slots, the parse tables and the error. Slot pointers taken before are no longer valid,
// so code that clears in the middle of a parse must return at once, and must set its error after
// this call.
void CScript::Clear() {
  if (owned_ != nullptr) CMemory::MemFree(&slot_alloc_);
  if (parse_alloc_.block != nullptr) CMemory::MemFree(&parse_alloc_);
  parse_alloc_slot_ = -1;
  owned_ = nullptr;
  slots_ = nullptr;
  slot_count_ = 0;
  error_code_ = 0;
  error_line_ = -1;
}

// An owned array is freed too: forgetting it would lose the block.
void CScript::Reset() { Clear(); }

void CScript::ReleaseLevel(int32_t slot) {
  ScriptSlot* s = SlotAt(slot);
  if (s == nullptr) return;
  // The last release forgets the text, which is what marks the slot as free for Parse. The count
  // is held at 0 if there are more releases than references.
  if (--s->references < 1) {
    s->references = 0;
    s->text = nullptr;
    s->length = 0;
  }
}

int32_t CScript::GetCommandCount(int32_t slot) const {
  const ScriptSlot* s = GetSlot(slot);
  return s != nullptr ? s->command_count : 0;
}

// Writes the start of each cell and returns their number, at least 1 when maximum is 1 or more.
// "A：B" gives the offsets 0 and 3. Once maximum is reached, the last cell keeps the rest of the
// text, further colons included.
int32_t CScript::SplitCells(int32_t* offsets, int32_t maximum, const char* text, int32_t length) {
  if (maximum < 1) return 0;
  for (int32_t i = 0; i < maximum; ++i) offsets[i] = 0;
  if (maximum == 1) return 1;
  if (text == nullptr) length = 0;
  int32_t count = 1;
  for (int32_t pos = 0, size = 0; pos < length && count < maximum; pos += size) {
    if (ScriptCharAt(text, length, pos, &size) == kScriptColon) offsets[count++] = pos + size;
  }
  return count;
}

int32_t CScript::GetLineCells(int32_t slot, int32_t* code, char* text, int32_t text_size, int32_t* offsets,
                              int32_t maximum, int32_t index) const {
  // The outputs get their empty values first, so a bad slot or index still leaves them defined:
  // code -1, an empty text and zero offsets.
  if (code != nullptr) *code = -1;
  if (text_size > 0) text[0] = '\0';
  const ScriptSlot* s = GetSlot(slot);
  if (s == nullptr || index < 0 || index >= s->command_count) {
    for (int32_t i = 0; i < maximum; ++i) offsets[i] = 0;
    return 0;
  }
  const ScriptCommand& command = s->commands[index];
  if (code != nullptr) *code = command.code;
  int32_t length = 0;
  if (s->text != nullptr && command.length >= 1 && text_size > 0) {
    // Cut at a character boundary so no half character ends the copy.
    const char* args = s->At(command.text);
    for (int32_t size = 0; length < command.length; length += size) {
      ScriptCharAt(args, command.length, length, &size);
      if (length + size > text_size - 1) break;
    }
    std::memcpy(text, args, static_cast<size_t>(length));
    text[length] = '\0';
  }
  if (maximum < 1) return 0;
  // One entry is held back for the end of the text. "AB：C" gives the offsets 0, 4, 5 and returns
  // 2, so a caller can measure the last cell too. The offsets refer to the copied text, and a cut
  // copy may have fewer cells than the command.
  const int32_t count = SplitCells(offsets, maximum - 1, text, length);
  offsets[count] = length;
  return count;
}

// --- classifier ---

CScript::Vocabulary CScript::ReadVocabulary(const CCsvTable* commands) {
  // Finds how the keywords are spelled in scripts and where the GAME and JUMP sections lie. Column
  // 0 holds the fixed name and column 1 the spelling. A keyword without a spelling stays null and
  // then matches no command.
  Vocabulary v;
  if (commands == nullptr) return v;
  const int32_t rows = commands->GetRowCount();
  for (int32_t r = 0; r < rows; ++r) {
    const CsvCell name = CellOf(commands, 0, r);
    for (int k = 0; k < 5; ++k) {
      if (v.keyword[k] != nullptr || !CellIs(name, kKeywordNames[k])) continue;
      const CsvCell written = CellOf(commands, 1, r);
      v.keyword[k] = written.text;
      v.keyword_length[k] = written.length;
    }
    // A section is its named row plus the following rows whose column 0 is empty. If GAME stands
    // in row 5 and row 8 has the next name, game_first is 5 and game_count is 3.
    int32_t* first = CellIs(name, "GAME") ? &v.game_first : CellIs(name, "JUMP") ? &v.jump_first : nullptr;
    int32_t* count = first == &v.game_first ? &v.game_count : &v.jump_count;
    // The null test must come first, since other rows have no section. A second row with the same
    // section name is ignored.
    if (first == nullptr || *first >= 0) continue;
    *first = r;
    *count = 1;
    while (r + *count < rows && CellOf(commands, 0, r + *count).length == 0) ++*count;
  }
  return v;
}

int32_t CScript::ParseCommand(int32_t* code, int32_t* partner, const char* text, int32_t length,
                              int32_t state, const CCsvTable* commands, const Vocabulary& v,
                              const CCsvTable* table1, const CCsvTable* table2) {
  *code = -1;
  *partner = -1;
  // The meaning of code depends on the class returned: an index within the GAME section, a row of
  // the speaker or test table, the number of a SHIFT or WAIT, or a row of the commands table for
  // JUMP. The rules are tried in order and the first match wins, so moving one changes how
  // ambiguous commands are read.
  const Cells cells(text, length);
  auto keyword = [&](int k, int32_t count) {
    return v.keyword[k] != nullptr && cells.count == count && cells.NameIs(v.keyword[k], v.keyword_length[k]);
  };
  // Outside a block only BEGIN is recognised; everything else in braces is ignored by the walk.
  if (state == kScriptOutside) return keyword(kBegin, 1) ? kClassBegin : kClassNone;

  // 1. GAME section.
  for (int32_t k = 0; k < v.game_count; ++k) {
    const int32_t row = v.game_first + k;
    if (!NameMatches(cells, CellOf(commands, 1, row))) continue;
    *code = k;
    const CsvCell closer = CellOf(commands, 2, row);
    const CsvCell name = CellOf(commands, 1, row);
    for (int32_t j = 0; j < v.game_count; ++j) {
      const int32_t other = v.game_first + j;
      // Column 2 names the command that closes this one. If row A names B there, A is an opener
      // with B as partner, and B, whose own column 2 is empty, is found to be a closer with A as
      // partner. The name must be spelled as in column 1, colon included.
      if (closer.length > 0) {
        const CsvCell n = CellOf(commands, 1, other);
        if (Equal(n.text, n.length, closer.text, closer.length)) {
          *partner = j;
          return kClassBlockOpener;
        }
      } else {
        const CsvCell c = CellOf(commands, 2, other);
        if (c.text != nullptr && Equal(c.text, c.length, name.text, name.length)) {
          *partner = j;
          return kClassBlockCloser;
        }
      }
    }
    // A closing name that no GAME row carries leaves the command unrecognised. A row that neither
    // names a closer nor is named as one is a plain command.
    return closer.length > 0 ? kClassNone : kClassCommand;
  }
  // 2. A row of the speaker table in a block, of the test table in dialogue.
  const CCsvTable* keys = state == kScriptBlock ? table1 : table2;
  // The last column is not a key, so a table of 3 columns is searched only for commands of 2
  // cells.
  if (keys != nullptr && cells.count == keys->GetColumnCount() - 1) {
    const char* key[kMaxCells];
    int32_t key_length[kMaxCells];
    for (int32_t c = 0; c < cells.count; ++c) {
      key[c] = cells.At(c);
      key_length[c] = cells.Length(c);
    }
    const int32_t row = MatchKeys(keys, key, key_length, cells.count);
    if (row >= 0) {
      *code = row;
      return state == kScriptBlock ? kClassSpeaker : kClassTest;
    }
  }
  // 3, 4. Keywords with one argument.
  if (keyword(kVoice, 2)) return kClassVoice;
  if (keyword(kShift, 2) || keyword(kWait, 2)) {
    *code = ParseDecimal(cells.At(1), cells.Length(1));
    return keyword(kShift, 2) ? kClassShift : kClassWait;
  }
  // 5. JUMP section.
  for (int32_t k = 0; k < v.jump_count; ++k) {
    const int32_t row = v.jump_first + k;
    if (NameMatches(cells, CellOf(commands, 1, row))) {
      *code = row;
      return kClassTestOpener;
    }
    const CsvCell closer = CellOf(commands, 2, row);
    // Compares the whole text, not just cell 0. Several rows may share a closing name, and code is
    // then the first of them; TestCloser therefore looks up the row of the actual opener.
    if (cells.count == 1 && closer.text != nullptr && Equal(text, length, closer.text, closer.length)) {
      *code = row;
      return kClassTestCloser;
    }
  }
  // 6.
  if (keyword(kEnd, 1)) return state == kScriptBlock ? kClassEnd : kClassNone;
  return kClassNone;
}

bool CScript::ParseJumpTable(ScriptJump* jump, const char* text, int32_t length, const CCsvTable* commands,
                             int32_t jump_row, const CCsvTable* table2) {
  // A JUMP row holds the closing name in column 2, the value to compare in column 3 and the keys
  // for the test table from column 4 on.
  if (commands == nullptr || commands->GetColumnCount() < 5) return false;
  const Cells cells(text, length);
  // "#k" stands for cell k of the command.
  auto resolve = [&](CsvCell cell, const char** out, int32_t* out_length) {
    *out = cell.text;
    *out_length = cell.length;
    // Cell 0 is the command's name, so "#1" is its first argument. A lone "#" is taken literally,
    // and a number beyond the cells given makes the whole test fail.
    if (cell.length < 2 || cell.text[0] != '#') return true;
    const int32_t k = ParseDecimal(cell.text + 1, cell.length - 1);
    if (k < 0 || k >= cells.count) return false;
    *out = cells.At(k);
    *out_length = cells.Length(k);
    return true;
  };
  const char* value = nullptr;
  int32_t value_length = 0;
  const CsvCell written = CellOf(commands, 3, jump_row);
  if (!resolve(written, &value, &value_length)) return false;
  int32_t last = -1;
  // The last filled column sets the number of keys. If it is column 5, the keys are columns 4 and
  // 5, so 5 - 3 = 2, and the test table must have 3 columns. An empty cell before the last filled
  // one still counts as a key.
  for (int32_t c = commands->GetColumnCount() - 1; c >= 4 && last < 0; --c)
    if (CellOf(commands, c, jump_row).length > 0) last = c;
  if (last < 0) return false;
  const int32_t key_count = last - 3;
  if (table2 == nullptr || table2->GetColumnCount() != key_count + 1) return false;
  const char* keys[64];
  int32_t lengths[64];
  if (key_count > 64) return false;
  for (int32_t i = 0; i < key_count; ++i)
    if (!resolve(CellOf(commands, 4 + i, jump_row), &keys[i], &lengths[i])) return false;
  const int32_t row = MatchKeys(table2, keys, lengths, key_count);
  if (row < 0) return false;
  if (jump != nullptr) {
    jump->table = 2;
    jump->row = row;
    // -1 says that the value is the literal in column 3, which JumpValue reads from the table
    // later. Otherwise it is an offset into the command text, which TestOpener turns into an
    // offset into the slot's text.
    jump->value = value == written.text ? -1 : static_cast<int32_t>(value - text);
    jump->value_length = value_length;
  }
  return true;
}

// --- parse ---

const char* ScriptSlot::JumpValue(const ScriptJump& jump, int32_t* length) const {
  // The value is either part of the script or a cell of the commands table, so both must stay
  // alive as long as the slot is in use.
  if (jump.value >= 0) {
    *length = jump.value_length;
    return At(jump.value);
  }
  const CsvCell cell = CellOf(commands_table, 3, jump.jump_row);
  *length = cell.length;
  return cell.text;
}

namespace {

// Indexes the counts that pass 1 hands to pass 2. There are six for seven tables, because the size
// of unit_starts follows from the units.
enum Count { kVoices, kRuns, kUnits, kCommands, kJumps, kLines, kCounts };

// Rounds up to the table alignment: with an alignment of 4, 5 becomes 8 and 8 stays 8.
int64_t AlignUp(int64_t n) { return (n + kTableAlign - 1) / kTableAlign * kTableAlign; }

// Byte offsets of the seven tables from the tables' start; the last entry
// is the total size.
void TableOffsets(const int32_t counts[kCounts], int64_t out[8]) {
  // One more unit is reserved than counted, for the open unit that Finish writes after the last
  // closed one. unit_starts needs a start and an end for that one too: 3 units take 4 records and
  // 5 starts.
  const int64_t sizes[7] = {
      int64_t{counts[kVoices]} * static_cast<int64_t>(sizeof(ScriptVoice)),
      int64_t{counts[kRuns]} * static_cast<int64_t>(sizeof(ScriptRun)),
      (int64_t{counts[kUnits]} + 1) * static_cast<int64_t>(sizeof(ScriptUnit)),
      int64_t{counts[kCommands]} * static_cast<int64_t>(sizeof(ScriptCommand)),
      int64_t{counts[kJumps]} * static_cast<int64_t>(sizeof(ScriptJump)),
      int64_t{counts[kLines]} * static_cast<int64_t>(sizeof(ScriptLine)),
      (int64_t{counts[kUnits]} + 2) * static_cast<int64_t>(sizeof(int32_t)),
  };
  out[0] = 0;
  for (int i = 0; i < 7; ++i) out[i + 1] = AlignUp(out[i] + sizes[i]);
}

// A test holds when the last column of its test table row equals the value byte for byte. A jump
// that was never resolved keeps table 0 and does not hold.
bool JumpHolds(const ScriptSlot& slot, const ScriptJump& jump) {
  if (jump.table != 2 || slot.table2 == nullptr) return false;
  const CsvCell cell = CellOf(slot.table2, slot.table2->GetColumnCount() - 1, jump.row);
  int32_t length = 0;
  const char* value = slot.JumpValue(jump, &length);
  return Equal(cell.text, cell.length, value, length);
}

}  // namespace

bool CScript::PlaceTables(int32_t slot_index, const int32_t counts[kCounts]) {
  ScriptSlot* slot = &slots_[slot_index];
  int64_t offsets[8];
  TableOffsets(counts, offsets);
  const int64_t size = offsets[7];
  char* base = nullptr;
  if (slot->work != nullptr) {
    const auto address = reinterpret_cast<uintptr_t>(slot->work);
    // Bytes up to the next aligned address: a remainder of 3 with alignment 4 gives a pad of 1.
    // The outer remainder turns a full 4 into 0.
    const int64_t pad = static_cast<int64_t>((kTableAlign - address % kTableAlign) % kTableAlign);
    // The tables must fit the slot's work area, or they would run into the
    // next slot's.
    if (pad + size > slot->work_bytes) return false;
    base = slot->work + pad;
  } else {
    if (size > INT32_MAX) return false;
    if (parse_alloc_.block != nullptr) {
      // One allocation serves one slot: a slot still in use keeps it.
      const ScriptSlot* holder = GetSlot(parse_alloc_slot_);
      // All slots without a work area share this one allocation, so a second script cannot be
      // parsed while another such slot still holds its text. The same slot may replace its own
      // tables.
      if (holder != nullptr && holder != slot && holder->text != nullptr && holder->length > 0) return false;
      CMemory::MemFree(&parse_alloc_);
    }
    if (!CMemory::MemAlloc(&parse_alloc_, static_cast<int32_t>(size), kMemKindGeneral, kTableAlign, 0,
                           "CScript") ||
        (parse_alloc_.block == nullptr && size > 0)) {
      parse_alloc_.Clear();
      return false;
    }
    parse_alloc_slot_ = slot_index;
    base = static_cast<char*>(parse_alloc_.block);
  }
  // A reused work area still holds the tables of an earlier script.
  if (size > 0) std::memset(base, 0, static_cast<size_t>(size));
  slot->tables = base;
  // The order must match the sizes listed in TableOffsets.
  slot->voices = reinterpret_cast<ScriptVoice*>(base + offsets[0]);
  slot->runs = reinterpret_cast<ScriptRun*>(base + offsets[1]);
  slot->units = reinterpret_cast<ScriptUnit*>(base + offsets[2]);
  slot->commands = reinterpret_cast<ScriptCommand*>(base + offsets[3]);
  slot->jumps = reinterpret_cast<ScriptJump*>(base + offsets[4]);
  slot->lines = reinterpret_cast<ScriptLine*>(base + offsets[5]);
  slot->unit_starts = reinterpret_cast<int32_t*>(base + offsets[6]);
  return true;
}

namespace {

// One pass over a slot's text. Pass 1 (fill false) counts the entries and
// records the diagnostics; pass 2 writes the entries, bounded by the
// counts of pass 1. The text is read a character at a time: outside an
// await, a "/" may open a comment, a "{" opens a command and anything else
// is text; an await ends at its line feed or "}", and the command text
// then acts by its classification.
class ScriptWalk {
 public:
  // The tables a parse classifies against.
  struct Tables {
    const CCsvTable* commands;
    const CScript::Vocabulary* vocabulary;
    const CCsvTable* table1;
    const CCsvTable* table2;
  };

  ScriptWalk(CScript* script, ScriptSlot* slot, bool fill, const Tables& tables,
             const int32_t counts[kCounts])
      : script_(script), slot_(slot), t_(slot->text), length_(slot->length), fill_(fill), tables_(tables) {
    // Pass 1 stores nothing and so has no limit; pass 2 may write only as many entries as
    // PlaceTables made room for.
    for (int i = 0; i < kCounts; ++i) cap_[i] = fill ? counts[i] : INT32_MAX;
  }

  // False when error 14 cleared the object; else the entries into counts.
  bool Run(int32_t counts[kCounts]) {
    if (fill_) slot_->unit_starts[0] = 0;
    for (int32_t pos = 0, size = 0; pos < length_; pos += size) {
      const int ch = ScriptCharAt(t_, length_, pos, &size);
      // After a false result the slot may already be freed, so Finish must not run. The line
      // number rises only after the step, so an error is reported for the line that its character
      // stands on.
      if (!Step(pos, ch, size)) return false;
      if (ch == '\n') ++line_;
    }
    Finish(counts);
    return true;
  }

 private:
  // The command text between braces, with its classification.
  struct Command {
    const char* text;
    int32_t length;
    int32_t code;
    int32_t partner;
    int32_t args;  // the argument text after the name cell: offset and length
    int32_t args_length;
  };
  using ClassHandler = bool (ScriptWalk::*)(const Command& c);
  using ClassHandlers = std::array<ClassHandler, kClassEnd + 1>;

  // Pass 2 sees the same text again, so only pass 1 reports here.
  void Error(int32_t code) {
    if (!fill_) script_->SetError(code, line_);
  }
  // Each Add counts its entry and, in pass 2, writes it while there is room.
  void AddRun(const ScriptRun& r) {
    if (fill_ && n_[kRuns] < cap_[kRuns]) slot_->runs[n_[kRuns]] = r;
    ++n_[kRuns];
  }
  // Closes the open text run before the given position. An empty run is dropped, so a bracket
  // directly followed by a command leaves no entry.
  void EndRun(int32_t at) {
    if (run_ >= 0 && at > run_) AddRun(ScriptRun{kRunText, run_, at - run_});
    run_ = -1;
  }
  // A line stores the number of commands added so far. A handler that adds its command first can
  // find it again at that number minus 1.
  void AddLine(int32_t flags, int32_t value) {
    if (fill_ && n_[kLines] < cap_[kLines])
      slot_->lines[n_[kLines]] = ScriptLine{n_[kCommands], flags, value};
    ++n_[kLines];
  }
  void AddCommand(const Command& c) {
    if (fill_ && n_[kCommands] < cap_[kCommands])
      slot_->commands[n_[kCommands]] = ScriptCommand{c.code, c.args, c.args_length};
    ++n_[kCommands];
  }

  // One character; false after error 14.
  bool Step(int32_t pos, int ch, int32_t size) {
    // The character after a backslash or yen sign is passed over whole, so an escaped "{" opens no
    // command and an escaped "}" ends none.
    if (escape_) {
      escape_ = false;
      return true;
    }
    const bool dialogue = IsDialogue(state_);
    if (await_ == kAwaitNone) {
      if (ch == '/')
        Slash(pos, dialogue);
      else if (ch == '{')
        OpenCommand(pos, size, dialogue);
      else
        Text(pos, ch, size);
    } else if ((await_ == kAwaitLineFeed && ch == '\n') || (await_ == kAwaitBrace && ch == '}')) {
      // Text resumes behind the "}" of a command, but at the line feed of a comment, so the line
      // break stays in the dialogue. While leading control characters are being skipped, the line
      // feed is left out as well.
      if (dialogue) run_ = ch == '}' ? pos + 1 : (leading_skip_ ? pos + 1 : pos);
      await_ = kAwaitNone;
      if (ch == '}' && !Act(pos)) return false;
    }
    if (ch == '\\' || ch == kScriptYen) {
      escape_ = true;
      if (IsDialogue(state_)) {
        // Leaves the escape character out of the text. In a dialogue, "a\{b" becomes the two runs
        // "a" and "{b".
        EndRun(pos);
        run_ = pos + size;
      }
    }
    return true;
  }

  // "//" opens a comment to the line's end; a single "/" is an error in
  // block state.
  void Slash(int32_t pos, bool dialogue) {
    // A single slash in a dialogue is text, and the open run simply continues.
    if (pos + 1 < length_ && t_[pos + 1] == '/') {
      await_ = kAwaitLineFeed;
      if (dialogue) EndRun(pos);
    } else if (state_ == kScriptBlock) {
      Error(kScriptSlash);
    }
  }

  void OpenCommand(int32_t pos, int32_t size, bool dialogue) {
    await_ = kAwaitBrace;
    // Act takes the command text from here up to the closing brace.
    command_start_ = pos + size;
    if (dialogue) EndRun(pos);
  }

  // Text: the control characters that start a dialogue are skipped; a
  // bracket opens or closes a dialogue; in block state nothing else but
  // spaces may stand.
  void Text(int32_t pos, int ch, int32_t size) {
    // Moves the run's start past line feeds and other control characters right after the opening
    // bracket. The first other character ends the skipping.
    if (leading_skip_) {
      if (ch < 0x20)
        run_ = pos + size;
      else
        leading_skip_ = false;
    }
    // Outside a block, text and brackets have no effect.
    if (ch <= 0x20 || state_ == kScriptOutside) return;
    const int open = ch == kScriptOpen0 ? 0 : ch == kScriptOpen1 ? 1 : -1;
    const int close = ch == kScriptClose0 ? 0 : ch == kScriptClose1 ? 1 : -1;
    if (open >= 0)
      OpenDialogue(pos, size, open);
    else if (close >= 0)
      CloseDialogue(pos, close);
    else if (ch != kScriptSpace && state_ == kScriptBlock)
      Error(kScriptStray);
  }

  void OpenDialogue(int32_t pos, int32_t size, int kind) {
    // A bracket of the other kind inside a dialogue takes neither branch and remains plain text,
    // so one kind can be quoted within the other.
    if (state_ == kScriptBlock) {
      state_ = kScriptDialogue0 + kind;
      leading_skip_ = true;
      run_ = pos + size;
      // Only reports the error; the dialogue opens all the same.
      if (speakers_ == 0) Error(kScriptNoSpeaker);
    } else if (state_ == kScriptDialogue0 + kind) {
      Error(kScriptReopen);
    }
  }

  // The dialogue's closing bracket ends its unit.
  void CloseDialogue(int32_t pos, int kind) {
    if (state_ == kScriptDialogue0 + kind) {
      // The last text run must be added before the unit is stored and the next unit's first run is
      // set, or it would fall into the next unit.
      EndRun(pos);
      if (fill_ && n_[kUnits] < cap_[kUnits]) {
        slot_->units[n_[kUnits]] = ScriptUnit{kind, unit_first_run_, n_[kVoices]};
        // The lines of unit u run from unit_starts[u] up to, but not including, unit_starts[u +
        // 1]. If the first unit closes after 3 lines and the second after 5, the starts are 0, 3,
        // 5.
        slot_->unit_starts[n_[kUnits] + 1] = n_[kLines];
      }
      ++n_[kUnits];
      unit_first_run_ = n_[kRuns];
      shift_ = 0;
      speakers_ = 0;
      just_closed_ = true;
      state_ = kScriptBlock;
    } else if (state_ == kScriptBlock) {
      Error(kScriptStrayClose);
    }
  }

  // The handler of each classification.
  static constexpr ClassHandlers MakeClassHandlers() {
    // The array has kClassEnd + 1 entries, so kClassEnd must stay the highest class. A new class
    // needs an entry here, since Act calls through the table without a null test.
    ClassHandlers t{};
    t[kClassNone] = &ScriptWalk::NotACommand;
    t[kClassCommand] = &ScriptWalk::PlainCommand;
    t[kClassBlockOpener] = &ScriptWalk::BlockOpener;
    t[kClassBlockCloser] = &ScriptWalk::BlockCloser;
    t[kClassSpeaker] = &ScriptWalk::Speaker;
    t[kClassTest] = &ScriptWalk::TestRun;
    t[kClassVoice] = &ScriptWalk::Voice;
    t[kClassShift] = &ScriptWalk::Shift;
    t[kClassWait] = &ScriptWalk::Wait;
    t[kClassTestOpener] = &ScriptWalk::TestOpener;
    t[kClassTestCloser] = &ScriptWalk::TestCloser;
    t[kClassBegin] = &ScriptWalk::Begin;
    t[kClassEnd] = &ScriptWalk::End;
    return t;
  }

  // Acts on the command text [command_start_, end); false after error 14.
  bool Act(int32_t end) {
    Command c{t_ + command_start_, end - command_start_, -1, -1, 0, 0};
    const int32_t kind =
        CScript::ParseCommand(&c.code, &c.partner, c.text, c.length, state_, tables_.commands,
                              *tables_.vocabulary, tables_.table1, tables_.table2);
    // Speaker and test references add runs, not lines, so they leave just_closed_ set for the next
    // real command.
    if (kind != kClassSpeaker && kind != kClassTest) {
      // The first command after a dialogue starts a line of its own.
      if (just_closed_ && (kind == kClassCommand || kind == kClassBlockOpener || kind == kClassBlockCloser))
        AddLine(kLinePlain, 0);
      just_closed_ = false;
    }
    int32_t offsets[CScript::kMaxCells];
    const int32_t cells = CScript::SplitCells(offsets, CScript::kMaxCells, c.text, c.length);
    // Offsets are stored relative to the slot's text. For "NAME：5" starting at 10, the second cell
    // is at 6, so args is 16 and args_length is 7 - 6 = 1. Without arguments, args points at the
    // end with length 0.
    c.args = command_start_ + (cells >= 2 ? offsets[1] : c.length);
    c.args_length = cells >= 2 ? c.length - offsets[1] : 0;
    static constexpr ClassHandlers kHandlers = MakeClassHandlers();
    if (kind < 0 || kind > kClassEnd) return true;
    return (this->*kHandlers[static_cast<size_t>(kind)])(c);
  }

  // The handlers of the classifications.
  bool NotACommand(const Command&) {
    // Braces outside a block may hold anything.
    if (state_ != kScriptOutside) Error(kScriptNoCommand);
    return true;
  }
  bool PlainCommand(const Command& c) {
    AddCommand(c);
    return true;
  }
  bool BlockOpener(const Command& c) {
    // The command is added first so that the line counts it; Parse reads it back at l.command - 1
    // when it pairs openers with closers.
    AddCommand(c);
    // The partner is a GAME index for now; Parse replaces it with the line number of the closer.
    AddLine(kLineBlockOpener, c.partner);
    return true;
  }
  bool BlockCloser(const Command& c) {
    AddCommand(c);
    AddLine(kLineBlockCloser, c.partner);
    return true;
  }
  bool Speaker(const Command& c) {
    // The 1 names the speaker table and the code is its row. The run is added before the dialogue
    // opens and belongs to the unit that this dialogue will close.
    AddRun(ScriptRun{kRunSpeaker, 1, c.code});
    ++speakers_;
    return true;
  }
  bool TestRun(const Command& c) {
    AddRun(ScriptRun{kRunTest, 2, c.code});
    return true;
  }
  bool Voice(const Command& c) {
    if (fill_ && n_[kVoices] < cap_[kVoices]) slot_->voices[n_[kVoices]] = ScriptVoice{c.args, c.args_length};
    ++n_[kVoices];
    return true;
  }
  bool Shift(const Command& c) {
    // SHIFT moves only its own line, while WAIT below moves the lines after it too. WAIT 10, SHIFT
    // 5, WAIT 20 gives the line values 10, 15 and 30.
    AddLine(kLinePlain, shift_ + c.code);
    return true;
  }
  bool Wait(const Command& c) {
    shift_ += c.code;
    AddLine(kLinePlain, shift_);
    return true;
  }
  bool TestOpener(const Command& c) {
    ScriptJump jump{0, -1, -1, 0, -1, c.code};
    // A test that cannot be resolved is still recorded below, so that both passes count the same
    // jumps and lines.
    if (!CScript::ParseJumpTable(&jump, c.text, c.length, tables_.commands, c.code, tables_.table2))
      Error(kScriptBadTest);
    // Makes the offset relative to the slot's text, as JumpValue expects.
    if (jump.value >= 0) jump.value += command_start_;
    if (fill_ && n_[kJumps] < cap_[kJumps]) slot_->jumps[n_[kJumps]] = jump;
    // Stores the index of the jump just written, so the line must be added before the count goes
    // up.
    AddLine(kLineTestOpener, n_[kJumps]);
    ++n_[kJumps];
    ++depth_;
    return true;
  }
  // In pass 2 the closer finds its opener's jump, whose closing name it
  // must be; a mismatch clears the whole object (error 14).
  bool TestCloser(const Command& c) {
    AddLine(kLineTestCloser, shift_);
    if (depth_ <= 0) {
      // Nothing to match: the depth stays at the outermost level.
      Error(kScriptNoOpener);
      return true;
    }
    --depth_;
    if (!fill_) return true;
    const int32_t closer = n_[kLines] - 1;
    int32_t opener = -1;
    for (int32_t i = closer - 1, d = 1; i >= 0 && opener < 0; --i) {
      if (slot_->lines[i].flags == kLineTestOpener) --d;
      if (slot_->lines[i].flags == kLineTestCloser) ++d;
      if (d == 0) opener = i;
    }
    ScriptJump* jump = nullptr;
    if (opener >= 0 && slot_->lines[opener].value >= 0 && slot_->lines[opener].value < n_[kJumps])
      jump = &slot_->jumps[slot_->lines[opener].value];
    const CsvCell closer_name =
        jump != nullptr ? CellOf(tables_.commands, 2, jump->jump_row) : CsvCell{nullptr, 0};
    if (closer_name.text == nullptr || !Equal(closer_name.text, closer_name.length, c.text, c.length)) {
      // The slot and its tables may be freed here, so the false result has to travel up through
      // Act, Step and Run without anything touching slot_ again. The error is set afterwards
      // because Clear resets it.
      script_->Clear();
      script_->SetError(kScriptMismatch, line_);
      return false;
    }
    // NextLine goes to this line when the test does not hold.
    jump->closer = closer;
    return true;
  }
  bool Begin(const Command&) {
    state_ = kScriptBlock;
    speakers_ = 0;
    AddLine(kLinePlain, shift_);
    return true;
  }
  bool End(const Command&) {
    state_ = kScriptOutside;
    AddLine(kLinePlain, shift_);
    return true;
  }

  // Pass 1 reports a text that ends inside a block or a test; pass 2
  // closes the unit still open after the last closed one.
  void Finish(int32_t counts[kCounts]) {
    // If both a block and a test are open, the open test is the error that remains.
    if (!fill_) {
      if (state_ != kScriptOutside) script_->SetError(kScriptOpenBlock, -1);
      if (depth_ > 0) script_->SetError(kScriptOpenTest, -1);
    } else {
      // Stays within the tables even when every counted unit was written, because of the extra
      // record reserved for it. This last unit is not included in the unit count.
      const int32_t last = n_[kUnits] < cap_[kUnits] ? n_[kUnits] : cap_[kUnits];
      slot_->units[last] = ScriptUnit{0, unit_first_run_, last == 0 ? 0 : -1};
      slot_->unit_starts[last + 1] = n_[kLines];
      // The Add methods count past their limit, so the result is cut to the entries really
      // written.
      for (int i = 0; i < kCounts; ++i) n_[i] = n_[i] < cap_[i] ? n_[i] : cap_[i];
    }
    for (int i = 0; i < kCounts; ++i) counts[i] = n_[i];
  }

  CScript* script_;
  ScriptSlot* slot_;
  const char* t_;
  int32_t length_;
  bool fill_;
  Tables tables_;
  int32_t cap_[kCounts] = {};
  int32_t n_[kCounts] = {};

  int32_t state_ = kScriptOutside;
  int32_t await_ = kAwaitNone;
  // Set by a backslash or yen sign, cleared by the character after it.
  bool escape_ = false;
  bool leading_skip_ = false;
  int32_t run_ = -1;  // start of the open text run, -1 none
  int32_t line_ = 0;
  int32_t speakers_ = 0;  // table-1 references since the last dialogue
  // Set when a dialogue closes, until the first command that is not a speaker or test reference.
  bool just_closed_ = false;
  // Sum of the WAIT values since the last dialogue closed.
  int32_t shift_ = 0;
  // Number of tests open at this point; never below 0.
  int32_t depth_ = 0;
  int32_t command_start_ = 0;
  int32_t unit_first_run_ = 0;
};

}  // namespace

bool CScript::Walk(ScriptSlot* slot, bool fill, const CCsvTable* commands, const Vocabulary& vocabulary,
                   const CCsvTable* table1, const CCsvTable* table2, int32_t counts[kCounts]) {
  // Each pass gets a new walker, so pass 2 starts from the same state as pass 1 and meets the same
  // entries.
  ScriptWalk walk(this, slot, fill, ScriptWalk::Tables{commands, &vocabulary, table1, table2}, counts);
  return walk.Run(counts);
}

int32_t CScript::Parse(const char* text, int32_t length, const CCsvTable* commands, const CCsvTable* table1,
                       const CCsvTable* table2) {
  if (slots_ == nullptr) return -1;
  // 1.
  for (int32_t i = 0; i < slot_count_; ++i) {
    ScriptSlot& s = slots_[i];
    // Compares address and length, not content, so the caller must keep the text unchanged and in
    // place while the slot is held. The tables are not compared: the ones given first stay in
    // force. Each reference needs its own ReleaseLevel.
    if (s.text != nullptr && s.length > 0 && s.text == text && s.length == length) {
      ++s.references;
      return i;
    }
  }
  // 2.
  int32_t index = -1;
  for (int32_t i = 0; i < slot_count_ && index < 0; ++i)
    if (slots_[i].text == nullptr || slots_[i].length < 1) index = i;
  if (index < 0) return -1;
  ScriptSlot* slot = &slots_[index];
  // The work area belongs to the slot array and not to the script, so it must survive the reset of
  // the slot.
  char* const work = slot->work;
  const int32_t work_bytes = slot->work_bytes;
  *slot = ScriptSlot{};
  slot->work = work;
  slot->work_bytes = work_bytes;
  slot->text = text;
  slot->length = text != nullptr && length > 0 ? length : 0;
  slot->references = 1;
  slot->commands_table = commands;
  slot->table1 = table1;
  slot->table2 = table2;
  error_code_ = kScriptNoError;
  error_line_ = -1;
  // 3.
  const Vocabulary vocabulary = ReadVocabulary(commands);
  // 4.
  int32_t counts[kCounts] = {};
  // The result can be ignored: only pass 2 checks closing names, so pass 1 does not clear the
  // object.
  Walk(slot, false, commands, vocabulary, table1, table2, counts);
  // 5.
  if (!PlaceTables(index, counts)) {
    *slot = ScriptSlot{};
    // Puts the slot back in its free state so that a later Parse can use it.
    slot->work = work;
    slot->work_bytes = work_bytes;
    SetError(kScriptNoMemory, -1);
    return -1;
  }
  // 6.
  if (!Walk(slot, true, commands, vocabulary, table1, table2, counts)) return index;
  // Set only after pass 2 has run through. After a mismatch the index is still returned, but the
  // array is gone and GetSlot gives null for it.
  slot->voice_count = counts[kVoices];
  slot->run_count = counts[kRuns];
  slot->unit_count = counts[kUnits];
  slot->command_count = counts[kCommands];
  slot->jump_count = counts[kJumps];
  slot->line_count = counts[kLines];
  // 7. Each GAME block opener learns its closer's line. The error of the
  // walk stays readable: callers tell a faulty script from a clean one.
  for (int32_t i = 0; i < slot->line_count; ++i) {
    ScriptLine& opener = slot->lines[i];
    if (opener.flags != kLineBlockOpener) continue;
    int32_t closer = -1;
    for (int32_t j = i + 1; j < slot->line_count && closer < 0; ++j) {
      const ScriptLine& l = slot->lines[j];
      if ((l.flags & (kLineBlockOpener | kLineBlockCloser)) == 0) continue;
      // Lines of other openers are checked too, since a GAME command can close one block and open
      // the next.
      if (l.command >= 1 && l.command <= slot->command_count &&
          slot->commands[l.command - 1].code == opener.value)
        closer = j;
    }
    if (closer < 0) {
      // The slot array is gone after this, so the loop must not continue.
      Clear();
      SetError(kScriptNoCloser, -1);
      return index;
    }
    // From here on the value is a line number and no longer a GAME index.
    opener.value = closer;
  }
  // 8.
  return index;
}

int32_t CScript::NextLine(int32_t slot_index, int32_t unit) const {
  const ScriptSlot* slot = GetSlot(slot_index);
  // Passing -1 as unit starts at unit 0. The result may equal unit_count, which stands for the
  // open unit after the last dialogue.
  int32_t next = unit + 1;
  if (slot == nullptr || slot->unit_starts == nullptr || slot->text == nullptr || next < 0 ||
      slot->unit_count < next)
    return -1;
  auto unit_end = [&](int32_t u) { return slot->unit_starts[u + 1]; };
  for (int32_t i = slot->unit_starts[next]; i < unit_end(next) && i < slot->line_count; ++i) {
    const ScriptLine& l = slot->lines[i];
    int32_t target = -1;
    // A line with a delay has to be played, so the search stops at the unit reached so far.
    if (l.flags == kLinePlain && l.value != 0) break;
    if (l.flags == kLineTestOpener) {
      const bool in_range = l.value >= 0 && l.value < slot->jump_count;
      // When the test holds, its lines are walked like the others; otherwise the walk goes on from
      // its closer.
      if (in_range && JumpHolds(*slot, slot->jumps[l.value])) continue;
      target = in_range ? slot->jumps[l.value].closer : -1;
    } else if (l.flags == kLineBlockOpener) {
      target = l.value;
    } else {
      continue;
    }
    // A jump goes forward; a closer never found ends the walk.
    if (target <= i || target >= slot->line_count) break;
    while (next < slot->unit_count && target >= unit_end(next)) ++next;
    i = target;
  }
  return next;
}
