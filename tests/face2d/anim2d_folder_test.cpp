// Models kept as folders of files: the settings and layer-list texts, the
// grey masks and whole-file reads, and a face loaded from a folder written
// by the test, on the null device with the memory map in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "face2d/anim2d.h"
#include "face2d/anim2d_folder_text.h"
#include "face2d/anim2d_loader.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "graphics/null_renderer.h"
#include "platform/core/file_system.h"
#include "support/face_folder_writer.h"
#include "support/face_model_writer.h"
#include "support/image_files.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::FaceLayerListLine;

// The parsed lines as "D<number>:<name>:<file>", "Z<number>:<file>" and
// "T<number>:<file>", joined by spaces.
std::string Summary(const std::string& text) {
  // The text goes to the parser as pointer and length, so a NUL inside it reaches the parser too.
  // A DRAW line without a name shows as two colons in a row, as in D2::eye.tga.
  std::string out;
  for (const Anim2DLayerLine& line : Anim2DParseLayerList(text.data(), text.size())) {
    if (!out.empty()) out += " ";
    switch (line.section) {
      case Anim2DLayerSection::kDraw:
        out += "D" + std::to_string(line.number) + ":" + line.name + ":" + line.file;
        break;
      case Anim2DLayerSection::kDepthMap:
        out += "Z" + std::to_string(line.number) + ":" + line.file;
        break;
      case Anim2DLayerSection::kTorsoMap:
        out += "T" + std::to_string(line.number) + ":" + line.file;
        break;
    }
  }
  return out;
}

// Each row is parsed on its own and compared as one summary string, so a dropped line, a wrong
// section and a changed order all show up as a text difference.
TEST(Anim2DLayerListTest, SectionsAndLinesAreReadAsWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string lines;
  };
  // With "1 " in front this makes 602 characters. The first 511 give number 1 and 509 x's; the
  // remaining 91 x's are read as a new line, which has no number and so yields nothing.
  const std::string long_word(600, 'x');
  // The large numbers are picked so that wrapping would show: 4294967299 is 2^32 + 3 and would
  // become layer 3, and 4294967296 would become torso map 0. -2147483648 does fit 32 bits but lies
  // below the torso range. The NUL row gives its length, 23, because a plain literal would end at
  // the NUL and lose the second line.
  const Case cases[] = {
      {"DRAW with and without a name, in file order",
       qv::test::BuildFaceLayerList({{"DRAW", 7, "brow", "brow.png"}, {"DRAW", 2, "", "eye.tga"}}),
       "D7:brow:brow.png D2::eye.tga"},
      {"the text starts in DRAW; empty lines and CR, LF or both end lines", "\n\n4 a.png\r\r\n\n5 b c.png\n",
       "D4::a.png D5:b:c.png"},
      {"a lower-case section line is a comment", ";zmap\n3 a.png b\n", "D3:a.png:b"},
      {"so is a section line with more after it", ";ZMAP \n3 a.png b\n;DRAW1\n4 c.png\n",
       "D3:a.png:b D4::c.png"},
      {"ZMAP needs three words and a number above 2",
       qv::test::BuildFaceLayerList({{"ZMAP", 2, "", "two.png", "x"},
                                     {"ZMAP", 3, "", "three.png", "x"},
                                     {"ZMAP", 4, "", "words.png", ""},
                                     {"ZMAP", 33, "", "last.png", "x"},
                                     {"ZMAP", 34, "", "past.png", "x"}}),
       "Z3:three.png Z33:last.png"},
      {"TORSOMAP numbers 0..32",
       qv::test::BuildFaceLayerList({{"TORSOMAP", -1, "", "below.png"},
                                     {"TORSOMAP", 0, "", "first.png"},
                                     {"TORSOMAP", 32, "", "last.png", "more"},
                                     {"TORSOMAP", 33, "", "past.png"}}),
       "T0:first.png T32:last.png"},
      {"back to DRAW", qv::test::BuildFaceLayerList({{"TORSOMAP", 1, "", "t.png"}, {"DRAW", 1, "", "d.png"}}),
       "T1:t.png D1::d.png"},
      {"lines without a number or a file", "x a.png\n9\n-\n+ a.png\n", ""},
      {"numbers beyond 32 bits are refused, not wrapped",
       "4294967299 a.png\n;TORSOMAP\n4294967296 b.png\n-2147483648 c.png\n", ""},
      {"a line longer than 511 characters goes on as the next line", "1 " + long_word + "\n",
       "D1::" + std::string(509, 'x')},
      {"a NUL ends the line", std::string("1 a.png\0 b.png\n2 c.png\n", 23), "D1::a.png D2::c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Summary(c.text), c.lines);
  }
}

