// The cast base on the null renderer: how model entries are carved from one
// work buffer (and what happens when the buffer is short), entry and
// variant look-ups, transform and segment ends, push-back and bounds, push
// shares, flags, fades, bone and mesh-group tables, and the pose that a
// new motion shows at once.
#include "cast/cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cast/cast_rig.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "support/cast_fixture.h"
#include "support/math_checks.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using qv::test::ExpectVec;
using qv::test::V;

// The pattern is neither 0 nor 1, the values that fresh bone maps and flags hold for the two-bone
// box, so a stray write of either one shows up as a changed byte.
constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;
// Bone indices in the skinned box. They also serve as expected map values, because a freshly
// loaded bone map is the identity: slot 0 holds 0 and slot 1 holds 1.
constexpr int kRoot = 0, kTip = 1;
// The table sizes and matrix ranges below are worked out from this count, so Box() checks it
// against the model that was really built.
constexpr int kBoxBones = 2;

// Rounds up to the next multiple of 16 and leaves exact multiples alone: 24 becomes 32, 144 stays
// 144, 0 stays 0.
int Align16(int x) { return (x + 15) & ~15; }

// The skinned box's bone tables in a work buffer: a 4-byte map entry and
// two flag bytes per bone, each table 16-aligned.
constexpr int kBoxBoneTableBytes = 16 + 16 + 16;

// A 16-aligned buffer of `size` bytes followed by kGuardBytes more, all
// holding the guard pattern.
class GuardedBuffer {
 public:
  // The chunk count is rounded up so that size plus guard always fits: size 895 needs 959 bytes
  // and gets 60 chunks, or 960 bytes. Size 0 still gets 4 chunks of pure guard, which keeps
  // chunks_.front() valid in data() and Contains().
  explicit GuardedBuffer(int size) : size_(size), chunks_((size + kGuardBytes + 15) / 16) {
    std::memset(chunks_.data(), kGuard, chunks_.size() * sizeof(Chunk));
  }
  uint8_t* data() { return chunks_.front().bytes; }
  int size() const { return size_; }
  // The range is half open and leaves the guard out, so a pointer to the first guard byte is not
  // contained, and a buffer of size 0 contains nothing.
  bool Contains(const void* p) const {
    const auto* b = static_cast<const uint8_t*>(p);
    const uint8_t* start = chunks_.front().bytes;
    return b >= start && b < start + size_;
  }
  // True while every byte in [from, to) still holds the guard.
  bool Untouched(int from, int to) const {
    // Offsets count from the start of the buffer and may run into the guard, up to size_ +
    // kGuardBytes. They are not checked here, so a caller must stay within that limit.
    const uint8_t* start = chunks_.front().bytes;
    for (int i = from; i < to; ++i) {
      if (start[i] != kGuard) return false;
    }
    return true;
  }
  bool GuardIntact() const { return Untouched(size_, size_ + kGuardBytes); }

 private:
  // The alignment puts the start of the buffer on a 16-byte boundary. The tests expect carved
  // arrays at offsets that are multiples of 16 from data(), which matches 16-aligned addresses
  // only if the start is aligned too.
  struct alignas(16) Chunk {
    uint8_t bytes[16];
  };
  int size_;
  std::vector<Chunk> chunks_;
};

// Pool 2 is the one that casts and instances draw from. It is fetched on each call, so no pointer
// is kept across the SetUp and TearDown that create and end the pools for each test.
MemoryMapPool* Pool() { return GetMemoryMapPool(2); }
// Null counts as outside, and so does the address one past the pool's last byte.
bool InPool(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b != nullptr && b >= Pool()->Base() && b < Pool()->Base() + Pool()->Size();
}

// Counts the calls of the hook that SetMotionOnTrack makes between the
// motion and the skeleton step.
class CountingCast : public CCast {
 public:
  // Stores each step's dt in order, so a test can check both how often the hook ran and with what
  // value.
  void OnMotionUpdated(float dt) override { motion_updates_.push_back(dt); }
  std::vector<float> motion_updates_;
};

class CastTest : public CastRendererTest {
 protected:
  // The model belongs to the rig, which releases it in TearDown. A test therefore releases its
  // cast and leaves the box alone.
  CRmd* Box() {
    CRmd* box = BuildModel(qv::test::SkinnedBoxPlan());
    EXPECT_EQ(box->GetBoneCount(), kBoxBones);
    return box;
  }
  // One joint "tip" holding translation x at `x` for 40 frames.
  CRmo* TipAt(float x) {
    qv::test::MotionPlan plan;
    plan.frameCount = 40;
    plan.floatKeys = true;
    plan.tracks.resize(1);
    // Tracks carry a hashed joint name, so this has to be the hash of the same "tip" that FindBone
    // finds in the box.
    plan.tracks[0].name = HashName("tip");
    // A single key at frame 0 makes the value constant, so the pose does not depend on the frame
    // at which it is sampled.
    plan.tracks[0].channels[0] = {{0, x}};
    return BuildMotion(plan);
  }
  static CastModelParams Params(CRmd* model, int entry, uint8_t* work_buffer, int work_size) {
    CastModelParams params;
    // Init comes first because it would otherwise overwrite the four fields set below. Everything
    // not set here keeps the value Init gives it.
    params.Init();
    params.entry = entry;
    params.model = model;
    params.work_buffer = work_buffer;
    params.work_size = work_size;
    return params;
  }
};

// --------------------------------------------------------------- work buffer

