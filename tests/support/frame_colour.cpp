// frame_colour FILE...
// For each PNG frame dump: "FILE centre RRGGBB share S", the colour of the
// centre pixel and the share (0..1) of all pixels within 24 of it in each
// channel. Exits 1 when a file cannot be read.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int failed = 0;
  for (int f = 1; f < argc; ++f) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[f], &w, &h, &n, 3);
    if (px == nullptr || w <= 0 || h <= 0) {
      std::printf("%s unreadable\n", argv[f]);
      failed = 1;
      continue;
    }
    const unsigned char* c = px + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
    long near = 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
      const unsigned char* p = px + i * 3;
      if (std::abs(p[0] - c[0]) <= 24 && std::abs(p[1] - c[1]) <= 24 && std::abs(p[2] - c[2]) <= 24) ++near;
    }
    std::printf("%s centre %02X%02X%02X share %.3f\n", argv[f], c[0], c[1], c[2],
                static_cast<double>(near) / (static_cast<double>(w) * h));
    stbi_image_free(px);
  }
  return failed;
}
