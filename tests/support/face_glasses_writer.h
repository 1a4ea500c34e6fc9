#pragma once
// Glasses files ("SLGM") and rim outline texts made from scratch: the
// magic, the three point lists at their offsets (rim 0, rim 1, bar), cut
// or padded to any size; and the rim text with rim 0's columns written
// last first, as the format stores them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/face_model_writer.h"

namespace qv::test {

inline constexpr uint32_t kGlassesListOffsets[3] = {16, 288, 560};
inline constexpr size_t kGlassesFileBytes = 820;

struct FaceGlassesPlan {
  std::array<char, 4> magic{'S', 'L', 'G', 'M'};
  std::array<FacePointListPlan, 3> lists{};  // rim 0, rim 1, bar
  size_t size = kGlassesFileBytes;           // bytes written: cut short or padded with zeros
  uint8_t filler = 0;                        // the bytes between the lists
};

std::vector<uint8_t> BuildFaceGlasses(const FaceGlassesPlan& plan);

// Symmetric sample glasses: rim 0 a box over x 0.1..0.45 and y 0.35..0.65
// (points 0..5 along the top left to right, 6..11 along the bottom right
// to left), rim 1 its mirror about x = 0.5, and a bar at y 0.5 whose points
// 2 and 5 lie at x 0.3 and 0.7 (0.4 apart, centred on the square).
FaceGlassesPlan SampleGlassesPlan();

struct FaceRimColumn {
  float x = 0, upper = 0, lower = 0;
};
struct FaceGlassesRimPlan {
  int32_t count = -1;  // the count line; -1: the columns per rim less one
  // Each rim's columns in stored order; rim 0 is written last first.
  std::array<std::vector<FaceRimColumn>, 2> rims;
  bool final_newline = true;
  std::string newline = "\n";
};
std::string BuildFaceGlassesRims(const FaceGlassesRimPlan& plan);

// Rim columns of the sample glasses: n + 1 columns across each rim box.
FaceGlassesRimPlan SampleGlassesRims(int32_t n);

}  // namespace qv::test
