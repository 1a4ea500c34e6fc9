/*
 * Drives the effect manager from start-up to release and checks what each step leaves behind. A
 * test registers an effect for an id, plays it to get a handle (the index of a slot in a pool of
 * 2048), advances time with EffMgrUpdate, and then reads the slot, the draw list or the calls
 * recorded by the rig. The manager and the recordings are shared state reached through free
 * functions, so the order of calls matters: an instance gets its place and its draw list entry at
 * an update, and the passes draw from that list. Tests that loop over cases stop or release what
 * they played, because the next case counts on free slots.
 */
#include "effect/eff_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/eff_arena.h"
#include "effect/render/fx_renderer.h"
#include "effect/render/fx_shader.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_runtime.h"
#include "support/alloc_counter.h"
#include "support/eff_mgr_rig.h"

namespace {

using qv::test::EffMgrRig;
using qv::test::EffRecorded;
using qv::test::InstanceOf;
using qv::test::PointEffect;

// Half a second per update. This value and its products with the speeds used here are exact in
// binary floating point, so recorded time steps can be compared with plain equality.
constexpr float kStep = 0.5f;

// Only the four fields the tests vary are set; position, speed, colour and attachment keep the
// defaults of EffectPlacement unless a test changes them on the returned copy.
EffectPlacement Placement(int32_t id, uint32_t sort_key = 0, int32_t group = 0, uint8_t kind = 0) {
  EffectPlacement p;
  p.effect_id = id;
  p.sort_key = sort_key;
  p.group_key = group;
  p.kind = kind;
  return p;
}

// The offset goes in the fourth row, the row-vector layout. The other rows stay identity, so a
// tree root placed by this matrix should report exactly x, y and z.
Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  SetIdentityMatrix(&m);
  m.r[3] = {x, y, z, 1.0f};
  return m;
}

// Reads the root of the instance's tree, which is written during an update. After a play or a
// matrix change the result is therefore stale until the next EffMgrUpdate. The handle must have an
// instance.
std::vector<float> Where(int32_t handle) {
  const float* t = InstanceOf(handle)->tree.root->translation;
  return {t[0], t[1], t[2]};
}

// The instances the passes drew since the recording was last cleared.
std::vector<const FxInstance*> Drawn() {
  // Keeps the order of the draw calls and any repeats, so tests can compare both the sequence and
  // the count.
  std::vector<const FxInstance*> out;
  for (const qv::test::EffDrawNote& n : EffRecorded().draws) out.push_back(n.instance);
  return out;
}

// The time steps the instance's point node simulated with.
std::vector<float> StepsOf(int32_t handle) {
  // Steps are matched by instance pointer and come back oldest first. They pile up over updates
  // until the test clears the recording itself.
  std::vector<float> out;
  for (const qv::test::EffStepNote& n : EffRecorded().steps) {
    if (n.instance == InstanceOf(handle)) out.push_back(n.time_step);
  }
  return out;
}

// Clears the draws first, so Drawn() afterwards holds this one frame only, with the main pass's
// draws ahead of the second's.
void DrawBothPasses() {
  EffRecorded().draws.clear();
  EffMgrDrawPassMain();
  EffMgrDrawPassSecond();
}

// GoogleTest builds a new fixture for each test, so each one has its own rig. A failed start is a
// fatal failure in SetUp, which keeps the test body from running without a manager.
class EffMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig_.Start()); }

  EffMgrRig rig_;
};

// ------------------------------------------------------------------- slots

