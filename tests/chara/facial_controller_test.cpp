// The facial controller on "FACIAL" entries from the package writer: frame
// numbers kept inside the head's textures, the blink after every switch and
// its random wait, selections by id and by index, refused entries, and a
// character stepping with or without a controller.
#include "chara/facial_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "chara_model_rig.h"
#include "graphics/texture/texture.h"
#include "support/chara_package_writer.h"
#include "system/frame_time.h"

namespace {

using qv::test::BuildFacialEntry;
using qv::test::FacialPlan;

// Texture numbers of the eye pattern of entry 0: open, half, closed.
constexpr int8_t kOpen = 1, kHalf = 2, kClosed = 3;

// Entry 10: the blinking eyes; entry 11: one-frame eyes showing 0; entry
// 12: the blinking eyes again with mouth 1.
FacialPlan ThreeEntries() {
  FacialPlan plan;
  plan.eyes = {{3, {kOpen, kHalf, kClosed}}, {1, {0, kClosed, kClosed}}};
  plan.mouths = {{1, {0, 0, 0}}, {1, {2, 0, 0}}};
  plan.entries = {{10, 0, 0}, {11, 1, 0}, {12, 0, 1}};
  return plan;
}

class FacialTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(head_.AllocSlots("head", 4), 1); }

  bool Load(FacialController* f, const FacialPlan& plan) {
    const std::vector<uint8_t> bytes = BuildFacialEntry(plan);
    return f->Load(bytes.data(), bytes.size(), &head_);
  }
  // One frame: the step's update, then the post-update's apply.
  static int Frame(FacialController* f) {
    f->Update();
    f->Apply();
    return f->eyeValue;
  }

  CTexture head_;
};

TEST_F(FacialTest, FrameNumbersOutsideTheHeadTexturesBecomeZero) {
  FacialPlan plan;
  plan.eyes = {{3, {7, 3, -1}}};
  plan.mouths = {{2, {4, 2, 0}}};
  plan.entries = {{1, 0, 0}};
  auto f = std::make_unique<FacialController>();
  ASSERT_TRUE(Load(f.get(), plan));
  EXPECT_TRUE(f->IsLoaded());
  EXPECT_EQ(f->eyePatterns[0].frames[0], 0);
  EXPECT_EQ(f->eyePatterns[0].frames[1], 3);
  EXPECT_EQ(f->eyePatterns[0].frames[2], 0);
  EXPECT_EQ(f->eyePatterns[0].frameCount, 3);
  EXPECT_EQ(f->mouthPatterns[0].frames[0], 0);
  EXPECT_EQ(f->mouthPatterns[0].frames[1], 2);
  // Without a texture object only 0 is allowed.
  const std::vector<uint8_t> bytes = BuildFacialEntry(plan);
  ASSERT_TRUE(f->Load(bytes.data(), bytes.size(), nullptr));
  EXPECT_EQ(f->eyePatterns[0].frames[1], 0);
}

TEST_F(FacialTest, ASwitchBlinksOpenClosedClosedHalfOpenThenWaits) {
  auto f = std::make_unique<FacialController>();
  ASSERT_TRUE(Load(f.get(), ThreeEntries()));
  f->SelectByIndex(0, true);
  f->Apply();
  EXPECT_EQ(f->eyeValue, kOpen);
  const int8_t by_unit[5] = {kOpen, kClosed, kClosed, kHalf, kOpen};
  const float dt = GetScaledFrameTime();
  ASSERT_GT(dt, 0.0f);
  float progress = 0.0f;
  while (progress <= 4.0f) {
    const int unit = static_cast<int>(progress);
    EXPECT_EQ(Frame(f.get()), by_unit[unit]) << "at " << progress;
    progress += dt;
  }
  ASSERT_TRUE(f->blinkWaiting);
  EXPECT_GE(f->blinkWait, 90.0f);
  EXPECT_LE(f->blinkWait, 180.0f);
  // Open for the whole wait, then the next blink.
  const float wait = f->blinkWait;
  float waited = 0.0f;
  for (; waited + dt < wait; waited += dt) ASSERT_EQ(Frame(f.get()), kOpen) << "waited " << waited;
  for (int i = 0; i < 8 && f->eyeValue != kClosed; ++i) Frame(f.get());
  EXPECT_EQ(f->eyeValue, kClosed);
}

TEST_F(FacialTest, EyesHoldTheirRestingFrameWithoutBlinking) {
  struct Case {
    const char* what;
    int index;
    bool blink;
  };
  for (const Case& k : {Case{"one-frame pattern", 1, true}, Case{"blink 0", 0, false}}) {
    SCOPED_TRACE(k.what);
    auto f = std::make_unique<FacialController>();
    ASSERT_TRUE(Load(f.get(), ThreeEntries()));
    f->SelectByIndex(k.index, k.blink);
    f->Apply();
    const int rest = f->eyeValue;
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Frame(f.get()), rest) << i;
  }
}

