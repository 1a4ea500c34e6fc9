#pragma once
// The two text files of a model folder, read from text in memory:
// "Config.txt" (two integers, then the depth scale and pivot depth) and
// "layername.txt" (the layer textures and grey maps by section). Neither
// touches the disk nor the face; the loader acts on what they return.
//
// Scanning is bounded: a line is at most 511 characters (a longer one goes
// on as the next line), a word never outgrows its line, and numbers that do
// not fit 32 bits are refused rather than wrapped. Any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kAnim2DLineLength = 511;
// Slots of the loader's own tables.
inline constexpr int32_t kAnim2DFirstDepthMap = 3;
inline constexpr int32_t kAnim2DLastDepthMap = 33;
inline constexpr int32_t kAnim2DLastTorsoMap = 32;
inline constexpr int32_t kAnim2DDrawLines = 131;

// True with the two floats of the second line ("%d %d", then "%f %f") when
// all four numbers are there.
bool Anim2DParseConfig(const char* text, size_t size, float* depth_scale, float* pivot_depth);

enum class Anim2DLayerSection { kDraw, kDepthMap, kTorsoMap };

struct Anim2DLayerLine {
  Anim2DLayerSection section = Anim2DLayerSection::kDraw;
  int32_t number = 0;
  std::string name;  // DRAW lines with three words only
  std::string file;  // as written: not yet checked against the folder
};

// The usable lines in file order. The text starts in the DRAW section; a
// line starting with ';' switches it only when it is exactly ";DRAW",
// ";ZMAP" or ";TORSOMAP" (anything else is a comment); empty lines are
// skipped. DRAW: "number name file" or "number file", at most 131 lines
// (later ones are dropped). ZMAP: "number file third-word" with the number
// in 3..33. TORSOMAP: "number file" with the number in 0..32. Other lines
// are dropped.
std::vector<Anim2DLayerLine> Anim2DParseLayerList(const char* text, size_t size);

// folder + "/" + file, or "" when the file would leave the folder: an
// absolute name, an empty one, or one with a ".." part.
std::string Anim2DFolderPath(const std::string& folder, const std::string& file);
