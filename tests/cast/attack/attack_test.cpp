// Attack objects, the attack controller and damage records, driven the way
// a stage frame drives them: the controller's update lists its attacks in
// cast list 0, the list's CheckAttacks reports contacts, the post-updates
// place the capsules and drop spent records. The targets take hits the
// way characters will: they refuse an attack their damage controller
// holds, record the ones they take and report the damage.
#include "cast/attack/attack.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack_hooks.h"
#include "cast/attack/damage_ctrl.h"
#include "cast/attack/fake_attack_hooks.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "graphics/screen/blur.h"
#include "sound/stage_sound.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr float kQuarterTurn = 1.57079633f;
constexpr float kHalfTurn = 3.14159265f;

// Every fighter of kind 0 or 1 is its own character; other casts are none.
CCharacter* AsCharacter(const CCast* cast) { return reinterpret_cast<CCharacter*>(const_cast<CCast*>(cast)); }

// A target as the characters will be: it refuses an attack its damage
// controller holds (and a party attacker's while that attacker's timer B
// runs), records the ones it takes and reports the damage it took.
class Fighter : public CCast {
 public:
  Fighter(const char* name, int kind, float x, float z = 0.0f) : name_(name) {
    Reset();
    SetKind(kind);
    Stand(x, z);
  }

  // Frame runs no update of the fighters themselves, so moving one has to store the position and
  // refresh the bounds here, or the next attack check could still work with the old place.
  void Stand(float x, float z = 0.0f) {
    Float4 p{x, 0.0f, z, 0.0f};
    SetPosition(p);
    StorePosition();
    UpdateBounds();
  }

  // Answers whether the hit was taken. Both refusals come before anything is recorded or counted,
  // so a refused attack leaves the records, the owner's damage sums and hits() as they were.
  bool ReceiveAttack(CAtkObj* attack) override {
    if (damage_.HasAttack(attack)) return false;
    const CCast* attacker = attack->GetOwner();
    // Only an owner of kind 0 is held back by timer B, looked up under the owner's own index. An
    // attack without an owner skips this test.
    if (attacker != nullptr && attacker->GetKind() == 0 && damage_.GetTimerB(attacker->GetIndex()) > 0.0f) {
      return false;
    }
    damage_.Add(attack);
    // This feeds the combo and total damage of the attacking controller, which is how the damage
    // tests see 10 per hit.
    attack->AddDamageToOwner(damage_per_hit);
    ++hits_;
    return true;
  }
  // Answers null for any other kind, such as the crate's 4. A hit on the crate still counts for
  // the combo but reaches no character reaction.
  CCharacter* AsCharacter() override {
    return GetKind() == 0 || GetKind() == 1 ? reinterpret_cast<CCharacter*>(this) : nullptr;
  }

  CDamageCtrl& damage() { return damage_; }
  int hits() const { return hits_; }
  void ClearHits() { hits_ = 0; }
  const std::string& name() const { return name_; }

  float damage_per_hit = 10.0f;

 private:
  std::string name_;
  CDamageCtrl damage_;
  int hits_ = 0;
};

// A sphere attack of radius 40 around (x, 80, z): it touches a fighter
// standing at (x, 0, z) and no other fighter of the fixture.
AttackDesc SphereAt(float x, float z, float lifetime, uint32_t hits, int hit_mode) {
  AttackDesc desc;
  desc.Clear();
  desc.position = {x, 80.0f, z, 0.0f};
  desc.shape_kind = kShapeSphere;
  desc.radius = 40.0f;
  desc.height = 80.0f;  // a sphere's centre is half its height above its place
  desc.lifetime = lifetime;
  desc.hit_count = hits;
  desc.hit_mode = hit_mode;
  desc.timeline_frame = -1;
  return desc;
}

// The pool the controller's table and attack objects come from; the exhaustion test measures and
// fills it.
MemoryMapPool* Pool() { return GetMemoryMapPool(2); }

