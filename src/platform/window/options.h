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
  // on stderr whenever the pressed buttons change. A frame is counted from
  // 0, or, with a mode, from the frame in which the game flow last started
  // that mode (written "mM+N").
  struct KeyInjection {
    long frame = 0;
    int scancode = 0;  // SDL scancode
    bool down = true;
    int mode = -1;  // -1: frame counts from 0
  };
  std::vector<KeyInjection> key_injections;
  bool trace_input = false;
  // For tests: a line on stderr for each mode the game flow starts.
  bool trace_modes = false;
  // For tests: save composed frames as PNG files, each frame numbered as a
  // key injection's.
  struct FrameDump {
    long frame = 0;
    int mode = -1;
    std::string path;
  };
  std::vector<FrameDump> dumps;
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
  // For tests: with --headless, the sound mix written to this file by SDL's
  // disk audio driver at its real-time pace (stereo 32-bit floats); empty
  // for none.
  std::string audio_to;
  // For tests: every frame one period of the target rate, no wait for the
  // clock, and each load a frame polls waited for (system/frame_time.h).
  bool fixed_step = false;
  // For tests: write the keys and pad buttons held in each frame to this
  // file, or play them from it in place of the keyboard and pad
  // (platform/window/input_record.h); empty for none.
  std::string record_input;
  std::string replay_input;
  // For tests: with --headless, the frames drawn at this size in place of
  // the stored settings' window size; 0 for the settings' size.
  int frame_width = 0;
  int frame_height = 0;
  // For tests: the boot goes straight to the title, without the logos.
  bool skip_logo = false;
  // For tests: every screen fade and cross-fade ends in one step, for runs
  // whose subject is not a fade (graphics/screen/screen_fade.h).
  bool skip_fades = false;
};

// A frame of a test option: "N", or "mM+N" for N frames after mode M last
// started. False for anything else.
bool ParseFrameAnchor(const char* text, long* frame, int* mode);

// False with a message for a bad command line.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* out, std::string* error);
const char* LaunchUsage();
// "quorvale 0.1.0\n": the program's name and version.
const char* ProgramVersionLine();

}  // namespace qv::platform
