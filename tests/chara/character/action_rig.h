#pragma once
// Characters for the action machine tests: a body on the null device and
// an "ANIME" motion set from the package writer whose motions are short
// tip ramps, so that a step's motion ends after a known number of frames.
// The character records its voices and attack requests and answers a
// chosen link partner, form byte and special attack data.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cast/game_speed.h"
#include "chara/chara_model_rig.h"
#include "chara/data/chara_data.h"
#include "support/chara_package_writer.h"
#include "support/rmd_writer.h"

class ActionCharacter : public CCharacter {
 public:
  std::vector<std::pair<int, int>> voices;
  std::vector<int> attacks;
  CCharacter* partner = nullptr;
  bool form_byte_c = true;
  const void* common_attack = nullptr;

  bool PlayVoice(int kind, int value) override {
    voices.emplace_back(kind, value);
    return true;
  }
  bool Attack(int kind) override {
    attacks.push_back(kind);
    return false;
  }
  CCharacter* GetOtherForm() override { return partner; }
  bool GetFormByteC() override { return form_byte_c; }
  const void* GetCommonAttackData() override { return common_attack; }
};

class ActionTest : public CharaModelTest {
 protected:
  // A motion id of the set: its body motion lasts `frames` frames.
  struct Motion {
    int id;
    int frames = 4;
    float start = 0.0f;
    float speed = 1.0f;
  };

  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(qv::test::SkinnedBoxPlan());
    ClearCastSlowMotion();
    ClearSlowMotionExempts();
  }

  void TearDown() override {
    ClearCastSlowMotion();
    ClearSlowMotionExempts();
    CharaModelTest::TearDown();
  }

  // An appeared character (so idle, on the ground, 100 hit points) whose
  // own motion set holds the motions and the timelines (by motion id).
  template <class T = ActionCharacter>
  T& Ready(std::initializer_list<Motion> motions,
           const std::map<int, qv::test::TimelinePlan>& timelines = {}) {
    T& c = Make<T>();
    GiveBody(c, box_);
    c.BindData();
    qv::test::MotionSetPlan plan;
    int32_t index = 0;
    for (const Motion& m : motions) {
      qv::test::MotionRowPlan row;
      row.groups[0] = index;
      row.start = m.start;
      row.loop_start = -1.0f;
      row.speed = m.speed;
      plan.rows[m.id] = row;
      c.pModelMotions[0][0][index] = BuildTipRamp(m.frames);
      ++index;
    }
    plan.timelines = timelines;
    sets_.push_back(std::make_unique<std::vector<uint8_t>>(qv::test::BuildMotionSetEntry(plan)));
    const std::vector<uint8_t>& bytes = *sets_.back();
    DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t version = 0;
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    EXPECT_TRUE(ReadMotionSet(version, &cursor, &c.motionSet));
    c.fMaxHp = 100.0f;
    c.Appear();
    // The appearance starts the idle with its motion.
    EXPECT_TRUE(c.IsInAction(0, 0));
    EXPECT_NE(c.pCurMotion, nullptr);
    return c;
  }

  // One frame of the parts of the step the machine sees: the motion moves
  // on by t, then the machine runs (with the move input held when asked).
  static void Frame(CCharacter& c, float t = 1.0f, bool move_held = false) {
    c.UpdateMotion(t);
    c.uRequestBits = move_held ? 1u : 0u;
    c.UpdateAction();
  }

  static void ExpectIn(const CCharacter& c, int action, int step) {
    EXPECT_EQ(c.iAction, action);
    EXPECT_EQ(c.iActionStep, step);
  }

  CRmd* box_ = nullptr;

 private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> sets_;
};