TEST_F(EffMgrTest, AnEffectPlaysAsOftenAsItHasInstancesUntilOneIsFreedAgain) {
  struct Case {
    const char* what;
    bool stop_at_once;
  };
  for (const Case c : {Case{"stopped at once", true}, Case{"finished", false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(rig_.Register(7, "FX_EFF_7", PointEffect(2), 3), 3);
    std::vector<int32_t> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(EffMgrPlay(Placement(7)));
    EXPECT_EQ(handles, (std::vector<int32_t>{0, 1, 2}));
    // All three instances are taken, so a fourth play is refused with -1 instead of cutting off a
    // running one.
    EXPECT_EQ(EffMgrPlay(Placement(7)), -1);
    EXPECT_FALSE(EffMgrIsFinished(1)) << "a play waiting for its update is not finished";

    EffMgrUpdate(kStep);
    if (c.stop_at_once) {
      // Mode 1 ends the instance within the call, so the slot counts as finished with no further
      // update.
      EffMgrStop(1, 1, 0);
      EXPECT_TRUE(EffMgrIsFinished(1));
    } else {
      // Two seconds of effect: over on the fifth update, all three at once.
      for (int i = 0; i < 3; ++i) EffMgrUpdate(kStep);
      // Four updates have run by now and the effect still holds its instances; the fifth one below
      // lets them go.
      EXPECT_EQ(EffMgrPlay(Placement(7)), -1);
      EffMgrUpdate(kStep);
      EXPECT_TRUE(EffMgrIsFinished(1));
    }
    // A play takes the lowest free sub-index. After the single stop only instance 1 is free, while
    // after the natural end all three are, so the answer is 0.
    EXPECT_EQ(EffMgrPlay(Placement(7)), c.stop_at_once ? 1 : 0);
    // Gives the slots back, so the second case can register id 7 again and see handles 0, 1 and 2
    // once more.
    EffMgrReleaseData();
  }
}

TEST_F(EffMgrTest, AnUnknownIdOrNameRegistersAndPlaysNothing) {
  EXPECT_EQ(EffMgrPlay(Placement(3)), -1);
  // The id, name and count are all filled in, so the lookup of the name is the one thing left that
  // can fail.
  EffMgrRegisterInfo info;
  info.effect_id = 3;
  info.effect_name = "FX_EFF_3";
  info.count = 2;
  EXPECT_EQ(EffMgrRegisterData(info), 0) << "no effect data filed under the name";
  EXPECT_EQ(EffMgrFindSlot(3, 0), nullptr);
  EXPECT_EQ(EffMgrPlay(Placement(3)), -1);
  // The slot it tried is free again: the next registration takes it.
  ASSERT_EQ(rig_.Register(4, "FX_EFF_4", PointEffect(2), 1), 1);
  EXPECT_EQ(EffMgrFindSlot(4, 0)->index, 0);
}

TEST_F(EffMgrTest, RegistrationTakesOnlyTheSlotsThatAreFree) {
  ASSERT_EQ(rig_.Register(1, "FX_EFF_1", PointEffect(2), 2040), 2040);
  // The pool has 2048 slots: 2040 are gone, so a request for 20 gets the remaining 8. The return
  // value is the number of slots really obtained, and a caller must not assume it equals the count
  // asked for.
  EXPECT_EQ(rig_.Register(2, "FX_EFF_2", PointEffect(2), 20), 8);
  EXPECT_EQ(rig_.Register(3, "FX_EFF_3", PointEffect(2), 1), 0);
  // The 8 slots of the shortened registration are fully usable; the ninth play is refused just as
  // it is for an effect that registered 8 in the first place.
  for (int i = 0; i < 8; ++i) EXPECT_GE(EffMgrPlay(Placement(2)), 0);
  EXPECT_EQ(EffMgrPlay(Placement(2)), -1);
  EXPECT_EQ(EffMgrPlay(Placement(3)), -1);
}

TEST_F(EffMgrTest, ReRegisteringAfterADeviceResetGivesEveryIdItsOwnSlotsBack) {
  const struct {
    int32_t id;
    int32_t count;
  } registrations[] = {{10, 3}, {11, 2}, {12, 4}, {13, 1}};
  // An ASSERT inside a lambda returns from the lambda only, so a failed registration is reported
  // but the test body carries on.
  auto register_all = [&] {
    for (const auto& r : registrations) {
      ASSERT_EQ(rig_.Register(r.id, "FX_EFF_" + std::to_string(r.id), PointEffect(0), r.count), r.count);
    }
  };
  // Collects slot indices in registration order, so comparing two results shows that each
  // sub-index of each id landed on the same slot, not merely that the same set of slots is in use.
  auto slots_of = [&] {
    std::vector<int32_t> out;
    for (const auto& r : registrations) {
      for (int32_t i = 0; i < r.count; ++i) out.push_back(EffMgrFindSlot(r.id, i)->index);
    }
    return out;
  };
  register_all();
  const std::vector<int32_t> before = slots_of();
  const int32_t playing = EffMgrPlay(Placement(12));
  const int32_t stopping = EffMgrPlay(Placement(12));
  EffMgrUpdate(kStep);
  // Mode 0 marks the instance as stopping and leaves it to run out, so at the reset one slot is
  // playing and the other is half way through its stop.
  EffMgrStop(stopping, 0, 0);

  EffMgrReleaseResources();
  EXPECT_EQ(EffMgrFindSlot(10, 0), nullptr);
  // The reset takes the instance away but keeps the slot's playing state, which is what lets the
  // handle survive until the effect is registered again.
  EXPECT_EQ(EffMgrSlotAt(playing)->instance, nullptr);
  EXPECT_EQ(EffMgrDrawCount(), 0) << "the listed instances were released";
  register_all();

  // Handles held by callers are slot indices. They stay meaningful across a reset only because
  // registering in the same order yields the same slots.
  EXPECT_EQ(slots_of(), before);
  EXPECT_FALSE(EffMgrIsFinished(playing)) << "a running instance plays on with its new instance";
  EXPECT_TRUE(EffMgrIsFinished(stopping)) << "a stopping one was ended";
  EffMgrUpdate(kStep);
  // Only the slot that was playing is listed again; the one caught while stopping does not come
  // back.
  EXPECT_EQ(EffMgrDrawCount(), 1);
}

// Slots of the id registered without instances, sub-indices first..last.
void RegisterSlots(int32_t id, int32_t first, int32_t last) {
  // No effect name is given, so the slots have no instance. That lets a test fill the whole pool
  // and look only at how slots are found, played and released.
  EffMgrRegisterInfo info;
  info.effect_id = id;
  for (int32_t k = first; k <= last; ++k) ASSERT_NE(EffMgrRegisterSlot(info, k), nullptr);
}

// Turns a missing slot into -1, so that tables of expected handles can state absence as a value.
int32_t HandleOf(int32_t id, int32_t sub_index) {
  const EffectInstanceSlot* s = EffMgrFindSlot(id, sub_index);
  return s == nullptr ? -1 : s->index;
}

// The handles the id plays until it answers -1.
std::vector<int32_t> PlayUntilRefused(int32_t id) {
  // Ends because each successful play occupies one more slot. It has a lasting effect: the
  // returned handles are all left playing, and later expectations build on that.
  std::vector<int32_t> out;
  for (int32_t h = EffMgrPlay(Placement(id)); h >= 0; h = EffMgrPlay(Placement(id))) out.push_back(h);
  return out;
}

// Both ends are included, and a last below first gives an empty list.
std::vector<int32_t> Span(int32_t first, int32_t last) {
  std::vector<int32_t> out;
  for (int32_t h = first; h <= last; ++h) out.push_back(h);
  return out;
}

std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The whole pool: effect 9 over sub-indices 0..2039, sub-index 7 filed a
// second time; effect 4 with a gap at 3; effect 2057, which shares its low
// eleven bits with 9; sub-indices no play reaches.
TEST_F(EffMgrTest, PlaysFindsAndReleasesAcrossTheWholePoolKeepTheirSlotsAndNames) {
  // The calls fill the pool exactly: 2040 + 3 + 1 + 1 + 1 + 1 + 1 = 2048. Slots are handed out in
  // ascending order, so 4/0 to 4/2 get 2040 to 2042, 4/4 gets 2043, the second 9/7 gets 2044,
  // 2057/0 gets 2045, 9/-1 gets 2046 and 4/5000 gets 2047.
  RegisterSlots(9, 0, 2039);
  RegisterSlots(4, 0, 2);
  RegisterSlots(4, 4, 4);
  RegisterSlots(9, 7, 7);
  RegisterSlots(2057, 0, 0);
  RegisterSlots(9, -1, -1);
  RegisterSlots(4, 5000, 5000);
  EffMgrRegisterInfo more;
  more.effect_id = 4;
  EXPECT_EQ(EffMgrRegisterSlot(more, 3), nullptr) << "the pool is full";

  struct Found {
    int32_t id;
    int32_t sub_index;
    int32_t handle;
  };
  // Besides plain hits, the table asks for one past the last sub-index (9/2040), the gap (4/3), a
  // negative and a very large sub-index, an id that agrees with another in its low bits (2057 =
  // 2048 + 9) and an id that was not registered.
  const Found found[] = {{9, 0, 0},     {9, 6, 6},       {9, 7, 2044},    {9, 8, 8},     {9, 2039, 2039},
                         {9, 2040, -1}, {9, -1, 2046},   {4, 0, 2040},    {4, 2, 2042},  {4, 3, -1},
                         {4, 4, 2043},  {4, 5000, 2047}, {2057, 0, 2045}, {2057, 1, -1}, {77, 0, -1}};
  for (const Found& f : found) {
    EXPECT_EQ(HandleOf(f.id, f.sub_index), f.handle) << f.id << "/" << f.sub_index;
  }
  // Sub-index 7 is left out because its second filing answers with 2044; everywhere else the
  // handle equals the sub-index.
  for (int32_t k = 0; k < 2040; ++k) {
    if (k != 7) {
      ASSERT_EQ(HandleOf(9, k), k) << k;
    }
  }

  // The lowest free sub-index plays; the later filing of 7 shadows the first.
  EXPECT_EQ(PlayUntilRefused(9), Join(Join(Span(0, 6), {2044}), Span(8, 2039)));
  // Sub-index 4 is filed and free, yet it is not reached: the search climbs from 0 and stops at
  // the first sub-index that is missing. The same rule keeps 5000 out of reach.
  EXPECT_EQ(PlayUntilRefused(4), Span(2040, 2042)) << "the gap at 3 ends the plays";
  EXPECT_EQ(PlayUntilRefused(2057), (std::vector<int32_t>{2045}));
  EXPECT_EQ(EffMgrPlay(Placement(77)), -1);

  // Stops in a scattered order free their sub-indices, lowest played first.
  for (int32_t h : {1500, 3, 2044, 900, 2039, 1}) EffMgrStop(h, 1, 0);
  // The order follows sub-indices, not handles: 2044 stands for sub-index 7 and so comes between 3
  // and 900.
  EXPECT_EQ(PlayUntilRefused(9), (std::vector<int32_t>{1, 3, 2044, 900, 1500, 2039}));

  // Released, the second filing of 7 leaves the first one in view.
  EffMgrReleaseSlot(EffMgrFindSlot(9, 7));
  EXPECT_EQ(HandleOf(9, 7), 7);
  // Slot 7 has not played so far because the second filing hid it, so it is free the moment it
  // comes into view.
  EXPECT_EQ(PlayUntilRefused(9), (std::vector<int32_t>{7}));

  // A released sub-index ends the search before any free one above it,
  // until it is filed again, in the slot released last.
  EffMgrStop(1800, 1, 0);
  EffMgrReleaseSlot(EffMgrFindSlot(9, 1000));
  EXPECT_EQ(HandleOf(9, 1000), -1);
  // Sub-index 1800 was just stopped and is free, but the search meets the hole at 1000 first and
  // gives up there.
  EXPECT_EQ(EffMgrPlay(Placement(9)), -1);
  RegisterSlots(9, 1000, 1000);
  EXPECT_EQ(HandleOf(9, 1000), 1000);
  RegisterSlots(4, 3, 3);
  // Released slots are reused last in, first out. Slot 2044 was released before slot 1000, so it
  // is handed out only after 9/1000 has taken 1000 back.
  EXPECT_EQ(HandleOf(4, 3), 2044);
  EXPECT_EQ(PlayUntilRefused(9), (std::vector<int32_t>{1000, 1800}));
  // Filling sub-index 3 closes the gap, so the search now gets through to sub-index 4, which is
  // slot 2043. Sub-indices 0 to 2 are still playing and are passed over.
  EXPECT_EQ(PlayUntilRefused(4), (std::vector<int32_t>{2044, 2043}));

  // Releasing the first filing of a name filed twice leaves the second.
  EffMgrReleaseSlot(EffMgrFindSlot(9, -1));
  // Taken before the second filing, because afterwards EffMgrFindSlot(4, 1) answers with the new
  // slot and the first could no longer be looked up by name.
  EffectInstanceSlot* first_filing = EffMgrFindSlot(4, 1);
  RegisterSlots(4, 1, 1);
  // The slot that 9/-1 has just given back is the one reused here.
  EXPECT_EQ(HandleOf(4, 1), 2046);
  EffMgrReleaseSlot(first_filing);
  EXPECT_EQ(HandleOf(4, 1), 2046);
  EXPECT_EQ(PlayUntilRefused(4), (std::vector<int32_t>{2046}));
  EffMgrReleaseSlot(EffMgrFindSlot(4, 1));
  EXPECT_EQ(HandleOf(4, 1), -1);
  // Sub-index 0 is still playing and 1 is no longer filed, so the search ends there although
  // higher sub-indices exist.
  EXPECT_EQ(EffMgrPlay(Placement(4)), -1);

  // An update ends every instance-less play; all play again from the lowest.
  EffMgrUpdate(kStep);
  EXPECT_EQ(PlayUntilRefused(9), Span(0, 2039));
  // Just one play, because the search for effect 4 now ends at the missing sub-index 1.
  EXPECT_EQ(PlayUntilRefused(4), (std::vector<int32_t>{2040}));

  // Released as a device reset releases it, a playing slot plays on but its
  // sub-index is no longer filed.
  EffMgrStop(1900, 1, 0);
  EffMgrReleaseSlotIfStopping(EffMgrFindSlot(9, 5));
  EXPECT_EQ(HandleOf(9, 5), -1);
  // Sub-index 1900 is free, but the hole left at 5 stops the search long before it.
  EXPECT_EQ(EffMgrPlay(Placement(9)), -1);

  // After a device reset a slot still playing is filed again playing.
  EffMgrReleaseResources();
  EXPECT_EQ(HandleOf(9, 0), -1);
  RegisterSlots(9, 0, 3);
  EXPECT_EQ(PlayUntilRefused(9), std::vector<int32_t>{}) << "its four slots still play";
  // The handle is looked up again rather than assumed, since after the reset a sub-index need not
  // sit in the slot it had before.
  EffMgrStop(HandleOf(9, 2), 1, 0);
  EXPECT_EQ(PlayUntilRefused(9), (std::vector<int32_t>{HandleOf(9, 2)}));

  // Everything released, registration hands the slots out from 0 again.
  EffMgrReleaseData();
  for (const Found& f : found) EXPECT_EQ(HandleOf(f.id, f.sub_index), -1);
  // The releases above left the free slots in scattered order; the handles 0 to 2 show that
  // EffMgrReleaseData restores the starting order as well as emptying the pool.
  RegisterSlots(4, 0, 2);
  EXPECT_EQ(PlayUntilRefused(4), Span(0, 2));
}

// ------------------------------------------------------------------- stops

TEST_F(EffMgrTest, AModeZeroStopRunsTheInstanceOutUntilTheRuntimeEndsIt) {
  struct Case {
    const char* what;
    bool before_first_update;
    uint32_t stopping_updates;
  };
  // The runtime sees the stop on each update from the stop up to the fourth. Stopped after update
  // 1 that is updates 2, 3 and 4, so three; stopped before update 1 it is four. In both cases the
  // fifth update ends the effect, so the stop does not shorten it.
  const Case cases[] = {{"stopped while playing", false, 3}, {"stopped before its restart", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(2), 1), 1);
    const int32_t h = EffMgrPlay(Placement(5));
    if (c.before_first_update) EffMgrStop(h, 0, 0);
    EffMgrUpdate(kStep);
    if (!c.before_first_update) EffMgrStop(h, 0, 0);
    const auto* point =
        static_cast<const qv::test::FxTestParticle*>(InstanceOf(h)->tree.root->root_nodes->entries[0].node);
    // Two seconds of effect: the fifth update ends it.
    for (int i = 0; i < 3; ++i) {
      EffMgrUpdate(kStep);
      EXPECT_FALSE(EffMgrIsFinished(h)) << "update " << i;
      // A stopping instance is still listed for drawing; it leaves the list only when it has
      // ended.
      EXPECT_EQ(EffMgrDrawCount(), 1);
    }
    EXPECT_EQ(point->emits_while_stopping, c.stopping_updates) << "the runtime saw the stop";
    EffMgrUpdate(kStep);
    EXPECT_TRUE(EffMgrIsFinished(h));
    EXPECT_EQ(EffMgrDrawCount(), 0);
    EffMgrReleaseData();
  }
}

TEST_F(EffMgrTest, OrdinaryStopsLeaveKindOnePlayingAndForcedOnesDoNot) {
  struct Case {
    uint8_t kind;
    int32_t mode;
    int32_t force;
    bool stopped;
  };
  // Kind 1 gives way only to a forced stop. The mode then decides how: 1 ends the instance at
  // once, 0 only marks it as stopping.
  const Case cases[] = {
      {0, 1, 0, true}, {0, 0, 0, true}, {1, 1, 0, false}, {1, 0, 0, false}, {1, 1, 1, true}, {1, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " mode " << c.mode << " force " << c.force);
    ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 1), 1);
    const int32_t h = EffMgrPlay(Placement(5, 0, 0, c.kind));
    EffMgrUpdate(kStep);
    EffMgrStop(h, c.mode, c.force);
    const bool at_once = EffMgrIsFinished(h);
    // Read through the slot even after a stop at once, which relies on the slot keeping its
    // instance when the play ends.
    const bool stopping = EffMgrSlotAt(h)->instance->stop != 0;
    EXPECT_EQ(at_once || stopping, c.stopped);
    EXPECT_EQ(at_once, c.stopped && c.mode == 1);
    EffMgrReleaseData();
  }
}

