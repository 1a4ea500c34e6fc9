#pragma once
// Texture objects: groups of texture records made from a packed asset's
// texture entry, created as render targets, or left as empty slots that
// share other objects' records. And binding records to sampler stages.
#include <cstdint>

#include "graphics/device/texture_record.h"
#include "graphics/texture/texture_pack.h"
#include "system/memory/memory.h"

enum TextureFormatIndex : int {
  kTextureFormatNone = -1,
  kTextureFormatA8R8G8B8 = 0,
  kTextureFormatR8G8B8 = 1,
  kTextureFormatD24S8 = 2,
};

class CTexture {
 public:
  static constexpr int kStateEmpty = 0;
  static constexpr int kStateReady = 3;

  CTexture();
  ~CTexture();
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  void Init();
  // The images of a texture entry of pack_size bytes; the bytes must stay
  // while the object holds them. The number of images, or -1 when the
  // object is not empty or the pack holds no file.
  int LoadInMemory(const void* pack, uint32_t pack_size, const char* name);
  int Create(int width, int height, const char* name, bool rgb24, int format_index, int count, int ignored);
  int AllocSlots(const char* name, int count);
  int ShareFrom(const CTexture* source, int source_index, int slot);
  int SetSlotData(TextureRecord* record, int slot);

  int GetCount() const;
  TextureRecord* GetTexture(int i) const;
  int GetWidth(int i) const;
  int GetHeight(int i) const;
  void SetMinFilter(int i, int filter);
  void SetMagFilter(int i, int filter);
  void SetAddressU(int i, int mode);
  void SetAddressV(int i, int mode);
  void SetRecoverable(bool on) { recoverable_ = on ? 1 : 0; }

  void Release();
  int CaptureScreen(int i, int, int, int, int);
  int BeginRenderToTexture(int i);

  int GetState() const { return state_; }
  const char* GetName() const { return name_; }
  int GetFormatIndex() const { return format_index_; }

  static void InitEntry(TextureRecord* record);

 private:
  bool AllocRecords(int count);
  void FreeRecords();
  TextureRecord* Attached(int i) const;

  TextureRecord* records_ = nullptr;
  char name_[64] = {};
  int count_ = 0;
  int format_index_ = kTextureFormatNone;
  int state_ = kStateEmpty;
  bool saved_main_target_ = false;
  uint32_t saved_render_mode_ = 0;
  uint8_t recoverable_ = 1;
};

// Binds the attached record of slot i when the object has records and i is
// in range.
void BindTexture(const CTexture* object, int i, int stage);
void SetStageTexture(TextureRecord* record, int stage);
qv::gfx::Texture* GetD3DTexture(const TextureRecord* record);
