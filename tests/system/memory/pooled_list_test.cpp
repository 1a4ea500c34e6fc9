/*
 * Exercises a list whose nodes come from the heap by default, or from a caller's buffer after
 * SetBuffer. Both forms push at the back, read by index and remove by node, so the checks compare
 * the contents in order. They part on memory: a heap node is released on removal, while the buffer
 * is used up front to back, PushBack answers null once it is spent, and RemoveAll rewinds it. Init
 * drops the nodes and the buffer together.
 */
#include "system/memory/pooled_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the payloads by calling At for each index below Count, so a count larger than the chain
// would dereference a null here.
template <typename T>
std::vector<T> Contents(PooledList<T>& list) {
  std::vector<T> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(*list.At(i));
  return out;
}

// A payload that owns heap memory, so that a missed destruction shows up as
// a leak and a double one as a double free.
using Names = PooledList<std::string>;

TEST(PooledList, HeapNodesKeepOrderAndGoBackOnRemove) {
  Names list;
  EXPECT_EQ(list.Count(), 0);
  for (const char* s : {"first name long enough to own heap memory", "second", "third"}) {
    ASSERT_NE(list.PushBack(s), nullptr);
  }
  EXPECT_EQ(Contents(list),
            (std::vector<std::string>{"first name long enough to own heap memory", "second", "third"}));

  // Index 1 is the middle node, so both neighbours must be relinked; the next removal takes the
  // first node instead.
  list.Remove(list.NodeAt(1));
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"first name long enough to own heap memory", "third"}));
  list.Remove(list.NodeAt(0));
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"third"}));
  // The remaining node goes back when the list dies (the leak check sees it).
}

TEST(PooledList, ForEachVisitsInOrderUntilTheCallStops) {
  Names list;
  for (const char* s : {"a", "b", "c"}) list.PushBack(s);
  std::vector<std::string> seen;
  list.ForEach([&](std::string& name) {
    seen.push_back(name);
    return name != "b";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // The payloads are reached in place.
  list.ForEach([](std::string& name) {
    name += "!";
    return true;
  });
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"a!", "b!", "c!"}));
}

TEST(PooledList, RemoveOfNullOrHeadChangesNothing) {
  Names list;
  list.PushBack("a");
  list.PushBack("b");
  list.Remove(nullptr);
  // Head is the ring's sentinel and carries no payload. Unlinking it would cut the nodes off from
  // the list.
  list.Remove(list.Head());
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b"}));
}

TEST(PooledList, AtOutsideTheListIsNull) {
  PooledList<int> list;
  EXPECT_EQ(list.At(0), nullptr);
  list.PushBack(7);
  EXPECT_EQ(*list.At(0), 7);
  EXPECT_EQ(list.At(1), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
}

struct BufferedList : ::testing::Test {
  static constexpr int kNodes = 3;
  // Sized for exactly kNodes nodes, so that the last push leaves Remaining at 0 and one more must
  // fail.
  alignas(16) unsigned char buffer[PooledList<int>::kNodeBytes * kNodes];
  PooledList<int> list;
  void SetUp() override { list.SetBuffer(buffer, sizeof(buffer)); }
  bool InBuffer(const void* p) const {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= buffer && b < buffer + sizeof(buffer);
  }
};

TEST_F(BufferedList, NodesAreCutInOrderFromTheBuffer) {
  const int* previous = nullptr;
  for (int v = 0; v < kNodes; ++v) {
    const int* p = list.PushBack(v);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(InBuffer(p));
    if (previous != nullptr) {
      EXPECT_GT(p, previous);
    }
    previous = p;
  }
  EXPECT_EQ(list.Remaining(), 0);
}

TEST_F(BufferedList, FullBufferGivesNoNodeAndTakesNothingElsewhere) {
  for (int v = 0; v < kNodes; ++v) ASSERT_NE(list.PushBack(v), nullptr);
  EXPECT_EQ(list.PushBack(99), nullptr);
  EXPECT_EQ(list.Count(), kNodes);
  EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(BufferedList, RemovedNodeIsNotReusedUntilRemoveAll) {
  for (int v = 0; v < kNodes; ++v) list.PushBack(v);
  const int* first = list.At(0);
  list.Remove(list.NodeAt(0));
  EXPECT_EQ(list.Count(), kNodes - 1);
  // Two nodes are left in a buffer for three, yet the push fails: Remove unlinks the node without
  // returning its bytes.
  EXPECT_EQ(list.PushBack(5), nullptr);

  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Remaining(), static_cast<int32_t>(sizeof(buffer)));
  const int* again = list.PushBack(6);
  // The same address as the very first node shows that cutting restarted at the front of the
  // buffer.
  EXPECT_EQ(again, first);
  EXPECT_EQ(Contents(list), (std::vector<int>{6}));
}

TEST(PooledList, InitEmptiesWithoutGivingBack) {
  alignas(16) unsigned char buffer[PooledList<int>::kNodeBytes * 2];
  PooledList<int> list;
  list.SetBuffer(buffer, sizeof(buffer));
  list.PushBack(1);
  list.Init();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.HasBuffer());
  // An empty ring is a head linked to itself in both directions, not null links.
  EXPECT_EQ(list.Head()->next, list.Head());
  EXPECT_EQ(list.Head()->prev, list.Head());
}

}  // namespace
