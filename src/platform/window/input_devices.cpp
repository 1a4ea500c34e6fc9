/*
 * Serves the engine's keyboard, mouse and pad reads from SDL, or hands out a test source in its
 * place. Keyboard and mouse share one event watch, which stores what it sees in atomics on the
 * thread that pushes the event; the reads then collect from those atomics. Motion, wheel and taps
 * are taken and cleared by a read, while held keys and buttons stay until their release event. The
 * mouse must be opened and then acquired before it can be read, and acquired again after a loss of
 * focus. The pad bypasses the watch and is polled from SDL on each read.
 */
#include "platform/window/input_devices.h"

#include <SDL.h>

#include <atomic>

namespace qv::platform {

namespace {

// Reads the devices through SDL. Keys, mouse motion, buttons and the wheel
// are tracked from the event stream by an event watch rather than taken
// from SDL's own state arrays, so events pushed into the queue (synthetic
// input) act exactly like real ones. The watch runs on whichever thread
// pushes an event, hence the atomics.
class SdlInputSource final : public InputSource {
 public:
  bool OpenKeyboard() override {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    // A key already held may send no further press event, so the starting state is copied from
    // SDL's array once. From then on only the watch changes it.
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
      scancodes_[i].store(state != nullptr && i < count && state[i] != 0 ? 1 : 0);
      key_taps_[i].store(0);
    }
    keyboard_open_ = true;
    WatchEvents();
    return true;
  }

  void CloseKeyboard() override {
    keyboard_open_ = false;
    UnwatchIfUnused();
  }

  bool AcquireKeyboard() override { return keyboard_open_; }

  bool ReadKeyboard(uint8_t* keys) override { return FillKeys(keys, true); }
  bool PeekKeyboard(uint8_t* keys) override { return FillKeys(keys, false); }

  bool OpenMouse() override {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    // A window that already has the focus sends no FOCUS_GAINED event. Without this starting value
    // AcquireMouse would fail until the focus had gone and come back.
    focused_.store(SDL_GetKeyboardFocus() != nullptr);
    mouse_open_ = true;
    mouse_acquired_ = false;
    WatchEvents();
    return true;
  }

  void CloseMouse() override {
    mouse_open_ = false;
    mouse_acquired_ = false;
    UnwatchIfUnused();
  }

  bool AcquireMouse() override {
    // Focus is checked here as well as in ReadMouse, so a caller that retries after kInputLost
    // keeps getting false until the window is in front again.
    if (!mouse_open_ || !focused_.load()) return false;
    mouse_acquired_ = true;
    // Motion and wheel turns from before the acquisition are not the game's.
    dx_.store(0);
    dy_.store(0);
    wheel_.store(0);
    // Buttons held across the acquisition were pressed earlier and send no new event, so they are
    // taken from SDL's present state. Old taps are dropped, so a click from before the acquisition
    // is not reported.
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    for (int b = 0; b < 8; ++b) {
      buttons_[b].store(0);
      button_taps_[b].store(0);
    }
    buttons_[0].store((held & SDL_BUTTON_LMASK) != 0 ? 0x80 : 0);
    buttons_[1].store((held & SDL_BUTTON_RMASK) != 0 ? 0x80 : 0);
    buttons_[2].store((held & SDL_BUTTON_MMASK) != 0 ? 0x80 : 0);
    buttons_[3].store((held & SDL_BUTTON_X1MASK) != 0 ? 0x80 : 0);
    buttons_[4].store((held & SDL_BUTTON_X2MASK) != 0 ? 0x80 : 0);
    return true;
  }

  MouseRead ReadMouse(MouseSample* out) override {
    if (!mouse_open_) return MouseRead::kFailed;
    // A loss of focus is reported once: this read gives kInputLost and drops the acquisition, and
    // later reads give kFailed until AcquireMouse succeeds.
    if (mouse_acquired_ && !focused_.load()) {
      mouse_acquired_ = false;
      return MouseRead::kInputLost;
    }
    if (!mouse_acquired_) return MouseRead::kFailed;
    // exchange reads and clears in one step. With a separate load and store, motion added by the
    // watch between the two would be lost.
    out->dx = dx_.exchange(0);
    out->dy = dy_.exchange(0);
    out->wheel = wheel_.exchange(0);
    // A click that began and ended since the last read has buttons_ at 0 and its tap at 0x80,
    // which gives 0x80 now and 0 at the next read.
    for (int b = 0; b < 8; ++b) out->buttons[b] = buttons_[b].load() | button_taps_[b].exchange(0);
    return MouseRead::kOk;
  }

