// The end of a drawn frame in the program's frame loop: WaitFrame presents,
// polls input and then paces, so the pad repeat counts the frame factor the
// pacing measured, and a frame lost at present is neither polled nor paced.
#include <set>
#include <vector>

#include "app/app.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "input/input_fixture.h"
#include "platform/gfx/null_device.h"

using namespace qv::platform;

namespace {

class PadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    SetPacingMode(0);  // 60 Hz, whatever an earlier case left
  }
  static std::set<int> Frames(const std::vector<PadButtons>& masks, PadButtons bit) {
    std::set<int> frames;
    for (size_t i = 0; i < masks.size(); ++i) {
      if ((masks[i] & bit) != 0) frames.insert(static_cast<int>(i) + 1);
    }
    return frames;
  }
};

uint64_t g_clock = 0;
uint64_t TwoFramePeriods() { return g_clock += 33334; }

}  // namespace

TEST_F(PadTest, FrameFactorTwoAdvancesTheRepeatTwiceAsFast) {
  g_clock = 1000000;
  SetFrameClockForTesting(&TwoFramePeriods);
  InitPacingState();
  // The poll uses the factor of the frame before: two frames to settle it.
  WaitFrame();
  WaitFrame();
  ASSERT_NEAR(GetFrameFactor(), 2.0f, 0.01f);

  std::vector<PadButtons> repeat, fast;
  source_.PressKey(kKeyK);
  for (int frame = 1; frame <= 8; ++frame) {
    WaitFrame();
    repeat.push_back(GetPadRepeat());
    fast.push_back(GetPadRepeatFast());
    EXPECT_EQ(GetPadHoldFrames(kButtonDecide), 2 * frame);
  }
  EXPECT_EQ(Frames(repeat, kButtonDecide), (std::set<int>{1, 7}));
  EXPECT_EQ(Frames(fast, kButtonDecide), (std::set<int>{1, 5, 7}));
}

TEST(WaitFrameTest, LostDeviceAtPresentSkipsPollingAndPacing) {
  qv::gfx::NullAdapter adapter;
  SetGfxAdapter(&adapter);
  ASSERT_EQ(SystemInit(), 0);
  auto* device = static_cast<qv::gfx::NullDevice*>(GetDevice());
  WaitFrame();
  device->InjectPresentResult(qv::gfx::GfxResult::kDeviceLost);
  EXPECT_EQ(WaitFrame(), -1);
  ClearRenderErrorFlags();
  device->InjectPresentResult(qv::gfx::GfxResult::kOutOfVideoMemory);
  EXPECT_EQ(WaitFrame(), 0);
  EXPECT_TRUE(GetRenderErrorBit(0));
  SystemTerm();
  SetGfxAdapter(nullptr);
}

TEST_F(PadTest, AKeyDownInAFrameLostAtPresentIsPolledInTheNext) {
  qv::gfx::NullAdapter adapter;
  SetGfxAdapter(&adapter);
  ASSERT_EQ(SystemInit(), 0);
  auto* device = static_cast<qv::gfx::NullDevice*>(GetDevice());
  source_.PressKey(kKeyK);
  device->InjectPresentResult(qv::gfx::GfxResult::kDeviceLost);
  EXPECT_EQ(WaitFrame(), -1);
  EXPECT_EQ(GetPadPressed() & kButtonDecide, 0u) << "nothing polled";
  EXPECT_EQ(WaitFrame(), 0);
  EXPECT_EQ(GetPadPressed() & kButtonDecide, kButtonDecide);
  SystemTerm();
  SetGfxAdapter(nullptr);
}
