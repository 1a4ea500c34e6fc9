#pragma once
// Checks of a read-back pixel drawn tinted against the same pixel drawn
// untinted.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/headless_engine.h"
#include "system/vector_math.h"

namespace qv::test {

// Red, green and blue of the pixel are the reference's scaled by the
// tint's x, y and z, within 2 of 255 for the blend's rounding.
inline void ExpectTint(uint32_t pixel, uint32_t reference, const Float4& tint) {
  const float factors[3] = {tint.x, tint.y, tint.z};
  const int shifts[3] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Channel(pixel, shifts[i]), Channel(reference, shifts[i]) * factors[i], 2.0)
        << "channel at shift " << shifts[i];
  }
}

}  // namespace qv::test
