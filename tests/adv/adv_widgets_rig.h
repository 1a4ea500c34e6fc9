#pragma once
// The story scene's widget set bound to a package of the ADV writer
// (support/adv_ui_writer.h), loaded straight into the set's slot: the
// engine on the null device, cast objects built through the renderer's
// hooks, the common UI holder initialised. A frame is the scene's: Tick
// with the frame factor, Update, Draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/widgets/adv_widgets.h"
#include "cast/cast_rig.h"
#include "game/session_state.h"
#include "support/adv_ui_writer.h"
#include "system/frame_time.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"

namespace qv::test {

class AdvWidgetsTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    StartUiCatObjects();
    GetCommonUi()->Init();
    GetCommonUi()->Move();
    ResetSessionState();
    speed_ = GetMessageSpeed();
    auto_ = GetMessageAuto();
  }
  void TearDown() override {
    set_.Release();
    GetCommonUi()->Release();
    GetPacingState().factor = 1.0f;
    SetMessageSpeed(speed_);
    SetMessageAuto(auto_);
    ResetSessionState();
    StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  // Reset, the package in the set's slot, Bind at the message speed.
  void Bind(const UiPackagePlan& plan, int speed = 1) {
    set_.Release();
    set_.Reset();
    ReserveUiArea(AdvWidgetSet::kAreaName);
    bytes_ = BuildUiPackage(plan).bytes;
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(set_.GetCatSlot(), AdvWidgetSet::kAreaName, "ui/adv.cat", bytes_));
    SetMessageSpeed(speed);
    set_.Bind();
    set_.SetDrawEnabled(true);
  }
  void Bind(int speed = 1) { Bind(AdvUiPlan(), speed); }

  void Frame(float factor = 1.0f) {
    GetPacingState().factor = factor;
    set_.Tick(factor);
    set_.Update(nullptr);
    set_.Draw();
  }
  // Frames until the window's loop clip runs; false when it never does.
  bool OpenTalk() {
    for (int n = 0; n < 40; ++n) {
      if (Talk().IsClipCurrent(1) || Talk().IsClipCurrent(4)) return true;
      Frame();
    }
    return false;
  }
  void HandOver(const char* text) {
    Talk().SetPage(text);
    Talk().SetNextName(-1, "");
  }

  CAdvTalkUi& Talk() { return set_.GetTalkWindow(); }

  AdvWidgetSet set_;
  std::vector<uint8_t> bytes_;
  int speed_ = 1;
  int auto_ = 0;
};

}  // namespace qv::test