TEST_F(CastTest, WorkSizeCountsEveryEntryAndOnlyTheVariantsThatExist) {
  // The expected size is the 16-aligned entry table plus, for each entry, its instances and five
  // 16-aligned pointer arrays. For counts {1, 3}: the table takes 2 * 72 = 144, the first entry
  // 736 + 5 * 16 = 816, the second 3 * 736 + 5 * 32 = 2368, which makes 3328. With null counts and
  // one entry it is 80 + 816 = 896.
  struct Case {
    const char* name;
    std::vector<int> counts;  // empty: null counts
    int n;
    int want;
  };
  // 72-byte entries, 736-byte instances, five arrays of 8-byte pointers.
  const Case cases[] = {
      {"two entries of one and three variants", {1, 3}, 2, 3328},
      {"null counts: one variant", {}, 1, 896},
      {"null counts, three entries", {}, 3, Align16(3 * 72) + 3 * 816},
      {"a count of 0 adds nothing", {0, 1}, 2, Align16(144) + 816},
      {"a negative count adds nothing", {-4, 1}, 2, Align16(144) + 816},
      {"no entries", {}, 0, 0},
  };
  CCast cast;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty vector's data() need not be null, so the null-counts case is passed explicitly.
    EXPECT_EQ(cast.GetWorkSize(c.n, c.counts.empty() ? nullptr : c.counts.data()), c.want);
  }
}

TEST_F(CastTest, SetupModelsCarvesEntriesInstancesAndTablesFromTheCallersBuffer) {
  const int counts[] = {1, 3};
  CCast cast;
  cast.Reset();
  const int need = cast.GetWorkSize(2, counts);
  ASSERT_EQ(need, 3328);
  // The buffer is exactly as large as GetWorkSize asked for, so carving even one byte too many
  // would land in the guard.
  GuardedBuffer buffer(need);
  // Free space is compared before and after to show that a buffer that is large enough keeps the
  // cast from taking pool memory.
  const int32_t pool_before = Pool()->FreeSpace();
  cast.SetupModels(2, buffer.data(), buffer.size(), counts);

  ASSERT_EQ(cast.GetEntryCount(), 2);
  EXPECT_FALSE(cast.OwnsWorkBuffer());
  EXPECT_EQ(Pool()->FreeSpace(), pool_before);
  uint8_t* const base = buffer.data();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cast.GetEntry(0)), base);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cast.GetEntry(1)), base + 72);

  // Each entry: its instances, then bone maps, bone flags A and B, mesh-group
  // maps and group visibility, each array 16-aligned.
  struct Expected {
    int variants;
    int instances;  // offsets into the buffer
    int arrays;
  };
  // Entry 0's single instance starts right after the 144 bytes of entries, and its arrays follow
  // at 880. Five arrays of 16 bytes end at 960, where entry 1's instances begin. Those take 2208
  // bytes, so its arrays start at 3168 and, at 32 bytes each, end at 3328.
  const Expected expected[] = {{1, 144, 144 + 736}, {3, 960, 960 + 3 * 736}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CastModelEntry* e = cast.GetEntry(i);
    // One variant's pointer takes 8 bytes and is padded to 16; three take 24 and are padded to 32.
    // This is the distance between neighbouring arrays of the entry.
    const int array = Align16(8 * expected[i].variants);
    EXPECT_EQ(cast.GetVariantCount(i), expected[i].variants);
    EXPECT_EQ(e->current_variant, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->instances), base + expected[i].instances);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->bone_maps), base + expected[i].arrays);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->bone_flags_a), base + expected[i].arrays + array);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->bone_flags_b), base + expected[i].arrays + 2 * array);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->mesh_group_maps), base + expected[i].arrays + 3 * array);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e->group_visibility), base + expected[i].arrays + 4 * array);
    // The buffer was filled with the guard pattern, so null pointers here mean that SetupModels
    // cleared these slots itself and did not rely on the caller handing over zeroed memory.
    for (int v = 0; v < expected[i].variants; ++v) {
      EXPECT_EQ(e->bone_maps[v], nullptr);
      EXPECT_EQ(e->mesh_group_maps[v], nullptr);
      EXPECT_FALSE(e->instances[v].HasModel());
    }
  }
  // Entry 1's arrays end exactly at the end of the buffer.
  EXPECT_EQ(960 + 3 * 736 + 5 * Align16(24), need);
  EXPECT_TRUE(buffer.GuardIntact());

  cast.Release();
  // The buffer was the caller's, so Release has nothing to return to the pool and the free space
  // must not move.
  EXPECT_EQ(Pool()->FreeSpace(), pool_before);
  EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(CastTest, ShortBufferIsLeftAloneForOneFromPoolTwo) {
  const int counts[] = {1, 3};
  CCast probe;
  const int need = probe.GetWorkSize(2, counts);
  struct Case {
    const char* name;
    int size;
  };
  // The sizes cover a near miss, a buffer that holds the 2 * 72 bytes of entries but no instances,
  // and no room at all. In each case the cast must move its whole layout to the pool; a split
  // between buffer and pool would fail the checks below.
  const Case cases[] = {{"one byte short", need - 1}, {"room for the entries only", 144}, {"size 0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer buffer(c.size);
    const int32_t pool_before = Pool()->FreeSpace();
    CCast cast;
    cast.Reset();
    cast.SetupModels(2, buffer.data(), c.size, counts);
    ASSERT_EQ(cast.GetEntryCount(), 2);
    EXPECT_TRUE(cast.OwnsWorkBuffer());
    EXPECT_FALSE(buffer.Contains(cast.GetEntry(0)));
    EXPECT_TRUE(InPool(cast.GetEntry(0)));
    // Variant 2 of entry 1 is the last instance in the layout, so together with entry 0 this
    // checks both the front and the far part of the block.
    EXPECT_TRUE(InPool(cast.GetModel(1, 2)));
    // The pool pays exactly the size that GetWorkSize reports, 3328 bytes here.
    EXPECT_EQ(Pool()->FreeSpace(), pool_before - need);
    EXPECT_TRUE(buffer.Untouched(0, c.size + kGuardBytes)) << "the caller's bytes and the guard";
    cast.Release();
    EXPECT_EQ(Pool()->FreeSpace(), pool_before) << "Release gives the cast's own buffer back";
  }

  // With pool 2 full as well the cast is left without entries, whether it
  // was handed a short buffer or none.
  void* filler = MemoryMapAlloc(2, Pool()->FreeSpace(), 16);
  // The filler takes whatever is still free in pool 2, so the fallback allocation that succeeded
  // above has to fail now.
  ASSERT_NE(filler, nullptr);
  // A size of -1 stands for no buffer at all: the cast gets a null pointer with it, while the
  // local buffer is clamped to size 0.
  for (const int size : {need - 1, -1}) {
    SCOPED_TRACE(size);
    GuardedBuffer buffer(size > 0 ? size : 0);
    CCast cast;
    cast.Reset();
    cast.SetupModels(2, size > 0 ? buffer.data() : nullptr, size, counts);
    EXPECT_EQ(cast.GetEntryCount(), 0);
    EXPECT_FALSE(cast.OwnsWorkBuffer());
    EXPECT_EQ(cast.GetEntry(0), nullptr);
    EXPECT_EQ(cast.GetModel(0), nullptr);
    EXPECT_TRUE(buffer.Untouched(0, buffer.size() + kGuardBytes));
    // Release has to be harmless on a cast whose setup failed and which has no entries.
    cast.Release();
  }
  // The filler was taken from the pool directly and no cast or rig member tracks it, so it is
  // returned by hand before TearDown ends the pools.
  MemoryMapFree(2, filler);
}

// -------------------------------------------------------------- look-ups

TEST_F(CastTest, LookupsStayInsideTheEntriesAndTheirVariants) {
  // The second entry exists but has no variants, which separates "no such entry" from "an entry
  // with nothing in it": GetEntry(1) is non-null while its instance and table look-ups give null.
  const int counts[] = {2, 0};
  CCast cast;
  cast.Reset();
  EXPECT_EQ(cast.GetIndex(), -1);
  // A null buffer of size 0 sends the cast to the pool for its entries, so this test needs no
  // buffer of its own.
  cast.SetupModels(2, nullptr, 0, counts);
  ASSERT_EQ(cast.GetEntryCount(), 2);

  CastModelEntry* e = cast.GetEntry(0);
  EXPECT_EQ(cast.GetModel(0, 0), &e->instances[0]);
  EXPECT_EQ(cast.GetModel(0, 1), &e->instances[1]);
  EXPECT_EQ(cast.GetModel(0, 2), nullptr) << "variant == count";
  EXPECT_EQ(cast.GetModel(0, -1), &e->instances[0]);
  // Variant 0 is what -1 gave just before. Moving the current variant proves that -1 is resolved
  // at each call and is not simply taken as variant 0.
  e->current_variant = 1;
  EXPECT_EQ(cast.GetModel(0, -1), &e->instances[1]) << "-1 follows the current variant";
  EXPECT_EQ(cast.GetModel(0), &e->instances[1]);

  // An entry of no variants has no instance and no tables; its motion
  // counts as finished.
  EXPECT_NE(cast.GetEntry(1), nullptr);
  EXPECT_EQ(cast.GetVariantCount(1), 0);
  EXPECT_EQ(cast.GetModel(1), nullptr);
  EXPECT_EQ(cast.GetModel(1, 0), nullptr);
  EXPECT_TRUE(cast.IsMotionFinished(1));
  EXPECT_EQ(cast.GetMeshGroupMap(1), nullptr);
  EXPECT_EQ(cast.GetBoneMap(1), nullptr);

  // The indices are one below the range, the entry count itself, and one far above. Each look-up
  // must fall back to its own empty answer: null, 0, -1 or false, but true for IsMotionFinished,
  // so code that waits for a motion's end is not held up by a bad entry.
  for (const int entry : {-1, 2, 1000}) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(cast.GetEntry(entry), nullptr);
    EXPECT_EQ(cast.GetModel(entry), nullptr);
    EXPECT_EQ(cast.GetModel(entry, 0), nullptr);
    EXPECT_EQ(cast.GetVariantCount(entry), 0);
    EXPECT_EQ(cast.GetMeshGroupMap(entry), nullptr);
    EXPECT_EQ(cast.GetGroupVisibility(entry), nullptr);
    EXPECT_EQ(cast.GetBoneFlags(entry), nullptr);
    EXPECT_EQ(cast.GetBoneMap(entry), nullptr);
    EXPECT_EQ(cast.GetBoneCount(entry), 0);
    EXPECT_EQ(cast.FindBone(entry, "tip"), -1);
    EXPECT_FALSE(cast.SetModelVisible(entry, true));
    EXPECT_TRUE(cast.IsMotionFinished(entry));
  }

  cast.Release();
  // A released cast is not in the same state as a reset one: Reset leaves the index at -1 and some
  // flag bits set, while Release leaves both at 0.
  EXPECT_EQ(cast.GetIndex(), 0);
  EXPECT_EQ(cast.GetFlags(), 0u);
  EXPECT_EQ(cast.GetEntryCount(), 0);
  EXPECT_EQ(cast.GetModel(0), nullptr);
}