class AttackTest : public ::testing::Test {
 protected:
  // The arena and the memory map come first because the cast lists and controllers created below
  // need their memory. The time scale, game speed, slow motion, sounds and blur are global, so
  // each test starts by putting them back to a known state.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    GetCastList(0)->CreateWithAttackList(32, 32);
    GetCastList(1)->Create(32, nullptr, 0);
    SetGameTimeScale(1.0f);
    ResetGameSpeed();
    ClearCastSlowMotion();
    ResetStageSounds();
    GetBlur()->Stop();
    fakes_ = &InstallFakeAttackHooks();
    for (Fighter* f : fighters_) f->damage().Create(64, nullptr, 0);
    atk_.Create(20);
    // Create reports no failure by itself: a controller that got no memory shows a capacity of 0,
    // so the capacity is checked before a test relies on it.
    ASSERT_EQ(atk_.GetCapacity(), 20);
    // The owner and the owner character are set apart. The first supplies the kind in the attack
    // ids, the second is needed for the reaction and the hit callback.
    atk_.SetOwner(&hero_);
    atk_.SetOwnerCharacter(AsCharacter(&hero_));
    // Every landed hit restarts the combo timer at this value, which the combo tests expect to
    // read back as 90.
    atk_.SetComboWindow(90.0f);
  }

  // Undoes SetUp from the users of the memory down to the memory itself: controllers and lists are
  // released while the pools still exist, then the map and the arena go.
  void TearDown() override {
    atk_.Release();
    for (Fighter* f : fighters_) f->damage().Release();
    SetAttackHooks(nullptr);
    ClearCastSlowMotion();
    SetGameTimeScale(1.0f);
    GetBlur()->Stop();
    ResetStageSounds();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    TermMemoryMap();
    FreeMemoryArena();
  }

  static CCastCtrl& List() { return *GetCastList(0); }

  // One stage frame: the fighters list themselves, the controllers update
  // (listing their attacks), the attack check runs `checks` times, then
  // the post-updates and the list rotation. Answers how many attacks the
  // check saw.
  int Frame(std::vector<CAtkCtrl*> controllers = {}, int checks = 1) {
    // An empty list stands for the fixture's own controller, so a test can write Frame() or
    // Frame({}, 2).
    if (controllers.empty()) controllers.push_back(&atk_);
    // The targets are listed anew in each frame and have to be in the list before CheckAttacks
    // runs.
    for (Fighter* f : fighters_) List().Append(f);
    for (CAtkCtrl* c : controllers) c->UpdateAll(0.0f);
    // Counted after the controllers listed their attacks and before any check, so an attack that
    // ends through a hit in this frame is still included.
    const int listed = List().GetAttackCount();
    // A second check in the same frame finds the records made by the first, which shows whether a
    // target refuses the repeat.
    for (int i = 0; i < checks; ++i) List().CheckAttacks();
    // The attacks finish their frame before the damage records do, so a record that lasts as long
    // as its attack is judged by the attack's state at the end of this frame.
    for (CAtkCtrl* c : controllers) c->PostUpdateAll();
    for (Fighter* f : fighters_) f->damage().PostUpdateAll();
    RotateCastLists();
    return listed;
  }

  // Sums over all six fighters, the owner and the crate included. When it equals the hits of one
  // fighter, no other was touched.
  int TotalHits() const {
    int total = 0;
    for (const Fighter* f : fighters_) total += f->hits();
    return total;
  }
  void ClearHits() {
    for (Fighter* f : fighters_) f->ClearHits();
  }

  // The hero stands so far off that even the attack of radius 2000 around the origin misses him,
  // while the four foes and the crate at 1600 lie within it. The foes are 400 apart, so a radius
  // of 40 picks out a single one.
  Fighter hero_{"hero", 0, -5000.0f};
  Fighter foe0_{"foe0", 1, 0.0f}, foe1_{"foe1", 1, 400.0f}, foe2_{"foe2", 1, 800.0f},
      foe3_{"foe3", 1, 1200.0f};
  Fighter crate_{"crate", 4, 1600.0f};
  // Points at the members declared above, in the order in which Frame lists them.
  Fighter* fighters_[6] = {&hero_, &foe0_, &foe1_, &foe2_, &foe3_, &crate_};
  CAtkCtrl atk_;
  FakeAttackHooks* fakes_ = nullptr;
};

// ------------------------------------------------------------------ spawning

TEST_F(AttackTest, SpawnRefusesAFullTableAndAPlaceWhoseAttackStillRuns) {
  AttackDesc desc = SphereAt(0.0f, 0.0f, 100.0f, 1, 0);
  // Fills all 20 places. The places are handed out in order, so the attack, its index and its pool
  // entry have to agree.
  for (int i = 0; i < 20; ++i) {
    CAtkObj* out = nullptr;
    ASSERT_TRUE(atk_.Spawn(desc, &out));
    EXPECT_EQ(out, atk_.GetPoolEntry(i));
    EXPECT_EQ(out->GetIndex(), i);
    EXPECT_EQ(out->GetKind(), 10);
    EXPECT_FALSE(out->TestFlag(kCastSolid));
    EXPECT_FALSE(out->TestFlag(kCastWorldFromTransform));
  }
  // Every running attack was spawned with a lifetime of 100 and the later attempts carry 5, so a
  // refused spawn that wrote over an entry would show up here. The serial shows that a refusal
  // uses up no id.
  const auto unchanged = [&](int count, int32_t serial) {
    EXPECT_EQ(atk_.GetCount(), count);
    EXPECT_EQ(atk_.GetAttackSerial(), serial);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(atk_.GetPoolEntry(i)->GetLifetime(), 100.0f) << i;
  };

  desc.lifetime = 5.0f;
  // Starts as a valid pointer, so finding null afterwards proves that the refused Spawn cleared
  // it.
  CAtkObj* out = atk_.GetPoolEntry(0);
  EXPECT_FALSE(atk_.Spawn(desc, &out));
  EXPECT_EQ(out, nullptr);
  unchanged(20, 20);

  // A place freed while its attack still runs is not taken.
  atk_.Unregister(3);
  EXPECT_FALSE(atk_.Spawn(desc, &out));
  EXPECT_EQ(out, nullptr);
  unchanged(19, 20);

  // Once that attack ended it is.
  atk_.GetPoolEntry(3)->SetActive(false);
  // The place is free in both senses now. The serial goes from 20 to 21 because the two refused
  // attempts did not count.
  ASSERT_TRUE(atk_.Spawn(desc, &out));
  EXPECT_EQ(out, atk_.GetPoolEntry(3));
  EXPECT_EQ(out->GetLifetime(), 5.0f);
  EXPECT_EQ(atk_.GetAttackSerial(), 21);
}

