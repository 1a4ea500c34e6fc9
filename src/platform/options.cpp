/*
 * Turns the command line into a LaunchOptions for the caller and holds the usage text, stopping at
 * the first bad argument with a message in error.
 */
#include "platform/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

const char* LaunchUsage() {
  return "usage: quorvale [--headless] [--frames N] [--help]\n"
         "  --headless   run without a display or sound device (offscreen video, dummy audio)\n"
         "  --frames N   end the program after N frames\n"
         "  --help       show this text\n"
         "The data folder is read from ./ApplicationConfig.ini, section [database], key path.\n";
}

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* out, std::string* error) {
  *out = LaunchOptions{};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--headless") == 0) {
      out->headless = true;
    } else if (std::strcmp(arg, "--frames") == 0) {
      if (i + 1 >= argc) {
        *error = "--frames needs a number";
        return false;
      }
      // Stepping i here takes the value out of the loop, so "--frames --help" tries "--help" as
      // the number and fails.
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(text, &end, 10);
      // errno catches a number too large for long, end == text an argument without digits, and
      // *end a tail as in "10x". -1, the default that means no limit, cannot be given by hand.
      if (errno != 0 || end == text || *end != '\0' || n < 0) {
        *error = std::string("--frames needs a whole number of 0 or more, not '") + text + "'";
        return false;
      }
      out->frames = n;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      out->show_help = true;
    } else {
      *error = std::string("unknown option '") + arg + "'";
      return false;
    }
  }
  return true;
}

}  // namespace qv::platform
