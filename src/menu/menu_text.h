#pragma once
// The menus' texts: text table 17 by label.
//
// Threads: any; the tables are only read after the boot.

// The n-th text of the label in text table 17; null when there is none.
const char* GetMenuText(const char* label, int n);
