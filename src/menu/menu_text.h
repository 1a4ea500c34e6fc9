#pragma once
// The menus' texts: text table 17 by label, and the world-menu texts of
// table 12 (also the sound test's music cue names).
//
// Threads: any; the tables are only read after the boot.

// The n-th text of the label in text table 17; null when there is none.
const char* GetMenuText(const char* label, int n);
// The n-th text of the label in text table 12; null when there is none.
const char* GetWorldMenuText(const char* label, int n);
