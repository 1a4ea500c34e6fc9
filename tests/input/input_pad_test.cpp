// The button state: keys, pad and mouse folded into masks and sticks, the
// auto-repeat, the stick rules and the binding tables.
#include <set>
#include <vector>

#include "input/input_fixture.h"
#include "platform/window/input_devices.h"

using namespace qv::platform;

namespace {

// Sets keys, mouse and pad on a scripted source, polls once with Frame, and reads the resulting
// masks, hold counts and sticks. A change on the source shows in these only after the next poll,
// and a pressed or released mask lasts one frame, so cases end with an idle frame to start the
// next one afresh. The stick lock, the thresholds and the binding tables are state shared by the
// whole input system, which the fixture or the test itself has to set first.
class PadTest : public InputTest {
 protected:
  // Replaces the whole sample, so buttons and axes of an earlier case do not linger.
  void ConnectPad(const PadSample& s) {
    source_.pad_connected = true;
    source_.pad = s;
  }
  static std::set<int> Frames(const std::vector<PadButtons>& masks, PadButtons bit) {
    std::set<int> frames;
    for (size_t i = 0; i < masks.size(); ++i) {
      // Index 0 holds the first poll, so frame numbers start at 1, as the hold counts do.
      if ((masks[i] & bit) != 0) frames.insert(static_cast<int>(i) + 1);
    }
    return frames;
  }
};

}  // namespace

TEST_F(PadTest, DefaultKeyTableAndStartUpFixedKeys) {
  int32_t keys[kKeySlotCount];
  ASSERT_TRUE(GetActionKeys(10, keys));
  EXPECT_EQ(std::vector<int32_t>(keys, keys + 4),
            (std::vector<int32_t>{kKeyK, kKeyNumpadDecimal, kKeyBackspace, 0}));
  ASSERT_TRUE(GetActionKeys(0, keys));
  EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t>{kKeyEscape, kKeyF1, 0, 0}));

  // The call rewrites two rows: action 10 gives up the keypad point and Backspace for keypad 0 and
  // Enter, and action 9 takes the two it gave up. The settings made by the fixture are the table
  // before this step.
  AddFixedKeyBindings();
  ASSERT_TRUE(GetActionKeys(10, keys));
  EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t>{kKeyK, kKeyNumpad0, kKeyEnter, 0}));
  ASSERT_TRUE(GetActionKeys(9, keys));
  EXPECT_EQ(std::vector<int32_t>(keys, keys + 4),
            (std::vector<int32_t>{kKeyL, kKeyNumpadDecimal, kKeyBackspace, 0}));

  // After start-up Enter decides, Backspace cancels, and the pad's A decides.
  SetPadThresholds();
  // A zero key or button means that the case does not use that device.
  struct Case {
    int32_t key;
    uint16_t pad_button;
    PadButtons bit;
  };
  const Case cases[] = {
      {kKeyEnter, 0, kButtonDecide},
      {kKeyBackspace, 0, kButtonCancel},
      {kKeyEscape, 0, 0x1},
      {kKeyF2, 0, 0x2},
      {kKeyNumpad1, 0, 0x800},
      {0, kPadA, kButtonDecide},
      {0, kPadB, kButtonCancel},
      {0, kPadY, 0x100},
      {0, kPadX, 0x800},
      {0, kPadStart, 0x2},
      {0, kPadLeftShoulder, 0x40},
      {0, kPadDpadLeft, kButtonLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "/" << c.pad_button);
    if (c.key != 0) source_.PressKey(c.key);
    PadSample s;
    s.buttons = c.pad_button;
    ConnectPad(s);
    Frame();
    // The whole mask is compared, so a key that also set some other bit would fail.
    EXPECT_EQ(GetPadPressed(), c.bit);
    source_.ReleaseAllKeys();
    source_.pad = PadSample{};
    Frame();
  }
}

