/*
 * Draws screen rectangles and vertex lists given in fractions of the screen. Each draw locks room
 * in the dynamic vertex buffer, writes vertices, applies the variant for the current sprite kind,
 * sends its constants, unlocks and draws with shared indices. Positions are written in clip space,
 * except for a turned rectangle, whose pixel-sized corners need the matrix from SpriteCorners and
 * the transformed variant. LoadSpriteShaderBank fills the variant table and has to run before the
 * first draw.
 */
#include "graphics/draw/sprite.h"

#include <cstring>

#include "graphics/device/device.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture_binding.h"
#include "system/vector_math.h"

void BindMainTextureForComposite() {
  // The composite runs after the frame's drawing, on another thread: bind
  // anew whatever the cache remembers of stage 0.
  ForgetTextureBindings();
  BindTextureRecord(0, GetDefaultTexture0());
}

namespace {

struct SpriteEntries {
  ShaderVariantEntry* plain[kSpriteKindCount] = {};
  ShaderVariantEntry* transformed[kSpriteKindCount] = {};
} g_sprite;

// One row per sprite kind: the plain shader first, then the one for turned rectangles. Kinds 11
// and 12 use the same shader for both.
constexpr int kSpriteShaderIds[kSpriteKindCount][2] = {
    {73, 77}, {72, 76}, {14, 15}, {16, 17}, {18, 19}, {20, 21},   {59, 60},
    {61, 62}, {63, 64}, {65, 66}, {67, 68}, {88, 88}, {109, 109},
};

const Float4 kColourPair[2] = {{0, 0, 0, 1}, {1, 1, 1, 1}};
// The first row's three weights add up to 1.
const Float4 kLuminanceTriple[3] = {{0.298911f, 0.586611f, 0.114478f, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
const Float4 kZero = {0, 0, 0, 0};
const Float4 kOne = {1, 1, 1, 1};
const Float4 kFog = {1, 0, 0, 0};

// The coloured, unskinned layout the sprite variants are found with.
const VertexElementDesc kSpriteElements[] = {
    {0, 0, kVertexFloat, 3, kUsagePosition, 0},
    {0, 12, kVertexHalf, 2, kUsageTexCoord, 0},
    {0, 16, kVertexFloat, 4, kUsageColour, 0},
};

// The numbers share their meaning with the declaration column of kTypes in primitive.cpp: 0 goes
// with position and colour, 2 with position, half UVs and colour.
constexpr int kColouredDeclaration = 0;
constexpr int kScreenDeclaration = 2;
constexpr int kCornerDeclaration = 3;
constexpr int kStripKind = 0;
constexpr int kListKind = 1;

struct ColouredVertex {
  float x, y, z;
  float r, g, b, a;
};
// The struct is copied as it lies in memory and its size is the stream stride, so padding would
// shift every vertex after the first.
static_assert(sizeof(ColouredVertex) == 28);

// A null matrix leaves the matrix constant as it was, for vertices already in clip space.
void SendCommon(const Matrix44* wvp) {
  if (wvp != nullptr) SetShaderConstant(kVertexStage, kVsMatWVP, 0, 4, wvp);
  SetShaderConstant(kPixelStage, kPsParam, 0, 1, &kZero);
  SetShaderConstant(kVertexStage, kVsColorScale, 0, 1, &kOne);
}

void SendAlphaRef() {
  const Float4 ref = {GetAlphaTestRef(), 0, 0, 0};
  SetShaderConstant(kPixelStage, kPsAlphaTestRef, 0, 1, &ref);
}

void SendFog() {
  SetShaderConstant(kPixelStage, kPsFogColor, 0, 1, &kFog);
  SetShaderConstant(kPixelStage, kPsFogPrm, 0, 1, &kFog);
}

// The corners run top-left, top-right, bottom-left, bottom-right, the order in which a four-vertex
// strip covers the rectangle.
void DrawFourAt(const DynamicVertexLock& lock, uint32_t stride) {
  GetDevice()->SetStreamSource(0, lock.buffer, lock.offset, stride);
  DrawBufferPrimitives(kStripKind, GetSequentialIndexBuffer(), 4, nullptr, 0, 0);
}

// The sprite kind's variant: the transformed one for a turned rectangle.
ShaderVariantEntry* SpriteEntry(int kind, bool turned) {
  // A kind outside the table gives null, and the callers then send no constants.
  if (kind < 0 || kind >= kSpriteKindCount) return nullptr;
  return (turned ? g_sprite.transformed : g_sprite.plain)[kind];
}

// Null params stand for the kFullScreen values. Both public forms write the same vertex size;
// with_corner decides whether the corner number is filled in and which declaration is applied.
void DrawSpriteExImpl(const SpriteParams* params, float angle, bool with_corner) {
  static const SpriteParams kFullScreen = {0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  const SpriteParams& p = params != nullptr ? *params : kFullScreen;
  DynamicVertexLock lock;
  if (!LockDynamicVertices(4 * sizeof(SpriteVertex), &lock)) return;
  float xy[4][2];
  Matrix44 wvp;
  SpriteCorners(p.x, p.y, p.width, p.height, angle, GetScreenWidth(), GetScreenHeight(), xy, &wvp);
  auto* out = static_cast<SpriteVertex*>(lock.data);
  for (int k = 0; k < 4; ++k) {
    SpriteVertex& v = out[k];
    v.x = xy[k][0];
    v.y = xy[k][1];
    v.z = p.depth;
    v.u = FloatToHalf((k & 1) ? p.u_right : p.u_left);
    v.v = FloatToHalf((k >> 1) ? p.v_bottom : p.v_top);
    v.r = p.r;
    v.g = p.g;
    v.b = p.b;
    v.a = p.a;
    // Byte 0 carries the corner number 0 to 3. Without with_corner the four bytes keep whatever
    // the buffer held.
    if (with_corner) {
      v.corner[0] = static_cast<uint8_t>(k);
      v.corner[1] = v.corner[2] = v.corner[3] = 0;
    }
  }
  const int kind = GetSpriteKind();
  // This is the same exact test against zero that SpriteCorners makes. The two must agree, or
  // pixel-sized corners would meet the plain variant.
  ShaderVariantEntry* entry = SpriteEntry(kind, angle != 0.0f);
  SetShaderPass(0);
  ApplyShaderVariant(entry, with_corner ? kCornerDeclaration : kScreenDeclaration);
  if (entry != nullptr) {
    SendCommon(&wvp);
    // The extra constants depend on the kind, so a new kind that needs its own has to be added to
    // this chain.
    if (kind == 4 || kind == 7) {
      SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, kColourPair);
    } else if (kind == 6) {
      // Only the first two of the three vectors go out here; kinds 8 to 10 send all three, to
      // another constant.
      SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, kLuminanceTriple);
    } else if (kind >= 8 && kind <= 10) {
      SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, kColourPair);
      SetShaderConstant(kPixelStage, kPsLightDir, 0, 3, kLuminanceTriple);
    } else if (kind == 12 && with_corner) {
      const Float4 screen = {static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), 1,
                             1};
      SetShaderConstant(kVertexStage, kVsLightCol, 0, 1, &screen);
      SetShaderConstant(kPixelStage, kPsLightCol, 0, 1, &screen);
    }
    SendFog();
    SendAlphaRef();
  }
  lock.buffer->Unlock();
  DrawFourAt(lock, sizeof(SpriteVertex));
}

}  // namespace

