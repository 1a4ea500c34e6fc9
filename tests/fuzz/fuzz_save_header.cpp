// The save-file reader over arbitrary file contents: the header check on the
// bytes themselves, then the whole read of them as a file, payload included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/file_system.h"
#include "support/temp_folder.h"
#include "system/files/file_io.h"
#include "system/files/save_file.h"

namespace {

constexpr const char* kPath = "savedata/fuzz.dat";

// A private user's data folder, made once per process and removed at exit.
struct Folder {
  qv::test::ScopedUserDataHome home;
  std::string file = home.UserPath(kPath);
  Folder() {
    if (home.home().empty()) std::abort();
    if (!qv::platform::MakeFolders(home.UserPath("savedata").c_str())) std::abort();
    CFileIO::Init();
  }
};

const std::string& FilePath() {
  static Folder folder;
  return folder.file;
}

void CheckTerminated(const SaveFileHeader& h) {
  if (std::memchr(h.name, 0, sizeof h.name) == nullptr) __builtin_trap();
  if (std::memchr(h.detail, 0, sizeof h.detail) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveFileHeader header;
  uint32_t stored = 0;
  const size_t head = size < size_t{kSaveHeaderBlockBytes} ? size : size_t{kSaveHeaderBlockBytes};
  if (ReadSaveFileHead(data, head, static_cast<int64_t>(size), &header, &stored) == 0) {
    if (size_t{kSaveHeaderBlockBytes} + stored != size) __builtin_trap();
    CheckTerminated(header);
  }

  FILE* out = std::fopen(FilePath().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  // A payload buffer smaller than most payloads, guarded on both sides.
  std::vector<uint8_t> buffer(64 + 3 * 64, 0x5A);
  std::memset(&header, 0x11, sizeof header);
  SaveReadRequest read{kPath, buffer.data() + 64, 64, &header, 0};
  const int whole = SaveFileRead(&read);
  if (whole == 0) CheckTerminated(header);
  for (int i = 0; i < 64; ++i) {
    if (buffer[i] != 0x5A || buffer[128 + i] != 0x5A) __builtin_trap();
  }
  SaveReadRequest header_only{kPath, nullptr, 0, &header, kSaveReadHeaderOnly};
  if (SaveFileRead(&header_only) != whole) __builtin_trap();
  for (int slot = 0; slot < kFileSlotCount; ++slot) {
    if (CFileIO::SlotInfo(slot).state != kFileSlotFree) __builtin_trap();
  }
  return 0;
}
