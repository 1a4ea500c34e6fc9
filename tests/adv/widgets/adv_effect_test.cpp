// The portrait effect bank over a package of the effect writer
// (support/adv_ui_writer.h) on the null device: copies handed out while
// free, an ended copy played again from frame 0, the motion-only and the
// fast effect, the anchors, a package without an effect's model, and Load
// without the package's file.
#include <gtest/gtest.h>

#include <vector>

#include "adv/adv_effect_rig.h"
#include "adv/adv_widgets_rig.h"
#include "adv/widgets/adv_effect_ui.h"
#include "assets/file_name_db.h"
#include "cast/model_instance.h"
#include "graphics/model/mat_anim.h"
#include "support/fnm_writer.h"

namespace {

using qv::test::AdvWidgetsTest;

// Exercises a bank of eleven effects with four copies each, where a copy counts as taken while its
// clip runs and as free once it has ended. Most tests fill the fixture's bank from a generated
// package and then ask for a free copy, play it and step it frame by frame, reading the model's
// frame to measure speed. Others leave out a model, the package or its file entry, and check that
// the bank still answers with empty copies or false. The last test goes through the widget set,
// which has a bank of its own.
class AdvEffectBankTest : public AdvWidgetsTest {
 protected:
  void TearDown() override {
    // The bank goes first, while what the base fixture set up is still there.
    bank_.Release();
    AdvWidgetsTest::TearDown();
  }
  // The effects listed in without get no model in the package. Releasing and resetting first gives
  // each call a fresh bank, the area is reserved before the load that names it, and Bind comes
  // last because it needs the loaded package.
  void BindBank(const std::vector<int>& without = {}) {
    bank_.Release();
    bank_.Reset();
    qv::test::ReserveUiArea(AdvEffectBank::kAreaName);
    effect_bytes_ = qv::test::BuildUiPackage(qv::test::AdvEffectUiPlan(without)).bytes;
    // A fatal failure leaves just this function, skipping Bind, which is why the tests wrap their
    // BindBank calls in the same macro.
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(bank_.GetCatSlot(), AdvEffectBank::kAreaName,
                                                    "ui/adveff.cat", effect_bytes_));
    bank_.Bind();
  }
  // One frame as a portrait runs its effect: update, then move.
  static void Step(CAdvEffectUi* e, float dt = 1.0f) {
    e->Update(dt);
    e->Move();
  }
  // Reads through the model unchecked, so it is meant for effects that have one.
  static float Frame(CAdvEffectUi* e) { return e->GetModel(0)->GetFrame(0); }
  // An empty copy may have no model object or one with nothing in it; both count as having no
  // model.
  static bool HasModel(CAdvEffectUi* e) { return e->GetModel(0) != nullptr && e->GetModel(0)->HasModel(); }

  AdvEffectBank bank_;
  std::vector<uint8_t> effect_bytes_;
};

TEST_F(AdvEffectBankTest, FourCopiesRunThenNoneIsFree) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  std::vector<CAdvEffectUi*> taken;
  for (int j = 0; j < AdvEffectBank::kCopies; ++j) {
    CAdvEffectUi* e = bank_.GetFreeInstance(5);
    ASSERT_EQ(e, bank_.GetInstance(5, j)) << "the first free copy";
    ASSERT_TRUE(HasModel(e));
    EXPECT_FALSE(e->GetModel(0)->IsVisible()) << "hidden until played";
    // Playing is what takes the copy. Without it the next round would be handed this same copy
    // again and the comparison with copy j would fail.
    e->Play();
    EXPECT_FALSE(e->IsAnimEnd());
    taken.push_back(e);
  }
  EXPECT_EQ(bank_.GetFreeInstance(5), nullptr) << "a fifth request while four run";
  EXPECT_EQ(bank_.GetFreeInstance(4), bank_.GetInstance(4, 0)) << "other effects are unaffected";
}

