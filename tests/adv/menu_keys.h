#pragma once
// The menu input snapshot of a frame, read from a scripted keyboard with
// decide bound to its key: Poll with the key down gives the decide bit in
// the pressed mask on the first such frame, as the game's frame would.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/session_state.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"

namespace qv::test {

inline constexpr uint32_t kMenuDecide = 0x400;
inline constexpr uint32_t kMenuCancel = 0x200;
inline constexpr uint32_t kMenuUp = 0x4;
inline constexpr uint32_t kMenuDown = 0x10;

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
    const int32_t decide[kKeySlotCount] = {kKeyDecide, ActionKey(kDecideAction), 0, 0};
    ASSERT_TRUE(SetActionKeys(kDecideAction, decide));
    for (int action = 0; action < kMaskActions; ++action) {
      if (action == kDecideAction) continue;
      const int32_t keys[kKeySlotCount] = {ActionKey(action), 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(action, keys));
    }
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
  // One frame's snapshot with the keys of the mask's buttons (bits 0..11)
  // down and every other button key up.
  void PollButtons(uint32_t mask) {
    for (int action = 0; action < kMaskActions; ++action)
      input_.SetKey(ActionKey(action), (mask >> action) & 1u);
    input_.SetKey(kKeyDecide, false);
    PollInputOnce();
    UpdateMenuInput();
  }
  qv::platform::ScriptedInputSource& Source() { return input_; }

 private:
  static constexpr int kDecideAction = 10;
  // Actions 0..11 give mask bits 0..11; each gets a key of its own from Q.
  static constexpr int kMaskActions = 12;
  static constexpr int32_t ActionKey(int action) { return qv::platform::kKeyQ + action; }
  static constexpr int32_t kKeyDecide = qv::platform::kKeyK;
  qv::platform::ScriptedInputSource input_;
};

}  // namespace qv::test
