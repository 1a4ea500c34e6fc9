/*
 * Looks up one key in INI text and tells how the lookup went. ReadProfileString checks the file,
 * loads it within the size limit and hands the text to FindProfileValue, which scans it line by
 * line and stops at the first match. Nothing is kept between calls, so each lookup reads the file
 * again.
 */
#include "platform/core/profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

namespace qv::platform {

namespace {

// getline leaves the \r of a CRLF line ending in place, so it goes along with the blanks.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& default_value, bool* found) {
  if (found) *found = false;
  std::istringstream in(text);
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // For "[a]" close is 2 and one character is taken; without a closing bracket the rest of the
      // line is the name.
      std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      in_section = SameName(name, section);
      continue;
    }
    if (!in_section) continue;
    // The first = splits the line, so "a=b=c" gives key a the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (!SameName(Trim(t.substr(0, eq)), key)) continue;
    std::string value = Trim(t.substr(eq + 1));
    // A lone quote stays as it is. Trimming came first, so blanks inside the quotes survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (found) *found = true;
    return value;
  }
  return default_value;
}

ProfileResult ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& default_value) {
  ProfileResult result;
  // Set before any check, so a failed read still hands back the default.
  result.value = default_value;
  auto unreadable = [&result](std::string why) {
    result.status = ProfileStatus::kUnreadable;
    result.error = std::move(why);
    return result;
  };
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a part of the path is not a folder, so it counts as a missing file too.
    if (errno == ENOENT || errno == ENOTDIR) {
      result.status = ProfileStatus::kMissing;
      return result;
    }
    return unreadable(std::strerror(errno));
  }
  // Not blocking: a pipe put in the file's place opens at once and is
  // refused by the check of the descriptor.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return unreadable(std::strerror(errno));
  std::string text;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool fits = regular && st.st_size <= kProfileMaxBytes;
  bool read_error = false;
  if (fits) {
    // One byte more than the limit shows a file that grew since the check.
    text.resize(static_cast<size_t>(kProfileMaxBytes) + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error = true;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  // Closed ahead of the checks, so none of the returns below leaks the descriptor.
  close(fd);
  if (!regular) return unreadable("not a regular file");
  if (!fits || text.size() > static_cast<size_t>(kProfileMaxBytes)) {
    // For a file that grew after fstat, st_size is still within the limit, so the larger count,
    // the 65537 bytes read, is reported.
    return unreadable(
        "it holds " + std::to_string(std::max<long>(st.st_size, static_cast<long>(text.size()))) +
        " bytes, more than the " + std::to_string(kProfileMaxBytes / 1024) + " KiB a settings file may hold");
  }
  if (read_error) return unreadable("read error");
  bool found = false;
  result.value = FindProfileValue(text, section, key, default_value, &found);
  result.status = found ? ProfileStatus::kFound : ProfileStatus::kDefaulted;
  return result;
}

}  // namespace qv::platform
