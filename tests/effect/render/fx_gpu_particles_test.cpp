// Device-simulated particle sets on the null device: what creation fills
// on the processor (vertices, alpha ramp, cell table, shape maps), the
// capabilities it needs, the shared generator, and the states the draw
// saves and restores.
#include "effect/render/fx_gpu_particles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "effect/particle/fx_mesh.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"
#include "platform/gfx/null_device.h"
#include "support/effect_data_writer.h"
#include "support/fx_renderer_rig.h"

namespace {

using namespace qv::gfx;
using qv::test::EffectRecordPlan;

// A relocated effect whose root holds one type-5 record.
class GpuRecord {
 public:
  // The plan is taken by value because its type is overwritten here and it is then moved into the
  // tree. A caller can therefore build a second record from the same plan.
  explicit GpuRecord(EffectRecordPlan r) {
    qv::test::EffectDataPlan plan;
    plan.root.name = "root";
    r.type = kFxNodeMesh;
    plan.root.children.push_back(std::move(r));
    data_ = qv::test::BuildEffectData(plan);
    // The block is relocated in place and the request's record is looked up inside it, so data_
    // has to live as long as the request is used. A failed relocation leaves the record unset, and
    // ok_ tells Make() not to go on.
    ok_ = FxRelocateData(data_.data(), data_.size());
    EXPECT_TRUE(ok_);
    if (ok_) request_.record = FxNodeChild(FxDataRoot(data_.data()), 0);
  }
  FxMeshRequest* request() { return &request_; }
  bool ok() const { return ok_; }

 private:
  std::vector<uint8_t> data_;
  FxMeshRequest request_;
  bool ok_ = false;
};

// Every record in these tests starts from a bare particle count and adds its own words, floats,
// bytes or tracks.
EffectRecordPlan Counted(uint32_t count) {
  EffectRecordPlan r;
  r.words.push_back({kFxGpuCount, count});
  return r;
}

// Returns the top level as tightly packed floats, row after row. The checks inside are EXPECT
// because a function that returns a value cannot use ASSERT.
std::vector<float> TexelFloats(Texture* t) {
  SurfaceDesc d;
  EXPECT_EQ(t->GetLevelDesc(0, &d), GfxResult::kOk);
  void* bits = nullptr;
  uint32_t pitch = 0;
  EXPECT_EQ(t->LockRect(0, &bits, &pitch, kLockReadOnly), GfxResult::kOk);
  // Anything but the one-channel format is read as four 32-bit floats per texel, so the half-float
  // targets must not be passed in.
  const uint32_t per = d.format == PixelFormat::kR32F ? 1 : 4;
  std::vector<float> out(size_t{d.width} * d.height * per);
  for (uint32_t y = 0; y < d.height; ++y) {
    // Rows are copied one by one because the pitch may be larger than the bytes of a row; the
    // padding is dropped.
    std::memcpy(&out[size_t{y} * d.width * per], static_cast<uint8_t*>(bits) + size_t{pitch} * y,
                d.width * per * sizeof(float));
  }
  t->UnlockRect(0);
  return out;
}

class FxGpuParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the generated contents the same on every run.
    FxGpuSetNoiseSeed(1);
    rig_.Start(&device_);
  }
  void TearDown() override {
    // The sets are released here, while the rig and the device still exist; both members are
    // destroyed only after TearDown.
    FxGpuParticlesReleaseAll();
    EXPECT_EQ(FxGpuParticlesLive(), 0u);
  }
  // Gives null when the record or the creation failed, so callers assert on the result before
  // using it. The request stores the set as a const void pointer, hence the two casts.
  FxGpuParticles* Make(GpuRecord* g) {
    if (!g->ok() || !FxGpuParticlesCreate(rig_.renderer(), g->request())) return nullptr;
    return static_cast<FxGpuParticles*>(const_cast<void*>(g->request()->handle));
  }

  // Declared before the rig, which is started with its address, so that it is destroyed after the
  // rig.
  NullDevice device_{PresentParameters{}};
  qv::test::FxRendererRig rig_;
};

