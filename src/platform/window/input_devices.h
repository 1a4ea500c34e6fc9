#pragma once
// The input devices the engine reads once a frame: the keyboard by key
// code, the mouse as relative counts and buttons, and one game pad in the
// layout of the classic console pad API. The engine talks to an
// InputSource: the SDL one by default, a scripted one in tests.
#include <cstdint>

#include "platform/window/key_codes.h"

namespace qv::platform {

// One mouse read: the counts moved since the last read (x right, y down,
// wheel positive away from the user) and eight button bytes, bit 7 set
// while down, or pressed since the last read (0 left, 1 right, 2 middle).
struct MouseSample {
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t wheel = 0;
  uint8_t buttons[8] = {};
};

enum class MouseRead {
  kOk,
  kInputLost,  // the device was taken away (focus lost): acquire it again
  kFailed,     // not readable now; nothing changed
};

// Button bits of PadSample::buttons.
enum PadButtonBits : uint16_t {
  kPadDpadUp = 0x0001,
  kPadDpadDown = 0x0002,
  kPadDpadLeft = 0x0004,
  kPadDpadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

// One pad read: the packet number changes whenever the state does;
// triggers 0..255; sticks -32768..32767 with up and right positive.
struct PadSample {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t left_trigger = 0;
  uint8_t right_trigger = 0;
  int16_t lx = 0;
  int16_t ly = 0;
  int16_t rx = 0;
  int16_t ry = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;

  // Keyboard: read in the background, so keys count while the window is
  // inactive too. Both reads fill kKeyStateSize bytes by key code.
  // ReadKeyboard is the frame's read: a key counts as down when it is down
  // now or went down since the last ReadKeyboard, so that a tap between
  // two frames is seen in the next one (and its release in the one after).
  // PeekKeyboard gives only the keys down now and leaves the taps to
  // ReadKeyboard.
  virtual bool OpenKeyboard() = 0;
  virtual void CloseKeyboard() = 0;
  virtual bool AcquireKeyboard() = 0;
  virtual bool ReadKeyboard(uint8_t* keys) = 0;
  virtual bool PeekKeyboard(uint8_t* keys) = 0;

  // Mouse: read only while the window is in front; acquiring fails
  // otherwise. CloseMouse also gives up the acquisition. A button pressed
  // and released between two reads reads as down once, as a key does.
  virtual bool OpenMouse() = 0;
  virtual void CloseMouse() = 0;
  virtual bool AcquireMouse() = 0;
  virtual MouseRead ReadMouse(MouseSample* out) = 0;

  // Pads, by user index 0..3. ReadPad answers false, leaving out as it
  // was, when no pad is connected at that index.
  virtual void OpenPads() = 0;
  virtual void ClosePads() = 0;
  virtual bool ReadPad(uint32_t user, PadSample* out) = 0;
};

// The source in use: the one installed for testing, else the SDL one.
InputSource& GetInputSource();
// Installs a source in place of SDL; null goes back to SDL. The caller
// keeps it alive while installed.
void SetInputSourceForTesting(InputSource* source);

}  // namespace qv::platform