// The limit applies to DRAW lines alone: of numbers 0 to 139 the first 131 are kept, and a section
// that follows the dropped ones is still read.
TEST(Anim2DLayerListTest, DrawLinesBeyondTheHoldersAreDropped) {
  std::vector<FaceLayerListLine> lines;
  // (Appended: GCC 12's optimiser warns wrongly about a literal + a
  // temporary string.)
  for (int i = 0; i < 140; ++i)
    lines.push_back({"DRAW", i, "", std::string("l").append(std::to_string(i)).append(".png")});
  lines.push_back({"ZMAP", 5, "", "z.png", "x"});
  const std::string text = qv::test::BuildFaceLayerList(lines);
  const auto parsed = Anim2DParseLayerList(text.data(), text.size());
  // 131 DRAW lines plus the one ZMAP line. This has to be an ASSERT, since the checks below index
  // up to 131 and would run past a shorter list.
  ASSERT_EQ(parsed.size(), 132u);
  EXPECT_EQ(parsed[130].file, "l130.png");
  EXPECT_EQ(parsed[131].section, Anim2DLayerSection::kDepthMap);
}

TEST(Anim2DConfigTest, TheSecondLineGivesTheDepth) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
    float scale, pivot;
  };
  // Line breaks count as plain white space: "1 2 3.5 4" reads as two integers, then scale 3.5 and
  // pivot 4. All four numbers must be present and the first two must be whole, so "0.5 0.5"
  // already fails at its first number.
  const Case cases[] = {
      {"as written", qv::test::BuildFaceConfigText(256, 256, 0.25f, -0.5f), true, 0.25f, -0.5f},
      {"on one line", "1 2 3.5 4", true, 3.5f, 4.0f},
      {"second line missing", "1 2\n", false, 0, 0},
      {"one float", "1 2\n0.5\n", false, 0, 0},
      {"integers missing", "0.5 0.5\n", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -9 appears in none of the rows, so a value written by the parser can be told from one left
    // alone.
    float scale = -9, pivot = -9;
    ASSERT_EQ(Anim2DParseConfig(c.text.data(), c.text.size(), &scale, &pivot), c.read);
    if (c.read) {
      EXPECT_FLOAT_EQ(scale, c.scale);
      EXPECT_FLOAT_EQ(pivot, c.pivot);
    } else {
      // A refused text must not leave a half result: in the "one float" row 0.5 could be read as
      // the scale, yet the caller's value has to stay as it was.
      EXPECT_EQ(scale, -9);
    }
  }
}

TEST(Anim2DFolderPathTest, NamesMayNotLeaveTheFolder) {
  struct Case {
    const char* file;
    const char* path;
  };
  // An empty result means refused. The two dots count only as a whole path step, so "..a.png"
  // passes, while "sub/.." is refused even though it would end up inside the folder.
  for (const Case& c :
       {Case{"a.png", "m/a.png"}, Case{"sub/a.png", "m/sub/a.png"}, Case{"..a.png", "m/..a.png"},
        Case{"/etc/passwd", ""}, Case{"..", ""}, Case{"../a.png", ""}, Case{"sub/../../a.png", ""},
        Case{"sub/..", ""}, Case{"", ""}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Anim2DFolderPath("m", c.file), c.path);
  }
}

// ------------------------------------------------------------------ files