// The cells a record's rules give: count, and some rectangles by index.
TEST_F(FxGpuParticlesTest, CreationSizesTheMapsAndFillsTheCells) {
  struct Cell {
    uint32_t index;
    float u, v, w, h;
  };
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t size;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<std::vector<float>> entries;  // repeat, u, v, width, height
    uint32_t cells;
    std::vector<Cell> some;
  };
  // The expected size is the side of the smallest square map that holds the count: 10 needs 4, 17
  // needs 5, 16 just fits 4. Splits 1 to 5 give grids of 2x1, 4x1, 2x2, 4x4 and 8x8, numbered
  // along rows, so cell 9 of the 8x8 grid is column 1, row 1. In the explicit list the repeats
  // fill cells 0 to 2, and cell 3 falls back to the full rectangle.
  const Case cases[] = {
      {"ten particles, no split", 10, 4, {}, {}, 1, {{0, 0, 0, 1, 1}}},
      {"split 1", 1, 1, {{kFxGpuCellSplit, 1}}, {}, 2, {{0, 0, 0, 0.5f, 1}, {1, 0.5f, 0, 0.5f, 1}}},
      {"split 2", 17, 5, {{kFxGpuCellSplit, 2}}, {}, 4, {{3, 0.75f, 0, 0.25f, 1}}},
      {"split 3", 4, 2, {{kFxGpuCellSplit, 3}}, {}, 4, {{1, 0.5f, 0, 0.5f, 0.5f}, {2, 0, 0.5f, 0.5f, 0.5f}}},
      {"split 4",
       16,
       4,
       {{kFxGpuCellSplit, 4}},
       {},
       16,
       {{5, 0.25f, 0.25f, 0.25f, 0.25f}, {15, 0.75f, 0.75f, 0.25f, 0.25f}}},
      {"split 5", 2, 2, {{kFxGpuCellSplit, 5}}, {}, 64, {{9, 0.125f, 0.125f, 0.125f, 0.125f}}},
      {"an explicit list in order, its total past the entries",
       3,
       2,
       {{kFxGpuCellList, 1}, {kFxGpuCellTotal, 5}},
       {{2, 0.1f, 0.2f, 0.3f, 0.4f}, {1, 0.5f, 0.6f, 0.7f, 0.8f}},
       5,
       {{0, 0.1f, 0.2f, 0.3f, 0.4f},
        {1, 0.1f, 0.2f, 0.3f, 0.4f},
        {2, 0.5f, 0.6f, 0.7f, 0.8f},
        {3, 0, 0, 1, 1}}},
      {"an empty explicit list", 3, 2, {{kFxGpuCellList, 1}, {kFxGpuCellTotal, 5}}, {}, 1, {{0, 0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Counted(c.count);
    for (const auto& w : c.words) r.words.push_back(w);
    // The empty explicit list writes neither a blob nor an entry count, and the set then gets a
    // single full cell.
    if (!c.entries.empty()) {
      std::vector<uint8_t> bytes;
      for (const std::vector<float>& e : c.entries) {
        // The table keeps the repeat as a float next to the rectangle, but the data holds an
        // integer there, so it is converted before its bytes are copied. One entry is 4 + 4 x 4 =
        // 20 bytes.
        const auto repeat = static_cast<uint32_t>(e[0]);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&repeat);
        bytes.insert(bytes.end(), at, at + 4);
        for (int i = 1; i < 5; ++i) {
          at = reinterpret_cast<const uint8_t*>(&e[static_cast<size_t>(i)]);
          bytes.insert(bytes.end(), at, at + 4);
        }
      }
      r.blobs.push_back({kFxGpuCellSlot, bytes});
      // The entry count is a single byte, so a case can hold at most 255 entries.
      r.bytes.push_back({kFxGpuCellEntries, static_cast<uint8_t>(c.entries.size())});
    }
    GpuRecord g(r);
    FxGpuParticles* p = Make(&g);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, c.size);
    EXPECT_EQ(p->count, c.count);
    SurfaceDesc d;
    ASSERT_EQ(p->targets[0].texture->GetLevelDesc(0, &d), GfxResult::kOk);
    EXPECT_EQ(d.width, c.size);
    EXPECT_EQ(d.format, PixelFormat::kA16B16G16R16F);
    // There is one vertex per particle, not per texel: 17 particles use a map of 25 texels but
    // only 17 vertices.
    EXPECT_EQ(p->vertices->GetSize(), c.count * kFxGpuVertexBytes);
    ASSERT_EQ(p->cell_count, c.cells);
    const std::vector<float> cells = TexelFloats(p->cells);
    for (const Cell& cell : c.some) {
      SCOPED_TRACE(cell.index);
      // A cell takes one four-float texel: u, v, width, height.
      const float* at = &cells[size_t{cell.index} * 4];
      EXPECT_FLOAT_EQ(at[0], cell.u);
      EXPECT_FLOAT_EQ(at[1], cell.v);
      EXPECT_FLOAT_EQ(at[2], cell.w);
      EXPECT_FLOAT_EQ(at[3], cell.h);
    }
    FxGpuParticlesRelease(g.request());
    // Release also clears the handle, so the request does not keep a pointer to a set that is
    // gone.
    EXPECT_EQ(g.request()->handle, nullptr);
  }
}

