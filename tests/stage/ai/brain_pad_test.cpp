// The pad brain over the real input poll: a scripted input source plays
// keys (one per PadButtons bit) and pad sticks, the brain drives a
// character that records the operations it is asked for and answers as
// each frame says, and a fake camera manager gives the current camera, the
// lock-on candidate and the back camera's recentring.
#include "stage/ai/brain_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/one_attack.h"
#include "chara/stage_services.h"
#include "graphics/camera.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/voice.h"
#include "stage/stage_services.h"
#include "system/frame_time.h"
#include "system/system_settings.h"

namespace {

constexpr float kPi = 3.14159265f;

// What the character answers in a frame.
struct Answers {
  // Returned by each logged request. A refused request is still logged, because the call is
  // recorded before the answer is given.
  bool accept = true;          // every request it is asked
  bool repeat_attacks = true;  // HasAttack(8) and HasAttack(9)
  // The brain takes a change of this number between frames as a new action, so rows that keep the
  // same value stay within one action.
  int serial = 0;              // its action serial
  bool charge_a = false;       // charge flag 0
  bool follow_up = false;      // attack data with a follow-up window of 8
};

// Formats up to three numbers. A format with fewer placeholders ignores the rest, which is how the
// one-number Face entry passes two zeros.
std::string Fmt(const char* format, float a, float b, float c) {
  // Anything nearer to zero than 0.005 becomes a plain 0, since a tiny negative would otherwise
  // print as "-0.00" and fail the string comparison. The cosine of 90 degrees in float, for
  // instance, is about -0.00000004.
  auto tidy = [](float v) { return std::fabs(v) < 0.005f ? 0.0f : v; };
  char text[64];
  std::snprintf(text, sizeof(text), format, tidy(a), tidy(b), tidy(c));
  return text;
}

class PadCharacter : public CCharacter {
 public:
  // Must be set before the first request, because Note dereferences it without a check. The
  // fixture does this in SetUp.
  std::vector<std::string>* log = nullptr;
  Answers answers;

  bool RequestSwitch1() override { return Note("RequestSwitch1"); }
  bool RequestSwitch2() override { return Note("RequestSwitch2"); }
  bool Move(const Float4& d) override { return Note(Fmt("Move(%.2f,%.2f,%.2f)", d.x, d.y, d.z)); }
  bool Jump() override { return Note("Jump"); }
  bool HoldAttack(int input) override { return Note("Hold(" + std::to_string(input) + ")"); }
  bool Attack(int kind) override { return Note("Attack(" + std::to_string(kind) + ")"); }
  bool StartSpecial() override { return Note("StartSpecial"); }
  bool Struggle() override { return Note("Struggle"); }
  // Answers from the row without logging, so a query for a repeat attack leaves no trace in the
  // expected calls. The output pointers are not written, and a caller gets nothing from them.
  bool HasAttack(int kind, int32_t*, int32_t*, int32_t*, int32_t*, float*) override {
    return (kind == 8 || kind == 9) && answers.repeat_attacks;
  }