TEST(Anim2DFileTest, WholeFilesAndSizes) {
  qv::test::TempFolder folder;
  ASSERT_TRUE(qv::test::WriteBytes(folder / "data.bin", {1, 2, 3, 4, 5}));
  ASSERT_TRUE(qv::test::WriteBytes(folder / "empty.bin", {}));
  EXPECT_EQ(Anim2DFileSize((folder / "data.bin").c_str()), 5u);
  // A missing file reports 0 bytes rather than an error, so a caller cannot take 0 as proof that
  // the file exists.
  EXPECT_EQ(Anim2DFileSize((folder / "missing.bin").c_str()), 0u);

  size_t size = 0;
  uint8_t* block = nullptr;
  // On success the block belongs to the caller, who gives it back with delete[].
  ASSERT_TRUE(LoadWholeFile(folder.path().c_str(), "data.bin", &size, &block));
  EXPECT_EQ(std::vector<uint8_t>(block, block + size), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  delete[] block;
  // An empty file is a success with size 0, unlike a missing one, so callers must look at the
  // return value and not at the size.
  ASSERT_TRUE(LoadWholeFile(folder.path().c_str(), "empty.bin", &size, &block));
  EXPECT_EQ(size, 0u);
  delete[] block;

  // The pointer still holds the block just freed. Cleared here, it lets the last check of the test
  // show that none of the failing calls stored anything.
  block = nullptr;
  EXPECT_FALSE(LoadWholeFile(folder.path().c_str(), "missing.bin", &size, &block));
  // The folder's own parent's file, named through "..": refused.
  const std::string inner = folder / "inner";
  // The folder really exists, so "../data.bin" names a file that is there, and the refusal below
  // can't be put down to a missing file.
  ASSERT_TRUE(qv::platform::MakeFolders(inner.c_str()));
  EXPECT_FALSE(LoadWholeFile(inner.c_str(), "../data.bin", &size, &block));
  EXPECT_FALSE(LoadWholeFile(inner.c_str(), (folder / "data.bin").c_str(), &size, &block));
  EXPECT_FALSE(LoadWholeFile(folder.path().c_str(), "inner", &size, &block));  // a folder
  EXPECT_EQ(block, nullptr);
}

TEST(Anim2DMaskTest, GreyMasksRunFromTheImagesBottomUp) {
  qv::test::TempFolder folder;
  // Two rows of four pixels: 10 to 40 on top, 50 to 80 below. The loaded mask must start with 50;
  // the rows swap places but the pixels within each row keep their order.
  const std::vector<uint8_t> grey = {10, 20, 30, 40, 50, 60, 70, 80};  // r0 then r1
  ASSERT_TRUE(qv::test::WriteBytes(folder / "mask.png", qv::test::MakeGreyPng(4, 2, grey)));
  ASSERT_TRUE(qv::test::WriteBytes(folder / "mask.tga", qv::test::MakeGreyTga(4, 2, grey)));
  for (const char* name : {"mask.png", "mask.tga"}) {
    SCOPED_TRACE(name);
    uint8_t* mask = nullptr;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(Anim2DLoadMask((folder / name).c_str(), &mask, &width, &height, nullptr));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 8), (std::vector<uint8_t>{50, 60, 70, 80, 10, 20, 30, 40}));
    // The mask is the caller's to free, with delete[], once for each successful load.
    delete[] mask;
  }
}