TEST_F(AttackTest, AControllerThePoolCannotSupplySpawnsNothing) {
  // The size of a table for 20 casts. Leaving exactly this much lets Create get its table and then
  // fail on the attack objects, which is a different path from failing at once.
  const int table_bytes = CCasts().GetWorkSize(20);
  struct Case {
    const char* name;
    int32_t left;  // bytes of pool 2 left free
  };
  const Case cases[] = {{"nothing left", 0}, {"room for the table only", table_bytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes everything but the wanted remainder. The check two lines below confirms that the pool
    // really holds that amount, since the case would otherwise test something else.
    void* fill = MemoryMapAlloc(2, Pool()->FreeSpace() - c.left, 16);
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(Pool()->FreeSpace(), c.left);

    CAtkCtrl ctrl;
    ctrl.Create(20);
    ctrl.SetOwner(&hero_);
    EXPECT_EQ(ctrl.GetCapacity(), 0);
    EXPECT_EQ(Pool()->FreeSpace(), c.left) << "the table went back";
    // Borrowed from the other controller just to have a pointer that is not null before the
    // refused Spawn.
    CAtkObj* out = atk_.GetPoolEntry(0);
    EXPECT_FALSE(ctrl.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 1, 0), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ctrl.GetPoolEntry(0), nullptr);
    // A controller without table or objects still goes through a whole frame, a reset and a
    // release, listing nothing.
    EXPECT_EQ(Frame({&ctrl}), 0);
    ctrl.Reset(true);
    ctrl.Release();
    // Returned before the next case, which works out its own filling from the free space.
    MemoryMapFree(2, fill);
  }
}

TEST_F(AttackTest, AttackIdsAreTheSerialAndTheOwnersKind) {
  struct Case {
    const char* name;
    int owner_kind;  // -1: no owner
    int32_t serial;
    int32_t first, second;
    int32_t serial_after;
  };
  // The owner's kind sits in the top byte and the serial in the low 16 bits: kind 1 and serial 41,
  // which is 0x29, give 0x01000029. The serial wraps from 65535 to 0, so the second id of that
  // case is 0x01000000 and the serial ends at 1. Without an owner the id is 0 and the serial stays
  // put.
  const Case cases[] = {
      {"party owner", 0, 0, 0x00000000, 0x00000001, 2},
      {"enemy owner", 1, 41, 0x01000029, 0x0100002A, 43},
      {"after 65535 comes 0", 1, 65535, 0x0100FFFF, 0x01000000, 1},
      {"field object owner", 4, 7, 0x04000007, 0x04000008, 9},
      {"no owner", -1, 41, 0, 0, 41},
  };
  // A plain cast whose kind changes with each case. The case without an owner runs last, so the
  // controller does not keep a pointer to this local when the fixture is taken down.
  CCast owner;
  owner.Reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the attacks of the previous case so that their places can be used again.
    atk_.Reset(true);
    owner.SetKind(c.owner_kind);
    atk_.SetOwner(c.owner_kind < 0 ? nullptr : &owner);
    atk_.SetAttackSerial(c.serial);
    CAtkObj *a = nullptr, *b = nullptr;
    ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 1, 0), &a));
    ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 1, 0), &b));
    EXPECT_EQ(a->GetAttackId(), c.first);
    EXPECT_EQ(b->GetAttackId(), c.second);
    EXPECT_EQ(atk_.GetAttackSerial(), c.serial_after);
  }
}

// ------------------------------------------------------ lifetime and hits

TEST_F(AttackTest, AnAttackIsCheckedWhileItsLifetimeLasts) {
  struct Case {
    float lifetime;
    int frames;  // frames the attack is checked (and hits foe0)
  };
  // One frame's scaled time is 0.5.
  const Case cases[] = {{-0.5f, 0}, {0.0f, 1}, {0.5f, 2}, {1.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime);
    atk_.Reset(true);
    ClearHits();
    CAtkObj* attack = nullptr;
    ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, c.lifetime, 1, 0), &attack));
    int checked = 0;
    for (int frame = 0; frame < 6; ++frame) checked += Frame();
    EXPECT_EQ(checked, c.frames);
    // In mode 0 the target's record is dropped at each post-update, so the attack hits once in
    // every frame it is checked and hits equal frames.
    EXPECT_EQ(foe0_.hits(), c.frames);
    EXPECT_EQ(TotalHits(), c.frames);
    EXPECT_FALSE(attack->IsActive());
    EXPECT_EQ(atk_.GetCount(), 0) << "an ended attack leaves the table";
  }
}

