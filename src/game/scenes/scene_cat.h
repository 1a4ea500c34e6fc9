#pragma once
// The stage file of an action stage: a cat of the "STAGE" table of the
// file-name database, read into a one-slot CCatAsset of its own (slot label
// "SCENE", groups in the named area "SCENE_MEM"). After the load the
// objects are built, the stage header at the start of the raw entry
// "FIELD" goes to the game state, and the stage's layout data (the rest of
// "FIELD", the raw entries "OBJECT", "ENEMY" and "EVENT") is kept for the
// stage code to parse.
//
// The stage's scene task: Init, LoadSceneCatByName or LoadSceneCatByIndex,
// wait until IsLoaderIdle, ReadSceneSettings, parse, and Release when the
// stage ends.
#include <cstddef>
#include <cstdint>

#include "assets/cat_asset.h"
#include "game/scenes/stage_header.h"

struct FileNameEntry;

class SceneCat {
 public:
  SceneCat() = default;
  ~SceneCat() { ClearPointers(); }
  SceneCat(const SceneCat&) = delete;
  SceneCat& operator=(const SceneCat&) = delete;

  // Clears the pointers and makes the one slot; false when it cannot.
  bool Init();
  // Empties the slot, the CCatAsset and the area "SCENE_MEM".
  void Release();
  // The slot labelled "SCENE".
  CatAssetInfo* GetSlot();

  // Queues the load of the n-th entry of the "STAGE" table; false, with
  // nothing queued, when the table has no such entry.
  bool LoadSceneCatByIndex(int n);
  // The same for the colosseum's stage (keys "COLOSSEUM").
  bool LoadSceneCatByName();

  // The path of the file the last LoadSceneCat* queued; null when none was.
  const char* GetPath() const;

  // After the load: builds the slot's objects, hands the stage header's
  // values to the game state and keeps the layout data. A file without
  // "FIELD", or whose header is refused, hands nothing over and leaves the
  // field data null, and the answer says why; the other entries are kept
  // all the same. Null when the header was read.
  const char* ReadSceneSettings();

  const uint8_t* GetFieldData() const { return field_; }
  // Bytes of "FIELD" after the header.
  size_t GetFieldDataSize() const { return field_size_; }
  // The raw entries and their sizes in bytes; null and 0 without the
  // entry.
  const uint8_t* GetObjectData() const { return object_; }
  size_t GetObjectDataSize() const { return object_size_; }
  const uint8_t* GetEnemyData() const { return enemy_; }
  size_t GetEnemyDataSize() const { return enemy_size_; }
  const uint8_t* GetEventData() const { return event_; }
  size_t GetEventDataSize() const { return event_size_; }
  CCatAsset* GetAsset() { return &asset_; }

 private:
  bool Load(const FileNameEntry* entry);
  void ClearPointers();
  static void KeepEntry(CatAssetInfo* slot, const char* name, const uint8_t** data, size_t* size);

  const FileNameEntry* entry_ = nullptr;
  const uint8_t* field_ = nullptr;
  size_t field_size_ = 0;
  const uint8_t* object_ = nullptr;
  const uint8_t* enemy_ = nullptr;
  const uint8_t* event_ = nullptr;
  size_t object_size_ = 0;
  size_t enemy_size_ = 0;
  size_t event_size_ = 0;
  CCatAsset asset_;
};
