#pragma once
// Named memory areas: every screen, scene and loader keeps its packages in
// an area of its own ("COMMON_UI_MEM", "SCENE_MEM", ...) and frees the whole
// area when it is done. An area is found by the hash of its name, created on
// first use, and has one buffer per memory kind, each sized once and carved
// by a block pool.
//
// No locks: callers must not change the area list from two threads at once.
#include <cstdint>

#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/memory/pooled_list.h"

// Kind 6 buffers come from the aligned C heap instead of the arena.
constexpr uint32_t kMemKindAligned = 6;

// One buffer of an area. For kind 6 only the record's block field is used.
struct GameMemKindBuffer {
  MemAllocInfo info;
  int32_t reserved = 0;  // bytes; 0 while the buffer is not sized
  AreaBlockPool pool;
};

struct GameMemArea {
  GameMemKindBuffer kind1;
  GameMemKindBuffer kind2;
  GameMemKindBuffer kind5;
  GameMemKindBuffer kind6;
  uint32_t nameHash = 0;  // the name itself is not kept

  // The buffer of kinds 1, 2, 5 and 6; null for any other kind or a null
  // area.
  static GameMemKindBuffer* KindBuffer(GameMemArea* area, uint32_t kind);
};

class CGameMem {
 public:
  CGameMem() = default;
  CGameMem(const CGameMem&) = delete;
  CGameMem& operator=(const CGameMem&) = delete;
  virtual ~CGameMem() = default;

  // Empties the area list without releasing anything; true.
  virtual bool Init();
  // ReleaseAll; true.
  virtual bool Release();
  // Releases every buffer of every area, then forgets all areas.
  void ReleaseAll();

  // Index of the first area with that name hash, or -1.
  int FindAreaByHash(uint32_t hash);
  int FindAreaIndex(const char* name);
  // Index of the area of that name, adding it when there is none (an area
  // whose hash is 0 is taken over first). -1 for a null name or when no list
  // node can be had.
  int AddArea(const char* name);
  // The area of that name, added when there is none; null when adding fails.
  GameMemArea* FindArea(const char* name);
  // Null for an index outside 0..Count()-1.
  GameMemArea* AreaAt(int index);
  int AreaCount() const { return areas_.Count(); }

  // Sizes one buffer of the named area (added when absent) unless it is
  // already sized; size is rounded up to the alignment.
  void ReserveArea(const char* name, uint32_t kind, int32_t size, uint32_t alignment);
  void ReserveMain(const char* name, int32_t size, uint32_t alignment);
  void ReserveKind2(const char* name, int32_t size, uint32_t alignment);
  void ReserveKind5(const char* name, int32_t size, uint32_t alignment);

  // Empties every buffer of the named area; the area stays, and a name not
  // yet known gets an empty area.
  void ReleaseArea(const char* name);
  // Empties one buffer; nothing for a null area or another kind.
  void ReleaseAreaKinds(GameMemArea* area, uint32_t kind);
  // Sets all four buffers of a new area to empty.
  void ResetAreaKinds(GameMemArea* area);

  // A block from an area's buffer, or null (index -1, unknown name, other
  // kinds, buffer not sized or full). AllocInArea never adds an area.
  void* AllocInAreaIndex(int index, int32_t size, uint32_t kind);
  void* AllocInArea(const char* name, int32_t size, uint32_t kind);

 private:
  PooledList<GameMemArea> areas_;
};

// The one manager, built at program start.
CGameMem* GetGameMem();

// Sizes the buffer of that kind unless it is sized already or size <= 0.
// Kinds 1, 2 and 5 come zero-filled from the arena with the name as tag;
// kind 6 from the aligned C heap, not zero-filled. When no memory can be had
// the buffer stays empty.
void ReserveAreaKind(const char* name, GameMemArea* area, uint32_t kind, int32_t size, uint32_t alignment);
// Gives an arena buffer back and empties its record and pool.
void FreeKindBuffer(GameMemKindBuffer* buffer);
void* AreaKindAlloc(GameMemArea* area, int32_t size, uint32_t kind);
void AreaKindFree(GameMemArea* area, const void* block, uint32_t kind);
// Free bytes of that buffer's pool; 0 for a null area or another kind.
int32_t AreaKindFreeSpace(GameMemArea* area, uint32_t kind);
