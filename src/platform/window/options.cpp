/*
 * Turns the command line into a LaunchOptions and holds the usage and version texts. The parser
 * goes through the arguments once, each option taking its own values by moving the index on, and
 * small helpers turn counts, frame anchors and sizes into numbers. Rules about which options go
 * together are checked after that pass, so the order of options does not matter. The first fault
 * ends parsing with a message. Help and version only set flags here; acting on them is left to the
 * caller.
 */
#include "platform/window/options.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

// This text is not built from the option chain in ParseLaunchOptions, so an option added, renamed
// or given other limits there has to be changed here by hand.
const char* LaunchUsage() {
  return "usage: quorvale [options]\n"
         "Runs the game from its data folder: the [database] path of ./ApplicationConfig.ini\n"
         "in the current folder, or the current folder itself without one. A settings file\n"
         "holding these two lines points at the game's data:\n"
         "  [database]\n"
         "  path=/path/to/the/game/data\n"
         "\n"
         "Options:\n"
         "  --headless        run without a display or a sound device (offscreen video,\n"
         "                    dummy audio)\n"
         "  --frames N        end the program after N frames, and print how many frames\n"
         "                    each frame thread ran\n"
         "  --version         print the program's name and version\n"
         "  --help            show this text\n"
         "\n"
         "Test options:\n"
         "  --inject-key FRAME:KEY:down|up\n"
         "                    push a key event before frame FRAME's message pump; KEY is\n"
         "                    an SDL scancode name such as K or Return; FRAME is a number\n"
         "                    from 0, or mM+N: N frames after mode M last started (a mode\n"
         "                    that never starts fails the run)\n"
         "  --trace-input     print the pressed buttons whenever they change\n"
         "  --trace-modes     print each mode the game flow starts\n"
         "  --dump-frame FRAME FILE\n"
         "                    save the composed frame FRAME (as for --inject-key) as a\n"
         "                    PNG file; may be given several times; the exit status is 1\n"
         "                    when a frame is not reached or a FILE cannot be written whole\n"
         "  --audio-to FILE   with --headless, record the sound mix into FILE (stereo\n"
         "                    32-bit floats, as SDL's disk audio driver writes them)\n"
         "  --test-fade RRGGBB\n"
         "                    from the second frame on, fade the screen out to this\n"
         "                    colour (hex), so that the composed frames show something known\n"
         "  --stage MISSION   once the title has started, end it and play the stage of\n"
         "                    QUEST row MISSION in story mode with character 0, print\n"
         "                    \"quorvale: stage outcome N\" when it ends and exit\n"
         "  --trace-stage     print each change of the stage's main step, game state\n"
         "                    and intro step, the lead's position every 60 frames\n"
         "                    of play and the counts of items taken as they change,\n"
         "                    with the frame number\n"
         "  --fixed-step      advance the game by exactly one frame period every frame,\n"
         "                    never wait for the clock, and wait for each load a frame\n"
         "                    looks for, so that the same keys give the same frames on\n"
         "                    any machine under any load; sound still plays on its own\n"
         "                    clock and is not frame-locked (with --audio-to too)\n"
         "  --record-input FILE\n"
         "                    write the keys and pad buttons held in each frame to FILE\n"
         "  --replay-input FILE\n"
         "                    play the keys and pad buttons of a FILE that --record-input\n"
         "                    wrote in place of the keyboard and pad (the mouse stays\n"
         "                    live); a damaged FILE ends the run before its first frame\n"
         "                    with exit status 1\n"
         "  --frame-size WIDTHxHEIGHT\n"
         "                    with --headless, draw the frames at this size (640x360 to\n"
         "                    1920x1080) in place of the settings' window size\n"
         "  --skip-logo       go from the boot straight to the title, without the logos\n"
         "  --skip-fades      end every fade of the whole screen in one frame\n"
         "\n"
         "Saves and achievements go to $XDG_DATA_HOME/quorvale/ (by default\n"
         "~/.local/share/quorvale/). Messages and errors go to stderr; when the game\n"
         "cannot start it also shows them in a box, and exits with 1.\n";
}

// QV_VERSION has to be a string literal: the compiler joins it with the literals on either side.
const char* ProgramVersionLine() { return "quorvale " QV_VERSION "\n"; }

