// The game-side face wrapper on the null device with the memory map in
// place: the port's size, the face clock, the portraits' clips and
// rectangles, the lip-sync entries and what a portrait gives back.
#include "face2d/anim2d.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "face2d/anim2d_loader.h"
#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "graphics/device/device.h"
#include "graphics/null_renderer.h"
#include "support/face_clip_writer.h"
#include "support/face_model_writer.h"
#include "support/image_files.h"
#include "support/story_files.h"
#include "system/memory/block_pool.h"

namespace {

// Runs the wrapper on a fake tick counter, so that a test places the scene clock at an exact
// millisecond and then steps a portrait by one frame. The fixture brings up the memory map, the
// tick source and the runtime in that order, and builds a sample model and texture pack that the
// tests load from memory. Clips and lip-sync lines are handed to a portrait first and take effect
// in its frame step, which edits the caller's rectangle in place and moves the mouth state on. The
// runtime's memory comes from pool 12, whose free space shows whether a release was complete. The
// loader tests at the end read texels back from the textures it makes.
uint32_t g_ticks = 0;
uint32_t TestTicks() { return g_ticks; }

class Anim2DTest : public NullRendererTest {
 protected:
  // The memory map must exist before Anim2DInit, since the runtime allocates from one of its
  // pools, and the fake ticks are in place before the wrapper first needs the time.
  void SetUp() override {
    NullRendererTest::SetUp();
    ASSERT_TRUE(SetupMemoryMap());
    g_ticks = 1000;
    Anim2DSetTickSource(&TestTicks);
    Anim2DInit();
    model_ = qv::test::BuildFaceModel(qv::test::SampleFacePlan());
    const int n = qv::test::kSampleFacePictureSize;
    tex_ = qv::test::MakeTexturePack({qv::test::MakePng(n, n, qv::test::SampleFacePicture())});
  }
  // The runtime shuts down and its allocator is cleared while the memory map still exists, because
  // its blocks live in that map.
  void TearDown() override {
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    Anim2DSetTickSource(nullptr);
    TermMemoryMap();
    NullRendererTest::TearDown();
  }
  // The scene clock at `ms` after the time base.
  void At(uint32_t ms) {
    // Times are relative to the time base, so tests need not know the starting tick. Moving the
    // counter is not enough: the update carries it into the scene time.
    g_ticks = Anim2DTimeBase() + ms;
    Anim2DUpdateTime();
  }
  // A failed ASSERT here leaves only this helper, not the calling test. A successful load returns
  // more than 0.
  void Load(Anim2DPortrait* portrait) {
    Anim2DPortraitInit(portrait);
    ASSERT_GT(Anim2DPortraitLoad(portrait, model_.data(), model_.size(), tex_.data(),
                                 static_cast<uint32_t>(tex_.size())),
              0);
  }

