// Writes a minimal game data folder (support/test_data_folder.h):
//   make_test_data DIR [--without TABLE/KEY]... [--with-pack N]... [--with-bad-pack]
//                      [--with-slot N]... [--unlocked] [--without-emitter NAME]
//                      [--settings-home HOME --display-mode M --resolution-row R]
//   make_test_data --text-mask TEXT FILE
// Each --without leaves that entry out of the file-name file. Each
// --with-slot writes save slot N (1..50) into the user data folder,
// $XDG_DATA_HOME/quorvale (WriteTestSaveSlot). --unlocked writes there
// the progress of a player who has played on: the system file with the
// default settings and versus and the tower open (the flags "VSMode",
// "TowerMode", "Op_VSMode" and "Op_TowerMode"), and slot 1, in place of any
// --with-slot 1, a new game's record with the story's first two quests
// ("q1_00", "q1_01") cleared, which continues to the normal hub (a
// --settings-home of the same folder writes its system file over it,
// without those flags). --with-pack N
// adds the test content pack (support/test_content_pack.h) as pack N (0..31,
// the folder "dlc/ACTIONQUORVALE%02X") in "dlc/"; --with-bad-pack adds pack
// 10 with an ".ifo" whose counts exceed its size. --settings-home writes the
// user's system file HOME/quorvale/savedata/zov_sys01.dat holding the
// defaults with that display mode and resolution row (both needed with
// it). --without-emitter NAME leaves the stage intro's emitter NAME
// (kTestIntroEmitters) out of the effect pack. --text-mask writes FILE, a PNG of TEXT as the folder's font
// draws it (one pixel a layout unit, kTextFontPitch across a character, the cell's height down; each pixel's
// grey level the glyph's coverage), and nothing else: what frame checks compare the screen's words against.
// Exit 0 on
// success, 1 with a message on a bad argument or a failed write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "platform/core/file_system.h"
#include "support/image_files.h"
#include "support/save_file_writer.h"
#include "support/scenario_writer.h"
#include "support/test_content_pack.h"
#include "support/test_data_folder.h"
#include "system/files/save_blocks.h"
#include "system/system_settings.h"

namespace {

int Usage(const char* why) {
  std::fprintf(
      stderr,
      "make_test_data: %s\nusage: make_test_data DIR [--without TABLE/KEY]... [--with-pack | "
      "--with-bad-pack] [--with-slot N]... [--unlocked] [--without-emitter NAME] [--settings-home HOME "
      "--display-mode M --resolution-row R]\n",
      why);
  return 1;
}

// A whole number of 0 or more, or -1.
int Number(const char* text) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && n >= 0 && n < 1000 ? static_cast<int>(n) : -1;
}

// The user's system file with the defaults and the given display settings,
// as the game writes it.
bool WriteSettingsHome(const std::string& home, int display_mode, int resolution_row, std::string* error) {
  ResetSystemData();
  SetDisplayMode(display_mode);
  SetResolutionIndex(resolution_row);
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  qv::test::SaveImage image;
  image.payload.assign(block, block + kSaveBlockBytes);
  const std::string folder = home + "/quorvale/savedata";
  if (!qv::platform::MakeFolders(folder.c_str()) ||
      !qv::test::WriteBytes(folder + "/zov_sys01.dat", qv::test::BuildSaveImage(image))) {
    *error = "cannot write the system file under " + folder;
    return false;
  }
  return true;
}

// The system file and slot 1 of --unlocked under the user data folder
// `user`. The flags are put through the game's own flag store over the
// test scenario's table, so that each lands where the game reads it.
bool WriteUnlocked(const std::string& user, std::string* error) {
  std::vector<uint8_t> flags;
  for (auto& [name, bytes] : qv::test::BuildScenarioTables(qv::test::TestScenarioPlan())) {
    if (name == "FLAG") flags = bytes;
  }
  if (!LoadFlagTable(flags.data(), static_cast<int32_t>(flags.size()))) {
    *error = "the test scenario's flag table is refused";
    return false;
  }
  ResetSystemData();
  ResetFlagBank2(0);
  for (const char* name : {"VSMode", "TowerMode", "Op_VSMode", "Op_TowerMode"}) SetFlagValue(name, 1);
  ResetGameData(0);
  for (const char* name : {"q1_00", "q1_01"}) SetFlagValue(name, 1);
  const std::string folder = user + "/savedata";
  qv::test::SaveImage system;
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  system.payload.assign(block, block + kSaveBlockBytes);
  qv::test::SaveImage slot;
  slot.detail = qv::test::kTestSlotDetail;
  block = reinterpret_cast<const uint8_t*>(GetGameDataBlock());
  slot.payload.assign(block, block + kSaveBlockBytes);
  LoadFlagTable(nullptr, 0);
  if (!qv::platform::MakeFolders(folder.c_str()) ||
      !qv::test::WriteBytes(folder + "/zov_sys01.dat", qv::test::BuildSaveImage(system)) ||
      !qv::test::WriteBytes(folder + "/zov_story01.dat", qv::test::BuildSaveImage(slot))) {
    *error = "cannot write the unlocked progress under " + folder;
    return false;
  }
  return true;
}

}  // namespace

