#include "adv/adv_script.h"

#include <cstring>
#include <new>

#include "assets/csv_table.h"
#include "system/number_text.h"

namespace {

constexpr int32_t kAwaitNone = 0;
constexpr int32_t kAwaitLineFeed = 1;
constexpr int32_t kAwaitBrace = 2;
// Every table entry is int32 fields.
constexpr int64_t kTableAlign = alignof(int32_t);

enum Keyword { kBegin, kEnd, kVoice, kShift, kWait };
constexpr const char* kKeywordNames[] = {"BEGIN", "END", "VOICE", "SHIFT", "WAIT"};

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
  int32_t last = -1;
  for (int32_t pos = 0, size = 0; pos < cell.length; pos += size)
    last = ScriptCharAt(cell.text, cell.length, pos, &size);
  return last == kScriptColon;
}

struct Cells {
  int32_t offsets[CScript::kMaxCells] = {};
  int32_t count = 0;
  const char* text = nullptr;
  int32_t length = 0;

  Cells(const char* t, int32_t n) : text(t), length(n) {
    count = CScript::SplitCells(offsets, CScript::kMaxCells, t, n);
  }
  const char* At(int32_t i) const { return text + offsets[i]; }
  int32_t Length(int32_t i) const { return (i + 1 < count ? offsets[i + 1] - 2 : length) - offsets[i]; }
  bool NameIs(const char* name, int32_t name_length) const {
    return Equal(At(0), Length(0), name, name_length);
  }
};

// The colon rule of the GAME and JUMP names: "NAME：" matches a command
// written with at least one colon, "NAME" one without.
bool NameMatches(const Cells& cells, const CsvCell& name) {
  if (name.text == nullptr) return false;
  if (EndsInColon(name)) return cells.count >= 2 && cells.NameIs(name.text, name.length - 2);
  return cells.count == 1 && cells.NameIs(name.text, name.length);
}

// The key-group rule: key c must equal column c of a row inside the
// range, which then narrows to that row and the rows after it whose column
// c is empty. The last matched row, or -1.
int32_t MatchKeys(const CCsvTable* table, const char* const* keys, const int32_t* lengths, int32_t count) {
  if (table == nullptr || count < 1 || count > table->GetColumnCount()) return -1;
  int32_t low = 0;
  int32_t high = table->GetRowCount();
  int32_t row = -1;
  for (int32_t c = 0; c < count; ++c) {
    row = -1;
    for (int32_t r = low; r < high; ++r) {
      const CsvCell cell = table->GetCell(c, r);
      if (Equal(cell.text, cell.length, keys[c], lengths[c])) {
        row = r;
        break;
      }
    }
    if (row < 0) return -1;
    int32_t end = row + 1;
    while (end < high && table->GetCell(c, end).length == 0) ++end;
    low = row;
    high = end;
  }
  return row;
}

bool IsDialogue(int32_t state) { return state == kScriptDialogue0 || state == kScriptDialogue1; }

}  // namespace

int ScriptCharAt(const char* text, int32_t length, int32_t pos, int32_t* size) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (((lead >= 0x80 && lead <= 0x9F) || lead >= 0xE0) && pos + 1 < length) {
    const auto trail = static_cast<uint8_t>(text[pos + 1]);
    if (trail >= 0x40) {
      *size = 2;
      return lead * 256 + trail;
    }
  }
  *size = 1;
  return lead;
}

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
  if (owned_ != nullptr) CMemory::MemFree(&slot_alloc_);
  owned_ = nullptr;
  slots_ = nullptr;
  slot_count_ = 0;
  if (parse_alloc_.block != nullptr) CMemory::MemFree(&parse_alloc_);
  parse_alloc_slot_ = -1;
  if (count < 1 || bytes < 0) return 0;
  const int64_t size = int64_t{count} * (static_cast<int64_t>(sizeof(ScriptSlot)) + bytes);
  if (size > INT32_MAX) return 0;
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
  char* work = static_cast<char*>(block) + sizeof(ScriptSlot) * static_cast<size_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    ScriptSlot* slot = new (&slots_[i]) ScriptSlot{};
    slot->work = bytes > 0 ? work + static_cast<size_t>(i) * static_cast<size_t>(bytes) : nullptr;
    slot->work_bytes = bytes;
  }
  return static_cast<int32_t>(size);
}

int32_t CScriptBuff::AllocLent(int32_t count, int32_t bytes, void* block, int32_t block_bytes) {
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

void CScript::SetError(int32_t code, int32_t line) {
  error_code_ = code;
  error_line_ = line;
}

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
  const int32_t count = SplitCells(offsets, maximum - 1, text, length);
  offsets[count] = length;
  return count;
}