TEST_F(FxGpuParticlesTest, VerticesSitOnTheirTexelsInRowsOfD) {
  GpuRecord g(Counted(10));
  FxGpuParticles* p = Make(&g);
  ASSERT_NE(p, nullptr);
  void* at = nullptr;
  ASSERT_EQ(p->vertices->Lock(0, 0, &at, kLockReadOnly), GfxResult::kOk);
  // A vertex is nine floats long, so particle n starts at float 9n with its map coordinates. The
  // added half texel puts them on the texel's centre.
  const auto* v = static_cast<const float*>(at);
  // Particle 5: column 1, row 1 of 4.
  EXPECT_FLOAT_EQ(v[5 * 9 + 0], 1.5f / 4.0f);
  EXPECT_FLOAT_EQ(v[5 * 9 + 1], 1.5f / 4.0f);
  // Particle 9 is 2 x 4 + 1, so column 1, row 2.
  EXPECT_FLOAT_EQ(v[9 * 9 + 0], 1.5f / 4.0f);
  EXPECT_FLOAT_EQ(v[9 * 9 + 1], 2.5f / 4.0f);
  p->vertices->Unlock();
}

TEST_F(FxGpuParticlesTest, TheRampFollowsTheCurveOrTheConstantAlpha) {
  EffectRecordPlan constant = Counted(4);
  constant.floats.push_back({kFxGpuAlpha, 0.75f});
  GpuRecord a(constant);
  FxGpuParticles* p = Make(&a);
  ASSERT_NE(p, nullptr);
  for (float v : TexelFloats(p->ramp)) ASSERT_FLOAT_EQ(v, 0.75f);

  EffectRecordPlan curved = Counted(4);
  // The constant alpha stays at 0.75 beside the curve, so a ramp that ignored the curve would be
  // noticed.
  curved.floats.push_back({kFxGpuAlpha, 0.75f});
  curved.words.push_back({kFxGpuAlphaCurveOn, 1});
  qv::test::EffectKey k0, k1;
  k0.value = 1.0f;
  k1.value = 0.0f;
  k1.time = 1.0f;
  curved.tracks.push_back({kFxGpuAlphaCurve, {k0, k1}});
  GpuRecord b(curved);
  p = Make(&b);
  ASSERT_NE(p, nullptr);
  const std::vector<float> ramp = TexelFloats(p->ramp);
  ASSERT_EQ(ramp.size(), 256u);
  EXPECT_FLOAT_EQ(ramp[0], 1.0f);
  // Sample i is taken at time i / 256 on a line from 1 to 0. Sample 128 gives 0.5, and the last
  // one gives 1 - 255/256 = 1/256, just short of the end key.
  EXPECT_NEAR(ramp[128], 0.5f, 1e-6);
  EXPECT_NEAR(ramp[255], 1.0f / 256.0f, 1e-6);
}