namespace {

// A whole number of 0 or more; false for anything else.
bool ParseCount(const char* text, long* out) {
  char* end = nullptr;
  // strtol reports a number too large for long only through errno and does not clear it on
  // success, so an old error left in it would make a good number fail.
  errno = 0;
  long n = std::strtol(text, &end, 10);
  // In order: out of range, no digits at all (as in an empty string), something after the number
  // (as in "12x"), and negative. The output is left untouched in each of these cases.
  if (errno != 0 || end == text || *end != '\0' || n < 0) return false;
  *out = n;
  return true;
}

}  // namespace

// "120" gives frame 120 with mode -1, and "m3+10" gives frame 10 with mode 3. The outputs are
// meaningful only when it returns true, since mode may be set to -1 before the number is found
// bad.
bool ParseFrameAnchor(const char* text, long* frame, int* mode) {
  if (text[0] != 'm') {
    *mode = -1;
    return ParseCount(text, frame);
  }
  const char* plus = std::strchr(text, '+');
  if (plus == nullptr) return false;
  // Copies just the characters between the m and the plus, because ParseCount demands that the
  // text end right after the number.
  const std::string number(text + 1, plus);
  long m = 0;
  // Two characters at most keep the mode at 99 or below, so the cast to int further down cannot
  // lose anything. "m+5", with no mode number, is refused.
  if (number.empty() || number.size() > 2 || !ParseCount(number.c_str(), &m) ||
      !ParseCount(plus + 1, frame)) {
    return false;
  }
  *mode = static_cast<int>(m);
  return true;
}

