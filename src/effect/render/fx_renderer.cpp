/*
 * Builds the records that wrap device buffers, textures and programs, looks them up by key and
 * frees them by reference count. A creation function takes a record from the renderer's allocator,
 * fills it and only then appends it to its list, so lookups and byte totals see finished records
 * alone. Releases go through one count check into a Destroy overload, which unlinks the record,
 * gives up its device objects and returns the memory. The lists stay unsorted until a lookup sorts
 * them in place.
 */
#include "effect/render/fx_renderer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_device.h"

namespace {

template <typename Record>
Record* RecordOf(FxLink* link) {
  // The subtraction lands on the record itself only because the header is the first member of each
  // record type; moving it would break each list walk.
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(link) - offsetof(FxResourceHeader, link));
}

void* Take(FxRenderer* r, uint32_t bytes) { return r->allocator->Allocate(0, bytes, kFxRecordAlignment); }

void Give(FxRenderer* r, void* block) {
  if (block != nullptr) r->allocator->Free(0, block);
}

template <typename Record>
Record* NewRecord(FxRenderer* r, uint32_t key) {
  // The device is checked here, so the creation functions can use renderer->device without a test
  // of their own.
  if (r == nullptr || r->device == nullptr) return nullptr;
  void* block = Take(r, sizeof(Record));
  if (block == nullptr) return nullptr;
  Record* record = new (block) Record{};
  record->header.owner = r;
  record->header.key = key;
  // The creator holds this one reference. The record is in no list yet; the caller appends it once
  // its contents are complete.
  record->header.count = 1;
  return record;
}

template <typename Object>
void Drop(Object*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

void Destroy(FxVertexBuffer* b) {
  // The owner is read first because its allocator is needed for the last step, which frees the
  // record holding it.
  FxRenderer* r = b->header.owner;
  FxListUnlink(&b->header.link);
  Drop(b->buffers[0]);
  // A static record leaves the second slot null, and Drop skips it.
  Drop(b->buffers[1]);
  Give(r, b);
}

void Destroy(FxIndexBuffer* b) {
  FxRenderer* r = b->header.owner;
  FxListUnlink(&b->header.link);
  Drop(b->buffer);
  Give(r, b);
}

void Destroy(FxTextureRef* t) {
  FxRenderer* r = t->header.owner;
  FxListUnlink(&t->header.link);
  // The pointer is only cleared: creation took no reference on the texture, so none is given back.
  t->texture = nullptr;
  t->header.key = 0;
  Give(r, t);
}

void Destroy(FxProgram* p) {
  FxRenderer* r = p->header.owner;
  FxListUnlink(&p->header.link);
  if (p->vertex_shader != nullptr) p->vertex_shader->Release();
  if (p->pixel_shader != nullptr) p->pixel_shader->Release();
  if (p->declaration != nullptr) p->declaration->Release();
  Give(r, p);
}

template <typename Record>
void Release(Record* record) {
  if (record == nullptr) return;
  // With a count of 2 the drop leaves 1 and the record stays; with 1 it reaches 0 and falls
  // through to Destroy. A count already at 0 skips the decrement and is destroyed too.
  if (record->header.count > 0 && --record->header.count > 0) return;
  Destroy(record);
}

template <typename Record>
void DropAll(FxLink* head) {
  for (FxLink* p = head->next; p != head;) {
    // Read before the release, which may free the record that holds this link. A record with
    // further references survives and stays in the list.
    FxLink* next = p->next;
    Release(RecordOf<Record>(p));
    p = next;
  }
}

template <typename Record>
Record* Find(FxLink* head, uint32_t key) {
  if (FxListEmpty(head)) return nullptr;
  auto key_of = [](FxLink* l) { return RecordOf<Record>(l)->header.key; };
  // Creation appends in any key order, so the binary-style lower bound needs this sort first. It
  // relinks the list, so a lookup must not run inside a walk over the same list.
  FxCombSortList(head, key_of);
  FxLink* found = FxListLowerBound(head, key, key_of);
  // The lower bound may be a larger key: searching 5 among 3 and 7 finds 7, which the equality
  // test turns into null. The count is not raised, so a caller must not release a record it merely
  // looked up.
  return found != nullptr && key_of(found) == key ? RecordOf<Record>(found) : nullptr;
}

}  // namespace