 private:
  // Shared end of every overridden request: log first, then answer. That order is why a refused
  // combination still shows its own name ahead of the cue, as in "Attack(17) Cue24".
  bool Note(const std::string& call) {
    log->push_back(call);
    return answers.accept;
  }
};

// The fake camera manager's state; the brain only hands its address back.
struct FakeCameraManager {
  CCamera camera;
  // When false, the manager exists but has no current camera. That is a different case from a null
  // manager, and the rows test both.
  bool has_camera = true;
  // Place sets 2 for the lock-on camera, 6 for the fixed one and 0 for the rest.
  int kind = 0;
  // Reported beside the kind: a back camera with this set still has kind 0, and the rows expect
  // the brain to treat it like a fixed one and keep the held yaw.
  bool overridden = false;
  CCharacter* lock_on = nullptr;
  std::vector<std::string>* log = nullptr;
};
// Valid only because the one non-null manager pointer the brain is given is the address of a
// FakeCameraManager, cast in Place. Handing the brain any other manager would make this cast read
// foreign memory.
FakeCameraManager* Fake(const CameraManager* m) {
  return reinterpret_cast<FakeCameraManager*>(const_cast<CameraManager*>(m));
}
// Either output may be null and is then skipped. Kind and flag are filled in even when there is no
// camera and the result is null.
CCamera* Current(const CameraManager* m, int* kind, bool* flag) {
  FakeCameraManager* f = Fake(m);
  if (kind != nullptr) *kind = f->kind;
  if (flag != nullptr) *flag = f->overridden;
  return f->has_camera ? &f->camera : nullptr;
}
CCharacter* LockOn(CameraManager* m) { return Fake(m)->lock_on; }
// Logs while Update is running, whereas a turn is logged only after it. "Recentre Face(90)"
// therefore shows that both happened, not which came first.
bool Recentre(CameraManager* m) {
  Fake(m)->log->push_back("Recentre");
  return true;
}

// The camera of a frame.
enum Cam { kNoManager, kNoCamera, kBack, kBackFixed, kLockOn, kFixed };

// One frame: the keys held (pressed and released follow from the frame
// before; the row states them as the poll must make them), the left and
// right sticks in steps of the stick's range (left 1/128, right 1/64;
// right and down positive), the camera and its yaw in degrees, the lock-on
// candidate, the character's answers and the calls the frame makes, in
// order. Face(d) is the character turned to d degrees; Cue24 a request of
// cue 24 of the system bank. A row may repeat.
struct Frame {
  const char* what;
  int mode;
  Cam cam;
  float cam_yaw;
  bool lock_target;
  // Masks with one bit per action. Poll can play only bits 0 to 11, so a higher bit in held would
  // fail the check on the poll.
  PadButtons held, pressed, released;
  // A full push is -128 or 127 on the left stick and -64 or 63 on the right, the negative side
  // being one step longer.
  int lx, ly, rx, ry;
  Answers answers;
  // Entries joined by single spaces; an empty string means the frame must ask for nothing.
  const char* calls;
  // Expected IsYawHeld after the frame, checked on each repeat as well as the first.
  bool yaw_held;
  // The calls belong to the first frame of the row only. Later repeats must produce none, so a row
  // that makes a call in every frame has to be written out row by row.
  int repeat = 1;
};

// Each test gets a fresh brain, character and input source, but the input poll, the services and
// the sounds are global state, which SetUp prepares and TearDown clears again.
class PadBrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the input is initialised, so initialisation and every later poll work on
    // the scripted source.
    qv::platform::SetInputSourceForTesting(&source_);
    GetPacingState().factor = 1.0f;
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPointerInputMasked(0);
    // Sticks read straight from the pad's axes; one key per button bit.
    SetPadThresholdB(0, 0);
    SetPadThresholdC(0, 0);
    for (int action = 0; action < kInputActionCount; ++action) {
      // The first twelve actions get consecutive key codes from kKeyQ, the others no key. Poll
      // presses kKeyQ + bit by the same rule, so the two must change together.
      const int32_t keys[kKeySlotCount] = {action < 12 ? qv::platform::kKeyQ + action : 0, 0, 0, 0};
      SetActionKeys(action, keys);
    }
    source_.pad_connected = true;
    const int masks[6] = {0x200, 0x400, 0x100, 0x800, 0x40, 0x80};
    for (int i = 0; i < 6; ++i) SetPadButtonMask(i, masks[i]);
    // Runs before any key is played, so the first row's pressed bits are measured against an
    // earlier poll.
    for (int i = 0; i < 4; ++i) PollInputOnce();