TEST_F(AttackTest, CountedHitsEndTheAttackAndOtherModesDoNotCount) {
  struct Case {
    const char* name;
    float radius;  // 40 touches foe0 only; 2000 every foe and the crate
    int hit_mode;
    uint32_t hit_count;
    int expected_hits;
    bool active_after;
    uint32_t remaining_after;
  };
  // Six frames of an attack that lives longer.
  const Case cases[] = {
      {"mode 1, 3 hits among five targets in one frame", 2000.0f, 1, 3, 3, false, 0},
      {"mode 1, 3 hits on one target over frames", 40.0f, 1, 3, 3, false, 0},
      {"mode 1, no hits", 2000.0f, 1, 0, 0, true, 0},
      {"mode 0, no hits", 40.0f, 0, 0, 0, true, 0},
      {"mode 0 does not count", 40.0f, 0, 3, 6, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    ClearHits();
    AttackDesc desc = SphereAt(0.0f, 0.0f, 100.0f, c.hit_count, c.hit_mode);
    desc.radius = c.radius;
    // Keeps the height at twice the radius, the same proportion as in SphereAt.
    desc.height = 2.0f * c.radius;
    CAtkObj* attack = nullptr;
    ASSERT_TRUE(atk_.Spawn(desc, &attack));
    for (int frame = 0; frame < 6; ++frame) Frame();
    EXPECT_EQ(TotalHits(), c.expected_hits);
    // The controller's count and the targets' own have to agree, so a refused contact cannot slip
    // into the combo.
    EXPECT_EQ(atk_.GetComboHits(), static_cast<uint32_t>(c.expected_hits));
    EXPECT_EQ(attack->IsActive(), c.active_after);
    EXPECT_EQ(attack->GetRemainingHits(), c.remaining_after);
  }
}

// ------------------------------------------------------------------ combos

TEST_F(AttackTest, ComboHitsSaturateAt9999WhateverTheCount) {
  struct Case {
    uint32_t start;
    int n;
    uint32_t expected;
  };
  // Large additions have to stop at 9999 without overflowing on the way, up to INT_MAX. Zero and
  // negative counts change nothing, so no hits can be taken away.
  const Case cases[] = {
      {3, 1, 4},        {9998, 1, 9999},    {9998, 5, 9999}, {9000, 999, 9999}, {9999, 1, 9999},
      {0, 10000, 9999}, {0, INT_MAX, 9999}, {100, 0, 100},   {100, -3, 100},    {100, INT_MIN, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.n));
    atk_.SetComboHits(c.start);
    // Cleared first so that the 90 read below can only come from AddHits, which restarts the timer
    // even when the count adds nothing.
    atk_.SetComboTimer(0.0f);
    atk_.AddHits(c.n);
    EXPECT_EQ(atk_.GetComboHits(), c.expected);
    EXPECT_EQ(atk_.GetComboTimer(), 90.0f) << "the combo timer restarts";
  }
}

TEST_F(AttackTest, DamageSumsStopAt9999999EachOnItsOwn) {
  struct Case {
    float combo, total, added;
    float expected_combo, expected_total;
  };
  // Both sums are capped separately: adding 20 to 100 and 9999990 gives 120 and 9999999. The row
  // adding 9 lands exactly on the limit. Whole numbers of this size are exact in a float, so the
  // results are compared without a tolerance.
  const Case cases[] = {
      {0.0f, 0.0f, 25.0f, 25.0f, 25.0f},
      {9999990.0f, 9999990.0f, 20.0f, 9999999.0f, 9999999.0f},
      {9999990.0f, 9999990.0f, 9.0f, 9999999.0f, 9999999.0f},
      {100.0f, 9999990.0f, 20.0f, 120.0f, 9999999.0f},
      {9999999.0f, 100.0f, 20.0f, 9999999.0f, 120.0f},
      {0.0f, 0.0f, 2e7f, 9999999.0f, 9999999.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " / " + std::to_string(c.total) + " + " + std::to_string(c.added));
    atk_.Reset(true);
    // AddDamage raises both sums, so the combo's start value has to be set after it or it would be
    // overwritten with the sum of the two.
    atk_.AddDamage(c.total);
    atk_.SetComboDamage(c.combo);
    atk_.AddDamage(c.added);
    EXPECT_EQ(atk_.GetComboDamage(), c.expected_combo);
    EXPECT_EQ(atk_.GetTotalDamage(), c.expected_total);
  }
}

