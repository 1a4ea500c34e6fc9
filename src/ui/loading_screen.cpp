/*
 * Steps the single loading screen's state: Start opens it, an idle loader shows it, and Finish
 * then hides it on the following Update.
 */
#include "ui/loading_screen.h"

#include "assets/load_queue.h"

namespace {
LoadingScreen g_loading_screen;
}

void LoadingScreen::Reset() {
  state_ = kHidden;
  mode_ = 0;
  indicator_ = false;
}

void LoadingScreen::Start(int mode) {
  mode_ = mode;
  state_ = kOpening;
}

void LoadingScreen::Update() {
  switch (state_) {
    case kOpening:
      if (IsLoaderIdle()) state_ = kShown;
      break;
    case kClosing:
      state_ = kHidden;
      break;
    default:
      break;
  }
}

void LoadingScreen::Finish() {
  // A hidden screen stays hidden.
  if (state_ != kHidden) state_ = kClosing;
}

LoadingScreen* GetLoadingScreen() { return &g_loading_screen; }
