#pragma once
// One picture of a story scene: a background ("UI" / "ADVBG" / "%04d") or
// a crowd picture ("UI" / "ADVMOB" / "%03d"). The file is a texture pack
// of one or more images, loaded into a block of texture memory of its own
// through the loader's pool-file load, then built into a texture set that
// the background and crowd widgets put on their models.
//
// Lifecycle: Init, LoadBackground or LoadCrowd (queued), the loader idle,
// BuildTextures, shown by the widgets, Release at the scene's end. A
// picture whose file the database lacks, whose file did not fit its block,
// or whose images cannot be read holds no textures and shows nothing.
//
// Threads: the scene task's steps (update pass); the widgets read the
// textures on the drawing thread only after BuildTextures.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

class AdvPicture {
 public:
  static constexpr int32_t kBackgroundBytes = 0x190000;
  static constexpr int32_t kCrowdBytes = 266304;

  AdvPicture() = default;
  AdvPicture(const AdvPicture&) = delete;
  AdvPicture& operator=(const AdvPicture&) = delete;

  // Number -1, no file data; textures, memory record and pool cleared (a
  // block still held is not freed: Release frees).
  void Init();
  // Look the file up, take the block and queue the file's load into it;
  // the number is recorded. False, with nothing queued, when the database
  // has no entry or the arena has no room for the block.
  bool LoadBackground(int32_t n);
  bool LoadCrowd(int32_t n);
  // Once the loader is idle: the images of the loaded file. A file that
  // did not arrive, or whose images do not all read, builds none.
  void BuildTextures();
  // Textures released, the pool reset and the block freed. A second call
  // finds nothing to free.
  void Release();

  int32_t GetNumber() const { return number_; }
  // The texture set; null while it holds no image.
  CTexture* GetTextures();
  int GetImageCount() const { return textures_.GetCount(); }
  const void* GetFileData() const { return file_data_; }
  int32_t GetFileSize() const { return static_cast<int32_t>(file_size_); }
  bool HoldsBlock() const { return memory_.block != nullptr; }

 private:
  bool Load(const char* key, const char* format, int32_t n, int32_t bytes, const char* tag);

  CTexture textures_;
  MemAllocInfo memory_;
  BlockPool pool_;
  int32_t number_ = -1;
  void* file_data_ = nullptr;
  uint32_t file_size_ = 0;
};
