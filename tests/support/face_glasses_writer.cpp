/*
 * Writes glasses in two forms: a binary file with three point lists at fixed offsets, and a text
 * of rim columns. Each form has a plan and a builder, and the sample plans describe the same two
 * rim boxes, so a change to one sample's box needs the same change in the other.
 */
#include "support/face_glasses_writer.h"

#include <cstdio>
#include <cstring>

namespace qv::test {

namespace {

// Nine significant digits are enough for a float to be read back unchanged.
std::string Number(float v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(v));
  return buffer;
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildFaceGlasses(const FaceGlassesPlan& plan) {
  // The filler covers everything first; what the magic and lists do not overwrite keeps it: bytes
  // 4 to 15 and the 12 bytes after each of the first two lists, which take 4 + 32 * 8 = 260 bytes.
  std::vector<uint8_t> out(kGlassesFileBytes, plan.filler);
  std::memcpy(out.data(), plan.magic.data(), 4);
  for (int l = 0; l < 3; ++l) {
    const FacePointListPlan& list = plan.lists[l];
    const size_t at = kGlassesListOffsets[l];
    // The count is stored as given and does not limit the 32 points written below.
    PutWord(out, at, static_cast<uint32_t>(list.count));
    for (int p = 0; p < 32; ++p) {
      for (int a = 0; a < 2; ++a) {
        uint32_t bits;
        std::memcpy(&bits, &list.points[p][a], 4);
        PutWord(out, at + 4 + 8 * p + 4 * a, bits);
      }
    }
  }
  // Cutting or padding comes last, so the lists can be written at full size; bytes past 820 are
  // zero, not filler.
  out.resize(plan.size, 0);
  return out;
}

FaceGlassesPlan SampleGlassesPlan() {
  FaceGlassesPlan plan;
  FacePointListPlan& rim0 = plan.lists[0];
  rim0.count = 12;
  for (int i = 0; i < 6; ++i) {
    rim0.points[i] = {0.1f + 0.07f * static_cast<float>(i), 0.65f};
    rim0.points[6 + i] = {0.45f - 0.07f * static_cast<float>(i), 0.35f};
  }
  FacePointListPlan& rim1 = plan.lists[1];
  rim1.count = 12;
  // Mirroring keeps the point numbers, so rim 1 runs round in the opposite direction to rim 0.
  for (int i = 0; i < 12; ++i) rim1.points[i] = {1.0f - rim0.points[i][0], rim0.points[i][1]};
  FacePointListPlan& bar = plan.lists[2];
  bar.count = 8;
  const float xs[8] = {0.05f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.95f};
  for (int i = 0; i < 8; ++i) bar.points[i] = {xs[i], 0.5f};
  return plan;
}

std::string BuildFaceGlassesRims(const FaceGlassesRimPlan& plan) {
  // Counts intervals, not columns: 9 columns give 8, and an empty rim 0 gives -1.
  const int32_t count = plan.count >= 0 ? plan.count : static_cast<int32_t>(plan.rims[0].size()) - 1;
  std::string out = std::to_string(count) + plan.newline;
  auto line = [&](const FaceRimColumn& c) {
    out += Number(c.x) + " " + Number(c.upper) + " " + Number(c.lower) + plan.newline;
  };
  // With n = 1 the sample's x values come out as 0.45, 0.1, 0.9, 0.55.
  for (auto it = plan.rims[0].rbegin(); it != plan.rims[0].rend(); ++it) line(*it);
  for (const FaceRimColumn& c : plan.rims[1]) line(c);
  // Strips every trailing CR and LF, so a "\r\n" ending goes as a whole.
  if (!plan.final_newline) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  }
  return out;
}

FaceGlassesRimPlan SampleGlassesRims(int32_t n) {
  FaceGlassesRimPlan plan;
  for (int32_t k = 0; k <= n; ++k) {
    // For n = 0 the single column sits in the middle of each box, at x 0.275 and 0.725, and the
    // division by zero is avoided.
    const float t = n > 0 ? static_cast<float>(k) / static_cast<float>(n) : 0.5f;
    plan.rims[0].push_back({0.1f + 0.35f * t, 0.65f, 0.35f});
    plan.rims[1].push_back({0.9f - 0.35f * t, 0.65f, 0.35f});
  }
  return plan;
}

}  // namespace qv::test
