// The caption display's subtitle texts: the pack loaded at boot is kept
// here until the caption display reads it.
#include <cstdint>

#include "system/stage_services.h"

bool CTextPackTable::Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size) {
  table->buffer = buffer;
  table->size = size;
  return true;
}

CTextPackTable* GetSubtitleTable() {
  static CTextPackTable table;
  return &table;
}
