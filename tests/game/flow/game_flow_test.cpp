// The root of the game flow as the program starts it, on the null device.
#include "game/flow/game_flow.h"

#include <gtest/gtest.h>

#include <set>

#include "game/flow/system_task.h"
#include "graphics/null_renderer.h"
#include "system/game_mem.h"
#include "system/task.h"

namespace {

class GameFlowTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    TaskResetAll();
  }
  void TearDown() override {
    TaskResetAll();
    ReleaseGameSystems();
    GetGameMem()->Release();
    NullRendererTest::TearDown();
  }
};

TEST_F(GameFlowTest, TheRootsChildrenRunInEveryFrameFromTheFirst) {
  StartRootTask();
  CTask* root = GetRootTask();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(GetLoaderTask(), nullptr);
  // The loader and the system task, both made before the first frame, are
  // in every frame's list: the system task carries the fade, the pointer
  // and the sound engine, so losing it after one frame stops all three.
  for (int frame = 0; frame < 3; ++frame) {
    TaskRunFrame();
    std::set<CTask*> listed;
    for (int i = 0; i < TaskFrameListCount(); ++i) listed.insert(TaskFrameListAt(i));
    EXPECT_EQ(listed.size(), 3u) << "frame " << frame;
    EXPECT_TRUE(listed.count(root)) << "frame " << frame;
    EXPECT_TRUE(listed.count(GetLoaderTask())) << "frame " << frame;
    int system_tasks = 0;
    for (CTask* t : listed) system_tasks += t->current.post_draw2.load() == &SystemTaskPostDraw;
    EXPECT_EQ(system_tasks, 1) << "frame " << frame;
  }
}

}  // namespace