TEST_F(EffMgrTest, GroupAndDataStopsReachExactlyTheirInstances) {
  ASSERT_EQ(rig_.Register(1, "FX_EFF_1", PointEffect(0), 4), 4);
  ASSERT_EQ(rig_.Register(2, "FX_EFF_2", PointEffect(0), 2), 2);
  struct Play {
    int32_t id;
    int32_t group;
    uint8_t kind;
  };
  // The last play is the only one of kind 1. It shares group 9 with play 1 and effect 2 with play
  // 2, so each kind of stop has to deal with it.
  const Play plays[] = {{1, 5, 0}, {1, 9, 0}, {2, 5, 0}, {1, 0, 0}, {2, 9, 1}};
  struct Case {
    const char* what;
    void (*stop)();
    std::vector<bool> stopped;
  };
  // The flags line up with the plays by index. Group 9 covers plays 1 and 4: unforced only play 1
  // stops, forced both do.
  const Case cases[] = {
      {"group 5", [] { EffMgrStopGroup(5, 1, 0); }, {true, false, true, false, false}},
      {"group 9, unforced", [] { EffMgrStopGroup(9, 1, 0); }, {false, true, false, false, false}},
      {"group 9, forced", [] { EffMgrStopGroup(9, 1, 1); }, {false, true, false, false, true}},
      {"effect 2", [] { EffMgrStopByData(2, 1, 1); }, {false, false, true, false, true}},
      {"all, unforced", [] { EffMgrStopAll(1, 0); }, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> handles;
    for (const Play& p : plays) handles.push_back(EffMgrPlay(Placement(p.id, 0, p.group, p.kind)));
    EffMgrUpdate(kStep);
    c.stop();
    std::vector<bool> stopped;
    for (int32_t h : handles) stopped.push_back(EffMgrIsFinished(h));
    EXPECT_EQ(stopped, c.stopped);
    // The data is in use while either play of effect 2 still runs. Stopping group 5 ends play 2
    // but leaves play 4, so it stays in use; only the stop by data ends both.
    EXPECT_EQ(EffMgrIsDataInUse(2), !(c.stopped[2] && c.stopped[4]));
    // Forced, because play 4 ignores ordinary stops. Effect 2 has just two instances, so one left
    // running would make a play in the next case fail.
    EffMgrStopAll(1, 1);
    EffMgrUpdate(kStep);
  }
}

// --------------------------------------------------------------- placement

TEST_F(EffMgrTest, AnOwnMatrixPlacesForOneUpdateOrUntilTheNextPlay) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 1), 1);
  const std::vector<float> placed = {1.0f, 2.0f, 3.0f};
  const std::vector<float> by_matrix = {10.0f, 20.0f, 30.0f};
  struct Case {
    int32_t one_shot;
    std::vector<std::vector<float>> updates;
  };
  // With one_shot set, the matrix serves the next update only and the placement then takes over
  // again. Without it, the matrix holds for as long as this play lasts.
  const Case cases[] = {
      {1, {by_matrix, placed, placed}},
      {0, {by_matrix, by_matrix, by_matrix}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.one_shot);
    EffectPlacement p = Placement(5);
    p.position[0] = 1.0f;
    p.position[1] = 2.0f;
    p.position[2] = 3.0f;
    const int32_t h = EffMgrPlay(p);
    EffMgrUpdate(kStep);
    EXPECT_EQ(Where(h), placed);
    EffMgrSetMatrix(h, Translation(10.0f, 20.0f, 30.0f), c.one_shot);
    EXPECT_TRUE(EffMgrHasMatrix(h));
    for (const std::vector<float>& expected : c.updates) {
      EffMgrUpdate(kStep);
      EXPECT_EQ(Where(h), expected);
    }
    EXPECT_EQ(EffMgrHasMatrix(h), c.one_shot == 0);
    // A replay starts from the placement again.
    EffMgrStop(h, 1, 0);
    ASSERT_EQ(EffMgrPlay(p), h);
    EXPECT_FALSE(EffMgrHasMatrix(h));
    EffMgrUpdate(kStep);
    EXPECT_EQ(Where(h), placed);
    // The effect has a single instance, so it must be free before the next case can play it.
    EffMgrStop(h, 1, 0);
  }
}