namespace {

// "WxH" within the sizes the window may take.
bool ParseFrameSize(const char* text, int* width, int* height) {
  char* end = nullptr;
  // strtoul by itself would skip leading spaces and take a sign, turning "-1" into a huge number;
  // demanding a digit first rules both out.
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  const unsigned long w = std::strtoul(text, &end, 10);
  // Reading end[1] is within the string because *end is known to be 'x' by then, so at least the
  // terminator follows.
  if (*end != 'x' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
  const char* rest = end + 1;
  const unsigned long h = std::strtoul(rest, &end, 10);
  // No errno check is needed: on overflow strtoul returns its largest value, which the upper
  // limits refuse. "1280x720" passes, while "1280x720p" fails on the character left over.
  if (*end != '\0' || w < 640 || w > 1920 || h < 360 || h > 1080) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

// Starts from the defaults, so nothing from an earlier call survives. When it returns false, out
// may hold the options read before the fault and should not be used.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* out, std::string* error) {
  *out = LaunchOptions{};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--headless") == 0) {
      out->headless = true;
    } else if (std::strcmp(arg, "--frames") == 0) {
      // The value has to be known to exist before the index moves, or the parse would be handed
      // the null pointer that ends argv. The other options that take values guard against this
      // too.
      if (i + 1 >= argc) {
        *error = "--frames needs a number";
        return false;
      }
      const char* text = argv[++i];
      // Given twice, the later number replaces the earlier one; key injections and frame dumps
      // collect in lists instead.
      if (!ParseCount(text, &out->frames)) {
        *error = std::string("--frames needs a whole number of 0 or more, not '") + text + "'";
        return false;
      }
    } else if (std::strcmp(arg, "--inject-key") == 0) {
      if (i + 1 >= argc) {
        *error = "--inject-key needs FRAME:KEY:down|up";
        return false;
      }
      std::string plan = argv[++i];
      size_t a = plan.find(':');
      size_t b = plan.rfind(':');
      // The first and last colon split the text, and equal positions mean there is only one.
      // "5:K:down" has them at 1 and 3, giving frame "5", key "K" and direction "down".
      if (a == std::string::npos || b == a) {
        *error = "--inject-key needs FRAME:KEY:down|up, not '" + plan + "'";
        return false;
      }
      LaunchOptions::KeyInjection k;
      const std::string frame = plan.substr(0, a);
      const std::string key = plan.substr(a + 1, b - a - 1);
      const std::string dir = plan.substr(b + 1);
      // SDL gives SDL_SCANCODE_UNKNOWN for a name it does not know, and for the empty name in
      // "5::down"; the test below refuses both.
      k.scancode = static_cast<int>(SDL_GetScancodeFromName(key.c_str()));
      if (!ParseFrameAnchor(frame.c_str(), &k.frame, &k.mode) || k.scancode == SDL_SCANCODE_UNKNOWN ||
          (dir != "down" && dir != "up")) {
        *error = "--inject-key needs FRAME:KEY:down|up, not '" + plan + "'";
        return false;
      }
      // The direction is one of the two words by now, so whatever is not "down" is "up".
      k.down = dir == "down";
      out->key_injections.push_back(k);
    } else if (std::strcmp(arg, "--dump-frame") == 0) {
      // Two values follow this option, so both are checked for before either is taken.
      if (i + 2 >= argc) {
        *error = "--dump-frame needs a frame number and a file";
        return false;
      }
      const char* text = argv[++i];
      LaunchOptions::FrameDump dump;
      if (!ParseFrameAnchor(text, &dump.frame, &dump.mode)) {
        *error = std::string("--dump-frame needs a frame number of 0 or more, or mM+N, not '") + text + "'";
        return false;
      }
      dump.path = argv[++i];
      out->dumps.push_back(dump);
    } else if (std::strcmp(arg, "--audio-to") == 0) {
      if (i + 1 >= argc) {
        *error = "--audio-to needs a file";
        return false;
      }
      out->audio_to = argv[++i];
    } else if (std::strcmp(arg, "--test-fade") == 0) {
      // A missing value becomes an empty text, which fails the length test below, so one message
      // serves both cases.
      const char* text = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(text, &end, 16);
      // strtoul in base 16 also takes a "0x" prefix, so "0x1234" has six characters and is read to
      // its end; only the strspn test, which wants six hex digits, refuses it. "ff8000" passes and
      // gives 0xff8000.
      if (std::strlen(text) != 6 || end != text + 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6) {
        *error = std::string("--test-fade needs a colour RRGGBB in hex, not '") + text + "'";
        return false;
      }
      out->test_fade = static_cast<long>(rgb);
    } else if (std::strcmp(arg, "--stage") == 0) {
      if (i + 1 >= argc) {
        *error = "--stage needs a mission number";
        return false;
      }
      const char* text = argv[++i];
      // long is 64 bits wide on 64-bit Linux, so the upper limit keeps the mission number within a
      // signed 32-bit integer.
      if (!ParseCount(text, &out->stage_mission) || out->stage_mission > 0x7fffffffL) {
        *error = std::string("--stage needs a mission number of 0 or more, not '") + text + "'";
        return false;
      }
    } else if (std::strcmp(arg, "--fixed-step") == 0) {
      out->fixed_step = true;
    } else if (std::strcmp(arg, "--skip-logo") == 0) {
      out->skip_logo = true;
    } else if (std::strcmp(arg, "--skip-fades") == 0) {
      out->skip_fades = true;
    } else if (std::strcmp(arg, "--frame-size") == 0) {
      const char* text = i + 1 < argc ? argv[++i] : "";
      if (!ParseFrameSize(text, &out->frame_width, &out->frame_height)) {
        *error = std::string("--frame-size needs WIDTHxHEIGHT from 640x360 to 1920x1080, not '") + text + "'";
        return false;
      }
    } else if (std::strcmp(arg, "--record-input") == 0 || std::strcmp(arg, "--replay-input") == 0) {
      // An empty file name is refused here because an empty string in these fields means the
      // option was not given, and the checks after the loop would overlook it.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        *error = std::string(arg) + " needs a file";
        return false;
      }
      // One branch serves both options; the reference picks the field that receives the file name.
      std::string& file = std::strcmp(arg, "--record-input") == 0 ? out->record_input : out->replay_input;
      file = argv[++i];
    } else if (std::strcmp(arg, "--trace-stage") == 0) {
      out->trace_stage = true;
    } else if (std::strcmp(arg, "--trace-input") == 0) {
      out->trace_input = true;
    } else if (std::strcmp(arg, "--trace-modes") == 0) {
      out->trace_modes = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      // Parsing goes on after this, so a bad option later on the line still makes the whole parse
      // fail.
      out->show_help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      out->show_version = true;
    } else {
      *error = std::string("unknown option '") + arg + "'";
      return false;
    }
  }
  // Checked only now so that --audio-to may come before --headless on the line.
  if (!out->audio_to.empty() && !out->headless) {
    *error = "--audio-to needs --headless";
    return false;
  }
  // The width stays 0 unless --frame-size was parsed, and that accepts nothing below 640, so a
  // width above 0 means the option was given.
  if (out->frame_width > 0 && !out->headless) {
    *error = "--frame-size needs --headless";
    return false;
  }
  if (!out->replay_input.empty() && !out->key_injections.empty()) {
    *error = "--replay-input plays the keys in place of the keyboard: it cannot go with --inject-key";
    return false;
  }
  if (!out->replay_input.empty() && !out->record_input.empty()) {
    *error = "--record-input and --replay-input cannot go together";
    return false;
  }
  return true;
}

}  // namespace qv::platform
