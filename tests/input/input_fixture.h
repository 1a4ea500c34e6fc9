#pragma once
// Input tests run the real frame poll over a scripted input source.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "system/frame_time.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::platform::SetInputSourceForTesting(&source_);
    GetPacingState().factor = 1.0f;  // the repeat counts one frame a poll
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPointerInputMasked(0);
    // Thresholds as the program loads them.
    const int32_t load[2][4] = {{16383, 9830, 0, 102}, {16383, 0, 0, 102}};
    for (int set = 0; set < 2; ++set) {
      SetPadThresholdA(set, load[set][0]);
      SetPadThresholdB(set, load[set][1]);
      SetPadThresholdC(set, load[set][2]);
      SetPadTriggerThreshold(set, load[set][3]);
    }
    // Idle frames let every count and one-frame mask of earlier tests run out.
    for (int i = 0; i < 4; ++i) Frame();
  }

  void TearDown() override {
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    SetFrameClockForTesting(nullptr);
  }

  void Frame() { PollInputOnce(); }

  Float4 Stick(int stick, int32_t dead_zone = 0) {
    Float4 v{9.0f, 9.0f, 9.0f, 9.0f};
    GetPadStick(&v, stick, dead_zone);
    return v;
  }

  qv::platform::ScriptedInputSource source_;
};