TEST_F(EffMgrTest, AReplayClearsPauseHideAndTheOwnMatrix) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 1), 1);
  const int32_t h = EffMgrPlay(Placement(5));
  EffMgrUpdate(kStep);
  EffMgrPauseAll();
  EffMgrHide(h);
  EffMgrSetMatrix(h, Translation(1.0f, 1.0f, 1.0f), 0);
  EffMgrSetSpeed(h, 3.0f);
  // The comparison is exact, so it also shows that changing the speed sets no flag of its own.
  EXPECT_EQ(EffMgrSlotAt(h)->flags, kEffSlotPaused | kEffSlotHidden | kEffSlotOwnMatrix);
  EffMgrStop(h, 1, 0);
  EffectPlacement p = Placement(5);
  p.speed = 2.0f;
  ASSERT_EQ(EffMgrPlay(p), h);
  EXPECT_EQ(EffMgrSlotAt(h)->flags, 0u);
  EXPECT_EQ(EffMgrSlotAt(h)->speed, 2.0f);
  // Played again before any update: the tree starts over at that update.
  EffMgrUpdate(kStep);
  // Half a second at speed 2 is one second of effect time, which the tree counts as 10000. Time
  // from the first play would have made it larger.
  EXPECT_EQ(InstanceOf(h)->tree.root->elapsed, 10000) << "one update at speed 2";
  EffMgrSetSpeed(h, 3.0f);
  EffMgrResetSpeed(h);
  // A reset goes back to the speed of the placement, here 2, and not to a fixed 1.
  EXPECT_EQ(EffMgrSlotAt(h)->speed, 2.0f);
}

