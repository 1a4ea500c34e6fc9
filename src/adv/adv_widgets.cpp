#include "adv/adv_widgets.h"

#include "game/session_state.h"

void AdvWidgetSet::Reset() {
  auto_ = false;
  skip_ = false;
  read_skip_ = false;
  names_visible_ = true;
  news_ = false;
  loaded_for_news_ = false;
}

bool AdvWidgetSet::Load() {
  loaded_for_news_ = news_;
  return true;
}

void AdvWidgetSet::Release() {}

void AdvWidgetSet::SetAutoMode(bool on) {
  auto_ = on;
  SetAdvAutoFlag(on);
}

void AdvWidgetSet::SetSkipMode(bool on) {
  skip_ = on;
  SetAdvSkipFlag(on);
}

void AdvWidgetSet::SetReadSkipMode(bool on) {
  read_skip_ = on;
  SetAdvReadSkipFlag(on);
}