TEST_F(FacialTest, SelectionsByIdAndByIndex) {
  auto f = std::make_unique<FacialController>();
  ASSERT_TRUE(Load(f.get(), ThreeEntries()));
  f->SelectById(12, false);
  f->Apply();
  EXPECT_EQ(f->currentEntry, &f->entries[2]);
  EXPECT_EQ(f->mouthValue, 2);
  // An unknown id keeps the expression; only the blink permission changes.
  f->SelectById(99, true);
  f->Apply();
  EXPECT_EQ(f->currentEntry, &f->entries[2]);
  EXPECT_EQ(f->blinkEnabled, 1);
  // Indices outside the entries select entry 0; the last selection wins.
  for (int index : {-1, 3, 1000}) {
    SCOPED_TRACE(index);
    f->SelectByIndex(2, true);
    f->SelectByIndex(index, true);
    f->Apply();
    EXPECT_EQ(f->currentEntry, &f->entries[0]);
  }
  f->SelectById(11, true);
  f->SelectById(12, true);
  f->Apply();
  EXPECT_EQ(f->currentEntry, &f->entries[2]);
  // The mouth override reaches `speaking` at the next apply; the mouth rests.
  f->SetMouthOverride();
  Frame(f.get());
  EXPECT_EQ(f->speaking, 1);
  EXPECT_EQ(f->mouthFrame, 0);
  f->ClearMouthOverride();
  f->Apply();
  EXPECT_EQ(f->speaking, 0);
}

TEST_F(FacialTest, BrokenEntriesAreRefusedAndLeaveTheControllerUnloaded) {
  struct Case {
    const char* what;
    void (*breaks)(FacialPlan*);
    size_t cut = 0;
  };
  const Case cases[] = {
      {"eyes negative", [](FacialPlan* p) { p->declared_eyes = -1; }},
      {"eyes over 32", [](FacialPlan* p) { p->declared_eyes = 33; }},
      {"mouths over 32", [](FacialPlan* p) { p->declared_mouths = 33; }},
      {"entries negative", [](FacialPlan* p) { p->declared_entries = -1; }},
      {"entries over 32", [](FacialPlan* p) { p->declared_entries = 33; }},
      {"entries past the end", [](FacialPlan* p) { p->declared_entries = 4; }},
      {"cut by one byte", [](FacialPlan*) {}, 1},
      {"cut in the head", [](FacialPlan*) {}, 30},
      {"eye pattern not loaded", [](FacialPlan* p) { p->entries[1].eye = 2; }},
      {"mouth pattern negative", [](FacialPlan* p) { p->entries[0].mouth = -1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto f = std::make_unique<FacialController>();
    ASSERT_TRUE(Load(f.get(), ThreeEntries()));
    FacialPlan plan = ThreeEntries();
    k.breaks(&plan);
    std::vector<uint8_t> bytes = BuildFacialEntry(plan);
    bytes.resize(bytes.size() - k.cut);
    EXPECT_FALSE(f->Load(bytes.data(), bytes.size(), &head_));
    EXPECT_FALSE(f->IsLoaded());
    f->SelectByIndex(0, true);
    f->Apply();  // unloaded: nothing taken over
    EXPECT_EQ(f->blinkEnabled, 0);
  }
  FacialController f;
  EXPECT_FALSE(f.Load(nullptr, 0, &head_));
  EXPECT_FALSE(f.IsLoaded());
}

// A character that lends itself a controller, as its owner would.
class FacialCharacter : public CCharacter {
 public:
  FacialController* facial = nullptr;
  FacialController* GetFacialController() override { return facial; }
};

class FacialCharacterTest : public CharaModelTest {};

TEST_F(FacialCharacterTest, TheStepBlinksAndThePostUpdateApplies) {
  const std::vector<uint8_t> bytes = BuildFacialEntry(ThreeEntries());
  CTexture head;
  head.AllocSlots("head", 4);
  auto f = std::make_unique<FacialController>();
  ASSERT_TRUE(f->Load(bytes.data(), bytes.size(), &head));
  FacialCharacter& c = Make<FacialCharacter>();
  c.facial = f.get();
  c.bAppeared = 1;
  f->SelectByIndex(2, true);
  bool closed = false;
  for (int frame = 0; frame < 12; ++frame) {
    c.Update(1.0f);
    c.PostUpdate();
    EXPECT_EQ(f->currentEntry, &f->entries[2]);
    closed = closed || f->eyeValue == kClosed;
  }
  EXPECT_TRUE(closed) << "the step blinks";
  EXPECT_EQ(f->mouthValue, 2);
  c.StartSpeaking();
  EXPECT_EQ(f->pendingSpeaking, 1);
  c.StopSpeaking();
  EXPECT_EQ(f->pendingSpeaking, 0);
  // The character's reset clears the controller it was lent.
  c.Reset();
  EXPECT_FALSE(f->IsLoaded());
  // Taken back before it goes: the fixture releases the character later.
  c.facial = nullptr;
}

TEST_F(FacialCharacterTest, ACharacterWithoutAControllerStepsAndDraws) {
  FacialCharacter& c = Make<FacialCharacter>();
  c.bAppeared = 1;
  c.bVisible = 1;
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  for (int frame = 0; frame < 3; ++frame) {
    c.Update(1.0f);
    c.PostUpdate();
    c.Draw(identity, identity);
  }
  c.StartSpeaking();
  c.StopSpeaking();
  EXPECT_EQ(c.GetFacialController(), nullptr);
}

}  // namespace
