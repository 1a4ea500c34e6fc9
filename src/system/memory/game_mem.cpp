/*
 * Turns an area name into a hash, the hash into an entry of the area list, and a kind number into
 * one of that entry's buffers. Reserving obtains one large block, from the arena or for kind 6
 * from the C heap, and attaches it to the buffer's pool; allocation then only carves that pool. A
 * buffer must therefore be reserved before blocks can be had from it. Releasing gives the large
 * block back whole, which ends the life of the blocks carved from it.
 */
#include "system/memory/game_mem.h"

#include "system/name_hash.h"

namespace {

CGameMem g_game_mem;

// In the order of an area's buffers.
constexpr uint32_t kAreaKinds[] = {kMemKindGeneral, kMemKindModel, kMemKindTexture, kMemKindAligned};

}  // namespace

// A null result is how callers learn of a null area or an unsupported kind; they test it instead
// of checking the kind themselves.
GameMemKindBuffer* GameMemArea::KindBuffer(GameMemArea* area, uint32_t kind) {
  if (area == nullptr) return nullptr;
  switch (kind) {
    case kMemKindGeneral:
      return &area->kind1;
    case kMemKindModel:
      return &area->kind2;
    case kMemKindTexture:
      return &area->kind5;
    case kMemKindAligned:
      return &area->kind6;
    default:
      return nullptr;
  }
}

CGameMem* GetGameMem() { return &g_game_mem; }

bool CGameMem::Init() {
  areas_.Init();
  return true;
}

bool CGameMem::Release() {
  ReleaseAll();
  return true;
}

void CGameMem::ReleaseAll() {
  for (int i = 0; i < areas_.Count(); ++i) {
    GameMemArea* area = areas_.At(i);
    for (uint32_t kind : kAreaKinds) {
      ReleaseAreaKinds(area, kind);
    }
  }
  // The buffers must be released before the entries go: a kind 6 record keeps position -1, so its
  // destructor would not free the block.
  areas_.RemoveAll();
}

int CGameMem::FindAreaByHash(uint32_t hash) {
  for (int i = 0; i < areas_.Count(); ++i) {
    if (areas_.At(i)->nameHash == hash) return i;
  }
  return -1;
}

int CGameMem::FindAreaIndex(const char* name) { return FindAreaByHash(HashName(name)); }

int CGameMem::AddArea(const char* name) {
  if (name == nullptr) return -1;
  const uint32_t hash = HashName(name);
  int index = FindAreaByHash(hash);
  if (index >= 0) return index;
  // A taken-over entry only gets a new hash; its buffers stay as they are.
  index = FindAreaByHash(0);
  if (index >= 0) {
    areas_.At(index)->nameHash = hash;
    return index;
  }
  GameMemArea fresh;
  // The record holds no block, so destroying this local on return gives nothing back to the heap.
  ResetAreaKinds(&fresh);
  fresh.nameHash = hash;
  if (areas_.PushBack(fresh) == nullptr) return -1;
  return areas_.Count() - 1;
}

GameMemArea* CGameMem::FindArea(const char* name) {
  int index = FindAreaByHash(HashName(name));
  if (index < 0) index = AddArea(name);
  return index >= 0 ? areas_.At(index) : nullptr;
}

GameMemArea* CGameMem::AreaAt(int index) { return areas_.At(index); }

void CGameMem::ReserveArea(const char* name, uint32_t kind, int32_t size, uint32_t alignment) {
  if (name == nullptr) return;
  ReserveAreaKind(name, FindArea(name), kind, size, alignment);
}

void CGameMem::ReserveMain(const char* name, int32_t size, uint32_t alignment) {
  ReserveArea(name, kMemKindGeneral, size, alignment);
}

void CGameMem::ReserveKind2(const char* name, int32_t size, uint32_t alignment) {
  ReserveArea(name, kMemKindModel, size, alignment);
}

void CGameMem::ReserveKind5(const char* name, int32_t size, uint32_t alignment) {
  ReserveArea(name, kMemKindTexture, size, alignment);
}