  void OpenPads() override {
    if (pads_started_ || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    // Set only when SDL started the subsystem, so that ClosePads quits it exactly when this object
    // started it. After a failure OpenPads can be called again.
    pads_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }

  void ClosePads() override {
    // The controller has to be closed while its subsystem is still up, so this comes before
    // SDL_QuitSubSystem.
    if (controller_ != nullptr) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    if (pads_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads_started_ = false;
  }

  // One controller stands for user 0: the first one SDL can map.
  bool ReadPad(uint32_t user, PadSample* out) override {
    if (user != 0 || !pads_started_) return false;
    // An unplugged controller is let go first, and the search below runs in the same call, so
    // another one already plugged in takes over without a failed read.
    if (controller_ != nullptr && !SDL_GameControllerGetAttached(controller_)) {
      SDL_GameControllerClose(controller_);
      controller_ = nullptr;
    }
    if (controller_ == nullptr) {
      for (int i = 0; i < SDL_NumJoysticks() && controller_ == nullptr; ++i) {
        if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
      }
      if (controller_ == nullptr) return false;
    }
    PadSample s;
    s.buttons = Buttons();
    s.left_trigger = Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.right_trigger = Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    s.lx = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
    s.ly = Upward(SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY));
    s.rx = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTX);
    s.ry = Upward(SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTY));
    // The packet number is left out of the comparison, as it is the result. last_ starts all zero,
    // so a pad at rest reports packet 0 until something moves; two equal reads give the same
    // number.
    if (s.buttons != last_.buttons || s.left_trigger != last_.left_trigger ||
        s.right_trigger != last_.right_trigger || s.lx != last_.lx || s.ly != last_.ly || s.rx != last_.rx ||
        s.ry != last_.ry) {
      ++packet_;
    }
    s.packet = packet_;
    last_ = s;
    *out = s;
    return true;
  }

 private:
  // SDL hands back the pointer given to SDL_AddEventWatch as self. It ignores the return value of
  // a watch, so the event stays in the queue whatever is returned.
  static int OnEvent(void* self, SDL_Event* event) {
    static_cast<SdlInputSource*>(self)->Track(*event);
    return 0;
  }

