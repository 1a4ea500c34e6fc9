// Cast controllers: the place table of CCasts (registering, look-ups, a
// table the pool cannot supply, a caller's table) and its passes, which
// stop once the live count taken at the start was met; the frame's cast
// lists: which pairs the overlap check tests, which targets an attack may
// hit, the depth sort (not-a-number keys included), the draw passes and
// hide counters, restoring positions, and rotating list 0 into list 1.
#include "cast/cast_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cast/attack/attack.h"
#include "cast/cast.h"
#include "cast/character_hooks.h"
#include "graphics/camera.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

using Log = std::vector<std::string>;

// A quiet NaN compares unequal to everything, itself included, so the tests below look for it with
// std::isnan or by the sign of a comparison, not by equality.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A cast that writes each call a controller makes into a shared log as
// "<name>.<call>", and can run an action inside its Update and Draw (to
// change the table while a pass walks it). Its push-away only records the
// pair, so no test moves a cast and every overlapping pair stays one.
class Probe : public CCast {
 public:
  // The probe keeps only a pointer to the log, so the log must outlive it. SetKind runs after
  // Reset, which makes the requested kind the last one written.
  Probe(std::string name, Log* log, int kind = 0) : name_(std::move(name)), log_(log) {
    Reset();
    SetKind(kind);
  }

  void Update(float) override {
    // The entry is written before the action runs, so whatever the action causes appears later in
    // the log than the call that started it.
    Note("update");
    if (during_) during_();
  }
  void PostUpdate() override { Note("post"); }
  void LateUpdate() override { Note("late"); }
  void Draw(const Matrix44&, const Matrix44&) override {
    Note("draw");
    if (during_) during_();
  }
  void DrawPassA(const Matrix44&, const Matrix44&) override { Note("a"); }
  void DrawPassB(const Matrix44&, const Matrix44&) override { Note("b"); }
  void DrawPassC(const Matrix44&, const Matrix44&) override { Note("c"); }
  // Unlike the other overrides, this one also forwards to CCast, so a test can check the resulting
  // coordinates as well as the order of calls.
  void RestorePosition() override {
    Note("restore");
    CCast::RestorePosition();
  }
  void OnPositionRestored() override { Note("restored"); }
  // The entry reads "first.tests second", which shows the direction of a pair as well as its
  // members. A second cast that is not a Probe would appear as "?".
  bool PushAwayFrom(const CCast& other, float, bool) override {
    const auto* probe = dynamic_cast<const Probe*>(&other);
    Note("tests " + (probe != nullptr ? probe->name_ : std::string("?")));
    return false;
  }
  bool ReceiveAttack(CAtkObj*) override {
    Note("hit");
    return true;
  }
  // Once asked to, the probe answers as its own character.
  CCharacter* AsCharacter() override { return character_ ? reinterpret_cast<CCharacter*>(this) : nullptr; }
  // The pointer AsCharacter then returns is only an identity to compare: the object behind it is a
  // Probe, so nothing may be read through it as a CCharacter.
  void ActAsCharacter() { character_ = true; }

  // Passing nullptr leaves the std::function empty, which the checks in Update and Draw treat as
  // no action.
  void RunDuring(std::function<void()> action) { during_ = std::move(action); }
  // Places the cast's body at (x, y, z) with bounds for a standing cast.
  void Place(float x, float y = 0.0f, float z = 0.0f) {
    Float4 p{x, y, z, 0.0f};
    SetPosition(p);
    StorePosition();
    // The bounds come last because they have to follow the position just set. A cast moved without
    // this step would be tested for overlap where it used to stand.
    UpdateBounds();
  }

 private:
  void Note(const std::string& call) { log_->push_back(name_ + "." + call); }

  std::string name_;
  // Not owned. The probes of a test share one log, so the order of entries across different casts
  // can be checked too.
  Log* log_;
  std::function<void()> during_;
  bool character_ = false;
};

// A camera whose view has a chosen row 3 (the depth key's weights).
class RowCamera : public CCamera {
 public:
  explicit RowCamera(const Float4& row3) {
    // The identity fills rows 0 to 2, and only then is row 3 replaced. In the other order the
    // chosen weights would be lost.
    SetIdentityMatrix(&fixed_view_);
    fixed_view_.r[3] = row3;
  }
  void GetView(Matrix44* out) override { *out = fixed_view_; }
  void GetProjection(Matrix44* out) override { SetIdentityMatrix(out); }

 private:
  Matrix44 fixed_view_;
};

// Looked up at each call, so no pointer is kept past the memory map that SetUp builds and TearDown
// ends.
MemoryMapPool* Pool() { return GetMemoryMapPool(2); }

class CastCtrlTest : public ::testing::Test {
 protected:
  // The arena comes first and the memory map second; TearDown undoes them in the opposite order. A
  // controller that a test creates for itself has to be released in the test body, while the pool
  // still exists.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
  }
  void TearDown() override {
    // A test may install hooks that are local to its body, so the global pointer is cleared before
    // another test can reach it.
    SetCharacterHooks(nullptr);
    // The two lists are global and outlive the fixture, but their tables come from the pool. They
    // are given back before the memory map goes, or the next test would start with tables in
    // memory that is no longer there.
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    TermMemoryMap();
    FreeMemoryArena();
  }

  Log log_;
};

