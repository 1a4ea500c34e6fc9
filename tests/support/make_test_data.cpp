// Writes a minimal game data folder (support/test_data_folder.h):
//   make_test_data DIR [--without TABLE/KEY]...
// Each --without leaves that entry out of the file-name file. Exit 0 on
// success, 1 with a message on a bad argument or a failed write.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_data_folder.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "make_test_data: %s\nusage: make_test_data DIR [--without TABLE/KEY]...\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::string> without;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--without") == 0) {
      if (i + 1 >= argc) return Usage("--without needs TABLE/KEY");
      without.push_back(argv[++i]);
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
  return 0;
}