  // The taps stay down until the frame's read has taken them, whatever
  // came after them.
  bool FillKeys(uint8_t* keys, bool take_taps) {
    if (!keyboard_open_) return false;
    // The whole array is cleared first because the loop only sets bytes. Scancodes that share a
    // key code then add up, and a released one cannot clear a held one.
    for (int i = 0; i < kKeyStateSize; ++i) keys[i] = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      // take_taps is tested first, so a peek never reaches the exchange and leaves the tap for
      // ReadKeyboard.
      const bool tapped = take_taps && key_taps_[sc].exchange(0, std::memory_order_relaxed) != 0;
      if (!tapped && scancodes_[sc].load(std::memory_order_relaxed) == 0) continue;
      const int32_t code = KeyCodeFromScancode(sc);
      if (code != kKeyNone) keys[code] = 0x80;
    }
    return true;
  }

  void Track(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const int sc = e.key.keysym.scancode;
        if (sc >= 0 && sc < SDL_NUM_SCANCODES) {
          if (e.type == SDL_KEYDOWN) key_taps_[sc].store(1, std::memory_order_relaxed);
          scancodes_[sc].store(e.type == SDL_KEYDOWN ? 1 : 0, std::memory_order_relaxed);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        dx_.fetch_add(e.motion.xrel);
        dy_.fetch_add(e.motion.yrel);
        break;
      case SDL_MOUSEWHEEL:
        // With flipped (natural) scrolling SDL reports the opposite sign. Negating it keeps one
        // meaning for the wheel: a flipped y of -1 counts as +1.
        wheel_.fetch_add(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int byte = ButtonByte(e.button.button);
        if (byte >= 0) {
          if (e.type == SDL_MOUSEBUTTONDOWN) button_taps_[byte].store(0x80);
          buttons_[byte].store(e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_.store(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused_.store(false);
        break;
      default:
        break;
    }
  }

  // SDL numbers the middle button 2 and the right one 3, while the sample has right at 1 and
  // middle at 2, so the number cannot simply be lowered by one. Other buttons give -1 and are
  // dropped by Track.
  static int ButtonByte(Uint8 button) {
    switch (button) {
      case SDL_BUTTON_LEFT:
        return 0;
      case SDL_BUTTON_RIGHT:
        return 1;
      case SDL_BUTTON_MIDDLE:
        return 2;
      case SDL_BUTTON_X1:
        return 3;
      case SDL_BUTTON_X2:
        return 4;
      default:
        return -1;
    }
  }

  // SDL would call a watch added twice two times for each event, and motion would count double.
  // watching_ keeps it to one.
  void WatchEvents() {
    if (watching_) return;
    SDL_AddEventWatch(&OnEvent, this);
    watching_ = true;
  }

  // Closing one device must not cut off the other, so the watch goes only when both are closed.
  // The callers clear their open flag before calling this.
  void UnwatchIfUnused() {
    if (!watching_ || keyboard_open_ || mouse_open_) return;
    SDL_DelEventWatch(&OnEvent, this);
    watching_ = false;
  }

  // Needs an open controller_, which ReadPad makes sure of. The table ties each SDL button to its
  // own bit, so the layout does not depend on SDL's numbering.
  uint16_t Buttons() const {
    struct Map {
      SDL_GameControllerButton from;
      uint16_t to;
    };
    static constexpr Map kMap[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kPadStart},
        {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kPadA},
        {SDL_CONTROLLER_BUTTON_B, kPadB},
        {SDL_CONTROLLER_BUTTON_X, kPadX},
        {SDL_CONTROLLER_BUTTON_Y, kPadY},
    };
    uint16_t bits = 0;
    for (const Map& m : kMap) {
      if (SDL_GameControllerGetButton(controller_, m.from) != 0) bits |= m.to;
    }
    return bits;
  }

  uint8_t Trigger(SDL_GameControllerAxis axis) const {
    // Dropping seven bits turns 32767 into 255 and 16384 into 128; a pull below 128 reads as 0.
    const int v = SDL_GameControllerGetAxis(controller_, axis);
    return static_cast<uint8_t>(v > 0 ? v >> 7 : 0);  // 0..32767 to 0..255
  }

  // SDL's vertical axes grow downwards; the game's grow upwards.
  static int16_t Upward(int16_t v) { return v == -32768 ? int16_t{32767} : static_cast<int16_t>(-v); }

  bool keyboard_open_ = false;
  bool mouse_open_ = false;
  bool mouse_acquired_ = false;
  bool watching_ = false;
  bool pads_started_ = false;
  SDL_GameController* controller_ = nullptr;
  // Not reset by ClosePads or by a change of controller, so the number goes on from where it was.
  uint32_t packet_ = 0;
  PadSample last_;
  std::atomic<uint8_t> scancodes_[SDL_NUM_SCANCODES] = {};
  // Set by a press, taken by the frame's read: a press that was released
  // before the read still counts once.
  std::atomic<uint8_t> key_taps_[SDL_NUM_SCANCODES] = {};
  std::atomic<int32_t> dx_{0};
  std::atomic<int32_t> dy_{0};
  std::atomic<int32_t> wheel_{0};
  std::atomic<uint8_t> buttons_[8] = {};
  std::atomic<uint8_t> button_taps_[8] = {};  // 0x80 as key_taps_
  std::atomic<bool> focused_{false};
};

SdlInputSource g_sdl_source;
InputSource* g_test_source = nullptr;

}  // namespace

// The choice is made at each call. A reference kept from before SetInputSourceForTesting still
// leads to the earlier source, and devices opened there are not opened on the new one.
InputSource& GetInputSource() { return g_test_source != nullptr ? *g_test_source : g_sdl_source; }

void SetInputSourceForTesting(InputSource* source) { g_test_source = source; }

}  // namespace qv::platform
