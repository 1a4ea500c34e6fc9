#pragma once
// Points SDL's audio at a driver for one test: "dummy" plays nothing in
// real time; "disk" writes the mix to a file as fast as it can.
#include <stdlib.h>

#include <string>

namespace qv::test {

class ScopedAudioDriver {
 public:
  explicit ScopedAudioDriver(const char* driver, const std::string& file = {}) {
    Save("SDL_AUDIODRIVER", driver);
    if (!file.empty()) {
      Save("SDL_DISKAUDIOFILE", file.c_str());
      Save("SDL_DISKAUDIODELAY", "0");
    }
  }
  ~ScopedAudioDriver() {
    for (int i = count_ - 1; i >= 0; --i) {
      if (saved_[i].had) {
        setenv(saved_[i].name, saved_[i].value.c_str(), 1);
      } else {
        unsetenv(saved_[i].name);
      }
    }
  }
  ScopedAudioDriver(const ScopedAudioDriver&) = delete;
  ScopedAudioDriver& operator=(const ScopedAudioDriver&) = delete;

 private:
  void Save(const char* name, const char* value) {
    Saved& s = saved_[count_++];
    s.name = name;
    if (const char* old = getenv(name)) {
      s.had = true;
      s.value = old;
    }
    setenv(name, value, 1);
  }

  struct Saved {
    const char* name = nullptr;
    bool had = false;
    std::string value;
  };
  Saved saved_[3];
  int count_ = 0;
};

}  // namespace qv::test