// Converts to a 16-bit float, rounding to nearest and ties to even.
uint16_t FloatToHalf(float value) {
  uint32_t f;
  std::memcpy(&f, &value, 4);
  const uint32_t sign = (f >> 16) & 0x8000u;
  const uint32_t exponent = (f >> 23) & 0xFFu;
  uint32_t mantissa = f & 0x7FFFFFu;
  // Infinity stays infinity; any NaN becomes one fixed NaN pattern with its sign kept.
  if (exponent == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0));
  // Moves the exponent from bias 127 to bias 15: 1.0 has 127, so e is 15 and the result 0x3C00.
  const int e = static_cast<int>(exponent) - 127 + 15;
  // Magnitudes from 65536 up become infinity.
  if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  uint32_t half;
  int shift;
  if (e <= 0) {
    // Subnormal half: the implicit bit joins the mantissa.
    if (e < -10) return static_cast<uint16_t>(sign);
    mantissa |= 0x800000u;
    // The smaller the exponent, the further the shift. For 2^-15, e is 0 and the shift 14, giving
    // 0x200.
    shift = 14 - e;
    half = mantissa >> shift;
  } else {
    shift = 13;
    half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
  }
  // The bits shifted out decide the rounding. 65520 lies exactly halfway with an odd half of
  // 0x7BFF, so it goes up to 0x7C00, infinity.
  const uint32_t rest = mantissa & ((1u << shift) - 1);
  const uint32_t halfway = 1u << (shift - 1);
  if (rest > halfway || (rest == halfway && (half & 1u) != 0)) ++half;  // may carry into the exponent
  return static_cast<uint16_t>(sign | half);
}

// Unturned corners are final clip positions with an identity matrix. Turned ones are laid out in
// pixels around the origin, so that the rotation keeps right angles on a screen that is not
// square; the matrix then brings them to clip space.
void SpriteCorners(float x, float y, float width, float height, float angle, int screen_w, int screen_h,
                   float out_xy[4][2], Matrix44* wvp) {
  if (angle == 0.0f) {
    for (int k = 0; k < 4; ++k) {
      // With x 0.25 and width 0.5 the edges land at -0.5 and 0.5.
      out_xy[k][0] = (2 * x - 1) + 2 * width * static_cast<float>(k & 1);
      out_xy[k][1] = -((2 * y - 1) + 2 * height * static_cast<float>(k >> 1));
    }
    SetIdentityMatrix(wvp);
    return;
  }
  const float w = static_cast<float>(screen_w), h = static_cast<float>(screen_h);
  for (int k = 0; k < 4; ++k) {
    // Half the extent comes out as width * w: 0.5 on a 960-pixel screen gives -480 and 480, which
    // the 1 / w scale turns into -0.5 and 0.5.
    out_xy[k][0] = (static_cast<float>(k & 1) - 0.5f) * 2 * width * w;
    out_xy[k][1] = -((static_cast<float>(k >> 1) - 0.5f) * 2 * height * h);
  }
  Matrix44 rotation, scaling, translation, rs;
  MakeRotationZMatrix(&rotation, angle);
  const Float4 scale = {1 / w, 1 / h, 1, 1};
  MakeScalingMatrix(&scaling, &scale);
  // This is the rectangle's centre in clip space, the point it turns about.
  SetTranslationMatrix(&translation, (2 * x - 1) + width, -((2 * y - 1) + height), 0);
  // Vectors multiply from the left, so rotation applies first, then scaling, then translation.
  // Scaling before rotating would skew the rectangle.
  MultiplyMatrices(&rs, &rotation, &scaling);
  MultiplyMatrices(wvp, &rs, &translation);
}

