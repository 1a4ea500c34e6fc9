#pragma once
// The common widgets and windows over the common UI holder's own slot, on
// the null device: the message window's rig (font 0 with its glyph quads
// caught, scripted keys and mouse over the test data folder's pointer
// rectangles, the sound front end with the system bank's cues collected)
// and, in the holder's "COMMON_UI" slot, a package of the common windows'
// layouts (support/common_win_writer.h) and the message window's (for
// "CUR_WIDTH"). A frame of the yes/no frame is the system dialog task's:
// input poll, pointer, menu snapshot, Move, Update(0.5), then its draw with
// the common UI camera.
#include <gtest/gtest.h>

#include <vector>

#include "message_window_fixture.h"
#include "support/common_win_writer.h"
#include "support/message_win_writer.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/common_windows.h"

namespace qv::test {

class CommonWinTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    ReserveUiArea(CCommonUi::kAreaName);
    std::vector<UiRigLayout> layouts = CommonWinLayouts();
    for (UiRigLayout& l : MessageWinLayouts()) layouts.push_back(std::move(l));
    common_file_ = BuildUiRigPackage(layouts);
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(Common(), CCommonUi::kAreaName, "ui/common.cat", common_file_));
  }

  void TearDown() override {
    GetYesNoFrame()->Release();
    GetYesNoFrame()->Init();
    MessageWinTest::TearDown();
  }

  static CatAssetInfo* Common() { return FindCommonUiAsset(GetCommonUi()); }

  // Binds the shared yes/no frame as the holder does.
  static CCommonWinTypeC* BindFrame() {
    CCommonWinTypeC* frame = GetYesNoFrame();
    frame->Init();
    frame->SetMemArea(0);
    frame->SetLayout(Common(), "COMMON_WIN_C");
    return frame;
  }

  // One frame of the system dialog task and the post-draw.
  void FrameStep() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    CCommonWinTypeC* frame = GetYesNoFrame();
    frame->Move();
    frame->Update(0.5f);
    CaughtGlyphs().clear();
    frame->DrawCommon();
    CollectCues();
  }

  // Runs frames until the frame holds its loop clip; the frames, or -1.
  int SettleFrame() {
    for (int n = 1; n <= kFrameLimit; ++n) {
      FrameStep();
      if (GetYesNoFrame()->IsInLoopClip()) return n;
    }
    return -1;
  }

  int RunFrameUntilClosed() {
    for (int n = 1; n <= kFrameLimit; ++n) {
      FrameStep();
      if (GetYesNoFrame()->IsClosed()) return n;
    }
    return -1;
  }

  // A widget's frame as its owner runs it, then its draw.
  template <class W>
  static void Step(W& widget) {
    widget.Update(0.5f);
    widget.Move();
    CaughtGlyphs().clear();
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    widget.Draw(view, projection);
  }

  std::vector<uint8_t> common_file_;
};

}  // namespace qv::test
