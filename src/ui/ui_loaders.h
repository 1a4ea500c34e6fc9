#pragma once
// Two small loaders for screens that hold one file of their own:
// TextureLoader reads one image-container file into a private memory
// block (for CTexture::LoadInMemory), AssetLoader one UI package into a
// memory area named after the loader. Both queue their load on the loader
// task; the caller polls until the loader is idle before it reads the
// data.
//
// Lifecycles: TextureLoader: reset, named and sized, Load, data arrives,
// read, Release (which resets it). AssetLoader: Init, Load (slot set),
// GetPackage once loaded, Release (slot null); its name and size change
// only while no slot is set.
//
// Threads: main thread (task steps).
#include <cstdint>

#include "assets/cat_asset.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

inline constexpr int32_t kUiLoaderMemoryBytes = 0x20000;
inline constexpr int kUiLoaderNameBytes = 16;  // 15 characters and the end

class TextureLoader {
 public:
  TextureLoader() { Reset(); }
  TextureLoader(const TextureLoader&) = delete;
  TextureLoader& operator=(const TextureLoader&) = delete;

  // Empty pool and record, no data, memory size 0x20000, no name. Drops,
  // without freeing, a block still held: Release frees.
  void Reset();
  // The allocation tag of the block; cut to 15 characters, null empties.
  void SetName(const char* name);
  void SetMemorySize(int bytes) { memory_size_ = bytes; }
  int GetMemorySize() const { return memory_size_; }
  const char* GetName() const { return name_; }

  // Looks the file up (first occurrence), takes a block of the memory size
  // (texture memory, 16-byte aligned, tagged with the name) and queues the
  // file's load into it. False, with nothing queued, when the file is not
  // in the database, the block cannot be had, or a block is already held
  // (the first load's data may still be arriving into it).
  bool Load(const char* table, const char* key1, const char* key2, const char* key3);
  // The loaded file; null until it has arrived.
  const void* GetFileData() const { return file_; }
  int32_t GetFileSize() const { return static_cast<int32_t>(file_size_); }
  // Frees the block and resets. The loader must be idle.
  void Release();

 private:
  BlockPool pool_;
  MemAllocInfo memory_;
  void* file_ = nullptr;
  int32_t memory_size_ = kUiLoaderMemoryBytes;
  uint32_t file_size_ = 0;
  char name_[kUiLoaderNameBytes] = {};
};

class AssetLoader : public CCatAsset {
 public:
  static constexpr const char* kDefaultName = "AssetLoader";

  AssetLoader();

  // The asset's state and its one slot; MakeBuff's answer. Ignored (false)
  // while a slot is set. A work area from an earlier Init is given back
  // first.
  bool Init() override;
  // The slot's label and the memory area's name; cut to 15 characters.
  // Ignored while a slot is set.
  void SetName(const char* name);
  // The memory area's size. Ignored while a slot is set.
  void SetMemorySize(int bytes);
  const char* GetName() const { return name_; }
  int GetMemorySize() const { return memory_size_; }

  // Queues the package (first occurrence) into the slot and the area of
  // the loader's name, sized with the memory size. Nothing while a slot is
  // set, or when the file is not in the database (the slot stays null).
  void Load(const char* table, const char* key1, const char* key2, const char* key3);
  // Builds whatever has arrived, then the slot (null when none is set).
  CatAssetInfo* GetPackage();
  // The package and the area given back; slot null. True.
  bool Release() override;

 private:
  CatAssetInfo* slot_ = nullptr;
  int32_t memory_size_ = kUiLoaderMemoryBytes;
  char name_[kUiLoaderNameBytes] = {};
};