// The two global lists as a frame sees them.
class CastListTest : public CastCtrlTest {
 protected:
  // The base SetUp must run first, since the tables are taken from the pool it prepares. List 0
  // gets a cast table and an attack table, list 1 a cast table only. The capacity checks matter
  // because a table that could not be allocated shows up as capacity 0, not as an error.
  void SetUp() override {
    CastCtrlTest::SetUp();
    GetCastList(0)->CreateWithAttackList(128, 128);
    GetCastList(1)->Create(128, nullptr, 0);
    ASSERT_EQ(GetCastList(0)->GetCapacity(), 128);
    ASSERT_EQ(GetCastList(0)->GetAttackCapacity(), 128);
    ASSERT_EQ(GetCastList(1)->GetCapacity(), 128);
  }

  static CCastCtrl& List() { return *GetCastList(0); }
  // The log entries that end in `suffix`, in order.
  Log Calls(const std::string& suffix) const {
    Log out;
    for (const std::string& e : log_) {
      // The length is tested first because the subtraction is unsigned: for "a.post" and the
      // suffix "enemy.hit", 6 - 9 would wrap to a huge position, and compare would throw.
      if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) {
        out.push_back(e);
      }
    }
    return out;
  }
};

// ------------------------------------------------------------------ CCasts

TEST_F(CastCtrlTest, AddTakesTheFirstFreePlaceAndRegisterRefusesATakenOne) {
  CCasts casts;
  casts.Create(4, nullptr, 0);
  ASSERT_EQ(casts.GetCapacity(), 4);
  Probe a("a", &log_), b("b", &log_), c("c", &log_), d("d", &log_), e("e", &log_);

  // Taking places 0 and 2 leaves a gap at 1, so the Add that follows shows that the lowest free
  // place is used and not the one after the last cast.
  EXPECT_EQ(casts.Register(&a, 0), 0);
  EXPECT_EQ(casts.Register(&b, 2), 2);
  EXPECT_EQ(casts.Add(&c), 1);
  EXPECT_EQ(c.GetIndex(), 1);
  // Place 2 holds b. The refused cast keeps index -1 and b stays where it is.
  EXPECT_EQ(casts.Register(&d, 2), -1);
  EXPECT_EQ(d.GetIndex(), -1);
  EXPECT_EQ(casts.Get(2), &b);
  EXPECT_EQ(casts.Register(nullptr, 3), -1);
  EXPECT_EQ(casts.Add(nullptr), -1);
  // Only a, b and c count; the refused and the null registrations left no trace.
  EXPECT_EQ(casts.GetCount(), 3);

  EXPECT_EQ(casts.Add(&d), 3);
  EXPECT_EQ(casts.Add(&e), -1);
  EXPECT_EQ(casts.FindFreeIndex(), -1);
  EXPECT_EQ(casts.IndexOf(&d), 3);
  EXPECT_EQ(casts.IndexOf(&e), -1);

  // Unregistering works both ways: the place becomes null and the cast's own index goes back to
  // -1. The count falls from 4 to 3, and e, refused a moment ago, now fits into place 1.
  casts.Unregister(1);
  EXPECT_EQ(c.GetIndex(), -1);
  EXPECT_EQ(casts.Get(1), nullptr);
  EXPECT_EQ(casts.GetCount(), 3);
  EXPECT_EQ(casts.Add(&e), 1);

  casts.Clear();
  EXPECT_EQ(casts.GetCount(), 0);
  // c is left out because it was already unregistered above; these four are the casts Clear had to
  // reset.
  for (const Probe* p : {&a, &b, &d, &e}) EXPECT_EQ(p->GetIndex(), -1);
  casts.Release();
}

