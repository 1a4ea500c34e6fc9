#pragma once
// The engine's list container: a circular doubly linked list with a sentinel
// head. Its nodes are cut in order from a buffer the owner attaches, so that
// a whole list can be dropped at once, or come from the C heap when no
// buffer is attached.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// The part of the list that does not depend on the payload type.
class PooledListBase {
 public:
  struct Link {
    Link* next;
    Link* prev;
  };

  PooledListBase(const PooledListBase&) = delete;
  PooledListBase& operator=(const PooledListBase&) = delete;

  // Empties the list without giving anything back: links point at the head,
  // count 0, no buffer.
  void Init();
  // Nodes are cut from this block from now on. A list with a buffer takes
  // no node from anywhere else.
  void SetBuffer(void* block, int32_t size);

  int Count() const { return count_; }
  Link* Head() { return &head_; }
  bool HasBuffer() const { return start_ != nullptr; }
  // Bytes of the attached buffer not yet cut into nodes.
  int32_t Remaining() const { return remaining_; }

 protected:
  PooledListBase() { Init(); }
  ~PooledListBase() = default;

  // Storage for one node, or null when the attached buffer is used up (or
  // the heap has none).
  void* TakeNode(std::size_t size, std::size_t align);
  // Gives a node's storage back; only heap nodes go anywhere.
  void GiveBack(Link* node, std::size_t align);
  void LinkBack(Link* node);
  // Unlinks a node; false (and no change) for null or the head.
  bool Unlink(Link* node);
  Link* LinkAt(int i) const;
  bool InBuffer(const Link* node) const;
  void RewindBuffer();

  Link head_;
  int32_t count_ = 0;
  uint8_t* cursor_ = nullptr;
  uint8_t* start_ = nullptr;
  int32_t remaining_ = 0;
  int32_t size_ = 0;
};

template <typename T>
class PooledList : public PooledListBase {
 public:
  struct Node : Link {
    template <typename... Args>
    explicit Node(Args&&... args) : payload(std::forward<Args>(args)...) {}
    T payload;
  };
  // Size of one node, for owners that size a node buffer.
  static constexpr std::size_t kNodeBytes = sizeof(Node);

  PooledList() = default;
  // Heap nodes are given back. Nodes in an attached buffer are left alone:
  // the owner may already have freed that buffer.
  ~PooledList() {
    if (!HasBuffer()) RemoveAll();
  }

  // Appends a copy of the payload; null when no node can be had.
  T* PushBack(const T& payload) {
    void* storage = TakeNode(sizeof(Node), alignof(Node));
    if (storage == nullptr) return nullptr;
    Node* node = new (storage) Node(payload);
    LinkBack(node);
    return &node->payload;
  }

  // Payload of node i counted from the first node; null when i is not in
  // 0..Count()-1.
  T* At(int i) {
    Node* node = NodeAt(i);
    return node != nullptr ? &node->payload : nullptr;
  }
  Node* NodeAt(int i) { return static_cast<Node*>(LinkAt(i)); }

  // Calls f with each payload (T&) from the first node on, until f returns
  // false.
  template <typename F>
  void ForEach(F f) {
    for (Link* l = head_.next; l != &head_; l = l->next) {
      if (!f(static_cast<Node*>(l)->payload)) return;
    }
  }

  // Unlinks a node of this list and destroys its payload; a heap node goes
  // back to the heap, a buffer node is not reused until RemoveAll. Null and
  // the head are ignored.
  void Remove(Link* node) {
    if (node == nullptr || node == &head_) return;
    Unlink(node);
    static_cast<Node*>(node)->~Node();
    GiveBack(node, alignof(Node));
  }

  // Removes every node and rewinds the buffer to its start.
  void RemoveAll() {
    if (count_ == 0) return;
    while (count_ > 0) Remove(head_.next);
    RewindBuffer();
  }
};
