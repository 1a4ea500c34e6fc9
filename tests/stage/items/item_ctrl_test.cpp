// The items on a field from the field package writer (level ground at 0
// with a ledge of 500 west of x -500 and a wall at x 500 facing -x; no
// ground beyond x 1000), with a lead character the test places (as tall as
// an item) and a
// recording stand-in of the display.
#include "stage/items/item_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/character/character.h"
#include "chara/playable/playable_character.h"
#include "effect/fx3_ctrl.h"
#include "graphics/device/device.h"
#include "graphics/shader/game_shader.h"
#include "platform/gfx/null_device.h"
#include "sound/stage_sound.h"
#include "stage/collision_fixture.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/field_fixture.h"
#include "stage/stage_hooks.h"
#include "support/alloc_counter.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "system/frame_time.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::AddWallFacingMinusX;
using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;
using qv::test::TouchChunkPlan;

// Items are spawned into a pool on a small built field and stepped one time unit per update, then
// their state, position and the event counts are checked. The lead, found through a hook and a
// global pointer, decides what is taken: it starts far away and tests move it within reach. Taking
// an item raises its kind's count in the event controller, and a key also sends a message through
// a stage hook. A derived fixture adds the effect controller to check effects and sounds. The pool
// is built last, since it is given pointers to the field and the events.
constexpr float kLedge = 500.0f;

// The party hook captures nothing and returns this pointer, so a test can swap the lead by
// assigning it. It must not outlive the character it points to.
CCharacter* g_lead = nullptr;
std::vector<int> g_messages;

FieldPackagePlan ItemField() {
  TouchChunkPlan wall;
  wall.origin_x = wall.origin_z = -1000.0f;
  // Twenty cells across the 2000 units from -1000 to 1000 make each cell 100 wide, the same layout
  // as the ground grid below.
  wall.columns = wall.rows = 20;
  AddWallFacingMinusX(&wall.polygons, 500, -1000, 1000, -100, 2000);
  GroundGridPlan grid;
  grid.min_x = grid.min_z = -1000.0f;
  GroundLayerPlan layer{-1000, -1000, 20, 20, {}, {}};
  layer.heights.assign(400, 0);
  for (int row = 0; row < 20; ++row) {
    // Heights are stored row by row, 20 to a row. Columns 0 to 4 cover x -1000 to -500, which puts
    // the ledge's edge at -500.
    for (int column = 0; column < 5; ++column)
      layer.heights[row * 20 + column] = static_cast<uint16_t>(kLedge);
  }
  layer.attributes.assign(400, 1);
  grid.layers = {layer};
  FieldPackagePlan plan;
  FieldModelPlan model;
  model.name = "yard";
  plan.models = {model};
  // The chunk and grid names are the model's name with a suffix, so renaming the model means
  // renaming both.
  plan.chunks = {{"yard_W", wall}};
  plan.grids = {{"yard_I", grid}};
  return plan;
}

class ItemCtrlTest : public ::testing::Test {
 protected:
  // The arena and the graphics adapter come before SystemInit, and the field before the pool that
  // is built on it. The hooks are in place before any item is updated.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(64, 36);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    rig_.SetUp();
    rig_.Build(ItemField());
    lead_ = std::make_unique<CCharacter>();
    // As tall as an item: the lead's point and a resting item's are level.
    lead_->SetHeight(160.0f);
    g_lead = lead_.get();
    // Far from the spawn points near the origin, so items there are left alone until a test moves
    // the lead.
    PlaceLead({3000.0f, 0.0f, 3000.0f, 0.0f});
    // Static, because the hooks are handed over by address and must still exist after SetUp
    // returns.
    static constexpr EventPartyHooks kParty{.lead = [] { return g_lead; }};
    SetEventPartyHooks(&kParty);
    StageHooks hooks;
    hooks.show_message = [](int n) { g_messages.push_back(n); };
    SetStageHooks(hooks);
    g_messages.clear();
    events_.Init();
    items_.Init();
    items_.Build(ItemBuildRecord{&rig_.field, &events_, nullptr});
    ASSERT_NE(items_.GetItem(0), nullptr);
  }
  // Undoes SetUp from the top down: items and events go while the field and arena still exist, and
  // the hooks are withdrawn before the lead is destroyed.
  void TearDown() override {
    items_.Release();
    events_.Release();
    SetStageHooks(StageHooks{});
    SetEventPartyHooks(nullptr);
    g_lead = nullptr;
    lead_.reset();
    rig_.TearDown();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  void PlaceLead(Float4 at) { lead_->SetPosition(at); }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) items_.Update(1.0f);
  }
  // Frames until the item leaves the state (at most `limit`).
  int RunWhile(const CItemBase* item, int state, int limit) {
    // The state is tested before each update, so the result is the number of updates it took to
    // leave. A result equal to the limit may mean the item never left, which is why callers check
    // for less than the limit.
    int n = 0;
    while (item->GetState() == state && n < limit) {
      items_.Update(1.0f);
      ++n;
    }
    return n;
  }
  // Adds up the three kinds, so that a take credited to a second or wrong kind shows up beside the
  // check of the expected one.
  int Counts() const { return events_.GetItemCount(0) + events_.GetItemCount(1) + events_.GetItemCount(2); }

  qv::gfx::NullAdapter adapter_;
  qv::test::FieldRig rig_;
  std::unique_ptr<CCharacter> lead_;
  CEventCtrl events_;
  CItemCtrl items_;
};

