/*
 * Reads the data folder from the settings file, keeps it with its content folder in fixed buffers,
 * and builds file paths below it. Paths that do not fit are refused, since a shortened one could
 * name something else. ReadSettingsFrom also records where the setting came from, and
 * DataFolderAdvice turns that record into text for the player. The folders and the record are
 * shared globals without a lock.
 */
#include "system/files/app_paths.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/profile.h"

namespace {
// Must stay the same text as the literal in kMaxDataFolderLength, which reserves the room for it.
constexpr const char* kDlcSuffix = "/dlc/";
char g_data_folder[kFolderSize] = ".";
char g_dlc_folder[kFolderSize] = "./dlc/";
SettingsOrigin g_origin;

// An absolute, tidied form of a path for messages ("./x/" -> "/cwd/x");
// symbolic links are kept as the player wrote them.
std::string AbsolutePath(const char* path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // When the current folder cannot be had, the message shows the path as written.
  if (ec) return path;
  // Tidying works on the text alone and can leave a trailing slash: "./" in /home/a becomes
  // "/home/a/". The loop below strips it but keeps a lone "/".
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}
}  // namespace

void CopyBounded(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void AppendBounded(char* dst, size_t size, const char* src) {
  size_t used = std::strlen(dst);
  if (used + 1 >= size) return;
  CopyBounded(dst + used, size - used, src);
}

bool SetDataFolders(const char* folder) {
  // A path cut to the buffer can name another folder that exists.
  if (std::strlen(folder) > kMaxDataFolderLength) return false;
  // The limit is 256 - 6 = 250: a folder of 250 characters plus the 5 of the suffix and the ending
  // zero fills the buffer exactly, so neither copy below is cut.
  CopyBounded(g_data_folder, kFolderSize, folder);
  CopyBounded(g_dlc_folder, kFolderSize, g_data_folder);
  AppendBounded(g_dlc_folder, kFolderSize, kDlcSuffix);
  return true;
}

const char* GetDataFolder() { return g_data_folder; }
const char* GetDlcFolder() { return g_dlc_folder; }

char* JoinPath(char* buffer, size_t size, const char* a, const char* b) {
  if (size == 0) return buffer;
  // Emptied before the length check, so a refused path reads as "" and the appends start from a
  // terminated string.
  buffer[0] = '\0';
  // A path cut to the buffer could name another file that exists: one that
  // does not fit is no path at all.
  if (std::strlen(a) + 1 + std::strlen(b) >= size) return buffer;
  AppendBounded(buffer, size, a);
  AppendBounded(buffer, size, "/");
  AppendBounded(buffer, size, b);
  return buffer;
}

const char* GetDataFilePath(const char* name) {
  // The result is valid until the next call; a caller that needs two paths at once must copy the
  // first.
  static char path[kFolderSize];
  std::memset(path, 0, sizeof path);
  return JoinPath(path, sizeof path, g_data_folder, name);
}

const SettingsOrigin& GetSettingsOrigin() { return g_origin; }

std::string AbsoluteDataFolder() { return AbsolutePath(g_data_folder); }

std::string DataFolderAdvice() {
  const std::string& file = g_origin.file;
  std::string text;
  // The order matters: path_given is also false when the file is missing, so that case has to be
  // told apart first.
  if (!g_origin.file_found) {
    text = "No settings file " + file + " was found, so the data folder is the current folder, " +
           AbsoluteDataFolder() + ".\nTo use the game's data, write these two lines into " + file + ":\n";
  } else if (!g_origin.path_given) {
    text = "The settings file " + file +
           " has no [database] path, so the data folder is the current folder, " + AbsoluteDataFolder() +
           ".\nTo use the game's data, add these two lines to it:\n";
  } else {
    text = "The settings file " + file + " names the data folder " + AbsoluteDataFolder() +
           " ([database] path).\nTo use the game's data, set that line to the game's data folder (the one "
           "that holds Fnames):\n";
  }
  return text + "[database]\npath=/path/to/the/game/data";
}

SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error) {
  auto r = qv::platform::ReadProfileString(settings_file, "database", "path", ".");
  // The origin is recorded before the folder is judged, so the advice has it for failed reads too.
  g_origin.file = AbsolutePath(settings_file);
  // Any status but missing counts as found, an unreadable file included.
  g_origin.file_found = r.status != qv::platform::ProfileStatus::kMissing;
  g_origin.path_given = r.status == qv::platform::ProfileStatus::kFound;
  if (r.status == qv::platform::ProfileStatus::kUnreadable) {
    if (error) *error = r.error;
    SetDataFolders(".");
  } else if (!SetDataFolders(r.value.c_str())) {
    if (error) {
      *error = "the data folder path is " + std::to_string(r.value.size()) + " characters long; at most " +
               std::to_string(kMaxDataFolderLength) + " fit";
    }
    // The refused call changed nothing, so without this an earlier folder would stay in use.
    SetDataFolders(".");
    // Returns here because the status can still be kFound, which the switch would report as kRead.
    return SettingsResult::kPathTooLong;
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
