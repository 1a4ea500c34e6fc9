// frame_colour [--at FX FY] FILE...
// For each PNG frame dump: "FILE centre RRGGBB share S", the colour of the
// centre pixel and the share (0..1) of all pixels within 24 of it in each
// channel. With --at, the pixel at those fractions of the frame's width
// and height (0 the left or top edge) stands in for the centre, and the
// line reads "FILE at FX FY RRGGBB share S". Exits 1 when a file cannot be
// read, 2 for a bad --at.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int failed = 0;
  int first = 1;
  bool at = false;
  double fx = 0.5, fy = 0.5;
  if (argc > 1 && std::strcmp(argv[1], "--at") == 0) {
    if (argc < 4) {
      std::fprintf(stderr, "usage: frame_colour [--at FX FY] FILE...\n");
      return 2;
    }
    fx = std::atof(argv[2]);
    fy = std::atof(argv[3]);
    if (!(fx >= 0.0 && fx < 1.0 && fy >= 0.0 && fy < 1.0)) {
      std::fprintf(stderr, "frame_colour: --at takes fractions 0 <= F < 1\n");
      return 2;
    }
    at = true;
    first = 4;
  }
  for (int f = first; f < argc; ++f) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[f], &w, &h, &n, 3);
    if (px == nullptr || w <= 0 || h <= 0) {
      std::printf("%s unreadable\n", argv[f]);
      failed = 1;
      continue;
    }
    const long x = at ? static_cast<long>(fx * w) : w / 2;
    const long y = at ? static_cast<long>(fy * h) : h / 2;
    const unsigned char* c = px + (static_cast<size_t>(y) * w + x) * 3;
    long near = 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
      const unsigned char* p = px + i * 3;
      if (std::abs(p[0] - c[0]) <= 24 && std::abs(p[1] - c[1]) <= 24 && std::abs(p[2] - c[2]) <= 24) ++near;
    }
    if (at) {
      std::printf("%s at %g %g %02X%02X%02X share %.3f\n", argv[f], fx, fy, c[0], c[1], c[2],
                  static_cast<double>(near) / (static_cast<double>(w) * h));
    } else {
      std::printf("%s centre %02X%02X%02X share %.3f\n", argv[f], c[0], c[1], c[2],
                  static_cast<double>(near) / (static_cast<double>(w) * h));
    }
    stbi_image_free(px);
  }
  return failed;
}