TEST_F(EffMgrTest, TheUserCallbackSeesEveryActiveInstanceBeforeItsUpdate) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 2), 2);
  // The callback is a plain function pointer, so the lambda can't capture and writes to static
  // vectors instead. They outlive the test body and are therefore cleared before use.
  static std::vector<int32_t> seen;
  static std::vector<std::string> attachments;
  seen.clear();
  attachments.clear();
  EffMgrSetUserCallback([](int32_t handle, EffectPlacement* p) {
    seen.push_back(handle);
    // The length is passed along because an attachment is raw bytes with a count, not a terminated
    // string.
    attachments.emplace_back(static_cast<const char*>(p->attachment), p->attachment_length);
    p->position[0] = 7.0f;  // what the controller does: place it now
  });
  char first[] = "bone 3";
  EffectPlacement p = Placement(5);
  p.attachment = first;
  p.attachment_length = 6;
  const int32_t a = EffMgrPlay(p);
  p.attachment = nullptr;
  p.attachment_length = 0;
  const int32_t b = EffMgrPlay(p);
  std::strcpy(first, "gone!!");  // the slot holds its own copy
  EffMgrUpdate(kStep);
  EXPECT_EQ(seen, (std::vector<int32_t>{b, a})) << "newest first";
  EXPECT_EQ(attachments, (std::vector<std::string>{"", "bone 3"}));
  // The callback wrote this position during the same update, so the change takes effect at once
  // and not one frame late.
  EXPECT_EQ(Where(a)[0], 7.0f);
  EffMgrSetUserCallback(nullptr);
}

// ----------------------------------------------------------------- drawing

TEST_F(EffMgrTest, PausedInstancesStandStillAndDrawHiddenOnesMoveAndDoNot) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 3), 3);
  const int32_t paused = EffMgrPlay(Placement(5));
  // Pausing all reaches only what is playing now; the two instances played afterwards are not
  // paused.
  EffMgrPauseAll();
  const int32_t plain = EffMgrPlay(Placement(5));
  const int32_t hidden = EffMgrPlay(Placement(5));
  EffMgrHide(hidden);
  EffMgrSetSpeed(plain, 2.0f);
  EffRecorded().steps.clear();
  EffMgrUpdate(kStep);
  EffMgrUpdate(kStep);
  // The first update runs the pre-roll; from the second on a paused
  // instance is stepped by 0.
  EXPECT_EQ(StepsOf(paused), (std::vector<float>{0.0f, 0.0f}));
  // The speed scales the step: 0.5 x 2 = 1.0 on each update.
  EXPECT_EQ(StepsOf(plain), (std::vector<float>{1.0f, 1.0f}));
  // Hiding affects drawing alone. The effect keeps advancing, so when shown again it is where it
  // would have been.
  EXPECT_EQ(StepsOf(hidden), (std::vector<float>{kStep, kStep}));
  DrawBothPasses();
  EXPECT_EQ(Drawn().size(), 2u);
  for (int32_t h : {paused, plain}) {
    EXPECT_NE(std::find(Drawn().begin(), Drawn().end(), InstanceOf(h)), Drawn().end()) << h;
  }
  EffMgrResumeAll();
  EffMgrShowAll();
  EffMgrUpdate(kStep);
  DrawBothPasses();
  EXPECT_EQ(Drawn().size(), 3u);
  EXPECT_EQ(StepsOf(paused).back(), kStep);
}

TEST_F(EffMgrTest, TypeOneHidesReachOnlyKindOne) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 2), 2);
  const int32_t ordinary = EffMgrPlay(Placement(5));
  const int32_t lasting = EffMgrPlay(Placement(5, 0, 0, 1));
  EffMgrHideTypeOne();
  EXPECT_EQ(EffMgrSlotAt(ordinary)->flags & kEffSlotHidden, 0u);
  EXPECT_NE(EffMgrSlotAt(lasting)->flags & kEffSlotHidden, 0u);
  // Hides both kinds, so that the next call can show that it uncovers kind 1 and leaves the
  // ordinary instance hidden.
  EffMgrHideAll();
  EffMgrShowTypeOne();
  EXPECT_NE(EffMgrSlotAt(ordinary)->flags & kEffSlotHidden, 0u);
  EXPECT_EQ(EffMgrSlotAt(lasting)->flags & kEffSlotHidden, 0u);
  EffMgrShow(ordinary);
  EXPECT_EQ(EffMgrSlotAt(ordinary)->flags & kEffSlotHidden, 0u);
}

