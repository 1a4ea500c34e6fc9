#include "system/memory/pooled_list.h"

#include <memory>

void PooledListBase::Init() {
  head_.next = &head_;
  head_.prev = &head_;
  count_ = 0;
  cursor_ = nullptr;
  start_ = nullptr;
  remaining_ = 0;
  size_ = 0;
}

void PooledListBase::SetBuffer(void* block, int32_t size) {
  cursor_ = static_cast<uint8_t*>(block);
  start_ = cursor_;
  remaining_ = size;
  size_ = size;
}

void* PooledListBase::TakeNode(std::size_t size, std::size_t align) {
  if (start_ == nullptr) {
    return ::operator new(size, std::align_val_t(align), std::nothrow);
  }
  if (remaining_ <= 0) return nullptr;
  // The owner sizes the buffer for every node it will hold; a list that
  // outgrows it gets no node rather than memory past the end.
  void* p = cursor_;
  std::size_t space = static_cast<std::size_t>(remaining_);
  if (std::align(align, size, p, space) == nullptr) return nullptr;
  uint8_t* node = static_cast<uint8_t*>(p);
  cursor_ = node + size;
  remaining_ = static_cast<int32_t>(space - size);
  return node;
}

bool PooledListBase::InBuffer(const Link* node) const {
  if (start_ == nullptr || size_ <= 0) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(node);
  return p >= start_ && p < start_ + size_;
}

void PooledListBase::GiveBack(Link* node, std::size_t align) {
  // Decided by address, so heap nodes pushed before a buffer was attached
  // still go back to the heap.
  if (!InBuffer(node)) ::operator delete(node, std::align_val_t(align));
}

void PooledListBase::LinkBack(Link* node) {
  node->next = &head_;
  node->prev = head_.prev;
  head_.prev->next = node;
  head_.prev = node;
  ++count_;
}

bool PooledListBase::Unlink(Link* node) {
  if (node == nullptr || node == &head_) return false;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
  --count_;
  return true;
}

PooledListBase::Link* PooledListBase::LinkAt(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  Link* node = head_.next;
  for (int k = 0; k < i; ++k) node = node->next;
  return node;
}

void PooledListBase::RewindBuffer() {
  cursor_ = start_;
  remaining_ = size_;
}
