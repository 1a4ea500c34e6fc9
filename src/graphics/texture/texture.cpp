/*
 * Manages an array of texture records in which each slot points, through its attached record, to
 * the record really used: its own or one belonging to another object. An object is filled only
 * while empty, from a pack, as render targets or as bare slots, and must be released before it is
 * filled again. Sizes, filters, address modes, binding and rendering go through the attached
 * record, so a change made through a shared slot also shows in the object that owns the record.
 * Rendering into a slot first saves the render mode and whether the main target was bound, which
 * the screen capture uses to go back.
 */
#include "graphics/texture/texture.h"

#include <cstring>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/texture/texture_binding.h"
#include "system/vector_math.h"

namespace {

constexpr uint8_t kWrap = 0;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterLinear = 2;

}  // namespace

CTexture::CTexture() { Init(); }

CTexture::~CTexture() { FreeRecords(); }

// Overwrites the record pointer without freeing anything, so it is meant for an object that holds
// no records; Release is the way to empty a filled one.
void CTexture::Init() {
  records_ = nullptr;
  count_ = 0;
  format_index_ = kTextureFormatNone;
  state_ = kStateEmpty;
  recoverable_ = 1;
  name_[0] = '\0';
}

void CTexture::InitEntry(TextureRecord* r) {
  r->texture = nullptr;
  r->surface = nullptr;
  r->address_u = r->address_v = 2;
  r->mag_filter = r->min_filter = kFilterLinear;
  r->mip_filter = kFilterNone;
  r->kind = kTextureNotCreated;
  r->creation_word0 = r->creation_word1 = 0;
}

// Leaves count_ to the caller, which must set it before anything can reach or free the records. A
// count of zero allocates nothing, yet Create and AllocSlots still go on to the ready state.
bool CTexture::AllocRecords(int count) {
  if (count <= 0) return false;
  records_ = new TextureRecord[static_cast<size_t>(count)];
  for (int i = 0; i < count; ++i) {
    InitEntry(&records_[i]);
    // The manager is given the record's address, which stays valid because the array is never
    // resized.
    if (recoverable_) GetRecoverResourceManager().AddTexture(&records_[i]);
  }
  return true;
}

void CTexture::FreeRecords() {
  if (records_ != nullptr) {
    for (int i = 0; i < count_; ++i) {
      // Each record is taken off the manager's list before its memory goes, so no dangling pointer
      // stays there. The recoverable flag must therefore not change between allocating and
      // freeing.
      if (recoverable_) GetRecoverResourceManager().RemoveTexture(&records_[i]);
      records_[i].ReleaseTexture();
    }
    delete[] records_;
    records_ = nullptr;
  }
  state_ = kStateEmpty;
}

int CTexture::LoadInMemory(const void* pack, uint32_t pack_size, const char* name) {
  const int n = GetTexturePackCount(pack, pack_size);
  if (state_ != kStateEmpty || n <= 0) return -1;
  std::strncpy(name_, name != nullptr ? name : "", sizeof name_ - 1);
  name_[sizeof name_ - 1] = '\0';
  AllocRecords(n);
  count_ = n;
  for (int i = 0; i < n; ++i) {
    TextureRecord* r = &records_[i];
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // An image that cannot be read or loaded keeps its slot, so slot numbers still match the
    // pack's file numbers, and the returned count includes it.
    const bool loaded = GetTexturePackFile(pack, pack_size, i, &data, &size) && r->LoadFromMemory(data, size);
    r->address_u = r->address_v = kWrap;
    r->mag_filter = r->min_filter = kFilterLinear;
    // A texture with a single level has no smaller ones to blend, so mip filtering is off for it.
    // Testing loaded first keeps the level count from being asked of a texture that was not made.
    r->mip_filter = loaded && r->texture->GetLevelCount() == 1 ? kFilterNone : kFilterLinear;
    r->attached = r;
  }
  state_ = kStateReady;
  return n;
}

int CTexture::Create(int width, int height, const char*, bool rgb24, int format_index, int count, int) {
  if (state_ != kStateEmpty || count < 0) return -1;
  // The flag wins over the format index passed in, and the replaced index is also the one
  // GetFormatIndex later reports.
  if (rgb24) format_index = kTextureFormatR8G8B8;
  AllocRecords(count);
  count_ = count;
  for (int i = 0; i < count; ++i) {
    TextureRecord* r = &records_[i];
    r->format = TextureFormatFromIndex(format_index);
    r->CreateRenderTarget(width, height, format_index);
    // A failed creation still leaves a render-target record, made again
    // after a reset.
    r->kind = kTextureRenderTarget;
    r->creation_word0 = static_cast<uintptr_t>(width);
    r->creation_word1 = static_cast<uintptr_t>(height);
    r->address_u = r->address_v = kWrap;
    r->mag_filter = r->min_filter = kFilterLinear;
    r->mip_filter = kFilterNone;
    r->attached = r;
  }
  format_index_ = format_index;
  state_ = kStateReady;
  return 1;
}

