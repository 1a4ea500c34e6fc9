#pragma once
// Reader for the one settings file the program has: a plain INI file with
// [section] headers and key=value lines. Section and key names compare
// without regard to case, values are trimmed and may be quoted.
#include <string>

namespace qv::platform {

// A settings file holds a few short lines; a larger one is refused rather
// than read into memory whole.
inline constexpr long kProfileMaxBytes = 64 * 1024;

enum class ProfileStatus {
  kFound,       // the key was read
  kDefaulted,   // the file was read but has no such key: the default stands
  kMissing,     // there is no such file: the default stands
  kUnreadable,  // the file exists but cannot be read, is not a regular file
                // or is too large (error holds why)
};

struct ProfileResult {
  ProfileStatus status = ProfileStatus::kMissing;
  std::string value;
  std::string error;
};

ProfileResult ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& default_value);

// The same lookup over text already in memory (used by the tests and the
// fuzzer); never fails.
std::string FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& default_value, bool* found);

}  // namespace qv::platform