TEST_F(AttackTest, AComboRunsOutAfterItsWindowAndTheTotalsOutliveIt) {
  atk_.SetComboWindow(2.0f);  // four frames
  // A lifetime of 0 gives each attack one frame. The two spheres touch one foe each, which makes
  // two hits and 20 damage in a single frame.
  ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 0.0f, 1, 0), nullptr));
  ASSERT_TRUE(atk_.Spawn(SphereAt(400.0f, 0.0f, 0.0f, 1, 0), nullptr));
  Frame();
  EXPECT_EQ(atk_.GetComboHits(), 2u);
  EXPECT_EQ(atk_.GetComboDamage(), 20.0f);
  EXPECT_EQ(atk_.GetTotalDamage(), 20.0f);
  // The full window is still there at the end of the frame: the hits restart the timer in the
  // attack check, after the controllers' update.
  EXPECT_EQ(atk_.GetComboTimer(), 2.0f);

  // Four frames of 0.5 bring the timer from 2.0 to 0, which still keeps the combo; the fifth frame
  // clears it.
  for (int frame = 0; frame < 4; ++frame) Frame();
  EXPECT_EQ(atk_.GetComboHits(), 2u) << "the window has not passed yet";
  EXPECT_EQ(atk_.GetBestCombo(), 2u);
  Frame();
  EXPECT_EQ(atk_.GetComboHits(), 0u);
  EXPECT_EQ(atk_.GetComboDamage(), 0.0f);
  EXPECT_EQ(atk_.GetBestCombo(), 2u);
  EXPECT_EQ(atk_.GetTotalDamage(), 20.0f);

  // A smaller combo keeps the best; a larger one raises it; the total goes
  // on growing.
  ASSERT_TRUE(atk_.Spawn(SphereAt(800.0f, 0.0f, 0.0f, 1, 0), nullptr));
  Frame();
  // A second frame without new hits gives the controller an update that sees the finished count.
  // It costs 0.5 of the window, so the combo goes on.
  Frame();
  EXPECT_EQ(atk_.GetComboHits(), 1u);
  EXPECT_EQ(atk_.GetBestCombo(), 2u);
  for (const float x : {0.0f, 400.0f, 1200.0f})
    ASSERT_TRUE(atk_.Spawn(SphereAt(x, 0.0f, 0.0f, 1, 0), nullptr));
  Frame();
  Frame();
  // The single hit from before and the three new ones fall in the same window and make a combo of
  // 4. The total is 20 from the first combo plus 40 from this one.
  EXPECT_EQ(atk_.GetComboHits(), 4u);
  EXPECT_EQ(atk_.GetBestCombo(), 4u);
  EXPECT_EQ(atk_.GetTotalDamage(), 60.0f);

  // A partial reset ends the attacks and the combo and keeps the best and
  // the total; a full one clears them too.
  CAtkObj* running = nullptr;
  ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 100.0f, 1, 0), &running));
  // Paused on purpose, to show that even the partial reset lifts the pause.
  atk_.SetPaused(true);
  atk_.Reset(false);
  EXPECT_EQ(atk_.GetCount(), 0);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(atk_.GetPoolEntry(i)->IsActive()) << i;
  EXPECT_EQ(atk_.GetComboHits(), 0u);
  EXPECT_EQ(atk_.GetComboDamage(), 0.0f);
  EXPECT_EQ(atk_.GetComboTimer(), 0.0f);
  EXPECT_FALSE(atk_.IsPaused());
  EXPECT_EQ(atk_.GetBestCombo(), 4u);
  EXPECT_EQ(atk_.GetTotalDamage(), 60.0f);
  // The fighters still carry their hits from the combos above, so they are cleared to let the next
  // frame count from 0.
  ClearHits();
  Frame();
  EXPECT_EQ(TotalHits(), 0) << "the ended attacks hit nothing";
  EXPECT_FALSE(running->IsActive());

  atk_.Reset(true);
  EXPECT_EQ(atk_.GetBestCombo(), 0u);
  EXPECT_EQ(atk_.GetTotalDamage(), 0.0f);
}

