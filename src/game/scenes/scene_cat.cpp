/*
 * Looks up a stage's cat in the file-name database, queues its load into a one-slot asset and
 * afterwards splits the result between game state and stage code. The lookup result is remembered
 * first, then the load request goes out, and ReadSceneSettings may run only once the loader has
 * finished, since it reads the filled slot. The data pointers belong to that asset, so Release
 * drops them together with it.
 */
#include "game/scenes/scene_cat.h"

#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/scenes/stage_state.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

constexpr const char* kSceneLabel = "SCENE";
constexpr const char* kSceneArea = "SCENE_MEM";
constexpr const char* kStageTable = "STAGE";

}  // namespace

bool SceneCat::Init() {
  ClearPointers();
  asset_.Init();
  return asset_.MakeBuff(1);
}

void SceneCat::Release() {
  asset_.Release();
  GetGameMem()->ReleaseArea(kSceneArea);
  ClearPointers();
}

void SceneCat::ClearPointers() {
  entry_ = nullptr;
  field_ = nullptr;
  field_size_ = 0;
  object_ = enemy_ = event_ = nullptr;
  object_size_ = enemy_size_ = event_size_ = 0;
}

CatAssetInfo* SceneCat::GetSlot() { return asset_.FindSlot(kSceneLabel); }

bool SceneCat::Load(const FileNameEntry* entry) {
  // Stored before the null test, so a failed lookup also clears the path that GetPath answers.
  entry_ = entry;
  if (entry == nullptr) return false;
  RequestCatLoad(entry, GetSlot(), GetGameMem()->FindArea(kSceneArea), nullptr);
  return true;
}

bool SceneCat::LoadSceneCatByIndex(int n) {
  return Load(FindFilePath(kStageTable, nullptr, nullptr, nullptr, n));
}

bool SceneCat::LoadSceneCatByName() {
  return Load(FindFilePath(kStageTable, "COLOSSEUM", nullptr, nullptr, 0));
}

const char* SceneCat::GetPath() const { return entry_ != nullptr ? entry_->path : nullptr; }

// A missing entry leaves the pair untouched; that it then reads as null and 0 relies on
// ClearPointers having run in Init or Release.
void SceneCat::KeepEntry(CatAssetInfo* slot, const char* name, const uint8_t** data, size_t* size) {
  int32_t bytes = 0;
  const uint8_t* p = GetCatData(slot, name, 0, &bytes);
  if (p == nullptr || bytes < 0) return;
  *data = p;
  *size = static_cast<size_t>(bytes);
}

const char* SceneCat::ReadSceneSettings() {
  CatAssetInfo* slot = GetSlot();
  BuildCatObjects(slot);
  int32_t size = 0;
  const char* fault = "it has no \"FIELD\" entry";
  if (const uint8_t* field = GetCatData(slot, "FIELD", 0, &size); field != nullptr && size >= 0) {
    StageHeader h;
    // A refused header hands nothing to the game state.
    fault = ReadStageHeader(field, static_cast<size_t>(size), &h);
    if (fault == nullptr) {
      if (h.hasVersion) {
        SetStageDataVersion(h.version);
        SetStageHeaderKind(h.kind);
        if (h.hasText) SetStageHeaderText(h.text);
      } else {
        SetStageDataVersion(0);
      }
      SetStageFieldHash(HashName(h.fieldName));
      SetStageFieldNumber(h.fieldNumber);
      SetStageHeaderValue(h.value);
      // The reader checks each step against size, so h.bytes cannot exceed it and the subtraction
      // cannot wrap: a 100-byte entry with a 20-byte header leaves 80.
      field_ = field + h.bytes;
      field_size_ = static_cast<size_t>(size) - h.bytes;
    }
  }
  KeepEntry(slot, "OBJECT", &object_, &object_size_);
  KeepEntry(slot, "ENEMY", &enemy_, &enemy_size_);
  KeepEntry(slot, "EVENT", &event_, &event_size_);
  return fault;
}
