#include "menu/menu_text.h"

#include "assets/text_table.h"

const char* GetMenuText(const char* label, int n) { return GetTextByLabel(kTextTutorial, label, n); }