TEST_F(FxGpuParticlesTest, ShapeMapsGivePositionsAndDirections) {
  // No shape: every texel at the origin, going (1, 1, 1).
  GpuRecord none(Counted(4));
  FxGpuParticles* p = Make(&none);
  ASSERT_NE(p, nullptr);
  for (float v : TexelFloats(p->shape_position)) ASSERT_EQ(v, 0.0f);
  const std::vector<float> ones = TexelFloats(p->shape_direction);
  // Every fourth float is the texel's unused-looking last component and stays 0, while x, y and z
  // are 1.
  for (size_t i = 0; i < ones.size(); ++i) ASSERT_EQ(ones[i], i % 4 == 3 ? 0.0f : 1.0f);

  // A box with directions: the signed axis of the largest coordinate.
  EffectRecordPlan r = Counted(64);
  r.words.push_back({kFxGpuShape, 1});
  // The extents 3, 2 and 1 lie four bytes apart and reach to both sides of the origin, so x runs
  // from -3 to 3.
  r.floats.push_back({kFxGpuShapeExtent, 3.0f});
  r.floats.push_back({kFxGpuShapeExtent + 4, 2.0f});
  r.floats.push_back({kFxGpuShapeExtent + 8, 1.0f});
  r.bytes.push_back({kFxGpuShapeDirection, 1});
  GpuRecord box(r);
  p = Make(&box);
  ASSERT_NE(p, nullptr);
  const std::vector<float> at = TexelFloats(p->shape_position);
  const std::vector<float> to = TexelFloats(p->shape_direction);
  // 64 particles make an 8x8 map, so the loop covers every texel.
  for (size_t i = 0; i < 64; ++i) {
    const float* q = &at[4 * i];
    const float* d = &to[4 * i];
    ASSERT_LE(std::fabs(q[0]), 3.0f);
    const float a[3] = {std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])};
    // Ties go to the earlier axis. A position of (-2.5, 1, 0.5) picks axis 0 and must have the
    // direction (-1, 0, 0).
    const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(d[k], k == axis ? (q[axis] > 0.0f ? 1.0f : -1.0f) : 0.0f) << i;
    }
  }
  // The same box without the direction byte: (1, 1, 1).
  r.bytes.clear();
  GpuRecord plain(r);
  p = Make(&plain);
  ASSERT_NE(p, nullptr);
  const std::vector<float> plain_to = TexelFloats(p->shape_direction);
  for (size_t i = 0; i < plain_to.size(); ++i) ASSERT_EQ(plain_to[i], i % 4 == 3 ? 0.0f : 1.0f);
}

TEST_F(FxGpuParticlesTest, RefusedCreationsKeepNothing) {
  GpuRecord zero(Counted(0));
  EXPECT_FALSE(FxGpuParticlesCreate(rig_.renderer(), zero.request()));
  // 8193 x 8193 maps exceed the device's largest texture.
  GpuRecord wide(Counted(8192u * 8192u + 1u));
  EXPECT_FALSE(FxGpuParticlesCreate(rig_.renderer(), wide.request()));
  // On a device with huge textures, 120 million particles fit the maps but
  // not a vertex buffer of 32-bit size.
  FxGpuParticlesReleaseAll();
  device_.SetDeviceCaps(DeviceCaps{256.0f, 4, 8, 4, 1u << 20, 1u << 20});
  // The map side is only 10955, but at nine floats, or 36 bytes, per vertex the buffer would need
  // 4,320,000,000 bytes, more than 32 bits can count.
  GpuRecord huge(Counted(120000000u));
  const int buffers = device_.LiveVertexBuffers();
  EXPECT_FALSE(FxGpuParticlesCreate(rig_.renderer(), huge.request()));
  EXPECT_EQ(device_.LiveVertexBuffers(), buffers);
  // A target the device refuses, after the vertex buffer was made.
  GpuRecord fine(Counted(9));
  // The device's call count keeps running through the test, so the point of failure is set
  // relative to the calls already made.
  const uint64_t textures = device_.CallCount(DeviceOp::kCreateTexture);
  device_.FailCreationsFrom(DeviceOp::kCreateTexture, textures + 3);
  EXPECT_FALSE(FxGpuParticlesCreate(rig_.renderer(), fine.request()));
  EXPECT_EQ(fine.request()->handle, nullptr);
  // No set is alive at this point, so any remaining buffer would be one the failed creation had
  // left behind.
  EXPECT_EQ(device_.LiveVertexBuffers(), 0);
  EXPECT_EQ(FxGpuParticlesLive(), 0u);
  // Zero switches the failure off again. The same request must then succeed, which shows that a
  // refused creation leaves it usable.
  device_.FailCreationsFrom(DeviceOp::kCreateTexture, 0);
  EXPECT_TRUE(FxGpuParticlesCreate(rig_.renderer(), fine.request()));
}

