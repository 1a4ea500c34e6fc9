#include "assets/subtitle_table.h"

bool CTextPackTable::Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size) {
  table->buffer = buffer;
  table->size = size;
  return true;
}

CTextPackTable* GetSubtitleTable() {
  static CTextPackTable table;
  return &table;
}

void ClearTextPackTable() { *GetSubtitleTable() = CTextPackTable{}; }