// ----------------------------------------------------- transform, collision

TEST_F(CastTest, SegmentEndsFollowSetPositionAndMoveTo) {
  CCast cast;
  cast.Reset();
  // Reset does not place the segment from the height and radius. Both ends stay at the origin
  // until a call of SetPosition or MoveTo works them out.
  ExpectVec(cast.GetCapsuleBottom(), V(0, 0, 0, 0));
  ExpectVec(cast.GetCapsuleTop(), V(0, 0, 0, 0));

  // Height 160, radius 50; a scale of 2 in y doubles the height only.
  cast.SetScale(V(1, 2, 1, 1));
  Float4 p = V(10, 20, 30, 7);
  cast.SetPosition(p);
  EXPECT_EQ(p.w, 0.0f) << "w is cleared in the caller's vector too";
  ExpectVec(cast.PositionRef(), V(10, 20, 30, 0));
  ExpectVec(cast.GetCollisionPosition(), V(10, 20, 30, 0));
  // The ends lie one radius inside the height. The bottom is 20 + 50 = 70 and the top is 20 + 160
  // * 2 - 50 = 290, so the scale stretches the height but leaves the radius at 50.
  ExpectVec(cast.GetCapsuleBottom(), V(10, 70, 30, 0));
  ExpectVec(cast.GetCapsuleTop(), V(10, 20 + 320 - 50, 30, 0));

  CCast moved;
  moved.Reset();
  Float4 q = V(-4, 0, 8, 1);
  moved.MoveTo(q);
  EXPECT_EQ(q.w, 0.0f);
  // Without a scale the same rule gives 0 + 50 = 50 and 0 + 160 - 50 = 110, so MoveTo and
  // SetPosition agree on the segment.
  ExpectVec(moved.GetCapsuleBottom(), V(-4, 50, 8, 0));
  ExpectVec(moved.GetCapsuleTop(), V(-4, 110, 8, 0));
}

