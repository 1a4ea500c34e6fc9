#pragma once
// The menu input snapshot of a frame, read from a scripted keyboard with
// decide bound to its key: Poll with the key down gives the decide bit in
// the pressed mask on the first such frame, as the game's frame would.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/session_state.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/key_codes.h"
#include "platform/scripted_input.h"

namespace qv::test {

inline constexpr uint32_t kMenuDecide = 0x400;

class MenuKeys {
 public:
  void Start() {
    qv::platform::SetInputSourceForTesting(&input_);
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPadThresholds();
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const int32_t decide[kKeySlotCount] = {kKeyDecide, 0, 0, 0};
    ASSERT_TRUE(SetActionKeys(kDecideAction, decide));
    Poll(false);
  }
  void Stop() {
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    ResetMenuInput();
  }
  // One frame's snapshot with the decide key down or up.
  void Poll(bool decide) {
    input_.SetKey(kKeyDecide, decide);
    PollInputOnce();
    UpdateMenuInput();
  }

 private:
  static constexpr int kDecideAction = 10;
  static constexpr int32_t kKeyDecide = qv::platform::kKeyK;
  qv::platform::ScriptedInputSource input_;
};

}  // namespace qv::test
