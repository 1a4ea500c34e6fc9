/*
 * Holds the data folder and the content folder derived from it in two fixed buffers, and builds
 * file paths from them. A settings read ends in SetDataFolders, which rewrites both buffers, and
 * GetDataFilePath then joins the current data folder with a name. The copying goes through two
 * helpers that cut text to the room left and end it with a zero.
 */
#include "system/app_paths.h"

#include <cstring>

#include "platform/profile.h"

namespace {
char g_data_folder[kFolderSize] = ".";
char g_dlc_folder[kFolderSize] = "./dlc/";
}  // namespace

void CopyBounded(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = std::strlen(src);
  // One byte is kept for the ending zero: with size 4, "abcdef" is stored as "abc".
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void AppendBounded(char* dst, size_t size, const char* src) {
  size_t used = std::strlen(dst);
  // Stops when only the ending zero still fits.
  if (used + 1 >= size) return;
  CopyBounded(dst + used, size - used, src);
}

void SetDataFolders(const char* folder) {
  CopyBounded(g_data_folder, kFolderSize, folder);
  CopyBounded(g_dlc_folder, kFolderSize, g_data_folder);
  AppendBounded(g_dlc_folder, kFolderSize, "/dlc/");
}

const char* GetDataFolder() { return g_data_folder; }
const char* GetDlcFolder() { return g_dlc_folder; }

char* JoinPath(char* buffer, size_t size, const char* a, const char* b) {
  if (size == 0) return buffer;
  // AppendBounded measures what is already there, so the buffer has to start as an empty string.
  buffer[0] = '\0';
  AppendBounded(buffer, size, a);
  AppendBounded(buffer, size, "/");
  AppendBounded(buffer, size, b);
  return buffer;
}

const char* GetDataFilePath(const char* name) {
  static char path[kFolderSize];
  std::memset(path, 0, sizeof path);
  return JoinPath(path, sizeof path, g_data_folder, name);
}

SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error) {
  auto r = qv::platform::ReadProfileString(settings_file, "database", "path", ".");
  if (r.status == qv::platform::ProfileStatus::kUnreadable) {
    if (error) *error = r.error;
    // An unreadable file puts both folders back to the current folder, so no earlier setting stays
    // in force.
    SetDataFolders(".");
  } else {
    SetDataFolders(r.value.c_str());
  }
  switch (r.status) {
    case qv::platform::ProfileStatus::kFound:
      return SettingsResult::kRead;
    case qv::platform::ProfileStatus::kUnreadable:
      return SettingsResult::kUnreadable;
    default:
      return SettingsResult::kDefaulted;
  }
}

SettingsResult ReadSettings(std::string* error) { return ReadSettingsFrom(kSettingsFileName, error); }