TEST_F(ItemCtrlTest, ThrownItemsBounceHitWallsAndFlyToTheLead) {
  struct Case {
    const char* what;
    Float4 at;
    Float4 velocity;
    int bounces_left;  // when it starts flying in
    float min_x, max_x;
    float y;  // where it is when it starts flying in; NaN: over the floor
  };
  // A resting item's position is 30 above the ground, so this is the height over the level ground
  // at 0.
  const float kOverFloor = 30.0f;
  // Items start with two bounces, and the count left tells the paths apart: 0 after two landings,
  // 1 after a single weak one. The ledge case must end past x -500 at height 30, not 530, which
  // proves it fell to the lower ground. Over no ground, passing -5000 uses one bounce and leaves
  // the item at exactly that height.
  const Case cases[] = {
      // Thrown upwards: it comes down hard enough to bounce twice.
      {"two bounces", {0, 0, 0, 1}, {1, 3.25f, 0, 1}, 0, -1000, 500, kOverFloor},
      // Thrown a hair downwards from the floor: it bounces back at once,
      // too weakly to bounce again.
      {"a weak first bounce", {0, 0, 0, 1}, {1, -0.001f, 0, 1}, 1, -1000, 500, kOverFloor},
      // Off the ledge: the fall of 500 gives two bounces on the ground.
      {"off the ledge", {-560, 0, 0, 1}, {1, 0, 0, 1}, 0, -500, 500, kOverFloor},
      // Into the wall: stopped in front of it, falling straight.
      {"the wall", {420, 0, 0, 1}, {1, 2, 0, 1}, 0, 0, 500, kOverFloor},
      // Over no ground: drawn in once below -5000.
      {"no ground", {3000, 0, 0, 1}, {1, 0, 0, 1}, 1, 3000, 1.0e9f, -5000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items_.ClearAll();
    // The four flags are easy to mix up. As the other tests show, the second starts the pop-up,
    // the third asks for a tag and the fourth throws the item with the given velocity.
    const int index = items_.Spawn(kItemKindMedal, c.at, false, false, true, true, &c.velocity, 0);
    ASSERT_GE(index, 0);
    CItemBase* item = items_.GetItem(index);
    ASSERT_EQ(item->GetState(), CItemBase::kFalling);
    EXPECT_EQ(item->GetBouncesLeft(), 2);
    EXPECT_LT(RunWhile(item, CItemBase::kFalling, 500), 500);
    EXPECT_EQ(item->GetState(), CItemBase::kDrawnIn);
    EXPECT_EQ(item->GetBouncesLeft(), c.bounces_left);
    EXPECT_GE(item->PositionRef().x, c.min_x);
    EXPECT_LE(item->PositionRef().x, c.max_x);
    EXPECT_FLOAT_EQ(item->PositionRef().y, c.y);
    // The exact upward speed an item is given when it starts to fly in, whatever speed it had
    // while falling.
    EXPECT_EQ(item->GetVelocity().y, 35.5f);
  }
}

TEST_F(ItemCtrlTest, AWallTakesTheHorizontalSpeed) {
  const Float4 velocity{1, 2, 0, 1};
  const int index = items_.Spawn(kItemKindMedal, {420, 0, 0, 1}, false, false, false, true, &velocity, 0);
  CItemBase* item = items_.GetItem(index);
  bool stopped = false;
  for (int i = 0; i < 20 && item->GetState() == CItemBase::kFalling; ++i) {
    items_.Update(1.0f);
    // The state is checked again after the update, since flying in sets a new velocity and a zero
    // there would say nothing about the wall. The throw starts with x speed, so a zero while still
    // falling means the wall took it.
    if (item->GetState() == CItemBase::kFalling && item->GetVelocity().x == 0.0f) {
      stopped = true;
      EXPECT_LT(item->PositionRef().x, 500.0f);
    }
  }
  EXPECT_TRUE(stopped);
}

TEST_F(ItemCtrlTest, KeysAreTouchedAndOtherItemsDrawnIn) {
  struct Case {
    const char* what;
    int kind;
    float lead_x;
    int state_after_one;  // after one frame
    bool taken;           // within 200 frames
  };
  // The pairs bracket the two reaches: a key is touched somewhere between 115 and 125, a medal is
  // drawn in somewhere between 195 and 205. Lead and item are level, so lead_x is the whole
  // distance. A touched key goes inactive in the first frame, while the other kinds pass through
  // kDrawnIn.
  const Case cases[] = {
      {"a key out of reach", kItemKindKey, 125, CItemBase::kResting, false},
      {"a key touched", kItemKindKey, 115, CItemBase::kInactive, true},
      {"a medal out of reach", kItemKindMedal, 205, CItemBase::kResting, false},
      {"a medal drawn in", kItemKindMedal, 195, CItemBase::kDrawnIn, true},
      {"a recovery item drawn in", kItemKindRecovery, 150, CItemBase::kDrawnIn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items_.ClearAll();
    // Init also sets the item counts back to zero, which the check for exactly one take in each
    // case depends on.
    events_.Init();
    g_messages.clear();
    PlaceLead({c.lead_x, 30, 0, 0});
    const int index = items_.Spawn(c.kind, {0, 100, 0, 1}, true, false, false, false, nullptr, 0);
    CItemBase* item = items_.GetItem(index);
    // Spawned at 100 but found at 30: the ground sets the height where there is ground below.
    ASSERT_FLOAT_EQ(item->PositionRef().y, 30.0f);
    items_.Update(1.0f);
    EXPECT_EQ(item->GetState(), c.state_after_one);
    Run(199);
    EXPECT_EQ(item->IsActive(), !c.taken);
    EXPECT_EQ(events_.GetItemCount(c.kind), c.taken ? 1 : 0);
    EXPECT_EQ(Counts(), c.taken ? 1 : 0);
    const bool message = c.taken && c.kind == kItemKindKey;
    EXPECT_EQ(g_messages, message ? std::vector<int>{11} : std::vector<int>{});
    // True just while an untaken key is left; medals and recovery items do not count as direct
    // pickups.
    EXPECT_EQ(items_.HasDirectPickupItem(), c.kind == kItemKindKey && !c.taken);
  }
}

TEST_F(ItemCtrlTest, ADrawnInMedalIsTakenWithinOneStepOfTheLead) {
  PlaceLead({150, 30, 0, 0});
  const int index = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
  CItemBase* item = items_.GetItem(index);
  items_.Update(1.0f);
  ASSERT_EQ(item->GetState(), CItemBase::kDrawnIn);
  float last = 1.0e9f;
  for (int i = 0; i < 200 && item->IsActive(); ++i) {
    const Float4& p = item->PositionRef();
    const float dx = p.x - 150.0f;
    // The item flies to the middle of the lead, not its feet: 30 plus half the height of 160 is
    // 110.
    const float dy = p.y - 110.0f;
    // Measured before each update, so after the loop it holds the distance from which the final
    // step took the item.
    last = std::sqrt(dx * dx + dy * dy + p.z * p.z);
    items_.Update(1.0f);
  }
  EXPECT_FALSE(item->IsActive());
  EXPECT_LE(last, 60.0f);
  EXPECT_EQ(events_.GetItemCount(kItemKindMedal), 1);
}

TEST_F(ItemCtrlTest, ARestingMedalBlinksForItsLastNinetyUnitsThenGoes) {
  // The frame counts below hold for 60 frames a second, so another rate stops the test here.
  ASSERT_EQ(GetTargetFrameRateF(), 60.0f);
  const int timed = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
  const int kept = items_.Spawn(kItemKindRecovery, {100, 0, 0, 1}, true, false, false, false, nullptr, 0);
  CItemBase* item = items_.GetItem(timed);
  CItemBase* other = items_.GetItem(kept);
  EXPECT_EQ(item->GetLifetime(), 60.0f * 120.0f);
  // The lifetime is 60 * 120 = 7200 units and blinking starts with 90 left. After 7109 updates 91
  // remain and the item still rests; update 7110 starts the blinking.
  Run(7109);
  EXPECT_EQ(item->GetState(), CItemBase::kResting);
  EXPECT_TRUE(item->IsVisible());
  items_.Update(1.0f);
  EXPECT_EQ(item->GetState(), CItemBase::kBlinking);
  int toggles = 0;
  bool was_visible = item->IsVisible();
  // These 89 updates leave one unit, so the item must still be active, and the single update after
  // the loop removes it.
  for (int i = 0; i < 89; ++i) {
    items_.Update(1.0f);
    toggles += item->IsVisible() != was_visible ? 1 : 0;
    was_visible = item->IsVisible();
  }
  EXPECT_TRUE(item->IsActive());
  EXPECT_GT(toggles, 10);
  items_.Update(1.0f);
  EXPECT_FALSE(item->IsActive());
  // Running out of time is not a take, so no count may rise.
  EXPECT_EQ(Counts(), 0);
  // By now 10200 updates have run, well past the 7200 of the timed item, and the kept one neither
  // blinks nor goes.
  Run(3000);
  EXPECT_EQ(other->GetState(), CItemBase::kResting);
  EXPECT_TRUE(other->IsVisible());
}

TEST_F(ItemCtrlTest, AFullPoolTakesAKeyInPlaceOfTheFirstOtherItem) {
  for (int i = 0; i < CItemCtrl::kPoolSize; ++i) {
    // Slots 0 to 2 hold keys, so the first slot a new key may take over is 3. That one is odd and
    // holds a recovery item.
    const int kind = i < 3 ? kItemKindKey : (i % 2 == 0 ? kItemKindMedal : kItemKindRecovery);
    ASSERT_EQ(items_.Spawn(kind, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), i);
  }
  EXPECT_EQ(items_.Spawn(kItemKindKey, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), 3);
  EXPECT_EQ(items_.GetItem(3)->GetKind(), kItemKindKey);
  EXPECT_EQ(items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), -1);
  EXPECT_EQ(items_.Spawn(kItemKindRecovery, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), -1);
  // The key replaced an item and the two refused spawns changed nothing, so the pool is still
  // exactly full.
  EXPECT_EQ(items_.GetCount(), CItemCtrl::kPoolSize);

  items_.ClearAll();
  EXPECT_EQ(items_.GetCount(), 0);
  for (int i = 0; i < CItemCtrl::kPoolSize; ++i) {
    ASSERT_EQ(items_.Spawn(kItemKindKey, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), i);
  }
  // With keys in all slots there is nothing to replace, and even a key is refused.
  EXPECT_EQ(items_.Spawn(kItemKindKey, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), -1);
}

TEST_F(ItemCtrlTest, TagsCountOnSixteenBitsAndBadKindsSpawnNothing) {
  // Two below the wrap: the tagged items get 0xFFFE, 0xFFFF and 0. The untagged one in between
  // gets -1 and uses up no number. GetTag must keep -1 and 0xFFFF apart, so a signed 16-bit result
  // would not do.
  items_.SetTagCounter(0xFFFE);
  const int a = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, true, false, nullptr, 0);
  const int b = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
  const int c = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, true, false, nullptr, 0);
  const int d = items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, true, false, nullptr, 0);
  EXPECT_EQ(items_.GetItem(a)->GetTag(), 0xFFFE);
  EXPECT_EQ(items_.GetItem(b)->GetTag(), -1);
  EXPECT_EQ(items_.GetItem(c)->GetTag(), 0xFFFF);
  EXPECT_EQ(items_.GetItem(d)->GetTag(), 0);
  for (int kind : {-1, 3, 100}) {
    EXPECT_EQ(items_.Spawn(kind, {0, 0, 0, 1}, false, false, true, false, nullptr, 0), -1);
  }
  EXPECT_EQ(items_.GetCount(), 4);
  // Still 1 after the three refused spawns, although they asked for a tag: a bad kind is turned
  // away before the counter moves.
  EXPECT_EQ(items_.GetTagCounter(), 1);
}