// The mask of --text-mask.
int WriteTextMask(const std::string& text, const std::string& file) {
  std::string error;
  const qv::test::TextFont* font = qv::test::DefaultTextFont(&error);
  if (font == nullptr || !qv::test::TextFontCovers(*font, text, &error)) {
    std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
    return 1;
  }
  const int width = qv::test::TextFontTextWidth(*font, text), height = qv::test::kTextFontCellPixels;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;
  qv::test::DrawTextFontText(*font, text, 0, 0, {255, 255, 255, 255}, width, height, &rgba);
  if (!qv::test::WriteBytes(file, qv::test::MakePng(width, height, rgba))) {
    std::fprintf(stderr, "make_test_data: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--text-mask") == 0) return WriteTextMask(argv[2], argv[3]);
  std::string dir;
  std::vector<std::string> without;
  std::vector<int> packs;  // the test content pack's numbers
  bool bad_pack = false;
  std::vector<int> slots;
  bool unlocked = false;
  std::string settings_home;
  std::string without_emitter;
  int display_mode = -1;
  int resolution_row = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--without") == 0) {
      if (i + 1 >= argc) return Usage("--without needs TABLE/KEY");
      without.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--without-emitter") == 0) {
      if (i + 1 >= argc) return Usage("--without-emitter needs NAME");
      without_emitter = argv[++i];
    } else if (std::strcmp(argv[i], "--with-slot") == 0) {
      if (i + 1 >= argc) return Usage("--with-slot needs N");
      slots.push_back(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--unlocked") == 0) {
      unlocked = true;
    } else if (std::strcmp(argv[i], "--with-pack") == 0) {
      char* end = nullptr;
      const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || n < 0 || n > 31) {
        return Usage("--with-pack needs a pack number 0..31");
      }
      packs.push_back(static_cast<int>(n));
      ++i;
    } else if (std::strcmp(argv[i], "--with-bad-pack") == 0) {
      bad_pack = true;
    } else if (std::strcmp(argv[i], "--settings-home") == 0) {
      if (i + 1 >= argc) return Usage("--settings-home needs a folder");
      settings_home = argv[++i];
    } else if (std::strcmp(argv[i], "--display-mode") == 0) {
      if (i + 1 >= argc || (display_mode = Number(argv[++i])) < 0)
        return Usage("--display-mode needs 0, 1 or 2");
    } else if (std::strcmp(argv[i], "--resolution-row") == 0) {
      if (i + 1 >= argc || (resolution_row = Number(argv[++i])) < 0) {
        return Usage("--resolution-row needs a row number");
      }
    } else if (argv[i][0] == '-') {
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (dir.empty()) {
      dir = argv[i];
    } else {
      return Usage("more than one folder given");
    }
  }
  if (dir.empty()) return Usage("no folder given");
  if (!settings_home.empty() && (display_mode < 0 || resolution_row < 0)) {
    return Usage("--settings-home needs --display-mode and --resolution-row");
  }
  std::string error;
  if (!qv::test::WriteTestDataFolder(dir, without, &error)) {
    std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
    return 1;
  }
  if (!without_emitter.empty() && !qv::test::WriteTestStageEffects(dir, without_emitter, &error)) {
    std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
    return 1;
  }
  for (int n : packs) {
    if (!qv::test::WriteTestContentPack(dir, false, &error, n)) {
      std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
      return 1;
    }
  }
  if (bad_pack && !qv::test::WriteTestContentPack(dir, true, &error)) {
    std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
    return 1;
  }
  if (!slots.empty() || unlocked) {
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home == nullptr || home[0] != '/') {
      return Usage(unlocked ? "--unlocked needs an absolute XDG_DATA_HOME"
                            : "--with-slot needs an absolute XDG_DATA_HOME");
    }
    for (int n : slots) {
      if (!qv::test::WriteTestSaveSlot(std::string(home) + "/quorvale", n, &error)) {
        std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
        return 1;
      }
    }
    if (unlocked && !WriteUnlocked(std::string(home) + "/quorvale", &error)) {
      std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
      return 1;
    }
  }
  if (!settings_home.empty() && !WriteSettingsHome(settings_home, display_mode, resolution_row, &error)) {
    std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
