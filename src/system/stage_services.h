#pragma once
// What the engine core needs of the action stage. Defined by src/stage.
#include <cstdint>

// Asked when the window is minimised or loses the focus: true when an
// action stage runs in a state in which it opens its own pause menu.
bool ActionSceneIsPauseAllowed();

// The first place where pattern occurs in text, or null (strstr).
const char* FindSubstring(const char* text, const char* pattern);

// The caption display's table of subtitle texts.
class CTextPackTable {
 public:
  // Binds the text tables of a loaded subtitle pack of size bytes; the
  // buffer stays the caller's. True.
  static bool Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size);
  const uint8_t* buffer = nullptr;
  uint32_t size = 0;
};
// The action stage's caption table.
CTextPackTable* GetSubtitleTable();