  std::vector<uint8_t> model_;
  std::vector<uint8_t> tex_;
};

// ---------------------------------------------------------- port and clock

TEST_F(Anim2DTest, PortHeightIsTheTruncatedSixteenByNineOfTheWidth) {
  struct Case {
    int width;
    int height;
  };
  for (const Case& c : {Case{1280, 720}, Case{1366, 768}, Case{960, 540}}) {
    SCOPED_TRACE(c.width);
    // The 600 must have no effect, as the port's height follows from the width.
    SetScreenSize(c.width, 600);
    Anim2DInit();
    EXPECT_EQ(Anim2DGetDrawPort()->width, c.width);
    EXPECT_EQ(Anim2DGetDrawPort()->height, c.height);
    EXPECT_EQ(Anim2DGetDrawPort()->device, GetDevice());
    EXPECT_EQ(FaceGetSystem().columns, 48);
    EXPECT_EQ(FaceGetSystem().lid_samples, 0);
  }
}

TEST_F(Anim2DTest, ReinitFillsTheNewSizeAndKeepsTheTimeBase) {
  const uint32_t base = Anim2DTimeBase();
  // Moves time on before the restart. If the restart stamped a new base, the scene time at the end
  // would be 0 instead of 5000.
  g_ticks = base + 5000;
  Anim2DShutdown();
  // Zero columns shows that the shutdown cleared the runtime's settings, so the 48 seen later must
  // come from the restart.
  EXPECT_EQ(FaceGetSystem().columns, 0);
  SetScreenSize(1366, 768);
  Anim2DReinit();
  EXPECT_EQ(Anim2DTimeBase(), base);
  EXPECT_EQ(Anim2DGetDrawPort()->width, 1366);
  EXPECT_EQ(Anim2DGetDrawPort()->height, 768);
  EXPECT_EQ(FaceGetSystem().columns, 48);
  Anim2DUpdateTime();
  EXPECT_EQ(Anim2DSceneTime(), 5000u);
}

TEST_F(Anim2DTest, SceneTimeSurvivesTheTickCounterWrap) {
  // Sixteen ticks before the 32-bit counter wraps. The second reading is sixteen after it, and the
  // unsigned difference 0x10 - 0xFFFFFFF0 comes out as 0x20, or 32 ms.
  g_ticks = 0xFFFFFFF0u;
  Anim2DStampTime();
  g_ticks = 0x10u;
  Anim2DUpdateTime();
  EXPECT_EQ(Anim2DSceneTime(), 0x20u);
}

TEST_F(Anim2DTest, RuntimeMemoryComesFromPoolTwelve) {
  MemoryMapPool* pool = GetMemoryMapPool(12);
  const int32_t before = pool->FreeSpace();
  void* block = Anim2DAlloc(10);
  ASSERT_NE(block, nullptr);
  EXPECT_LT(pool->FreeSpace(), before);
  EXPECT_EQ(Anim2DFree(block), 1);
  // The free space must come back exactly, including whatever the pool spends on a block beyond
  // the 10 bytes asked for.
  EXPECT_EQ(pool->FreeSpace(), before);
  EXPECT_EQ(Anim2DFree(nullptr), 0);
}

// --------------------------------------------------------------- portraits

TEST_F(Anim2DTest, PortraitWithoutAFaceGivesNeutralValues) {
  Anim2DPortrait portrait;
  Anim2DPortraitInit(&portrait);
  // Only 16 bytes of the model are offered, so the load fails with 0 and leaves the face null. The
  // calls below must all cope with that portrait, up to and including the release.
  EXPECT_EQ(Anim2DPortraitLoad(&portrait, model_.data(), 16, tex_.data(), static_cast<uint32_t>(tex_.size())),
            0);
  EXPECT_EQ(portrait.face, nullptr);
  EXPECT_EQ(Anim2DPortraitSetMouthLayers(&portrait, 5, 6, 7), -1);
  EXPECT_EQ(Anim2DPortraitPlayClip(&portrait, 0, 100, 0), -1);
  EXPECT_EQ(Anim2DPortraitParamCount(&portrait), 0);
  // Four different values, so a write to the rectangle would show.
  int32_t x = 1, y = 2, w = 3, h = 4;
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(h, 4);
  const auto entry = qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(100, 200));
  Anim2DPortraitLipSync(&portrait, entry.data(), static_cast<int32_t>(entry.size()), 100, 300);
  Anim2DPortraitDraw(&portrait, 0, 0, 100, 100);
  Anim2DPortraitRelease(&portrait);
  // The runtime stays up for the other faces.
  Anim2DPortrait other;
  Load(&other);
  EXPECT_EQ(Anim2DPortraitParamCount(&other), 2);
  Anim2DPortraitRelease(&other);
}

TEST_F(Anim2DTest, NoClipArrayStoresNothing) {
  Anim2DPortrait portrait;
  Load(&portrait);
  // A count of 0 makes no array, and storing a clip afterwards must be ignored rather than write
  // through null.
  Anim2DAllocClips(&portrait, 0);
  EXPECT_EQ(portrait.clips, nullptr);
  EXPECT_EQ(portrait.clip_count, 0);
  const auto clip = qv::test::BuildFaceClip(qv::test::SampleClipPlan());
  Anim2DSetClip(&portrait, clip.data(), clip.size(), 0);
  EXPECT_EQ(portrait.clips, nullptr);
  Anim2DAllocClips(&portrait, 2);
  // Two clips allow slots 0 and 1, so index 2 is the first one out of range.
  Anim2DSetClip(&portrait, clip.data(), clip.size(), 2);  // outside the array
  // Null clip data leaves the slot empty and does not disturb the others.
  Anim2DSetClip(&portrait, nullptr, 0, 1);
  Anim2DSetClip(&portrait, clip.data(), clip.size(), 0);
  EXPECT_NE(portrait.clips[0], nullptr);
  EXPECT_EQ(portrait.clips[1], nullptr);
  Anim2DPortraitRelease(&portrait);
}

