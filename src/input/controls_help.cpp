/*
 * Builds the controls help as a text table, one line for each settings action. An action's input
 * row gives its meaning and mouse gesture, while key and pad button come from the default
 * bindings, so keys the player has changed do not show. All lines are gathered before any is
 * written, because the padding depends on the longest cell in each column.
 */
#include "input/controls_help.h"

#include <cstddef>

#include "input/input_pad.h"
#include "input/input_settings.h"
#include "platform/window/key_codes.h"
#include "system/system_settings.h"

namespace {

// What the game does with each input row (input_pad.h: rows 0..11 are the
// button bits, 12..19 push the sticks) and the mouse gesture that drives
// it, if any (input.cpp and input_pad.cpp: a left click ends as decide, a
// right click as cancel, the wheel turns as up and down, a left drag
// pushes the right stick).
struct RowText {
  const char* meaning;
  const char* mouse;
};
// Indexed by input row, so the order must follow the rows. A row added to kInputActionCount needs
// an entry here, since a missing one would be filled with null pointers that the text building
// cannot take.
constexpr RowText kRows[kInputActionCount] = {
    {"show the screen's tutorial again", ""},
    {"save on the world map; skip a movie", ""},
    {"menus: up", "wheel away"},
    {"menus: right", ""},
    {"menus: down", "wheel toward you"},
    {"menus: left", ""},
    {"previous tab; in play: lock on", ""},
    {"next tab", ""},
    {"attack B; a page's extra action", ""},
    {"cancel; in play: special attack", "right click"},
    {"decide; in play: dash", "left click"},
    {"attack A; the set-up menu", ""},
    {"move forward", ""},
    {"move back", ""},
    {"move left", ""},
    {"move right", ""},
    {"camera up", "left-button drag up"},
    {"camera down", "left-button drag down"},
    {"camera left", "left-button drag left"},
    {"camera right", "left-button drag right"},
};

// Indexed by pad source. kPadSourceNone is both the number of names and the first value without
// one.
constexpr const char* kPadSourceNames[kPadSourceNone] = {
    "Back",
    "Start",
    "d-pad up",
    "d-pad right",
    "d-pad down",
    "d-pad left",
    "left shoulder",
    "right shoulder",
    "left stick press",
    "right stick press",
    "Y",
    "B",
    "A",
    "X",
    "left stick up",
    "left stick down",
    "left stick left",
    "left stick right",
    "right stick up",
    "right stick down",
    "right stick left",
    "right stick right",
    "left trigger",
    "right trigger",
};

// Pads with spaces up to width and never cuts: a longer text simply pushes the next column along.
void AddCell(std::string& line, const char* text, size_t width) {
  line += text;
  for (size_t n = std::string(text).size(); n < width; ++n) line += ' ';
}

}  // namespace

// Answers an empty string, not null, for a source out of range, so the result can be appended or
// measured directly.
const char* PadSourceName(int source) {
  return source >= 0 && source < kPadSourceNone ? kPadSourceNames[source] : "";
}

std::string ControlsHelpText() {
  struct Line {
    const char* meaning;
    const char* key;
    const char* pad;
    const char* mouse;
  };
  Line lines[kSettingsActions];
  // Starting from "action", "keyboard" and "pad" keeps the headings aligned even above shorter
  // cells. The mouse column comes last and needs no width.
  size_t widths[3] = {6, 8, 3};  // the headings' own widths
  for (int action = 0; action < kSettingsActions; ++action) {
    const RowText& row = kRows[InputRowOfAction(action)];
    lines[action] = {row.meaning, qv::platform::KeyCodeName(DefaultKeyBinding(action)),
                     PadSourceName(DefaultPadBinding(action)), row.mouse};
    const char* cells[3] = {lines[action].meaning, lines[action].key, lines[action].pad};
    for (int c = 0; c < 3; ++c) {
      if (std::string(cells[c]).size() > widths[c]) widths[c] = std::string(cells[c]).size();
    }
  }
  std::string text =
      "Controls (the defaults). While a pad is plugged in, its buttons act and the\n"
      "keys do not; without one, the keys act. The mouse acts with either.\n"
      "Keys and pad buttons are changed in the settings (the title menu's fourth\n"
      "entry), on the fifth tab, the key assignments: decide on a slot, then\n"
      "press the new key or button; the last row brings the defaults back.\n"
      "\n";
  auto add_line = [&](const Line& l) {
    std::string line = "  ";
    // The two extra spaces are the gap between columns: if the longest key name has 8 letters or
    // fewer, the key column takes 10.
    AddCell(line, l.meaning, widths[0] + 2);
    AddCell(line, l.key, widths[1] + 2);
    // Without a mouse gesture the pad name ends the line, so it is left unpadded and no trailing
    // spaces are written.
    if (l.mouse[0] == '\0') {
      line += l.pad;
    } else {
      AddCell(line, l.pad, widths[2] + 2);
      line += l.mouse;
    }
    text += line + "\n";
  };
  // The headings go through the same function as the rows, after the widths are final, so both
  // line up.
  add_line({"action", "keyboard", "pad", "mouse"});
  for (const Line& l : lines) add_line(l);
  return text;
}
