/*
 * Links and unlinks nodes of circular lists whose head is itself a link, so neither insertion nor
 * removal needs an end-of-list case, and supplies the swap and gap steps that the comb sort
 * templates run on.
 */
#include "effect/runtime/fx_list.h"

void FxListInit(FxLink* head) {
  head->next = head;
  head->prev = head;
}

bool FxListEmpty(const FxLink* head) { return head->next == head; }

void FxListAppend(FxLink* head, FxLink* node) {
  node->prev = head->prev;
  node->next = head;
  head->prev->next = node;
  head->prev = node;
}

void FxListUnlink(FxLink* node) {
  // A null next marks a node that is in no list, so a second unlink does nothing.
  if (node->next == nullptr) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
}

uint32_t FxListCount(const FxLink* head) {
  uint32_t n = 0;
  for (const FxLink* p = head->next; p != head; p = p->next) ++n;
  return n;
}

namespace {
void InsertAfter(FxLink* at, FxLink* node) {
  node->prev = at;
  node->next = at->next;
  at->next->prev = node;
  at->next = node;
}
}  // namespace

void FxListSwap(FxLink* a, FxLink* b) {
  if (a == b) return;
  // Neighbours need their own path: before_b would be a itself, already unlinked when b's old
  // place is filled.
  if (a->next == b) {
    FxListUnlink(a);
    InsertAfter(b, a);
    return;
  }
  FxLink* before_a = a->prev;
  FxLink* before_b = b->prev;
  FxListUnlink(a);
  FxListUnlink(b);
  InsertAfter(before_a, b);
  InsertAfter(before_b, a);
}

uint32_t FxCombNextGap(uint32_t gap) {
  gap = gap * 10 / 13;
  if (gap == 0) gap = 1;
  if (gap == 9 || gap == 10) gap = 11;
  return gap;
}
