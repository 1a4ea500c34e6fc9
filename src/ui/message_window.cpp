#include "ui/message_window.h"

#include <cstring>

namespace {
CCommonWinTypeC g_message_frame;
}

bool CCommonWinTypeB::Open() {
  open_ = true;
  return true;
}

void CCommonWinTypeB::SetText(const char* text) {
  std::strncpy(text_, text != nullptr ? text : "", sizeof text_ - 1);
  text_[sizeof text_ - 1] = '\0';
}

MessageFrameService* GetMessageWinFrame() { return &g_message_frame; }
