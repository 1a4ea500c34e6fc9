#pragma once
// The runtime's intrusive circular lists (a head node links to itself when
// empty) and its comb sort, which orders the caches, the name tables, the
// renderer's keyed lists and the draw orderings, each with its own key.
#include <cstdint>

struct FxLink {
  FxLink* next = nullptr;
  FxLink* prev = nullptr;
};

void FxListInit(FxLink* head);
bool FxListEmpty(const FxLink* head);
void FxListAppend(FxLink* head, FxLink* node);
void FxListUnlink(FxLink* node);
uint32_t FxListCount(const FxLink* head);
// Trades the places of two nodes of one list; a must come before b.
void FxListSwap(FxLink* a, FxLink* b);

// The gap after `gap`: gap x 10 / 13, 0 becoming 1 and 9 or 10 becoming 11.
uint32_t FxCombNextGap(uint32_t gap);

// The comb sort's loop over `count` elements: pass(gap) compares every
// element with the one gap places after it, swaps them when the later key is
// smaller (unsigned) and answers whether it swapped. Passes repeat while the
// gap is above 1 or the last pass swapped.
template <typename Pass>
void FxCombSort(uint32_t count, Pass&& pass) {
  uint32_t gap = count;
  bool swapped = false;
  do {
    gap = FxCombNextGap(gap);
    swapped = pass(gap);
  } while (gap > 1 || swapped);
}

// An array in ascending key(element) order.
template <typename T, typename Key>
void FxCombSortArray(T* items, uint32_t count, Key&& key) {
  FxCombSort(count, [&](uint32_t gap) {
    bool swapped = false;
    for (uint32_t i = 0; i + gap < count; ++i) {
      if (key(items[i + gap]) < key(items[i])) {
        T t = items[i];
        items[i] = items[i + gap];
        items[i + gap] = t;
        swapped = true;
      }
    }
    return swapped;
  });
}

// A list in ascending key(node) order, by relinking: two cursors gap nodes
// apart walk from the first node; where the later key is smaller the nodes
// trade places and the cursors follow them.
template <typename Key>
void FxCombSortList(FxLink* head, Key&& key) {
  const uint32_t count = FxListCount(head);
  FxCombSort(count, [&](uint32_t gap) {
    if (gap >= count) return false;
    FxLink* a = head->next;
    FxLink* b = a;
    for (uint32_t i = 0; i < gap; ++i) b = b->next;
    bool swapped = false;
    while (b != head) {
      if (key(b) < key(a)) {
        FxListSwap(a, b);
        FxLink* t = a;
        a = b;
        b = t;
        swapped = true;
      }
      a = a->next;
      b = b->next;
    }
    return swapped;
  });
}

// The first node of a sorted list whose key is not below `wanted`, found by
// halving while walking; null when every key is below it.
template <typename Key>
FxLink* FxListLowerBound(FxLink* head, uint32_t wanted, Key&& key) {
  FxLink* first = head->next;
  uint32_t count = FxListCount(head);
  while (count > 0) {
    const uint32_t step = count / 2;
    FxLink* it = first;
    for (uint32_t i = 0; i < step; ++i) it = it->next;
    if (key(it) < wanted) {
      first = it->next;
      count -= step + 1;
    } else {
      count = step;
    }
  }
  return first == head ? nullptr : first;
}
