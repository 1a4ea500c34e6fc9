// The story script parser over arbitrary bytes with the sample command,
// speaker and test tables: every table entry and every cell lies inside
// the text (or the tables' texts), the cells of every command stay inside
// the line buffer, and the unit walk ends. The script then goes through
// the scene player's seek pass and up to 64 runs of its interpreter over
// a small flag store: the pass ends, and every text field, count and
// index of the player stays inside its bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/adv_script.h"
#include "assets/csv_table.h"
#include "game/progress/flag_store.h"
#include "support/flag_table_writer.h"
#include "support/story_files.h"
#include "system/memory/memory.h"

namespace {

struct Tables {
  std::string command_text = qv::test::WriteCommandTable(qv::test::SampleCommandPlan());
  std::string speaker_text = qv::test::WriteCsvRows(qv::test::SampleSpeakerRows());
  std::string test_text = qv::test::WriteCsvRows(qv::test::SampleTestRows());
  CCsvTable commands, speakers, tests;
  // The interpreter's other tables, bound by index; character 0 has a
  // table of its own, character 1 none.
  std::vector<std::pair<int, std::string>> bound_text = {
      {3, qv::test::WriteCsvRows({{"花子", "0"}, {"太郎", "1"}, {"次郎", "40"}})},
      {4, qv::test::WriteCsvRows({{"群A", "4"}})},
      {6, qv::test::WriteCsvRows({{"生放送"}})},
      {7, qv::test::WriteCsvRows({{"夜"}})},
      {8, qv::test::WriteCsvRows({{"教室", "12"}, {"廊下", "x"}})},
      {9, qv::test::WriteCsvRows({{"駅"}})},
      {10, qv::test::WriteCsvRows({{"空", "8421631"}})},
      {11, qv::test::WriteCsvRows({{"白", "16777215"}, {"赤", "-5"}})},
      {12, qv::test::WriteCsvRows({{"左"}, {"右"}})},
      {13, qv::test::WriteCsvRows({{"前"}})},
      {15, qv::test::WriteCsvRows({{"汗", "3"}})},
      {16, qv::test::WriteCsvRows({{"普通", "立ち", "歩く"}, {"笑顔", "座り", "跳ぶ"}})},
  };
  CCsvTable bound[kAdvBoundTables];
  std::vector<uint8_t> flags = qv::test::BuildFlagTable({{0, 1, "FLAG_BIT"},
                                                         {1, 1, "FLAG_TWO"},
                                                         {2, 1, "FLAG_NUM"},
                                                         {3, 1, "FLAG_SHORT"},
                                                         {4, 1, "FLAG_BYTE"}});
  Tables() {
    commands.Parse(command_text.data(), static_cast<int32_t>(command_text.size()));
    speakers.Parse(speaker_text.data(), static_cast<int32_t>(speaker_text.size()));
    tests.Parse(test_text.data(), static_cast<int32_t>(test_text.size()));
    for (const auto& [index, text] : bound_text)
      bound[index].Parse(text.data(), static_cast<int32_t>(text.size()));
    LoadFlagTable(flags.data(), static_cast<int32_t>(flags.size()));
  }
};

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// The player's fields the interpreter writes stay inside their bounds.
void CheckPlayer(const AdvPlayer& p) {
  if (p.current_level < -1 || p.current_level >= kAdvScriptLevels) __builtin_trap();
  if (p.block_depth < -1) __builtin_trap();
  if (!Terminated(p.requests.message.text, sizeof p.requests.message.text) ||
      p.requests.message.length != static_cast<int32_t>(std::strlen(p.requests.message.text)))
    __builtin_trap();
  for (const auto* field : {p.requests.message.speaker, p.requests.message.voice})
    if (!Terminated(field, kAdvShortNameBytes)) __builtin_trap();
  if (!Terminated(p.requests.place.text, sizeof p.requests.place.text) ||
      !Terminated(p.scene_name, sizeof p.scene_name))
    __builtin_trap();
  for (const auto* slots : {p.music, p.voices})
    for (int i = 0; i < kAdvMusicSlots; ++i)
      if (!Terminated(slots[i].name, kAdvShortNameBytes)) __builtin_trap();
  for (const AdvSoundSlot& s : p.effects)
    if (!Terminated(s.name, kAdvShortNameBytes)) __builtin_trap();
  for (const AdvPortraitRequest& r : p.portrait_requests)
    if (r.used && (r.character_id < 0 || r.character_id > 20 || r.character < 0 || r.character > 20))
      __builtin_trap();
  for (const auto* queue : {&p.expression_queue, &p.pose_queue, &p.effect_queue}) {
    for (int i = 0; i < kAdvQueueEntries; ++i) {
      const AdvTimedRequest& e = (*queue)[i];
      if (!e.used) continue;
      if (e.value < 0 || e.start < 0 || (i > 0 && (!(*queue)[i - 1].used || (*queue)[i - 1].start > e.start)))
        __builtin_trap();
    }
  }
}

// The seek pass of the script, then runs as the frame update makes them:
// each wait released, the requests served, the fade run to its end.
void RunPlayer(const char* text, size_t size, Tables* tables) {
  static AdvPlayer* player = new AdvPlayer;
  static std::vector<char> block(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes));
  AdvPlayer& p = *player;
  p.ResetInterpreter();
  p.InitScriptBuffer(block.data());
  p.tables[0] = &tables->commands;
  p.tables[1] = &tables->speakers;
  p.tables[2] = &tables->tests;
  for (const auto& [index, unused] : tables->bound_text) p.tables[index] = &tables->bound[index];
  const char* names[] = {"f.TXT"};
  const uint32_t sizes[] = {static_cast<uint32_t>(size)};
  const AdvScriptList list = {&text, sizes, 1, names};
  p.SetScriptList(&list, 0);
  p.JumpToScene("f", true, false);
  if (std::strcmp(p.scene_name, "f") != 0) __builtin_trap();
  CheckPlayer(p);
  for (int run = 0; run < 64 && !p.IsScriptEnded(); ++run) {
    p.wait_counter = -1;
    p.RunCommands();
    CheckPlayer(p);
    p.ClearPortraitRequests();
    p.ClearMobRequests();
    p.DropPoseClips(p.FindDuePoseClips(-1));
    p.DropExpressions(p.FindDueExpressions(-1));
    p.DropPoses(p.FindDuePoses(-1));
    p.DropEffects(p.FindDueEffects(-1));
    p.ClearPlaceNameRequest();
    p.script_fade.Reset();
  }
  p.ReleaseInterpreter();
}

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
  if (t != nullptr) RunPlayer(t, size, tables);
  return 0;
}
