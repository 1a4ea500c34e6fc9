#pragma once
// The system message window's frames. The yes/no frame serves the quit
// question of the shell.
#include "system/ui_services.h"

class CCommonWinTypeB : public MessageFrameService {
 public:
  bool IsOpen() const override { return open_; }
  bool IsClosed() const override { return !open_; }
  bool IsReady() const override { return ready_; }
  bool Open() override;
  void SetText(const char* text) override;
  void Close() { open_ = false; }
  // The frame can show questions once its layout is loaded.
  void SetReady(bool ready) { ready_ = ready; }
  const char* Text() const { return text_; }

 private:
  bool open_ = false;
  bool ready_ = false;
  char text_[512] = {};
};

class CCommonWinTypeC : public CCommonWinTypeB {};
