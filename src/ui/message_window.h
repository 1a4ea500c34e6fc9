#pragma once
// The system message window's frames. The yes/no frame serves the quit
// question of the shell.

class MessageFrameService {
 public:
  virtual ~MessageFrameService() = default;
  virtual bool IsOpen() const = 0;
  virtual bool IsClosed() const = 0;
  // Whether the frame can show a question at all; when not, the quit
  // question uses a system message box.
  virtual bool IsReady() const = 0;
  // False while the frame still plays a clip.
  virtual bool Open() = 0;
  virtual void SetText(const char* text) = 0;
};

MessageFrameService* GetMessageWinFrame();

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
