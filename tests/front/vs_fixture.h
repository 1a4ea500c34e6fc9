#pragma once
// Versus mode's widgets on the null device, bound to the versus package of
// the vsmode writer: the message window's rig (scripted keys and mouse over
// the test data folder's pointer rectangles, the sound front end with the
// system bank's cues collected), up, down and the set-up button bound as
// well, the story effect bank "ADVSE" with its cue "257", 60 frames per second and the versus globals fresh.
// A frame is the versus menu's: input poll, pointer, menu snapshot, the sound engine's and the voice
// sequence's steps, Update(0.5) and Move of the widget.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "front/vs_tournament.h"
#include "front/vs_widgets.h"
#include "game/save/save_requests.h"
#include "sound/voice/voice_sequence.h"
#include "support/vsmode_writer.h"
#include "system/frame_time.h"
#include "ui/message_window_fixture.h"

namespace qv::test {

inline constexpr const char* kVsArea = "VSMODE_TEST";
inline constexpr int32_t kKeyMoveUp = qv::platform::kKeyUp;
inline constexpr int32_t kKeyMoveDown = qv::platform::kKeyDown;
inline constexpr int32_t kKeySetup = qv::platform::kKeyM;  // 0x800

class VsWidgetTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    // The story effects, next to the usual banks.
    sound_->Publish({{"ADVSE", {"257"}}});
    ASSERT_GE(SoundFrontRig::LoadAndPrepare("ADVSE"), 0);
    for (const auto& [action, key] : {std::pair{2, kKeyMoveUp}, {4, kKeyMoveDown}, {11, kKeySetup}}) {
      const int32_t keys[kKeySlotCount] = {key, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(action, keys));
    }
    ReserveUiArea(kVsArea);
    vs_cat_.Init();
    ASSERT_TRUE(vs_cat_.MakeBuff(1));
    vs_file_ = BuildVsModePackage();
    vs_package_ = vs_cat_.FindSlot(kVsArea);
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(vs_package_, kVsArea, "vsmode.cat", vs_file_));
    ResetVsGlobals();
    SetPacingMode(0);
    GetPacingState().factor = 1.0f;
    GetRewardNotice()->Reset();
    GetSysSaveRequest()->Prepare(-1);
    ResetVoiceSequencePlayer();
  }

  void TearDown() override {
    GetPacingState().factor = 1.0f;
    StopVoice(0);
    ResetVsGlobals();
    vs_cat_.Release();
    MessageWinTest::TearDown();
  }

  // One frame of the versus menu for one widget.
  template <class W>
  void VsFrame(W& widget) {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    SoundEngineUpdate();
    UpdateVoiceSequence();
    widget.Update(0.5f);
    widget.Move();
    CollectCues();
    CollectAdvCues();
  }

  template <class W>
  void VsFrames(W& widget, int n) {
    for (int i = 0; i < n; ++i) VsFrame(widget);
  }

  // Keys down for a frame, then up for a frame.
  template <class W>
  void VsTap(W& widget, std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) input_.PressKey(k);
    VsFrame(widget);
    for (int32_t k : keys) input_.ReleaseKey(k);
    VsFrame(widget);
  }

  // The left button pressed and released where the cursor is.
  template <class W>
  void VsClick(W& widget) {
    input_.SetMouseButton(0, true);
    VsFrame(widget);
    input_.SetMouseButton(0, false);
    VsFrame(widget);
  }

  // Frames until the widget's clip is current; how many, or -1.
  template <class W>
  int VsSettle(W& widget, int clip) {
    for (int n = 1; n <= kFrameLimit; ++n) {
      VsFrame(widget);
      if (widget.IsClipCurrent(clip)) return n;
    }
    return -1;
  }

  // The rectangle's centre on the versus screen.
  void VsPointAt(const char* name) {
    for (const TestPointerRect& r : TestVersusRects()) {
      if (std::string(r.name) == name) {
        MoveCursorTo(r.x + r.width / 2, r.y + r.height / 2);
        return;
      }
    }
    ADD_FAILURE() << "no rectangle " << name;
  }

  // Starts of the story effect bank's cue "257".
  void CollectAdvCues() {
    const int bank = FindSoundBank("ADVSE");
    if (adv_seen_.size() != static_cast<size_t>(GetSoundSlotCount())) {
      adv_seen_.assign(static_cast<size_t>(GetSoundSlotCount()), nullptr);
    }
    for (int s = 0; s < GetSoundSlotCount(); ++s) {
      const SoundSlot* slot = GetSoundSlot(s);
      const void* cue = slot != nullptr ? slot->cue : nullptr;
      if (cue == adv_seen_[s]) continue;
      adv_seen_[s] = cue;
      const CueId id = GetSlotCueId(s);
      if (cue != nullptr && id != kNoCue && CueIdBank(id) == bank) ++adv_cues_;
    }
  }

  // Whether the system cue sounded since the last ClearCues.
  bool Sounded(const char* cue) const {
    for (const std::string& c : cues_) {
      if (c == cue) return true;
    }
    return false;
  }

  CCatAsset vs_cat_;
  std::vector<uint8_t> vs_file_;
  CatAssetInfo* vs_package_ = nullptr;
  std::vector<const void*> adv_seen_;
  int adv_cues_ = 0;
};

}  // namespace qv::test
