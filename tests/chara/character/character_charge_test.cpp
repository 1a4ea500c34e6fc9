// The running attack's charge windows (the hold frame, the window test,
// charge time and value) and build-up events, on attack data of the
// package writer; the charge bytes of the attack table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "attack_table_fixture.h"

namespace {

using qv::test::AttackEntryPlan;

// The package writer takes each record as 32-bit integers, so floats travel as their bit pattern.
// A plain conversion would turn 12.5 into 12, which reads back as a tiny float.
int32_t Bits(float f) {
  int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// These are the places of the two record lists within one attack of the plan.
constexpr int kChargePair = 8;
constexpr int kTimedEventPair = 9;
// Hp is full in the fixture: condition 12 (hp below a quarter) fails.
constexpr int32_t kFailing = 12;

// A charge window: conditions, gate, selector, first and last frame (half
// rate), charge time, value, no-hold flag.
std::vector<int32_t> Window(int32_t selector, int32_t first, int32_t last, float time = 0.0f,
                            int32_t value = 0, int32_t no_hold = 0, int32_t condition = 0) {
  return {condition, 0, 0, selector, first, last, Bits(time), value, no_hold};
}

// A timed event: conditions, gate, kind, first and last frame, then the
// slot, the amount per rate and the added amount as floats.
std::vector<int32_t> Event(int32_t kind, int32_t first, int32_t last, float slot, float rate, float add) {
  return {0, 0, 0, kind, first, last, Bits(slot), Bits(rate), Bits(add)};
}

// The book is declared before the character, so it is destroyed after it and the character's
// pointers into it stay valid for its whole life.
struct Running {
  AttackBook book;
  std::unique_ptr<AttackCharacter> c = std::make_unique<AttackCharacter>();

  Running(std::vector<std::vector<int32_t>> windows, std::vector<std::vector<int32_t>> events = {},
          int32_t cell_code = 2)
      : book([&] {
          AttackEntryPlan p = PlanWithAttacks(1);
          p.groups[0].rows = {Row({{0, cell_code}})};
          p.attacks[0][kChargePair].records = std::move(windows);
          p.attacks[0][kTimedEventPair].records = std::move(events);
          return p;
        }()) {
    // The tables must be bound before an attack can be started from them. The running data is then
    // set by hand to the book's first record, whose windows and events the tests supplied.
    c->Bind(book);
    c->AttackFrom(0, 0, 0, 0);
    c->pActionData = &book.data->records[0];
    c->fStepTime = 1.0f;
  }
};

// A hold needs a window whose condition passes and whose no-hold flag is clear, and an input that
// is both held and fired. If any of these is missing the answer is -1.
TEST(ChargeWindowTest, HoldFrame) {
  struct Case {
    const char* what;
    std::vector<int32_t> window;
    int32_t cell_code;
    std::function<void(AttackCharacter&)> set;
    float hold;
  };
  const auto held_fired = [](int input) {
    // The returned function outlives this call, so the input number has to be captured by copy.
    return [=](AttackCharacter& c) {
      c.fChargeTime[input] = 1.0f;
      c.bChargeFired[input] = 1;
    };
  };
  const Case cases[] = {
      {"held and fired: the last frame doubled", Window(2, 5, 10), 2, held_fired(0), 20.0f},
      {"the no-hold flag never holds", Window(2, 5, 10, 0, 0, 1), 2, held_fired(0), -1.0f},
      {"held, not fired", Window(2, 5, 10), 2, [](AttackCharacter& c) { c.fChargeTime[0] = 1.0f; }, -1.0f},
      {"fired, not held", Window(2, 5, 10), 2, [](AttackCharacter& c) { c.bChargeFired[0] = 1; }, -1.0f},
      {"held by the hold step", Window(2, 5, 10), 2,
       [](AttackCharacter& c) {
         c.fHoldStep[0] = 0.2f;
         c.bChargeFired[0] = 1;
       },
       20.0f},
      {"a hold step of 0.1 is not held", Window(2, 5, 10), 2,
       [](AttackCharacter& c) {
         // The limit itself does not count as held; the step must be above 0.1.
         c.fHoldStep[0] = 0.1f;
         c.bChargeFired[0] = 1;
       },
       -1.0f},
      {"selector 3 reads input 1", Window(3, 5, 10), 2, held_fired(1), 20.0f},
      {"selector 3 ignores input 0", Window(3, 5, 10), 2, held_fired(0), -1.0f},
      {"selector 4 on a kind-3 cell reads input 1", Window(4, 5, 10), 3, held_fired(1), 20.0f},
      {"selector 4 on a kind-14 cell reads input 0", Window(4, 5, 10), 14, held_fired(0), 20.0f},
      {"an unknown selector reads input 0", Window(9, 5, 10), 2, held_fired(0), 20.0f},
      {"the combo request as the window opens", Window(2, 5, 10), 2,
       [](AttackCharacter& c) {
         // A combo request stands in for a held input only in the step in which the window opens.
         // The window starts at 5 x 2 = 10, and frame 9.5 reaches it within the step. At 12.5 in
         // the next case the opening has passed and the request no longer holds.
         c.AddRequestBits(0x40);
         c.bChargeFired[0] = 1;
         c.fPrevMotionFrame = 9.0f;
         c.fMotionFrame = 9.5f;
       },
       20.0f},
      {"the combo request inside the window, past its opening", Window(2, 5, 10), 2,
       [](AttackCharacter& c) {
         c.AddRequestBits(0x40);
         c.bChargeFired[0] = 1;
         c.fPrevMotionFrame = 12.0f;
         c.fMotionFrame = 12.5f;
       },
       -1.0f},
      {"a window whose condition fails", Window(2, 5, 10, 0, 0, 0, kFailing), 2, held_fired(0), -1.0f},
      {"no current cell", Window(2, 5, 10), 2,
       [=](AttackCharacter& c) {
         // The input is made to hold first, so that the missing cell alone explains the -1. The
         // next case does the same for the running data.
         held_fired(0)(c);
         c.attackCells[0].pCell = nullptr;
       },
       -1.0f},
      {"no running data", Window(2, 5, 10), 2,
       [=](AttackCharacter& c) {
         held_fired(0)(c);
         c.pActionData = nullptr;
       },
       -1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Running r({k.window}, {}, k.cell_code);
    k.set(*r.c);
    EXPECT_EQ(r.c->GetChargeHoldFrame(0.5f), k.hold);
  }
}

// Window (5, 10) covers motion frames 10 to 21.
TEST(ChargeWindowTest, WindowCoverage) {
  // The start is 5 x 2 = 10 and the end 10 x 2 + 1 = 21, with 21 still inside. The coming step
  // counts as well, so 9.5 with a step of 1 is inside already. A jump from 8 to 25 also counts, or
  // a fast motion would miss the window. A last frame of -1 leaves the end open.
  struct Case {
    const char* what;
    int32_t last;
    float prev, frame, step;
    bool inside;
    uint8_t crossed;
  };
  const Case cases[] = {
      {"reaching the start this step", 10, 9.0f, 9.5f, 1.0f, true, 1},
      {"inside", 10, 12.0f, 12.5f, 0.5f, true, 0},
      {"on the last frame + 1", 10, 20.5f, 21.0f, 0.5f, true, 0},
      {"past it", 10, 21.5f, 22.0f, 0.5f, false, 0},
      {"before it", 10, 5.0f, 8.0f, 1.0f, false, 0},
      {"jumped over it", 10, 8.0f, 25.0f, 1.0f, true, 1},
      {"an open window", -1, 30.0f, 40.0f, 1.0f, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Running r({Window(2, 5, k.last)});
    r.c->fPrevMotionFrame = k.prev;
    r.c->fMotionFrame = k.frame;
    r.c->fStepTime = k.step;
    // Starts at 9, so the function has to write 0 itself when the start was not crossed.
    uint8_t crossed = 9;
    EXPECT_EQ(r.c->IsInChargeWindow(&crossed), k.inside);
    EXPECT_EQ(crossed, k.crossed);
  }
  Running none({Window(2, 5, 10, 0, 0, 0, kFailing)});
  // Frame 12 lies within the window, so only the failing condition can make the answer false. The
  // crossed output may be null.
  none.c->fMotionFrame = 12.0f;
  EXPECT_FALSE(none.c->IsInChargeWindow(nullptr)) << "no window holds";
}

TEST(ChargeWindowTest, ChargeTimeAndValue) {
  // The first window's condition fails, so its time 5 and value 3 must never show up. The time
  // then comes from the second window whatever its selector is, while the value comes from the
  // first passing window for the input asked about: 9 for input 0 and 7 for input 1.
  Running r({Window(2, 5, 10, 5.0f, 3, 0, kFailing), Window(3, 5, 10, 12.5f, 7), Window(2, 5, 10, 1.0f, 9),
             Window(6, 5, 10, 1.0f, 11)});
  EXPECT_EQ(r.c->GetChargeTime(), 12.5f) << "the first window that holds";
  EXPECT_EQ(r.c->GetChargeWindowValue(0), 9.0f);
  EXPECT_EQ(r.c->GetChargeWindowValue(1), 7.0f);
  EXPECT_EQ(r.c->GetChargeWindowValue(255), 0.0f) << "a selector that names no input is none";

  Running empty({});
  // With no window to use the time is 99999 and not 0, so a caller must not read it as an instant
  // charge.
  EXPECT_EQ(empty.c->GetChargeTime(), 99999.0f);
  EXPECT_EQ(empty.c->GetChargeWindowValue(0), 0.0f);
  empty.c->pActionData = nullptr;
  EXPECT_EQ(empty.c->GetChargeTime(), 99999.0f);
}

TEST(BuildUpTest, EventsAtTheMotionFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only kind 8 events that are open at the frame and have a slot from 0 to 4 add up. Slots 5, -1
  // and NaN must be dropped, as they would index outside the five sums. Every ordered comparison
  // with NaN is false, so a check that only looks for values below 0 or above 4 would let it
  // through.
  Running r({}, {Event(8, 5, 10, 1, 2, 1), Event(8, 0, -1, 1, 1, 0.5f), Event(7, 0, -1, 0, 1, 1),
                 Event(8, 0, -1, 4, 0, 2), Event(8, 20, 25, 2, 1, 1), Event(8, 0, -1, 5, 1, 100),
                 Event(8, 0, -1, -1, 1, 100), Event(8, 0, -1, nan, 1, 100)});
  r.c->fMotionFrame = 12.0f;
  float out[5] = {7, 7, 7, 7, 7};
  r.c->SumBuildUps(3.0f, out);
  // At frame 12 with a rate of 3, slot 1 gets 2 x 3 + 1 = 7 from the first event and 1 x 3 + 0.5 =
  // 3.5 from the second, 10.5 in all. Slot 4 gets just the added 2, because its amount per rate is
  // 0.
  const float want[5] = {0, 2 * 3 + 1 + 1 * 3 + 0.5f, 0, 0, 2};
  for (int n = 0; n < 5; ++n) EXPECT_FLOAT_EQ(out[n], want[n]) << n;

  r.c->fMotionFrame = 21.0f;
  // Only the open event is left, with 1 x 1 + 0.5 = 1.5. Unlike a charge window, which still
  // covers frame 21, an event is over by then.
  r.c->SumBuildUps(1.0f, out);
  EXPECT_FLOAT_EQ(out[1], 1.5f) << "the closed event ended at 20";

  r.c->iAction = 0;
  // Refilled with 7 so that the zeros must be written even when no attack is running.
  for (float& v : out) v = 7;
  r.c->SumBuildUps(3.0f, out);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(out[n], 0.0f) << "outside an attack " << n;
}

TEST(ChargeScanTest, KindFourteenOfTheAirGroupWinsTheFirstByte) {
  AttackEntryPlan p = PlanWithAttacks(1);
  p.groups[0].rows = {Row({{0, 15}})};
  p.groups[1].rows = {Row({{4, 14}})};
  AttackBook book(p);
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  // The scan reads the bound tables and needs no running attack. Kind 15 sits in group 0 and kind
  // 14 in group 1, so it has to go through both groups to find the cell that sets the byte.
  c->ScanChargeAttacks();
  EXPECT_EQ(c->bHasChargeAttack[0], 1);
}

}  // namespace
