#include "stage/player_manager.h"

namespace {

// Who owns the memory is up to the caller that records it (the viewer
// takes it from memory-map pool 2 and gives it back there).
uint8_t* g_work_buffer = nullptr;
int32_t g_work_size = 0;

}  // namespace

CCharacter* PlayerManager::GetLeadCharacterBase() { return nullptr; }

uint8_t* PlayerManager::GetWorkBuffer(int32_t* size) {
  if (size != nullptr) *size = g_work_size;
  return g_work_buffer;
}

void PlayerManager::SetWorkBuffer(uint8_t* data, int32_t size) {
  g_work_buffer = data;
  g_work_size = data != nullptr ? size : 0;
}

void PlayerManager::ClearMembers() {}

CCharacter* GetLeadCharacter() { return PlayerManager::GetLeadCharacterBase(); }
