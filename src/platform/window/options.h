#pragma once
#include <string>
#include <vector>

namespace qv::platform {

// What the command line asks of a run.
struct LaunchOptions {
  bool headless = false;  // offscreen video and dummy audio: no display or sound device needed
  long frames = -1;       // end after this many frames; -1 runs until quit
  bool show_help = false;
  bool show_version = false;
  // For tests: key events pushed before a frame's message pump, and a line
  // on stderr whenever the pressed buttons change.
  struct KeyInjection {
    long frame = 0;
    int scancode = 0;  // SDL scancode
    bool down = true;
  };
  std::vector<KeyInjection> key_injections;
  bool trace_input = false;
  // For tests: a line on stderr for each mode the game flow starts.
  bool trace_modes = false;
  // For tests: save the composed frame with this number (from 0) as a PNG.
  long dump_frame = -1;
  std::string dump_path;
  // For tests: 0xRRGGBB to fade the screen out to from the second frame;
  // -1 none.
  long test_fade = -1;
  // For tests: once the title has started, play the stage of this QUEST row
  // in story mode with a party of character 0, print its outcome and end;
  // -1 none.
  long stage_mission = -1;
  // For tests: a line on stderr for each change of the stage's main step
  // (and later its game and display states).
  bool trace_stage = false;
};

// False with a message for a bad command line.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* out, std::string* error);
const char* LaunchUsage();
// "quorvale 0.1.0\n": the program's name and version.
const char* ProgramVersionLine();

}  // namespace qv::platform
