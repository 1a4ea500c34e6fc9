#include "adv/widgets/adv_picture.h"

#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"

namespace {

constexpr uint32_t kAlignment = 16;

}  // namespace

void AdvPicture::Init() {
  number_ = -1;
  file_data_ = nullptr;
  file_size_ = 0;
  textures_.Init();
  memory_.Clear();
  pool_.Init();
}

bool AdvPicture::LoadBackground(int32_t n) { return Load("ADVBG", "%04d", n, kBackgroundBytes, "Use AdvBg"); }

bool AdvPicture::LoadCrowd(int32_t n) { return Load("ADVMOB", "%03d", n, kCrowdBytes, "Use AdvMob"); }

bool AdvPicture::Load(const char* key, const char* format, int32_t n, int32_t bytes, const char* tag) {
  char number[16];
  std::snprintf(number, sizeof number, format, n);
  const FileNameEntry* file = FindFilePath("UI", key, number, nullptr, 0);
  if (file == nullptr) return false;
  // Without a block the load could only fail later: say so now.
  if (!CMemory::MemAlloc(&memory_, bytes, kMemKindTexture, kAlignment, 0, tag) || memory_.block == nullptr) {
    memory_.Clear();
    return false;
  }
  pool_.AttachBuffer(memory_.block, memory_.length, 1);
  // A file larger than the block finds no room in the pool: the load fails
  // and file data stays null.
  QueuePoolFileLoad(file->path, &pool_, &file_data_, &file_size_);
  number_ = n;
  return true;
}

void AdvPicture::BuildTextures() {
  if (file_data_ == nullptr || file_size_ == 0) return;
  const int count = textures_.LoadInMemory(file_data_, file_size_, nullptr);
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const TextureRecord* image = textures_.GetTexture(i);
    if (image == nullptr || image->texture == nullptr) {
      // Part of a picture is no picture: show nothing rather than an empty
      // layer.
      textures_.Release();
      return;
    }
  }
}

CTexture* AdvPicture::GetTextures() { return textures_.GetCount() > 0 ? &textures_ : nullptr; }

void AdvPicture::Release() {
  textures_.Release();
  pool_.Reset();
  CMemory::MemFree(&memory_);
  file_data_ = nullptr;
  file_size_ = 0;
}