TEST_F(CastTest, PushBackPicksADirectionOnlyWhenStandingOnThePoint) {
  // The picked direction is the diagonal with equal x and z. Each part is 10 / sqrt(2), about
  // 7.07, so that the whole move still has the asked length of 10.
  const float k = 10.0f / std::sqrt(2.0f);
  struct Case {
    const char* name;
    Float4 point;  // relative to the collision position
    bool side;
    Float4 want_move;
    bool want_picked;
  };
  // Direction is measured in x and z alone. For the point at (-3, -4) the cast lies (3, 4) away, a
  // length of 5, which scaled to 10 gives (6, 8). A point 35 above has no horizontal distance, so
  // it needs a picked direction, and there `side` chooses the sign.
  const Case cases[] = {
      {"on the point", V(0, 0, 0, 0), false, V(k, 0, k, 0), true},
      {"on the point, other side", V(0, 0, 0, 0), true, V(-k, 0, -k, 0), true},
      {"straight above is the same point", V(0, 35, 0, 0), false, V(k, 0, k, 0), true},
      {"away from a point, horizontally", V(-3, 50, -4, 0), false, V(6, 0, 8, 0), false},
      {"the side does not matter then", V(-3, -50, -4, 0), true, V(6, 0, 8, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCast cast;
    cast.Reset();
    Float4 at = V(100, 10, 200, 0);
    cast.MoveTo(at);
    // Both ends are saved before the push because the test expects them to shift by the same x and
    // z as the collision position, with their heights unchanged.
    const Float4 bottom = cast.GetCapsuleBottom();
    const Float4 top = cast.GetCapsuleTop();
    const Float4 point = V(100 + c.point.x, 10 + c.point.y, 200 + c.point.z, 0);
    // The return value tells whether a direction had to be picked. It does not tell whether the
    // cast moved: it moves by 10 in every row.
    EXPECT_EQ(cast.PushBack(point, 10.0f, c.side), c.want_picked);
    const Float4& m = c.want_move;
    ExpectVec(cast.GetCollisionPosition(), V(100 + m.x, 10, 200 + m.z, 0), 1e-4f);
    ExpectVec(cast.GetCapsuleBottom(), V(bottom.x + m.x, bottom.y, bottom.z + m.z, 0), 1e-4f);
    ExpectVec(cast.GetCapsuleTop(), V(top.x + m.x, top.y, top.z + m.z, 0), 1e-4f);
    // The position follows only when the move is taken.
    ExpectVec(cast.PositionRef(), V(100, 10, 200, 0));
    // RestorePosition copies the collision position into the position, which is the step that
    // takes the move. Until then the two differ by the push.
    cast.RestorePosition();
    ExpectVec(cast.PositionRef(), V(100 + m.x, 10, 200 + m.z, 0), 1e-4f);
  }
}

TEST_F(CastTest, BoundsSpanTheMoveWithHalfAgainTheReach) {
  struct Case {
    const char* name;
    int shape;
    Float4 box;
    float stored_x;
    float x;  // the collision position's x; z is 0
    float want_min_x, want_max_x, want_z;
  };
  // The reach is 1.5 times the radius, 50 * 1.5 = 75, or for boxes 1.5 times the larger of x and
  // z: 80 gives 120 and 90 gives 135. The y of 999 would dominate if it were counted. A move from
  // 0 to 100 spans 0 - 75 to 100 + 75, and the same span results in the other direction.
  const Case cases[] = {
      {"a still capsule of radius 50", kShapeCapsule, V(0, 0, 0, 0), 0, 0, -75, 75, 75},
      {"a capsule moving from x 0 to 100", kShapeCapsule, V(0, 0, 0, 0), 0, 100, -75, 175, 75},
      {"a moving capsule, the other way", kShapeCapsule, V(0, 0, 0, 0), 100, 0, -75, 175, 75},
      {"a sphere reaches its radius", kShapeSphere, V(0, 0, 0, 0), 0, 0, -75, 75, 75},
      {"a box reaches its larger size in z", kShapeBox, V(30, 999, 80, 0), 0, 0, -120, 120, 120},
      {"an oriented box, larger in x", kShapeOrientedBox, V(90, 999, 20, 0), 0, 0, -135, 135, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCast cast;
    cast.Reset();
    cast.SetShapeKind(c.shape);
    cast.GetBoxSize() = c.box;
    // The start of the move has to be in place before MoveTo, since the bounds are expected to
    // cover the way from this stored position to the new one.
    cast.StartPositionRef() = V(c.stored_x, 0, 0, 0);
    Float4 at = V(c.x, 0, 0, 0);
    cast.MoveTo(at);
    EXPECT_FLOAT_EQ(cast.GetBoundsCorner(0).x, c.want_min_x);
    EXPECT_FLOAT_EQ(cast.GetBoundsCorner(1).x, c.want_max_x);
    EXPECT_FLOAT_EQ(cast.GetBoundsCorner(0).z, -c.want_z);
    EXPECT_FLOAT_EQ(cast.GetBoundsCorner(1).z, c.want_z);
    for (const int other : {-1, 2, 7}) {
      // Addresses are compared, not values: a corner index other than 0 or 1 must return the very
      // same corner 0, so a bad index cannot reach outside the pair.
      EXPECT_EQ(&cast.GetBoundsCorner(other), &cast.GetBoundsCorner(0)) << other;
    }
  }
}

TEST_F(CastTest, PushShareWeighsTheTwoCastsUnlessOneTakesTheFullPush) {
  struct Case {
    const char* name;
    float first_a, second_b;
    bool first_full, second_full;
    float want;
  };
  // The share is the first cast's A weight over the sum of that and the second's B weight: 50 /
  // (50 + 55) is about 0.476. Two zero weights would divide by zero, so the expected answer there
  // is 0. A full-push flag on either cast overrides the weights with 1.
  const Case cases[] = {
      {"the reset weights", 50, 55, false, false, 50.0f / 105.0f},
      {"both weights 0", 0, 0, false, false, 0.0f},
      {"the first takes the full push", 50, 55, true, false, 1.0f},
      {"the second takes the full push", 50, 55, false, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCast first, second;
    first.Reset();
    second.Reset();
    first.SetPushShareA(c.first_a);
    second.SetPushShareB(c.second_b);
    if (c.first_full) first.SetFlag(kCastFullPush);
    if (c.second_full) second.SetFlag(kCastFullPush);
    EXPECT_FLOAT_EQ(first.GetPushShare(second), c.want);
  }
}

// -------------------------------------------------------------------- flags

TEST_F(CastTest, FlagBitsOutsideTheWordDoNothing) {
  CCast cast;
  cast.Reset();
  const uint32_t reset_flags = cast.GetFlags();
  // Reset sets bits 0 to 3 and bit 5, so the checks below start from a mix of set and clear bits.
  EXPECT_EQ(reset_flags, 0b101111u);
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, so such
  // bits must be turned away before the shift. If the index wrapped instead, 32 would act on bit 0
  // and 1000 on bit 8.
  for (const int bit : {-1, 32, 1000}) {
    SCOPED_TRACE(bit);
    cast.SetFlag(bit);
    EXPECT_EQ(cast.GetFlags(), reset_flags);
    cast.ClearFlag(bit);
    EXPECT_EQ(cast.GetFlags(), reset_flags);
  }
  // With every bit set, a wrapped index can no longer hide: TestFlag would answer true for it, and
  // ClearFlag would punch a hole in the word.
  for (int bit = 0; bit < 32; ++bit) cast.SetFlag(bit);
  EXPECT_EQ(cast.GetFlags(), 0xFFFFFFFFu);
  for (const int bit : {-1, 32, 1000}) {
    EXPECT_FALSE(cast.TestFlag(bit)) << bit;
    cast.ClearFlag(bit);
  }
  EXPECT_EQ(cast.GetFlags(), 0xFFFFFFFFu);
  // Bit 31 is the highest valid one. It must be reachable, and clearing it must leave its
  // neighbour alone.
  cast.ClearFlag(31);
  EXPECT_FALSE(cast.TestFlag(31));
  EXPECT_TRUE(cast.TestFlag(30));
}

// -------------------------------------------------------------------- fades

TEST_F(CastTest, FadeDownStepsToItsTargetAndStaysThere) {
  CCast cast;
  cast.Reset();
  const Float4 black = V(0, 0, 0, 1);
  cast.FadeColourDown(black, 2.0f);
  EXPECT_TRUE(cast.TestFlag(kCastFadingDown));
  ExpectVec(cast.GetColour(), V(1, 1, 1, 1));
  // Each step of 0.5 in a fade of length 2 removes a quarter of the distance from 1 to 0. The
  // target is reached after four steps, and the last two show that the colour does not run below
  // it. Alpha is 1 at both ends and does not move.
  for (const float want : {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f}) {
    cast.UpdateFade(0.5f);
    ExpectVec(cast.GetColour(), V(want, want, want, 1));
  }
  EXPECT_TRUE(cast.TestFlag(kCastFadingDown)) << "the faded colour keeps being drawn";
  EXPECT_FALSE(cast.TestFlag(kCastFadingUp));

  CCast inactive;
  inactive.Reset();
  inactive.FadeColourDown(black, 2.0f);
  // The flag is cleared after the fade has begun, so the colour stays white because UpdateFade
  // skips a cast that is not active, not because there is no fade.
  inactive.ClearFlag(kCastActive);
  inactive.UpdateFade(0.5f);
  ExpectVec(inactive.GetColour(), V(1, 1, 1, 1));
}

TEST_F(CastTest, FadeUpRisesAndClampsAtItsTarget) {
  CCast cast;
  cast.Reset();
  // A fade of length 0 takes effect at once, which makes it a simple way to give the upward fade a
  // start colour that is not white.
  cast.FadeColourDown(V(0.2f, 0.4f, 0.2f, 1), 0.0f);
  cast.FadeColourUp(V(1, 1, 1, 1), 1.5f);
  EXPECT_TRUE(cast.TestFlag(kCastFadingUp));
  // Starting a fade up ends the fade down, so the two flags are not left set together.
  EXPECT_FALSE(cast.TestFlag(kCastFadingDown));
  // Each channel climbs its own distance over 1.5: 0.8 and 0.6.
  cast.UpdateFade(1.0f);
  // After 1.0 of 1.5 the first channel is at 0.2 + 0.533 = 0.733 and the second at 0.4 + 0.4 =
  // 0.8. Another full step would carry them to about 1.27 and 1.2, which is why the next check
  // needs the clamp at 1.
  ExpectVec(cast.GetColour(), V(0.2f + 0.8f / 1.5f, 0.4f + 0.6f / 1.5f, 0.2f + 0.8f / 1.5f, 1));
  cast.UpdateFade(1.0f);
  ExpectVec(cast.GetColour(), V(1, 1, 1, 1));
  cast.UpdateFade(1.0f);
  ExpectVec(cast.GetColour(), V(1, 1, 1, 1));
  EXPECT_TRUE(cast.TestFlag(kCastFadingUp));
}

TEST_F(CastTest, FadeOfNoLengthShowsItsTargetAtOnce) {
  struct Case {
    const char* name;
    bool up;
    Float4 target;
  };
  const Case cases[] = {
      {"down", false, V(0.25f, 0.5f, 0.75f, 1)},
      {"up", true, V(0.25f, 0.5f, 0.75f, 1)},
      {"up to white", true, V(1, 1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCast cast;
    cast.Reset();
    // Start the up fades from a colour of their own.
    cast.FadeColourDown(V(0.1f, 0.1f, 0.1f, 1), 0.0f);
    if (c.up) {
      cast.FadeColourUp(c.target, 0.0f);
    } else {
      cast.FadeColourDown(c.target, 0.0f);
    }
    ExpectVec(cast.GetColour(), c.target);
    // An update after the jump must leave the colour where it is. A rate worked out as distance
    // over length would divide by zero here and could turn the colour into an infinity or a NaN.
    cast.UpdateFade(0.5f);
    ExpectVec(cast.GetColour(), c.target);
    EXPECT_TRUE(std::isfinite(cast.GetColour().x));
  }
}

TEST_F(CastTest, FadeQueriesAndResetColour) {
  CCast cast;
  cast.Reset();
  const Float4 red = V(1, 0, 0, 1);
  cast.FadeColourDown(red, 3.0f);
  // A match needs the same length and the same target in all four channels. The third query
  // differs from the running fade in alpha alone and still has to fail.
  EXPECT_TRUE(cast.IsFadingTo(red, 3.0f));
  EXPECT_FALSE(cast.IsFadingTo(red, 2.0f));
  EXPECT_FALSE(cast.IsFadingTo(V(1, 0, 0, 0.5f), 3.0f));
  EXPECT_FALSE(cast.IsFadingTo(V(0, 0, 0, 1), 3.0f));
  cast.UpdateFade(1.0f);
  // Called in the middle of a fade: it must both restore white and drop the fade flags, or the
  // next update would go on with the old fade.
  cast.ResetColour();
  ExpectVec(cast.GetColour(), V(1, 1, 1, 1));
  EXPECT_FALSE(cast.TestFlag(kCastFadingDown));
  EXPECT_FALSE(cast.TestFlag(kCastFadingUp));

  cast.FadeColourUp(red, 3.0f);
  cast.ResetColour();
  EXPECT_FALSE(cast.TestFlag(kCastFadingUp));
}

TEST_F(CastTest, ShownWhileTheHideCounterIsZeroOrBelow) {
  struct Case {
    int count;
    bool shown;
  };
  // The counter is signed and may fall below 0, so the rule is "not above 0" and not "equal to 0".
  const Case cases[] = {{-1, true}, {0, true}, {1, false}, {5, false}};
  CCast cast;
  cast.Reset();
  for (const Case& c : cases) {
    cast.SetHideCount(c.count);
    EXPECT_EQ(cast.IsShown(), c.shown) << c.count;
  }
  cast.SetHideCount(1);
  cast.DecrementHideCount();
  EXPECT_TRUE(cast.IsShown());
}

// ------------------------------------------------------------- bone tables

TEST_F(CastTest, ModelsChainedInOneWorkBufferDoNotOverlap) {
  CRmd* box = Box();
  // This is the caller's budget for one box: the instance's arrays followed by the three bone
  // tables of 16 bytes each. The second model starts where the first one's reported use ends, so a
  // wrong report would make the two overlap or run short.
  const int per_model = ModelInstance::WorkBytes(kBoxBones, 0) + kBoxBoneTableBytes;
  GuardedBuffer buffer(2 * per_model);
  CCast cast;
  cast.Reset();
  // Null counts give each entry one variant. The entries themselves come from the pool here; the
  // guarded buffer serves just the arrays and tables that loading adds.
  cast.SetupModels(2, nullptr, 0, nullptr);
  ASSERT_EQ(cast.GetEntryCount(), 2);

  int used_first = -1, used_second = -1;
  CastModelParams params = Params(box, 0, buffer.data(), buffer.size());
  cast.LoadModelEx(params, &used_first, 0, nullptr);
  EXPECT_EQ(used_first, per_model);
  params = Params(box, 1, buffer.data() + used_first, buffer.size() - used_first);
  cast.LoadModelEx(params, &used_second, 0, nullptr);
  EXPECT_EQ(used_second, per_model);

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* from = buffer.data() + i * per_model;
    const uint8_t* to = from + per_model;
    // Checks the far end of an array as well as its start, so one that begins inside a model's
    // share but runs into the next share is caught.
    auto inside = [&](const void* p, int bytes) {
      const auto* b = static_cast<const uint8_t*>(p);
      return b != nullptr && b >= from && b + bytes <= to;
    };
    const ModelInstance* m = cast.GetModel(i);
    ASSERT_TRUE(m->HasModel());
    EXPECT_FALSE(m->OwnsArrays());
    for (int a = 0; a < ModelInstance::kArrayCount; ++a) {
      // A matrix takes 64 bytes, so two bones need 128 bytes in each of the instance's buffers.
      EXPECT_TRUE(inside(m->GetMatrixBuffer(a), 64 * kBoxBones)) << "array " << a;
    }
    const CastModelEntry* e = cast.GetEntry(i);
    EXPECT_EQ(e->owns_bone_tables, 0);
    EXPECT_TRUE(inside(e->bone_maps[0], 4 * kBoxBones));
    EXPECT_TRUE(inside(e->bone_flags_a[0], kBoxBones));
    EXPECT_TRUE(inside(e->bone_flags_b[0], kBoxBones));
    EXPECT_EQ(cast.GetBoneMap(i), e->bone_maps[0]);
    EXPECT_EQ(cast.GetBoneFlags(i), e->bone_flags_a[0]);
    EXPECT_EQ(e->bone_maps[0][0], 0);
    EXPECT_EQ(e->bone_maps[0][1], 1);
    EXPECT_EQ(e->bone_flags_a[0][0], 1);
    EXPECT_EQ(e->bone_flags_a[0][1], 1);
    EXPECT_EQ(e->bone_flags_b[0][0], 1);
    EXPECT_EQ(e->bone_flags_b[0][1], 1);
  }
  EXPECT_TRUE(buffer.GuardIntact());
  cast.Release();
}

TEST_F(CastTest, BoneTablesThatDoNotFitTheWorkBufferComeFromPoolTwo) {
  const int arrays = ModelInstance::WorkBytes(kBoxBones, 0);
  struct Case {
    const char* name;
    int work_size;  // -1: no buffer
    int want_used;  // -1: left as it was
    bool want_owned;
  };
  // The three tables need 48 bytes after the arrays and go to one place together. With 16 bytes to
  // spare one table would fit, yet all three are taken from the pool and marked as owned.
  const Case cases[] = {
      {"room for the arrays and the tables", arrays + kBoxBoneTableBytes, arrays + kBoxBoneTableBytes, false},
      // Without tables in the buffer the whole buffer counts as used.
      {"room for the arrays only", arrays + 16, arrays + 16, true},
      {"room for the arrays to the byte", arrays, arrays, true},
      {"no buffer", -1, -1, true},
  };
  CRmd* box = Box();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer buffer(c.work_size > 0 ? c.work_size : 0);
    const int32_t pool_before = Pool()->FreeSpace();
    CCast cast;
    cast.Reset();
    cast.SetupModels(1, nullptr, 0, nullptr);
    // The start value -1 is not a possible size, so it shows whether LoadModelEx wrote the result.
    // Without a buffer it must leave the variable alone.
    int used = -1;
    cast.LoadModelEx(Params(box, 0, c.work_size > 0 ? buffer.data() : nullptr, c.work_size), &used, 0,
                     nullptr);
    EXPECT_EQ(used, c.want_used);
    const CastModelEntry* e = cast.GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owns_bone_tables, c.want_owned ? 1 : 0);
    for (const void* table :
         {static_cast<const void*>(e->bone_maps[0]), static_cast<const void*>(e->bone_flags_a[0]),
          static_cast<const void*>(e->bone_flags_b[0])}) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(InPool(table), c.want_owned);
      EXPECT_EQ(buffer.Contains(table), !c.want_owned);
    }
    EXPECT_EQ(e->bone_maps[0][1], 1);
    EXPECT_EQ(e->bone_flags_a[0][1], 1);
    EXPECT_EQ(e->bone_flags_b[0][1], 1);
    // Nothing past what was reported used, the buffer's end included.
    const int used_bytes = c.want_used > 0 ? c.want_used : 0;
    // In each row with a buffer the reported use equals the buffer's size, so what is checked is
    // the guard. In the row without one, it is the whole 64 guard bytes of an empty buffer that
    // was not handed over.
    EXPECT_TRUE(buffer.Untouched(used_bytes, buffer.size() + kGuardBytes));
    cast.Release();
    EXPECT_EQ(Pool()->FreeSpace(), pool_before) << "owned tables go back with the entry";
  }
}

TEST_F(CastTest, FixtureCastHasItsBoneTablesFromThePool) {
  qv::test::CastFixture fixture;
  ASSERT_TRUE(fixture.BuildBox());
  CCast& cast = fixture.cast();
  EXPECT_TRUE(cast.OwnsWorkBuffer());
  EXPECT_EQ(cast.GetBoneCount(0), kBoxBones);
  EXPECT_EQ(cast.FindBone(0, "tip"), kTip);
  EXPECT_EQ(cast.GetEntry(0)->owns_bone_tables, 1);
  ASSERT_NE(cast.GetBoneMap(0), nullptr);
  EXPECT_TRUE(InPool(cast.GetBoneMap(0)));
  EXPECT_EQ(cast.GetBoneMap(0)[kRoot], kRoot);
  EXPECT_EQ(cast.GetBoneMap(0)[kTip], kTip);
  // SetBoneFlag writes both flag tables, inside the variant-0 bone count.
  cast.SetBoneFlag(0, kTip, 0);
  // Clearing the tip's flag must leave the root's at 1, so the bone index picks a single byte in
  // each table.
  EXPECT_EQ(cast.GetEntry(0)->bone_flags_a[0][kTip], 0);
  EXPECT_EQ(cast.GetEntry(0)->bone_flags_b[0][kTip], 0);
  EXPECT_EQ(cast.GetEntry(0)->bone_flags_a[0][kRoot], 1);
}

TEST_F(CastTest, LoadingAgainGivesTheEarlierOwnedTablesBack) {
  CRmd* box = Box();
  // Measured before SetupModels, so the last check also covers the entries' own block, not just
  // what the two loads took.
  const int32_t pool_before = Pool()->FreeSpace();
  CCast cast;
  cast.Reset();
  cast.SetupModels(1, nullptr, 0, nullptr);
  cast.LoadModel(Params(box, 0, nullptr, 0));
  const int32_t once = Pool()->FreeSpace();
  // The second load into the same entry has to free what the first one owns before it replaces the
  // pointers. Otherwise the pool would shrink by the same amount again at every reload.
  cast.LoadModel(Params(box, 0, nullptr, 0));
  EXPECT_EQ(Pool()->FreeSpace(), once) << "the first load's arrays and tables were given back";
  cast.Release();
  EXPECT_EQ(Pool()->FreeSpace(), pool_before);
}

// ------------------------------------------------------------------ motions

TEST_F(CastTest, NewMotionShowsItsPoseInTheSameFrame) {
  CRmd* box = Box();
  CountingCast cast;
  cast.Reset();
  cast.SetupModels(1, nullptr, 0, nullptr);
  cast.LoadModel(Params(box, 0, nullptr, 0));
  ModelInstance* m = cast.GetModel(0);
  ASSERT_TRUE(m->HasModel());

  // The tip's joint is at the origin, so its skinning matrix is its pose.
  cast.SetMotion(TipAt(5.0f), true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  ASSERT_NE(m->GetFinalMatrices(), nullptr);
  // Row 3 of the matrix holds the translation. No update runs between SetMotion and this check, so
  // the value 5 can come only from the pose that SetMotion computes itself. The root has no track
  // in the motion and stays at 0.
  EXPECT_NEAR(m->GetFinalMatrices()[kTip].r[3].x, 5.0f, 1e-5f);
  EXPECT_NEAR(m->GetFinalMatrices()[kRoot].r[3].x, 0.0f, 1e-5f);
  // One entry with the value 0 means that the hook ran once and that the motion was shown without
  // time moving on.
  EXPECT_EQ(cast.motion_updates_, std::vector<float>{0.0f});

  // A second change flips the buffers again: the front one holds the new pose.
  cast.SetMotion(TipAt(9.0f), true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  ASSERT_NE(m->GetFinalMatrices(), nullptr);
  // GetFinalMatrices must follow the front index after the flip. If it kept pointing at the buffer
  // from the first motion, it would still show the tip at 5 and not at 9.
  EXPECT_EQ(m->GetFinalMatrices(), m->GetMatrixBuffer(m->GetFrontIndex()));
  EXPECT_NEAR(m->GetFinalMatrices()[kTip].r[3].x, 9.0f, 1e-5f);
  EXPECT_EQ(cast.motion_updates_, (std::vector<float>{0.0f, 0.0f}));
  cast.Release();
}

// -------------------------------------------------------- mesh-group tables

TEST_F(CastTest, MeshGroupTablesFromABufferOrAPool) {
  const int counts[] = {2, 1};
  CCast cast;
  cast.Reset();
  cast.SetupModels(2, nullptr, 0, counts);
  ASSERT_EQ(cast.GetEntryCount(), 2);

  // Map, visibility, map, visibility: 5 and 20 bytes take 16 and 32.
  GuardedBuffer tables(96);
  // The nonzero start shows that the size is added to the variable and not stored over it: 100 + 2
  // * (16 + 32) = 196. A caller can thus keep one running total, but has to set it beforehand.
  int used = 100;
  cast.AttachMeshGroupTables(0, 5, 20, tables.data(), 0, &used);
  EXPECT_EQ(used, 196);
  const CastModelEntry* e = cast.GetEntry(0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e->mesh_group_maps[0]), tables.data());
  EXPECT_EQ(e->group_visibility[0], tables.data() + 16);
  // The second variant's pair starts after the first one's 16 + 32 = 48 bytes, and its visibility
  // follows 16 bytes later at 64.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e->mesh_group_maps[1]), tables.data() + 48);
  EXPECT_EQ(e->group_visibility[1], tables.data() + 64);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cast.GetMeshGroupMap(0)), tables.data());
  EXPECT_EQ(cast.GetGroupVisibility(0), tables.data() + 16);

  const uint8_t map[5] = {0, 1, 1, 2, 3};
  const uint8_t shown[4] = {1, 1, 1, 1};
  cast.CopyMeshGroupTables(0, map, shown, 5, 4);
  EXPECT_EQ(std::memcmp(cast.GetMeshGroupMap(0), map, 5), 0);
  EXPECT_EQ(std::memcmp(cast.GetGroupVisibility(0), shown, 4), 0);
  // These are the padding bytes between the 5-byte map and the visibility table. They still hold
  // the guard, so attaching the tables did not clear them either.
  EXPECT_TRUE(tables.Untouched(5, 16)) << "only the given length is copied";

  struct Case {
    const char* name;
    int entry, group, group_count;
    bool want;
  };
  // The limit is the group count passed in, not the 20 bytes attached for visibility: group 4 of 4
  // is refused although the table has room for it.
  const Case cases[] = {
      {"a group inside the count", 0, 2, 4, true}, {"a negative group", 0, -1, 4, false},
      {"the group count itself", 0, 4, 4, false},  {"a bad entry", 2, 0, 4, false},
      {"a negative entry", -1, 0, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cast.SetGroupVisible(c.entry, c.group, c.group_count, false), c.want) << c.name;
  }
  // Of the five calls just the first may write, so group 2 is the one hidden and the refused calls
  // have left the rest at 1.
  const uint8_t after[4] = {1, 1, 0, 1};
  EXPECT_EQ(std::memcmp(cast.GetGroupVisibility(0), after, 4), 0);
  EXPECT_TRUE(tables.GuardIntact());

  EXPECT_FALSE(cast.FreeMeshGroupTables(-1));
  EXPECT_FALSE(cast.FreeMeshGroupTables(2));
  // Pool numbers outside the valid range are refused with false, and so is an entry that does not
  // exist even when the pool is a good one.
  for (const int heap : {13, -1}) EXPECT_FALSE(cast.AllocMeshGroupTables(1, 8, 8, heap)) << heap;
  EXPECT_FALSE(cast.AllocMeshGroupTables(5, 8, 8, 2));

  const int32_t pool_before = Pool()->FreeSpace();
  ASSERT_TRUE(cast.AllocMeshGroupTables(1, 8, 8, 2));
  EXPECT_TRUE(InPool(cast.GetMeshGroupMap(1)));
  EXPECT_TRUE(InPool(cast.GetGroupVisibility(1)));
  // The check is for less and not for an exact amount; that the whole amount comes back is shown
  // by the equality after the tables are freed.
  EXPECT_LT(Pool()->FreeSpace(), pool_before);
  EXPECT_TRUE(cast.FreeMeshGroupTables(1));
  EXPECT_EQ(Pool()->FreeSpace(), pool_before);
  EXPECT_EQ(cast.GetMeshGroupMap(1), nullptr);

  // Tables in a caller's buffer are only let go of.
  EXPECT_TRUE(cast.FreeMeshGroupTables(0));
  EXPECT_EQ(cast.GetMeshGroupMap(0), nullptr);
  EXPECT_EQ(Pool()->FreeSpace(), pool_before);
  cast.Release();
}

}  // namespace
