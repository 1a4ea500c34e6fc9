// The effect manager on two threads, as the game runs it: the update
// thread plays, stops at once, hides and replays effects outside the render
// lock and updates under it, while the drawing thread runs both draw passes
// of the previous update under the lock. Every draw must meet the instance
// as that update left it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effect/eff_arena.h"
#include "effect/eff_mgr.h"
#include "effect/runtime/fx_runtime.h"
#include "support/eff_mgr_rig.h"

namespace {

using qv::test::EffMgrRig;
using qv::test::EffRecorded;
using qv::test::PointEffect;

// What an update listed for one instance.
struct Listed {
  int32_t elapsed = 0;
  float colour[3] = {0.0f, 0.0f, 0.0f};
  bool hidden = false;
};

// A fixed sequence of choices, the same on every run.
struct Choices {
  uint32_t state = 12345;
  uint32_t Next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

TEST(EffMgrThreadsTest, PlaysStopsAndHidesNeverMeetTheDrawOfTheLastUpdate) {
  EffMgrRig rig;
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Register(1, "FX_EFF_1", PointEffect(0), 8), 8);
  ASSERT_EQ(rig.Register(2, "FX_EFF_2", PointEffect(1), 6), 6);
  ASSERT_EQ(rig.Register(3, "FX_EFF_3", PointEffect(0), 4, 1), 4);

  constexpr int kFrames = 300;
  std::mutex render_lock;
  std::condition_variable changed;
  int updates = 0;  // the render lock guards these
  int drawn_updates = 0;
  bool done = false;
  std::map<const FxInstance*, Listed> listed;
  int draws = 0;
  std::vector<std::string> faults;

  std::thread drawer([&] {
    std::unique_lock<std::mutex> lock(render_lock);
    while (true) {
      changed.wait(lock, [&] { return done || drawn_updates < updates; });
      if (drawn_updates == updates) return;
      EffRecorded().draws.clear();
      EffMgrFlipFrame();
      EffMgrDrawPassMain();
      EffMgrDrawPassSecond();
      for (const qv::test::EffDrawNote& note : EffRecorded().draws) {
        ++draws;
        auto it = listed.find(note.instance);
        if (it == listed.end()) {
          faults.push_back("drew an instance the update did not list");
        } else if (it->second.hidden) {
          faults.push_back("drew a hidden instance");
        } else if (it->second.elapsed != note.elapsed) {
          faults.push_back("drew an instance restarted since its update");
        } else if (std::memcmp(it->second.colour, note.colour, sizeof(note.colour)) != 0) {
          faults.push_back("drew with a colour of a later play");
        }
      }
      drawn_updates = updates;
      changed.notify_all();
    }
  });

  Choices choose;
  std::vector<int32_t> handles;
  auto any = [&]() -> int32_t {
    return handles.empty() ? -1 : handles[choose.Next(static_cast<uint32_t>(handles.size()))];
  };
  for (int frame = 0; frame < kFrames; ++frame) {
    // Outside the lock: the drawing thread may be drawing the last update.
    for (int k = 0; k < 8; ++k) {
      EffectPlacement p;
      p.effect_id = static_cast<int32_t>(1 + choose.Next(3));
      p.colour[0] = static_cast<float>(frame);
      p.colour[1] = static_cast<float>(k);
      p.sort_key = choose.Next(100);
      switch (choose.Next(5)) {
        case 0:
        case 1:
          if (int32_t h = EffMgrPlay(p); h >= 0) handles.push_back(h);
          break;
        case 2:
          EffMgrStop(any(), 1, 0);
          break;
        case 3: {
          // Stopped at once and played again: the same slot restarts.
          const int32_t h = any();
          p.effect_id = EffMgrGetData(h);
          EffMgrStop(h, 1, 0);
          EffMgrPlay(p);
          break;
        }
        default:
          if (choose.Next(2) == 0) {
            EffMgrHide(any());
          } else {
            EffMgrShow(any());
          }
          break;
      }
    }
    std::unique_lock<std::mutex> lock(render_lock);
    changed.wait(lock, [&] { return drawn_updates == updates; });
    EffRecorded().steps.clear();
    EffMgrUpdate(0.5f);
    listed.clear();
    for (int32_t i = 0; i < EffMgrDrawCount(); ++i) {
      const EffDrawEntry* e = EffMgrDrawEntryAt(i);
      Listed& l = listed[e->instance->runtime];
      l.elapsed = e->instance->runtime->tree.root->elapsed;
      std::memcpy(l.colour, e->colour, sizeof(l.colour));
      l.hidden = e->hidden != 0;
    }
    ++updates;
    changed.notify_all();
  }
  {
    std::unique_lock<std::mutex> lock(render_lock);
    changed.wait(lock, [&] { return drawn_updates == updates; });
    done = true;
    changed.notify_all();
  }
  drawer.join();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  EXPECT_GT(draws, kFrames) << "the passes drew";
}

}  // namespace