TEST_F(Anim2DTest, ClipMovesTheRectangleUntilItEnds) {
  qv::test::FaceClipPlan plan = qv::test::SampleClipPlan(10);
  // Every key gets the same offset and scale, so the expected rectangle does not depend on where
  // between two keys the frame falls.
  for (auto& key : plan.keys) {
    key.offset_x = 0.1f;
    key.offset_y = -0.05f;
    key.scale = 1.5f;
  }
  const auto clip = qv::test::BuildFaceClip(plan);
  Anim2DPortrait portrait;
  Load(&portrait);
  Anim2DAllocClips(&portrait, 1);
  Anim2DSetClip(&portrait, clip.data(), clip.size(), 0);
  At(100);
  ASSERT_EQ(Anim2DPortraitPlayClip(&portrait, 0, 1, 0), 1);
  EXPECT_FALSE(Anim2DPortraitIsIdle(&portrait));
  At(150);
  int32_t x = 10, y = 20, w = 200, h = 100;
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  // Offsets are fractions of the size passed in, not of the scaled size: x = 10 + 0.1 x 200 = 30
  // and y = 20 - 0.05 x 100 = 15. The scale gives 200 x 1.5 = 300 and 100 x 1.5 = 150.
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 15);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 150);
  // Long after its last key the clip reports its end: this frame's
  // rectangle stays and the next frame runs the idle motion.
  At(60000);
  // The frame step changed these in place, so the starting rectangle has to be set again.
  x = 10, y = 20, w = 200, h = 100;
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_TRUE(Anim2DPortraitIsIdle(&portrait));
  // One frame later the idle motion is running, and it leaves the rectangle alone too.
  At(60100);
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(w, 200);
  Anim2DPortraitRelease(&portrait);
}

// ---------------------------------------------------------------- lip-sync

std::vector<uint8_t> Entry(uint32_t rate, uint32_t count, size_t samples) {
  auto entry = qv::test::BuildLipSyncEntry(rate, std::vector<uint8_t>(samples, 0xF0));
  // Overwrites the sample count at byte 40, so the header can claim more samples than the entry
  // carries.
  std::memcpy(entry.data() + 40, &count, 4);
  return entry;
}

TEST_F(Anim2DTest, LipSyncEntriesAreCheckedAgainstTheirSize) {
  struct Case {
    const char* name;
    std::vector<uint8_t> entry;
    int32_t size;
    int result;
  };
  const auto good = Entry(8000, 16, 16);
  // A whole entry is 44 header bytes plus 16 samples, 60 in all, so size - 1 cuts off the last
  // sample. The count 0x80000000 would turn negative as a signed number and slip under a signed
  // size check. Rate 0 is refused, as a line's length is count over rate, while an entry with no
  // samples is accepted.
  const Case cases[] = {
      {"whole", good, static_cast<int32_t>(good.size()), 1},
      {"shorter than the header", good, 43, 0},
      {"count past the end", good, static_cast<int32_t>(good.size()) - 1, 0},
      {"count above the signed range", Entry(8000, 0x80000000u, 16), 60, 0},
      {"rate 0", Entry(0, 16, 16), 60, 0},
      {"no samples", Entry(8000, 0, 0), 44, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed first, so that a refused entry can be seen to leave the samples pointer null.
    FaceEnvelope envelope{};
    ASSERT_EQ(Anim2DPrepareLipSync(&envelope, c.entry.data(), c.size), c.result);
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(envelope.level, 0.6f);
      EXPECT_EQ(envelope.rate, 8000);
      EXPECT_FLOAT_EQ(envelope.start_fraction, 0.0f);
      // The envelope points into the entry and does not copy it, so the entry must stay alive for
      // as long as the envelope is read.
      EXPECT_EQ(envelope.samples, c.entry.data() + 44);
    } else {
      EXPECT_EQ(envelope.samples, nullptr);
    }
  }
  // A bad entry starts no line on the face.
  Anim2DPortrait portrait;
  Load(&portrait);
  Anim2DPortraitLipSync(&portrait, good.data(), 43, 100, 300);
  At(10);
  int32_t x = 0, y = 0, w = 100, h = 100;
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  EXPECT_NE(FaceGetMouthState(portrait.face), kFaceMouthLeadIn);
  EXPECT_NE(FaceGetMouthState(portrait.face), kFaceMouthSpeaking);
  Anim2DPortraitRelease(&portrait);
}