TEST_F(CastCtrlTest, IndicesOutsideTheTableAreRefused) {
  CCasts casts;
  casts.Create(4, nullptr, 0);
  Probe kept("kept", &log_), outsider("outsider", &log_);
  // The cast sits in the last valid place, right beside index 4, the first one that must be
  // refused.
  ASSERT_EQ(casts.Register(&kept, 3), 3);

  // The values are one below the range, one and two past its end, and both extremes of int. Each
  // round also checks that neither Register nor Unregister with such an index disturbs the cast in
  // place 3.
  for (const int index : {-1, 4, 5, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(casts.Register(&outsider, index), -1);
    EXPECT_EQ(outsider.GetIndex(), -1);
    EXPECT_EQ(casts.Get(index), nullptr);
    casts.Unregister(index);
    EXPECT_EQ(casts.GetCount(), 1);
    EXPECT_EQ(casts.Get(3), &kept);
    EXPECT_EQ(kept.GetIndex(), 3);
  }
  casts.Release();
}

TEST_F(CastCtrlTest, ATableThePoolCannotSupplyLeavesNothingToAddTo) {
  // One block takes all the free space of pool 2. The 16-byte request after it must fail, which
  // proves that nothing is left over that a small table could still be cut from.
  void* everything = MemoryMapAlloc(2, Pool()->FreeSpace(), 16);
  ASSERT_NE(everything, nullptr);
  ASSERT_EQ(MemoryMapAlloc(2, 16, 16), nullptr);
  Probe p("p", &log_);

  CCasts casts;
  casts.Create(4, nullptr, 0);
  EXPECT_EQ(casts.GetCapacity(), 0);
  EXPECT_EQ(casts.Add(&p), -1);
  EXPECT_EQ(casts.Register(&p, 0), -1);
  EXPECT_EQ(casts.Get(0), nullptr);
  EXPECT_EQ(casts.FindFreeIndex(), -1);
  // With capacity 0 the passes have nothing to walk, but they and Release must still be callable.
  casts.UpdateAll(1.0f);
  casts.DrawAll();
  casts.Release();

  // The same for a cast list and its attack list.
  CCastCtrl list;
  list.CreateWithAttackList(4, 4);
  EXPECT_EQ(list.GetCapacity(), 0);
  EXPECT_EQ(list.GetAttackCapacity(), 0);
  CAtkObj attack;
  list.Append(&p);
  list.AddAttack(&attack);
  EXPECT_EQ(list.GetListCount(), 0);
  EXPECT_EQ(list.GetAttackCount(), 0);
  list.CheckOverlaps();
  list.CheckAttacks();
  list.PostUpdateAll();
  list.Release();

  // An empty log shows that p was never reached by a pass, so none of the refused additions took
  // effect quietly.
  EXPECT_TRUE(log_.empty());
  MemoryMapFree(2, everything);
}

TEST_F(CastCtrlTest, ACallersTableIsUsedButNotOwned) {
  Probe stale("stale", &log_), p("p", &log_);
  CCasts casts;
  const int bytes = casts.GetWorkSize(8);
  // Eight pointers of 8 bytes each give 64, so the expected size assumes a 64-bit platform.
  EXPECT_EQ(bytes, 64);
  auto** table = static_cast<CCast**>(MemoryMapAlloc(2, bytes, 16));
  ASSERT_NE(table, nullptr);
  // The table is filled with a valid pointer, so the null checks after Create prove that it clears
  // a caller's table; fresh memory might have been zero by chance.
  for (int i = 0; i < 8; ++i) table[i] = &stale;
  const int32_t free_with_table = Pool()->FreeSpace();

  casts.Create(8, table, 0);
  EXPECT_EQ(casts.GetCapacity(), 8);
  EXPECT_EQ(Pool()->FreeSpace(), free_with_table);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i], nullptr) << i;
  EXPECT_EQ(casts.Add(&p), 0);
  EXPECT_EQ(table[0], &p);
  // Release lets go of the table without freeing it, so the free space stays the same and the test
  // has to free the block itself.
  casts.Release();
  EXPECT_EQ(Pool()->FreeSpace(), free_with_table);  // still the caller's
  MemoryMapFree(2, table);

  // Without a table the controller takes one from pool 2 and gives it back.
  const int32_t free_before = Pool()->FreeSpace();
  // The same controller is used again after Release. This time the free space drops by exactly the
  // 64 bytes of the table, and Release brings it back.
  casts.Create(8, nullptr, 0);
  EXPECT_EQ(Pool()->FreeSpace(), free_before - bytes);
  casts.Release();
  EXPECT_EQ(Pool()->FreeSpace(), free_before);
}

TEST_F(CastCtrlTest, UpdateAllVisitsTheLiveCountOfCastsAndStops) {
  CCasts casts;
  casts.Create(10, nullptr, 0);
  Probe third("p3", &log_), seventh("p7", &log_), late("p9", &log_);
  ASSERT_EQ(casts.Register(&third, 3), 3);
  ASSERT_EQ(casts.Register(&seventh, 7), 7);
  // A cast registered during the pass is past the count taken at its start.
  seventh.RunDuring([&] { casts.Register(&late, 9); });

  casts.UpdateAll(1.0f);
  // The count at the start was 2. Places 3 and 7 meet it, so the scan ends before place 9,
  // although p9 was registered there while p7 was being updated.
  EXPECT_EQ(log_, (Log{"p3.update", "p7.update"}));
  EXPECT_EQ(casts.GetCount(), 3);

  log_.clear();
  seventh.RunDuring(nullptr);
  // The count is now 3, so this pass goes on to place 9.
  casts.UpdateAll(1.0f);
  casts.PostUpdateAll();
  EXPECT_EQ(log_, (Log{"p3.update", "p7.update", "p9.update", "p3.post", "p7.post", "p9.post"}));
  casts.Release();
}

TEST_F(CastCtrlTest, DrawAllCountsOnlyActiveCastsTowardTheLiveCount) {
  CCasts casts;
  casts.Create(10, nullptr, 0);
  Probe idle("idle", &log_), shown("shown", &log_), late("late", &log_), later("later", &log_);
  idle.ClearFlag(kCastActive);
  ASSERT_EQ(casts.Register(&idle, 0), 0);
  ASSERT_EQ(casts.Register(&shown, 2), 2);
  // Live count 2 at the start, one of them inactive: the scan goes on past
  // place 2 and draws the next active cast, then stops at two drawn.
  shown.RunDuring([&] { casts.Register(&late, 5); });
  late.RunDuring([&] { casts.Register(&later, 7); });

  casts.DrawAll();
  // idle at place 0 is passed over without being counted, shown is the first drawn and late the
  // second, which meets the count of 2. later, registered at place 7 during late's draw, is not
  // reached.
  EXPECT_EQ(log_, (Log{"shown.draw", "late.draw"}));
  casts.Release();
}

// --------------------------------------------------------------- the lists

