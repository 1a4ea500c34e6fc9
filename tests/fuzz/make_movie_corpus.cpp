// Writes the movie opener's corpus (tests/fuzz/corpus/movie): small movies
// made with FFmpeg's encoders, cut, flipped and overwritten, and files that
// only look like movies.
// usage: make_movie_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/movie_files.h"

namespace {

using Bytes = std::string;

// Encodes to a temporary file in the folder, reads it back and deletes it. The folder must exist
// beforehand, and the calls must run one after another because they share that one path. A failed
// encode gives empty bytes, which main takes as the sign to stop.
Bytes Movie(const std::string& folder, qv::test::MovieVideo video, const char* container, double tone) {
  qv::test::MoviePlan plan;
  plan.video = video;
  plan.width = 16;
  plan.height = 16;
  plan.colours = {0xFF0000, 0x00FF00};
  plan.tone_peak = tone;
  plan.sample_rate = 8000;
  plan.container = container;
  const std::string path = folder + "/.tmp_movie";
  std::string error;
  if (!qv::test::WriteMovieFile(path, plan, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// Overwrites everything from the given offset on; an offset at or past the end changes nothing.
// The generator depends on the seed alone, so each run writes the same corpus: seed 1 becomes
// 0x41C67EA6, whose top byte makes the first byte 0x41. The top byte is used because the low bits
// of such a generator repeat quickly.
Bytes Noise(Bytes b, size_t from, uint32_t seed) {
  for (size_t i = from; i < b.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<char>(seed >> 24);
  }
  return b;
}

// XOR with a value that is not 0 changes each byte it touches. From 64 in steps of 29 it hits 64,
// 93, 122 and so on; a step of 0 would never end.
Bytes Flip(Bytes b, size_t from, size_t step) {
  for (size_t i = from; i < b.size(); i += step) b[i] = static_cast<char>(b[i] ^ 0x5A);
  return b;
}

// Falls back to the middle of the file, so the result is a usable cut position even when the
// marker does not occur.
size_t Find(const Bytes& b, const Bytes& what) {
  const size_t at = b.find(what);
  return at == Bytes::npos ? b.size() / 2 : at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_movie_corpus OUT_FOLDER\n");
    return 1;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  const Bytes mkv = Movie(out, qv::test::MovieVideo::kFfv1, "matroska", 0.5);
  const Bytes mpeg4 = Movie(out, qv::test::MovieVideo::kMpeg4, "matroska", 0.0);
  const Bytes avi = Movie(out, qv::test::MovieVideo::kMpeg4, "avi", 0.5);
  const Bytes nut = Movie(out, qv::test::MovieVideo::kNone, "nut", 0.5);
  if (mkv.empty() || mpeg4.empty() || avi.empty() || nut.empty()) return 1;
  // The Matroska Cluster ID: what precedes it describes the streams, what follows holds the
  // frames. In an AVI file the "movi" list plays the same part, so both positions split head from
  // media data.
  const size_t mkv_cluster = Find(mkv, "\x1F\x43\xB6\x75");
  const size_t avi_movi = Find(avi, "movi");
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"good_ffv1_pcm.mkv", mkv},
      {"good_mpeg4.mkv", mpeg4},
      {"good_mpeg4_pcm.avi", avi},
      {"good_sound_only.nut", nut},
      {"empty.bin", Bytes()},
      {"mkv_head_only.mkv", mkv.substr(0, mkv_cluster)},
      {"mkv_cut_in_cluster.mkv", mkv.substr(0, mkv_cluster + 40)},
      {"mkv_noise_after_head.mkv", Noise(mkv, mkv_cluster + 8, 1)},
      {"mkv_noise_in_head.mkv", Noise(mkv.substr(0, mkv_cluster), 40, 2) + mkv.substr(mkv_cluster)},
      {"mkv_flipped.mkv", Flip(mkv, 64, 29)},
      {"mpeg4_noise_in_frames.mkv", Noise(mpeg4, Find(mpeg4, "\x1F\x43\xB6\x75") + 24, 3)},
      {"avi_head_only.avi", avi.substr(0, avi_movi)},
      {"avi_cut.avi", avi.substr(0, avi.size() / 2)},
      {"avi_flipped_head.avi", Flip(avi.substr(0, avi_movi), 24, 7) + avi.substr(avi_movi)},
      {"nut_cut.nut", nut.substr(0, nut.size() / 3)},
      {"noise.bin", Noise(Bytes(2048, '\0'), 0, 4)},
      {"playlist.m3u8",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n"},
      {"concat.txt", "ffconcat version 1.0\nfile other.mkv\nfile ../../outside.mkv\n"},
      {"text.txt", "this is not a movie\n"},
  };
  for (const auto& [name, bytes] : files) {
    std::ofstream file(out + "/" + name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s/%s\n", out.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
