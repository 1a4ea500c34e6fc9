/*
 * Looks up sound-info text by label, refusing null labels and negative indices.
 */
#include "menu/setup_equip_page.h"

#include "assets/text_table.h"

const char* GetSoundInfoText(const char* label, int n) {
  if (label == nullptr || n < 0) return nullptr;
  return GetTextByLabel(kTextSoundInfo, label, n);
}