// Entries are null until this runs. It also sets the current sprite kind back to 0.
void LoadSpriteShaderBank() {
  for (int k = 0; k < kSpriteKindCount; ++k) {
    g_sprite.plain[k] = FindShaderVariant(kSpriteShaderIds[k][0], kSpriteElements, 3, 1);
    g_sprite.transformed[k] = FindShaderVariant(kSpriteShaderIds[k][1], kSpriteElements, 3, 1);
  }
  SetSpriteKind(0);
}

// Draws a rectangle without texture coordinates, 28 bytes a vertex, yet takes its variant from the
// same table by the current sprite kind. The null test comes before the lock, so a null rect takes
// no buffer space.
void DrawSprite(const SpriteRect* rect, float angle) {
  DynamicVertexLock lock;
  if (rect == nullptr || !LockDynamicVertices(4 * sizeof(ColouredVertex), &lock)) return;
  float xy[4][2];
  Matrix44 wvp;
  SpriteCorners(rect->x, rect->y, rect->width, rect->height, angle, GetScreenWidth(), GetScreenHeight(), xy,
                &wvp);
  auto* out = static_cast<ColouredVertex*>(lock.data);
  for (int k = 0; k < 4; ++k) out[k] = {xy[k][0], xy[k][1], rect->depth, rect->r, rect->g, rect->b, rect->a};
  ShaderVariantEntry* entry = SpriteEntry(GetSpriteKind(), angle != 0.0f);
  SetShaderPass(0);
  ApplyShaderVariant(entry, kColouredDeclaration);
  if (entry != nullptr) {
    SendCommon(&wvp);
    SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, kColourPair);
    SendAlphaRef();
  }
  lock.buffer->Unlock();
  DrawFourAt(lock, sizeof(ColouredVertex));
}

void DrawSpriteEx(const SpriteParams* params, float angle) { DrawSpriteExImpl(params, angle, true); }

void DrawSpriteExNoCorner(const SpriteParams* params, float angle) { DrawSpriteExImpl(params, angle, false); }

void DrawScreenVertices(const Vertex2D* vertices, int count, bool as_quads) {
  if (vertices == nullptr || count <= 0) return;
  // With as_quads set but a count that is no multiple of 4, the vertices are drawn as one strip,
  // unlike DrawPrimitives, which falls back to a list.
  const bool quads = as_quads && count % 4 == 0;
  // The shared index buffers hold 5461 quads and 32768 sequential indices:
  // a longer list is refused rather than read past their end.
  if (quads ? count / 4 > static_cast<int>(kQuadCount) : count > static_cast<int>(kSequentialIndexCount)) {
    CountRefusedDraw();
    return;
  }
  DynamicVertexLock lock;
  if (!LockDynamicVertices(static_cast<uint32_t>(count) * sizeof(SpriteVertex), &lock)) return;
  auto* out = static_cast<SpriteVertex*>(lock.data);
  for (int i = 0; i < count; ++i) {
    const Vertex2D& in = vertices[i];
    SpriteVertex& v = out[i];
    // Maps fractions with y down to clip space with y up: (0.25, 0.25) becomes (-0.5, 0.5).
    v.x = 2 * in.x - 1;
    v.y = -(2 * in.y - 1);
    v.z = in.z;
    v.u = FloatToHalf(in.u);
    v.v = FloatToHalf(in.v);
    v.r = in.r;
    v.g = in.g;
    v.b = in.b;
    v.a = in.a;
  }
  ShaderVariantEntry* entry = SpriteEntry(GetSpriteKind(), false);
  SetShaderPass(0);
  ApplyShaderVariant(entry, kScreenDeclaration);
  if (entry != nullptr) {
    // The positions are already in clip space and the plain variant is in use, so no matrix is
    // sent.
    SendCommon(nullptr);
    SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, kColourPair);
    SendFog();
    SendAlphaRef();
  }
  lock.buffer->Unlock();
  GetDevice()->SetStreamSource(0, lock.buffer, lock.offset, sizeof(SpriteVertex));
  if (quads) {
    DrawBufferPrimitives(kListKind, GetQuadIndexBuffer(), count + count / 2, nullptr, 0, 0);
  } else {
    DrawBufferPrimitives(kStripKind, GetSequentialIndexBuffer(), count, nullptr, 0, 0);
  }
}
