// The running scene on both frame threads with drawing on: the player's
// tick and update run in the locked update pass and its drawing on the
// display thread, so the render lock keeps them apart (the thread
// sanitizer build checks the frames).
#include <gtest/gtest.h>

#include "adv/adv_scene.h"
#include "adv/adv_scene_rig.h"
#include "adv/running_script.h"

namespace {

using qv::test::AdvSceneRig;
using qv::test::g_scene_parent;
using qv::test::SceneParent;

TEST(AdvSceneThreadsTest, TheRunningSceneTicksInTheLockedPass) {
  AdvSceneRig rig;
  qv::test::RunningScript script;
  ASSERT_NO_FATAL_FAILURE(rig.Start(true));
  SetDrawEnabled(true);
  rig.Begin(SceneParent{});
  ASSERT_TRUE(AdvSceneRig::RunToStep(12));
  AdvPlayer& p = AdvSceneRig::Player();
  script.Open(&p);
  ASSERT_TRUE(AdvSceneRig::RunToStep(14));
  AdvSceneRig::Frame();
  AdvSceneRig::Frame();

  CTask* scene = AdvSceneRig::Scene();
  CTask* run = TaskGetChild(scene);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(scene->current.locked_update.load(), &AdvSceneTaskStep);
  EXPECT_EQ(scene->current.update.load(), nullptr);
  EXPECT_EQ(scene->current.on_end.load(), &AdvSceneTaskEnd);
  EXPECT_EQ(run->current.locked_update.load(), &AdvSceneRunStep);
  EXPECT_EQ(run->current.update.load(), nullptr) << "nothing of the scene runs outside the lock";
  EXPECT_EQ(run->current.post_draw2.load(), &AdvSceneRunDraw);
  EXPECT_EQ(GetAdvRunPlayer(), &p);

  for (int i = 0; i < 200; ++i) TaskRunFrame();
  EXPECT_EQ(AdvSceneRig::Step(), 14);
  qv::test::RunningScript::Close(&p);
  ASSERT_TRUE(AdvSceneRig::RunToEnd(10));
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  SetDrawEnabled(false);
}

}  // namespace
