#include "effect/render/fx_renderer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_device.h"

namespace {

template <typename Record>
Record* RecordOf(FxLink* link) {
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(link) - offsetof(FxResourceHeader, link));
}

void* Take(FxRenderer* r, uint32_t bytes) { return r->allocator->Allocate(0, bytes, kFxRecordAlignment); }

void Give(FxRenderer* r, void* block) {
  if (block != nullptr) r->allocator->Free(0, block);
}

template <typename Record>
Record* NewRecord(FxRenderer* r, uint32_t key) {
  if (r == nullptr || r->device == nullptr) return nullptr;
  void* block = Take(r, sizeof(Record));
  if (block == nullptr) return nullptr;
  Record* record = new (block) Record{};
  record->header.owner = r;
  record->header.key = key;
  record->header.count = 1;
  return record;
}

void Destroy(FxVertexBuffer* b) {
  FxRenderer* r = b->header.owner;
  FxListUnlink(&b->header.link);
  Give(r, b->buffers[0]);
  Give(r, b->buffers[1]);
  Give(r, b);
}

void Destroy(FxIndexBuffer* b) {
  FxRenderer* r = b->header.owner;
  FxListUnlink(&b->header.link);
  Give(r, b->buffer);
  Give(r, b);
}

void Destroy(FxTextureRef* t) {
  FxRenderer* r = t->header.owner;
  FxListUnlink(&t->header.link);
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
  if (record->header.count > 0 && --record->header.count > 0) return;
  Destroy(record);
}

template <typename Record>
void DropAll(FxLink* head) {
  for (FxLink* p = head->next; p != head;) {
    FxLink* next = p->next;
    Release(RecordOf<Record>(p));
    p = next;
  }
}

template <typename Record>
Record* Find(FxLink* head, uint32_t key) {
  if (FxListEmpty(head)) return nullptr;
  auto key_of = [](FxLink* l) { return RecordOf<Record>(l)->header.key; };
  FxCombSortList(head, key_of);
  FxLink* found = FxListLowerBound(head, key, key_of);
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

bool FxRendererInit(FxRenderer* renderer, void* adapter, void* device) {
  if (renderer == nullptr) return false;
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

FxVertexBuffer* FxCreateStaticVertexBuffer(FxRenderer* renderer, uint32_t key, const void* data,
                                           uint32_t bytes) {
  FxVertexBuffer* b = NewRecord<FxVertexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  b->is_static = 1;
  b->bytes = bytes;
  b->buffers[0] = Take(renderer, bytes);
  if (b->buffers[0] == nullptr) {
    Give(renderer, b);
    return nullptr;
  }
  if (data != nullptr && bytes > 0) std::memcpy(b->buffers[0], data, bytes);
  FxListAppend(&renderer->vertex_buffers, &b->header.link);
  return b;
}

FxVertexBuffer* FxCreateDynamicVertexBuffer(FxRenderer* renderer, uint32_t key, uint32_t bytes) {
  FxVertexBuffer* b = NewRecord<FxVertexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  b->bytes = bytes;
  b->buffers[0] = Take(renderer, bytes);
  b->buffers[1] = b->buffers[0] != nullptr ? Take(renderer, bytes) : nullptr;
  if (b->buffers[1] == nullptr) {
    Give(renderer, b->buffers[0]);
    Give(renderer, b);
    return nullptr;
  }
  FxListAppend(&renderer->vertex_buffers, &b->header.link);
  return b;
}

FxIndexBuffer* FxCreateIndexBuffer(FxRenderer* renderer, uint32_t key, uint32_t count, uint32_t index_size,
                                   const void* data) {
  if (data == nullptr) return nullptr;
  const uint32_t size = index_size == 2 ? 2 : 4;
  const uint64_t bytes = uint64_t{count} * size;
  if (bytes > UINT32_MAX) return nullptr;
  FxIndexBuffer* b = NewRecord<FxIndexBuffer>(renderer, key);
  if (b == nullptr) return nullptr;
  b->bytes = static_cast<uint32_t>(bytes);
  b->index_size = size;
  b->buffer = Take(renderer, b->bytes);
  if (b->buffer == nullptr) {
    Give(renderer, b);
    return nullptr;
  }
  std::memcpy(b->buffer, data, b->bytes);
  FxListAppend(&renderer->index_buffers, &b->header.link);
  return b;
}

FxTextureRef* FxCreateTextureRef(FxRenderer* renderer, uint32_t key, void* texture, void* host_handle) {
  if (texture == nullptr) return nullptr;
  FxTextureRef* t = NewRecord<FxTextureRef>(renderer, key);
  if (t == nullptr) return nullptr;
  t->texture = texture;
  t->header.extra = host_handle;
  FxListAppend(&renderer->textures, &t->header.link);
  return t;
}

void* FxLockVertexBuffer(FxVertexBuffer* buffer, uint32_t index) {
  if (buffer == nullptr || index > 1) return nullptr;
  return buffer->buffers[buffer->is_static ? 0 : index];
}

void FxUnlockVertexBuffer(FxVertexBuffer*, uint32_t) {}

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