TEST_F(EffMgrTest, TheDrawListIsInSortKeyOrderWithEachPassDrawingItsOwn) {
  ASSERT_EQ(rig_.Register(1, "FX_EFF_1", PointEffect(0), 4), 4);
  // The last argument assigns effect 2 to the second pass; effect 1 is left in the main one.
  ASSERT_EQ(rig_.Register(2, "FX_EFF_2", PointEffect(0), 1, 1), 1);
  struct Play {
    int32_t id;
    uint32_t key;
    float red;
  };
  // Played out of key order on purpose. Effect 2 has the lowest key, so it heads the shared list
  // and the main pass has to skip its first entry.
  const Play plays[] = {{1, 30, 0.3f}, {1, 10, 0.1f}, {2, 5, 0.05f}, {1, 20, 0.2f}, {1, 40, 0.4f}};
  std::vector<int32_t> handles;
  for (const Play& p : plays) {
    EffectPlacement placement = Placement(p.id, p.key);
    placement.colour[0] = p.red;
    handles.push_back(EffMgrPlay(placement));
  }
  EffMgrUpdate(kStep);
  std::vector<uint32_t> keys;
  for (int32_t i = 0; i < EffMgrDrawCount(); ++i) keys.push_back(EffMgrDrawEntryAt(i)->sort_key);
  EXPECT_EQ(keys, (std::vector<uint32_t>{5, 10, 20, 30, 40}));

  EffRecorded().draws.clear();
  EffMgrDrawPassMain();
  // Keys 10, 20, 30 and 40 belong to plays 1, 3, 0 and 4.
  EXPECT_EQ(Drawn(), (std::vector<const FxInstance*>{InstanceOf(handles[1]), InstanceOf(handles[3]),
                                                     InstanceOf(handles[0]), InstanceOf(handles[4])}));
  // Checks that the colour travels with its own instance through the sorting: red is the key
  // divided by 100.
  std::vector<float> reds;
  for (const qv::test::EffDrawNote& n : EffRecorded().draws) reds.push_back(n.colour[0]);
  EXPECT_EQ(reds, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EffRecorded().draws.clear();
  EffMgrDrawPassSecond();
  EXPECT_EQ(Drawn(), (std::vector<const FxInstance*>{InstanceOf(handles[2])}));

  EffRecorded().draws.clear();
  EffMgrDrawOne(EffMgrSlotAt(handles[4]));
  EffMgrHide(handles[0]);
  EffMgrDrawOne(EffMgrSlotAt(handles[0]));  // hidden after the update: still drawn
  EffMgrUpdate(kStep);
  // The update has rebuilt the list without the hidden instance, so this call adds nothing and two
  // draws remain in total.
  EffMgrDrawOne(EffMgrSlotAt(handles[0]));
  EXPECT_EQ(Drawn(), (std::vector<const FxInstance*>{InstanceOf(handles[4]), InstanceOf(handles[0])}));
}

TEST_F(EffMgrTest, ADrawAfterAReleaseDrawsNothingReleased) {
  // Effect 2 is registered while a second pack arena is current.
  alignas(16) static uint8_t pack[0x40000];
  ASSERT_EQ(rig_.Register(1, "FX_EFF_1", PointEffect(0), 2), 2);
  EffMgrDropArena(2);
  ASSERT_TRUE(EffMgrAddArena(2, 0, pack, sizeof(pack), 256));
  EffMgrSelectArena(2, 1);
  ASSERT_EQ(rig_.Register(2, "FX_EFF_2", PointEffect(0), 1), 1);
  // Back to the first arena before anything plays. Effect 2 keeps the memory it took from arena 2
  // at registration.
  EffMgrSelectArena(1, 0);
  const int32_t kept = EffMgrPlay(Placement(1));
  EffMgrPlay(Placement(1));
  EffMgrPlay(Placement(2));
  EffMgrUpdate(kStep);
  ASSERT_EQ(EffMgrDrawCount(), 3);

  // Released after the update that built the draw list. No update follows in this test, so the
  // passes themselves must cope with a list that once held three instances.
  EffMgrReleaseSlot(EffMgrFindSlot(1, 1));
  DrawBothPasses();
  EXPECT_EQ(Drawn().size(), 2u);
  EffMgrReleaseArenaData(2);
  EXPECT_EQ(EffMgrFindSlot(2, 0), nullptr);
  DrawBothPasses();
  EXPECT_EQ(Drawn(), (std::vector<const FxInstance*>{InstanceOf(kept)}));
  // Releasing the data of an arena must return the blocks of its instances, otherwise the arena
  // would leak a little with each pack loaded and dropped.
  EXPECT_EQ(EffMgrArenaAt(2)->CountUsedBlocks(), 0) << "the instance's memory went back to its arena";
  EffMgrReleaseData();
  DrawBothPasses();
  EXPECT_TRUE(Drawn().empty());
  EffMgrDropArena(2);
}

// ------------------------------------------------------------------ values

TEST_F(EffMgrTest, AnAttachmentOfAtMost64BytesTravelsWithTheInstance) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 4), 4);
  // Values 1 to 65 contain no zero, so a copied byte can be told apart from cleared padding.
  std::vector<uint8_t> bytes(65);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    int32_t length;
    bool kept;
  };
  // The edges are 64, the largest size kept, and 65, the first one dropped. Too long or negative
  // does not refuse the play: the instance still starts, but without an attachment. Length 0 keeps
  // a pointer and copies nothing.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{64, true}, Case{65, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.length);
    EffectPlacement p = Placement(5);
    p.attachment = bytes.data();
    p.attachment_length = c.length;
    const int32_t h = EffMgrPlay(p);
    ASSERT_GE(h, 0);
    const EffectInstanceSlot* s = EffMgrSlotAt(h);
    EXPECT_EQ(s->placement.attachment, c.kept ? s->attachment_block : nullptr);
    EXPECT_EQ(s->placement.attachment_length, c.kept ? c.length : 0);
    const std::size_t copied = c.kept ? static_cast<std::size_t>(c.length) : 0;
    EXPECT_EQ(std::memcmp(s->attachment_block, bytes.data(), copied), 0);
    // Each case replays the slot the previous one used. After the 64-byte case has filled the
    // block, the 65-byte case must find it all zero, so a play has to clear old bytes as well as
    // copy new ones.
    for (std::size_t i = copied; i < sizeof(s->attachment_block); ++i) EXPECT_EQ(s->attachment_block[i], 0);
    EffMgrStop(h, 1, 0);
  }
}

