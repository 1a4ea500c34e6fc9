#pragma once
// The expressions of story portraits. A face model does not know its
// expressions: per character, a constant table says which part set an
// expression takes (keyed parameters to show and the three mouth layers
// lip-sync animates), which variant part groups 8 and 9 take and which
// further keys are shown; per character and pose, a second table says
// which expression each clip of the pose's package shows.
//
// Program data, built once on first use and never changed; safe to read
// from any thread after that.
#include <bitset>
#include <cstdint>

inline constexpr int kPortraitCharacters = 21;
inline constexpr int kPortraitPartSets = 7;
// Keys 0..130 name keyed parameters of a face.
inline constexpr int kPortraitKeyCount = 131;

struct PortraitPartSet {
  int16_t mouth_layers[3];
  int16_t count;
  int16_t keys[3];
};

struct PortraitExpression {
  int16_t part_set;
  int16_t variant;  // of part groups 8 and 9
  int16_t count;
  int16_t keys[3];
};

struct PortraitClipExpression {
  int16_t part_set;  // the expression's part set, kept for reference
  int16_t expression;
};

// Rows of the character's expression table; 0 outside 0..20.
int32_t GetPortraitExpressionCount(int32_t character);
// Poses of the character; 0 outside 0..20.
int32_t GetPortraitPoseCount(int32_t character);
// The row of an expression; null when the character or the expression
// number is out of range.
const PortraitExpression* GetPortraitExpression(int32_t character, int32_t expression);
// The part-set row; null outside 0..6.
const PortraitPartSet* GetPortraitPartSet(int32_t part_set);
// The entry of clip `clip` of the character's pose; null when that pose
// has no entry for the clip.
const PortraitClipExpression* GetPortraitClipExpression(int32_t character, int32_t pose, int32_t clip);
// Clips listed for the character's pose (0 when none).
int32_t GetPortraitClipCount(int32_t character, int32_t pose);

// What applying an expression does to a face: every key named by any row
// of the character or by those rows' part sets is switched off, then the
// keys of the chosen row and its part set are switched on (value 1.0);
// groups 8 and 9 take the variant; the part set's layers become the mouth
// layers.
struct PortraitExpressionChange {
  std::bitset<kPortraitKeyCount> keys_off;
  std::bitset<kPortraitKeyCount> keys_on;
  int16_t variant = 0;
  int16_t mouth_layers[3] = {0, 0, 0};
  int16_t part_set = 0;
};
// False (the change untouched) when the expression has no row.
bool ResolvePortraitExpression(int32_t character, int32_t expression, PortraitExpressionChange* out);