TEST_F(ItemCtrlTest, SpawnHeightsAndThePopUp) {
  const int bare = items_.Spawn(kItemKindMedal, {3000, 123, 0, 1}, false, false, false, false, nullptr, 5);
  // No ground at x 3000, so the given height stands and the 30 above ground is not added.
  EXPECT_FLOAT_EQ(items_.GetItem(bare)->PositionRef().y, 123.0f);
  EXPECT_EQ(items_.GetItem(bare)->GetValue(), 5);
  const int ledge = items_.Spawn(kItemKindMedal, {-800, 0, 0, 1}, false, false, false, false, nullptr, 0);
  EXPECT_FLOAT_EQ(items_.GetItem(ledge)->PositionRef().y, kLedge + 30.0f);

  const int index = items_.Spawn(kItemKindRecovery, {0, 0, 0, 1}, false, true, false, false, nullptr, 0);
  CItemBase* item = items_.GetItem(index);
  EXPECT_EQ(item->GetState(), CItemBase::kPoppingUp);
  EXPECT_EQ(item->ScaleRef().x, 0.0f);
  // The pop-up runs from scale 0 to 1 in 30 updates. It ends at 60, which is 30 above the rest
  // height of 30.
  EXPECT_FLOAT_EQ(item->GetRestHeight(), 30.0f);
  const int frames = RunWhile(item, CItemBase::kPoppingUp, 100);
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(item->GetState(), CItemBase::kResting);
  EXPECT_FLOAT_EQ(item->PositionRef().y, 60.0f);
  EXPECT_EQ(item->ScaleRef().x, 1.0f);
  EXPECT_EQ(item->ScaleRef().y, 1.0f);
}