TEST_F(PadTest, HeldKeyRepeatsAndFastRepeatsOnSchedule) {
  std::vector<PadButtons> pressed, repeat, fast;
  source_.PressKey(kKeyK);  // action 10
  for (int frame = 1; frame <= 40; ++frame) {
    Frame();
    pressed.push_back(GetPadPressed());
    repeat.push_back(GetPadRepeat());
    fast.push_back(GetPadRepeatFast());
    EXPECT_EQ(GetPadHoldFrames(kButtonDecide), frame);
  }
  EXPECT_EQ(Frames(pressed, kButtonDecide), (std::set<int>{1}));
  // The gaps shrink from 12 frames through 7, 6, 5, 4 and 3 to 2. The fast repeat below has gaps
  // of 8, 4, 3 and 2, then fires on each frame from 18 on.
  EXPECT_EQ(Frames(repeat, kButtonDecide), (std::set<int>{1, 13, 20, 26, 31, 35, 38, 40}));
  std::set<int> fast_frames{1, 9, 13, 16, 18};
  for (int f = 19; f <= 40; ++f) fast_frames.insert(f);
  EXPECT_EQ(Frames(fast, kButtonDecide), fast_frames);

  // The hold count survives the release frame and is cleared after it.
  source_.ReleaseKey(kKeyK);
  Frame();
  EXPECT_EQ(GetPadReleased(), kButtonDecide);
  EXPECT_EQ(GetPadRepeat(), 0u);
  EXPECT_EQ(GetPadHoldFrames(kButtonDecide), 40);
  Frame();
  EXPECT_EQ(GetPadHoldFrames(kButtonDecide), 0);
}

TEST_F(PadTest, HoldFramesAreTheLeastAmongTheRepeatedBitsAsked) {
  source_.PressKey(kKeyUp);
  for (int i = 0; i < 10; ++i) Frame();
  source_.PressKey(kKeyK);
  for (int i = 0; i < 3; ++i) Frame();
  // Up has been held for 10 + 3 frames and K for 3, so asking for both gives 3. A bit that never
  // repeats is left out of the minimum and does not pull it down to 0.
  EXPECT_EQ(GetPadHoldFrames(kButtonUp), 13);
  EXPECT_EQ(GetPadHoldFrames(kButtonUp | kButtonDecide), 3);
  EXPECT_EQ(GetPadHoldFrames(kButtonUp | 0x1), 13);
  EXPECT_EQ(GetPadHoldFrames(0x1 | 0x2), 0);  // bits that never repeat
  EXPECT_EQ(GetPadHoldFrames(0), 0);
}

TEST_F(PadTest, StickKeysAndTheLaterOfTwoOppositeKeysWins) {
  struct Case {
    std::vector<int32_t> keys;
    int stick;
    float x, y;
  };
  // A left stick byte b reads as (b - 128) / 128, so 0 gives -1 and 255 gives 127/128. The right
  // stick doubles this: byte 64 gives -1 and byte 191 gives 63 / 128 * 2 = 0.984375.
  const Case cases[] = {
      {{kKeyW}, 0, 0.0f, -1.0f},
      {{kKeyW, kKeyS}, 0, 0.0f, 127.0f / 128.0f},  // action 13 is written last
      {{kKeyA, kKeyD}, 0, 127.0f / 128.0f, 0.0f},
      {{kKeyNumpad8}, 1, 0.0f, -1.0f},      // byte 64
      {{kKeyNumpad5}, 1, 0.0f, 0.984375f},  // byte 191
      {{kKeyNumpad8, kKeyNumpad5}, 1, 0.0f, 0.984375f},
      {{kKeyNumpad4, kKeyNumpad6}, 1, 0.984375f, 0.0f},
  };
  for (const Case& c : cases) {
    // Two key codes are packed into one number only to tell the cases apart in a failure message.
    SCOPED_TRACE(c.keys.size() == 1 ? c.keys[0] : c.keys[0] * 1000 + c.keys[1]);
    for (int32_t k : c.keys) source_.PressKey(k);
    Frame();
    const Float4 v = Stick(c.stick);
    EXPECT_FLOAT_EQ(v.x, c.x);
    EXPECT_FLOAT_EQ(v.y, c.y);
    EXPECT_FLOAT_EQ(v.z, 9.0f);  // z and w are the caller's
    source_.ReleaseAllKeys();
    Frame();
  }
  Float4 v{9, 9, 9, 9};
  // A centred stick answers false but still writes x, so the 9 put there beforehand is gone.
  EXPECT_FALSE(GetPadStick(&v, 0, 0));  // centred
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_FALSE(GetPadStick(&v, 2, 0));
  EXPECT_FALSE(GetPadStick(nullptr, 0, 0));
}