TEST_F(Anim2DTest, LineSpeaksForCountOverRateAndTheMouthReturns) {
  // 16000 samples at 8000 per second make a line of 2 seconds.
  const auto entry = qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(16000, 0xF0));
  Anim2DPortrait portrait;
  Load(&portrait);
  ASSERT_EQ(Anim2DPortraitSetMouthLayers(&portrait, 5, 6, 7), 1);
  int32_t x = 0, y = 0, w = 100, h = 100;
  At(10);
  // A frame before the line starts settles the pose and gives the resting mouth value to compare
  // with.
  Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
  // Sums the three mouth layers, so movement shows whichever of them carries it.
  auto mouth = [&] {
    const float* v = portrait.face->pose.layer_values;
    return v[5] + v[6] + v[7];
  };
  const float idle = mouth();
  Anim2DPortraitLipSync(&portrait, entry.data(), static_cast<int32_t>(entry.size()), 100, 300);
  struct Step {
    uint32_t at;
    int32_t state;
  };
  // Started by the update at 20: lead-in to 120, speech to 2120, lead-out
  // to 2420.
  for (const Step& s :
       {Step{20, kFaceMouthLeadIn}, Step{200, kFaceMouthSpeaking}, Step{1500, kFaceMouthSpeaking},
        Step{2100, kFaceMouthSpeaking}, Step{2150, kFaceMouthLeadOut}, Step{3000, kFaceMouthIdle}}) {
    SCOPED_TRACE(s.at);
    At(s.at);
    // The mouth state moves on in the frame step, so it is read after the frame and not straight
    // after the clock changes.
    Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
    EXPECT_EQ(FaceGetMouthState(portrait.face), s.state);
    if (s.at == 1500) {
      EXPECT_GT(mouth(), idle);
    }
    if (s.at == 3000) {
      EXPECT_FLOAT_EQ(mouth(), idle);
    }
  }
  Anim2DPortraitRelease(&portrait);
}

// ------------------------------------------------------------------ memory

TEST_F(Anim2DTest, ReleaseGivesPoolTwelveBack) {
  MemoryMapPool* pool = GetMemoryMapPool(12);
  // Taken after the runtime is up, so its own blocks are not part of the comparison.
  const int32_t before = pool->FreeSpace();
  const auto clip = qv::test::BuildFaceClip(qv::test::SampleClipPlan());
  Anim2DPortrait portraits[2];
  for (Anim2DPortrait& p : portraits) {
    Load(&p);
    Anim2DAllocClips(&p, 2);
    Anim2DSetClip(&p, clip.data(), clip.size(), 0);
    Anim2DSetClip(&p, clip.data(), clip.size(), 1);
  }
  // Confirms that the portraits did take memory from this pool; without it the equality below
  // could hold for nothing.
  EXPECT_LT(pool->FreeSpace(), before);
  for (Anim2DPortrait& p : portraits) Anim2DPortraitRelease(&p);
  EXPECT_EQ(pool->FreeSpace(), before);
}