TEST(Anim2DMaskTest, OtherFilesAreRefused) {
  qv::test::TempFolder folder;
  // Four channels for each of the 4 x 2 pixels, 32 bytes in all.
  const std::vector<uint8_t> rgba(4 * 4 * 2, 200);
  ASSERT_TRUE(qv::test::WriteBytes(folder / "colour.png", qv::test::MakePng(4, 2, rgba)));
  ASSERT_TRUE(qv::test::WriteBytes(folder / "text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}));
  ASSERT_TRUE(qv::test::WriteBytes(folder / "empty.png", {}));
  struct Case {
    std::string path;
    bool debug_text;
  };
  // The colour image can be decoded but has the wrong format, and it alone is reported on stderr.
  // Unreadable, empty and missing files fail silently.
  for (const Case& c : {Case{folder / "colour.png", true}, Case{folder / "text.png", false},
                        Case{folder / "empty.png", false}, Case{folder / "missing.png", false}}) {
    SCOPED_TRACE(c.path);
    uint8_t* mask = nullptr;
    // -1 is no possible width, so finding it unchanged below proves that a failed load leaves the
    // outputs alone.
    int32_t width = -1, height = -1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Anim2DLoadMask(c.path.c_str(), &mask, &width, &height, nullptr));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.debug_text ? "illegal file format: \"" + c.path + "\" must be 8bit gray scale.\n" : "");
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(width, -1);
  }
  uint8_t* mask = nullptr;
  int32_t width = 0, height = 0;
  // 3 and -1 lie just outside the indices 0 to 2 of a set of three source images.
  EXPECT_FALSE(Anim2DLoadModelSourceImage(folder.path().c_str(), 3, &width, &height, &mask, nullptr));
  EXPECT_FALSE(Anim2DLoadModelSourceImage(folder.path().c_str(), -1, &width, &height, &mask, nullptr));
}

// ------------------------------------------------------ a face from a folder

class Anim2DFolderModelTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    // If this fails, the test body is skipped but TearDown still runs.
    ASSERT_TRUE(SetupMemoryMap());
    Anim2DInit();
    // The mouth parameter (key 3) reads depth map 5 and torso map 4.
    qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.params[1].depth_map = 5;
    plan.params[1].torso_map = 4;
    model_ = qv::test::BuildFaceModel(plan);
    tex_ = qv::test::MakeTexturePack({qv::test::MakeTga(2, 2, std::vector<uint8_t>(16, 255))});
  }
  void TearDown() override {
    // SetUp is undone in reverse. The port shuts down and the allocator is cleared while the
    // memory map still stands; the device of the base class goes last.
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    TermMemoryMap();
    NullRendererTest::TearDown();
  }
  // Without sources a null array is passed, and the folder then needs none of the three grey
  // source files. The folder must be written before this call, and a face that comes back must go
  // through Free.
  FaceContext* Load(int32_t mode, bool sources) {
    return Anim2DLoadModel(model_.data(), model_.size(), tex_.data(), static_cast<uint32_t>(tex_.size()),
                           parts_, layers_, &base_, sources ? sources_ : nullptr, mode, Anim2DGetDrawPort(),
                           folder_.path().c_str());
  }
  // Takes the same arrays that Load filled and nulls their entries, which lets a test load again
  // into them.
  void Free(FaceContext* face) { Anim2DFreeModelImages(face, parts_, layers_, &base_, sources_); }
  // Source images of w x h, every value `value`.
  void Sources(int w, int h, uint8_t value) {
    // Appends to the plan, so it has to run before the folder is written, and a later assignment
    // to plan_.files would throw these three away.
    for (const char* name : {"facez.tga", "torso_factor.tga", "hairz.tga"})
      plan_.files.push_back({name, qv::test::MakeGreyTga(w, h, std::vector<uint8_t>(w * h, value))});
  }
  static std::vector<uint8_t> Grey(int w, int h, uint8_t value) {
    return qv::test::MakeGreyPng(w, h, std::vector<uint8_t>(w * h, value));
  }
  static std::vector<uint8_t> Colour(uint8_t r, uint8_t g, uint8_t b) {
    return qv::test::MakeTga(1, 1, {r, g, b, 255});
  }

  qv::test::TempFolder folder_;
  qv::test::FaceFolderPlan plan_;
  std::vector<uint8_t> model_, tex_;
  // The holders start out null, so a slot that no layer took can be told from a used one.
  FaceImage* parts_[kAnim2DPartImages] = {};
  FaceImage* layers_[kAnim2DLayerImages] = {};
  FaceImage* base_ = nullptr;
  uint8_t* sources_[3] = {};
};