TEST_F(PadTest, DeadZoneCutsWithoutRescaling) {
  // A small analogue deflection gives the left stick bytes 135 and 140.
  SetPadThresholdB(0, 0);
  SetPadThresholdC(0, 0);
  struct Case {
    int16_t lx;
    int32_t dead_zone;
    float x;
  };
  // The dead zone decides only whether the value counts. A deflection of 12 with a zone of 10
  // stays 12/128 and does not become 2/128, and one equal to the zone reads as 0.
  const Case cases[] = {
      {2000, 0, 7.0f / 128.0f},    // byte 135
      {2000, 10, 0.0f},            // |7| - 10 <= 0
      {3200, 10, 12.0f / 128.0f},  // byte 140: 0.09375
      {3200, 12, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lx);
    PadSample s;
    s.lx = c.lx;
    ConnectPad(s);
    Frame();
    EXPECT_FLOAT_EQ(Stick(0, c.dead_zone).x, c.x);
  }
}

TEST_F(PadTest, AnalogueStickGivesScaledBytesAndDirectionsOnlyBeyondTheLock) {
  SetPadThresholds();
  struct Case {
    int16_t ly;
    bool lock;
    float y;  // left stick y
    PadButtons up;
  };
  // The lock governs only the direction bits. The two cases at 32767 read the same -1 on the
  // stick, yet only the locked one holds up. At 20000 the stick moves, but its byte 71 is too near
  // the centre to set a bit.
  const Case cases[] = {
      // amount 10000 / 22767: byte trunc(128 - 56.2...) = 71, not below 64
      {20000, true, (71.0f - 128.0f) / 128.0f, 0},
      {32767, false, -1.0f, 0},
      {32767, true, -1.0f, kButtonUp},
      {-32768, true, 127.0f / 128.0f, 0},  // down sets 0x10
      {10000, true, 0.0f, 0},              // not past the direction threshold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ly);
    SetStickLock(c.lock ? 1 : 0);
    PadSample s;
    s.ly = c.ly;
    ConnectPad(s);
    Frame();
    EXPECT_FLOAT_EQ(Stick(0).y, c.y);
    EXPECT_EQ(GetPadHeld() & kButtonUp, c.up);
    EXPECT_EQ((GetPadHeld() & kButtonDown) != 0, c.lock && c.ly == -32768);
  }
}

TEST_F(PadTest, RightStickFromThePadSpansHalfTheRange) {
  SetPadThresholds();
  PadSample s;
  // The pad moves this stick's byte only between about 64 and 191, half the span of the left one.
  // The doubling on reading brings it back to the full range.
  s.ry = 32767;   // up: byte 64
  s.rx = -32768;  // left: trunc(128 - 64 * 32768 / 32767) = 63
  ConnectPad(s);
  Frame();
  const Float4 v = Stick(1);
  EXPECT_FLOAT_EQ(v.y, -1.0f);
  EXPECT_FLOAT_EQ(v.x, -1.0f);  // 65 / 128 * 2 clamps to 1
  EXPECT_EQ(GetPadHeld(), 0u);  // the right stick's bits are never set
}

TEST_F(PadTest, DigitalSourceOfAStickActionBeatsItsAnalogueSource) {
  SetPadThresholds();
  // The stick stays in the action's first source slot and A goes into the second, so both can
  // drive action 12 at once.
  SetPadSourceBinding(kPadSourceA, 12, 1);  // action 12: left stick up, then A
  PadSample s;
  s.ly = 20000;
  ConnectPad(s);
  Frame();
  EXPECT_FLOAT_EQ(Stick(0).y, (71.0f - 128.0f) / 128.0f);
  source_.pad.buttons = kPadA;
  Frame();
  EXPECT_FLOAT_EQ(Stick(0).y, -1.0f);
  // A key of the action beats both.
  source_.PressKey(kKeyS);
  Frame();
  EXPECT_FLOAT_EQ(Stick(0).y, 127.0f / 128.0f);
}

