#include "system/files/save_blocks.h"

namespace {

// Zero from program start; the game's resets give them their contents.
SystemDataBlock g_system_block{};
GameDataBlock g_game_block{};

}  // namespace

SystemDataBlock* GetSystemDataBlock() { return &g_system_block; }
GameDataBlock* GetGameDataBlock() { return &g_game_block; }
int GetSaveBlockSize() { return kSaveBlockBytes; }