TEST_F(AttackTest, TheComboTimerRunsAtTheGameSpeedAndStopsWhilePaused) {
  struct Case {
    const char* name;
    float game_time_scale;   // scales the frame time
    float cast_slow_motion;  // 0: off
    bool paused;
    int frames;  // until the combo is cleared; 0: never within 20
  };
  // A window of 2.0 with 0.5 a frame: cleared in the fifth frame.
  const Case cases[] = {
      {"full speed", 1.0f, 0.0f, false, 5},
      {"half game speed", 0.5f, 0.0f, false, 9},
      {"per-cast slow motion at half", 1.0f, 0.5f, false, 9},
      {"paused", 1.0f, 0.0f, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    // Both speeds are set for every case, so the slowdown of one case does not carry over into the
    // next.
    SetGameTimeScale(c.game_time_scale);
    ClearCastSlowMotion();
    if (c.cast_slow_motion > 0.0f) StartCastSlowMotion(nullptr, c.cast_slow_motion, 0.0f);
    atk_.SetComboHits(7);
    atk_.SetComboTimer(2.0f);
    atk_.SetPaused(c.paused);
    int cleared_in = 0;
    // Stops at the first frame without a combo. If none comes within 20 frames, cleared_in keeps
    // its 0, the value expected of the paused case.
    for (int frame = 1; frame <= 20 && cleared_in == 0; ++frame) {
      Frame();
      if (atk_.GetComboHits() == 0) cleared_in = frame;
    }
    EXPECT_EQ(cleared_in, c.frames);
    // The best combo is raised to 7 in every case, so the pause stops the timer but not this part
    // of the update.
    EXPECT_EQ(atk_.GetBestCombo(), 7u);
  }
}

// ---------------------------------------------------------- damage records

TEST_F(AttackTest, ATargetRefusesAnAttackItRecordedWhileTheRecordLasts) {
  struct Case {
    const char* name;
    int hit_mode;
    std::vector<int> hits;     // foe0's hits after each frame
    std::vector<int> records;  // foe0's records after each frame
  };
  // An attack listed in three frames, checked twice in each.
  const Case cases[] = {
      {"mode 0: until the next post-update", 0, {1, 2, 3, 3}, {0, 0, 0, 0}},
      {"mode 1: until the next post-update", 1, {1, 2, 3, 3}, {0, 0, 0, 0}},
      {"mode 2: while the attack lives", 2, {1, 1, 1, 1}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    ClearHits();
    CAtkObj* attack = nullptr;
    // A count of 9 is more than mode 1 can use up here, so the attack ends by its lifetime and not
    // by its hits.
    ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 9, c.hit_mode), &attack));
    std::vector<int> hits, records;
    for (size_t frame = 0; frame < c.hits.size(); ++frame) {
      Frame({}, 2);
      hits.push_back(foe0_.hits());
      records.push_back(foe0_.damage().GetCount());
      // HasAttack has to agree with the number of records, as this is the only attack that could
      // be recorded.
      EXPECT_EQ(foe0_.damage().HasAttack(attack), records.back() == 1);
    }
    EXPECT_EQ(hits, c.hits);
    EXPECT_EQ(records, c.records);
  }
}

TEST_F(AttackTest, AttacksOfTwoOwnersWithTheSameIdAreTwoAttacks) {
  // Serials are counted per controller: two owners of one kind start with
  // the same ids.
  Fighter ally("ally", 0, -6000.0f);
  // This owner is not among the fighters Frame lists, so he takes no part as a target.
  CAtkCtrl ally_atk;
  ally_atk.Create(20);
  ally_atk.SetOwner(&ally);
  CAtkObj *mine = nullptr, *theirs = nullptr;
  // Mode 2 keeps the records past the post-update, so they can still be examined after the frame.
  ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 1, 2), &mine));
  ASSERT_TRUE(ally_atk.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 1, 2), &theirs));
  // Both owners are of kind 0 and both serials start at 0. The ids alone cannot tell the attacks
  // apart, so the record has to tell them apart by more than the id.
  ASSERT_EQ(mine->GetAttackId(), theirs->GetAttackId());

  Frame({&atk_, &ally_atk});
  EXPECT_EQ(foe0_.hits(), 2);
  EXPECT_EQ(foe0_.damage().GetCount(), 2);
  EXPECT_TRUE(foe0_.damage().HasAttack(mine));
  EXPECT_TRUE(foe0_.damage().HasAttack(theirs));
  CAtkObj* next = nullptr;
  // An attack far from everyone that was never checked: sharing controller and owner with a
  // recorded attack does not make it a held one.
  ASSERT_TRUE(atk_.Spawn(SphereAt(5000.0f, 0.0f, 1.0f, 1, 2), &next));
  EXPECT_FALSE(foe0_.damage().HasAttack(next));
  EXPECT_FALSE(foe0_.damage().HasAttack(nullptr));
  ally_atk.Release();
}