// --- classifier ---

CScript::Vocabulary CScript::ReadVocabulary(const CCsvTable* commands) {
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
    int32_t* first = CellIs(name, "GAME") ? &v.game_first : CellIs(name, "JUMP") ? &v.jump_first : nullptr;
    int32_t* count = first == &v.game_first ? &v.game_count : &v.jump_count;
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
  const Cells cells(text, length);
  auto keyword = [&](int k, int32_t count) {
    return v.keyword[k] != nullptr && cells.count == count && cells.NameIs(v.keyword[k], v.keyword_length[k]);
  };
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
    return closer.length > 0 ? kClassNone : kClassCommand;
  }
  // 2. A row of the speaker table in a block, of the test table in dialogue.
  const CCsvTable* keys = state == kScriptBlock ? table1 : table2;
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
  if (commands == nullptr || commands->GetColumnCount() < 5) return false;
  const Cells cells(text, length);
  // "#k" stands for cell k of the command.
  auto resolve = [&](CsvCell cell, const char** out, int32_t* out_length) {
    *out = cell.text;
    *out_length = cell.length;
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
    jump->value = value == written.text ? -1 : static_cast<int32_t>(value - text);
    jump->value_length = value_length;
  }
  return true;
}

// --- parse ---

const char* ScriptSlot::JumpValue(const ScriptJump& jump, int32_t* length) const {
  if (jump.value >= 0) {
    *length = jump.value_length;
    return At(jump.value);
  }
  const CsvCell cell = CellOf(commands_table, 3, jump.jump_row);
  *length = cell.length;
  return cell.text;
}

