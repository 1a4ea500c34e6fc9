#pragma once
#include <string>

namespace qv::platform {

// What the command line asks of a run.
struct LaunchOptions {
  bool headless = false;   // offscreen video and dummy audio: no display or sound device needed
  long frames = -1;        // end after this many frames; -1 runs until quit
  bool show_help = false;
};

// False with a message for a bad command line.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* out, std::string* error);
const char* LaunchUsage();

}  // namespace qv::platform