TEST_F(Anim2DFolderModelTest, DrawLinesTakeHoldersInFileOrder) {
  // Two of the four lines load. Number 3 takes holder 0 and number 1 takes holder 1, so holders
  // follow the order of successful loads and not the layer numbers. Number 2 fails twice and falls
  // back to the base image.
  plan_.layer_list = qv::test::BuildFaceLayerList({{"DRAW", 3, "mouth", "red.tga"},
                                                   {"DRAW", 2, "", "missing.tga"},
                                                   {"DRAW", 1, "", "green.tga"},
                                                   {"DRAW", 2, "", "../outside.tga"}});
  plan_.files = {{"red.tga", Colour(255, 0, 0)}, {"green.tga", Colour(0, 255, 0)}};
  ASSERT_TRUE(qv::test::WriteFaceFolder(folder_.path(), plan_));
  // The file is really put there, so only its name, which leads out of the folder, can keep it
  // from loading.
  ASSERT_TRUE(qv::test::WriteBytes(folder_.path() + "/../outside.tga", Colour(0, 0, 255)));
  FaceContext* face = Load(1, false);
  ::remove((folder_.path() + "/../outside.tga").c_str());
  ASSERT_NE(face, nullptr);
  ASSERT_NE(layers_[0], nullptr);
  ASSERT_NE(layers_[1], nullptr);
  EXPECT_EQ(layers_[2], nullptr);  // the missing and the outside files took none
  EXPECT_EQ(FaceLayerImage(face, 3), layers_[0]);
  EXPECT_EQ(FaceLayerImage(face, 1), layers_[1]);
  EXPECT_EQ(FaceLayerImage(face, 2), base_);
  Free(face);
  for (FaceImage* holder : layers_) EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(base_, nullptr);
}

TEST_F(Anim2DFolderModelTest, ConfigSetsTheDepthAndMasksOfTheGreySizeReachTheFace) {
  plan_.config = qv::test::BuildFaceConfigText(4, 2, 0.5f, 0.25f);
  Sources(4, 2, 0);
  // Torso map 5 has no file; the load must go on without it.
  plan_.layer_list = qv::test::BuildFaceLayerList({{"ZMAP", 5, "", "z5.png", "depth"},
                                                   {"TORSOMAP", 4, "", "t4.png"},
                                                   {"TORSOMAP", 5, "", "missing.png"}});
  plan_.files.push_back({"z5.png", Grey(4, 2, 255)});
  plan_.files.push_back({"t4.png", Grey(4, 2, 51)});
  ASSERT_TRUE(qv::test::WriteFaceFolder(folder_.path(), plan_));
  FaceContext* face = Load(1, true);
  ASSERT_NE(face, nullptr);
  EXPECT_FLOAT_EQ(face->depth_scale, 0.5f);
  EXPECT_FLOAT_EQ(face->pivot[2], 0.25f);
  EXPECT_EQ(face->grey_width, 4);
  EXPECT_EQ(face->grey_height, 2);
  // A white depth map lifts the mouth mesh by the depth scale; the torso map
  // of 51 weighs the mouth mesh by 0.2.
  EXPECT_FLOAT_EQ(FaceFindParamDepths(face, 3)[0], 0.5f);
  // 51 / 255 is 0.2. The division may not come out exact in a float, hence the small tolerance.
  EXPECT_NEAR(FaceFindParamWeights(face, 3)[0], 0.2f, 1e-6f);
  // The masks are freed once the face is prepared: it keeps no pointer to
  // them.
  EXPECT_EQ(face->depth_maps[5], nullptr);
  EXPECT_EQ(face->torso_maps[4], nullptr);
  Free(face);
  for (uint8_t* source : sources_) EXPECT_EQ(source, nullptr);
}

