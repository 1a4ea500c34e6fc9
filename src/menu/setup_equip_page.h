#pragma once
// The equipment set-up page's unit. So far it holds the text lookup the
// sound test uses; the page itself comes later.
//
// Threads: any; the tables are only read after the boot.

// The n-th text of the label in the "SOUNDINFO" table (11); null when
// there is none, for a null label or a negative n.
const char* GetSoundInfoText(const char* label, int n);
