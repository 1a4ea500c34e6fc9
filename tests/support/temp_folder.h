#pragma once
// A fresh folder for one test, removed with everything in it afterwards;
// optionally made the user's data home for the test's duration.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/qv_test_XXXXXX";
    if (char* made = mkdtemp(pattern.data())) path_ = made;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points XDG_DATA_HOME at a temporary folder, so the user's data folder is
// <temp>/quorvale; the old value comes back afterwards.
class ScopedUserDataHome {
 public:
  ScopedUserDataHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
      had_old_ = true;
      old_ = old;
    }
    setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
  }
  ~ScopedUserDataHome() {
    if (had_old_) {
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  ScopedUserDataHome(const ScopedUserDataHome&) = delete;
  ScopedUserDataHome& operator=(const ScopedUserDataHome&) = delete;

  // <temp>/quorvale/<relative>
  std::string UserPath(const std::string& relative) const { return folder_.path() + "/quorvale/" + relative; }
  const std::string& home() const { return folder_.path(); }

 private:
  TempFolder folder_;
  bool had_old_ = false;
  std::string old_;
};

}  // namespace qv::test