FxRenderer* FxRendererCreate(FxAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Allocate(0, sizeof(FxRenderer), kFxRecordAlignment);
  if (block == nullptr) return nullptr;
  FxRenderer* r = new (block) FxRenderer{};
  r->allocator = allocator;
  FxListInit(&r->vertex_buffers);
  FxListInit(&r->index_buffers);
  FxListInit(&r->textures);
  FxListInit(&r->programs);
  return r;
}

bool FxRendererInit(FxRenderer* renderer, void* adapter, qv::gfx::Device* device) {
  if (renderer == nullptr) return false;
  // The reset comes first so that no draw state sent to an earlier device is taken as applied on
  // the new one. The handles are stored even when the result is false.
  FxRendererReset(renderer);
  renderer->adapter = adapter;
  renderer->device = device;
  return adapter != nullptr && device != nullptr;
}

void FxRendererReleaseAll(FxRenderer* renderer) {
  if (renderer == nullptr) return;
  DropAll<FxVertexBuffer>(&renderer->vertex_buffers);
  DropAll<FxIndexBuffer>(&renderer->index_buffers);
  DropAll<FxProgram>(&renderer->programs);
  DropAll<FxTextureRef>(&renderer->textures);
}

void FxRendererDestroy(FxRenderer* renderer) {
  if (renderer == nullptr) return;
  FxRendererReleaseAll(renderer);
  renderer->allocator->Free(0, renderer);
}

namespace {

// A failed creation releases what it built and frees the record, so it
// leaves no device object, record or list entry behind.
template <typename Record>
Record* Abandon(Record* record) {
  // Destroy is called directly, as nobody else can hold the record yet. It also unlinks a link
  // that was never appended, so FxListUnlink has to accept one in its initial state.
  Destroy(record);
  return nullptr;
}

}  // namespace

FxVertexBuffer* FxCreateStaticVertexBuffer(FxRenderer* renderer, uint32_t key, const void* data,
                                           uint32_t bytes) {
  FxVertexBuffer* b = NewRecord<FxVertexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  b->is_static = 1;
  b->bytes = bytes;
  if (!qv::gfx::Succeeded(renderer->device->CreateVertexBuffer(
          bytes, qv::gfx::kUsageWriteOnly, qv::gfx::MemoryPool::kDefault, &b->buffers[0]))) {
    // Cleared so that Abandon does not release whatever a failed call left in the slot.
    b->buffers[0] = nullptr;
    return Abandon(b);
  }
  void* at = nullptr;
  if (!qv::gfx::Succeeded(b->buffers[0]->Lock(0, 0, &at, qv::gfx::kLockDiscard)) || at == nullptr) {
    return Abandon(b);
  }
  // Null data still gives a valid record, with the buffer's contents left unwritten.
  if (data != nullptr && bytes > 0) std::memcpy(at, data, bytes);
  b->buffers[0]->Unlock();
  FxListAppend(&renderer->vertex_buffers, &b->header.link);
  return b;
}

FxVertexBuffer* FxCreateDynamicVertexBuffer(FxRenderer* renderer, uint32_t key, uint32_t bytes) {
  FxVertexBuffer* b = NewRecord<FxVertexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  b->bytes = bytes;
  for (qv::gfx::VertexBuffer*& buffer : b->buffers) {
    if (!qv::gfx::Succeeded(
            renderer->device->CreateVertexBuffer(bytes, qv::gfx::kUsageDynamic | qv::gfx::kUsageWriteOnly,
                                                 qv::gfx::MemoryPool::kDefault, &buffer))) {
      // If the second buffer fails, the first is already in its slot and Abandon releases it.
      buffer = nullptr;
      return Abandon(b);
    }
  }
  FxListAppend(&renderer->vertex_buffers, &b->header.link);
  return b;
}