TEST_F(EffMgrTest, ThePassesUploadTheirSceneValues) {
  // Each matrix has its own numbers, so a mix-up of view and projection, or of the two passes,
  // would show.
  const Matrix44 view = Translation(1.0f, 2.0f, 3.0f);
  const Matrix44 projection = Translation(4.0f, 5.0f, 6.0f);
  const Matrix44 screen = Translation(7.0f, 8.0f, 9.0f);
  EffMgrSetViewMain(view, projection, 0.5f, 500.0f, 3.14159265f / 4.0f);
  EffMgrSetViewSecond(screen, screen, 1.0f, 10000.0f, 1.0f);
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  const float light[3] = {0.7f, 0.8f, 0.9f};
  const float fog[8] = {1, 2, 3, 4, 5, 6, 0.25f, 0.75f};
  EffMgrSetAmbientColor(ambient);
  EffMgrSetLightColor(light);
  EffMgrSetFog(fog);
  struct Case {
    float direction[3];
    float uploaded[3];
  };
  // A zero vector can't be normalised and is uploaded as the x axis. {0, 3, 4} has length 5 and
  // becomes {0, 0.6, 0.8}.
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {{0.0f, 3.0f, 4.0f}, {0.0f, 0.6f, 0.8f}},
      {{1e-7f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    EffMgrSetLightDir(c.direction);
    // Setting a value only stores it in the manager; the scene parameters change when a pass runs,
    // so each case has to draw before it looks.
    EffMgrDrawPassMain();
    const FxSceneParams* s = FxGetContext();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s->light_direction[i], c.uploaded[i], 1e-6f);
  }
  const FxSceneParams* s = FxGetContext();
  // fov x 180 / 3.14, not pi.
  EXPECT_NEAR(s->field_of_view, 45.0228f, 1e-4f);
  EXPECT_EQ(s->near_plane, 0.5f);
  EXPECT_EQ(s->far_plane, 500.0f);
  EXPECT_EQ(std::memcmp(&s->view, &view, sizeof(view)), 0);
  EXPECT_EQ(std::memcmp(&s->projection, &projection, sizeof(projection)), 0);
  EXPECT_EQ(std::vector<float>(s->ambient_colour, s->ambient_colour + 3),
            (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(std::vector<float>(s->light_colour, s->light_colour + 3), (std::vector<float>{0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(std::vector<float>(s->fog_colour, s->fog_colour + 3), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  // The last two of the eight fog values arrive unchanged as start and end.
  EXPECT_EQ(s->fog_start, 0.25f);
  EXPECT_EQ(s->fog_end, 0.75f);
  // Both passes write to the same scene parameters, so the main pass's values had to be checked
  // before this call replaces them.
  EffMgrDrawPassSecond();
  EXPECT_EQ(std::memcmp(&FxGetContext()->view, &screen, sizeof(screen)), 0);
  EXPECT_NEAR(FxGetContext()->field_of_view, 180.0f / 3.14f, 1e-4f);
  EXPECT_EQ(FxGetContext()->far_plane, 10000.0f);
}

TEST_F(EffMgrTest, StartingSetsTheSceneDefaults) {
  // Read before any pass has run. A pass overwrites several of these values with the manager's
  // own, as the end of this test shows for the light direction.
  const FxSceneParams* s = FxGetContext();
  EXPECT_EQ(s->viewport_width, 960);
  EXPECT_EQ(s->viewport_height, 544);
  EXPECT_EQ(s->near_plane, 0.1f);
  EXPECT_EQ(s->far_plane, 100.0f);
  EXPECT_EQ(s->field_of_view, 45.0f);
  EXPECT_EQ(std::vector<float>(s->light_direction, s->light_direction + 3),
            (std::vector<float>{1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(std::vector<float>(s->light_colour, s->light_colour + 3), (std::vector<float>{0.6f, 0.6f, 0.2f}));
  EXPECT_EQ(std::vector<float>(s->ambient_colour, s->ambient_colour + 3),
            (std::vector<float>{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(s->fog_start, 0.0f);
  EXPECT_EQ(s->fog_end, 1.0f);
  EXPECT_EQ(s->scene_texture, rig_.DefaultTexture(0));
  EXPECT_EQ(s->soft_edge_texture, rig_.DefaultTexture(1));
  // The manager's own light default reaches the first pass, normalised.
  EffMgrDrawPassMain();
  // The square root of 2.04 is about 1.428, so x comes out near -0.700 and z near 0.140.
  const float length = std::sqrt(1.0f + 1.0f + 0.04f);
  EXPECT_NEAR(FxGetContext()->light_direction[0], -1.0f / length, 1e-6f);
  EXPECT_NEAR(FxGetContext()->light_direction[2], 0.2f / length, 1e-6f);
  EXPECT_EQ(FxGetContext()->fog_end, 1.0f);
}

TEST_F(EffMgrTest, HandlesOutside0To2047ChangeNothing) {
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0), 1), 1);
  const int32_t h = EffMgrPlay(Placement(5));
  // The live slot has to be 0 for the list below to bite: cut to eleven bits, both 2048 and -2048
  // become 0, so masking in place of a range check would hit this very effect.
  ASSERT_EQ(h, 0);
  // -1 matters most in practice, since it is what a refused play returns and callers may pass it
  // straight on.
  for (int32_t bad : {2048, 2049, 100000, -1, -2048}) {
    SCOPED_TRACE(bad);
    EffMgrStop(bad, 1, 1);
    EffMgrHide(bad);
    EffMgrShow(bad);
    EffMgrSetSpeed(bad, 9.0f);
    EffMgrResetSpeed(bad);
    EffMgrSetMatrix(bad, Translation(1, 2, 3), 0);
    EXPECT_FALSE(EffMgrHasMatrix(bad));
    // An invalid handle counts as finished, so a caller waiting for the end of a play that was
    // refused does not wait forever.
    EXPECT_TRUE(EffMgrIsFinished(bad));
    EXPECT_EQ(EffMgrGetData(bad), -1);
    EXPECT_EQ(EffMgrSlotAt(bad), nullptr);
  }
  const EffectInstanceSlot* s = EffMgrSlotAt(h);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(s->speed, 1.0f);
  EXPECT_FALSE(EffMgrIsFinished(h));
  EXPECT_EQ(EffMgrGetData(h), 5);
  EXPECT_EQ(EffMgrGetData(1), -1) << "a free slot";
  EXPECT_TRUE(EffMgrIsFinished(1));
}

// ------------------------------------------------------------- registries

TEST_F(EffMgrTest, RegistriesRefuseDuplicatesLongNamesAndOverflowQuietly) {
  static uint8_t data[16];
  struct Case {
    const char* what;
    bool (*add)(const char*, uint32_t, void*);
    int32_t capacity;
  };
  const Case cases[] = {{"effects", &EffMgrAddNamedEffect, 1024}, {"models", &EffMgrAddModel, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.add("spark", sizeof(data), data));
    EXPECT_FALSE(c.add("spark", sizeof(data), data));
    // 31 characters is the longest name accepted; at 32 it is refused rather than cut, so two long
    // names can't end up as the same entry.
    EXPECT_TRUE(c.add(std::string(31, 'n').c_str(), 1, data));
    EXPECT_FALSE(c.add(std::string(32, 'n').c_str(), 1, data));
    EXPECT_FALSE(c.add(nullptr, 1, data));
    // Starts at 2 because "spark" and the 31-character name already hold two entries. For the
    // effects that adds e2 to e1023 and brings the total to 1024.
    for (int32_t i = 2; i < c.capacity; ++i) ASSERT_TRUE(c.add(("e" + std::to_string(i)).c_str(), 1, data));
    EXPECT_FALSE(c.add("one too many", 1, data));
  }
  FxHookResource r;
  r.name = "spark";
  EffHostFindEffect(&r);
  // The same address comes back: the registry files the pointer and makes no copy, so the data
  // must outlive its entry.
  EXPECT_EQ(r.data, data);
  EXPECT_EQ(r.size, sizeof(data));
  EffMgrRemoveNamedEffect("spark");
  // A miss overwrites the request with null and 0, so the answer of the earlier lookup can't
  // linger in a reused struct.
  EffHostFindEffect(&r);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.size, 0u);
  EXPECT_TRUE(EffMgrAddNamedEffect("one too many", 1, data)) << "removing made room";
  EffMgrClearNamedEffects();
  EffMgrClearModels();
  r.name = "e5";
  EffHostFindModel(&r);
  EXPECT_EQ(r.data, nullptr);
  // The name "e5" was taken before the clear and would have been refused as a duplicate.
  EXPECT_TRUE(EffMgrAddModel("e5", 1, data));
}

TEST_F(EffMgrTest, TexturesAreFoundThroughTheirRecordsAndBindingRedirectsThem) {
  // Only the addresses of these three count; the test compares texture pointers and does not read
  // through them.
  int own = 0;
  int other = 0;
  int left = 0;
  ASSERT_TRUE(EffMgrAddTexture("spark", &own));
  EXPECT_FALSE(EffMgrAddTexture("spark", &other));
  EXPECT_FALSE(EffMgrAddTexture(std::string(32, 't').c_str(), &own));
  EXPECT_FALSE(EffMgrBindTexture(std::string(32, 't').c_str(), &own));

  FxHookTexture unknown;
  unknown.name = "smoke";
  unknown.texture = &left;
  EffHostFindTexture(&unknown);
  // Unlike a missed effect or model lookup, a missed texture lookup leaves the caller's pointer as
  // it was.
  EXPECT_EQ(unknown.texture, &left);
  EXPECT_EQ(unknown.host_handle, nullptr);

  // An effect loaded with the texture, then bound: its draws ask the
  // override hook with the record as host handle.
  ASSERT_EQ(rig_.Register(5, "FX_EFF_5", PointEffect(0, {"spark"}), 1), 1);
  FxTextureRef* ref = FxFindTexture(FxContext()->renderer, FxNameHash("spark", 1));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(static_cast<void*>(ref->texture), &own);
  // Asks the override hook with the texture the runtime found and the record it keeps in
  // header.extra. Calling it again after each change shows that a binding takes effect without
  // loading the effect again.
  auto replacement = [&] {
    FxHookTextureOverride o;
    o.texture = ref->texture;
    o.host_handle = ref->header.extra;
    FxContext()->hooks.override_acquire(&o);
    return o.replacement;
  };
  EXPECT_EQ(replacement(), &own);
  EXPECT_TRUE(EffMgrBindTexture("spark", &other));
  // Binding only redirects a texture already on record; it does not create one for an unknown
  // name.
  EXPECT_FALSE(EffMgrBindTexture("smoke", &other));
  EXPECT_EQ(replacement(), &other);
  EffMgrUnbindTexture("spark");
  EXPECT_EQ(replacement(), &own);
  EffMgrBindTexture("spark", nullptr);
  EXPECT_EQ(replacement(), nullptr) << "a null binding keeps what the runtime found";

  EXPECT_TRUE(EffMgrRemoveTexture("spark"));
  EXPECT_FALSE(EffMgrRemoveTexture("spark"));
  // Filling all 1024 records works only because removing "spark" gave its record back.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(EffMgrAddTexture(("t" + std::to_string(i)).c_str(), &own));
  EXPECT_FALSE(EffMgrAddTexture("t1024", &own)) << "every record taken";
  EffMgrClearTextures();
  EXPECT_TRUE(EffMgrAddTexture("t1024", &own));
}

// ------------------------------------------------------------------- hooks

TEST_F(EffMgrTest, TheMemoryHookRoundsToTheAlignmentInTheCurrentArena) {
  struct Case {
    uint32_t size;
    uint32_t alignment;
    std::size_t used;
  };
  // Sizes are rounded up to a multiple of the alignment: 20 at 64 takes 64, and 20 at 16 takes 32.
  // An alignment of 0 counts as 16. 4096 fills the arena exactly, while 4097 rounds up to 4112,
  // does not fit, and gets no block.
  const Case cases[] = {{20, 64, 64},    {20, 16, 32},     {1, 0, 16},
                        {100, 128, 128}, {4096, 16, 4096}, {4097, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.alignment);
    // A fresh 4 KB arena on a 64-byte boundary, its descriptors inside.
    alignas(128) static uint8_t block[64 * 16 + 4096];
    // The arena is dropped and built again for each case, so the used bytes come from this one
    // allocation.
    EffMgrDropArena(3);
    ASSERT_TRUE(EffMgrAddArena(3, 0, block, sizeof(block), 64));
    EffMgrSelectArena(3, 0);
    FxHookMemory r;
    r.size = c.size;
    r.alignment = c.alignment;
    EffHostAlloc(&r);
    EXPECT_EQ(r.block != nullptr, c.used != 0);
    EXPECT_EQ(EffMgrArenaAt(3)->UsedBytes(), c.used);
    FxHookMemoryRelease back;
    back.block = r.block;
    // In the last case the block is null; freeing it must be harmless and leave the count at 0.
    EffHostFree(&back);
    EXPECT_EQ(EffMgrArenaAt(3)->UsedBytes(), 0u);
  }
  EffMgrDropArena(3);
  // Arena 3 is gone, so the current arena is set back to one that exists.
  EffMgrSelectArena(1, 0);
}

TEST_F(EffMgrTest, TheShaderArchiveIsTheBuiltInOne) {
  FxHookArchive r;
  EffHostGetShaderArchive(&r);
  uint32_t size = 0;
  const uint8_t* built_in = FxBuiltInShaderArchive(&size);
  EXPECT_EQ(r.archive, built_in);
  EXPECT_EQ(r.size, size);
  // The runtime's own check accepts the archive, and the line after it shows that the running
  // context uses this same archive.
  EXPECT_TRUE(FxCheckShaderArchive(r.archive, r.size));
  EXPECT_EQ(FxContext()->archive, r.archive);
}

// ---------------------------------------------------------------- start-up

TEST(EffMgrStartTest, TheTablesFitThe3MbBlockAndASmallerOneLeavesNoManager) {
  struct Case {
    std::size_t bytes;
    bool started;
  };
  // 0x300000 bytes are 3 MB and 0x2c0000 are 2.75 MB, so the tables need more than the smaller
  // block offers. The last case passes no block at all.
  for (const Case c : {Case{0x300000, true}, Case{0x2c0000, false}, Case{0, false}}) {
    SCOPED_TRACE(c.bytes);
    // The rig only supplies the start-up values here. Start() is not called, because the test
    // changes the arena before it calls EffMgrInit itself.
    EffMgrRig rig;
    EffMgrInitInfo info = rig.Info();
    info.arena.size = c.bytes;
    if (c.bytes == 0) info.arena.block = nullptr;
    EXPECT_EQ(EffMgrInit(info), c.started);
    EXPECT_EQ(EffMgrIsReady(), c.started);
    if (c.started) {
      EXPECT_GT(EffMgrArenaAt(0)->FreeBytes(), 0u);
      continue;
    }
    // Nothing answers as if half-built tables were there.
    static uint8_t data[8];
    EXPECT_FALSE(EffMgrAddNamedEffect("a", 8, data));
    EXPECT_FALSE(EffMgrAddTexture("a", data));
    EffMgrRegisterInfo r;
    r.effect_id = 1;
    r.effect_name = "a";
    r.count = 1;
    EXPECT_EQ(EffMgrRegisterData(r), 0);
    EXPECT_EQ(EffMgrPlay(Placement(1)), -1);
    EXPECT_TRUE(EffMgrIsFinished(0));
    EXPECT_EQ(EffMgrGetData(0), -1);
    EXPECT_EQ(EffMgrFindSlot(1, 0), nullptr);
    // These calls return nothing to check. They must simply come back without touching tables that
    // were never set up.
    EffMgrStopAll(1, 1);
    EffMgrHideAll();
    EffMgrUpdate(kStep);
    EffMgrDrawPassMain();
    EffMgrReleaseData();
    EXPECT_EQ(EffMgrDrawCount(), 0);
  }
}

TEST(EffMgrStartTest, AFailedRuntimeStartLeavesNoManager) {
  EffMgrRig rig;
  EffMgrInitInfo info = rig.Info();
  // The arena keeps its full size, so the failure comes from the runtime and not from the tables;
  // the manager must still report that it is not ready.
  info.device = nullptr;
  EXPECT_FALSE(EffMgrInit(info));
  EXPECT_FALSE(EffMgrIsReady());
  EXPECT_EQ(EffMgrPlay(Placement(1)), -1);
}

TEST(EffMgrHeapTest, PlayingUpdatingAndDrawingNeverReachTheProcessHeap) {
  EffMgrRig rig(qv::test::EffPointKind::kQuiet);
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Register(1, "FX_EFF_1", PointEffect(0), 64), 64);
  // Declared after the start and the registration, since those may allocate; only the frames below
  // have to do without the heap.
  HeapCounter heap;
  for (int frame = 0; frame < 10; ++frame) {
    // Each frame asks for 8 plays and stops one, a net gain of 7. By the ninth frame all 64
    // instances are busy, so in the tenth one play succeeds and seven are refused, which covers
    // the refusal path too. Descending sort keys give the draw list something to sort.
    for (int i = 0; i < 8; ++i) EffMgrPlay(Placement(1, static_cast<uint32_t>(64 - i)));
    EffMgrUpdate(kStep);
    EffMgrFlipFrame();
    EffMgrDrawPassMain();
    EffMgrDrawPassSecond();
    EffMgrStop(frame, 1, 0);
  }
  EXPECT_EQ(heap.Allocations(), 0u);
  // Guards against an empty success: no allocations would prove little if nothing had been
  // playing.
  EXPECT_GT(EffMgrDrawCount(), 0);
}

}  // namespace
