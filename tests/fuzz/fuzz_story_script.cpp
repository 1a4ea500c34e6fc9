// The story script parser over arbitrary bytes with the sample command,
// speaker and test tables: every table entry and every cell lies inside
// the text (or the tables' texts), the cells of every command stay inside
// the line buffer, and the unit walk ends.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adv/adv_script.h"
#include "assets/csv_table.h"
#include "support/story_files.h"
#include "system/memory.h"

namespace {

struct Tables {
  std::string command_text = qv::test::WriteCommandTable(qv::test::SampleCommandPlan());
  std::string speaker_text = qv::test::WriteCsvRows(qv::test::SampleSpeakerRows());
  std::string test_text = qv::test::WriteCsvRows(qv::test::SampleTestRows());
  CCsvTable commands, speakers, tests;
  Tables() {
    commands.Parse(command_text.data(), static_cast<int32_t>(command_text.size()));
    speakers.Parse(speaker_text.data(), static_cast<int32_t>(speaker_text.size()));
    tests.Parse(test_text.data(), static_cast<int32_t>(test_text.size()));
  }
};

bool Inside(const char* p, int32_t n, const char* begin, size_t size) {
  return n >= 0 && p != nullptr && p >= begin && p + n <= begin + size;
}
bool Inside(const char* p, int32_t n, const std::string& s) { return Inside(p, n, s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena();
  static Tables* tables = new Tables;
  if (!ready || size > 0x20000) return 0;
  // The text exactly as long as the input: no terminator to lean on.
  std::vector<char> text(data, data + size);
  const char* t = text.empty() ? nullptr : text.data();
  CScript script;
  std::vector<char> block(2 * (sizeof(ScriptSlot) + CScript::kSlotBytes));
  if (script.Alloc(2, CScript::kSlotBytes, block.data()) <= 0) __builtin_trap();
  const int32_t slot =
      script.Parse(t, static_cast<int32_t>(size), &tables->commands, &tables->speakers, &tables->tests);
  const ScriptSlot* s = script.GetSlot(slot);
  if (slot >= 0 && s != nullptr && s->text != nullptr) {
    const char* work_end = block.data() + block.size();
    auto table_inside = [&](const void* p, size_t bytes) {
      const char* c = static_cast<const char*>(p);
      return c >= s->work && c + bytes <= work_end;
    };
    if (!table_inside(s->unit_starts, sizeof(int32_t) * (s->unit_count + 2))) __builtin_trap();
    for (int32_t i = 0; i < s->voice_count; ++i)
      if (!Inside(s->At(s->voices[i].text), s->voices[i].length, t, size)) __builtin_trap();
    for (int32_t i = 0; i < s->run_count; ++i) {
      const ScriptRun& r = s->runs[i];
      if (r.kind == kRunText &&
          (!Inside(s->At(r.offset_or_table), r.length_or_row, t, size) || r.length_or_row < 1))
        __builtin_trap();
      const CCsvTable* table = r.offset_or_table == 1 ? &tables->speakers : &tables->tests;
      if (r.kind != kRunText && (r.length_or_row < 0 || r.length_or_row >= table->GetRowCount()))
        __builtin_trap();
    }
    for (int32_t i = 0; i < s->jump_count; ++i) {
      const ScriptJump& j = s->jumps[i];
      if (j.table == 0) continue;
      int32_t length = 0;
      const char* value = s->JumpValue(j, &length);
      if (!Inside(value, length, t, size) && !Inside(value, length, tables->command_text)) __builtin_trap();
      if (j.closer >= s->line_count) __builtin_trap();
    }
    for (int32_t i = 0; i < s->command_count; ++i) {
      const ScriptCommand& c = s->commands[i];
      if (!Inside(s->At(c.text), c.length, t, size) || c.code < 0 || c.code >= qv::test::kSampleCommands)
        __builtin_trap();
      char line[512];
      int32_t offsets[8];
      int32_t code = -1;
      const int32_t cells = script.GetLineCells(slot, &code, line, sizeof(line), offsets, 8, i);
      if (code != c.code || cells < 1 || cells > 7) __builtin_trap();
      // The argument text may hold zero bytes: its length is the offset
      // after the last cell, and the terminator follows it.
      const int32_t length = offsets[cells];
      if (length < 0 || length > 511 || line[length] != '\0' || length > c.length) __builtin_trap();
      for (int32_t k = 0; k < cells; ++k) {
        const int32_t end = k + 1 < cells ? offsets[k + 1] - 2 : length;
        if (offsets[k] < 0 || offsets[k] > end || end > length) __builtin_trap();
      }
    }
    int32_t steps = 0;
    for (int32_t u = script.FirstLine(slot); u >= 0; u = script.NextLine(slot, u))
      if (++steps > s->unit_count + 1) __builtin_trap();
  }
  script.Clear();
  return 0;
}
