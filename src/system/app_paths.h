#pragma once
// The settings file and the folders it names: the game's data folder and
// the downloadable-content folder below it. Everything that reads game
// data finds it through these.
#include <cstddef>
#include <string>

inline constexpr const char* kSettingsFileName = "./ApplicationConfig.ini";
inline constexpr size_t kFolderSize = 256;

enum class SettingsResult { kRead, kDefaulted, kUnreadable };
// Reads the data folder ("database" / "path", default ".") and derives the
// downloadable-content folder (path + "/dlc/").
SettingsResult ReadSettings(std::string* error = nullptr);
SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error);

const char* GetDataFolder();
const char* GetDlcFolder();
char* JoinPath(char* buffer, size_t size, const char* a, const char* b);
// data folder + "/" + name in one static buffer that every call overwrites.
const char* GetDataFilePath(const char* name);

// data folder = folder (cut to the buffer); content folder = folder + "/dlc/".
void SetDataFolders(const char* folder);
void CopyBounded(char* dst, size_t size, const char* src);
// Appends while room is left; the result always ends in a zero.
void AppendBounded(char* dst, size_t size, const char* src);
