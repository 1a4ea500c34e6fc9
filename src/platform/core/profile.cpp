#include "platform/core/profile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv::platform {

namespace {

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
      std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      in_section = SameName(name, section);
      continue;
    }
    if (!in_section) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (!SameName(Trim(t.substr(0, eq)), key)) continue;
    std::string value = Trim(t.substr(eq + 1));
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
  result.value = default_value;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      result.status = ProfileStatus::kMissing;
    } else {
      result.status = ProfileStatus::kUnreadable;
      result.error = std::strerror(errno);
    }
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = ProfileStatus::kUnreadable;
    result.error = "not a regular file";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.status = ProfileStatus::kUnreadable;
    result.error = std::strerror(errno);
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    result.status = ProfileStatus::kUnreadable;
    result.error = "read error";
    return result;
  }
  bool found = false;
  result.value = FindProfileValue(text.str(), section, key, default_value, &found);
  result.status = found ? ProfileStatus::kFound : ProfileStatus::kDefaulted;
  return result;
}

}  // namespace qv::platform