TEST_F(PadTest, LeftDragPushesTheRightStickPastKeys) {
  source_.PressKey(kKeyNumpad4);  // action 18: right stick x = 64
  // The button is held without any motion first, and the stick keeps showing the key alone.
  for (int i = 0; i < 5; ++i) {
    source_.SetMouseButton(0, true);
    Frame();
  }
  EXPECT_FLOAT_EQ(Stick(1).x, -1.0f);
  // Half of each distance is added to the byte. 211 reads as 83 / 128 * 2, about 1.3, and byte 0
  // reads as -2; both are clamped to a length of 1.
  source_.MoveMouse(40, -300);  // right 40, up 300 (capped at 128)
  Frame();
  // Action 19's drag is written after action 18's key: x = 191 + 20.
  EXPECT_FLOAT_EQ(Stick(1).x, 1.0f);
  // y = 64 - 64 = 0.
  EXPECT_FLOAT_EQ(Stick(1).y, -1.0f);
  EXPECT_EQ(GetPadHeld() & kButtonUp, 0u);  // the right stick sets no bits
}

TEST_F(PadTest, PadSourceForConfigFollowsItsOrderAndThresholds) {
  EXPECT_EQ(ReadPadSourceForConfig(), kPadSourceNone);  // no pad
  SetPadThresholds();                                   // set 1: stick 20000, trigger 100
  struct Case {
    PadSample s;
    int32_t source;
  };
  auto pad = [](uint16_t buttons, int16_t lx, int16_t ly, int16_t rx, int16_t ry, uint8_t lt, uint8_t rt) {
    PadSample s;
    s.buttons = buttons;
    s.lx = lx;
    s.ly = ly;
    s.rx = rx;
    s.ry = ry;
    s.left_trigger = lt;
    s.right_trigger = rt;
    return s;
  };
  // When several inputs are active the earlier in the search order wins: the d-pad before A, A
  // before B, Start before Back, and the left trigger before the right.
  const Case cases[] = {
      {pad(kPadA | kPadDpadLeft, 0, 0, 0, 0, 0, 0), kPadSourceDpadLeft},
      {pad(kPadA | kPadB, 0, 0, 0, 0, 0, 0), kPadSourceA},
      {pad(kPadY, 0, 0, 0, 0, 0, 0), 10},
      {pad(kPadBack | kPadStart, 0, 0, 0, 0, 0, 0), kPadSourceStart},
      {pad(kPadLeftThumb, 0, 0, 0, 0, 0, 0), 8},
      {pad(kPadRightShoulder, 0, 0, 0, 0, 0, 0), 7},
      {pad(0, 0, 20000, 0, 0, 0, 0), kPadSourceNone},  // the comparisons are strict
      {pad(0, 0, 20001, 0, 0, 0, 0), kPadSourceLeftStickUp},
      {pad(0, 0, -20001, 0, 0, 0, 0), 15},
      {pad(0, -20001, 0, 0, 0, 0, 0), 16},
      {pad(0, 0, 0, 0, -20001, 0, 0), 19},
      {pad(0, 0, 0, 20001, 0, 0, 0), kPadSourceRightStickRight},
      {pad(0, 0, 0, 0, 0, 100, 0), kPadSourceNone},
      {pad(0, 0, 0, 0, 0, 101, 101), kPadSourceLeftTrigger},
      {pad(0, 0, 0, 0, 0, 0, 255), kPadSourceRightTrigger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ConnectPad(PadSample{});
    Frame();  // the pad is seen connected
    // No frame runs between this and the read, so the function has to fetch the pad state itself.
    source_.pad = c.s;
    EXPECT_EQ(ReadPadSourceForConfig(), c.source);
  }
  source_.pad_connected = false;
  ReadPadSourceForConfig();
  EXPECT_FALSE(IsPadConnected());  // the read updated the flag
  EXPECT_EQ(ReadPadSourceForConfig(), kPadSourceNone);
}

TEST_F(PadTest, DisconnectedPadAddsNothing) {
  PadSample s;
  s.buttons = kPadA;
  s.ly = 32767;
  // The sample is filled in although the pad is absent. Once it is connected the same sample acts,
  // which shows that the connection alone held it back.
  source_.pad = s;
  source_.pad_connected = false;
  Frame();
  EXPECT_FALSE(IsPadConnected());
  EXPECT_EQ(GetPadHeld(), 0u);
  EXPECT_FALSE(GetPadStick(nullptr, 0, 0));
  source_.pad_connected = true;
  Frame();
  EXPECT_TRUE(IsPadConnected());
  EXPECT_EQ(GetPadHeld(), kButtonDecide);
}

TEST_F(PadTest, UnreadableKeyboardClearsTheOneFrameMasksAndKeepsTheRest) {
  source_.PressKey(kKeyK);
  source_.PressKey(kKeyW);
  // Frame 13 is chosen because the repeat mask is set there. If the failed reads kept it, the
  // action would fire again on each of the frames that follow.
  for (int i = 0; i < 13; ++i) Frame();  // frame 13 repeats
  ASSERT_EQ(GetPadRepeat(), kButtonDecide);
  source_.keyboard_readable = false;
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(GetPadPressed(), 0u);
    EXPECT_EQ(GetPadRepeat(), 0u);
    EXPECT_EQ(GetPadRepeatFast(), 0u);
    EXPECT_EQ(GetPadReleased(), 0u);
    EXPECT_EQ(GetPadHeld(), kButtonDecide);
    EXPECT_FLOAT_EQ(Stick(0).y, -1.0f);
  }
  // A release seen just before the keyboard goes away acts once, and its
  // hold count is cleared as it would have been.
  source_.keyboard_readable = true;
  source_.ReleaseAllKeys();
  Frame();
  EXPECT_EQ(GetPadReleased(), kButtonDecide);
  source_.keyboard_readable = false;
  Frame();
  EXPECT_EQ(GetPadReleased(), 0u);
  EXPECT_EQ(GetPadHoldFrames(kButtonDecide), 0);
}