TEST_F(Anim2DTest, ExhaustedPoolGivesNoFaceAndErrorThree) {
  std::vector<void*> taken;
  // Large blocks go first, and each smaller size then fills the gaps the last one could not, down
  // to 16 bytes. After that the load finds no room.
  for (int32_t size : {1 << 20, 1 << 14, 1 << 8, 16}) {
    while (void* block = MemoryMapAlloc(12, size, 4)) taken.push_back(block);
  }
  Anim2DPortrait portrait;
  Anim2DPortraitInit(&portrait);
  // The result is dropped; the code that matters is the one read after the load below.
  FaceGetLastError();
  EXPECT_EQ(Anim2DPortraitLoad(&portrait, model_.data(), model_.size(), tex_.data(),
                               static_cast<uint32_t>(tex_.size())),
            0);
  EXPECT_EQ(portrait.face, nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  Anim2DPortraitRelease(&portrait);
  // The blocks are returned by hand before TearDown takes the memory map away.
  for (void* block : taken) MemoryMapFree(12, block);
}

// ------------------------------------------------------------------ loader

// Texel (x, y) of a holder's texture, 0xAARRGGBB.
uint32_t Texel(FaceImage* image, uint32_t x, uint32_t y) {
  void* bits = nullptr;
  uint32_t pitch = 0;
  // A failed lock gives 0, which matches none of the texels expected below, so it shows up as a
  // mismatch.
  if (image->texture->LockRect(0, &bits, &pitch, qv::gfx::kLockReadOnly) != qv::gfx::GfxResult::kOk) return 0;
  uint32_t texel = 0;
  // Rows are pitch bytes apart, which may be more than width x 4, so the row offset must use the
  // pitch.
  std::memcpy(&texel, static_cast<uint8_t*>(bits) + y * pitch + x * 4, 4);
  image->texture->UnlockRect(0);
  return texel;
}

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Sized first: GCC 12's optimiser warns wrongly about growing it by
  // inserting a list.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  // Writes three bytes of every four; alpha keeps the 255 from the fill, so the image is opaque.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
  }
  return rgba;
}

TEST_F(Anim2DTest, BaseTextureIsImageZeroOfTheTexEntry) {
  const auto red = qv::test::MakeTga(2, 2, Solid(2, 2, 255, 0, 0));
  const auto blue = qv::test::MakeTga(2, 2, Solid(2, 2, 0, 0, 255));
  auto cut = qv::test::MakeTexturePack({red});
  cut.pop_back();  // the end value now lies past the entry
  auto bad_count = qv::test::MakeTexturePack({red});
  // Four times this count is 2 to the power 32, which wraps to 0 in 32 bits. A size check made on
  // the wrapped product would let the entry through.
  const uint32_t many = 0x40000000u;
  std::memcpy(bad_count.data() + 4, &many, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> tex;
    bool loads;
    uint32_t texel;
  };
  // A grey image turns into white with the grey level as alpha: 128 becomes 0x80FFFFFF and 64
  // becomes 0x40FFFFFF. Colour images keep their own colour and alpha.
  const Case cases[] = {
      {"one image, up to the end value", qv::test::MakeTexturePack({red}), true, 0xFFFF0000u},
      {"two images, up to image 1's start", qv::test::MakeTexturePack({red, blue}), true, 0xFFFF0000u},
      {"grey 128: white at half coverage",
       qv::test::MakeTexturePack({qv::test::MakeGreyPng(2, 2, {128, 128, 128, 128})}), true, 0x80FFFFFFu},
      {"grey TGA", qv::test::MakeTexturePack({qv::test::MakeGreyTga(2, 2, {64, 64, 64, 64})}), true,
       0x40FFFFFFu},
      {"entry cut short", cut, false, 0},
      {"count past the entry", bad_count, false, 0},
      {"too short for a header", std::vector<uint8_t>(8, 0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, so a failed load can be checked to hand back nothing that would need a
    // release.
    FaceImage* image = nullptr;
    ASSERT_EQ(Anim2DLoadBaseTexture(c.tex.data(), static_cast<uint32_t>(c.tex.size()), 255, &image,
                                    Anim2DGetDrawPort()),
              c.loads);
    if (!c.loads) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    EXPECT_EQ(Texel(image, 0, 0), c.texel);
    // The opposite corner lies on the second row, so it also checks that rows were copied to the
    // right place.
    EXPECT_EQ(Texel(image, 1, 1), c.texel);
    Anim2DReleaseTexture(image);
  }
}

TEST_F(Anim2DTest, PortraitWithoutABaseImageIsStillMade) {
  Anim2DPortrait portrait;
  Anim2DPortraitInit(&portrait);
  // A missing texture entry does not fail the load: the portrait gets its face, has no base image
  // and can still be released.
  EXPECT_GT(Anim2DPortraitLoad(&portrait, model_.data(), model_.size(), nullptr, 0), 0);
  EXPECT_EQ(portrait.base_image, nullptr);
  Anim2DPortraitRelease(&portrait);
}

}  // namespace
