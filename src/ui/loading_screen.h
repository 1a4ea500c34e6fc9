#pragma once
// The single loading screen: shown between scenes while their packages
// load, with an optional tip text, and the small loading indicator that
// the loader task switches on during long loads. Its layouts and drawing
// come with the interface packages; this keeps its state.
#include "assets/loading_screen_hooks.h"

class LoadingScreen : public LoadingScreenService {
 public:
  enum State : int {
    kHidden = 0,
    kOpening = 1,  // waits until the loader is idle
    kShown = 2,
    kClosing = 3,
  };

  void Reset() override;
  void Update() override;
  void Draw() override {}
  void SetMode(int on) override { indicator_ = on != 0; }
  void Start(int mode) override;
  void Finish() override;
  bool IsFinished() const override { return state_ == kHidden; }

  State state() const { return state_; }
  int mode() const { return mode_; }
  bool IndicatorShown() const { return indicator_; }

 private:
  State state_ = kHidden;
  int mode_ = 0;
  bool indicator_ = false;
};

LoadingScreen* GetLoadingScreen();
