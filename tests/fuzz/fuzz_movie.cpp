// Movie files as the movie opener reads them: any bytes either fail to
// open or decode to whole pictures and stereo sound, and end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/movie/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = (qv::platform::InitMovieDecoding(), true);
  (void)initialised;
  // The decoder opens files by path: the bytes become a file of their own.
  const int fd = memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  qv::platform::MovieDecoder decoder;
  // Keep each input quick: large pictures are valid movies, not faults.
  if (decoder.Open(path, nullptr) &&
      static_cast<int64_t>(decoder.VideoWidth()) * decoder.VideoHeight() <= (1 << 20)) {
    for (int i = 0; i < 256; ++i) {
      qv::platform::MoviePicture picture;
      qv::platform::MovieSound sound;
      const auto next = decoder.Decode(&picture, &sound);
      if (next == qv::platform::MovieDecoder::Next::kEnd) break;
      if (next == qv::platform::MovieDecoder::Next::kPicture &&
          picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        __builtin_trap();
      }
      if (next == qv::platform::MovieDecoder::Next::kSound &&
          (sound.samples.size() % 2 != 0 || sound.rate <= 0)) {
        __builtin_trap();
      }
    }
  }
  close(fd);
  return 0;
}
