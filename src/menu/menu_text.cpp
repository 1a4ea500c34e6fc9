/*
 * Fixes the text table for each lookup and leaves the search to GetTextByLabel.
 */
#include "menu/menu_text.h"

#include "assets/text_table.h"

const char* GetMenuText(const char* label, int n) { return GetTextByLabel(kTextTutorial, label, n); }

const char* GetWorldMenuText(const char* label, int n) { return GetTextByLabel(kTextSoundCue, label, n); }
