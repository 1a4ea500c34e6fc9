// The running scene on both frame threads with drawing on: the player's
// tick and update run in the locked update pass while the display thread
// draws its widgets and the shown portrait's face, so the render lock
// keeps them apart (the thread sanitizer build checks the frames).
#include <gtest/gtest.h>

#include <atomic>

#include "adv/adv_face_hooks.h"
#include "adv/adv_scene.h"
#include "adv_face/adv_face_bridge.h"
#include "adv_face/adv_scene_play_rig.h"
#include "system/task.h"

namespace {

using qv::test::AdvSceneRig;
using qv::test::g_scene_parent;

std::atomic<int> g_face_draws{0};

class AdvSceneThreadsTest : public qv::test::AdvScenePlayTest {};

TEST_F(AdvSceneThreadsTest, TheRunningSceneTicksInTheLockedPassWhileItsWidgetsAndPortraitDraw) {
  // The program's faces, their draws counted on the display thread.
  static AdvFaceHooks counting = AdvFaceBridge();
  counting.draw = [](AdvFace* face, int32_t x, int32_t y, int32_t w, int32_t h) {
    g_face_draws.fetch_add(1, std::memory_order_relaxed);
    AdvFaceBridge().draw(face, x, y, w, h);
  };
  SetAdvFaceHooks(&counting);
  Begin();
  ASSERT_TRUE(AdvSceneRig::RunUntil([] { return AdvSceneRig::Step() == 14; }));
  // The run task registers its draw on its first step and the task's state
  // is read after the frame's swap: two frames on, both are in place.
  AdvSceneRig::Frame();
  AdvSceneRig::Frame();
  AdvPlayer& p = AdvSceneRig::Player();
  CAdvTalkUi& talk = p.widgets.GetTalkWindow();
  ASSERT_EQ(p.portrait_count, 1);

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

  // The first page stays until decide: its window, its text and the
  // speaking portrait are drawn frame after frame.
  SetDrawEnabled(true);
  for (int frame = 0; frame < 200; ++frame) Frame();
  EXPECT_EQ(AdvSceneRig::Step(), 14);
  EXPECT_TRUE(p.portraits[0].IsVisible());
  EXPECT_TRUE(talk.GetCursor().IsOpen() && p.message_shown) << "the page is shown whole";
  EXPECT_GT(g_face_draws.load(), 100);

  for (int frame = 0; frame < 3000 && !Ended(); ++frame) Frame(talk.GetCursor().IsOpen() && p.message_shown);
  SetDrawEnabled(false);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  AdvSceneRig::Frame();
  SetAdvFaceHooks(&AdvFaceBridge());
}

}  // namespace
