#pragma once
// The caption display's subtitle texts: the pack loaded at boot is kept
// here until the caption display reads it.
#include <cstdint>

class CTextPackTable {
 public:
  // Binds the loaded pack; answers true.
  static bool Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size);
  const uint8_t* buffer = nullptr;
  uint32_t size = 0;
};

CTextPackTable* GetSubtitleTable();
// Forgets the bound pack (the boot clears it before it loads the texts).
void ClearTextPackTable();
