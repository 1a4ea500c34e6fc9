#pragma once
// The common windows' frames. The yes/no frame serves the quit question of
// the shell; the system dialog task steps it and makes it modal while it is
// open. Until the common windows are built the frames draw nothing and the
// yes/no frame is answered only through Answer.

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
  // Once a frame: the cursor's step, then the clips with the time step.
  virtual void Move() {}
  void Update(float) {}
  // The frame can show questions once its layout is loaded.
  void SetReady(bool ready) { ready_ = ready; }
  const char* Text() const { return text_; }

 private:
  bool open_ = false;
  bool ready_ = false;
  char text_[512] = {};
};

// The yes/no frame.
class CCommonWinTypeC : public CCommonWinTypeB {
 public:
  bool Open() override;
  // Takes the player's choice, when one was made, and closes.
  void Move() override;
  // The chosen answer: 1 yes, 0 no; -1 while none is chosen.
  int GetAnswer() const { return answer_; }
  // The player's choice (1 yes, 0 no), taken at the frame's next step.
  void Answer(int answer);
  // Its draw among the shared windows, once a frame.
  void DrawCommon() {}

 private:
  int answer_ = -1;
  int chosen_ = -1;
};

// The shared yes/no frame (the same frame the shell's quit question uses).
CCommonWinTypeC* GetYesNoFrame();
