#pragma once
// What the engine core needs of the user-interface framework: the system
// message window's yes/no frame, which the quit question uses. Defined by
// src/ui.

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