    CharaCameraServices cameras{};  // null entries keep their defaults
    cameras.current_camera = &Current;
    cameras.find_lock_on_target = &LockOn;
    cameras.request_back_recentre = &Recentre;
    SetCharaCameraServices(&cameras);
    // Camera manager and both characters write to one log, which keeps calls to different objects
    // in the order they were made. A request sent to the target by mistake would show up too.
    cameras_.log = &log_;
    character_.log = &log_;
    target_.log = &log_;
    Float4 at{0.0f, 0.0f, 0.0f, 0.0f};
    character_.SetPosition(at);
    // Straight along +x from the character at the origin. With yaw 0 along +z and 90 along +x, as
    // Place builds the camera, facing the target is a turn to 90 degrees, hence Face(90).
    Float4 east{500.0f, 0.0f, 0.0f, 0.0f};
    target_.SetPosition(east);
    // Must come before SetBrain: Reset drops the brain's character, so the other order would leave
    // the brain driving nobody.
    brain_.Reset();
    character_.SetBrain(&brain_);
    character_.pPadBrain = &brain_;
  }

  void TearDown() override {
    SetCharaCameraServices(nullptr);
    ClearPadStates();
    ReleaseDirectInput();
    // The source is a member of the fixture and is about to be destroyed, so the global pointer to
    // it must be cleared here, after the input has been released.
    qv::platform::SetInputSourceForTesting(nullptr);
    ResetStageSounds();
  }

  // The pad axis value the poll turns into `steps` of a stick's range.
  static int16_t Axis(int steps, bool right_stick, bool vertical) {
    // Rest needs its own case, as the half step added below would push a centred stick off centre.
    if (steps == 0) return 0;
    const float full = right_stick ? 64.0f : 128.0f;
    const float top = right_stick ? 63.0f : 127.0f;
    const int magnitude = std::abs(steps);
    // Up and left push the byte down, right and down up; half a step keeps
    // the truncation on the step. The pad's up is positive.
    const bool low = steps < 0;
    // Left stick, 35 steps right: 35.5 / 127 gives axis 9159, which scales back to 35.5 and
    // truncates to 35. 35 steps left: 34.5 / 128 puts the byte at 128 - 34.5 = 93.5, which
    // truncates to 93, that is 35 below the centre. Hence the half step is added on one side and
    // taken off on the other.
    float amount =
        low ? (static_cast<float>(magnitude) - 0.5f) / full : (static_cast<float>(magnitude) + 0.5f) / top;
    // A full push right is 127.5 / 127, slightly above 1. Unclamped it would give 32896, which
    // does not fit in an int16_t.
    amount = std::min(amount, 1.0f);
    auto axis = static_cast<int16_t>(std::lround(amount * 32767.0f));
    // Rows count down as positive while the pad counts up as positive, so the vertical sign is
    // flipped: ly = -128, stick fully up, yields a positive axis.
    const bool negative_axis = vertical ? !low : low;
    return negative_axis ? static_cast<int16_t>(-axis) : axis;
  }

  void Poll(const Frame& f) {
    // Scripted keys stay down until released, so each frame starts from none and presses exactly
    // the held set. The poll then finds the pressed and released edges itself.
    source_.ReleaseAllKeys();
    for (int bit = 0; bit < 12; ++bit) {
      if ((f.held & (PadButtons{1} << bit)) != 0) source_.PressKey(qv::platform::kKeyQ + bit);
    }
    source_.pad.lx = Axis(f.lx, false, false);
    source_.pad.ly = Axis(f.ly, false, true);
    source_.pad.rx = Axis(f.rx, true, false);
    source_.pad.ry = Axis(f.ry, true, true);
    // A new packet number marks the stick values as a new pad state.
    ++source_.pad.packet;
    PollInputOnce();
  }

  // Sets everything the brain reads besides the input, so it has to run before Run. It overwrites
  // the mode and the camera manager each time, but leaves the brain's own memory, such as the held
  // yaw, alone.
  void Place(const Frame& f) {
    brain_.SetMode(f.mode);
    brain_.SetCameraManager(f.cam == kNoManager ? nullptr : reinterpret_cast<CameraManager*>(&cameras_));
    cameras_.has_camera = f.cam != kNoCamera;
    cameras_.kind = f.cam == kLockOn ? 2 : (f.cam == kFixed ? 6 : 0);
    cameras_.overridden = f.cam == kBackFixed;
    const float yaw = f.cam_yaw * kPi / 180.0f;
    const Float4 eye{100.0f, 50.0f, 100.0f, 0.0f};
    // Puts the target 300 units from the eye along the yaw: 90 degrees gives x = 400, z = 100. The
    // eye is 50 higher, so the view slopes down, yet the rows expect moves with y = 0 and length
    // 1: only the horizontal direction may count.
    const Float4 target{eye.x + 300.0f * std::sin(yaw), 0.0f, eye.z + 300.0f * std::cos(yaw), 0.0f};
    cameras_.camera.SetEye(&eye);
    cameras_.camera.SetTarget(&target);
    cameras_.lock_on = f.lock_target ? &target_ : nullptr;
    // Facing 0 again in every frame, so a Face entry can come only from a turn made in that frame.
    character_.SetRotation(Float4{0.0f, 0.0f, 0.0f, 0.0f});
    character_.answers = f.answers;
    character_.iActionSerial = f.answers.serial;
    character_.bChargeFired[0] = f.answers.charge_a ? 1 : 0;
    // Null action data means no follow-up window; the record gives the window of 8.
    character_.pActionData = f.answers.follow_up ? follow_up_.record() : nullptr;
  }

  // The frame's calls, the character's turn and the refused-combination cue
  // included.
  std::string Run() {
    // Log and sound requests are both emptied, so a cue still playing from the frame before is not
    // counted again.
    log_.clear();
    ResetStageSounds();
    const Float4 before = Rotation();
    brain_.Update(1.0f);
    const Float4 after = Rotation();
    // Found by comparing the yaw before and after Update, so it always follows the logged calls. A
    // turn to the yaw the character already has leaves no entry.
    if (after.y != before.y) log_.push_back(Fmt("Face(%.0f)", after.y * 180.0f / kPi, 0, 0));
    const int bank = FindSoundBank(GetSystemSoundBank()) & 0xfff;
    for (int i = 0; i < kSoundRequestCount; ++i) {
      const SoundRequest* r = GetSoundRequest(i);
      // Only a live request counts, one whose timer is still running. Each matching slot adds its
      // own entry, so a cue requested twice would appear twice.
      if (r != nullptr && r->timer > 0.0f && CueIdBank(r->cueId) == bank && CueIdIndex(r->cueId) == 24) {
        log_.push_back("Cue24");
      }
    }
    std::string calls;
    for (const std::string& c : log_) calls += (calls.empty() ? "" : " ") + c;
    return calls;
  }

  Float4 Rotation() {
    Float4 r{};
    character_.GetRotation(&r);
    return r;
  }

  qv::platform::ScriptedInputSource source_;
  std::vector<std::string> log_;
  FakeCameraManager cameras_;
  PadCharacter character_;
  PadCharacter target_;
  CBrainPad brain_;
  // A cancel entry from frame 1 with recovery at 5: a window of 8.
  OneAttack follow_up_{{{0, 0, 0, 1, 5, 5, 0, 0, 0}}};
};

