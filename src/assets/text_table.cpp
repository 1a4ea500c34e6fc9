#include "assets/text_table.h"

// No text table is loaded yet: every label is missing.
const char* GetGameText(const char*, int) { return nullptr; }
