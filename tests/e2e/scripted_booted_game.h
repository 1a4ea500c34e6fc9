#pragma once
// The booted program (support/booted_game.h) driven frame by frame from a
// test: keys, mouse and pad from a scripted input source, and a frame clock
// that counts one period of the target frame rate per frame, so that
// nothing the test checks depends on the wall clock; the game runs on the
// fixed step (system/frame_time.h), so that a load ends in the frame that
// asks for it on any machine. The source and the fixed step are the
// program's for the object's life; the clock, once armed after the boot,
// until the object goes. Cues started are reported to the observer
// given to ArmClock. Tap and Until run the rig's own frames.
#include <cstdint>
#include <functional>

#include "platform/window/scripted_input.h"
#include "sound/cue_observer.h"
#include "support/booted_game.h"
#include "system/frame_time.h"

namespace qv::test {

class ScriptedBootedGame {
 public:
  ScriptedBootedGame() {
    qv::platform::SetInputSourceForTesting(&source_);
    SetFixedStep(true);
  }
  virtual ~ScriptedBootedGame() {
    SetCueStartObserver(nullptr);
    SetFrameClockForTesting(nullptr);
    SetPacingMode(0);
    game_.Stop();
    SetFixedStep(false);
    qv::platform::SetInputSourceForTesting(nullptr);
  }
  ScriptedBootedGame(const ScriptedBootedGame&) = delete;
  ScriptedBootedGame& operator=(const ScriptedBootedGame&) = delete;

  // After the boot: the pacing mode (0 60 Hz, 3 15 Hz), the clock from now
  // on one period a StepClock, and the cue observer.
  void ArmClock(int pacing, CueStartObserver on_cue) {
    SetCueStartObserver(on_cue);
    SetPacingMode(pacing);
    period_ = 1000000 / static_cast<uint64_t>(GetTargetFrameRate()) + 1;
    now_ = FrameTimeNow();
    SetFrameClockForTesting(&Now);
  }
  void StepClock() { now_ += period_; }

  // One frame of the rig: the game's, with what the rig checks around it;
  // false once the game has quit.
  virtual bool RunOneFrame() = 0;
  // A key held over two frames (the poll, then the tasks), then released.
  void Tap(int32_t key) {
    source_.PressKey(key);
    RunOneFrame();
    RunOneFrame();
    source_.ReleaseKey(key);
    RunOneFrame();
  }
  // Frames until pred holds; false past the limit.
  bool Until(const std::function<bool()>& pred, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      if (!RunOneFrame()) return pred();
    }
    return pred();
  }

  qv::platform::ScriptedInputSource source_;
  BootedGame game_;

 private:
  static uint64_t Now() { return now_; }
  static inline uint64_t now_ = 0;
  static inline uint64_t period_ = 16667;
};

}  // namespace qv::test
