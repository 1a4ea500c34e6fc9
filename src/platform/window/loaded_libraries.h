#pragma once
// Leak checking with GL drivers loaded.

namespace qv::platform {

// LeakSanitizer finds live memory through the pointers held in the data of
// loaded libraries. GL drivers keep caches there and are unloaded when SDL
// shuts video down, after which those caches look leaked (with no frames
// to tell whose they are). In builds with LeakSanitizer this keeps every
// library loaded so far mapped until exit; otherwise it does nothing.
// Called once the window system and the GL context have loaded theirs.
void KeepLoadedLibrariesForLeakCheck();

}  // namespace qv::platform
