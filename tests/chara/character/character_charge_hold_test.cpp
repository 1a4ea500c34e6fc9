// The step's motion pass on a body of the null device stops the body
// motion on the running attack's charge hold frame.
#include <gtest/gtest.h>

#include <cstring>

#include "attack_table_fixture.h"
#include "chara/chara_model_rig.h"
#include "system/name_hash.h"

namespace {

using qv::test::AttackEntryPlan;
using qv::test::MotionPlan;

// Adds a skinned box model to the base fixture, whose SetUp must run first because BuildModel
// depends on it.
class ChargeHoldTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(qv::test::SkinnedBoxPlan());
  }

  CRmd* box_ = nullptr;
};

// Unheld, the motion goes from 18 by 0.5 to 18.5. When held it is put on the hold frame, the
// window's last frame 10 doubled, without passing the frames between.
TEST_F(ChargeHoldTest, TheBodyMotionStopsOnTheHoldFrame) {
  struct Case {
    const char* what;
    int32_t no_hold;
    bool fired;
    float frame;
  };
  // Window (5, 10): the hold frame is 20; the motion starts at 18.
  const Case cases[] = {
      {"held and fired", 0, true, 20.0f},
      {"the no-hold flag", 1, true, 18.5f},
      {"not fired yet", 0, false, 18.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    float time = 1.0f;
    int32_t time_bits;
    // The record stores only 32-bit integers, so the charge time goes in as the float's bit
    // pattern.
    std::memcpy(&time_bits, &time, sizeof time_bits);
    AttackEntryPlan plan = PlanWithAttacks(1);
    plan.groups[0].rows = {Row({{0, 2}})};
    plan.attacks[0][8].records = {{0, 0, 0, 2, 5, 10, time_bits, 0, k.no_hold}};
    AttackBook book(plan);
    AttackCharacter& c = Make<AttackCharacter>();
    GiveBody(c, box_);
    c.body_model = kBody;
    c.Bind(book);
    c.AttackFrom(0, 0, 0, 0);
    c.pActionData = &book.data->records[0];
    c.fChargeTime[0] = 1.0f;
    c.bChargeFired[0] = k.fired ? 1 : 0;
    c.SetMotionOnEntry(kBody, BuildTipRamp(), true, 0.0f, -1.0f, 1.0f, 0.0f, 18.0f, 0);
    c.fMotionSpeed = 1.0f;
    c.UpdateMotion(0.5f);
    EXPECT_NEAR(c.fMotionFrame, k.frame, 1e-4f);
    // The character's own frame and the frame of its model entry must agree, or the pose would
    // differ from the attack's timing.
    EXPECT_NEAR(c.GetMotionFrame(kBody), k.frame, 1e-4f);
    // The book is destroyed at the end of each pass, so the character must not keep pointers into
    // it.
    c.pAttackTable = nullptr;
    c.pAttackData = nullptr;
    c.pActionData = nullptr;
    c.pCurAttackCell = nullptr;
  }
}

}  // namespace
