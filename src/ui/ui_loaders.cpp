/*
 * Both loaders look a file up by its keys, take memory for it and queue the read. TextureLoader
 * refuses a second load while it holds a block, AssetLoader while its slot is set; Release clears
 * that guard.
 */
#include "ui/ui_loaders.h"

#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "system/memory/game_mem.h"

namespace {

constexpr uint32_t kAlignment = 16;

// Cuts to the array and ends the string: of a 20-character name the first 15 remain.
void CopyName(char (&out)[kUiLoaderNameBytes], const char* name) {
  std::snprintf(out, sizeof out, "%s", name != nullptr ? name : "");
}

}  // namespace

// ------------------------------------------------------------ TextureLoader

void TextureLoader::Reset() {
  pool_.Init();
  memory_.Clear();
  file_ = nullptr;
  memory_size_ = kUiLoaderMemoryBytes;
  file_size_ = 0;
  name_[0] = '\0';
}

void TextureLoader::SetName(const char* name) { CopyName(name_, name); }

bool TextureLoader::Load(const char* table, const char* key1, const char* key2, const char* key3) {
  if (memory_.block != nullptr) return false;
  // Looked up before the allocation, so a missing file leaves no block to free.
  const FileNameEntry* file = FindFilePath(table, key1, key2, key3, 0);
  if (file == nullptr) return false;
  if (!CMemory::MemAlloc(&memory_, memory_size_, kMemKindTexture, kAlignment, 0, name_) ||
      memory_.block == nullptr) {
    // Keeps block null, so the check at the top does not refuse a later Load.
    memory_.Clear();
    return false;
  }
  pool_.AttachBuffer(memory_.block, memory_.length, 1);
  // The load is given addresses of members, so the loader must outlive it.
  return QueuePoolFileLoad(file->path, &pool_, &file_, &file_size_);
}

void TextureLoader::Release() {
  pool_.Reset();
  CMemory::MemFree(&memory_);
  // This also restores the default size and empties the name; set both again before the next Load.
  Reset();
}

// -------------------------------------------------------------- AssetLoader

AssetLoader::AssetLoader() { CopyName(name_, kDefaultName); }

bool AssetLoader::Init() {
  if (slot_ != nullptr) return false;
  // A second MakeBuff would lose the first one's work area.
  if (WorkArea()->Base() != nullptr) CCatAsset::Release();
  CCatAsset::Init();
  const bool made = MakeBuff(1);
  slot_ = nullptr;
  return made;
}

void AssetLoader::SetName(const char* name) {
  if (slot_ != nullptr) return;
  CopyName(name_, name);
}

void AssetLoader::SetMemorySize(int bytes) {
  if (slot_ != nullptr) return;
  memory_size_ = bytes;
}

void AssetLoader::Load(const char* table, const char* key1, const char* key2, const char* key3) {
  if (slot_ != nullptr) return;
  const FileNameEntry* file = FindFilePath(table, key1, key2, key3, 0);
  if (file == nullptr) return;
  CGameMem* mem = GetGameMem();
  mem->AddArea(name_);
  mem->ReserveMain(name_, memory_size_, kAlignment);
  CatAssetInfo* slot = FindSlot(name_);
  if (slot == nullptr) return;  // not initialised: no slot to load into
  // From here SetName is ignored, so Release gives back the area under the same name it was added
  // with.
  slot_ = slot;
  RequestCatLoad(file, slot_, mem->FindArea(name_), nullptr);
}

CatAssetInfo* AssetLoader::GetPackage() {
  BuildAllCatObjects();
  return slot_;
}

bool AssetLoader::Release() {
  CCatAsset::Release();
  GetGameMem()->ReleaseArea(name_);
  slot_ = nullptr;
  return true;
}