TEST_F(AttackTest, TimerBOutsideItsFourIndicesIsStopped) {
  CDamageCtrl& damage = foe0_.damage();
  // 0 and 3 are the ends of the valid range. The others lie just outside it or far beyond, and
  // have to answer 0 instead of reading past the timers.
  for (const int index : {0, 3, -1, 4, 64, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(damage.GetTimerB(index), 0.0f);
  }
  // A party attacker whose controller index lies outside them: the record
  // is dropped at the next post-update.
  hero_.SetIndex(7);
  ASSERT_TRUE(atk_.Spawn(SphereAt(0.0f, 0.0f, 1.0f, 9, 0), nullptr));
  Frame();
  EXPECT_EQ(foe0_.hits(), 1);
  EXPECT_EQ(damage.GetCount(), 0);
}

// ----------------------------------------------------- what a hit starts

TEST_F(AttackTest, AHitPlaysItsSoundAtTheAttack) {
  const SoundEntry record{{}, 7};
  // Its contents do not matter: the fake hook answers with ground_sound whatever table it is
  // given.
  const GroundSoundTable table{};
  struct Case {
    const char* name;
    const SoundEntry* record;
    const GroundSoundTable* table;
    int ground_sound;  // what the table gives
    int expected;      // -1: no sound
  };
  const Case cases[] = {
      {"neither", nullptr, nullptr, 12, -1},
      {"a record", &record, nullptr, 12, 7},
      {"the table wins over the record", &record, &table, 12, 12},
      {"the table has no sound here", &record, &table, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    ResetStageSounds();
    fakes_->ground_sound = c.ground_sound;
    // Cleared so that a null found after the frame proves that the hook was not asked in this
    // case. The cases without a table keep 12 ready in the fake to show that it goes unused.
    fakes_->asked_table = nullptr;
    AttackDesc desc = SphereAt(400.0f, 0.0f, 0.0f, 1, 0);
    desc.hit_sound_record = c.record;
    desc.hit_sound_table = c.table;
    CAtkObj* attack = nullptr;
    ASSERT_TRUE(atk_.Spawn(desc, &attack));
    // The sound is settled when the attack is spawned, before any contact. A table that answers -1
    // silences the hit and does not fall back on the record.
    EXPECT_EQ(attack->GetHitSoundId(), c.expected);
    Frame();
    ASSERT_EQ(foe1_.hits(), 1);
    foe1_.ClearHits();
    EXPECT_EQ(fakes_->asked_table, c.table);
    if (c.table != nullptr) {
      // The table is asked at the attack's own place, whose x of 400 differs from the origin and
      // so tells a real position from an empty one.
      EXPECT_EQ(fakes_->asked_position.x, 400.0f);
      EXPECT_EQ(fakes_->asked_position.y, 80.0f);
    }
    if (c.expected < 0) {
      EXPECT_EQ(GetLiveSoundRequestCount(), 0);
      continue;
    }
    ASSERT_EQ(GetLiveSoundRequestCount(), 1);
    const SoundRequest* request = GetSoundRequest(0);
    EXPECT_EQ(request->cueId, c.expected);
    EXPECT_EQ(request->priority, 0);
    EXPECT_EQ(request->positional, 1);
    EXPECT_EQ(request->position[0], 400.0f);
    EXPECT_EQ(request->position[1], 80.0f);
    EXPECT_EQ(request->position[2], 0.0f);
  }
}

TEST_F(AttackTest, AFirstBlurValueAbove0StartsTheBlurWithTheFourValues) {
  struct Case {
    const char* name;
    float blur[4];
    bool started;
  };
  // The first value alone decides, and 0 is not enough. The other three are the same in every row,
  // so they cannot be what starts the blur.
  const Case cases[] = {
      {"none", {0.0f, 0.3f, 0.8f, 1.5f}, false},
      {"negative", {-4.0f, 0.3f, 0.8f, 1.5f}, false},
      {"a blur", {12.0f, 0.3f, 0.8f, 1.5f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    GetBlur()->Stop();
    AttackDesc desc = SphereAt(0.0f, 0.0f, 0.0f, 1, 0);
    for (int i = 0; i < 4; ++i) desc.blur[i] = c.blur[i];
    ASSERT_TRUE(atk_.Spawn(desc, nullptr));
    Frame();
    const CBlur& blur = *GetBlur();
    ASSERT_EQ(blur.IsActive(), c.started);
    if (!c.started) continue;
    // The first value comes back as the duration and the third as the alpha, whose step spreads it
    // over the duration: 0.8 / 12.
    EXPECT_EQ(blur.GetDuration(), 12.0f);
    EXPECT_EQ(blur.GetAlpha(), 0.8f);
    EXPECT_FLOAT_EQ(blur.GetAlphaStep(), 0.8f / 12.0f);
    EXPECT_EQ(blur.GetCopies(), 1);
  }
}

// Every landed-hit reaction and hit callback, in order.
std::vector<std::string> g_calls;
std::string NameOf(const void* p, const std::vector<Fighter*>& fighters, const CAtkObj* attack) {
  // Compares addresses only. Each fighter is tried both as a cast and as a character, since the
  // reaction passes characters and the callback passes its owner as a cast. An unknown pointer
  // becomes a question mark and fails the comparison.
  if (p == attack) return "attack";
  for (const Fighter* f : fighters) {
    if (p == f || p == AsCharacter(f)) return f->name();
  }
  return p == nullptr ? "null" : "?";
}

TEST_F(AttackTest, ALandedHitRunsTheOwnersReactionThenTheHitCallback) {
  // Static so that the lambdas below can use them without a capture. The fighters belong to the
  // running fixture, so the list is filled anew before use.
  static std::vector<Fighter*> named;
  static const CAtkObj* current = nullptr;
  named.assign(std::begin(fighters_), std::end(fighters_));
  fakes_->on_landed = [](CCharacter* owner, CCharacter* target) {
    g_calls.push_back("reaction " + NameOf(owner, named, current) + " > " + NameOf(target, named, current));
  };
  const AttackHitCallback callback = [](CCast* owner, CCharacter* target, CAtkObj* attack) {
    g_calls.push_back("callback " + NameOf(owner, named, current) + " " + NameOf(target, named, current) +
                      " " + NameOf(attack, named, current));
  };
  struct Case {
    const char* name;
    float x;  // the target's place: foe0 or the crate
    bool owner_character;
    bool with_callback;
    std::vector<std::string> expected;
  };
  // The reaction and the callback both need a character on each side. The callback is set in the
  // last two rows and still must not run, for want of a target character or an owner character.
  const Case cases[] = {
      {"on a character", 0.0f, true, true, {"reaction hero > foe0", "callback hero foe0 attack"}},
      {"without a hit callback", 0.0f, true, false, {"reaction hero > foe0"}},
      {"on a cast that is no character", 1600.0f, true, true, {}},
      {"without an owner character", 0.0f, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    g_calls.clear();
    atk_.SetOwnerCharacter(c.owner_character ? AsCharacter(&hero_) : nullptr);
    atk_.SetHitCallback(c.with_callback ? callback : nullptr);
    CAtkObj* attack = nullptr;
    ASSERT_TRUE(atk_.Spawn(SphereAt(c.x, 0.0f, 0.0f, 1, 0), &attack));
    // Set before the frame, because the callback runs inside it and needs to recognise this
    // attack.
    current = attack;
    Frame();
    // Holds in every case, so an empty call list means the calls were withheld and not that the
    // attack missed.
    EXPECT_EQ(atk_.GetComboHits(), 1u) << "the hit landed";
    EXPECT_EQ(g_calls, c.expected);
  }
  // The attack lies in the controller's pool, which TearDown gives back, so the static pointer is
  // not kept.
  current = nullptr;
}

// ------------------------------------------------------------------ capsules

TEST_F(AttackTest, ACapsuleTurnsItsSegmentWithItsRotation) {
  struct Case {
    const char* name;
    Float4 rotation;
    Float4 end;  // the world end of local (300, 0, 0) from (1000, 80, 0)
  };
  // A quarter turn about y carries +x to -z, so the end lies at z -300; about z it carries +x to
  // +y, and 80 + 300 gives 380. The start of the segment is the local origin and stays in place
  // under every turn.
  const Case cases[] = {
      {"unturned", {0.0f, 0.0f, 0.0f, 0.0f}, {1300.0f, 80.0f, 0.0f, 0.0f}},
      {"a quarter turn about y", {0.0f, kQuarterTurn, 0.0f, 0.0f}, {1000.0f, 80.0f, -300.0f, 0.0f}},
      {"a half turn about y", {0.0f, kHalfTurn, 0.0f, 0.0f}, {700.0f, 80.0f, 0.0f, 0.0f}},
      {"a quarter turn about z", {0.0f, 0.0f, kQuarterTurn, 0.0f}, {1000.0f, 380.0f, 0.0f, 0.0f}},
  };
  // The turns go through sines and cosines of rounded angles, so the ends are compared with a
  // small tolerance.
  const auto expect_near = [](const Float4& got, const Float4& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atk_.Reset(true);
    AttackDesc desc = SphereAt(1000.0f, 0.0f, 100.0f, 1, 0);
    desc.shape_kind = kShapeCapsule;
    desc.rotation = c.rotation;
    desc.segment_start = {0.0f, 0.0f, 0.0f, 0.0f};
    desc.segment_end = {300.0f, 0.0f, 0.0f, 0.0f};
    CAtkObj* attack = nullptr;
    ASSERT_TRUE(atk_.Spawn(desc, &attack));
    // Called directly because this step places the capsule's ends from the position and the
    // rotation; no frame is needed.
    attack->PostUpdate();
    expect_near(attack->GetCapsuleBottom(), {1000.0f, 80.0f, 0.0f, 0.0f});
    expect_near(attack->GetCapsuleTop(), c.end);
    EXPECT_EQ(attack->GetStoredRotation().y, c.rotation.y);

    // Placed elsewhere, the segment moves along at once.
    attack->PlaceAt({-1000.0f, 80.0f, 500.0f, 1.0f});
    expect_near(attack->GetCapsuleBottom(), {-1000.0f, 80.0f, 500.0f, 0.0f});
    expect_near(attack->GetCapsuleTop(), {c.end.x - 2000.0f, c.end.y, c.end.z + 500.0f, 0.0f});
  }
}

TEST_F(AttackTest, ATurnedCapsuleHitsWhereItPoints) {
  foe0_.Stand(1000.0f, -300.0f);  // under the turned end
  foe1_.Stand(1300.0f, 0.0f);     // where the unturned end would be
  AttackDesc desc = SphereAt(1000.0f, 0.0f, 100.0f, 9, 0);
  desc.shape_kind = kShapeCapsule;
  desc.rotation = {0.0f, kQuarterTurn, 0.0f, 0.0f};
  desc.segment_end = {300.0f, 0.0f, 0.0f, 0.0f};
  CAtkObj* attack = nullptr;
  ASSERT_TRUE(atk_.Spawn(desc, &attack));
  // The first check of a frame comes before the first post-update, so the capsule has to be placed
  // by hand for this frame to test the turned segment.
  attack->PlaceAt(desc.position);
  Frame();
  EXPECT_EQ(foe0_.hits(), 1);
  EXPECT_EQ(foe1_.hits(), 0);
}

}  // namespace
