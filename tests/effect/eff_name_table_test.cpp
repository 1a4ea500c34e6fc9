#include "effect/eff_name_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/alloc_counter.h"
#include "system/name_hash.h"

namespace {

uint32_t Hash(const char* name) { return NameCrc32(name, static_cast<int32_t>(std::strlen(name))); }

void* Value(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i)); }

// A table over its work size, started 8 bytes past a 16-byte boundary so
// that the entries need the room the work size keeps for their alignment.
class TableRig {
 public:
  explicit TableRig(int32_t size) : memory_(EffNameTable::WorkSize(size) + 16) {
    uint8_t* at = memory_.data() + (16 - reinterpret_cast<uintptr_t>(memory_.data()) % 16) % 16 + 8;
    memory_.resize(static_cast<std::size_t>(at - memory_.data()) + EffNameTable::WorkSize(size));
    table.Init(size, at);
  }
  EffNameTable table;

 private:
  std::vector<uint8_t> memory_;
};

TEST(EffNameTableTest, TheHashIsTheProgramsNameHash) {
  EXPECT_EQ(NameCrc32("", 0), 0u);
  for (const char* name : {"FX_EFF_0001", "7", "tex_spark", "model/ring.fr3"}) {
    EXPECT_EQ(Hash(name), HashName(name)) << name;
  }
}

TEST(EffNameTableTest, EntriesAreToldApartByNameAndTheLaterOfTwinsComesFirst) {
  TableRig rig(16);
  EffNameTable& t = rig.table;
  // Two names under one hash share a chain.
  ASSERT_TRUE(t.Insert(Value(1), 7, "alpha"));
  ASSERT_TRUE(t.InsertSized(Value(2), 900, 7, "beta"));
  void* v = nullptr;
  ASSERT_TRUE(t.Lookup(7, "alpha", &v));
  EXPECT_EQ(v, Value(1));
  EXPECT_EQ(t.LookupValue(7, "beta"), Value(2));
  int32_t extra = 0;
  ASSERT_TRUE(t.LookupExtra(7, "beta", &extra));
  EXPECT_EQ(extra, 900);
  EXPECT_FALSE(t.Lookup(8, "alpha", &v)) << "the hash must match too";
  EXPECT_FALSE(t.Lookup(7, "alph", &v));

  // A name filed twice: the later entry is found and removed first.
  ASSERT_TRUE(t.Insert(Value(3), 7, "alpha"));
  EXPECT_EQ(t.LookupValue(7, "alpha"), Value(3));
  ASSERT_TRUE(t.Remove(7, "alpha"));
  EXPECT_EQ(t.LookupValue(7, "alpha"), Value(1));
  ASSERT_TRUE(t.Remove(7, "alpha"));
  EXPECT_FALSE(t.Lookup(7, "alpha", &v));
  EXPECT_FALSE(t.Remove(7, "alpha"));
  EXPECT_EQ(t.LookupValue(7, "beta"), Value(2));
  EXPECT_EQ(t.count, 1);
}

TEST(EffNameTableTest, ATableOf256HoldsExactly256Entries) {
  TableRig rig(256);
  EffNameTable& t = rig.table;
  const HeapCounter heap;
  char name[16];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(name, sizeof(name), "%d", i);
    ASSERT_TRUE(t.Insert(Value(i), Hash(name), name)) << i;
  }
  EXPECT_FALSE(t.Insert(Value(256), Hash("256"), "256"));
  EXPECT_FALSE(t.InsertSized(Value(256), 1, Hash("256"), "256"));
  EXPECT_EQ(t.InsertUnchecked(Hash("256"), "256"), nullptr);
  ASSERT_TRUE(t.Remove(Hash("100"), "100"));
  // The freed entry is the one handed out next.
  EffNameEntry* again = t.InsertUnchecked(Hash("256"), "256");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, &t.entries[100]);
  EXPECT_FALSE(t.Insert(Value(257), Hash("257"), "257"));
  for (int i = 0; i < 256; ++i) {
    std::snprintf(name, sizeof(name), "%d", i);
    EXPECT_EQ(t.LookupValue(Hash(name), name), i == 100 ? nullptr : Value(i)) << i;
  }
  EXPECT_EQ(t.count, 256);
  EXPECT_EQ(heap.Allocations() + heap.Releases(), 0u);

  // A reset hands the entries out again in array order.
  t.Reset();
  EXPECT_EQ(t.count, 0);
  EXPECT_FALSE(t.Lookup(Hash("5"), "5", nullptr));
  EXPECT_EQ(t.InsertUnchecked(Hash("a"), "a"), &t.entries[0]);
  EXPECT_EQ(t.InsertUnchecked(Hash("b"), "b"), &t.entries[1]);
}

TEST(EffNameTableTest, ParkedEntriesShareBucketZeroAndLookupsWalkPastThem) {
  TableRig rig(16);
  EffNameTable& t = rig.table;
  ASSERT_TRUE(t.Insert(Value(50), 32, "other"));  // 32 mod 16: bucket 0 too
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.Insert(Value(i), 0, "Empty"));
  EXPECT_EQ(t.LookupValue(32, "other"), Value(50));
  // Taking a parked entry is a lookup and a removal of its key: the most
  // recently parked comes first.
  for (int i = 4; i >= 0; --i) {
    void* v = nullptr;
    ASSERT_TRUE(t.Lookup(0, "Empty", &v));
    EXPECT_EQ(v, Value(i));
    ASSERT_TRUE(t.Remove(0, "Empty"));
  }
  EXPECT_FALSE(t.Lookup(0, "Empty", nullptr));
  EXPECT_EQ(t.LookupValue(32, "other"), Value(50));
}

TEST(EffNameTableTest, NamesTooLongForAnEntryAreRefused) {
  TableRig rig(16);
  EffNameTable& t = rig.table;
  const std::string longest(31, 'n');
  const std::string too_long(32, 'n');
  const std::string far_too_long(80, 'n');
  ASSERT_TRUE(t.Insert(Value(1), Hash(longest.c_str()), longest.c_str()));
  EXPECT_EQ(t.LookupValue(Hash(longest.c_str()), longest.c_str()), Value(1));
  for (const std::string& name : {too_long, far_too_long}) {
    const uint32_t h = Hash(name.c_str());
    EXPECT_FALSE(t.Insert(Value(2), h, name.c_str()));
    EXPECT_FALSE(t.InsertSized(Value(2), 5, h, name.c_str()));
    EXPECT_EQ(t.InsertUnchecked(h, name.c_str()), nullptr);
    EXPECT_FALSE(t.Lookup(h, name.c_str(), nullptr));
    EXPECT_EQ(t.LookupValue(h, name.c_str()), nullptr);
    EXPECT_FALSE(t.LookupExtra(h, name.c_str(), nullptr));
    EXPECT_FALSE(t.Remove(h, name.c_str()));
  }
  // A long name that starts like a filed one does not find it.
  EXPECT_FALSE(t.Lookup(Hash(longest.c_str()), too_long.c_str(), nullptr));
  EXPECT_FALSE(t.Insert(Value(3), 0, nullptr));
  EXPECT_FALSE(t.Lookup(0, nullptr, nullptr));
  EXPECT_EQ(t.count, 1);

  // A table that was never started holds nothing and refuses everything.
  EffNameTable empty;
  EXPECT_FALSE(empty.Lookup(0, "a", nullptr));
  EXPECT_EQ(empty.LookupValue(0, "a"), nullptr);
  EXPECT_FALSE(empty.Insert(Value(1), 0, "a"));
  EXPECT_FALSE(empty.Remove(0, "a"));
}

}  // namespace
