#pragma once
// Input records, a test option: the keys and pad buttons held in each
// frame of a play, written to a file while playing and played back from it
// in place of the keyboard and the pad. The mouse is neither recorded nor
// replayed.
//
// Lifecycle and threads: the program makes one recorder or one player
// before the engine opens its devices and installs it as the input source
// (SetInputSourceForTesting) for the whole run. The window thread calls
// SetFrame / EndFrame between frames; the engine's reads come from the
// window thread and the frame threads while a frame runs, so every member
// the reads touch is behind the object's lock.
//
// The file, all numbers little-endian:
//   header   8 bytes "QVINPUT" 0x1A, u16 version (1), u16 flags (0)
//   change   u32 frame, u8 key count N, N key codes (strictly rising),
//            u8 pad flags (bit 0: pad 0 connected; the other bits 0),
//            u16 pad buttons, u8 left trigger, u8 right trigger,
//            i16 left x, left y, right x, right y
//   end      u32 0xFFFFFFFF, u32 frames recorded (more than any change's)
// A change holds from its frame until the next one; frames rise strictly.
// A file that stops after whole changes, without its end, is a record cut
// short (the recording program did not end in order): it plays what it has.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/input_devices.h"

namespace qv::platform {

inline constexpr uint16_t kInputRecordVersion = 1;
// Larger files are refused before they are read whole.
inline constexpr int64_t kInputRecordMaxBytes = 64 << 20;

// What the keyboard and pad 0 hold in one frame.
struct HeldInput {
  uint8_t keys[kKeyStateSize / 8] = {};  // one bit a key code
  bool pad_connected = false;
  PadSample pad;  // packet unused

  bool KeyDown(int code) const {
    return code >= 0 && code < kKeyStateSize && (keys[code / 8] >> (code % 8)) & 1;
  }
  void SetKey(int code, bool down);
  bool operator==(const HeldInput& other) const;
};

struct InputRecord {
  struct Change {
    uint32_t frame = 0;
    HeldInput held;
  };
  std::vector<Change> changes;
  // Frames recorded; for a record cut short, one past its last change.
  uint32_t frames = 0;
  bool cut_short = false;
};

// The file's bytes; the changes' frames must rise and stay below frames.
std::vector<uint8_t> EncodeInputRecord(const InputRecord& record);
// False with the reason for anything but a record as above.
bool DecodeInputRecord(const uint8_t* data, size_t size, InputRecord* out, std::string* why);
// Reads a record file (a regular file only); false with the reason.
bool ReadInputRecordFile(const char* path, InputRecord* out, std::string* why);

// Passes every read to the source it wraps and writes what the keyboard
// and pad held to the file, a change at a time, as frames end.
class InputRecorder final : public InputSource {
 public:
  explicit InputRecorder(InputSource* inner) : inner_(inner) {}
  ~InputRecorder() override;

  // Creates the file and writes its header; false with the reason.
  bool Open(const char* path, std::string* why);
  // After each frame: writes the frame's state when it differs from the
  // last written. False once a write has failed (the file is then closed
  // and nothing more is written).
  bool EndFrame(uint32_t frame);
  // Writes the end with the count of frames and closes the file; false
  // when that or any earlier write failed.
  bool Close(uint32_t frames);
  const std::string& Failure() const { return failure_; }

  bool OpenKeyboard() override { return inner_->OpenKeyboard(); }
  void CloseKeyboard() override { inner_->CloseKeyboard(); }
  bool AcquireKeyboard() override { return inner_->AcquireKeyboard(); }
  bool ReadKeyboard(uint8_t* keys) override;
  // Not written: the frame's read is what a replay plays.
  bool PeekKeyboard(uint8_t* keys) override { return inner_->PeekKeyboard(keys); }
  bool OpenMouse() override { return inner_->OpenMouse(); }
  void CloseMouse() override { inner_->CloseMouse(); }
  bool AcquireMouse() override { return inner_->AcquireMouse(); }
  MouseRead ReadMouse(MouseSample* out) override { return inner_->ReadMouse(out); }
  void OpenPads() override { inner_->OpenPads(); }
  void ClosePads() override { inner_->ClosePads(); }
  bool ReadPad(uint32_t user, PadSample* out) override;

 private:
  bool Write(const std::vector<uint8_t>& bytes);

  InputSource* inner_;
  std::mutex lock_;
  HeldInput held_;
  HeldInput written_;
  bool any_written_ = false;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string failure_;
};

// Plays a record: the keyboard and pad 0 hold what the record held in the
// frame last set; the mouse is the wrapped source's.
class InputPlayer final : public InputSource {
 public:
  InputPlayer(InputSource* inner, InputRecord record) : inner_(inner), record_(std::move(record)) {}

  // Before each frame. True the first time the frame is past the record's
  // end: from there on no key or button is held.
  bool SetFrame(uint32_t frame);
  const InputRecord& Record() const { return record_; }

  bool OpenKeyboard() override { return true; }
  void CloseKeyboard() override {}
  bool AcquireKeyboard() override { return true; }
  bool ReadKeyboard(uint8_t* keys) override;
  bool PeekKeyboard(uint8_t* keys) override { return ReadKeyboard(keys); }
  bool OpenMouse() override { return inner_->OpenMouse(); }
  void CloseMouse() override { inner_->CloseMouse(); }
  bool AcquireMouse() override { return inner_->AcquireMouse(); }
  MouseRead ReadMouse(MouseSample* out) override { return inner_->ReadMouse(out); }
  void OpenPads() override {}
  void ClosePads() override {}
  bool ReadPad(uint32_t user, PadSample* out) override;

 private:
  InputSource* inner_;
  InputRecord record_;
  std::mutex lock_;
  HeldInput held_;
  uint32_t packet_ = 0;
  size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace qv::platform
