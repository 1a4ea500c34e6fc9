// How the GL device turns a vertex element into an attribute: component
// count, GL type, normalisation and size in bytes for every element type,
// and the types and usages it refuses. Needs no GL context.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gl/gl_internal.h"

using namespace qv::gfx;
using qv::gfx::gl::GlVertexAttribute;
using qv::gfx::gl::TranslateElement;

namespace {

// One row of expected output. `size` is what goes to GL as the attribute's size, so it may hold
// GL_BGRA instead of a count, and `bytes` covers the whole element, not one component.
struct ElementCase {
  DeclType type;
  GLint size;
  GLenum gl_type;
  GLboolean normalized;
  uint32_t bytes;
};

// Bytes are components times component width: kShort4 is 4 x 2 = 8, kFloat16x2 is 2 x 2 = 4.
// kColor has GL_BGRA as its size because its bytes lie blue first; GL takes that size with
// unsigned bytes only when they are normalised. The usage test below walks this table too.
const ElementCase kAccepted[] = {
    {DeclType::kFloat1, 1, GL_FLOAT, GL_FALSE, 4},
    {DeclType::kFloat2, 2, GL_FLOAT, GL_FALSE, 8},
    {DeclType::kFloat3, 3, GL_FLOAT, GL_FALSE, 12},
    {DeclType::kFloat4, 4, GL_FLOAT, GL_FALSE, 16},
    {DeclType::kColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4},
    {DeclType::kUByte4, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4},
    {DeclType::kShort2, 2, GL_SHORT, GL_FALSE, 4},
    {DeclType::kShort4, 4, GL_SHORT, GL_FALSE, 8},
    {DeclType::kUByte4N, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4},
    {DeclType::kShort2N, 2, GL_SHORT, GL_TRUE, 4},
    {DeclType::kShort4N, 4, GL_SHORT, GL_TRUE, 8},
    {DeclType::kUShort2N, 2, GL_UNSIGNED_SHORT, GL_TRUE, 4},
    {DeclType::kUShort4N, 4, GL_UNSIGNED_SHORT, GL_TRUE, 8},
    {DeclType::kFloat16x2, 2, GL_HALF_FLOAT, GL_FALSE, 4},
    {DeclType::kFloat16x4, 4, GL_HALF_FLOAT, GL_FALSE, 8},
};

// A value no successful translation produces, to see that a refusal leaves
// the output alone.
GlVertexAttribute Sentinel() {
  GlVertexAttribute a;
  a.stream = 0xBEEF;
  a.offset = 0xCAFE;
  a.location = 77;
  a.size = -5;
  a.type = 0x1234;
  a.normalized = 0x42;
  a.bytes = 999;
  return a;
}

// Compares field by field, so a field added to GlVertexAttribute needs a line here and in
// Sentinel, or a refusal that writes it goes unnoticed.
void ExpectSentinel(const GlVertexAttribute& a) {
  EXPECT_EQ(a.stream, 0xBEEF);
  EXPECT_EQ(a.offset, 0xCAFE);
  EXPECT_EQ(a.location, 77u);
  EXPECT_EQ(a.size, -5);
  EXPECT_EQ(a.type, 0x1234u);
  EXPECT_EQ(a.normalized, 0x42);
  EXPECT_EQ(a.bytes, 999u);
}

TEST(GlElements, EveryAcceptedTypeTranslates) {
  for (const ElementCase& c : kAccepted) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Stream 3, offset 20 and index 2 all differ, so fields swapped in translation show up.
    const VertexElement e{3, 20, c.type, 0, DeclUsage::kTexCoord, 2};
    // Starting from the sentinel catches a field that success leaves unwritten: the location would
    // still read 77, not 8.
    GlVertexAttribute a = Sentinel();
    ASSERT_TRUE(TranslateElement(e, &a));
    EXPECT_EQ(a.stream, 3);
    EXPECT_EQ(a.offset, 20);
    EXPECT_EQ(a.location, 8u);  // texture coordinate 2
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.type, c.gl_type);
    EXPECT_EQ(a.normalized, c.normalized);
    EXPECT_EQ(a.bytes, c.bytes);
  }
}

TEST(GlElements, UnsupportedAndOutOfRangeTypesAreRefused) {
  // Raw bytes, since some of these values have no enumerator. kUnused + 1 catches a range check
  // that is off by one, and 0xFF is the largest value a byte holds.
  const uint8_t kRefused[] = {static_cast<uint8_t>(DeclType::kUDec3),
                              static_cast<uint8_t>(DeclType::kDec3N),
                              static_cast<uint8_t>(DeclType::kUnused),
                              static_cast<uint8_t>(DeclType::kUnused) + 1,
                              0x7F,
                              0xFF};
  for (uint8_t raw : kRefused) {
    SCOPED_TRACE(static_cast<int>(raw));
    // Position 0 is not among the usages refused below, so the type is what this case puts to the
    // test.
    const VertexElement e{0, 0, static_cast<DeclType>(raw), 0, DeclUsage::kPosition, 0};
    GlVertexAttribute a = Sentinel();
    EXPECT_FALSE(TranslateElement(e, &a));
    ExpectSentinel(a);
  }
}

// Location depends on usage and index together: texture coordinate 2 translates above, while 6 is
// refused here. The 7 usages run against all 15 accepted types, so no type can slip past the usage
// check.
TEST(GlElements, UsageWithoutLocationIsRefusedForEveryType) {
  const struct {
    DeclUsage usage;
    uint8_t index;
  } kNoLocation[] = {
      {DeclUsage::kPosition, 1},  {DeclUsage::kColor, 2},      {DeclUsage::kTexCoord, 6},
      {DeclUsage::kPositionT, 0}, {DeclUsage::kTessFactor, 0}, {DeclUsage::kDepth, 0},
      {DeclUsage::kSample, 0},
  };
  for (const auto& u : kNoLocation) {
    for (const ElementCase& c : kAccepted) {
      SCOPED_TRACE(testing::Message() << "usage " << static_cast<int>(u.usage) << " index "
                                      << static_cast<int>(u.index) << " type " << static_cast<int>(c.type));
      const VertexElement e{0, 0, c.type, 0, u.usage, u.index};
      GlVertexAttribute a = Sentinel();
      EXPECT_FALSE(TranslateElement(e, &a));
      ExpectSentinel(a);
    }
  }
}

}  // namespace