void CGameMem::ReleaseArea(const char* name) {
  GameMemArea* area = FindArea(name);
  for (uint32_t kind : kAreaKinds) {
    ReleaseAreaKinds(area, kind);
  }
}

void CGameMem::ReleaseAreaKinds(GameMemArea* area, uint32_t kind) {
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
  if (buffer == nullptr) return;
  // CMemory::MemFree refuses a record whose position is negative, as it is for kind 6, so this
  // block has to go back through AlignedFree.
  if (kind == kMemKindAligned) {
    if (buffer->info.block != nullptr) {
      AlignedFree(buffer->info.block);
      buffer->info.block = nullptr;
    }
    buffer->reserved = 0;
    buffer->pool.Clear();
    return;
  }
  FreeKindBuffer(buffer);
}

// Forgets blocks without freeing them, so it suits only an area that holds none.
void CGameMem::ResetAreaKinds(GameMemArea* area) {
  for (uint32_t kind : kAreaKinds) {
    GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
    if (buffer == nullptr) return;
    buffer->info.Clear();
    buffer->reserved = 0;
    buffer->pool.Init();
  }
}

void* CGameMem::AllocInAreaIndex(int index, int32_t size, uint32_t kind) {
  if (index < 0) return nullptr;
  return AreaKindAlloc(areas_.At(index), size, kind);
}

void* CGameMem::AllocInArea(const char* name, int32_t size, uint32_t kind) {
  return AllocInAreaIndex(FindAreaIndex(name), size, kind);
}

void ReserveAreaKind(const char* name, GameMemArea* area, uint32_t kind, int32_t size, uint32_t alignment) {
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
  // The first successful reservation fixes the size; a later, larger request changes nothing.
  if (buffer == nullptr || buffer->reserved > 0 || size <= 0) return;
  FreeKindBuffer(buffer);
  // A zero alignment cannot round anything; sizes that round past the
  // largest i32 cannot be described by the record.
  if (alignment == 0) return;
  // Size 100 with alignment 64 gives 163 / 64 = 2, so 128 bytes. The 64-bit sum cannot overflow.
  const int64_t rounded = (int64_t{size} + alignment - 1) / alignment * alignment;
  if (rounded > INT32_MAX) return;
  const int32_t bytes = static_cast<int32_t>(rounded);

  void* block = nullptr;
  if (kind == kMemKindAligned) {
    // The address is aligned to 16 whatever the caller passed; the argument only rounds the size
    // here.
    block = AlignedMalloc(static_cast<std::size_t>(bytes), 16);
    buffer->info.block = block;
  } else if (CMemory::MemAlloc(&buffer->info, bytes, kind, alignment, 1, name)) {
    block = buffer->info.block;
  }
  // Without memory the buffer stays empty, so a later reservation can try
  // again.
  if (block == nullptr) return;
  buffer->reserved = bytes;
  // Split flag 1 makes the pool keep its table, so freed blocks can be merged and reused.
  buffer->pool.Setup(block, bytes, 1);
}

void FreeKindBuffer(GameMemKindBuffer* buffer) {
  if (buffer == nullptr) return;
  CMemory::MemFree(&buffer->info);
  buffer->reserved = 0;
  buffer->pool.Clear();
}

void* AreaKindAlloc(GameMemArea* area, int32_t size, uint32_t kind) {
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
  if (buffer == nullptr) return nullptr;
  return buffer->pool.Alloc(size, nullptr);
}

// The pool matches the exact start address it handed out; a pointer into the middle of a block
// frees nothing.
void AreaKindFree(GameMemArea* area, const void* block, uint32_t kind) {
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
  if (buffer == nullptr || buffer->reserved <= 0) return;
  buffer->pool.Free(block);
}

// This is a sum over separate gaps, so one request of that size can still fail.
int32_t AreaKindFreeSpace(GameMemArea* area, uint32_t kind) {
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(area, kind);
  return buffer != nullptr ? buffer->pool.FreeSpace() : 0;
}
