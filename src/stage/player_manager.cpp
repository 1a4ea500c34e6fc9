/*
 * Keeps the camera manager, the field and the pad brain mode given to the party in one file-local
 * record and hands them back on request. Loading, placing and comment requests do nothing yet.
 * Reset and Release both put the record back to its defaults, while the work buffer is held
 * outside it and so outlasts them.
 */
#include "stage/player_manager.h"

namespace {

// Who owns the memory is up to the caller that records it (the viewer
// takes it from memory-map pool 2 and gives it back there).
uint8_t* g_work_buffer = nullptr;
int32_t g_work_size = 0;

struct Party {
  CameraManager* camera_manager = nullptr;
  CFieldCtrl* field = nullptr;
  int pad_brain_mode = 0;
};
Party g_party;

}  // namespace

void PlayerSlot::DrawResultPose(CCamera*) {}

PlayerSlot* PlayerManager::GetLeadSlot() { return nullptr; }

uint8_t* PlayerManager::GetWorkBuffer(int32_t* size) {
  if (size != nullptr) *size = g_work_size;
  return g_work_buffer;
}

void PlayerManager::SetWorkBuffer(uint8_t* data, int32_t size) {
  g_work_buffer = data;
  // Null data forces the size to 0, so GetWorkBuffer cannot report a length without memory: null
  // with 4096 is stored as null and 0.
  g_work_size = data != nullptr ? size : 0;
}

void PlayerManager::ClearMembers() {}

void PlayerManager::Reset() { g_party = Party{}; }
void PlayerManager::SetCameraManager(CameraManager* manager) { g_party.camera_manager = manager; }
CameraManager* PlayerManager::GetCameraManager() { return g_party.camera_manager; }
void PlayerManager::Load(CTask*) {}
void PlayerManager::Setup() {}
void PlayerManager::SetField(CFieldCtrl* field) { g_party.field = field; }
CFieldCtrl* PlayerManager::GetField() { return g_party.field; }
void PlayerManager::PlaceAtStart(const Float4&, const Float4&) {}
void PlayerManager::RestartAt(const Float4&, const Float4&) {}
void PlayerManager::Release() { g_party = Party{}; }
void PlayerManager::SetPadBrainMode(int mode) { g_party.pad_brain_mode = mode; }
int PlayerManager::GetPadBrainMode() { return g_party.pad_brain_mode; }
bool PlayerManager::IsCommentBlocked() { return false; }
void PlayerManager::RequestComment(int, int) {}

CCharacter* GetLeadCharacter() { return PlayerManager::GetLeadCharacterBase(); }