TEST_F(PadTest, NoKeyboardDeviceMeansNoPoll) {
  // Old state is dropped before the second start-up, so a held mask of 0 afterwards can only come
  // from the poll that did not run.
  ClearPadStates();
  source_.keyboard_present = false;
  InitKeyboardAndPads();
  source_.PressKey(kKeyK);
  ConnectPad(PadSample{});
  const int reads = source_.pad_reads;
  Frame();
  EXPECT_EQ(GetPadHeld(), 0u);
  EXPECT_EQ(source_.pad_reads, reads);  // the poll ended before the pad
  EXPECT_FALSE(IsKeyboardKeyDown(kKeyK));
}

TEST_F(PadTest, OutOfRangeKeyCodesAndPadSourcesBindNothing) {
  const int32_t keys[4] = {300, -1, 256, 0};
  // The three actions cover two button bits and one stick direction. Both pad source slots are
  // filled with numbers out of range, so neither keys nor pad can drive them.
  for (int action : {0, 10, 12}) {
    ASSERT_TRUE(SetActionKeys(action, keys));
    SetPadSourceBinding(99, action, 0);
    SetPadSourceBinding(-1, action, 1);
  }
  // Each key and pad button is down at once, so a bad code that reached some binding would show.
  for (int32_t code = 0; code < kKeyStateSize; ++code) source_.PressKey(code);
  PadSample s;
  s.buttons = 0xFFFF;
  s.lx = s.ly = s.rx = s.ry = -32768;
  s.left_trigger = s.right_trigger = 255;
  ConnectPad(s);
  Frame();
  EXPECT_EQ(GetPadHeld() & (0x1u | kButtonDecide), 0u);
  EXPECT_EQ(GetPadHeld() & kButtonCancel, kButtonCancel);  // still bound by its own keys
  // Action 12 has no usable binding; action 13 (S) pushes the stick down.
  EXPECT_FLOAT_EQ(Stick(0).y, 127.0f / 128.0f);
}

TEST_F(PadTest, BlockedInputHidesEverythingWhileThePollGoesOn) {
  source_.PressKey(kKeyK);
  source_.PressKey(kKeyW);
  SetInputBlocked(1);
  Frame();
  EXPECT_EQ(GetPadHeld(), 0u);
  EXPECT_EQ(GetPadPressed(), 0u);
  EXPECT_EQ(GetPadRepeat(), 0u);
  EXPECT_EQ(GetPadRepeatFast(), 0u);
  EXPECT_EQ(GetPadHoldFrames(kButtonDecide), 0);
  Float4 v{9, 9, 9, 9};
  EXPECT_FALSE(GetPadStick(&v, 0, 0));
  // While input is blocked all four fields are zeroed, unlike an ordinary read, which leaves z and
  // w alone.
  EXPECT_EQ(v.x + v.y + v.z + v.w, 0.0f);
  source_.ReleaseKey(kKeyK);
  Frame();
  EXPECT_EQ(GetPadReleased(), 0u);
  SetInputBlocked(0);
  // No poll runs after unblocking, so this release was recorded during the block and only hidden
  // by the getters.
  EXPECT_EQ(GetPadReleased(), kButtonDecide);
  EXPECT_EQ(GetPadHeld(), 0u);
  EXPECT_FLOAT_EQ(Stick(0).y, -1.0f);
}