TEST_F(CastListTest, AppendIgnoresNullAndDropsPastCapacity) {
  std::vector<Probe> casts;
  // One cast more than the list's 128 places, so the last Append has nowhere to go.
  casts.reserve(129);
  // (Appended: GCC 12's optimiser warns wrongly about a literal or string
  // + a temporary string.)
  for (int i = 0; i < 129; ++i) casts.emplace_back(std::string("p").append(std::to_string(i)), &log_);
  List().Append(nullptr);
  EXPECT_EQ(List().GetListCount(), 0);
  for (Probe& p : casts) {
    // A recognisable index, to show below that Append does not write it the way Register and Add
    // do.
    p.SetIndex(7);
    List().Append(&p);
  }
  EXPECT_EQ(List().GetListCount(), 128);
  // The cast at 127 fills the last place and the one at 128 is dropped without notice; the list
  // does not wrap round or overwrite.
  EXPECT_EQ(List().GetListed(127), &casts[127]);
  EXPECT_EQ(List().GetListed(128), nullptr);
  EXPECT_EQ(List().GetListed(-1), nullptr);
  EXPECT_EQ(casts[5].GetIndex(), 7);  // appending leaves the index alone
}

TEST_F(CastListTest, CheckOverlapsKeepsFightersOffFieldObjectsAndFieldObjectsSecond) {
  Probe party("party", &log_, 0), enemy("enemy", &log_, 1), npc("npc", &log_, 2), field("field", &log_, 4),
      crate("crate", &log_, 4), ghost("ghost", &log_, 2), mist("mist", &log_, 2), far("far", &log_, 2);
  ghost.ClearFlag(kCastActive);
  mist.ClearFlag(kCastSolid);
  float x = 0.0f;
  for (Probe* p : {&party, &enemy, &npc, &field, &crate, &ghost, &mist, &far}) {
    // Full push moves only the first cast of a pair, so each tested pair
    // shows once, as first.PushAwayFrom(second).
    p->SetFlag(kCastFullPush);
    p->Place(x);
    x += 8.0f;
    List().Append(p);
  }
  // The list holds pointers, so moving the cast after it was appended still counts. At x = 3000
  // its new bounds are clear of the others, which stand between 0 and 48.
  far.Place(3000.0f);

  List().CheckOverlaps();
  Log tested = log_;
  // Both logs are sorted because the test fixes which pairs are checked, not in what order.
  std::sort(tested.begin(), tested.end());
  // party, enemy and npc are tested with one another in both directions, which gives 3 x 2 = 6
  // entries. Only npc is also tested against the two casts of kind 4, always as the first of the
  // pair, for 8 in all. field and crate are not tested with each other, and ghost (inactive), mist
  // (not solid) and far (out of reach) appear in no pair.
  Log expected{"party.tests enemy", "party.tests npc", "enemy.tests party", "enemy.tests npc",
               "npc.tests party",   "npc.tests enemy", "npc.tests field",   "npc.tests crate"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tested, expected);
}

TEST_F(CastListTest, RestorePositionsRestoresEveryCastThenTellsEach) {
  Probe a("a", &log_), b("b", &log_);
  a.Place(0.0f);
  b.Place(500.0f);
  Float4 push{30.0f, 0.0f, -20.0f, 0.0f};
  a.Translate(push);
  List().Append(&a);
  List().Append(&b);

  List().RestorePositions();
  // There are two passes: each cast is restored before the first one is told, so a cast reacting
  // in OnPositionRestored sees the others already in place.
  EXPECT_EQ(log_, (Log{"a.restore", "b.restore", "a.restored", "b.restored"}));
  // The translation survives the restore: a was placed at 0 and pushed by (30, 0, -20), and it
  // ends there, while b, which was not pushed, stays at 500.
  EXPECT_FLOAT_EQ(a.PositionRef().x, 30.0f);
  EXPECT_FLOAT_EQ(a.PositionRef().z, -20.0f);
  EXPECT_FLOAT_EQ(b.PositionRef().x, 500.0f);

  log_.clear();
  // The single form restores the cast in one place of list 0 and does not call OnPositionRestored.
  // With two casts listed, 2 and -1 name no cast and are ignored.
  RestoreListedPosition(1);
  RestoreListedPosition(2);
  RestoreListedPosition(-1);
  EXPECT_EQ(log_, (Log{"b.restore"}));
}

// The casts around one attack object, all touching it.
class AttackTest : public CastListTest {
 protected:
  void SetUp() override {
    CastListTest::SetUp();
    attack_.Reset();
    attack_.SetKind(10);
    attack_.SetRemainingHits(1);
    Float4 at{0.0f, 0.0f, 0.0f, 0.0f};
    attack_.SetPosition(at);
    // This has to follow SetPosition, because the attack is matched by its bounds.
    attack_.UpdateBounds();
    float x = 0.0f;
    for (Probe* p : targets_) {
      p->Place(x);
      x += 5.0f;
    }
    Relist();
  }

  // The next frame's list: the targets, then the attack object (attack
  // objects are listed casts too); no attack listed yet.
  void Relist() {
    List().ClearList();
    for (Probe* p : targets_) List().Append(p);
    List().Append(&attack_);
  }

  // The fixture's attack, second and third, all the party's and at the
  // origin, added to the attack list in that order.
  void AddThreeAttacks(CAtkObj& second, CAtkObj& third) {
    // Only the two new attacks are set up here; the fixture's own was prepared in SetUp and just
    // gets its owner below.
    for (CAtkObj* a : {&second, &third}) {
      a->Reset();
      a->SetKind(10);
      a->SetRemainingHits(1);
      Float4 at{0.0f, 0.0f, 0.0f, 0.0f};
      a->SetPosition(at);
      a->UpdateBounds();
    }
    for (CAtkObj* a : {&attack_, &second, &third}) {
      a->SetOwner(&party_);
      List().AddAttack(a);
    }
  }

