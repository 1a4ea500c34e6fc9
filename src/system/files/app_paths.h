#pragma once
// The settings file and the folders it names: the game's data folder and
// the downloadable-content folder below it. Everything that reads game
// data finds it through these.
#include <cstddef>
#include <string>

inline constexpr const char* kSettingsFileName = "./ApplicationConfig.ini";
inline constexpr size_t kFolderSize = 256;
// The longest data folder path whose content folder (path + "/dlc/") still
// fits the folder buffers.
inline constexpr size_t kMaxDataFolderLength = kFolderSize - sizeof("/dlc/");

// kUnreadable and kPathTooLong come with a reason in *error; both leave the
// data folder at ".".
enum class SettingsResult { kRead, kDefaulted, kUnreadable, kPathTooLong };
// Reads the data folder ("database" / "path", default ".") and derives the
// downloadable-content folder (path + "/dlc/"). A path longer than
// kMaxDataFolderLength is refused, never cut.
SettingsResult ReadSettings(std::string* error = nullptr);
SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error);

const char* GetDataFolder();
// What the last ReadSettings found, for the messages that tell a player how
// to point the program at the game's data: the settings file as an
// absolute path, whether it exists, and whether it gave the data folder.
struct SettingsOrigin {
  std::string file;
  bool file_found = false;
  bool path_given = false;
};
const SettingsOrigin& GetSettingsOrigin();
// The data folder as an absolute path (against the current folder), with
// no trailing slash.
std::string AbsoluteDataFolder();
// Lines for a message about missing game data: which settings file was
// looked for and what it gave, the data folder in use, and the lines that
// point the program at the game's data. No newline after the last.
std::string DataFolderAdvice();
const char* GetDlcFolder();
// a + "/" + b; an empty string when that does not fit the buffer.
char* JoinPath(char* buffer, size_t size, const char* a, const char* b);
// data folder + "/" + name in one static buffer that every call overwrites;
// empty when it does not fit.
const char* GetDataFilePath(const char* name);

// data folder = folder; content folder = folder + "/dlc/". False, changing
// nothing, for a folder longer than kMaxDataFolderLength.
bool SetDataFolders(const char* folder);
void CopyBounded(char* dst, size_t size, const char* src);
// Appends while room is left; the result always ends in a zero.
void AppendBounded(char* dst, size_t size, const char* src);