TEST_F(AdvEffectBankTest, EndedCopyIsHandedOutAgainFromFrameZero) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  // Playing copies fetched by number takes them just as well, since being free depends on the
  // clip's state and not on how the copy was obtained.
  for (int j = 0; j < AdvEffectBank::kCopies; ++j) bank_.GetInstance(0, j)->Play();
  CAdvEffectUi* first = bank_.GetInstance(0, 0);
  const float end = first->GetModel(0)->GetEndFrame(0);
  // Speed 2.0 at half the frame time: one clip frame per frame.
  int frames = 0;
  while (!first->IsAnimEnd()) {
    // Only the first copy is stepped, so the other three stay on their running clips and nothing
    // can become free before it ends.
    EXPECT_EQ(bank_.GetFreeInstance(0), nullptr) << "frame " << frames;
    Step(first);
    // Bounds the loop, so a clip that fails to end stops the test instead of hanging it.
    ASSERT_LE(++frames, qv::test::kAdvEffectFrames) << "the clip never ends";
  }
  // Finished on its last frame, at nominal speed.
  EXPECT_EQ(static_cast<float>(frames), end - 1.0f);
  EXPECT_EQ(first->GetCurrentClip(), -1) << "no follow-up clip";
  ASSERT_EQ(bank_.GetFreeInstance(0), first);
  first->Play();
  // The copy stood on its last frame, so 0 shows that Play rewinds it.
  EXPECT_FLOAT_EQ(Frame(first), 0.0f);
  EXPECT_FALSE(first->IsAnimEnd());
  EXPECT_EQ(bank_.GetFreeInstance(0), nullptr);
}

TEST_F(AdvEffectBankTest, EffectSixPlaysItsMotionWithoutMaterialAnimation) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  // Effect 0 is the control: both effects must have a single clip with a motion, no loop and no
  // follow-up, and differ in the material animation alone.
  for (int effect : {6, 0}) {
    CAdvEffectUi* e = bank_.GetFreeInstance(effect);
    ASSERT_NE(e, nullptr);
    const ClipTableEntry* clip = e->GetAnimInfo(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->motion, nullptr) << effect;
    EXPECT_EQ(clip->loop, 0);
    EXPECT_EQ(clip->follow_up, -1);
    EXPECT_EQ(e->GetAnimInfo(1), nullptr);
    e->Play();
    // Play leaves the clip at frame 0, so one step is needed before a frame above zero can prove
    // that the motion runs.
    Step(e);
    EXPECT_GT(Frame(e), 0.0f) << effect;
    const int state = e->GetModel(0)->GetMatAnim().GetState(0);
    if (effect == 6) {
      EXPECT_EQ(clip->material_animation, nullptr);
      EXPECT_EQ(state, CMatAnim::kStopped);
    } else {
      EXPECT_NE(clip->material_animation, nullptr);
      EXPECT_EQ(state, CMatAnim::kPlaying);
    }
  }
}

TEST_F(AdvEffectBankTest, EffectTwoRunsTwiceAsFast) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  CAdvEffectUi* normal = bank_.GetFreeInstance(0);
  CAdvEffectUi* fast = bank_.GetFreeInstance(2);
  EXPECT_FALSE(normal->IsFullSpeed());
  EXPECT_TRUE(fast->IsFullSpeed());
  normal->Play();
  fast->Play();
  for (int n = 0; n < 3; ++n) {
    Step(normal);
    Step(fast);
  }
  // Three steps of 1.0 advance the normal effect by 1 each and the fast one by 2 each.
  EXPECT_FLOAT_EQ(Frame(normal), 3.0f);
  EXPECT_FLOAT_EQ(Frame(fast), 6.0f);
  // The same holds for any frame time.
  normal->Update(0.25f);
  // The quarter step adds 0.25 to 3 and 0.5 to 6. Update by itself advances the frame, so Move is
  // not called here.
  fast->Update(0.25f);
  EXPECT_FLOAT_EQ(Frame(normal), 3.25f);
  EXPECT_FLOAT_EQ(Frame(fast), 6.5f);
}

TEST_F(AdvEffectBankTest, AnchorsByEffect) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  struct Case {
    int effect;
    float x, y;
  };
  const Case cases[] = {{0, 160, 170},  {3, 160, 170}, {7, 160, 170}, {8, 160, 170},
                        {10, 160, 170}, {9, 120, 160}, {1, 0, 0},     {2, 0, 0},
                        {4, 0, 0},      {5, 0, 0},     {6, 0, 0}};
  for (const Case& c : cases) {
    for (int j = 0; j < AdvEffectBank::kCopies; ++j) {
      // Starting at -1 makes the cases with anchor 0, 0 meaningful: an output left unwritten would
      // fail them.
      float x = -1, y = -1;
      bank_.GetInstance(c.effect, j)->GetAnchor(&x, &y);
      EXPECT_EQ(x, c.x) << c.effect << " copy " << j;
      EXPECT_EQ(y, c.y) << c.effect << " copy " << j;
    }
  }
}