FxIndexBuffer* FxCreateIndexBuffer(FxRenderer* renderer, uint32_t key, uint32_t count, uint32_t index_size,
                                   const void* data) {
  if (data == nullptr) return nullptr;
  // Multiplied in 64 bits: 0x40000000 indices of 4 bytes make 0x100000000, which 32 bits would
  // wrap to 0 and let past the check below.
  const uint64_t bytes = uint64_t{count} * index_size;
  if (bytes > UINT32_MAX) return nullptr;
  FxIndexBuffer* b = NewRecord<FxIndexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  const bool narrow = index_size == 2;
  b->bytes = static_cast<uint32_t>(bytes);
  b->index_size = narrow ? 2 : 4;
  if (!qv::gfx::Succeeded(renderer->device->CreateIndexBuffer(
          b->bytes, qv::gfx::kUsageWriteOnly,
          narrow ? qv::gfx::IndexFormat::kIndex16 : qv::gfx::IndexFormat::kIndex32,
          qv::gfx::MemoryPool::kDefault, &b->buffer))) {
    b->buffer = nullptr;
    return Abandon(b);
  }
  void* at = nullptr;
  if (!qv::gfx::Succeeded(b->buffer->Lock(0, 0, &at, 0)) || at == nullptr) return Abandon(b);
  std::memcpy(at, data, b->bytes);
  b->buffer->Unlock();
  FxListAppend(&renderer->index_buffers, &b->header.link);
  return b;
}

FxTextureRef* FxCreateTextureRef(FxRenderer* renderer, uint32_t key, qv::gfx::Texture* texture,
                                 void* host_handle) {
  if (texture == nullptr) return nullptr;
  FxTextureRef* t = NewRecord<FxTextureRef>(renderer, key);
  if (t == nullptr) return nullptr;
  t->texture = texture;
  t->header.extra = host_handle;
  FxListAppend(&renderer->textures, &t->header.link);
  return t;
}

void* FxLockVertexBuffer(FxVertexBuffer* buffer, uint32_t index) {
  qv::gfx::VertexBuffer* device = FxVertexBufferDevice(buffer, index);
  void* at = nullptr;
  // The discard drops the old contents, so the caller must rewrite all it will draw, then unlock
  // with the same index.
  if (device == nullptr || !qv::gfx::Succeeded(device->Lock(0, 0, &at, qv::gfx::kLockDiscard)))
    return nullptr;
  return at;
}

void FxUnlockVertexBuffer(FxVertexBuffer* buffer, uint32_t index) {
  if (qv::gfx::VertexBuffer* device = FxVertexBufferDevice(buffer, index)) device->Unlock();
}

FxTextureRef* FxFindTexture(FxRenderer* renderer, uint32_t key) {
  return renderer == nullptr ? nullptr : Find<FxTextureRef>(&renderer->textures, key);
}

FxProgram* FxFindProgram(FxRenderer* renderer, uint32_t key) {
  return renderer == nullptr ? nullptr : Find<FxProgram>(&renderer->programs, key);
}

void FxReleaseVertexBuffer(FxVertexBuffer* buffer) { Release(buffer); }
void FxReleaseIndexBuffer(FxIndexBuffer* buffer) { Release(buffer); }
void FxReleaseTextureRef(FxTextureRef* texture) { Release(texture); }
void FxProgramRelease(FxProgram* program) { Release(program); }

uint32_t FxRendererVertexBytes(const FxRenderer* renderer) {
  if (renderer == nullptr) return 0;
  uint32_t total = 0;
  const FxLink* head = &renderer->vertex_buffers;
  for (FxLink* p = head->next; p != head; p = p->next) {
    const FxVertexBuffer* b = RecordOf<FxVertexBuffer>(p);
    // A static record of 1000 bytes and a dynamic one of 1000 add up to 3000.
    total += b->bytes * (b->is_static ? 1u : 2u);
  }
  return total;
}

uint32_t FxRendererIndexBytes(const FxRenderer* renderer) {
  if (renderer == nullptr) return 0;
  uint32_t total = 0;
  const FxLink* head = &renderer->index_buffers;
  for (FxLink* p = head->next; p != head; p = p->next) total += RecordOf<FxIndexBuffer>(p)->bytes;
  return total;
}
