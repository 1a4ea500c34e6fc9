/*
 * Translates between the engine's key codes and SDL scancodes, in both directions. One list of
 * pairs is the source for both; at compile time it is spread into two arrays, one indexed by
 * scancode and one by key code, so a translation at run time is a range check and one array read.
 * The key names shown to a person go through the same path: code to scancode, then SDL's name for
 * it. To add a key, add a row to the list; nothing else here needs to change.
 */
#include "platform/window/key_codes.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <array>

namespace qv::platform {

namespace {

// Both members serve as array indices when the tables are built, so a code has to lie in 0 to
// kKeyStateSize - 1 and a scancode below SDL_NUM_SCANCODES.
struct KeyPair {
  int32_t code;
  SDL_Scancode scancode;
};

// One row per key. A scancode listed twice (mute, print screen) is a key
// that SDL reports under two names on different systems; the first row of a
// code is its scancode.
constexpr KeyPair kKeyPairs[] = {
    {kKeyEscape, SDL_SCANCODE_ESCAPE},
    {kKey1, SDL_SCANCODE_1},
    {kKey2, SDL_SCANCODE_2},
    {kKey3, SDL_SCANCODE_3},
    {kKey4, SDL_SCANCODE_4},
    {kKey5, SDL_SCANCODE_5},
    {kKey6, SDL_SCANCODE_6},
    {kKey7, SDL_SCANCODE_7},
    {kKey8, SDL_SCANCODE_8},
    {kKey9, SDL_SCANCODE_9},
    {kKey0, SDL_SCANCODE_0},
    {kKeyMinus, SDL_SCANCODE_MINUS},
    {kKeyEquals, SDL_SCANCODE_EQUALS},
    {kKeyBackspace, SDL_SCANCODE_BACKSPACE},
    {kKeyTab, SDL_SCANCODE_TAB},
    {kKeyQ, SDL_SCANCODE_Q},
    {kKeyW, SDL_SCANCODE_W},
    {kKeyE, SDL_SCANCODE_E},
    {kKeyR, SDL_SCANCODE_R},
    {kKeyT, SDL_SCANCODE_T},
    {kKeyY, SDL_SCANCODE_Y},
    {kKeyU, SDL_SCANCODE_U},
    {kKeyI, SDL_SCANCODE_I},
    {kKeyO, SDL_SCANCODE_O},
    {kKeyP, SDL_SCANCODE_P},
    {kKeyLeftBracket, SDL_SCANCODE_LEFTBRACKET},
    {kKeyRightBracket, SDL_SCANCODE_RIGHTBRACKET},
    {kKeyEnter, SDL_SCANCODE_RETURN},
    {kKeyLeftCtrl, SDL_SCANCODE_LCTRL},
    {kKeyA, SDL_SCANCODE_A},
    {kKeyS, SDL_SCANCODE_S},
    {kKeyD, SDL_SCANCODE_D},
    {kKeyF, SDL_SCANCODE_F},
    {kKeyG, SDL_SCANCODE_G},
    {kKeyH, SDL_SCANCODE_H},
    {kKeyJ, SDL_SCANCODE_J},
    {kKeyK, SDL_SCANCODE_K},
    {kKeyL, SDL_SCANCODE_L},
    {kKeySemicolon, SDL_SCANCODE_SEMICOLON},
    {kKeyApostrophe, SDL_SCANCODE_APOSTROPHE},
    {kKeyGrave, SDL_SCANCODE_GRAVE},
    {kKeyLeftShift, SDL_SCANCODE_LSHIFT},
    {kKeyBackslash, SDL_SCANCODE_BACKSLASH},
    {kKeyBackslash, SDL_SCANCODE_NONUSHASH},  // the same position on ISO boards
    {kKeyZ, SDL_SCANCODE_Z},
    {kKeyX, SDL_SCANCODE_X},
    {kKeyC, SDL_SCANCODE_C},
    {kKeyV, SDL_SCANCODE_V},
    {kKeyB, SDL_SCANCODE_B},
    {kKeyN, SDL_SCANCODE_N},
    {kKeyM, SDL_SCANCODE_M},
    {kKeyComma, SDL_SCANCODE_COMMA},
    {kKeyPeriod, SDL_SCANCODE_PERIOD},
    {kKeySlash, SDL_SCANCODE_SLASH},
    {kKeyRightShift, SDL_SCANCODE_RSHIFT},
    {kKeyNumpadMultiply, SDL_SCANCODE_KP_MULTIPLY},
    {kKeyLeftAlt, SDL_SCANCODE_LALT},
    {kKeySpace, SDL_SCANCODE_SPACE},
    {kKeyCapsLock, SDL_SCANCODE_CAPSLOCK},
    {kKeyF1, SDL_SCANCODE_F1},
    {kKeyF2, SDL_SCANCODE_F2},
    {kKeyF3, SDL_SCANCODE_F3},
    {kKeyF4, SDL_SCANCODE_F4},
    {kKeyF5, SDL_SCANCODE_F5},
    {kKeyF6, SDL_SCANCODE_F6},
    {kKeyF7, SDL_SCANCODE_F7},
    {kKeyF8, SDL_SCANCODE_F8},
    {kKeyF9, SDL_SCANCODE_F9},
    {kKeyF10, SDL_SCANCODE_F10},
    {kKeyNumLock, SDL_SCANCODE_NUMLOCKCLEAR},
    {kKeyScrollLock, SDL_SCANCODE_SCROLLLOCK},
    {kKeyNumpad7, SDL_SCANCODE_KP_7},
    {kKeyNumpad8, SDL_SCANCODE_KP_8},
    {kKeyNumpad9, SDL_SCANCODE_KP_9},
    {kKeyNumpadSubtract, SDL_SCANCODE_KP_MINUS},
    {kKeyNumpad4, SDL_SCANCODE_KP_4},
    {kKeyNumpad5, SDL_SCANCODE_KP_5},
    {kKeyNumpad6, SDL_SCANCODE_KP_6},
    {kKeyNumpadAdd, SDL_SCANCODE_KP_PLUS},
    {kKeyNumpad1, SDL_SCANCODE_KP_1},
    {kKeyNumpad2, SDL_SCANCODE_KP_2},
    {kKeyNumpad3, SDL_SCANCODE_KP_3},
    {kKeyNumpad0, SDL_SCANCODE_KP_0},
    {kKeyNumpadDecimal, SDL_SCANCODE_KP_PERIOD},
    {kKeyIsoBackslash, SDL_SCANCODE_NONUSBACKSLASH},
    {kKeyF11, SDL_SCANCODE_F11},
    {kKeyF12, SDL_SCANCODE_F12},
    {kKeyF13, SDL_SCANCODE_F13},
    {kKeyF14, SDL_SCANCODE_F14},
    {kKeyF15, SDL_SCANCODE_F15},
    {kKeyKana, SDL_SCANCODE_INTERNATIONAL2},
    {kKeyBrazilC1, SDL_SCANCODE_INTERNATIONAL1},
    {kKeyConvert, SDL_SCANCODE_INTERNATIONAL4},
    {kKeyNoConvert, SDL_SCANCODE_INTERNATIONAL5},
    {kKeyYen, SDL_SCANCODE_INTERNATIONAL3},
    {kKeyBrazilC2, SDL_SCANCODE_KP_COMMA},
    {kKeyNumpadEquals, SDL_SCANCODE_KP_EQUALS},
    {kKeyPrevTrack, SDL_SCANCODE_AUDIOPREV},
    {kKeyNextTrack, SDL_SCANCODE_AUDIONEXT},
    {kKeyNumpadEnter, SDL_SCANCODE_KP_ENTER},
    {kKeyRightCtrl, SDL_SCANCODE_RCTRL},
    {kKeyMute, SDL_SCANCODE_AUDIOMUTE},
    {kKeyMute, SDL_SCANCODE_MUTE},
    {kKeyCalculator, SDL_SCANCODE_CALCULATOR},
    {kKeyPlayPause, SDL_SCANCODE_AUDIOPLAY},
    {kKeyMediaStop, SDL_SCANCODE_AUDIOSTOP},
    {kKeyVolumeDown, SDL_SCANCODE_VOLUMEDOWN},
    {kKeyVolumeUp, SDL_SCANCODE_VOLUMEUP},
    {kKeyWebHome, SDL_SCANCODE_AC_HOME},
    {kKeyNumpadDivide, SDL_SCANCODE_KP_DIVIDE},
    {kKeySysRq, SDL_SCANCODE_PRINTSCREEN},
    {kKeySysRq, SDL_SCANCODE_SYSREQ},
    {kKeyRightAlt, SDL_SCANCODE_RALT},
    {kKeyPause, SDL_SCANCODE_PAUSE},
    {kKeyHome, SDL_SCANCODE_HOME},
    {kKeyUp, SDL_SCANCODE_UP},
    {kKeyPageUp, SDL_SCANCODE_PAGEUP},
    {kKeyLeft, SDL_SCANCODE_LEFT},
    {kKeyRight, SDL_SCANCODE_RIGHT},
    {kKeyEnd, SDL_SCANCODE_END},
    {kKeyDown, SDL_SCANCODE_DOWN},
    {kKeyPageDown, SDL_SCANCODE_PAGEDOWN},
    {kKeyInsert, SDL_SCANCODE_INSERT},
    {kKeyDelete, SDL_SCANCODE_DELETE},
    {kKeyLeftWin, SDL_SCANCODE_LGUI},
    {kKeyRightWin, SDL_SCANCODE_RGUI},
    {kKeyApps, SDL_SCANCODE_APPLICATION},
    {kKeyPower, SDL_SCANCODE_POWER},
    {kKeySleep, SDL_SCANCODE_SLEEP},
    {kKeyWebSearch, SDL_SCANCODE_AC_SEARCH},
    {kKeyWebFavorites, SDL_SCANCODE_AC_BOOKMARKS},
    {kKeyWebRefresh, SDL_SCANCODE_AC_REFRESH},
    {kKeyWebStop, SDL_SCANCODE_AC_STOP},
    {kKeyWebForward, SDL_SCANCODE_AC_FORWARD},
    {kKeyWebBack, SDL_SCANCODE_AC_BACK},
    {kKeyMyComputer, SDL_SCANCODE_COMPUTER},
    {kKeyMail, SDL_SCANCODE_MAIL},
    {kKeyMediaSelect, SDL_SCANCODE_MEDIASELECT},
};

// The two directions are not exact inverses. Several scancodes may lead to one code, but a code
// leads back to one scancode: SDL_SCANCODE_NONUSHASH gives kKeyBackslash, which gives
// SDL_SCANCODE_BACKSLASH.
struct Lookup {
  // Indexed by scancode. The zero fill matters: the constructor takes 0 to mean that no row has
  // claimed the slot yet, and a scancode without a row keeps it.
  std::array<int32_t, SDL_NUM_SCANCODES> code_of{};
  // Indexed by key code. A slot left at 0 already reads as SDL_SCANCODE_UNKNOWN, which is 0 in
  // SDL, so codes without a row need no special case.
  std::array<int, kKeyStateSize> scancode_of{};
  // Walks the rows in order and fills only empty slots, which is what makes the order of rows with
  // the same code significant.
  constexpr Lookup() {
    for (const KeyPair& p : kKeyPairs) {
      if (code_of[p.scancode] == 0) code_of[p.scancode] = p.code;
      // For kKeyMute the SDL_SCANCODE_AUDIOMUTE row fills the slot, and the later
      // SDL_SCANCODE_MUTE row finds it taken and leaves it. Swapping the two would change the
      // scancode and the name given for the code.
      if (scancode_of[p.code] == 0) scancode_of[p.code] = p.scancode;
    }
  }
};

// Being constexpr, the tables are ready before any code runs, and a row whose code or scancode is
// outside its array stops the build instead of writing out of bounds.
constexpr Lookup kLookup;

}  // namespace

// Both scancodes of a doubled key give the same code here, so callers need not know which of them
// the system reports.
int32_t KeyCodeFromScancode(int scancode) {
  // SDL_NUM_SCANCODES is the size of the table and not a scancode, hence the >= in the test.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return kKeyNone;
  return kLookup.code_of[scancode];
}

// For a key with two scancodes this gives only the first row's, so comparing its result with a
// scancode from an event can miss the second; translate the event's scancode to a code and compare
// codes instead.
int ScancodeFromKeyCode(int32_t code) {
  if (code < 0 || code >= kKeyStateSize) return SDL_SCANCODE_UNKNOWN;
  return kLookup.scancode_of[code];
}

// Gives an empty string, not null, for a code that is out of range or has no row. The name belongs
// to the scancode, that is to the key's position, so it does not follow the user's keyboard
// layout.
const char* KeyCodeName(int32_t code) {
  const int scancode = ScancodeFromKeyCode(code);
  return scancode == SDL_SCANCODE_UNKNOWN ? "" : SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

}  // namespace qv::platform