  Probe party_{"party", &log_, 0}, mate_{"mate", &log_, 0}, enemy_{"enemy", &log_, 1},
      crate_{"crate", &log_, 4}, spell_{"spell", &log_, 10}, glyph_{"glyph", &log_, 11};
  // The order here is the order in the list, and so the order in which hits appear in the log.
  Probe* targets_[6] = {&party_, &mate_, &enemy_, &crate_, &spell_, &glyph_};
  CAtkObj attack_;
};

TEST_F(AttackTest, AnAttackNeverHitsItsOwnerItsOwnersKindOrAttacks) {
  struct Case {
    const char* name;
    Probe* owner;
    uint32_t hits;
    Log expected;
  };
  // With party_ as owner, mate_ is spared because it shares kind 0, which leaves enemy_ and
  // crate_. Without an owner there is no kind to spare, and all four are hit. spell_ and glyph_,
  // of kinds 10 and 11, are hit in no case, and neither is anyone when no hits remain.
  const Case cases[] = {
      {"party's", &party_, 1, {"enemy.hit", "crate.hit"}},
      {"enemy's", &enemy_, 1, {"party.hit", "mate.hit", "crate.hit"}},
      {"field object's", &crate_, 1, {"party.hit", "mate.hit", "enemy.hit"}},
      {"ownerless", nullptr, 1, {"party.hit", "mate.hit", "enemy.hit", "crate.hit"}},
      {"spent", &party_, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    attack_.SetOwner(c.owner);
    // One remaining hit does not mean one target: with a count of 1 the ownerless attack still
    // reaches four casts in a single check.
    attack_.SetRemainingHits(c.hits);
    List().AddAttack(&attack_);
    List().CheckAttacks();
    EXPECT_EQ(log_, c.expected);
    // Without a fresh list the next round would add the attack a second time, and its targets
    // would be logged twice.
    Relist();
  }
}

// The timeline hook; the casts of its test are each their own character.
struct TimelineSpy {
  // These are static because the hook is a plain function pointer without a context argument. They
  // keep their values between cases, so the test resets what it compares.
  static inline const CCast* refused = nullptr;
  static inline int calls = 0;
  static inline CCharacter* last_owner = nullptr;
  static inline const void* last_record = nullptr;
  static inline int last_frame = -1;

  static CCharacter* AsCharacter(const CCast* cast) {
    return reinterpret_cast<CCharacter*>(const_cast<CCast*>(cast));
  }
  static bool Run(CCharacter* owner, const void* record, int frame, CCharacter* target) {
    ++calls;
    last_owner = owner;
    last_record = record;
    last_frame = frame;
    // False refuses the target. The call has been counted by then, so a refusal still shows up in
    // the number of calls.
    return target != AsCharacter(refused);
  }
};

TEST_F(AttackTest, ATimelineThatRefusesSkipsItsTarget) {
  const CharacterHooks hooks{.run_action_timeline = &TimelineSpy::Run};
  SetCharacterHooks(&hooks);
  // The targets must answer as characters here, so that Run receives a pointer it can match
  // against the refused one.
  for (Probe* p : targets_) p->ActAsCharacter();
  TimelineSpy::refused = &enemy_;
  // Only the address is used, as a mark to recognise the record by; the value is not read.
  const int record = 0;
  CCharacter* const owner = TimelineSpy::AsCharacter(&party_);

  struct Case {
    const char* name;
    CCharacter* character;
    const void* record;
    int frame;
    bool asked;
  };
  // The timeline is asked only with an owner character, an action record
  // and a frame of 0 or more.
  const Case cases[] = {
      {"frame 0", owner, &record, 0, true},          {"frame 12", owner, &record, 12, true},
      {"no frame", owner, &record, -1, false},       {"no record", owner, nullptr, 12, false},
      {"no character", nullptr, &record, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    TimelineSpy::calls = 0;
    // Reset so that a frame left from the previous case cannot satisfy the check when the timeline
    // was not called.
    TimelineSpy::last_frame = -1;
    attack_.SetOwner(&party_);
    attack_.SetOwnerCharacter(c.character);
    attack_.SetActionRecord(c.record);
    attack_.SetTimelineFrame(c.frame);
    List().AddAttack(&attack_);
    List().CheckAttacks();
    if (c.asked) {
      // The timeline is asked about enemy_ and crate_ and refuses the first, so only the crate is
      // hit. mate_ shares the owner's kind and is dropped before the question is put.
      EXPECT_EQ(log_, (Log{"crate.hit"}));
      EXPECT_EQ(TimelineSpy::calls, 2);  // the two eligible targets
      EXPECT_EQ(TimelineSpy::last_owner, owner);
      EXPECT_EQ(TimelineSpy::last_record, &record);
      EXPECT_EQ(TimelineSpy::last_frame, c.frame);
    } else {
      // When the timeline cannot be asked, that counts as consent: both eligible targets are hit.
      EXPECT_EQ(log_, (Log{"enemy.hit", "crate.hit"}));
      EXPECT_EQ(TimelineSpy::calls, 0);
    }
    Relist();
  }
}

TEST_F(AttackTest, EveryListedAttackIsCheckedAndAFullAttackListDropsMore) {
  CAtkObj second, third;
  AddThreeAttacks(second, third);
  EXPECT_EQ(List().GetAttackCount(), 3);
  EXPECT_EQ(third.GetIndex(), 2);
  EXPECT_EQ(List().GetAttack(1), &second);

  List().CheckAttacks();
  // Three attacks each hit the enemy once; an attack does not shield a target from the next one.
  EXPECT_EQ(Calls("enemy.hit").size(), 3u);
  EXPECT_EQ(Calls("crate.hit").size(), 3u);
  EXPECT_EQ(List().GetAttackCount(), 3);  // every counted attack was listed

  // A list with room for two attacks takes no third.
  CCastCtrl small;
  small.CreateWithAttackList(4, 2);
  // The third attack still carries index 2 from the big list. Setting it to -1 makes the later
  // check meaningful: an attack that is dropped gets no index.
  third.SetIndex(-1);
  for (CAtkObj* a : {&attack_, &second, &third}) small.AddAttack(a);
  EXPECT_EQ(small.GetAttackCount(), 2);
  EXPECT_EQ(third.GetIndex(), -1);
  EXPECT_EQ(small.FindFreeAttackIndex(), -1);
  small.Release();
}

// The list's own operations never empty a counted place; the test does it
// behind the list's back (explicit instantiation may name a private
// member), as a place overwritten elsewhere would.
template <typename Tag, typename Tag::type Member>
struct PrivateMember {
  // Instantiating the template defines this function at namespace scope, and it returns the member
  // pointer given as the template argument.
  friend typename Tag::type Reach(Tag) { return Member; }
};
struct AttackListOf {
  using type = CAtkObj** CCastCtrl::*;
  // Declares the same function as a friend of the tag, which lets a call with an AttackListOf
  // argument find it.
  friend type Reach(AttackListOf);
};
template struct PrivateMember<AttackListOf, &CCastCtrl::attack_list_>;

TEST_F(AttackTest, AttacksCountedButNotListedAreForgotten) {
  CAtkObj second, third;
  AddThreeAttacks(second, third);
  ASSERT_EQ(List().GetAttackCount(), 3);
  (List().*Reach(AttackListOf{}))[1] = nullptr;

  // Place 1 is now empty while the count still says 3. The check must look past the gap to the
  // third attack and then set the count to the 2 it found; stopping at the gap would leave a
  // single enemy hit.
  List().CheckAttacks();
  EXPECT_EQ(List().GetAttackCount(), 2);
  EXPECT_EQ(Calls("enemy.hit").size(), 2u) << "both listed attacks were checked";
}

TEST_F(CastListTest, RotateMovesListZeroIntoListOneAndEmptiesIt) {
  EXPECT_EQ(GetCastList(2), nullptr);
  EXPECT_EQ(GetCastList(-1), nullptr);
  Probe stale("stale", &log_), a("a", &log_), b("b", &log_), c("c", &log_);
  CAtkObj attack;
  attack.Reset();
  // A leftover in list 1, which the rotation must replace and not add to.
  GetCastList(1)->Append(&stale);
  int index = 10;
  for (Probe* p : {&a, &b, &c}) {
    p->SetIndex(index++);
    List().Append(p);
  }
  // List 1 was made without an attack table, so this attack has nowhere to move to. It simply has
  // to be gone from list 0 afterwards.
  List().AddAttack(&attack);

  RotateCastLists();
  CCastCtrl& previous = *GetCastList(1);
  EXPECT_EQ(previous.GetListCount(), 3);
  EXPECT_EQ(previous.GetListed(0), &a);
  EXPECT_EQ(previous.GetListed(1), &b);
  EXPECT_EQ(previous.GetListed(2), &c);
  EXPECT_EQ(previous.GetListed(3), nullptr);
  EXPECT_EQ(List().GetListCount(), 0);
  EXPECT_EQ(List().GetListed(0), nullptr);
  EXPECT_EQ(List().GetAttackCount(), 0);
  EXPECT_EQ(List().GetAttack(0), nullptr);
  // The indices were 10 to 12 before the rotation, so -1 here is something the rotation wrote.
  for (const Probe* p : {&a, &b, &c}) EXPECT_EQ(p->GetIndex(), -1);

  // The next frame lists its casts from place 0 again.
  List().Append(&c);
  EXPECT_EQ(List().GetListed(0), &c);
  RotateCastLists();
  // The second rotation brings one cast where three were, so the count must shrink as well; b and
  // c may not linger from the rotation before.
  EXPECT_EQ(previous.GetListCount(), 1);
  EXPECT_EQ(previous.GetListed(0), &c);
  EXPECT_TRUE(log_.empty());
}

TEST_F(CastListTest, WithoutACameraTheListKeepsItsOrder) {
  Probe a("a", &log_), b("b", &log_), c("c", &log_);
  float depth = 3.0f;
  for (Probe* p : {&a, &b, &c}) {
    // The depths run 3, 2, 1, so a sort by depth would give c, b, a. The order a, b, c therefore
    // shows that no sort took place.
    p->SetDepth(depth--);
    p->SetDrawOrder(9);
    List().Append(p);
  }
  List().PostUpdateAll();
  EXPECT_EQ(log_, (Log{"a.post", "b.post", "c.post"}));
  for (int i = 0; i < 3; ++i) {
    // The draw order is rewritten from the place in the list even without a sort, replacing the 9
    // set above.
    EXPECT_EQ(List().GetListed(i)->GetDrawOrder(), i);
  }
  EXPECT_FLOAT_EQ(a.GetDepth(), 3.0f);  // no camera, no key
}

TEST_F(CastListTest, WithACameraTheListFollowsTheViewRowThreeKey) {
  // key = 0.5 x - 2 y + z + 10
  RowCamera camera({0.5f, -2.0f, 1.0f, 10.0f});
  struct Spot {
    const char* name;
    Float4 at;
    float key;
  };
  // For b, 0.5 x 4 + 10 = 12; for c, -2 x 1 + 10 = 8; for e, 0.5 x -8 + 10 = 6. Ascending, that is
  // d 5, e 6, c 8, a 10, b 12. The fourth component of each position is 0, yet the 10 counts in
  // full.
  const Spot spots[] = {
      {"a", {0, 0, 0, 0}, 10.0f}, {"b", {4, 0, 0, 0}, 12.0f}, {"c", {0, 1, 0, 0}, 8.0f},
      {"d", {0, 0, -5, 0}, 5.0f}, {"e", {-8, 0, 0, 0}, 6.0f},
  };
  const Log sorted{"d", "e", "c", "a", "b"};
  using Pass = void (CCastCtrl::*)();
  const std::pair<Pass, std::string> passes[] = {{&CCastCtrl::PostUpdateAll, "post"},
                                                 {&CCastCtrl::LateUpdateAll, "late"}};
  for (const auto& [pass, call] : passes) {
    SCOPED_TRACE(call);
    log_.clear();
    std::vector<Probe> casts;
    casts.reserve(std::size(spots));
    for (const Spot& s : spots) {
      casts.emplace_back(s.name, &log_);
      casts.back().Place(s.at.x, s.at.y, s.at.z);
    }
    for (Probe& p : casts) List().Append(&p);
    List().SetCamera(&camera);
    EXPECT_EQ(List().GetCamera(), &camera);

    (List().*pass)();
    Log expected;
    for (const std::string& name : sorted) expected.push_back(name + "." + call);
    EXPECT_EQ(log_, expected);
    for (int i = 0; i < static_cast<int>(std::size(spots)); ++i) {
      // Two orders meet here: casts[i] follows the table of spots, while GetListed(i) follows the
      // sorted list.
      EXPECT_FLOAT_EQ(casts[i].GetDepth(), spots[i].key) << spots[i].name;
      EXPECT_EQ(List().GetListed(i)->GetDrawOrder(), i);
    }
    // The casts are destroyed at the end of this round, so the list must let go of its pointers
    // first.
    List().ClearList();
  }
}

TEST_F(CastListTest, ANotANumberKeySortsAfterEveryNumber) {
  RowCamera camera({1.0f, 0.25f, -0.5f, 3.0f});
  // The fixed seed gives the same sequence of numbers in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  constexpr int kCasts = 61;
  std::vector<Probe> casts;
  casts.reserve(kCasts);
  int nans = 0;
  for (int i = 0; i < kCasts; ++i) {
    casts.emplace_back(std::string("p").append(std::to_string(i)), &log_);
    // This marks 1, 5, 9 and so on up to 57, which is 15 casts, plus the first and the last: 17 of
    // 61. A not-a-number x is enough to spoil the whole key.
    const bool nan = i % 4 == 1 || i == 0 || i == kCasts - 1;
    nans += nan ? 1 : 0;
    casts.back().Place(nan ? kNaN : coordinate(rng), coordinate(rng), coordinate(rng));
  }
  for (Probe& p : casts) List().Append(&p);
  List().SetCamera(&camera);

  List().PostUpdateAll();
  ASSERT_EQ(List().GetListCount(), kCasts);
  std::vector<const CCast*> seen;
  const int numbers = kCasts - nans;
  for (int i = 0; i < kCasts; ++i) {
    const CCast* cast = List().GetListed(i);
    ASSERT_NE(cast, nullptr);
    seen.push_back(cast);
    // With 44 real keys, places 0 to 43 must hold numbers and places 44 to 60 the others.
    EXPECT_EQ(std::isnan(cast->GetDepth()), i >= numbers) << i;
    if (i > 0 && i < numbers) {
      EXPECT_LE(List().GetListed(i - 1)->GetDepth(), cast->GetDepth()) << i;
    }
  }
  // Every cast is still listed once.
  std::sort(seen.begin(), seen.end());
  // After sorting, equal pointers would be neighbours. 61 non-null entries without a repeat mean
  // that the sort neither lost nor doubled a cast.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(CastListTest, APlaceEmptiedInTheListSortsLast) {
  // Unregister on a list nulls a listed place without shortening the list;
  // the sort must not read through it.
  RowCamera camera({1.0f, 0.0f, 0.0f, 0.0f});
  Probe a("a", &log_), b("b", &log_);
  a.Place(5, 0, 0);
  b.Place(1, 0, 0);
  List().Append(&a);
  List().Append(&b);
  List().Unregister(0);
  List().SetCamera(&camera);
  List().PostUpdateAll();
  EXPECT_EQ(Calls(".post"), Log{"b.post"});
  // The empty place moved behind b, and the pass skipped it without a call.
  EXPECT_EQ(List().GetListed(0), &b);
  EXPECT_EQ(List().GetListed(1), nullptr);
}

TEST_F(CastCtrlTest, CreatingAgainGivesTheEarlierTablesBack) {
  const int32_t free_before = Pool()->FreeSpace();
  CCastCtrl list;
  list.CreateWithAttackList(16, 16);
  const int32_t once = Pool()->FreeSpace();
  list.CreateWithAttackList(16, 16);
  // The same free space after the second call means that the first pair of tables was returned;
  // otherwise it would have fallen by another pair.
  EXPECT_EQ(Pool()->FreeSpace(), once);
  list.Create(16, nullptr, 0);
  EXPECT_GT(Pool()->FreeSpace(), once) << "no attack list any more";
  list.Release();
  EXPECT_EQ(Pool()->FreeSpace(), free_before);
}

TEST(CompareCastDepthTest, OrdersNumbersAscendingAndNotANumberLast) {
  struct Case {
    float a, b;
    int sign;
  };
  // Two not-a-number keys compare as equal whatever their sign, and one against a number comes
  // last even against infinity. A sort needs such a consistent order, which a plain < on floats
  // does not give once a key is not a number.
  const Case cases[] = {
      {1.0f, 2.0f, -1},  {2.0f, 1.0f, 1}, {3.0f, 3.0f, 0},  {-0.0f, 0.0f, 0},
      {-kInf, kInf, -1}, {kNaN, 1.0f, 1}, {1.0f, kNaN, -1}, {kNaN, -kInf, 1},
      {kInf, kNaN, -1},  {kNaN, kNaN, 0}, {-kNaN, kNaN, 0},
  };
  CCast a, b;
  const CCast* pa = &a;
  const CCast* pb = &b;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    a.SetDepth(c.a);
    b.SetDepth(c.b);
    const int result = CompareCastDepth(&pa, &pb);
    // Only the sign is part of the contract, so any positive or negative result is reduced to 1 or
    // -1 before the comparison.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(IntervalOverlapTest, ClosedIntervalsInEitherOrder) {
  struct Case {
    float a, b, c, d;
    bool overlap;
    float from, to;
  };
  // The ends may come in either order: 4, 0 against 6, 2 gives 2 to 4, just as 0, 4 against 2, 6
  // does. Intervals that merely touch, such as 0 to 1 and 1 to 2, overlap in the single point 1.
  const Case cases[] = {
      {0, 4, 2, 6, true, 2, 4},  {4, 0, 6, 2, true, 2, 4},     {0, 1, 1, 2, true, 1, 1},
      {0, 10, 3, 4, true, 3, 4}, {0, 1, 1.5f, 2, false, 0, 0}, {5, 6, 2, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b) + " / " + std::to_string(c.c) + "," +
                 std::to_string(c.d));
    // A value that occurs in no case, so an output written without an overlap would be noticed.
    float out[2] = {-99.0f, -99.0f};
    EXPECT_EQ(IntervalOverlap(c.a, c.b, c.c, c.d, out), c.overlap);
    // The output is optional, and the answer must be the same without it.
    EXPECT_EQ(IntervalOverlap(c.a, c.b, c.c, c.d, nullptr), c.overlap);
    if (c.overlap) {
      EXPECT_FLOAT_EQ(out[0], c.from);
      EXPECT_FLOAT_EQ(out[1], c.to);
    } else {
      EXPECT_FLOAT_EQ(out[0], -99.0f);  // left alone
    }
  }
}

TEST_F(CastListTest, DrawPassesRunInTheirDirectionOverShownCasts) {
  Probe a("a", &log_), b("b", &log_), c("c", &log_), d("d", &log_);
  c.SetHideCount(1);
  b.SetHideCount(-2);  // a count below 1 shows
  for (Probe* p : {&a, &b, &c, &d}) List().Append(p);

  using Pass = void (CCastCtrl::*)();
  struct Case {
    Pass pass;
    const char* call;
    Log expected;
  };
  // Passes A and B walk the list from the last cast to the first, pass C and the main draw from
  // first to last. c, with a hide count of 1, is missing from all four.
  const Case cases[] = {
      {&CCastCtrl::DrawPassAAll, "a", {"d.a", "b.a", "a.a"}},
      {&CCastCtrl::DrawPassBAll, "b", {"d.b", "b.b", "a.b"}},
      {&CCastCtrl::DrawPassCAll, "c", {"a.c", "b.c", "d.c"}},
      {&CCastCtrl::DrawAll, "draw", {"a.draw", "b.draw", "d.draw"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    log_.clear();
    (List().*k.pass)();
    EXPECT_EQ(log_, k.expected);
  }

  // The main draw also leaves out inactive casts.
  log_.clear();
  a.ClearFlag(kCastActive);
  List().DrawAll();
  EXPECT_EQ(log_, (Log{"b.draw", "d.draw"}));
}

TEST_F(CastListTest, CountDownHideLowersPositiveCountersOfActiveCasts) {
  struct Case {
    bool active;
    int start, after;
  };
  // A counter stops at 0 and a negative one is left as it is. The inactive cast keeps its 3, so
  // its remaining hidden time does not run while it is inactive.
  const Case cases[] = {{true, 3, 2}, {true, 1, 0}, {true, 0, 0}, {true, -2, -2}, {false, 3, 3}};
  std::vector<Probe> casts;
  // The casts are appended while the vector is still being filled. Without the reserve, growing it
  // would move them and leave the list with dangling pointers.
  casts.reserve(std::size(cases));
  for (const Case& c : cases) {
    casts.emplace_back("p", &log_);
    if (!c.active) casts.back().ClearFlag(kCastActive);
    casts.back().SetHideCount(c.start);
    List().Append(&casts.back());
  }
  List().CountDownHide();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(casts[i].GetHideCount(), cases[i].after) << i;
  }
}

}  // namespace
