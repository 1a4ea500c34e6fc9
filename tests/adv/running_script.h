#pragma once
// A script that runs: a one-line script parsed into level 0 of the
// player (with the sample command table as bound table 0), so that the
// player's script has not ended until Close. Its one command waits far
// longer than any test runs, so the frame update that runs it stays on
// that line.
// Open after the player's Reset; the rig must outlive the player's use of
// the script (its Release or next Reset).
#include <cstdint>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "assets/csv_table.h"
#include "support/story_files.h"
#include "system/memory/memory.h"

namespace qv::test {

class RunningScript {
 public:
  RunningScript() : block_(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes)) {}
  RunningScript(const RunningScript&) = delete;
  RunningScript& operator=(const RunningScript&) = delete;

  void Open(AdvPlayer* p) {
    if (!InitMemoryArena()) return;
    if (commands_.GetRowCount() == 0) commands_.Parse(table_.data(), static_cast<int32_t>(table_.size()));
    p->InitScriptBuffer(block_.data());
    p->tables[0] = &commands_;
    p->current_level = 0;
    p->levels[0].cursor = -1;
    p->ParseScript(text_.data(), static_cast<int32_t>(text_.size()));
  }
  static void Close(AdvPlayer* p) {
    while (p->current_level >= 0) p->ReturnFromScript();
  }

 private:
  std::string table_ = WriteCommandTable(SampleCommandPlan());
  std::string text_ = StoryScript().Begin().Command("待機", {"1000000"}).End().Cp932();
  CCsvTable commands_;
  std::vector<char> block_;
};

}  // namespace qv::test
