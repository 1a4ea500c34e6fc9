// Writes a minimal game data folder (support/test_data_folder.h):
//   make_test_data DIR [--without TABLE/KEY]... [--with-pack N]... [--with-bad-pack]
//                      [--with-slot N]...
// Each --without leaves that entry out of the file-name file. Each
// --with-slot writes save slot N (1..50) into the user data folder,
// $XDG_DATA_HOME/quorvale (WriteTestSaveSlot). --with-pack N
// adds the test content pack (support/test_content_pack.h) as pack N (0..31,
// the folder "dlc/ACTIONQUORVALE%02X") in "dlc/"; --with-bad-pack adds pack
// 10 with an ".ifo" whose counts exceed its size. Exit 0 on
// success, 1 with a message on a bad argument or a failed write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_content_pack.h"
#include "support/test_data_folder.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "make_test_data: %s\nusage: make_test_data DIR [--without TABLE/KEY]... [--with-pack | "
               "--with-bad-pack] [--with-slot N]...\n",
               why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::string> without;
  std::vector<int> packs;  // the test content pack's numbers
  bool bad_pack = false;
  std::vector<int> slots;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--without") == 0) {
      if (i + 1 >= argc) return Usage("--without needs TABLE/KEY");
      without.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--with-slot") == 0) {
      if (i + 1 >= argc) return Usage("--with-slot needs N");
      slots.push_back(std::atoi(argv[++i]));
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
    } else if (argv[i][0] == '-') {
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (dir.empty()) {
      dir = argv[i];
    } else {
      return Usage("more than one folder given");
    }
  }
  if (dir.empty()) return Usage("no folder given");
  std::string error;
  if (!qv::test::WriteTestDataFolder(dir, without, &error)) {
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
  if (!slots.empty()) {
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home == nullptr || home[0] != '/') return Usage("--with-slot needs an absolute XDG_DATA_HOME");
    for (int n : slots) {
      if (!qv::test::WriteTestSaveSlot(std::string(home) + "/quorvale", n, &error)) {
        std::fprintf(stderr, "make_test_data: %s\n", error.c_str());
        return 1;
      }
    }
  }
  return 0;
}