TEST_F(ItemCtrlTest, SpawningAndTakingNeverAllocate) {
  PlaceLead({0, 30, 0, 0});
  // Reserved before the heap counter starts, so that the test's own message list does not grow
  // inside the measured loop.
  g_messages.reserve(4096);
  const HeapCounter heap;
  for (int frame = 0; frame < 1000; ++frame) {
    items_.Scatter({0, 0, 0, 1}, 2);
    // Kind repeats every 3 frames and the pop-up every 2, so each pairing of the two comes up
    // within 6 frames.
    items_.Spawn(frame % 3, {50, 0, 0, 1}, false, frame % 2 == 0, true, false, nullptr, 0);
    items_.Update(1.0f);
  }
  EXPECT_EQ(heap.Allocations(), 0u);
  // Without this the test could pass with nothing taken; it proves that the loop went through the
  // take path many times.
  EXPECT_GT(Counts(), 1000);
}

// Taking an item on the effect controller over its manager.
class ItemTakeTest : public ItemCtrlTest {
 protected:
  void SetUp() override {
    ItemCtrlTest::SetUp();
    ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx_.Info(), fx_.Arena1()));
    qv::test::EffectPackPlan pack;
    // The two effects the take cases look for: 71 for a medal and 34 for a key.
    for (int id : {71, 34}) {
      pack.effects.push_back(qv::test::EffectPackEffect(id, false, 99, qv::test::PointEffect(0)));
    }
    const std::vector<uint8_t> bytes = qv::test::BuildEffectPack(pack);
    ASSERT_TRUE(GetFx3Ctrl()->LoadPackFromMemory(HashName("act"), bytes.data(), bytes.size(), nullptr));
    GetFx3Ctrl()->ReloadPacks();
  }
  // The effect controller is shut down first, while the graphics system and the arena that the
  // base fixture tears down still exist.
  void TearDown() override {
    GetFx3Ctrl()->Shutdown();
    ItemCtrlTest::TearDown();
  }
  static int Running(int id) {
    int n = 0;
    for (int h = 0; h < CFx3Ctrl::kMaxEffectInstances; ++h) {
      // The conditional covers the whole comparison: 1 is added when the slot holds this effect
      // and it has not finished.
      n += GetFx3Ctrl()->GetData(h) == id && !GetFx3Ctrl()->IsFinished(h) ? 1 : 0;
    }
    return n;
  }
  // The cues of the live sound requests, once per merged request.
  static std::vector<CueId> Requested() {
    std::vector<CueId> cues;
    for (int i = 0; i < kSoundRequestCount; ++i) {
      const SoundRequest* r = GetSoundRequest(i);
      // A slot whose timer has run out no longer counts as a live request.
      if (r == nullptr || r->timer <= 0.0f) continue;
      for (int n = 0; n < r->count; ++n) cues.push_back(r->cueId);
    }
    return cues;
  }
  qv::test::EffMgrRig fx_;
};

