// Arbitrary bytes as a system block, a game block and a "GAMESTATUS"
// table: the block checks leave every count, counter, floor and the play
// time in range (or refuse the block), and the status records load only
// from within the table.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SystemDataBlock system_block{};
  GameDataBlock game_block{};
  if (size > 0) {
    std::memcpy(&system_block, data, size < sizeof system_block ? size : sizeof system_block);
    std::memcpy(&game_block, data, size < sizeof game_block ? size : sizeof game_block);
  }
  if (size >= 4) {
    // Make the version right half the time, so the checks run.
    if (data[0] & 1) system_block.version = game_block.version = 100;
  }
  if (CheckSystemBlock(&system_block)) {
    if (system_block.handled_pack_count < 0 || system_block.handled_pack_count > 200) __builtin_trap();
    const SystemSettings& s = system_block.settings;
    if (s.resolution_row < 0 || s.resolution_row > 9 || s.input_device < 0 || s.input_device > 1)
      __builtin_trap();
  }
  if (CheckGameBlock(&game_block)) {
    if (game_block.pending_count < 0 || game_block.pending_count > 100) __builtin_trap();
    if (!(game_block.play_time >= 0.0f) || game_block.play_time > kPlayTimeCap) __builtin_trap();
    for (const CharacterRecord& r : game_block.characters) {
      if (r.best_floor < 0 || r.best_floor > 50) __builtin_trap();
    }
  }
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> table(data, data + size);
  LoadStatusRecords(table.empty() ? nullptr : table.data(), static_cast<int32_t>(table.size()));
  (void)FindStatusRecord(table.size() >= 4 ? table[0] : 1u);
  return 0;
}