// One brain runs through all rows in order, and its press counts, hold latches and held yaw carry
// over from row to row. Adding, removing or moving a row can change what later rows must expect,
// beginning with the next row's pressed and released bits.
TEST_F(PadBrainTest, FramesOfInputBecomeTheCharactersOperations) {
  character_.pActionData = follow_up_.record();
  // The window rows rest on this value, so the test stops here if the record does not give it.
  // Place replaces the action data from the first frame on.
  ASSERT_EQ(character_.GetCancelLead(), 8.0f);
  // The rows before use serial 0, so the first row with 1 starts a new action. A and B are both
  // held there, so both hold attacks follow: "Attack(1) Hold(0) Hold(1)".
  const Answers serial1{.serial = 1};
  const Answers refused{.accept = false, .serial = 1};
  // With charge flag 0 set, letting go of A asks for attack 12. Unlike a refused combination, its
  // refusal must play no cue.
  const Answers refused_charged{.accept = false, .serial = 1, .charge_a = true};
  // The character has no repeat attack, so a third quick press falls back to the plain attack 0
  // instead of 8.
  const Answers no_repeat{.repeat_attacks = false, .serial = 1};
  // The window lowers the presses needed for a repeat from three to two: B pressed twice gives
  // Attack(1), then Attack(9).
  const Answers window{.serial = 1, .follow_up = true};
  // The second new action. It begins while B is held after two presses, which gives the hold
  // attack 11.
  const Answers serial2{.serial = 2};
  const Answers window2{.serial = 2, .follow_up = true};
  // Waiting rows count in frames of half a unit. After a press, one release frame, 22 idle frames
  // and the next press make 24 frames, or 12 units, still a repeat; with 23 idle frames it is 12.5
  // and the count restarts. The lock works in whole frames: the press and 7 held frames make 8,
  // which is too long to turn to the candidate and leaves only the recentring.
  const Frame frames[] = {
      // The combinations.
      {"0x480 pressed: the first switch request",
       0,
       kNoManager,
       0,
       false,
       0x480,
       0x480,
       0,
       0,
       0,
       0,
       0,
       {},
       "RequestSwitch1",
       false},
      {"0x480 held without a press lets the 0x10 test run",
       0,
       kNoManager,
       0,
       false,
       0x490,
       0x10,
       0,
       0,
       0,
       0,
       0,
       {},
       "RequestSwitch2",
       false},
      {"all released", 0, kNoManager, 0, false, 0, 0, 0x490, 0, 0, 0, 0, {}, "", false},
      {"0x840 pressed: attack 21 (A's press counts too)",
       0,
       kNoManager,
       0,
       false,
       0x840,
       0x840,
       0,
       0,
       0,
       0,
       0,
       {},
       "Attack(21)",
       false},
      {"0x840 held unpressed blocks 0x140; B alone attacks; a new action latches both holds", 0, kNoManager,
       0, false, 0x940, 0x100, 0, 0, 0, 0, 0, serial1, "Attack(1) Hold(0) Hold(1)", false},
      {"released with charge flag 0: the charge attack, refused silently", 0, kNoManager, 0, false, 0, 0,
       0x940, 0, 0, 0, 0, refused_charged, "Attack(12)", false},
      {"a refused combination plays cue 24", 0, kNoManager, 0, false, 0x180, 0x180, 0, 0, 0, 0, 0, refused,
       "Attack(17) Cue24", false},
      {"a refused special combination too", 0, kNoManager, 0, false, 0x140, 0x040, 0x080, 0, 0, 0, 0, refused,
       "StartSpecial Cue24", false},
      {"released", 0, kNoManager, 0, false, 0, 0, 0x140, 0, 0, 0, 0, serial1, "", false},
      {"a refused dash plays nothing", 0, kNoManager, 0, false, 0x400, 0x400, 0, 0, 0, 0, 0, refused, "Jump",
       false},
      {"the special button", 0, kNoManager, 0, false, 0x200, 0x200, 0x400, 0, 0, 0, 0, serial1, "Attack(22)",
       false},
      {"0x10 held: only its press counts, 0x280 is not tried", 0, kNoManager, 0, false, 0x290, 0x90, 0, 0, 0,
       0, 0, refused, "RequestSwitch2 Cue24", false},
      {"released", 0, kNoManager, 0, false, 0, 0, 0x290, 0, 0, 0, 0, serial1, "", false},
      // Repeats of A: presses at most 12 units apart, no follow-up window.
      {"A once", 0, kNoManager, 0, false, 0x800, 0x800, 0, 0, 0, 0, 0, refused, "Attack(0)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0, 0, 0, 0, 0, serial1, "", false, 22},
      {"A twice, 12 units after the first: still a repeat", 0, kNoManager, 0, false, 0x800, 0x800, 0, 0, 0, 0,
       0, serial1, "Attack(0)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false},
      {"A a third time: the repeat attack", 0, kNoManager, 0, false, 0x800, 0x800, 0, 0, 0, 0, 0, serial1,
       "Attack(8)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0, 0, 0, 0, 0, serial1, "", false, 23},
      {"12.5 units later the count starts again at 1, below even a window's 2", 0, kNoManager, 0, false,
       0x800, 0x800, 0, 0, 0, 0, 0, window, "Attack(0)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false},
      {"", 0, kNoManager, 0, false, 0x800, 0x800, 0, 0, 0, 0, 0, serial1, "Attack(0)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false},
      {"third press without the repeat attack: attack 0", 0, kNoManager, 0, false, 0x800, 0x800, 0, 0, 0, 0,
       0, no_repeat, "Attack(0)", false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x800, 0, 0, 0, 0, serial1, "", false, 25},
      // A follow-up window of 8 makes the second press a repeat.
      {"B once in a window", 0, kNoManager, 0, false, 0x100, 0x100, 0, 0, 0, 0, 0, window, "Attack(1)",
       false},
      {"", 0, kNoManager, 0, false, 0, 0, 0x100, 0, 0, 0, 0, window, "", false},
      {"B twice in a window: the repeat attack", 0, kNoManager, 0, false, 0x100, 0x100, 0, 0, 0, 0, 0, window,
       "Attack(9)", false},
      {"a new action: B's count of 2 becomes 1, its latch is set: the hold attack", 0, kNoManager, 0, false,
       0x100, 0, 0, 0, 0, 0, 0, serial2, "Attack(11) Hold(1)", false},
      {"released", 0, kNoManager, 0, false, 0, 0, 0x100, 0, 0, 0, 0, window2, "", false},
      {"B again: the count of 1 kept from before the action reaches the window's 2", 0, kNoManager, 0, false,
       0x100, 0x100, 0, 0, 0, 0, 0, window2, "Attack(9)", false},
      {"released", 0, kNoManager, 0, false, 0, 0, 0x100, 0, 0, 0, 0, serial2, "", false},
      // Movement without a camera manager: the world axes.
      {"stick up: +z", 0, kNoManager, 0, false, 0, 0, 0, 0, -128, 0, 0, serial2, "Move(0.00,0.00,1.00)",
       true},
      {"stick right: -x", 0, kNoManager, 0, false, 0, 0, 0, 127, 0, 0, 0, serial2, "Move(-1.00,0.00,0.00)",
       true},
      {"inside 0.3 on both axes: no move, the yaw let go", 0, kNoManager, 0, false, 0, 0, 0, 35, -35, 0, 0,
       serial2, "", false},
      {"one axis beyond 0.3 is enough: down, -z", 0, kNoManager, 0, false, 0, 0, 0, 35, 40, 0, 0, serial2,
       "Move(0.00,0.00,-1.00)", true},
      // Movement along the camera.
      {"back camera looking +x: up is +x", 0, kBack, 90, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(1.00,0.00,0.00)", true},
      {"the back camera turns: the yaw follows", 0, kBack, 180, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(0.00,0.00,-1.00)", true},
      {"a fixed camera keeps the held yaw", 0, kFixed, 90, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(0.00,0.00,-1.00)", true},
      {"so does a back camera a fixed one overrides", 0, kBackFixed, 90, false, 0, 0, 0, 0, -128, 0, 0,
       serial2, "Move(0.00,0.00,-1.00)", true},
      {"the lock-on camera turns it", 0, kLockOn, 90, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(1.00,0.00,0.00)", true},
      {"stick at rest", 0, kFixed, 0, false, 0, 0, 0, 0, 0, 0, 0, serial2, "", false},
      {"out again: the fixed camera's yaw is taken afresh", 0, kFixed, 0, false, 0, 0, 0, 0, -128, 0, 0,
       serial2, "Move(0.00,0.00,1.00)", true},
      {"no current camera: yaw 0", 0, kNoCamera, 90, false, 0, 0, 0, -128, 0, 0, 0, serial2,
       "Move(1.00,0.00,0.00)", true},
      // Lock-on.
      {"lock pressed", 0, kBack, 0, true, 0x40, 0x40, 0, 0, 0, 0, 0, serial2, "", false},
      {"released within 8 frames: face the candidate, recentre", 0, kBack, 0, true, 0, 0, 0x40, 0, 0, 0, 0,
       serial2, "Recentre Face(90)", false},
      {"", 0, kBack, 0, false, 0x40, 0x40, 0, 0, 0, 0, 0, serial2, "", false},
      {"released without a candidate: nothing", 0, kBack, 0, false, 0, 0, 0x40, 0, 0, 0, 0, serial2, "",
       false},
      {"", 0, kBack, 0, true, 0x40, 0x40, 0, 0, 0, 0, 0, serial2, "", false},
      {"held", 0, kBack, 0, true, 0x40, 0, 0, 0, 0, 0, 0, serial2, "", false, 7},
      {"released after 8 frames: only the recentring", 0, kBack, 0, true, 0, 0, 0x40, 0, 0, 0, 0, serial2,
       "Recentre", false},
      {"", 0, kNoManager, 0, true, 0x40, 0x40, 0, 0, 0, 0, 0, serial2, "", false},
      {"without a camera manager the lock does nothing", 0, kNoManager, 0, true, 0, 0, 0x40, 0, 0, 0, 0,
       serial2, "", false},
      // The other modes.
      {"mode 1: the stick vector itself", 1, kBack, 90, false, 0, 0, 0, 64, -128, 0, 0, serial2,
       "Move(0.50,-1.00,0.00)", false},
      {"mode 1 buttons as mode 0; A's latch is still set", 1, kBack, 90, false, 0x800, 0x800, 0, 0, 0, 0, 0,
       serial2, "Attack(0) Hold(0)", false},
      {"mode 4 does nothing", 4, kBack, 0, false, 0x100, 0x100, 0x800, 127, 0, 0, 0, serial2, "", false},
      {"neither does an unknown mode", 9, kBack, 0, false, 0, 0, 0x100, 127, 0, 0, 0, serial2, "", false},
      {"nor mode 5", 5, kBack, 0, false, 0x800, 0x800, 0, 127, 0, 0, 0, serial2, "", false},
      {"struggle: a stick pushed from rest counts at once", 2, kBack, 0, false, 0, 0, 0x800, 127, 0, 0, 0,
       serial2, "Struggle", false},
      {"the same direction again does not", 2, kBack, 0, false, 0, 0, 0, 127, 0, 0, 0, serial2, "", false},
      {"a quarter turn does", 2, kBack, 0, false, 0, 0, 0, 0, 127, 0, 0, serial2, "Struggle", false},
      {"the right stick from rest, then the left turned back", 2, kBack, 0, false, 0, 0, 0, 127, 0, 0, -64,
       serial2, "Struggle Struggle", false},
      {"a face button and a direction: two presses", 2, kBack, 0, false, 0x104, 0x104, 0, 127, 0, 0, -64,
       serial2, "Struggle Struggle", false},
      {"the right stick back at rest", 2, kBack, 0, false, 0, 0, 0x104, 127, 0, 0, 0, serial2, "", false},
      {"pushed just out of its dead zone: a press", 2, kBack, 0, false, 0, 0, 0, 127, 0, 33, 0, serial2,
       "Struggle", false},
      {"two face buttons: one press", 2, kBack, 0, false, 0xC00, 0xC00, 0, 127, 0, 0, 0, serial2, "Struggle",
       false},
      {"move only: along the camera, buttons ignored", 3, kBack, 90, false, 0x100, 0x100, 0xC00, 0, -128, 0,
       0, serial2, "Move(1.00,0.00,0.00)", true},
      {"the back camera turns: move-only keeps the held yaw", 3, kBack, 180, false, 0, 0, 0x100, 0, -128, 0,
       0, serial2, "Move(1.00,0.00,0.00)", true},
      {"centred: nothing at all, the yaw stays held", 3, kBack, 180, false, 0, 0, 0, 0, 0, 0, 0, serial2, "",
       true},
      {"pushed again: the old yaw", 3, kBack, 180, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(1.00,0.00,0.00)", true},
      {"inside 0.3, out of the dead zone: the yaw is let go", 3, kBack, 180, false, 0, 0, 0, 35, -35, 0, 0,
       serial2, "", false},
      {"out again: the camera's yaw afresh", 3, kBack, 180, false, 0, 0, 0, 0, -128, 0, 0, serial2,
       "Move(0.00,0.00,-1.00)", true},
  };
  // Poll, Place and Run must keep this order: the brain reads the polled input and the placed
  // scene during Update.
  for (const Frame& f : frames) {
    for (int n = 0; n < f.repeat; ++n) {
      SCOPED_TRACE(testing::Message() << f.what << " (frame " << n + 1 << " of " << f.repeat << ")");
      Poll(f);
      // Edges last one poll. In a row that repeats, pressed and released fall back to 0 from the
      // second frame, so only the first can match the row. A mismatch ends the test, since every
      // later row would start from the wrong input.
      if (n == 0) {
        ASSERT_EQ(GetPadHeld(), f.held);
        ASSERT_EQ(GetPadPressed(), f.pressed);
        ASSERT_EQ(GetPadReleased(), f.released);
      }
      Place(f);
      // A failed expectation does not stop the loop, so one run reports all rows that differ, each
      // named by the trace above.
      EXPECT_EQ(Run(), n == 0 ? f.calls : "");
      EXPECT_EQ(brain_.IsYawHeld(), f.yaw_held);
    }
  }
}

// Takes a brain with a mode, a manager and a held yaw through Reset, then lets the same character
// adopt it again to show that none of these survives.
TEST_F(PadBrainTest, ResetForgetsTheCharacterAndTheStageReadsTheMode) {
  brain_.SetMode(CBrainPad::kModeMoveOnly);
  SetCharaStageServices(StageCharaServices());
  EXPECT_EQ(GetCharaStageServices().pad_brain_mode(&brain_), 3);
  // A null brain reads as mode 0.
  EXPECT_EQ(GetCharaStageServices().pad_brain_mode(nullptr), 0);

  // The calls field stays empty because this test compares Run with its own strings.
  const Frame pushed{"", 3, kBack, 90, false, 0x800, 0x800, 0, 0, -128, 0, 0, {}, "", true};
  Poll(pushed);
  Place(pushed);
  // A is pressed in this frame too, but move-only mode ignores buttons, so the move is the only
  // call.
  ASSERT_EQ(Run(), "Move(1.00,0.00,0.00)");
  // Without a yaw held beforehand, the check after Reset would prove nothing.
  ASSERT_TRUE(brain_.IsYawHeld());

  brain_.Reset();
  EXPECT_EQ(brain_.GetCharacter(), nullptr);
  EXPECT_EQ(brain_.GetMode(), CBrainPad::kModeNormal);
  EXPECT_EQ(brain_.GetCameraManager(), nullptr);
  EXPECT_FALSE(brain_.IsYawHeld());
  // Without a character a frame of input reaches nobody.
  Poll(pushed);
  // Place is left out on purpose here and below: it would set the mode and the camera manager
  // again and hide what Reset cleared.
  EXPECT_EQ(Run(), "");
  // Adopted again it runs in mode 0 without a camera manager: the world
  // axes (A is only held now: no press).
  character_.SetBrain(&brain_);
  // No new poll is made, so the stick is still fully up. With no manager the yaw is 0 and up means
  // +z, where the camera's 90 degrees gave +x before.
  EXPECT_EQ(Run(), "Move(0.00,0.00,1.00)");
  // The stage services are global and TearDown clears only the camera services, so this test takes
  // its own out again.
  SetCharaStageServices(nullptr);
}

}  // namespace