TEST_F(ItemTakeTest, EachKindPlaysItsSoundAndEffectAndCountsOnce) {
  struct Case {
    const char* what;
    int kind;
    float hp;  // the lead's
    int medal_effects, key_effects, messages;
  };
  // A lead with no hit points still takes the medal: it counts and sounds as usual, and just the
  // effect is left out. Recovery items start neither of the two effects, even though they are
  // taken.
  const Case cases[] = {
      {"a medal", kItemKindMedal, 10.0f, 1, 0, 0},
      {"a medal taken by a fallen lead", kItemKindMedal, 0.0f, 0, 0, 0},
      {"a recovery item", kItemKindRecovery, 10.0f, 0, 0, 0},
      {"a key", kItemKindKey, 10.0f, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Effects, sounds, items, counts and messages are all cleared, since each check below compares
    // totals that would carry over from the case before.
    GetFx3Ctrl()->StopAll(true);
    ResetStageSounds();
    items_.ClearAll();
    events_.Init();
    g_messages.clear();
    lead_->fMaxHp = 10.0f;
    lead_->SetHp(c.hp);
    PlaceLead({0, 30, 0, 0});
    items_.Spawn(c.kind, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
    // Long enough for an item at the lead to be taken, and short enough that its effect is still
    // running when counted.
    Run(20);
    EXPECT_EQ(items_.GetCount(), 0);
    EXPECT_EQ(Running(71), c.medal_effects);
    EXPECT_EQ(Running(34), c.key_effects);
    EXPECT_EQ(static_cast<int>(g_messages.size()), c.messages);
    EXPECT_EQ(events_.GetItemCount(c.kind), 1);
    EXPECT_EQ(Counts(), 1);
    // The take asked for exactly one sound, its kind's action cue.
    const std::vector<CueId> heard = Requested();
    EXPECT_EQ(heard.size(), 1u);
    // The take's request is cleared first, so that the second list holds just the cue played
    // directly. The kind's number serves as the action sound's number.
    ResetStageSounds();
    PlayActionSe(c.kind);
    EXPECT_EQ(heard, Requested());
  }
}

}  // namespace

namespace {

TEST_F(ItemCtrlTest, ReleasingTwiceEmptiesTheAreasAndTheNextStageBuildsAgain) {
  items_.Spawn(kItemKindKey, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
  items_.ClearAll();
  EXPECT_EQ(items_.GetCount(), 0);
  // ClearAll empties the pool but keeps it, so GetItem still gives an item, an inactive one. After
  // Release it gives null.
  EXPECT_FALSE(items_.GetItem(0)->IsActive());
  // Two rounds, so that a pool rebuilt after a release is itself released and built once more.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    items_.Release();
    // A second release with nothing left must do no harm; the fixture's TearDown relies on Release
    // as well.
    items_.Release();
    EXPECT_EQ(items_.GetItem(0), nullptr);
    // The areas stay known, emptied.
    for (const char* area : {"ITEM_MTX_MEM", "ITEM_OBJ_MEM", "ITEM_COM_RESOURCE"}) {
      const GameMemArea* a = GetGameMem()->AreaAt(GetGameMem()->FindAreaIndex(area));
      ASSERT_NE(a, nullptr) << area;
      EXPECT_EQ(a->kind1.reserved, 0) << area;
    }
    // Without a pool a spawn is refused with -1. After Init and Build the same call gets slot 0,
    // so no item survived from the stage before.
    EXPECT_EQ(items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), -1);
    items_.Init();
    items_.Build(ItemBuildRecord{&rig_.field, &events_, nullptr});
    EXPECT_EQ(items_.Spawn(kItemKindMedal, {0, 0, 0, 1}, false, false, false, false, nullptr, 0), 0);
  }
}

}  // namespace

namespace {

TEST_F(ItemTakeTest, ARecoveryItemFullyRecoversAPlayableLead) {
  // The other take tests use a plain CCharacter; the recovery is checked on the playable class,
  // from 25 hit points to the full 100.
  auto playable = std::make_unique<CPlayableCharacter>();
  playable->SetHeight(160.0f);
  playable->fMaxHp = 100.0f;
  playable->SetHp(25.0f);
  Float4 at{0, 30, 0, 0};
  playable->SetPosition(at);
  g_lead = playable.get();
  items_.Spawn(kItemKindRecovery, {0, 0, 0, 1}, false, false, false, false, nullptr, 0);
  Run(20);
  EXPECT_EQ(items_.GetCount(), 0);
  EXPECT_EQ(playable->GetHp(), 100.0f);
  EXPECT_EQ(events_.GetItemCount(kItemKindRecovery), 1);
  // The playable lead is destroyed when the test body ends, before TearDown runs, so the pointer
  // goes back to the fixture's lead.
  g_lead = lead_.get();
}

}  // namespace