TEST_F(AdvEffectBankTest, MissingModelLeavesAnEmptyCopyThatIsFree) {
  ASSERT_NO_FATAL_FAILURE(BindBank({3}));
  CAdvEffectUi* empty = bank_.GetFreeInstance(3);
  ASSERT_EQ(empty, bank_.GetInstance(3, 0));
  EXPECT_FALSE(HasModel(empty));
  // Playing, stepping and drawing an empty copy must all be harmless, and its clip must count as
  // ended straight away; otherwise the copy would stay taken for good.
  empty->Play();
  Step(empty);
  empty->Draw(Matrix44{}, Matrix44{});
  EXPECT_TRUE(empty->IsAnimEnd());
  EXPECT_FALSE(HasModel(empty)) << "nothing to show";
  EXPECT_EQ(bank_.GetFreeInstance(3), empty) << "still free";
  EXPECT_TRUE(HasModel(bank_.GetInstance(4, 0))) << "the other effects are whole";
}

TEST_F(AdvEffectBankTest, EffectNumbersOutsideTheBankGetNothing) {
  ASSERT_NO_FATAL_FAILURE(BindBank());
  // Effects run from 0 to 10 and copies from 0 to 3, so 11 and 4 are the first numbers past the
  // end.
  for (int n : {-1, 11, 1000}) EXPECT_EQ(bank_.GetFreeInstance(n), nullptr) << n;
  EXPECT_EQ(bank_.GetInstance(0, 4), nullptr);
  EXPECT_EQ(bank_.GetInstance(11, 0), nullptr);
}

TEST_F(AdvEffectBankTest, WithoutAPackageEveryCopyIsEmpty) {
  bank_.Reset();
  bank_.Bind();
  for (int i = 0; i < AdvEffectBank::kEffects; ++i) {
    CAdvEffectUi* e = bank_.GetFreeInstance(i);
    // A copy is handed out even with nothing loaded, so a non-null result does not mean there is
    // something to show.
    ASSERT_NE(e, nullptr) << i;
    EXPECT_FALSE(HasModel(e)) << i;
  }
}

TEST_F(AdvEffectBankTest, LoadIsFalseWithoutTheEffectsFile) {
  // A file-name database that has the scene's own package only.
  qv::test::FnmPlan fnm;
  fnm.tables.push_back({"UI", {qv::test::FnmEntry{"ADV", "", "", "adv", "ui/adv.cat", 0, {}}}});
  const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
  ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  bank_.Reset();
  // The database is valid but has no entry for the effects, so the lookup itself has to fail.
  EXPECT_FALSE(bank_.Load());
  FileDbTerm();
  FileDbInit();
  // The same answer is expected from a database that was initialised with nothing parsed into it.
  EXPECT_FALSE(bank_.Load());
  // The database is global, so it is shut down again before other tests run.
  FileDbTerm();
}

// The widget set hands out the bank's copies.
TEST_F(AdvEffectBankTest, WidgetSetHandsOutTheBanksCopies) {
  ASSERT_NO_FATAL_FAILURE(Bind());
  AdvEffectBank& bank = set_.GetEffectBank();
  // This is the set's own bank, taken by reference, and not the fixture's bank_; filling that one
  // would leave the set's copies empty.
  ASSERT_NO_FATAL_FAILURE(qv::test::BindEffectPackage(&bank, &effect_bytes_));
  CMenuBaseUi* e = set_.GetFreeEffect(9);
  ASSERT_EQ(e, bank.GetInstance(9, 0));
  // The set returns the base widget type, so the model is checked through the bank's pointer to
  // the same copy.
  EXPECT_TRUE(HasModel(bank.GetInstance(9, 0)));
  EXPECT_EQ(set_.GetFreeEffect(11), nullptr);
}

}  // namespace