TEST_F(FxGpuParticlesTest, TooFewTargetsOrTextureUnitsMakeNothing) {
  struct Case {
    const char* what;
    uint32_t targets, pixel_units, vertex_units;
  };
  // Four of each are needed; every case lowers just one of the three to three, so each limit is
  // tested by itself.
  const Case cases[] = {{"three render targets", 3, 8, 4},
                        {"three pixel texture units", 4, 3, 4},
                        {"three vertex texture units", 4, 8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxGpuParticlesReleaseAll();
    DeviceCaps caps{256.0f, c.targets, c.pixel_units, c.vertex_units, 8192, 8192};
    device_.SetDeviceCaps(caps);
    const uint64_t textures = device_.CallCount(DeviceOp::kCreateTexture);
    GpuRecord g(Counted(4));
    EXPECT_FALSE(FxGpuParticlesCreate(rig_.renderer(), g.request()));
    EXPECT_EQ(FxGpuSharedState()->created, 0);
    // The refusal has to come before the first texture is requested, so the call count may not
    // move.
    EXPECT_EQ(device_.CallCount(DeviceOp::kCreateTexture), textures);
    // The node's draw finds no set and draws nothing.
    FxMeshDrawBlock block;
    block.record = g.request()->record;
    const uint64_t draws = device_.CallCount(DeviceOp::kDrawPrimitive);
    FxGpuParticlesDraw(rig_.renderer(), &block, Matrix44{}, Matrix44{});
    EXPECT_EQ(device_.CallCount(DeviceOp::kDrawPrimitive), draws);
    EXPECT_EQ(FxGpuParticlesCount(&block), 0u);
  }
}

// The generator by hand: words f(v), f(x) + 1, f(y) + 2, f(z) + 3 with
// f(v) = (v ^ (v >> 30)) x 356714787; each draw the xorshift128 step and r
// from the word's top 23 bits.
TEST_F(FxGpuParticlesTest, NoiseFollowsTheSeededGenerator) {
  for (uint32_t seed : {1u, 0xDEADBEEFu}) {
    SCOPED_TRACE(seed);
    // The noise map belongs to the shared state, so that state must be dropped, and the new seed
    // set, before it is created again; otherwise the second pass would read the first seed's
    // noise.
    FxGpuParticlesReleaseAll();
    FxGpuSetNoiseSeed(seed);
    ASSERT_TRUE(FxGpuSharedCreate(rig_.renderer()));
    auto f = [](uint32_t v) { return (v ^ (v >> 30)) * 356714787u; };
    uint32_t x = f(seed);
    uint32_t y = f(x) + 1u;
    uint32_t z = f(y) + 2u;
    uint32_t w = f(z) + 3u;
    const std::vector<float> noise = TexelFloats(FxGpuSharedState()->noise);
    ASSERT_EQ(noise.size(), 128u * 128u);
    for (int i = 0; i < 3; ++i) {
      // The word t has to be formed from the old x before the four words shift along, and the new
      // w needs the old w, which z has just received.
      const uint32_t t = x ^ (x << 11);
      x = y;
      y = z;
      z = w;
      w = w ^ (w >> 19) ^ t ^ (t >> 8);
      // Putting 23 bits under the exponent of 1.0 gives a float in [1, 2), and subtracting 1 gives
      // r in [0, 1). For w = 0x80000000 the bits are 0x3fc00000, or 1.5, so r is 0.5 and the noise
      // value 0.
      const float r = std::bit_cast<float>((w >> 9) | 0x3f800000u) - 1.0f;
      EXPECT_FLOAT_EQ(noise[static_cast<size_t>(i)], 2.0f * r - 1.0f) << i;
    }
  }
}

// The draw's own device calls, and what it leaves: a first draw runs the
// initialisation, copies the state, updates and draws; without the update
// flag only the draw runs; the three saved states and the targets come
// back.
TEST_F(FxGpuParticlesTest, DrawsRunTheirPassesAndPutStatesBack) {
  GpuRecord g(Counted(10));
  FxGpuParticles* p = Make(&g);
  ASSERT_NE(p, nullptr);
  // The three states get known values first, so the checks after the draw can tell whether they
  // were put back.
  device_.SetRenderState(RenderState::kSeparateAlphaBlendEnable, 1);
  device_.SetRenderState(RenderState::kPointSpriteEnable, 0);
  device_.SetRenderState(RenderState::kPointScaleEnable, 0);
  const Surface* target = device_.BoundRenderTarget(0);
  FxMeshDrawBlock block;
  block.record = g.request()->record;
  block.model = p;
  block.updated = 1;
  block.elapsed = 2.0f;
  // Creation made device calls of its own; resetting here leaves only the draw's calls to count.
  device_.ResetCallCounts();
  FxGpuParticlesDraw(rig_.renderer(), &block, Matrix44{}, Matrix44{});
  EXPECT_EQ(device_.CallCount(DeviceOp::kDrawPrimitive), 3u);
  EXPECT_EQ(device_.LastDraw().type, PrimitiveType::kPointList);
  EXPECT_EQ(device_.LastDraw().primitive_count, 10u);
  ASSERT_EQ(device_.Copies().size(), 2u);
  EXPECT_EQ(device_.Copies()[0].source, p->targets[0].surface);
  EXPECT_EQ(device_.Copies()[0].dest, p->targets[4].surface);
  EXPECT_EQ(device_.Copies()[1].filter, kFilterPoint);
  // The first draw gives up the shape map once the starting state exists, so a later restart has
  // to rely on the copy in targets[4].
  EXPECT_EQ(p->shape_position, nullptr);
  // The update reads pair 0 and writes pair 1, which then becomes the current one.
  EXPECT_EQ(p->current, 1u);
  // The draw uses up the elapsed time and the update flag, so the next draw does not advance the
  // particles again.
  EXPECT_EQ(block.elapsed, 0.0f);
  EXPECT_EQ(block.updated, 0);
  EXPECT_EQ(device_.GetRenderStateValue(RenderState::kSeparateAlphaBlendEnable), 1u);
  EXPECT_EQ(device_.GetRenderStateValue(RenderState::kPointSpriteEnable), 0u);
  EXPECT_EQ(device_.GetRenderStateValue(RenderState::kPointScaleEnable), 0u);
  EXPECT_EQ(device_.BoundRenderTarget(0), target);
  EXPECT_EQ(device_.BoundRenderTarget(1), nullptr);

  device_.ResetCallCounts();
  FxGpuParticlesDraw(rig_.renderer(), &block, Matrix44{}, Matrix44{});
  EXPECT_EQ(device_.CallCount(DeviceOp::kDrawPrimitive), 1u);
  EXPECT_EQ(p->current, 1u);

  // A restart copies the initial state back and updates from pair 0.
  block.first_draw = 1;
  block.updated = 1;
  FxGpuParticlesDraw(rig_.renderer(), &block, Matrix44{}, Matrix44{});
  // The count was reset before the previous draw: that one made 1 call, and the restart adds an
  // update and a draw without a new initialisation.
  EXPECT_EQ(device_.CallCount(DeviceOp::kDrawPrimitive), 3u);
  // The list of copies is not cleared by resetting the call counts, so the restart's two copies
  // follow the first two.
  ASSERT_EQ(device_.Copies().size(), 4u);
  EXPECT_EQ(device_.Copies()[2].source, p->targets[4].surface);
  EXPECT_EQ(device_.Copies()[2].dest, p->targets[0].surface);
  // An update that carried on from pair 1 would have ended at 0; ending at 1 shows that it began
  // again from pair 0.
  EXPECT_EQ(p->current, 1u);
  EXPECT_EQ(FxGpuParticlesCount(&block), 10u);
}

}  // namespace
