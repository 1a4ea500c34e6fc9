// The interface layers on the null device: the sprite tables of both 2D
// layers (pixels and texels to fractions, indices outside the tables, the
// texel factors), the file layer's load through the file-name database and
// the loader into its own buffer and the textures made from it, the free
// quad's corners and colours, and the 3D layer's rows, camera, projection
// and memory.
#include "ui/widgets/ui_layers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "cast/cast_rig.h"
#include "graphics/camera.h"
#include "graphics/device/texture_record.h"
#include "graphics/model/mat_anim.h"
#include "support/fnm_writer.h"
#include "support/image_files.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "ui/common_camera.h"
#include "ui/common_ui.h"

namespace {

// ------------------------------------------------------------ sprite tables

// The two 2D layers behind one set of calls.
struct TexLayer {
  // The table size under one name for both wrappers, so the typed tests can aim at the last valid
  // index and the first one past it without knowing which layer they run on.
  static constexpr int kCount = CGame2DUi_Tex::kRectCount;
  CGame2DUi_Tex layer;
  void SetRect(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1) {
    layer.SetRect(i, x0, y0, x1, y1, tx0, ty0, tx1, ty1);
  }
  // Hands out a reference to the layer's own table, not a snapshot. A test may take it once and
  // see what later setter calls write.
  const UiSpriteTable<kCount>& Table() const { return layer.GetTable(); }
};

// Only the rectangle setter is named differently in the two layers, so that is the one call
// wrapped. SetTextureSize and SetSpriteColour share their names and are called straight on the
// layer member.
struct CatLayer {
  static constexpr int kCount = CGame2DUi_Cat::kSpriteCount;
  CGame2DUi_Cat layer;
  void SetRect(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1) {
    layer.SetSprite(i, x0, y0, x1, y1, tx0, ty0, tx1, ty1);
  }
  const UiSpriteTable<kCount>& Table() const { return layer.GetTable(); }
};

// The bytes of an object, to see that a call changed nothing in it, nor
// wrote past its table into the members behind.
template <class T>
std::vector<uint8_t> BytesOf(const T& object) {
  // The copy is shallow: what the object's pointers lead to is not included. Comparing two copies
  // works because both are taken from the same object, so padding bytes are the same unless a call
  // writes over them.
  const auto* p = reinterpret_cast<const uint8_t*>(&object);
  return std::vector<uint8_t>(p, p + sizeof object);
}

// Runs each test once per wrapper, with a new layer_ for each. T must offer kCount, SetRect, Table
// and a member named layer.
template <class Layer>
class SpriteTableTest : public ::testing::Test {
 protected:
  Layer layer_;
};

using Layers = ::testing::Types<TexLayer, CatLayer>;
TYPED_TEST_SUITE(SpriteTableTest, Layers);

// The order of want is x, y, depth, width, height, then both u values, both v values and r, g, b,
// a. Width and height are extents, not the far corner. A list left empty means thirteen zeros. A
// null sprite ends only this helper, and the calling test goes on.
void ExpectSprite(const SpriteParams* s, const std::array<float, 13>& want) {
  ASSERT_NE(s, nullptr);
  const float got[13] = {s->x,     s->y,        s->depth, s->width, s->height, s->u_left, s->u_right,
                         s->v_top, s->v_bottom, s->r,     s->g,     s->b,      s->a};
  const char* names[13] = {"x", "y", "z", "width", "height", "u0", "u1", "v0", "v1", "r", "g", "b", "a"};
  for (int k = 0; k < 13; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << names[k];
}

TYPED_TEST(SpriteTableTest, RectanglesTurnPixelsAndTexelsIntoFractions) {
  const struct {
    const char* what;
    bool set_size;
    int width, height;
    std::array<float, 13> want;
  } cases[] = {
      {"256 x 128 texture",
       true,
       256,
       128,
       {0.1f, 0.1f, 1, 0.4f, 0.5f, 0.25f, 0.5f, 0.25f, 0.75f, 1, 1, 1, 1}},
      // Before SetTextureSize there are no texel factors.
      {"no texture size yet", false, 0, 0, {0.1f, 0.1f, 1, 0.4f, 0.5f, 0, 0, 0, 0, 1, 1, 1, 1}},
      // A size of 0 gives a factor of 0, not an infinity.
      {"width 0", true, 0, 128, {0.1f, 0.1f, 1, 0.4f, 0.5f, 0, 0, 0.25f, 0.75f, 1, 1, 1, 1}},
      {"height 0", true, 256, 0, {0.1f, 0.1f, 1, 0.4f, 0.5f, 0.25f, 0.5f, 0, 0, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new layer for each case, because texel factors left by an earlier one would hide the case
    // that sets no size at all.
    TypeParam fresh;
    // Bound before any setter runs; the checks further down read the same live table through it.
    const auto& t = fresh.Table();
    // Constructed cleared: no factors at all.
    EXPECT_EQ(t.screen_x, 0.0f);
    EXPECT_EQ(t.texel_u, 0.0f);
    if (c.set_size) fresh.layer.SetTextureSize(c.width, c.height);
    // Checked before the rectangle is set, so a division by a zero size shows up here by itself
    // and not only as a wrong u or v.
    EXPECT_TRUE(std::isfinite(t.texel_u) && std::isfinite(t.texel_v));
    // The highest valid index, so a bound that is one too strict fails here. The next test covers
    // the first index beyond it.
    const int last = TypeParam::kCount - 1;
    fresh.SetRect(last, 96.0f, 54.4f, 480.0f, 326.4f, 64, 32, 128, 96);
    ExpectSprite(t.Get(last), c.want);
    // Every rectangle setter writes the screen factors.
    EXPECT_FLOAT_EQ(t.screen_x, 1.0f / 960.0f);
    EXPECT_FLOAT_EQ(t.screen_y, 1.0f / 544.0f);
  }
}

TYPED_TEST(SpriteTableTest, IndicesOutsideTheTableChangeNothing) {
  this->layer_.layer.SetTextureSize(64, 64);
  // Puts real values in the table first, so that the comparison is made against a layer in use and
  // not one that is all zeros.
  this->layer_.SetRect(0, 0, 0, 96, 54.4f, 0, 0, 64, 64);
  const std::vector<uint8_t> before = BytesOf(this->layer_.layer);
  // The first index past the end, its neighbour, the one before the start, and both ends of int. A
  // check of one bound only would let some of these through.
  const int outside[] = {TypeParam::kCount, TypeParam::kCount + 1, -1, INT_MIN, INT_MAX};
  for (int i : outside) {
    SCOPED_TRACE(i);
    this->layer_.SetRect(i, 10, 10, 20, 20, 1, 1, 2, 2);
    this->layer_.layer.SetSpriteColour(i, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(BytesOf(this->layer_.layer) == before) << "the layer changed";
    EXPECT_EQ(this->layer_.Table().Get(i), nullptr);
  }
}

// SetSpriteScreenRect replaces position and extent alone. The texels set before stay at 10 / 100 =
// 0.1 to 60 / 100 = 0.6 across and 5 / 50 = 0.1 to 30 / 50 = 0.6 down, and the colour stays too,
// while the new rectangle gives 480 / 960 and 272 / 544, both 0.5.
TEST(Game2DUiCatTest, ScreenRectAndColourKeepTheRestAndInitClearsTheTable) {
  CGame2DUi_Cat layer;
  layer.SetTextureSize(100, 50);
  layer.SetSprite(4, 0, 0, 96, 54.4f, 10, 5, 60, 30);
  layer.SetSpriteColour(4, 0.25f, 0.5f, 0.75f, 0.125f);
  layer.SetSpriteScreenRect(4, 480, 272, 960, 544);
  ExpectSprite(layer.GetTable().Get(4),
               {0.5f, 0.5f, 1, 0.5f, 0.5f, 0.1f, 0.6f, 0.1f, 0.6f, 0.25f, 0.5f, 0.75f, 0.125f});
  // Taken after the valid change, so the two calls below are judged alone.
  const std::vector<uint8_t> before = BytesOf(layer);
  layer.SetSpriteScreenRect(20, 0, 0, 1, 1);
  layer.SetSpriteScreenRect(-1, 0, 0, 1, 1);
  EXPECT_TRUE(BytesOf(layer) == before) << "the layer changed";

  CTexture texture;
  layer.SetTexture(&texture);
  layer.Init();
  const auto& t = layer.GetTable();
  EXPECT_EQ(t.texture_width, 0);
  EXPECT_EQ(t.texel_u, 0.0f);
  EXPECT_EQ(t.screen_x, 0.0f);
  // An empty list expects zero everywhere, depth and colour included: Init does not leave sprites
  // white or at depth 1.
  ExpectSprite(t.Get(4), {});
  // The texture object is the owner's and stays.
  EXPECT_EQ(layer.GetTexture(), &texture);
  // A cleared table works again as soon as a sprite is set.
  layer.SetSpriteScreenRect(4, 0, 0, 96, 54.4f);
  EXPECT_FLOAT_EQ(t.screen_x, 1.0f / 960.0f);
  EXPECT_NEAR(t.Get(4)->width, 0.1f, 1e-6);
}

// --------------------------------------------------------- the file layer

constexpr const char* kTable = "UI";
// The capacity handed to Init, in bytes. The picture and the 300 junk bytes have to fit in it, and
// big.bin is sized from it so as not to.
constexpr int kBuffer = 0x1000;

// A 4 x 2 image in a texture pack.
std::vector<uint8_t> PictureFile() {
  std::vector<uint8_t> rgba(4 * 2 * 4, 200);
  return qv::test::MakeTexturePack({qv::test::MakePng(4, 2, rgba)});
}

// Gives the layer a complete loading path: a settings file names the data folder, a database built
// in memory maps table, group and key to a file name, and the queue rig runs the requests. The
// order in SetUp matters, since the lookups need the settings and the parsed database.
class Game2DUiTexTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    data_ = folder_ / "data";
    mkdir(data_.c_str(), 0755);
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    // The path read here is what turns a bare name such as bg00.bin from the database into the
    // full path that the load request carries.
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    // Held in an optional so that its lifetime can be set by hand: it starts after the database is
    // initialised and ends before the database is torn down.
    rig_.emplace();
    // Three files under (UI, SETUP_UI, <key>): a picture, bytes that are
    // no image, and a picture larger than the layer's buffer.
    ASSERT_TRUE(qv::test::WriteBytes(data_ + "/bg00.bin", PictureFile()));
    ASSERT_TRUE(qv::test::WriteBytes(data_ + "/junk.bin", std::vector<uint8_t>(300, 0x5A)));
    std::vector<uint8_t> big = PictureFile();
    // Padding a valid picture to 4096 + 16 = 4112 bytes keeps its contents good, so the size is
    // the only reason left for the load to fail.
    big.resize(kBuffer + 16, 0);
    ASSERT_TRUE(qv::test::WriteBytes(data_ + "/big.bin", big));
    qv::test::FnmPlan plan;
    plan.tables = {qv::test::FnmTable{kTable,
                                      {
                                          {"SETUP_UI", "bg00", "", "bg00", "bg00.bin", 0, {}},
                                          {"SETUP_UI", "junk", "", "junk", "junk.bin", 0, {}},
                                          {"SETUP_UI", "big", "", "big", "big.bin", 0, {}},
                                      }}};
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    // The baseline is taken after all other setup, so any later difference in the block count
    // comes from the layer under test.
    used_blocks_ = GetHeapState().usedCount;
  }
  void TearDown() override {
    // The layer goes first, while the queue and the database still exist. Most tests have released
    // it already, so a second Release has to be harmless.
    layer_.Release();
    rig_.reset();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    NullRendererTest::TearDown();
  }

  // Load, let the loader finish, make the textures.
  bool LoadAndCreate(const char* key) {
    // The result says only whether a request was queued. It is true for a file that turns out too
    // large or is no image, so callers must look at GetFile and the texture count for the outcome.
    const bool queued = layer_.Load(kTable, "SETUP_UI", key, nullptr, 0);
    EXPECT_GE(qv::test::StepUntilIdle(), 0);
    // Called even when nothing was queued or nothing arrived, because doing nothing is the
    // expected behaviour in those cases.
    layer_.CreateTexture();
    return queued;
  }

  qv::test::TempFolder folder_;
  std::string data_;
  std::optional<qv::test::QueueRig> rig_;
  CGame2DUi_Tex layer_;
  uint32_t used_blocks_ = 0;
};

TEST_F(Game2DUiTexTest, TheFileLoadsIntoTheLayersBufferAndBecomesItsTexture) {
  layer_.Init(kBuffer);
  // The buffer is one block of the arena.
  EXPECT_EQ(GetHeapState().usedCount, used_blocks_ + 1);
  ASSERT_TRUE(layer_.Load(kTable, "SETUP_UI", "bg00", nullptr, 0));
  // One pool-file load into the layer's own pool.
  const LoadRequest* record = LoadQueueRecord(0);
  EXPECT_EQ(record->procedure, &LoadProcPoolFile);
  EXPECT_STREQ(static_cast<const char*>(record->arg0), (data_ + "/bg00.bin").c_str());
  EXPECT_EQ(LoadQueueRecord(1)->procedure, nullptr);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);

  const std::vector<uint8_t> file = PictureFile();
  ASSERT_NE(layer_.GetFile(), nullptr);
  // The size reported is that of the file, not the capacity of the buffer.
  ASSERT_EQ(layer_.GetFileSize(), file.size());
  EXPECT_EQ(std::memcmp(layer_.GetFile(), file.data(), file.size()), 0);

  layer_.CreateTexture();
  // This refers to a member of the layer, so it stays valid after Release and can still be asked
  // for its count below.
  CTexture& texture = layer_.GetTexture();
  ASSERT_EQ(texture.GetCount(), 1);
  EXPECT_EQ(texture.GetTexture(0)->kind, kTextureFromMemory);
  layer_.SetTextureSize(texture.GetWidth(0), texture.GetHeight(0));
  // Texels 1 to 3 of 4 across give u 0.25 to 0.75, and 1 to 2 of 2 down give v 0.5 to 1.
  layer_.SetRect(9, 0, 0, 96, 54.4f, 1, 1, 3, 2);
  ExpectSprite(layer_.GetTable().Get(9), {0, 0, 1, 0.1f, 0.1f, 0.25f, 0.75f, 0.5f, 1, 1, 1, 1, 1});

  layer_.Release();
  EXPECT_EQ(texture.GetCount(), 0);
  EXPECT_EQ(layer_.GetFile(), nullptr);
  // Release clears the sprite table along with the buffer and the texture, so sprites and texture
  // size must be set again afterwards.
  EXPECT_EQ(layer_.GetTable().texel_u, 0.0f);
  EXPECT_EQ(GetHeapState().usedCount, used_blocks_);
}

// The cases separate three outcomes that are easily confused: whether the request is queued,
// whether the bytes arrive, and what is made of them. A file that is too large is queued yet never
// arrives, and an unreadable image arrives and still yields one texture.
TEST_F(Game2DUiTexTest, CreateTextureMakesWhatTheFileAllows) {
  const struct {
    const char* key;
    bool queued;
    bool arrives;
    int textures;
    int width, height;
    uint8_t kind;
  } cases[] = {
      {"bg00", true, true, 1, 4, 2, kTextureFromMemory},
      // No image in the file: one empty 24-bit render target instead.
      {"junk", true, true, 1, CGame2DUi_Tex::kFallbackWidth, CGame2DUi_Tex::kFallbackHeight,
       kTextureRenderTarget},
      // Larger than the buffer: nothing arrives, nothing is made.
      {"big", true, false, 0, 0, 0, 0},
      // Not in the database: nothing queued, nothing made.
      {"bg01", false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    layer_.Init(kBuffer);
    EXPECT_EQ(LoadAndCreate(c.key), c.queued);
    // GetFile is the sign of arrival: it stays null when the file did not fit, although Load
    // returned true.
    EXPECT_EQ(layer_.GetFile() != nullptr, c.arrives);
    CTexture& texture = layer_.GetTexture();
    ASSERT_EQ(texture.GetCount(), c.textures);
    if (c.textures > 0) {
      EXPECT_EQ(texture.GetWidth(0), c.width);
      EXPECT_EQ(texture.GetHeight(0), c.height);
      EXPECT_EQ(texture.GetTexture(0)->kind, c.kind);
      if (c.kind == kTextureRenderTarget) {
        EXPECT_EQ(texture.GetFormatIndex(), kTextureFormatR8G8B8);
      }
    }
    layer_.Release();
    // Checked in every case, so the failing paths must give back their memory as well as the good
    // one.
    EXPECT_EQ(GetHeapState().usedCount, used_blocks_);
  }
}

// A lookup that fails must also drop what the layer knew of the file before it. If the old pointer
// or size survived, CreateTexture would build a texture from data that no longer belongs to the
// current request.
TEST_F(Game2DUiTexTest, AMissingFileAfterAnEarlierOneLeavesCreateTextureIdle) {
  const struct {
    const char* what;
    bool release_between;
  } cases[] = {{"released and initialised again", true}, {"loaded again at once", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layer_.Init(kBuffer);
    ASSERT_TRUE(LoadAndCreate("bg00"));
    ASSERT_EQ(layer_.GetTexture().GetCount(), 1);
    if (c.release_between) {
      layer_.Release();
      layer_.Init(kBuffer);
    }
    // The earlier file is gone with its buffer: nothing may be made of it.
    EXPECT_FALSE(layer_.Load(kTable, "SETUP_UI", "none", nullptr, 0));
    EXPECT_EQ(LoadQueueRecord(0)->procedure, nullptr);
    // Already null before CreateTexture runs: the failed Load itself forgets the earlier file.
    EXPECT_EQ(layer_.GetFile(), nullptr);
    EXPECT_EQ(layer_.GetFileSize(), 0u);
    // Compared with the count just before the call and not with a fixed number, because only one
    // of the two cases has passed through Release.
    const int before = layer_.GetTexture().GetCount();
    layer_.CreateTexture();
    EXPECT_EQ(layer_.GetTexture().GetCount(), before);
    layer_.Release();
  }
}

TEST_F(Game2DUiTexTest, InitAgainGivesBackTheEarlierBufferAndTextures) {
  layer_.Init(kBuffer);
  ASSERT_TRUE(LoadAndCreate("bg00"));
  layer_.Init(kBuffer);
  EXPECT_EQ(layer_.GetTexture().GetCount(), 0);
  EXPECT_EQ(layer_.GetFile(), nullptr);
  // One block above the baseline, not two: the second Init freed the first buffer before or while
  // taking its own.
  EXPECT_EQ(GetHeapState().usedCount, used_blocks_ + 1);
  // The new buffer takes a file as the first did.
  ASSERT_TRUE(LoadAndCreate("bg00"));
  EXPECT_EQ(layer_.GetTexture().GetCount(), 1);
  layer_.Release();
  EXPECT_EQ(GetHeapState().usedCount, used_blocks_);
}

// ------------------------------------------------------------------ UiQuad

class UiQuadTest : public NullRendererTest {
 protected:
  // Expected values are the stored fractions, after the screen and texel factors have been
  // applied, not the units passed to the setters.
  void ExpectVertex(int i, float x, float y, float u, float v) const {
    SCOPED_TRACE(testing::Message() << "vertex " << i);
    const Vertex2D* vertex = quad_.GetVertex(i);
    ASSERT_NE(vertex, nullptr);
    EXPECT_NEAR(vertex->x, x, 1e-6);
    EXPECT_NEAR(vertex->y, y, 1e-6);
    EXPECT_NEAR(vertex->u, u, 1e-6);
    EXPECT_NEAR(vertex->v, v, 1e-6);
  }

  UiQuad quad_;
};

// The scale in force decides what a coordinate means. After Init, (640, 180) is divided by 1280 x
// 720 and gives (0.5, 0.25); after InitScreenScale the same fractions come from (480, 136) over
// 960 x 544. Init puts the back buffer's scale in place, so InitScreenScale has to follow it.
TEST_F(UiQuadTest, InitTakesTheBackBuffersScaleAndInitScreenScaleTheLayouts) {
  quad_.Init();
  for (int i = 0; i < UiQuad::kVertexCount; ++i) {
    const Vertex2D* v = quad_.GetVertex(i);
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->u, 0.0f);
    EXPECT_EQ(v->r, 1.0f);
    EXPECT_EQ(v->a, 1.0f);
  }
  EXPECT_EQ(quad_.GetVertex(4), nullptr);
  // The null renderer's back buffer is 1280 x 720.
  quad_.SetVertex0({640, 180, 0, 0});
  ExpectVertex(0, 0.5f, 0.25f, 0, 0);
  quad_.InitScreenScale();
  quad_.SetVertex0({480, 136, 0, 0});
  ExpectVertex(0, 0.5f, 0.25f, 0, 0);
}

// Corners 1 and 2 are offsets from vertex 0, and corner 3 is an offset from vertex 2. In the
// slanted case vertex 2 lies at x 96 + 48 = 144, so vertex 3 is at 144 + 432 = 576, stored as 0.6,
// with u (16 + 0 + 48) / 64 = 1. In the parallelogram vertex 3 lands straight below vertex 1, both
// at x 288.
TEST_F(UiQuadTest, EdgesFollowVertexZeroAndTheFourthCornerFollowsVertexTwo) {
  CTexture texture;
  // Width and height differ, so swapping the u and v factors would be noticed.
  ASSERT_EQ(texture.Create(64, 32, "t", false, kTextureFormatA8R8G8B8, 1, 0), 1);
  ASSERT_EQ(texture.GetWidth(0), 64);
  const struct {
    const char* what;
    UiQuadCorner v0, d1, d2, d3;
  } cases[] = {
      {"parallelogram", {96, 54.4f, 16, 8}, {192, 0, 32, 0}, {0, 108.8f, 0, 16}, {192, 0, 32, 0}},
      {"slanted gauge", {96, 54.4f, 16, 8}, {384, 0, 32, 0}, {48, 108.8f, 0, 16}, {432, 0, 48, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quad_.Init();
    quad_.InitScreenScale();
    // Set before the corners, because texel offsets are turned into fractions with this texture's
    // size at the moment a corner is set.
    quad_.SetTexture(texture.GetTexture(0));
    // Base corners come before those that hang off them: 0 before 1 and 2, and 2 before 3.
    quad_.SetVertex0(c.v0);
    quad_.SetVertex1(c.d1);
    quad_.SetVertex2(c.d2);
    quad_.SetVertex3(c.d3);
    auto fx = [](float x) { return x / 960.0f; };
    auto fy = [](float y) { return y / 544.0f; };
    auto fu = [](float u) { return u / 64.0f; };
    auto fv = [](float v) { return v / 32.0f; };
    ExpectVertex(0, fx(c.v0.x), fy(c.v0.y), fu(c.v0.u), fv(c.v0.v));
    ExpectVertex(1, fx(c.v0.x + c.d1.x), fy(c.v0.y + c.d1.y), fu(c.v0.u + c.d1.u), fv(c.v0.v + c.d1.v));
    const UiQuadCorner v2{c.v0.x + c.d2.x, c.v0.y + c.d2.y, c.v0.u + c.d2.u, c.v0.v + c.d2.v};
    ExpectVertex(2, fx(v2.x), fy(v2.y), fu(v2.u), fv(v2.v));
    ExpectVertex(3, fx(v2.x + c.d3.x), fy(v2.y + c.d3.y), fu(v2.u + c.d3.u), fv(v2.v + c.d3.v));
  }
  // Without a texture the texel offsets count for nothing.
  quad_.SetTexture(nullptr);
  EXPECT_EQ(quad_.GetTexture(), nullptr);
  quad_.SetVertex0({96, 54.4f, 16, 8});
  ExpectVertex(0, 0.1f, 0.1f, 0, 0);
  // The quad was given a null texture above, so it no longer points at the record freed here.
  texture.Release();
}

// Unlike the four corner setters, SetVertex applies no factor. With the interface scale in force
// 0.1 stays 0.1, and u and v are kept although no texture is set.
TEST_F(UiQuadTest, SetVertexStoresFractionsAsGivenOnlyForTheFourVertices) {
  quad_.Init();
  quad_.InitScreenScale();
  quad_.SetVertex(2, 0.1f, 0.2f, 0.3f, 0.4f);
  ExpectVertex(2, 0.1f, 0.2f, 0.3f, 0.4f);
  const std::vector<uint8_t> before = BytesOf(quad_);
  for (int i : {4, 5, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(i);
    quad_.SetVertex(i, 9, 9, 9, 9);
    EXPECT_TRUE(BytesOf(quad_) == before) << "the quad changed";
  }
}

// The arguments run alpha, red, green, blue, index. The four values all differ, so any swap of
// channels fails: 0.25 must end up in a, 0.5 in r, 0.75 in g and 0.125 in b. Any negative index
// means the whole quad, whereas one past the last vertex is ignored.
TEST_F(UiQuadTest, SetColourTakesAlphaFirstAndANegativeIndexColoursAllFour) {
  const struct {
    const char* what;
    int index;
    bool coloured[4];
  } cases[] = {
      {"-1: all four", -1, {true, true, true, true}},
      {"any negative: all four", INT_MIN, {true, true, true, true}},
      {"vertex 2 alone", 2, {false, false, true, false}},
      {"vertex 3 alone", 3, {false, false, false, true}},
      {"beyond the quad: none", 4, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes all four vertices white again; otherwise colours from the previous case would remain
    // on vertices this one expects untouched.
    quad_.Init();
    const std::vector<uint8_t> before = BytesOf(quad_);
    quad_.SetColour(0.25f, 0.5f, 0.75f, 0.125f, c.index);
    const bool none = !(c.coloured[0] || c.coloured[1] || c.coloured[2] || c.coloured[3]);
    // Beyond the quad nothing is written, not even past its vertices.
    if (none) {
      EXPECT_TRUE(BytesOf(quad_) == before) << "the quad changed";
    }
    for (int i = 0; i < UiQuad::kVertexCount; ++i) {
      SCOPED_TRACE(i);
      const Vertex2D* v = quad_.GetVertex(i);
      if (c.coloured[i]) {
        EXPECT_EQ(v->a, 0.25f);
        EXPECT_EQ(v->r, 0.5f);
        EXPECT_EQ(v->g, 0.75f);
        EXPECT_EQ(v->b, 0.125f);
      } else {
        EXPECT_EQ(v->a, 1.0f);
        EXPECT_EQ(v->r, 1.0f);
        EXPECT_EQ(v->g, 1.0f);
        EXPECT_EQ(v->b, 1.0f);
      }
    }
  }
}

// ----------------------------------------------------------- the 3D layer

CCamera* OtherCamera() {
  // One static object, so every call returns the same address and tests can compare pointers.
  // Changes made to it outlast a test; a user that depends on its state has to set it first.
  static CCamera camera;
  return &camera;
}
// A query that is registered but has no camera to give, which is a different case from having no
// query at all.
CCamera* NoCamera() { return nullptr; }

// Brings up the game memory the rows draw on and the common UI that supplies the default camera.
// TearDown runs in reverse: the layer lets go of its rows before the textures, the UI and the
// memory they use are released.
class Game3DUiCatTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    GetGameMem()->Init();
    GetCommonUi()->Init();
    GetCommonUi()->Move();
    quad_ = BuildModel(qv::test::TexturedQuadPlan());
    pack_ = qv::test::MakeTexturePack({qv::test::MakePng(2, 2, std::vector<uint8_t>(16, 255))});
    ASSERT_EQ(textures_.LoadInMemory(pack_.data(), static_cast<uint32_t>(pack_.size()), "white"), 1);
  }
  void TearDown() override {
    layer_.Release();
    // The query is global state. Left registered, it would hand its camera to the layers of later
    // tests.
    SetCommonCameraQuery(nullptr);
    textures_.Release();
    GetCommonUi()->Release();
    GetGameMem()->Release();
    CastRendererTest::TearDown();
  }

  // A motion of 40 frames driving one joint.
  CRmo* FortyFrames() {
    // The length leaves plenty of room: the tests advance by 2 frames or start at 3, far from
    // frame 40, so neither looping nor finishing disturbs the frame numbers. The single key is
    // there only to give the motion a track.
    return BuildMotion([] {
      qv::test::MotionPlan plan;
      plan.frameCount = 40;
      plan.floatKeys = true;
      plan.tracks.resize(1);
      plan.tracks[0].name = 0xA1;
      plan.tracks[0].channels[0] = {{0, 0.0f}};
      return plan;
    }());
  }

  // n rows, each with the quad.
  void Rows(int n) {
    // Starting with Init lets a test call this repeatedly, since Init drops the rows of the
    // previous round.
    layer_.Init();
    layer_.SetRowCount(n);
    ASSERT_EQ(layer_.GetRowCount(), n);
    for (int row = 0; row < n; ++row) layer_.AddModel(quad_, &textures_, row);
  }

  std::vector<uint8_t> pack_;
  CTexture textures_;
  CRmd* quad_ = nullptr;
  CGame3DUi_Cat layer_;
};

// The layer picks its camera during Init: the registered query's if it returns one, else the
// common UI's. It then works from copies of the view and projection, which are zero after Init and
// are refreshed only by EndFrame.
TEST_F(Game3DUiCatTest, InitTakesTheCommonCameraAndEndFrameCopiesItsMatrices) {
  const struct {
    const char* what;
    CommonCameraQuery query;
    CCamera* expected;
  } cases[] = {
      {"no query registered", nullptr, &GetCommonUi()->GetCamera()},
      {"the registered query's camera", &OtherCamera, OtherCamera()},
      {"a query without a camera", &NoCamera, &GetCommonUi()->GetCamera()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Registered before Init, because a query set afterwards would not be consulted until the next
    // Init.
    SetCommonCameraQuery(c.query);
    layer_.Init();
    EXPECT_EQ(layer_.GetCamera(), c.expected);
  }
  SetCommonCameraQuery(nullptr);
  layer_.Init();
  CCamera& camera = GetCommonUi()->GetCamera();
  Matrix44 view, projection, zero;
  ZeroMatrix(&zero);
  EXPECT_EQ(std::memcmp(&layer_.GetView(), &zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(&layer_.GetProjection(), &zero, sizeof zero), 0);
  layer_.EndFrame();
  camera.GetView(&view);
  camera.GetProjection(&projection);
  EXPECT_EQ(std::memcmp(&layer_.GetView(), &view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&layer_.GetProjection(), &projection, sizeof projection), 0);
  // So do the holder's functions.
  Matrix44 ui_view, ui_projection;
  GetUiViewMatrix(&ui_view);
  GetUiProjectionMatrix(&ui_projection);
  EXPECT_EQ(std::memcmp(&ui_view, &view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&ui_projection, &projection, sizeof projection), 0);

  // A moved camera reaches the layer at the next EndFrame, not before.
  const Float4 eye{100.0f, 0.0f, 200.0f, 1.0f};
  camera.SetEye(&eye);
  camera.Update();
  const Matrix44 before = view;
  EXPECT_EQ(std::memcmp(&layer_.GetView(), &before, sizeof before), 0);
  layer_.EndFrame();
  camera.GetView(&view);
  // Guards the check below: if moving the eye had left the view unchanged, a layer that never
  // refreshed its copy would pass as well.
  ASSERT_NE(std::memcmp(&view, &before, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&layer_.GetView(), &view, sizeof view), 0);
}

// The row vector p times m, all four components.
Float4 Times(const Float4& p, const Matrix44& m) {
  // Matrices here act on row vectors, so component j sums p's components against column j, and a
  // translation sits in the last row.
  const float in[4] = {p.x, p.y, p.z, p.w};
  float out[4];
  for (int j = 0; j < 4; ++j)
    out[j] = in[0] * m.At(0, j) + in[1] * m.At(1, j) + in[2] * m.At(2, j) + in[3] * m.At(3, j);
  return {out[0], out[1], out[2], out[3]};
}

// Works backwards from the answer. Clip points with a known place on the screen go through the
// inverse of view times projection, and the positions found must project to that place. Clip (3,
// 0) at w 3 is (1, 0) after the divide, which gives x (1 + 1) * 480 = 960 and y (1 - 0) * 272 =
// 272; y points up in clip space and down on the screen.
TEST_F(Game3DUiCatTest, ProjectionPutsTheViewVolumeOnTheScreen) {
  // A perspective camera divides by w; the interface camera's w is 1.
  CCamera* perspective = OtherCamera();
  perspective->Reset(1, 0);
  const Float4 eye{30.0f, 20.0f, 400.0f, 1.0f};
  perspective->SetEye(&eye);
  perspective->Update();
  const struct {
    const char* what;
    CommonCameraQuery query;
  } cameras[] = {{"interface camera", nullptr}, {"perspective camera", &OtherCamera}};
  for (const auto& cam : cameras) {
    SCOPED_TRACE(cam.what);
    SetCommonCameraQuery(cam.query);
    layer_.Init();
    layer_.EndFrame();
    Matrix44 clip, to_position;
    // View first, then projection, as row vectors require. ProjectToScreen has to combine them in
    // the same order for the points to come back.
    MultiplyMatrices(&clip, &layer_.GetView(), &layer_.GetProjection());
    ASSERT_NE(InvertMatrix(&to_position, &clip), nullptr);
    // Clip points: the volume's centre, its right side (x = w), its top
    // (y = w) and its bottom-left corner, at a w other than 1.
    const struct {
      float cx, cy, sx, sy;
    } points[] = {{0, 0, 480, 272}, {3, 0, 960, 272}, {0, 3, 480, 0}, {-3, -3, 0, 544}};
    for (const auto& p : points) {
      SCOPED_TRACE(testing::Message() << "clip (" << p.cx << ", " << p.cy << ")");
      const Float4 h = Times({p.cx, p.cy, 1.5f, 3.0f}, to_position);
      // Positions carry w = 1.
      const Float4 position{h.x / h.w, h.y / h.w, h.z / h.w, 1.0f};
      // The 7 and 9 are markers: ProjectToScreen may write x and y only, and the checks on z and w
      // would show any other store.
      Float4 out{-1, -1, 7, 9};
      layer_.ProjectToScreen(&out, &position);
      EXPECT_NEAR(out.x, p.sx, 0.05);
      EXPECT_NEAR(out.y, p.sy, 0.05);
      EXPECT_EQ(out.z, 7.0f);
      EXPECT_EQ(out.w, 9.0f);
      // ProjectWithUiCamera takes the common UI's camera whatever query is registered, so the two
      // can be compared only when the layer uses that camera too.
      if (cam.query == nullptr) {
        // The holder's function agrees, written over its own input.
        Float4 same = position;
        ProjectWithUiCamera(&same, &same);
        EXPECT_NEAR(same.x, p.sx, 0.05);
        EXPECT_NEAR(same.y, p.sy, 0.05);
        EXPECT_EQ(same.z, position.z);
      }
    }
  }
}

// Each refused case has a single bad argument, so a missing check cannot hide behind another. Both
// rows are looked at every time, because a bad row number must not end up in a valid one.
TEST_F(Game3DUiCatTest, AddModelRefusesMissingModelsTexturesAndRows) {
  layer_.Init();
  layer_.SetRowCount(2);
  const struct {
    const char* what;
    bool model, textures;
    int row;
  } refused[] = {
      {"null model", false, true, 0},
      {"null texture set", true, false, 0},
      {"row -1", true, true, -1},
      {"row INT_MIN", true, true, INT_MIN},
      {"row beyond the count", true, true, 2},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    layer_.AddModel(c.model ? quad_ : nullptr, c.textures ? &textures_ : nullptr, c.row);
    EXPECT_EQ(layer_.GetRowModel(0), nullptr);
    EXPECT_EQ(layer_.GetRowModel(1), nullptr);
  }
  layer_.AddModel(quad_, &textures_, 1);
  EXPECT_EQ(layer_.GetRowModel(0), nullptr);
  ASSERT_NE(layer_.GetRowModel(1), nullptr);
  EXPECT_EQ(layer_.GetRowModel(1)->GetModel(), quad_);
  EXPECT_EQ(layer_.GetRowModel(-1), nullptr);
  EXPECT_EQ(layer_.GetRowModel(2), nullptr);
}

// UpdateAllExcept takes two rows to leave out. Naming one twice skips just that row, and numbers
// outside the layer skip nothing. Every row starts at frame 0 and is advanced by 2, so it reads 2
// if it was updated and 0 if not.
TEST_F(Game3DUiCatTest, UpdatesAdvanceEveryRowButTheOnesLeftOut) {
  CRmo* motion = FortyFrames();
  const std::vector<uint8_t> anim = qv::test::BuildMatAnim(40, 0, 1, {});
  const struct {
    const char* what;
    std::function<void(CGame3DUi_Cat&)> update;
    bool advanced[3];
  } cases[] = {
      {"UpdateAll", [](CGame3DUi_Cat& l) { l.UpdateAll(2.0f); }, {true, true, true}},
      {"UpdateAllExcept 1, 1", [](CGame3DUi_Cat& l) { l.UpdateAllExcept(2.0f, 1, 1); }, {true, false, true}},
      {"UpdateAllExcept 0, 2", [](CGame3DUi_Cat& l) { l.UpdateAllExcept(2.0f, 0, 2); }, {false, true, false}},
      {"UpdateAllExcept rows that are not there",
       [](CGame3DUi_Cat& l) { l.UpdateAllExcept(2.0f, -1, 7); },
       {true, true, true}},
      {"UpdateRow 2", [](CGame3DUi_Cat& l) { l.UpdateRow(2.0f, 2); }, {false, false, true}},
      {"UpdateRow beyond the rows", [](CGame3DUi_Cat& l) { l.UpdateRow(2.0f, 3); }, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for each case, so that frames advanced by the one before do not add up.
    Rows(3);
    for (int row = 0; row < 3; ++row) {
      layer_.PlayMotion(row, motion, true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
      layer_.PlayMatAnim(row, anim.data(), anim.size(), 0.0f, -1.0f, 1.0f);
    }
    c.update(layer_);
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row);
      ModelInstance* m = layer_.GetRowModel(row);
      ASSERT_NE(m, nullptr);
      const float want = c.advanced[row] ? 2.0f : 0.0f;
      EXPECT_FLOAT_EQ(m->GetFrame(0), want);
      // The material animation must move in step with the motion; an update that drove only one of
      // them would fail here.
      EXPECT_FLOAT_EQ(m->GetMatAnim().GetFrame(0), want);
    }
    layer_.Release();
  }
}

// The cases build on each other without a new setup, so their order matters: row 2 is cleared
// first and still counts as cleared when row 0 follows. The calls that must change nothing come
// first, while all the tracks are still playing.
TEST_F(Game3DUiCatTest, ResetRowMotionsClearsEveryTrackOfARowWithAModelOnly) {
  CRmo* motion = FortyFrames();
  // Rows 0 and 2 play on all three tracks; row 1 has no model.
  layer_.Init();
  layer_.SetRowCount(3);
  layer_.AddModel(quad_, &textures_, 0);
  layer_.AddModel(quad_, &textures_, 2);
  for (int row : {0, 2}) {
    for (int track = 0; track < ModelInstance::kTrackCount; ++track) {
      // Starting at frame 3 makes a reset visible, since a cleared track reports frame 0.
      layer_.PlayMotion(row, motion, false, 0.0f, -1.0f, 1.0f, 0.0f, 3.0f, track);
    }
  }
  const struct {
    const char* what;
    int row;
    bool cleared[3];
  } cases[] = {
      {"a row without a model", 1, {false, false, false}},
      {"a row outside the layer", 3, {false, false, false}},
      {"a negative row", -1, {false, false, false}},
      {"row 2", 2, {false, false, true}},
      {"row 0", 0, {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layer_.ResetRowMotions(c.row);
    EXPECT_EQ(layer_.GetRowModel(1), nullptr);
    for (int row : {0, 2}) {
      ModelInstance* m = layer_.GetRowModel(row);
      ASSERT_NE(m, nullptr);
      for (int track = 0; track < ModelInstance::kTrackCount; ++track) {
        SCOPED_TRACE(testing::Message() << "row " << row << " track " << track);
        // A cleared track has no motion, counts as finished and stands at frame 0. Code waiting
        // for a motion to end therefore sees a reset track as done.
        EXPECT_EQ(m->GetTrackMotion(track), c.cleared[row] ? nullptr : motion);
        EXPECT_EQ(m->IsMotionFinished(track), c.cleared[row]);
        EXPECT_FLOAT_EQ(m->GetFrame(track), c.cleared[row] ? 0.0f : 3.0f);
      }
    }
  }
}

// Every draw function reports a refusal by returning false and must not reach the device. The
// device's count of draw calls is compared as well, because the return value alone would not
// reveal a draw already issued.
TEST_F(Game3DUiCatTest, DrawsWithoutAModelOrAWorldMatrixDrawNothing) {
  layer_.Init();
  layer_.SetRowCount(3);
  layer_.AddModel(quad_, &textures_, 1);
  layer_.EndFrame();
  Matrix44 world;
  SetIdentityMatrix(&world);
  const int8_t groups[1] = {0};
  // Group 0 is shown and the quad's mesh is in it, so a hidden mesh cannot be the reason why
  // nothing is drawn.
  const uint8_t visible[128] = {1};
  const Float4 red{1, 0, 0, 1};
  const struct {
    const char* what;
    int row;
    const Matrix44* world;
  } cases[] = {
      {"row without a model", 0, &world},
      {"row -1", -1, &world},
      {"row beyond the count", 3, &world},
      {"no world matrix", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t draws = Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
    // DrawRow takes no matrix, so in the last case, where row 1 has a model, it would rightly
    // draw. It is checked only where the row itself is at fault.
    if (c.world == &world) {
      EXPECT_FALSE(layer_.DrawRow(c.row));
    }
    EXPECT_FALSE(layer_.DrawRowModel(c.row, c.world));
    EXPECT_FALSE(layer_.DrawRowAt(c.row, c.world, groups, visible));
    EXPECT_FALSE(layer_.DrawRowEx(c.row, c.world, &red, &red, groups, visible, groups));
    EXPECT_EQ(Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive), draws);
  }
}

// The rows live in memory-map pool 2, and both ways of ending them must return all of it. The free
// space has to match the starting value exactly, so even a small block left behind by a row would
// show.
TEST_F(Game3DUiCatTest, ReleaseAndInitAgainGiveTheRowsMemoryBack) {
  const int32_t free_before = GetMemoryMapPool(2)->FreeSpace();
  const struct {
    const char* what;
    std::function<void(CGame3DUi_Cat&)> end;
  } cases[] = {
      {"Release", [](CGame3DUi_Cat& l) { l.Release(); }},
      {"Init again", [](CGame3DUi_Cat& l) { l.Init(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rows(4);
    // Shows that the rows really took memory from this pool; without it the final comparison would
    // hold even if they had used none.
    ASSERT_LT(GetMemoryMapPool(2)->FreeSpace(), free_before);
    c.end(layer_);
    EXPECT_EQ(layer_.GetRowCount(), 0);
    EXPECT_EQ(layer_.GetRowModel(0), nullptr);
    EXPECT_EQ(GetMemoryMapPool(2)->FreeSpace(), free_before);
  }
}

}  // namespace