TEST_F(PadTest, MouseButtonSwitches) {
  struct Case {
    void (*mask)(uint8_t);
    PadButtons left_click, right_click, wheel;
  };
  const Case cases[] = {
      {&SetPointerClickMasked, 0, kButtonCancel, kButtonUp},
      {&SetWheelMasked, kButtonDecide, kButtonCancel, 0},
      {&SetPointerInputMasked, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // This clears the click and the wheel mask together, so the mask of the previous case does not
    // leak into this one.
    SetPointerInputMasked(0);
    c.mask(1);
    PadButtons seen[3] = {};
    for (int b = 0; b < 2; ++b) {
      source_.SetMouseButton(b, true);
      Frame();
      source_.SetMouseButton(b, false);
      Frame();
      // Read on the frame in which the button has gone up, since that is when a click acts. A
      // masked pointer click stops the left button only; the right one still cancels.
      seen[b] = GetPadPressed();
    }
    source_.TurnWheel(1);
    Frame();
    seen[2] = GetPadPressed();
    EXPECT_EQ(seen[0], c.left_click);
    EXPECT_EQ(seen[1], c.right_click);
    EXPECT_EQ(seen[2], c.wheel);
  }
  SetPointerInputMasked(1);
  EXPECT_EQ(IsPointerClickMasked(), 1);
  EXPECT_EQ(IsWheelMasked(), 1);
}

TEST_F(PadTest, KeyTableOperationsRejectOutOfRangeActionsAndSlots) {
  const int32_t keys[4] = {1, 2, 3, 4};
  int32_t out[4] = {};
  EXPECT_FALSE(SetActionKeys(20, keys));
  EXPECT_FALSE(SetActionKeys(-1, keys));
  EXPECT_FALSE(GetActionKeys(20, out));
  EXPECT_EQ(GetActionKeyRow(20), nullptr);
  EXPECT_EQ(GetActionKeyRow(-1), nullptr);

  int32_t* row = GetActionKeyRow(3);
  ASSERT_NE(row, nullptr);
  // Slots run from 0 to 3. A write outside them answers false, and a read outside them gives 0,
  // the same as an empty slot.
  EXPECT_TRUE(SetArray4Value(row, 3, kKeyZ));
  EXPECT_FALSE(SetArray4Value(row, 4, kKeyZ));
  EXPECT_FALSE(SetArray4Value(row, -1, kKeyZ));
  EXPECT_EQ(GetArray4Value(row, 3), kKeyZ);
  EXPECT_EQ(GetArray4Value(row, 4), 0);
  ASSERT_TRUE(GetActionKeys(3, out));
  EXPECT_EQ(out[3], kKeyZ);  // the row is the table's own

  int32_t table[kInputActionCount][kKeySlotCount] = {};
  // The other entries are 0, meaning unbound, so Z is the only key in this table and row 3 the
  // only one that can set a bit.
  table[3][0] = kKeyZ;
  EXPECT_EQ(SetKeyBindings(table), 1);
  source_.PressKey(kKeyRight);
  source_.PressKey(kKeyZ);
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonRight);
}

TEST_F(PadTest, StickLockTurnsTheLeftStickIntoDirections) {
  struct Case {
    int32_t key;
    PadButtons bit;
  };
  const Case cases[] = {
      {kKeyW, kButtonUp}, {kKeyS, kButtonDown}, {kKeyA, kButtonLeft}, {kKeyD, kButtonRight}};
  for (const Case& c : cases) {
    source_.PressKey(c.key);
    // The lock is still on from the previous case. With it off, the held key moves the stick but
    // sets no bit.
    SetStickLock(0);
    Frame();
    EXPECT_EQ(GetPadHeld(), 0u);
    SetStickLock(1);
    EXPECT_EQ(GetStickLock(), 1);
    // The key was already down, yet the direction counts as newly pressed, because its bit first
    // appears on the poll after the lock goes on.
    Frame();
    EXPECT_EQ(GetPadPressed(), c.bit);
    source_.ReleaseAllKeys();
    Frame();
  }
}