namespace {

enum Count { kVoices, kRuns, kUnits, kCommands, kJumps, kLines, kCounts };

int64_t AlignUp(int64_t n) { return (n + kTableAlign - 1) / kTableAlign * kTableAlign; }

// Byte offsets of the seven tables from the tables' start; the last entry
// is the total size.
void TableOffsets(const int32_t counts[kCounts], int64_t out[8]) {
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
  if (size > 0) std::memset(base, 0, static_cast<size_t>(size));
  slot->tables = base;
  slot->voices = reinterpret_cast<ScriptVoice*>(base + offsets[0]);
  slot->runs = reinterpret_cast<ScriptRun*>(base + offsets[1]);
  slot->units = reinterpret_cast<ScriptUnit*>(base + offsets[2]);
  slot->commands = reinterpret_cast<ScriptCommand*>(base + offsets[3]);
  slot->jumps = reinterpret_cast<ScriptJump*>(base + offsets[4]);
  slot->lines = reinterpret_cast<ScriptLine*>(base + offsets[5]);
  slot->unit_starts = reinterpret_cast<int32_t*>(base + offsets[6]);
  return true;
}

// One pass over the text. Pass 1 (fill false) counts the entries into
// counts and records the diagnostics; pass 2 writes the entries, bounded
// by the counts of pass 1. False when error 14 cleared the object.
bool CScript::Walk(ScriptSlot* slot, bool fill, const CCsvTable* commands, const Vocabulary& vocabulary,
                   const CCsvTable* table1, const CCsvTable* table2, int32_t counts[kCounts]) {
  const char* t = slot->text;
  const int32_t length = slot->length;
  int32_t cap[kCounts];
  for (int i = 0; i < kCounts; ++i) cap[i] = fill ? counts[i] : INT32_MAX;
  int32_t n[kCounts] = {};

  int32_t state = kScriptOutside;
  int32_t await = kAwaitNone;
  bool escape = false;
  bool leading_skip = false;
  int32_t run = -1;  // start of the open text run, -1 none
  int32_t line = 0;
  int32_t speakers = 0;  // table-1 references since the last dialogue
  bool just_closed = false;
  int32_t shift = 0;
  int32_t depth = 0;
  int32_t command_start = 0;
  int32_t unit_first_run = 0;

  auto error = [&](int32_t code) {
    if (!fill) SetError(code, line);
  };
  auto add_run = [&](const ScriptRun& r) {
    if (fill && n[kRuns] < cap[kRuns]) slot->runs[n[kRuns]] = r;
    ++n[kRuns];
  };
  auto end_run = [&](int32_t at) {
    if (run >= 0 && at > run) add_run(ScriptRun{kRunText, run, at - run});
    run = -1;
  };
  auto add_line = [&](int32_t flags, int32_t value) {
    if (fill && n[kLines] < cap[kLines]) slot->lines[n[kLines]] = ScriptLine{n[kCommands], flags, value};
    ++n[kLines];
  };
  auto add_command = [&](int32_t code, int32_t args, int32_t args_length) {
    if (fill && n[kCommands] < cap[kCommands])
      slot->commands[n[kCommands]] = ScriptCommand{code, args, args_length};
    ++n[kCommands];
  };
  if (fill) slot->unit_starts[0] = 0;

  // Acts on the command text [command_start, end); false after error 14.
  auto act = [&](int32_t end) {
    const char* text = t + command_start;
    const int32_t text_length = end - command_start;
    int32_t code = -1;
    int32_t partner = -1;
    const int32_t kind =
        ParseCommand(&code, &partner, text, text_length, state, commands, vocabulary, table1, table2);
    if (kind != kClassSpeaker && kind != kClassTest) {
      if (just_closed && (kind == kClassCommand || kind == kClassBlockOpener || kind == kClassBlockCloser))
        add_line(kLinePlain, 0);
      just_closed = false;
    }
    int32_t offsets[kMaxCells];
    const int32_t cells = SplitCells(offsets, kMaxCells, text, text_length);
    const int32_t args = command_start + (cells >= 2 ? offsets[1] : text_length);
    const int32_t args_length = cells >= 2 ? text_length - offsets[1] : 0;
    switch (kind) {
      case kClassNone:
        if (state != kScriptOutside) error(kScriptNoCommand);
        break;
      case kClassCommand:
        add_command(code, args, args_length);
        break;
      case kClassBlockOpener:
        add_command(code, args, args_length);
        add_line(kLineBlockOpener, partner);
        break;
      case kClassBlockCloser:
        add_command(code, args, args_length);
        add_line(kLineBlockCloser, partner);
        break;
      case kClassSpeaker:
        add_run(ScriptRun{kRunSpeaker, 1, code});
        ++speakers;
        break;
      case kClassTest:
        add_run(ScriptRun{kRunTest, 2, code});
        break;
      case kClassVoice:
        if (fill && n[kVoices] < cap[kVoices]) slot->voices[n[kVoices]] = ScriptVoice{args, args_length};
        ++n[kVoices];
        break;
      case kClassShift:
        add_line(kLinePlain, shift + code);
        break;
      case kClassWait:
        shift += code;
        add_line(kLinePlain, shift);
        break;
      case kClassTestOpener: {
        ScriptJump jump{0, -1, -1, 0, -1, code};
        if (!ParseJumpTable(&jump, text, text_length, commands, code, table2)) error(kScriptBadTest);
        if (jump.value >= 0) jump.value += command_start;
        if (fill && n[kJumps] < cap[kJumps]) slot->jumps[n[kJumps]] = jump;
        add_line(kLineTestOpener, n[kJumps]);
        ++n[kJumps];
        ++depth;
        break;
      }
      case kClassTestCloser: {
        add_line(kLineTestCloser, shift);
        if (depth <= 0) {
          // Nothing to match: the depth stays at the outermost level.
          error(kScriptNoOpener);
          break;
        }
        --depth;
        if (!fill) break;
        const int32_t closer = n[kLines] - 1;
        int32_t opener = -1;
        for (int32_t i = closer - 1, d = 1; i >= 0 && opener < 0; --i) {
          if (slot->lines[i].flags == kLineTestOpener) --d;
          if (slot->lines[i].flags == kLineTestCloser) ++d;
          if (d == 0) opener = i;
        }
        ScriptJump* jump = nullptr;
        if (opener >= 0 && slot->lines[opener].value >= 0 && slot->lines[opener].value < n[kJumps])
          jump = &slot->jumps[slot->lines[opener].value];
        const CsvCell closer_name =
            jump != nullptr ? CellOf(commands, 2, jump->jump_row) : CsvCell{nullptr, 0};
        if (closer_name.text == nullptr || !Equal(closer_name.text, closer_name.length, text, text_length)) {
          Clear();
          SetError(kScriptMismatch, line);
          return false;
        }
        jump->closer = closer;
        break;
      }
      case kClassBegin:
        state = kScriptBlock;
        speakers = 0;
        add_line(kLinePlain, shift);
        break;
      case kClassEnd:
        state = kScriptOutside;
        add_line(kLinePlain, shift);
        break;
      default:
        break;
    }
    return true;
  };

  for (int32_t pos = 0, size = 0; pos < length; pos += size) {
    const int ch = ScriptCharAt(t, length, pos, &size);
    const bool dialogue = IsDialogue(state);
    if (escape) {
      escape = false;
    } else {
      if (await == kAwaitNone) {
        if (ch == '/') {
          if (pos + 1 < length && t[pos + 1] == '/') {
            await = kAwaitLineFeed;
            if (dialogue) end_run(pos);
          } else if (state == kScriptBlock) {
            error(kScriptSlash);
          }
        } else if (ch == '{') {
          await = kAwaitBrace;
          command_start = pos + size;
          if (dialogue) end_run(pos);
        } else {
          if (leading_skip) {
            if (ch < 0x20)
              run = pos + size;
            else
              leading_skip = false;
          }
          if (ch > 0x20 && state != kScriptOutside) {
            const int open = ch == kScriptOpen0 ? 0 : ch == kScriptOpen1 ? 1 : -1;
            const int close = ch == kScriptClose0 ? 0 : ch == kScriptClose1 ? 1 : -1;
            if (open >= 0) {
              if (state == kScriptBlock) {
                state = kScriptDialogue0 + open;
                leading_skip = true;
                run = pos + size;
                if (speakers == 0) error(kScriptNoSpeaker);
              } else if (state == kScriptDialogue0 + open) {
                error(kScriptReopen);
              }
            } else if (close >= 0) {
              if (state == kScriptDialogue0 + close) {
                end_run(pos);
                if (fill && n[kUnits] < cap[kUnits]) {
                  slot->units[n[kUnits]] = ScriptUnit{close, unit_first_run, n[kVoices]};
                  slot->unit_starts[n[kUnits] + 1] = n[kLines];
                }
                ++n[kUnits];
                unit_first_run = n[kRuns];
                shift = 0;
                speakers = 0;
                just_closed = true;
                state = kScriptBlock;
              } else if (state == kScriptBlock) {
                error(kScriptStrayClose);
              }
            } else if (ch != kScriptSpace && state == kScriptBlock) {
              error(kScriptStray);
            }
          }
        }
      } else if ((await == kAwaitLineFeed && ch == '\n') || (await == kAwaitBrace && ch == '}')) {
        if (dialogue) run = ch == '}' ? pos + 1 : (leading_skip ? pos + 1 : pos);
        await = kAwaitNone;
        if (ch == '}' && !act(pos)) return false;
      }
      if (ch == '\\' || ch == kScriptYen) {
        escape = true;
        if (IsDialogue(state)) {
          end_run(pos);
          run = pos + size;
        }
      }
    }
    if (ch == '\n') ++line;
  }

  if (!fill) {
    if (state != kScriptOutside) SetError(kScriptOpenBlock, -1);
    if (depth > 0) SetError(kScriptOpenTest, -1);
  }
  if (fill) {
    // The unit still open after the last closed one.
    const int32_t last = n[kUnits] < cap[kUnits] ? n[kUnits] : cap[kUnits];
    slot->units[last] = ScriptUnit{0, unit_first_run, last == 0 ? 0 : -1};
    slot->unit_starts[last + 1] = n[kLines];
    for (int i = 0; i < kCounts; ++i) n[i] = n[i] < cap[i] ? n[i] : cap[i];
  }
  for (int i = 0; i < kCounts; ++i) counts[i] = n[i];
  return true;
}

int32_t CScript::Parse(const char* text, int32_t length, const CCsvTable* commands, const CCsvTable* table1,
                       const CCsvTable* table2) {
  if (slots_ == nullptr) return -1;
  // 1.
  for (int32_t i = 0; i < slot_count_; ++i) {
    ScriptSlot& s = slots_[i];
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
  Walk(slot, false, commands, vocabulary, table1, table2, counts);
  // 5.
  if (!PlaceTables(index, counts)) {
    *slot = ScriptSlot{};
    slot->work = work;
    slot->work_bytes = work_bytes;
    SetError(kScriptNoMemory, -1);
    return -1;
  }
  // 6.
  if (!Walk(slot, true, commands, vocabulary, table1, table2, counts)) return index;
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
      if (l.command >= 1 && l.command <= slot->command_count &&
          slot->commands[l.command - 1].code == opener.value)
        closer = j;
    }
    if (closer < 0) {
      Clear();
      SetError(kScriptNoCloser, -1);
      return index;
    }
    opener.value = closer;
  }
  // 8.
  return index;
}

int32_t CScript::NextLine(int32_t slot_index, int32_t unit) const {
  const ScriptSlot* slot = GetSlot(slot_index);
  int32_t next = unit + 1;
  if (slot == nullptr || slot->unit_starts == nullptr || slot->text == nullptr || next < 0 ||
      slot->unit_count < next)
    return -1;
  auto unit_end = [&](int32_t u) { return slot->unit_starts[u + 1]; };
  for (int32_t i = slot->unit_starts[next]; i < unit_end(next) && i < slot->line_count; ++i) {
    const ScriptLine& l = slot->lines[i];
    int32_t target = -1;
    if (l.flags == kLinePlain && l.value != 0) break;
    if (l.flags == kLineTestOpener) {
      const bool in_range = l.value >= 0 && l.value < slot->jump_count;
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
