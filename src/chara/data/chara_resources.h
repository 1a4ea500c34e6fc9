#pragma once
// The character resource store: the files of the characters whose files
// follow their equipment (the party members and the viewer's figure). Each
// of its 12 slots holds one character build's files, one label each:
// "MODEL" (the model file chosen by the hair key), "MOTION_0", "COS" and
// "WEAPON_0". A slot is found by the character and the build's costume and
// weapon keys; a file some slot already holds is shared, not loaded again.
//
// The store only binds and queues: the loads run through the load queue
// (assets/load_queue.h) into the memory area "CHARA_RESORCE". The caller
// waits until the loader is idle, calls BuildAll, then hands a slot's cat
// to the character package loader.
//
// Lifecycle: InitCharaResourceStore at start-up makes the store with its
// 12 slots and reserves the area; DestroyCharaResourceStore at shutdown
// unloads and releases everything. Threads: the main frame thread only,
// like the load queue.
#include <array>
#include <cstdint>

#include "assets/cat_asset.h"

struct CharacterBuild;
struct GameMemArea;

// What a caller fills to have a character build's files bound.
struct CharaResourceRequest {
  uint32_t charaId;         // the character id hash; 0 asks for nothing
  uint32_t costumeFileKey;  // 0 matches a slot of any costume
  uint32_t weaponFileKey;   // 0 matches a slot of any weapon, binds no weapon
  uint32_t hairFileKey;     // picks the model file; not part of the identity
  int32_t kind;             // 0 ordinary, 1 party members and the viewer
};

struct CharaResourceSlot {
  CCatAsset cat;  // one label slot per bound label
  GameMemArea* area = nullptr;
  uint32_t charaId = 0;  // 0: free
  uint32_t costumeFileKey = 0;
  uint32_t weaponFileKey = 0;
  int32_t kind = 0;
};

// The costume, weapon and hair file keys of the build's rows (the default
// row's key for a key no row has); charaId and kind are the caller's. A
// null request is ignored.
void MakeCharaResourceRequest(const CharacterBuild& build, CharaResourceRequest* request);

class CharaResourceStore {
 public:
  static constexpr int kSlots = 12;
  static constexpr int kLabels = 12;
  static constexpr const char* kAreaName = "CHARA_RESORCE";
  static constexpr int32_t kGeneralBytes = 0x1780000;
  static constexpr int32_t kModelBytes = 0x400000;
  static constexpr int32_t kTextureBytes = 0x1800000;
  static constexpr uint32_t kAlignment = 16;

  CharaResourceStore() = default;
  CharaResourceStore(const CharaResourceStore&) = delete;
  CharaResourceStore& operator=(const CharaResourceStore&) = delete;
  // Releases what Destroy would.
  ~CharaResourceStore();

  // Every slot's cat initialised and its fields cleared; count 0.
  void InitSlots();
  // Reserves the area's three memory kinds and makes the first n slots
  // (their cats with 12 label slots each). n above 12 makes 12; n of 0 or
  // less makes nothing. False when a slot's cat finds no room (the slots
  // made before it stay).
  bool Create(int n);
  // Unloads and releases every slot made and empties the area; count 0.
  void Destroy();

  // BindFiles.
  void LoadRequest(const CharaResourceRequest& request);
  // Claims or finds the request's slot and binds its labels: each label
  // already carrying its file stays, else it shares the file from any slot
  // that holds it, else its load is queued. Nothing happens without a
  // free slot; a file the database does not list leaves its label unbound.
  void BindFiles(const CharaResourceRequest& request);

  // The request's slot: same id and kind, and the same costume and weapon
  // keys unless the request's is 0. With claim, the first free slot takes
  // the request when none matches. -1 for a null request, id 0 or none.
  int GetSlotIndex(const CharaResourceRequest* request, bool claim);
  // Without claiming; null when the request has no slot.
  CharaResourceSlot* FindSlot(const CharaResourceRequest& request);
  // The request has a slot and one of its labels holds loaded entries.
  bool IsLoaded(const CharaResourceRequest& request);
  // The first slot in use with the id and kind 0; null for id 0 or none.
  CharaResourceSlot* FindByCharaId(uint32_t chara_id);

  // Builds the models, motions and textures of every slot's loaded files.
  void BuildAll();
  // Every slot with that id unloaded (its labels emptied, its keys
  // cleared; the cat and area stay).
  void UnloadCharacter(uint32_t chara_id);
  void UnloadAll();
  // Unloads every slot in use that no BindFiles asked for since the last
  // release, then starts the next round: a stage binds what it needs and
  // lets go of what the scenes before it left bound.
  void ReleaseUnused();

  int SlotCount() const { return count_; }
  // Slots holding a character (id not 0).
  int UsedCount() const;
  // Slot i of those made; null outside.
  CharaResourceSlot* SlotAt(int i);
  GameMemArea* Area() const { return area_; }

 private:
  void UnloadSlot(CharaResourceSlot& slot);
  void BindLabel(CharaResourceSlot& slot, const char* label, const struct FileNameEntry* file);

  std::array<CharaResourceSlot, kSlots> slots_{};
  // Bit i: slot i was bound since the last ReleaseUnused.
  uint32_t bound_since_release_ = 0;
  int count_ = 0;
  GameMemArea* area_ = nullptr;
};

// The one store of the running game; null before Init and after Destroy.
void InitCharaResourceStore();
void DestroyCharaResourceStore();
CharaResourceStore* GetCharaResourceStore();
// The store's FindByCharaId; null without a store.
CharaResourceSlot* FindCharaResource(uint32_t chara_id);
// The store's BuildAll; nothing without a store.
void BuildCharaResources();
// The store's ReleaseUnused; nothing without a store.
void ReleaseCharaResources();
