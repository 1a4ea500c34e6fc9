/*
 * Holds the open state, text and answer of the one shared frame that both getters return.
 */
#include "ui/common_windows.h"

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

bool CCommonWinTypeC::Open() {
  answer_ = -1;
  chosen_ = -1;
  return CCommonWinTypeB::Open();
}

// Answer only parks the choice; it becomes readable here, in the same step that closes the frame.
void CCommonWinTypeC::Move() {
  if (!IsOpen() || chosen_ < 0) return;
  answer_ = chosen_;
  chosen_ = -1;
  Close();
}

void CCommonWinTypeC::Answer(int answer) {
  if (IsOpen()) chosen_ = answer;
}

MessageFrameService* GetMessageWinFrame() { return &g_message_frame; }
CCommonWinTypeC* GetYesNoFrame() { return &g_message_frame; }