TEST_F(Anim2DFolderModelTest, MasksOfAnotherSizeAreNotHandedOn) {
  Sources(4, 2, 0);
  plan_.layer_list = qv::test::BuildFaceLayerList({{"ZMAP", 5, "", "z5.png", "depth"}});
  // 2 x 2 gives 4 bytes where the 4 x 2 source size calls for 8.
  plan_.files.push_back({"z5.png", Grey(2, 2, 255)});  // would be read past its end
  ASSERT_TRUE(qv::test::WriteFaceFolder(folder_.path(), plan_));
  FaceContext* face = Load(1, true);
  ASSERT_NE(face, nullptr);
  // The map is all white, so had it been used, this depth would not be zero. The load itself still
  // succeeds; only the mask is left out.
  EXPECT_FLOAT_EQ(FaceFindParamDepths(face, 3)[0], 0.0f);
  Free(face);
}

TEST_F(Anim2DFolderModelTest, SourceImagesMustAllLoadAtOneSize) {
  MemoryMapPool* pool = GetMemoryMapPool(12);
  // Taken after SetUp, so the fixture's own use of the pool is already counted and any difference
  // after a failed load is memory that was not given back.
  const int32_t before = pool->FreeSpace();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  };
  const Case cases[] = {
      {"hairz.tga missing", {{"facez.tga", Grey(4, 2, 9)}, {"torso_factor.tga", Grey(4, 2, 9)}}},
      {"torso_factor.tga of another size",
       {{"facez.tga", Grey(4, 2, 9)}, {"torso_factor.tga", Grey(4, 4, 9)}, {"hairz.tga", Grey(4, 2, 9)}}},
      {"facez.tga in colour",
       {{"facez.tga", Colour(1, 2, 3)}, {"torso_factor.tga", Grey(4, 2, 9)}, {"hairz.tga", Grey(4, 2, 9)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so files written for an earlier row can't stand in for one that
    // is missing or wrong here.
    qv::test::TempFolder folder;
    plan_.files = c.files;
    ASSERT_TRUE(qv::test::WriteFaceFolder(folder.path(), plan_));
    // Keeps the loader's messages out of the test output; the text itself is not compared.
    testing::internal::CaptureStderr();
    FaceContext* face =
        Anim2DLoadModel(model_.data(), model_.size(), tex_.data(), static_cast<uint32_t>(tex_.size()), parts_,
                        layers_, &base_, sources_, 1, Anim2DGetDrawPort(), folder.path().c_str());
    testing::internal::GetCapturedStderr();
    // A failed load cleans up after itself: no base image, no source masks and no pool memory
    // remain, so there is nothing for the caller to free.
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(base_, nullptr);
    for (uint8_t* source : sources_) EXPECT_EQ(source, nullptr);
    EXPECT_EQ(pool->FreeSpace(), before);
  }
}

TEST_F(Anim2DFolderModelTest, ModeTwoDrawsLayersAtTheirSecondRectangle) {
  plan_.layer_list = qv::test::BuildFaceLayerList({{"DRAW", 3, "", "red.tga"}});
  plan_.files = {{"red.tga", Colour(255, 0, 0)}};
  ASSERT_TRUE(qv::test::WriteFaceFolder(folder_.path(), plan_));
  struct Case {
    int32_t mode;
    bool base;
    int32_t state;
  };
  // State 2 needs both mode 2 and a base texture; with either one lacking the state stays 0.
  for (const Case& c : {Case{1, true, 0}, Case{2, true, 2}, Case{2, false, 0}}) {
    SCOPED_TRACE(c.mode);
    // The pack is gone for the rest of the test, so the row without a base has to come last.
    if (!c.base) tex_.clear();
    FaceContext* face = Anim2DLoadModel(model_.data(), model_.size(), tex_.empty() ? nullptr : tex_.data(),
                                        static_cast<uint32_t>(tex_.size()), parts_, layers_, &base_, nullptr,
                                        c.mode, Anim2DGetDrawPort(), folder_.path().c_str());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(FaceLayerImage(face, 3), layers_[0]);
    EXPECT_EQ(face->part_states[3 + 30], c.state);
    // Empties the holders, so the layer of the next row lands in holder 0 again.
    Free(face);
  }
}

}  // namespace
