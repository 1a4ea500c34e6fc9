// The in-stage display's states as the stage switches them, and what the
// enemy gauges may ask of it.
#include "stage/hud/act_ui_ctrl.h"

#include <gtest/gtest.h>

namespace {

TEST(ActUiCtrlTest, TheModesSetTheirDisplayStatesAndTheCostumeBreakHidesTheGauges) {
  const struct {
    const char* name;
    void (*enter)();
    int state;
    bool gauges;
  } cases[] = {
      {"start", &ActUiCtrl::Start, ActUiCtrl::kHudStart, true},
      {"play", &ActUiCtrl::EnterPlayMode, ActUiCtrl::kHudPlay, true},
      {"costume break", &ActUiCtrl::EnterCostumeBreakMode, ActUiCtrl::kHudCostumeBreak, false},
      {"normal", &ActUiCtrl::EnterNormalMode, ActUiCtrl::kHudPlay, true},
      {"viewer", &ActUiCtrl::EnterViewerMode, ActUiCtrl::kHudViewer, true},
      {"hidden", &ActUiCtrl::Hide, ActUiCtrl::kHudHidden, true},
      {"retry", &ActUiCtrl::Restart, ActUiCtrl::kHudStart, true},
  };
  ActUiCtrl::Init();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.enter();
    EXPECT_EQ(ActUiCtrl::GetState(), c.state);
    EXPECT_EQ(ActUiCtrl::CanShowHpGauge(), c.gauges);
  }
}

}  // namespace