int CTexture::AllocSlots(const char*, int count) {
  if (state_ != kStateEmpty || count < 0) return -1;
  AllocRecords(count);
  count_ = count;
  // InitEntry does not set this pointer, so it must be cleared here. Until ShareFrom or
  // SetSlotData fills a slot, its width and height read as 0 and binding it does nothing.
  for (int i = 0; i < count; ++i) records_[i].attached = nullptr;
  state_ = kStateReady;
  return 1;
}

int CTexture::ShareFrom(const CTexture* source, int source_index, int slot) {
  if (records_ == nullptr || source == nullptr || slot < 0 || slot >= count_) return -1;
  // Takes the record the source slot points to, not the slot itself, so sharing an already shared
  // slot leads straight to the real record. The pointer is not owned: the object holding that
  // record must outlive its use here. A source index out of range empties the slot and still
  // answers 1.
  records_[slot].attached = source->GetTexture(source_index);
  return 1;
}

int CTexture::SetSlotData(TextureRecord* record, int slot) {
  if (records_ == nullptr || record == nullptr || slot < 0 || slot >= count_) return -1;
  records_[slot].attached = record;
  return 1;
}

int CTexture::GetCount() const { return records_ != nullptr ? count_ : 0; }

TextureRecord* CTexture::Attached(int i) const {
  if (records_ == nullptr || i < 0 || i >= count_) return nullptr;
  return records_[i].attached;
}

TextureRecord* CTexture::GetTexture(int i) const { return Attached(i); }

int CTexture::GetWidth(int i) const {
  const TextureRecord* r = Attached(i);
  return r != nullptr ? r->GetWidth() : 0;
}

int CTexture::GetHeight(int i) const {
  const TextureRecord* r = Attached(i);
  return r != nullptr ? r->GetHeight() : 0;
}

void CTexture::SetMinFilter(int i, int filter) {
  if (TextureRecord* r = Attached(i)) r->min_filter = static_cast<uint8_t>(filter);
}
void CTexture::SetMagFilter(int i, int filter) {
  if (TextureRecord* r = Attached(i)) r->mag_filter = static_cast<uint8_t>(filter);
}
void CTexture::SetAddressU(int i, int mode) {
  if (TextureRecord* r = Attached(i)) r->address_u = static_cast<uint8_t>(mode);
}
void CTexture::SetAddressV(int i, int mode) {
  if (TextureRecord* r = Attached(i)) r->address_v = static_cast<uint8_t>(mode);
}

void CTexture::Release() {
  FreeRecords();
  count_ = 0;
  format_index_ = kTextureFormatNone;
}

int CTexture::BeginRenderToTexture(int i) {
  const TextureRecord* r = Attached(i);
  if (r == nullptr || r->surface == nullptr) return -1;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return -1;
  // Both values must be read before the calls below replace them. There is one saved pair per
  // object, so a second begin overwrites the first. The texture stays the target on return, and a
  // direct caller has to switch back itself.
  saved_main_target_ = IsMainTargetBound();
  saved_render_mode_ = GetRenderMode();
  MarkMainTargetUnbound();
  SetRenderMode(0);
  device->SetRenderTarget(0, r->surface);
  device->SetDepthStencilSurface(nullptr);
  ResetRenderStateCache();
  return 1;
}

int CTexture::CaptureScreen(int i, int, int, int, int) {
  // The index is checked against count_ before the target is switched, and when the switch fails
  // nothing has been changed that needs restoring.
  if (i < 0 || i >= count_ || BeginRenderToTexture(i) < 0) return -1;
  const int shader_kind = GetShaderKind();
  SetShaderKind(3);
  SetAlphaTestRef(0.0f);
  SetAlphaTestEnable(false);
  BindTextureRecord(0, GetDefaultTexture0());
  SetBlendMode(0);
  DrawSpriteEx(nullptr, 0.0f);
  SetShaderKind(shader_kind);
  SetRenderMode(saved_render_mode_);
  // The main target returns only if it was bound when the capture began. Alpha test, blend mode
  // and the stage 0 texture are not put back by this function itself.
  if (saved_main_target_) BindMainRenderTarget(true);
  return 1;
}

void BindTexture(const CTexture* object, int i, int stage) {
  if (object == nullptr) return;
  if (TextureRecord* r = object->GetTexture(i)) BindTextureRecord(stage, r);
}

void SetStageTexture(TextureRecord* record, int stage) { BindTextureRecord(stage, record); }

qv::gfx::Texture* GetD3DTexture(const TextureRecord* record) { return record->texture; }
