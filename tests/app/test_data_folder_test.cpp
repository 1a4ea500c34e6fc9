// The minimal game data folder of support/test_data_folder.h, read back
// through the engine's own readers: the file-name file through the
// database's parser with the lookups the boot makes, every package through
// the cat loader, and each file's contents through the reader the game
// hands it to. The make_test_data program around it is run too.
#include "support/test_data_folder.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/text_table.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/stage_header.h"
#include "graphics/model/rcm.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture_pack.h"
#include "platform/audio/xact_data.h"
#include "platform/gfx/image_loader.h"
#include "sound/engine/sound_bank_file.h"
#include "sound/engine/sound_engine.h"
#include "support/audio_driver.h"
#include "support/build_tree.h"
#include "support/loading_screen_writer.h"
#include "support/quest_ui_writer.h"
#include "support/run_program.h"
#include "support/setup_equip_writer.h"
#include "support/setup_pages_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "ui/pointer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using qv::test::TestDataFiles;
using qv::test::WriteTestDataFolder;

// A file that can't be opened gives an empty vector and no error, so the callers find a missing
// file through their own size, load or parse checks.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators skip no whitespace, and with the binary mode above the bytes arrive
  // exactly as stored.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A package loaded into a cat slot of its own, in an area the load sizes.
class LoadedCat {
 public:
  // The area's name comes from the hash of the path, so different packages can be loaded side by
  // side. Two objects on the same path would share one area name, and the first destructor would
  // release it for both, so keep one object per path at a time.
  explicit LoadedCat(const std::string& path) : area_name_("TEST_" + std::to_string(HashName(path.c_str()))) {
    asset_.Init();
    asset_.MakeBuff(1);
    slot_ = asset_.FindSlot("TEST");
    const Bytes bytes = ReadBytes(path);
    const char* error = nullptr;
    loaded_ = CatLoadFromMemory(slot_, GetGameMem()->FindArea(area_name_.c_str()), path.c_str(), bytes.data(),
                                bytes.size(), &error);
    // A load that fails without giving a reason still leaves a visible "?" for the assertion
    // message.
    if (!loaded_) error_ = error != nullptr ? error : "?";
  }
  // Gives up the slot first and then the area its package was loaded into, the reverse of the
  // order in which they were set up.
  ~LoadedCat() {
    asset_.Release();
    GetGameMem()->ReleaseArea(area_name_.c_str());
  }
  // A copy would release the same area a second time from its own destructor, so copying is ruled
  // out. The packages test holds these objects through unique_ptr for that reason.
  LoadedCat(const LoadedCat&) = delete;
  LoadedCat& operator=(const LoadedCat&) = delete;

  bool loaded() const { return loaded_; }
  const std::string& error() const { return error_; }
  // The slot belongs to asset_, so the pointer is good as long as this object lives.
  const CatAssetInfo* slot() const { return slot_; }
  // The n-th entry of that type and name, with its size.
  Bytes Entry(int32_t type, const char* name, int n = 0) const {
    // The bytes are copied out, so the result may outlive the package. An entry that isn't there
    // comes back as an empty vector, the same as an entry of size 0; callers check the size or
    // contents afterwards.
    int32_t size = 0;
    const uint8_t* data = FindCatEntryData(slot_, name, n, type, &size, nullptr);
    return data != nullptr ? Bytes(data, data + size) : Bytes{};
  }

 private:
  std::string area_name_;
  CCatAsset asset_;
  CatAssetInfo* slot_ = nullptr;
  bool loaded_ = false;
  // Stays empty unless the load failed, so it can be streamed into an assertion in either case.
  std::string error_;
};

// An image of a texture pack decoded to RGBA.
struct Image {
  int width = 0, height = 0;
  // Four bytes per pixel, row after row from the top: the pixel at (x, y) starts at 4 * (y * width
  // + x). Empty when the picture couldn't be decoded.
  Bytes rgba;
};
// Returns one image for each index of the pack, even where a picture can't be fetched or decoded.
// Positions therefore match the pack's own numbering, and a bad picture shows up as an empty image
// in the caller's checks of size and pixels.
std::vector<Image> DecodePack(const Bytes& pack) {
  std::vector<Image> images;
  const int n = GetTexturePackCount(pack.data(), static_cast<uint32_t>(pack.size()));
  for (int i = 0; i < n; ++i) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    Image image;
    if (GetTexturePackFile(pack.data(), static_cast<uint32_t>(pack.size()), i, &data, &size)) {
      int channels = 0;
      // The last argument asks for four channels whatever the file holds, while "channels"
      // receives the file's own count and isn't used further. A 16 by 16 picture thus gives 4 * 16
      // * 16 = 1024 bytes, even if it was stored without alpha.
      if (stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &image.width, &image.height,
                                                  &channels, 4)) {
        // The size_t casts make the product size_t arithmetic instead of int. The pixels are
        // copied before the decoder's buffer is freed on the next line.
        image.rgba.assign(pixels, pixels + 4 * size_t(image.width) * size_t(image.height));
        stbi_image_free(pixels);
      }
      // The engine's image reader must take it as it is.
      qv::gfx::ImageInfo info;
      // EXPECT and not ASSERT, because googletest's fatal assertions return from the function
      // without a value and so don't compile in one that returns a vector.
      EXPECT_EQ(qv::gfx::GetImageInfoFromFileInMemory(data, size, &info), qv::gfx::GfxResult::kOk);
      EXPECT_EQ(info.width, static_cast<uint32_t>(image.width));
    }
    images.push_back(std::move(image));
  }
  return images;
}

// The folder written to <temp>/data, which is the data folder of the
// file-name database.
class TestDataFolderTest : public ::testing::Test {
 protected:
  // Memory comes up first, then the settings that name the data folder, then the file-name
  // database; TearDown undoes these in reverse. A failed ASSERT here skips the test body, but
  // googletest still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    const std::string ini = folder_ / "ApplicationConfig.ini";
    // The stream is a temporary that closes at the end of this statement, so the settings are on
    // disk before the next line reads them.
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    std::string error;
    // The empty list leaves no entry out. Nothing is parsed here: a test that needs the database
    // filled calls ParseFileNames itself, while the others open their files by path.
    ASSERT_TRUE(WriteTestDataFolder(data_, {}, &error)) << error;
  }
  void TearDown() override {
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Parses every file of "Fnames/" in name order, as the boot does; the
  // number of files.
  int ParseFileNames() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(data_ + "/Fnames")) files.push_back(e.path());
    // directory_iterator gives files in no fixed order, so the sort is what makes this name order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const Bytes bytes = ReadBytes(file.string());
      EXPECT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr)) << file;
    }
    return static_cast<int>(files.size());
  }

  // The entry of one file-name record, found as its loader looks it up.
  static const FileNameEntry* Find(const qv::test::TestDataFile& f) {
    // The table and both keys are hashed. With the second key included, records that share a table
    // and first key, such as the several UI/TUTORIAL ones, are told apart.
    return FileDbFindPath(HashName(f.table.c_str()), HashName(f.key1.c_str()), HashName(f.key2.c_str()), 0,
                          0);
  }

  // Adds up the entries of each table. Comparing this total with the expected one catches surplus
  // records, which looking up known names can't show.
  static int EntriesInDatabase() {
    int total = 0;
    for (int t = 0; t < FileDbTableCount(); ++t) total += FileDbTableAt(t)->entries.Count();
    return total;
  }

  // The tests compare this text with the paths of the database character by character, so the
  // plain "/" between folder and file matters.
  std::string Path(const std::string& relative) const { return data_ + "/" + relative; }

  qv::test::TempFolder folder_;
  // Must stay declared after folder_, because members are initialised in order of declaration and
  // this one is built from it.
  std::string data_ = folder_ / "data";
};

// ------------------------------------------------------------ file names

TEST_F(TestDataFolderTest, EveryLookupOfTheBootFindsItsFile) {
  ASSERT_EQ(ParseFileNames(), 1);
  // The lookups the loaders make, with the files they must reach.
  struct Lookup {
    const char* table;
    const char* key1;
    // Null where the lookup gives no second key.
    const char* key2;
    const char* path;
  };
  // A record added to the test folder needs a row here or in the checks below, as the entry count
  // at the end of the test has to come out exactly.
  const Lookup lookups[] = {
      {"BOOTSTRAP", "FONT", nullptr, "bootstrap/font.cat"},
      {"BOOTSTRAP", "MAIN", nullptr, "bootstrap/main.cat"},
      {"BOOTSTRAP", "ACT", nullptr, "bootstrap/act.cat"},
      {"UI", "COMMON", nullptr, "ui/common.cat"},
      {"UI", "TITLE", nullptr, "ui/title.cat"},
      {"UI", "VSMODE", nullptr, "ui/vsmode.cat"},
      {"UI", "CONFIG", "Kalvex", "ui/config.cat"},
      {"TEXT", "GAME", nullptr, "text/game.cat"},
      {"TEXT", "JIMAKU", nullptr, "text/jimaku.cat"},
      {"MENU", "RECT", nullptr, "menu/rect.cat"},
      {"SCENARIO", "TABLE", nullptr, "scenario/table.cat"},
      {"SOUND", "ACF", nullptr, "sound/global.acf"},
      {"SOUND", "BGM", "ACB", "sound/BGM.acb"},
      {"SOUND", "SYSTEM", "ACB", "sound/SYSTEM.acb"},
      {"SOUND", "SYS_VOICE", "ACB", "sound/SYS_VOICE.acb"},
      {"SOUND", "SYS_VOICEen", "ACB", "sound/SYS_VOICEen.acb"},
      {"SOUND", "ACTSE", "ACB", "sound/ACTSE.acb"},
      {"SOUND", "ACTSEen", "ACB", "sound/ACTSEen.acb"},
      {"UI", "TUTORIAL", "base", "ui/tutorial_base.cat"},
      {"UI", "ADV", nullptr, "ui/adv.cat"},
      {"UI", "ADVEFF", nullptr, "ui/adveff.cat"},
      {"UI", "CHARSEL", nullptr, "ui/charsel.cat"},
      {"UI", "SETUP", nullptr, "ui/setup.cat"},
      {"UI", "QUEST", nullptr, "ui/quest.cat"},
      {"UI", "GAMENEWS", nullptr, "ui/gamenews.cat"},
      {"UI", "WORLD", nullptr, "ui/world.cat"},
      {"UI", "SOUND", nullptr, "ui/sound.cat"},
      {"UI", "TOWER", nullptr, "ui/tower.cat"},
      {"ADV", "MP00", "POSE00", "adv/MP00_POSE00.cat"},
      {"UI", "TUTORIAL", "tuto01", "ui/tuto01.cat"},
      {"UI", "TUTORIAL", "tuto02", "ui/tuto02.cat"},
      {"UI", "TUTORIAL", "tuto03", "ui/tuto03.cat"},
      {"UI", "TUTORIAL", "tuto04", "ui/tuto04.cat"},
      {"UI", "TUTORIAL", "tuto05", "ui/tuto05.cat"},
      {"UI", "TUTORIAL", "tuto07", "ui/tuto07.cat"},
      {"UI", "TUTORIAL", "tuto08", "ui/tuto08.cat"},
      {"UI", "SETUP_UI", "bg00", "ui/setup_bg00.bin"},
      {"SCENARIO", "SCRIPT", "MAIN", "scenario/script_0.cat"},
      {"SCENARIO", "CSV", nullptr, "scenario/csv.cat"},
      {"LIPSYNC", "MP", nullptr, "scenario/lipsync.cat"},
      {"LIPSYNCen", "MP", nullptr, "scenario/lipsync_en.cat"},
      {"STAGE", "stage00", nullptr, "stage/stage00.cat"},
      {"FIELD", "test", "01", "field/test01.cat"},
      {"ITEM", "ITEM_COMMON", nullptr, "item/common.cat"},
      {"EFFECT", "act", nullptr, "effect/act.cat"},
      {"EFFECT", "n00", "MODELEFFECT", "effect/n00_model.cat"},
      {"UI", "ACTION", nullptr, "ui/action.cat"},
      {"UI", "ACTION_UI", "n00", "ui/hud_n00.tex"},
      {"UI", "ACTION_UI", "g00", "ui/hud_g00.tex"},
      {"UI", "ACT_RESULT", nullptr, "ui/act_result.cat"},
      {"UI", "ACT_RESULT", "num", "ui/result_num.tex"},
      {"UI", "ACT_RESULT", "banner00", "ui/result_banner00.tex"},
      {"UI", "ACT_RESULT", "cha00", "ui/result_cha00.tex"},
      {"CHARA", "n00", "n00_hair00", "chara/n00_model.cat"},
      {"CHARA", "n00", "MOTION", "chara/n00_motion.cat"},
      {"CHARACOS", "n00", "n00_00", "chara/n00_cos.cat"},
      {"WEAPON", "n00", "w_n00_00", "chara/n00_weapon.cat"},
      {"CHARA", "en01", "MODEL", "chara/en01_model.cat"},
      {"CHARA", "en01", "MOTION", "chara/en01_motion.cat"},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(std::string(l.table) + "/" + l.key1);
    // Takes the names themselves; the numbered logo files further down go through FileDbFindPath
    // with hashes instead.
    const FileNameEntry* e = FindFilePath(l.table, l.key1, l.key2, nullptr, 0);
    ASSERT_NE(e, nullptr);
    // The database must hand back the full path, data folder included, though the rows above name
    // files relative to that folder.
    EXPECT_EQ(std::string(e->path), Path(l.path));
    EXPECT_GT(fs::file_size(e->path), 0u);
  }
  // The banks' wave banks are in their bank files: no streamed wave file.
  for (const char* bank : {"BGM", "SYSTEM", "SYS_VOICE", "SYS_VOICEen", "ACTSE", "ACTSEen"}) {
    EXPECT_EQ(FindFilePath("SOUND", bank, "AWB", nullptr, 0), nullptr) << bank;
  }
  // The loading screen's pictures, after the common package of their
  // table and first key.
  for (int c = 0; c < qv::test::kTestLoadingPictures; ++c) {
    // Builds "back00", "back01" and so on. The fixed "0" suits single digits: an eleventh picture,
    // c = 10, would be looked up as "back010".
    const std::string name = "back0" + std::to_string(c);
    SCOPED_TRACE(name);
    const FileNameEntry* e = FindFilePath("UI", "COMMON", name.c_str(), nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->path), Path("ui/" + name + ".tex"));
    // Matching the size against the writer's output shows that the right picture stands under the
    // name, as far as the sizes differ; the contents aren't compared here.
    EXPECT_EQ(fs::file_size(e->path), qv::test::LoadingPictureFile(c).size());
  }
  // The logo's table, and its pictures and movie by number, as the logo
  // looks them up.
  {
    const FileNameEntry* e = FindFilePath("LOGO", "TABLE", nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->path), Path("logo/table.cat"));
  }
  const struct {
    const char* kind;
    // Used as the second key as it is, a plain number and not the hash of a name.
    uint32_t id;
    const char* path;
  } logo_files[] = {{"TEXTURE", 0, "logo/logo00.tex"},
                    {"TEXTURE", 1, "logo/logo01.tex"},
                    {"MOVIE", qv::test::kTestLogoMovieId, qv::test::kTestLogoMoviePath}};
  for (const auto& f : logo_files) {
    SCOPED_TRACE(std::string(f.kind) + " " + std::to_string(f.id));
    const FileNameEntry* e = FileDbFindPath(HashName("LOGO"), HashName(f.kind), f.id, 0, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->path), Path(f.path));
    EXPECT_GT(fs::file_size(e->path), 0u);
  }
  // The 59 rows of the first list, the loading pictures, 1 for the logo's table and the 3 numbered
  // logo files, so 63 plus the pictures.
  const size_t entries = std::size(lookups) + qv::test::kTestLoadingPictures + 1 + std::size(logo_files);
  EXPECT_EQ(EntriesInDatabase(), static_cast<int>(entries));
  // Ties the writer's own list to the database as well: a file listed there but not looked up
  // above makes the counts differ.
  EXPECT_EQ(TestDataFiles().size(), entries);
}

// Makes one case for each table and first key of the folder, plus one with two names together, and
// writes and parses the folder afresh for each.
TEST_F(TestDataFolderTest, WithoutLeavesOutExactlyTheNamedEntries) {
  std::vector<std::vector<std::string>> cases;
  for (const qv::test::TestDataFile& f : TestDataFiles()) {
    const std::string name = f.table + "/" + f.key1;
    // Compares with the previous case alone, so records of one name share a case when they stand
    // next to each other in the list. A name that turned up again later would just be tested
    // twice.
    if (cases.empty() || cases.back().front() != name) cases.push_back({name});
  }
  cases.push_back({"BOOTSTRAP/FONT", "SOUND/SYSTEM"});
  for (const std::vector<std::string>& without : cases) {
    SCOPED_TRACE(without.front() + (without.size() > 1 ? " and more" : ""));
    // Parsing adds to the database, so it is restarted for each case. Otherwise records of an
    // earlier round would still be found and counted.
    FileDbTerm();
    FileDbInit();
    std::string error;
    // Writes over the folder of the previous round. The file-name file has to be replaced and not
    // joined by a second one, which the count of 1 on the next line checks.
    ASSERT_TRUE(WriteTestDataFolder(data_, without, &error)) << error;
    ASSERT_EQ(ParseFileNames(), 1);
    for (const qv::test::TestDataFile& f : TestDataFiles()) {
      const bool left_out = std::count(without.begin(), without.end(), f.table + "/" + f.key1) != 0;
      // Works in both directions: a named record must be gone, and a record that wasn't named must
      // still be there. Find uses the second key too, so each record is checked by itself.
      EXPECT_EQ(Find(f) == nullptr, left_out) << f.table << "/" << f.key1;
      // The file itself is still written.
      EXPECT_TRUE(fs::exists(Path(f.path))) << f.path;
    }
    // A name leaves out every entry of its table and first key.
    size_t left_out = 0;
    for (const qv::test::TestDataFile& f : TestDataFiles()) {
      left_out += std::count(without.begin(), without.end(), f.table + "/" + f.key1) != 0 ? 1 : 0;
    }
    EXPECT_EQ(EntriesInDatabase(), static_cast<int>(TestDataFiles().size() - left_out));
  }
}

// Checks that a refused call has no side effects and that its error text names the culprit.
TEST_F(TestDataFolderTest, BadNamesWriteNothingAndUnwritableFoldersFail) {
  const std::string fresh = folder_ / "fresh";
  // In turn: no slash, no table, no key, an unknown key, a key that is a cut-off form of a real
  // one, a table in the wrong case, and a second key in the place of the first. Matching must
  // therefore be exact, over the whole name.
  const char* const bad_names[] = {"BOOTSTRAP",        "/FONT",     "BOOTSTRAP/", "BOOTSTRAP/NOPE",
                                   "SOUND/SYS_VOICEe", "sound/ACF", "SOUND/ACB"};
  for (const char* name : bad_names) {
    SCOPED_TRACE(name);
    std::string error;
    // The good name comes first, so the call has to check the entire list before it writes, and
    // has to report the second name and not the first.
    EXPECT_FALSE(WriteTestDataFolder(fresh, {"TEXT/GAME", name}, &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    // Not even the folder may be created. The path is shared by the whole loop, so a folder made
    // in one round would fail the later rounds too.
    EXPECT_FALSE(fs::exists(fresh));
  }
  const std::string plain = folder_ / "plain";
  std::ofstream(plain) << "a file, not a folder";
  // Three targets that can't become a folder: an empty path, a path taken by a plain file, and a
  // path below that file.
  for (const std::string& dir : {std::string(), plain, plain + "/below"}) {
    SCOPED_TRACE(dir);
    std::string error;
    EXPECT_FALSE(WriteTestDataFolder(dir, {}, &error));
    EXPECT_FALSE(error.empty());
  }
}

// --------------------------------------------------------------- packages

TEST_F(TestDataFolderTest, PackagesHoldTheEntriesTheGameFindsByName) {
  // One expected count: how many entries of this type and name the package must hold. A count of 0
  // says that there must be none.
  struct Named {
    const char* file;
    int32_t type;
    // Just a pointer: the string behind it has to live until the loop over the list has run.
    const char* name;
    int count;
  };
  std::vector<Named> named = {
      {"bootstrap/font.cat", kCatData, "TEX", 1},
      {"bootstrap/font.cat", kCatData, "BUTTON", 1},
      {"bootstrap/font.cat", kCatData, "FILTER", 1},
      {"bootstrap/font.cat", kCatData, "WIDTH", 1},
      {"bootstrap/main.cat", kCatData, "GAMESTATUS", 1},
      {"bootstrap/main.cat", kCatData, "EQUIP_PARAM", 4},
      {"bootstrap/main.cat", kCatData, "CHARA_PARAM", 1},
      {"bootstrap/act.cat", kCatCameraMotion, "START_CAM", 1},
      {"bootstrap/act.cat", kCatTexture, "SHADOW", 1},
      {"bootstrap/act.cat", kCatModel, "barrier", 1},
      {"bootstrap/act.cat", kCatTexture, "barrier", 1},
      {"bootstrap/act.cat", kCatData, "barrier_w", 1},
      {"effect/n00_model.cat", kCatModel, "n00_ring", 1},
      {"effect/n00_model.cat", kCatMotion, "n00_ring_0", 1},
      {"effect/n00_model.cat", kCatMotion, "n00_ring_1", 1},
      {"scenario/table.cat", kCatData, "FLAG", 1},
      {"scenario/table.cat", kCatData, "EVENT", 1},
      {"scenario/table.cat", kCatData, "QUEST", 1},
      {"scenario/table.cat", kCatData, "QUEST_EV", 1},
      {"stage/stage00.cat", kCatData, "FIELD", 1},
      {"stage/stage00.cat", kCatData, "EVENT", 1},
      {"stage/stage00.cat", kCatData, "ENEMY", 1},
      {"stage/stage00.cat", kCatData, "OBJECT", 1},
      {"chara/en01_model.cat", kCatModel, "BODY", 1},
      {"chara/en01_motion.cat", kCatData, "ANIME", 1},
      {"chara/en01_motion.cat", kCatData, "AI", 1},
      {"chara/en01_motion.cat", kCatData, "CHARA_PARAM", 1},
      // The in-stage display's package.
      {"ui/action.cat", kCatTexture, "ACTION_UI", 12},
      {"ui/action.cat", kCatTexture, "PAUSE_UI_MENU", 1},
      {"ui/action.cat", kCatTexture, "PAUSE_UI_CONTI", 1},
      {"ui/action.cat", kCatTexture, "MAP_UI00", 1},
      {"ui/action.cat", kCatTexture, "MAP_UI01", 1},
      {"ui/action.cat", kCatModel, "COSBRK_UI", 1},
      {"ui/action.cat", kCatMotion, "COSBRK_UI", 1},
      {"ui/action.cat", kCatMatAnim, "COSBRK_UI", 1},
      // The sound test's window and its nine clips.
      {"ui/sound.cat", kCatModel, "SOUND_UI_WIN", 1},
      {"ui/sound.cat", kCatTexture, "SOUND_UI_WIN", 1},
      {"ui/sound.cat", kCatMotion, "SOUND_UI_WIN", qv::test::kSoundClips},
      {"ui/sound.cat", kCatMatAnim, "SOUND_UI_WIN", qv::test::kSoundClips},
  };
  for (int kind = 0; kind < kTextKindCount; ++kind)
    named.push_back({"text/game.cat", kCatData, TextTableName(kind), 1});
  // The common widgets' and windows' layouts and the message window's:
  // models (each with its texture set) and clip motions.
  const struct {
    const char* layout;
    // The "models" number is also used as the number of textures: COMMON_WIN_C stands for 3
    // models, 3 textures and 9 motions under one name.
    int models, clips;
  } layouts[] = {{"TITLE", 1, 3},        {"HELP_WIN", 1, 3},     {"SCROLL", 1, 3},
                 {"SAVELOAD", 1, 3},     {"COMMON_WIN_B", 1, 3}, {"COMMON_WIN_C", 3, 9},
                 {"NOTIFY_WIN_A", 1, 3}, {"NOTIFY_WIN_B", 1, 3}, {"NOTIFY_WIN_C", 3, 8},
                 {"CUR_LENGTH", 1, 10},  {"CUR_WIDTH", 1, 10},   {"CUR_R", 1, 4},
                 {"CUR_L", 1, 4}};
  for (const auto& l : layouts) {
    named.push_back({"ui/common.cat", kCatModel, l.layout, l.models});
    named.push_back({"ui/common.cat", kCatTexture, l.layout, l.models});
    named.push_back({"ui/common.cat", kCatMotion, l.layout, l.clips});
  }
  // TITLE_SWAP is a texture with no model of its own, so the model count is checked to be 0.
  named.push_back({"ui/common.cat", kCatModel, "TITLE_SWAP", 0});
  named.push_back({"ui/common.cat", kCatTexture, "TITLE_SWAP", 1});
  // The set-up package: the skill list's and the partner-rank page's
  // layouts with their clips, and their picture sheets.
  const std::vector<qv::test::UiRigLayout> setup_layouts = qv::test::SetupPagesLayouts();
  for (const qv::test::UiRigLayout& l : setup_layouts) {
    named.push_back({"ui/setup.cat", kCatModel, l.name.c_str(), static_cast<int>(l.models.size())});
    named.push_back({"ui/setup.cat", kCatMotion, l.name.c_str(), static_cast<int>(l.clips.size())});
  }
  // The equipment page's layouts 2, 3 and 6..10 with their clips.
  const std::vector<qv::test::UiRigLayout> equip_layouts = qv::test::SetupEquipLayouts();
  for (const qv::test::UiRigLayout& l : equip_layouts) {
    named.push_back({"ui/setup.cat", kCatModel, l.name.c_str(), static_cast<int>(l.models.size())});
    // Each equipment layout is expected to have the same number of clips, unlike the pages above,
    // which bring their own clip lists.
    named.push_back({"ui/setup.cat", kCatMotion, l.name.c_str(), qv::test::kEquipClips});
  }
  for (const char* sheet : {"SETUP_UI_TEX_1", "SETUP_UI_TEX_2", "SETUP_UI_TEX_3"}) {
    named.push_back({"ui/setup.cat", kCatTexture, sheet, 1});
  }

  // Keeps each package loaded from its first mention to the end of the test. The blocks after the
  // loop take packages from here by name, so a package they use must appear in the list above, or
  // the map would hand them a null pointer.
  std::map<std::string, std::unique_ptr<LoadedCat>> cats;
  for (const Named& n : named) {
    SCOPED_TRACE(std::string(n.file) + " " + n.name);
    // A reference to the map's own element, so the assignment on the next line fills the map.
    std::unique_ptr<LoadedCat>& cat = cats[n.file];
    if (cat == nullptr) cat = std::make_unique<LoadedCat>(Path(n.file));
    ASSERT_TRUE(cat->loaded()) << cat->error();
    EXPECT_EQ(CountCatEntries(cat->slot(), n.type, n.name), n.count);
  }

  // The act package: the opening camera binds, and the shadow is one image.
  const LoadedCat& act = *cats["bootstrap/act.cat"];
  // Bind is given a pointer into this buffer, so the bytes are held in a variable that outlives
  // the Unbind below.
  Bytes camera = act.Entry(kCatCameraMotion, "START_CAM");
  CRcm rcm;
  ASSERT_TRUE(rcm.Bind(camera.data(), camera.size(), nullptr, 0));
  EXPECT_EQ(rcm.GetFrameCount(), qv::test::kTestStartCamFrames);
  rcm.Unbind();
  const std::vector<Image> shadow = DecodePack(act.Entry(kCatTexture, "SHADOW"));
  ASSERT_EQ(shadow.size(), 1u);
  EXPECT_EQ(shadow[0].width, qv::test::kTestShadowPixels);

  // The BOOTSTRAP package: status records by key, and equipment tables
  // whose rows fill their entries.
  const LoadedCat& main = *cats["bootstrap/main.cat"];
  const Bytes status = main.Entry(kCatData, "GAMESTATUS");
  LoadStatusRecords(status.data(), static_cast<int32_t>(status.size()));
  EXPECT_NE(FindStatusRecord(HashName("n00")), nullptr);
  EXPECT_NE(FindStatusRecord(HashName("n01")), nullptr);
  // A key that isn't in the data must give null, which shows that the two hits above aren't just
  // an answer to whatever is asked.
  EXPECT_EQ(FindStatusRecord(HashName("n02")), nullptr);
  const size_t row_bytes[] = {16, 32, 12, 16};  // costume, weapon, hair style, accessory
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const Bytes table = main.Entry(kCatData, "EQUIP_PARAM", n);
    ASSERT_GE(table.size(), 8u);
    // The first word is the number of rows and the second the offset of the first row, here 8,
    // directly after the two words. Three costumes would make 8 + 3 * 16 = 56 bytes.
    uint32_t head[2];
    std::memcpy(head, table.data(), sizeof head);
    EXPECT_EQ(head[1], 8u);
    EXPECT_EQ(table.size(), head[1] + head[0] * row_bytes[n]);
  }
  // The table begins with the number of characters and the offset of a list of block offsets. The
  // check follows that list to the first block and reads the id behind the block's four words, 16
  // bytes in.
  const Bytes levels = main.Entry(kCatData, "CHARA_PARAM");
  ASSERT_GE(levels.size(), 16u);
  uint32_t characters = 0, offsets = 0, first_block = 0;
  std::memcpy(&characters, levels.data(), 4);
  std::memcpy(&offsets, levels.data() + 4, 4);
  std::memcpy(&first_block, levels.data() + offsets, 4);
  EXPECT_EQ(characters, 2u);
  uint32_t id = 0;
  std::memcpy(&id, levels.data() + first_block + 16, 4);  // the head follows the block's four words
  EXPECT_EQ(id, HashName("n00"));

  // The stage package: a header naming the field, one Start event, one
  // enemy group ahead of it, one field object "barrier"; the stage loader
  // finds it by index.
  const LoadedCat& stage = *cats["stage/stage00.cat"];
  const Bytes field = stage.Entry(kCatData, "FIELD");
  StageHeader header;
  // Null is the good result here.
  ASSERT_EQ(ReadStageHeader(field.data(), field.size(), &header), nullptr);
  EXPECT_STREQ(header.fieldName, qv::test::kTestStageFieldName);
  EXPECT_EQ(header.fieldNumber, qv::test::kTestStageFieldNumber);
  // The header accounts for the whole entry, with no bytes left over behind it.
  EXPECT_EQ(header.bytes, field.size());
  const Bytes events = stage.Entry(kCatData, "EVENT");
  // A little-endian count of 1, then the name with its length in front: 4 + 1 + 5 = 10 bytes.
  // Another 36 bytes of record follow, so the entry has 46 in total, and the exact comparison
  // rules out a second event.
  const Bytes start = {1, 0, 0, 0, 5, 'S', 't', 'a', 'r', 't'};
  ASSERT_EQ(events.size(), start.size() + 36);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), events.begin()));
  const Bytes objects = stage.Entry(kCatData, "OBJECT");
  const Bytes barrier = {1, 0, 0, 0, 7, 'b', 'a', 'r', 'r', 'i', 'e', 'r'};
  // At least this size and not exactly, because more data of the object follows the 36 bytes.
  ASSERT_GE(objects.size(), barrier.size() + 36);
  EXPECT_TRUE(std::equal(barrier.begin(), barrier.end(), objects.begin()));
  float barrier_z = 1.0f;
  // The name part takes 4 + 1 + 7 = 12 bytes and the position follows as floats, so z, the third,
  // lies at byte 12 + 8 = 20.
  std::memcpy(&barrier_z, objects.data() + barrier.size() + 8, 4);
  EXPECT_FLOAT_EQ(barrier_z, qv::test::kTestBarrierPosition[2]);
  // The next name with its length in front, expected right after the fixed part, at byte 12 + 36 =
  // 48.
  const Bytes box = {3, 'B', 'o', 'x'};
  EXPECT_TRUE(
      std::equal(box.begin(), box.end(), objects.begin() + static_cast<std::ptrdiff_t>(barrier.size() + 36)));
  // One "EnmSolo" record ahead of the Start event and to its side, its
  // member "en01".
  const Bytes enemy = stage.Entry(kCatData, "ENEMY");
  const Bytes solo = {1, 0, 0, 0, 7, 'E', 'n', 'm', 'S', 'o', 'l', 'o'};
  ASSERT_GE(enemy.size(), solo.size() + 36);
  EXPECT_TRUE(std::equal(solo.begin(), solo.end(), enemy.begin()));
  float x = 0.0f, z = 0.0f;
  // Laid out like the object above: x at byte 12 and z at byte 20.
  std::memcpy(&x, enemy.data() + solo.size(), 4);
  std::memcpy(&z, enemy.data() + solo.size() + 8, 4);
  EXPECT_FLOAT_EQ(x, qv::test::kTestStageStart[0] + qv::test::kTestEnemyAside);
  // Ahead means towards smaller z: the distance is subtracted from the z of the start, while the
  // offset to the side is added to x.
  EXPECT_FLOAT_EQ(z, qv::test::kTestStageStart[2] - qv::test::kTestEnemyAhead);
  // Two names, each with its length in front: first "Solo", then the enemy "en01", starting at
  // byte 48 of the entry.
  const Bytes member = {4, 'S', 'o', 'l', 'o', 4, 'e', 'n', '0', '1'};
  EXPECT_TRUE(std::equal(member.begin(), member.end(),
                         enemy.begin() + static_cast<std::ptrdiff_t>(solo.size() + 36)));
}

TEST_F(TestDataFolderTest, FontFilterAndWidthBuildTheDocumentedTableOverTheDocumentedTexture) {
  const LoadedCat font(Path("bootstrap/font.cat"));
  ASSERT_TRUE(font.loaded()) << font.error();
  const Bytes filter = font.Entry(kCatData, "FILTER");
  const Bytes width = font.Entry(kCatData, "WIDTH");
  ASSERT_TRUE(BuildFontTable(filter.data(), static_cast<int>(filter.size()), width.data(), 0, 11));
  const FontTable* table = GetFontTable(0);
  EXPECT_EQ(table->proportional, 1);
  EXPECT_EQ(table->separate_numbering, 0);
  EXPECT_EQ(table->cell_width, 32);
  EXPECT_EQ(table->cell_height, 32);
  EXPECT_EQ(table->line_height, 32);
  EXPECT_EQ(table->wide_advance, 32);
  const std::string chars = qv::test::kTestFontChars;
  for (size_t n = 0; n < chars.size(); ++n) {
    SCOPED_TRACE(chars[n]);
    // The narrow table starts at the space character, 0x20, so 'A' (0x41) is entry 33.
    const GlyphEntry& glyph = table->narrow[chars[n] - 0x20];
    EXPECT_EQ(glyph.present, 1);
    // Cells are numbered in the order of kTestFontChars, which is also how the texture is read
    // below.
    EXPECT_EQ(glyph.cell, n);
    // The widths start behind five leading elements, so the character at position n has its width
    // at 5 + n.
    EXPECT_EQ(glyph.advance, qv::test::kTestFontWidthTable[5 + n]);
  }
  // A character that the test font doesn't have must be marked absent.
  EXPECT_EQ(table->narrow['F' - 0x20].present, 0);

  // Every pixel of the texture is as documented, and sampling the middle of
  // each quadrant tells every glyph apart.
  const std::vector<Image> tex = DecodePack(font.Entry(kCatData, "TEX"));
  ASSERT_EQ(tex.size(), 1u);
  const Image& image = tex[0];
  ASSERT_EQ(image.width, qv::test::kTestFontTexturePixels);
  ASSERT_EQ(image.height, qv::test::kTestFontTexturePixels);
  const int cell = qv::test::kTestFontCellPixels;
  // Counting the wrong pixels gives one failure with a number, instead of one failure for each
  // pixel.
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Sixteen cells to a row: the fourth cell of the second row is 1 * 16 + 3 = 19.
      const int n = (y / cell) * 16 + x / cell;
      // Cells after the last character have to be blank. The bound is tested first, so chars isn't
      // read past its end.
      const bool ink =
          n < static_cast<int>(chars.size()) && qv::test::TestFontInk(chars[n], x % cell, y % cell);
      const uint8_t* p = &image.rgba[4 * (size_t(y) * image.width + x)];
      // Ink is opaque white and the rest is transparent black, so one value serves for all four
      // channels.
      const uint8_t want = ink ? 255 : 0;
      wrong += p[0] != want || p[1] != want || p[2] != want || p[3] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  std::vector<int> masks;
  for (size_t n = 0; n < chars.size(); ++n) {
    int mask = 0;
    // Sample points in pixels within a cell, in the order top left, top right, bottom left, bottom
    // right, which set the bits 1, 2, 4 and 8. A glyph with ink at both left points and no others
    // gives 1 + 4 = 5.
    const int centres[4][2] = {{5, 5}, {11, 5}, {5, 11}, {11, 11}};
    for (int q = 0; q < 4; ++q) {
      const int x = static_cast<int>(n % 16) * cell + centres[q][0],
                y = static_cast<int>(n / 16) * cell + centres[q][1];
      // The alpha byte is enough here, since the loop above has compared all four channels.
      if (image.rgba[4 * (size_t(y) * image.width + x) + 3] == 255) mask |= 1 << q;
    }
    EXPECT_EQ(mask, qv::test::TestFontQuadrants(chars[n])) << chars[n];
    // "masks" holds the glyphs seen so far, so a count of 0 means this pattern is new. Four
    // quadrants allow 16 patterns, which limits how many characters the test font can have.
    EXPECT_EQ(std::count(masks.begin(), masks.end(), mask), 0) << chars[n];
    masks.push_back(mask);
  }

  const std::vector<Image> buttons = DecodePack(font.Entry(kCatData, "BUTTON"));
  // Fatal, because the loop indexes the list of colours by the number of pictures.
  ASSERT_EQ(buttons.size(), qv::test::kTestButtonColours.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(buttons[i].width, qv::test::kTestButtonPixels);
    const auto& colour = qv::test::kTestButtonColours[i];
    for (size_t p = 0; p < buttons[i].rgba.size(); p += 4) {
      // Each picture has one flat colour. The check stops at the first wrong pixel and prints its
      // number, as there are four bytes to a pixel.
      ASSERT_TRUE(std::equal(colour.begin(), colour.end(), buttons[i].rgba.begin() + p)) << p / 4;
    }
  }
}

// ------------------------------------------------------------------ texts

TEST_F(TestDataFolderTest, TextTablesBindAndHoldTheLabelsTheGameReads) {
  const LoadedCat text(Path("text/game.cat"));
  ASSERT_TRUE(text.loaded()) << text.error();
  for (int kind = 0; kind < kTextKindCount; ++kind) {
    int32_t size = 0;
    const uint8_t* data = GetCatData(text.slot(), TextTableName(kind), 0, &size);
    EXPECT_TRUE(BindTextTable(kind, data, size)) << TextTableName(kind);
  }
  // A label listed n times holds its texts as its entries 0..n-1.
  std::map<std::pair<int, std::string>, int> entries;
  for (const qv::test::TestText& t : qv::test::TestGameTexts()) {
    SCOPED_TRACE(t.label);
    // The counter is read before it is raised: the first text of a label is entry 0 and the next
    // is entry 1. The kind is part of the key, so the same label in two tables is counted apart.
    const int n = entries[{t.kind, t.label}]++;
    const char* found = GetTextByLabel(t.kind, t.label, n);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, t.text);
  }
  // The labels read by the shell's close prompt and by the save screens.
  ASSERT_NE(GetGameText("CLOSE_TEXT", 0), nullptr);
  const char* system_labels[] = {
      "SAVE_CONFIRM", "SAVE_PLAYTIME", "SAVE_LEVEL",  "SAVE_NAME_ST", "SAVE_NAME_ED",
      "SAVE_QUEST",   "SAVE_TOWER",    "SAVE_PEOPLE", "n00",          "n09"};
  for (const char* label : system_labels) EXPECT_NE(GetSystemText(label, 0), nullptr) << label;
  EXPECT_EQ(GetSystemText("CLOSE_TEXT", 0), nullptr);  // kind 1 only
  EXPECT_NE(GetWeaponName(0), nullptr);
  // The two prompts are drawn with the test font alone.
  for (const char* label : {"CLOSE_TEXT", "SAVE_CONFIRM"}) {
    // The first letter picks the reader: 'C' stands for CLOSE_TEXT in the game texts, anything
    // else for the system texts.
    const std::string prompt = label[0] == 'C' ? GetGameText(label, 0) : GetSystemText(label, 0);
    // Holds for each character of the prompt, so spaces and punctuation must be in the test font
    // as well.
    EXPECT_EQ(prompt.find_first_not_of(qv::test::kTestFontChars), std::string::npos) << prompt;
  }
  // Takes the bindings back before "text" and its package go out of scope, so the next test starts
  // without them.
  for (int kind = 0; kind < kTextKindCount; ++kind) BindTextTable(kind, nullptr, 0);
}

// Reads the package directly with the entry functions, without a cat slot. Each table is a count,
// then two offsets per row, for the cue and its text, both measured from the start of the table.
TEST_F(TestDataFolderTest, SubtitleTablesMapCueNamesToTexts) {
  const Bytes pack = ReadBytes(Path("text/jimaku.cat"));
  ASSERT_EQ(GetPackageEntryCount(pack.data(), pack.size()), qv::test::kTestSubtitleTables);
  std::vector<qv::test::TestSubtitle> read;
  for (int t = 0; t < qv::test::kTestSubtitleTables; ++t) {
    int32_t size = 0;
    const uint8_t* table = GetPackageEntry(pack.data(), pack.size(), t, &size);
    ASSERT_NE(table, nullptr);
    int32_t count = 0;
    std::memcpy(&count, table, 4);
    // Widened to 64 bits so that a huge count can't overflow and slip through. Two rows need 4 + 8
    // * 2 = 20 bytes ahead of the strings.
    ASSERT_LE(4 + 8 * int64_t{count}, size);
    for (int32_t i = 0; i < count; ++i) {
      int32_t at[2];
      std::memcpy(at, table + 4 + 8 * i, sizeof at);
      for (int32_t offset : at) {
        ASSERT_GE(offset, 0);
        ASSERT_LT(offset, size);
        // Each string must end inside its table; without this the string comparisons below could
        // run on past the data.
        ASSERT_NE(std::memchr(table + offset, 0, static_cast<size_t>(size - offset)), nullptr);
      }
      // The rows point into "pack" and don't copy the strings, so "pack" has to outlive the
      // comparison.
      read.push_back(
          {t, reinterpret_cast<const char*>(table + at[0]), reinterpret_cast<const char*>(table + at[1])});
    }
  }
  const std::vector<qv::test::TestSubtitle>& want = qv::test::TestSubtitles();
  // The rows are compared by position, so table order and row order within a table count too.
  ASSERT_EQ(read.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(read[i].table, want[i].table);
    EXPECT_STREQ(read[i].cue, want[i].cue);
    EXPECT_STREQ(read[i].text, want[i].text);
  }
}

TEST_F(TestDataFolderTest, PointerRectanglesAreFoundByScreenAndName) {
  const Bytes table = ReadBytes(Path("menu/rect.cat"));
  // The pointer state is shared by the whole program and is handed this test's table; the last
  // line of the test takes it away again.
  GetPointerState().SetTable(table.data(), table.size());
  std::map<int, int> per_screen;
  for (const qv::test::TestPointerRect& r : qv::test::TestPointerRects()) {
    SCOPED_TRACE(r.name);
    ++per_screen[r.screen];
    const NamedRect* found = PointerRectTable::FindRect(r.screen, r.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->x, r.x);
    EXPECT_EQ(found->y, r.y);
    EXPECT_EQ(found->width, r.width);
    EXPECT_EQ(found->height, r.height);
  }
  for (int screen = 0; screen < qv::test::kTestPointerScreens; ++screen) {
    // Catches rectangles that the list doesn't name. A screen without any gets 0 from the map, so
    // it must be empty in the table too.
    EXPECT_EQ(PointerRectTable::Count(screen), per_screen[screen]) << screen;
  }
  EXPECT_EQ(per_screen[13], 2);
  EXPECT_NE(PointerRectTable::FindRect(13, "sel2_yes"), nullptr);
  EXPECT_NE(PointerRectTable::FindRect(8, "page_r"), nullptr);
  GetPointerState().SetTable(nullptr, 0);
}

// --------------------------------------------------------------- scenario

constexpr int kBoardCapacity = 100;

// Installs the flag, event and quest tables, resets the flags to a new game's state, then follows
// how quests open as flags are set.
TEST_F(TestDataFolderTest, ScenarioTablesInstallWithTheirDefaultsAndOpenTheFirstQuests) {
  const LoadedCat scenario(Path("scenario/table.cat"));
  ASSERT_TRUE(scenario.loaded()) << scenario.error();
  Bytes flags = scenario.Entry(kCatData, "FLAG");
  LoadFlagTable(flags.data(), static_cast<int32_t>(flags.size()));
  const Bytes events = scenario.Entry(kCatData, "EVENT");
  const Bytes quests = scenario.Entry(kCatData, "QUEST");
  const Bytes quest_events = scenario.Entry(kCatData, "QUEST_EV");
  ASSERT_TRUE(SetEventTable(events.data(), static_cast<int32_t>(events.size())));
  ASSERT_TRUE(SetQuestTable(quests.data(), static_cast<int32_t>(quests.size())));
  ASSERT_TRUE(SetQuestEventTable(quest_events.data(), static_cast<int32_t>(quest_events.size())));
  // The resets come after the flag table is installed, and the checks below then find flags at
  // their defaults, such as the 7.
  ResetGameData(0);
  ResetFlagBank2(0);
  ResetFlagBank1(0);
  ResetFlagBank0(0);

  EXPECT_EQ(CountFlagDefinitions(-1), static_cast<int>(qv::test::TestScenarioPlan().flags.size()));
  EXPECT_EQ(GetFlagKindByName(qv::test::kTestDefault7Flag), kFlagInt32);
  EXPECT_EQ(GetFlagValue(qv::test::kTestDefault7Flag), 7);
  SetFlagValue(qv::test::kTestDefault7Flag, 3);
  EXPECT_EQ(GetFlagValue(qv::test::kTestDefault7Flag), 3);
  // Resetting bank 2 brings back the 7, so a reset restores the default from the table and doesn't
  // simply clear the value.
  ResetFlagBank2(0);
  EXPECT_EQ(GetFlagValue(qv::test::kTestDefault7Flag), 7);
  EXPECT_TRUE(IsFlagDefined("OpeningMovie"));
  EXPECT_FALSE(IsFlagSet("OpeningMovie"));

  EXPECT_EQ(GetEventCount(), 4);
  EXPECT_EQ(FindEventIndex("adv200"), 2);
  EXPECT_EQ(FindEventIndex(qv::test::kTestTowerScene), 3);
  // The 59 quests by index: q1_00 at 0, the fifty floors at 1 to 50, one more mission at 51 and
  // q1_01 at 52, which leaves six at 53 to 58.
  ASSERT_EQ(GetQuestCount(), 59);
  EXPECT_EQ(GetQuestEventCount(), GetQuestCount());
  EXPECT_EQ(FindQuestIndexByName("q1_00"), 0);
  for (int floor = 0; floor < 50; ++floor) EXPECT_EQ(MakeMissionId(floor, 2), floor + 1) << floor;
  EXPECT_EQ(MakeMissionId(0, 1), 51);
  EXPECT_EQ(FindQuestIndexByName("q1_01"), 52);
  // Floors run from 0 to 49, so 50 is the first number out of range and gives -1.
  EXPECT_EQ(MakeMissionId(50, 2), -1);

  // The open flags change when this is called, so it is run once for the new game and again after
  // progress is set.
  UpdateQuestOpenFlags();
  EXPECT_TRUE(IsFlagSet("Op_q1_00"));
  EXPECT_TRUE(IsFlagSet("Op_floor00"));
  EXPECT_FALSE(IsFlagSet("Op_floor01"));
  EXPECT_FALSE(IsFlagSet("Op_colosseum00"));
  SetFlagValue("floor00", 1);
  SetFlagValue("adv200", 1);
  UpdateQuestOpenFlags();
  EXPECT_TRUE(IsFlagSet("Op_floor01"));
  // Clearing floor 0 opens floor 1 and no further, so a single pass doesn't run on through the
  // tower.
  EXPECT_FALSE(IsFlagSet("Op_floor02"));
  EXPECT_TRUE(IsFlagSet("Op_colosseum00"));

  // Place 0 holds the two story quests and the board's six, last row
  // first: one irregular, one for two players, one cleared.
  int ids[kBoardCapacity] = {};
  // Fatal, because the loop below reads exactly eight ids.
  ASSERT_EQ(ListOpenQuestsOfDungeon(0, ids, kBoardCapacity, nullptr), 8);
  int irregular = 0, two_player = 0, cleared = 0;
  for (int i = 0; i < 8; ++i) {
    irregular += IsIrregularQuest(ids[i]) ? 1 : 0;
    two_player += GetQuestBoardValue(ids[i]) == 2 ? 1 : 0;
    cleared += IsQuestFlagSet(ids[i]) ? 1 : 0;
  }
  EXPECT_EQ(irregular, 1);
  EXPECT_EQ(two_player, 1);
  EXPECT_EQ(cleared, 1);
  // The list runs from the last row to the first, so quest 0 stands at the end.
  EXPECT_EQ(ids[7], FindQuestIndexByName("q1_00"));
  // The event is closed until its own open flag is set; the same call is tried before and after.
  EXPECT_FALSE(IsCityEventAvailable(8, 2));
  SetFlagValue("Op_adv507_n08_02", 1);
  EXPECT_TRUE(IsCityEventAvailable(8, 2));

  // The tables, the flags and the game data are shared by the whole program, so they are cleared
  // for the tests that follow.
  ReleaseScenarioData();
  ResetFlagStore();
  ResetGameData(0);
}

// ------------------------------------------------------------------ sound

TEST_F(TestDataFolderTest, SoundFilesPassTheEngineAndTheBanksNameTheirCues) {
  // Chosen before the engine starts, so no real sound device is needed. As the first local it is
  // destroyed last, after the engine's release at the end of the test.
  const qv::test::ScopedAudioDriver driver("dummy");
  const Bytes globals = ReadBytes(Path("sound/global.acf"));
  // Checked first because the header size is subtracted from the file size below, and an unsigned
  // difference would wrap around for a shorter file.
  ASSERT_GE(globals.size(), kSoundFileHeaderBytes);
  qv::audio::GlobalSettingsLayout layout;
  ASSERT_TRUE(qv::audio::CheckGlobalSettings(globals.data() + kSoundFileHeaderBytes,
                                             globals.size() - kSoundFileHeaderBytes, &layout, nullptr));
  // The file header in front of the settings repeats the number of categories, and the two must
  // agree.
  EXPECT_EQ(layout.category_count, SoundFileWord(globals.data(), 1));
  EXPECT_EQ(layout.category_count, 20);

  // One mebibyte, 1,048,576 bytes. The buffer is declared ahead of the pool that uses it, so it is
  // also freed after the pool.
  constexpr int32_t kPoolBytes = 1 << 20;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPoolBytes]);
  BlockPool pool;
  pool.AttachBuffer(buffer.get(), kPoolBytes, 1);
  SoundEngineSetup(nullptr);
  SoundEngineInit(&pool, globals.data(), globals.size());
  ASSERT_NE(GetSoundEngineRecord(), nullptr);
  const std::vector<qv::test::TestSoundBank>& banks = qv::test::TestSoundBanks();
  for (size_t i = 0; i < banks.size(); ++i) {
    SCOPED_TRACE(banks[i].name);
    const Bytes file = ReadBytes(Path(std::string("sound/") + banks[i].name + ".acb"));
    BankFileHeader header;
    ASSERT_TRUE(ReadBankFileHeader(file.data(), file.size(), &header));
    EXPECT_GT(header.waveBankSize, 0u);
    // The position in the list is used as the bank's number, which the cue lookups below pass
    // again. A result of 1 means the bank was taken.
    ASSERT_EQ(SoundEngineRegisterBank(static_cast<int>(i), file.data(), file.size(), nullptr,
                                      HashName(banks[i].name)),
              1);
    for (const std::string& cue : banks[i].cues)
      EXPECT_GE(MakeCueId(cue.c_str(), static_cast<int>(i)), 0) << cue;
  }
  // The interface sounds by the names the front end plays them by.
  const int system = 1;
  // Guards the fixed number above: if the order of the banks changes, this fails here instead of
  // as a row of missing cues.
  ASSERT_STREQ(banks[system].name, "SYSTEM");
  for (const char* cue :
       {"CURSOR", "CANCEL", "DECIDE", "SET", "WND_OPEN", "WND_CLOSE", "WND_PAGE", "sys_gamen_seni"}) {
    EXPECT_GE(MakeCueId(cue, system), 0) << cue;
  }
  // Cue names are matched by case: "CURSOR" is found above, while "cursor" gives -1.
  EXPECT_EQ(MakeCueId("cursor", system), -1);
  // Every entry of the sound test names a music cue.
  ASSERT_STREQ(banks[0].name, "BGM");
  for (int n = 0; n < qv::test::kTestSoundEntries; ++n) {
    EXPECT_GE(MakeCueId(qv::test::TestSoundCue(n), 0), 0) << n;
  }
  // Called while the pool, its buffer and the global settings are still in scope, since the engine
  // was given all three.
  SoundEngineRelease();
}

// ---------------------------------------------------------------- program

TEST_F(TestDataFolderTest, TheProgramWritesTheSameFolderAndRefusesBadArguments) {
  const std::string out = folder_ / "out", err = folder_ / "err.txt", plain = folder_ / "plain";
  std::ofstream(plain) << "a file, not a folder";
  // One run of the program: its arguments as typed in a shell, and the outcome expected of it. The
  // single quotes keep a path with spaces in one piece.
  struct Case {
    std::string args;
    int exit_code;
    const char* message;  // in stderr; null for a good run
  };
  // The first case is the good run and fills the output folder. The refused ones after it must
  // leave the files compared at the end as they were, even those that name the same folder.
  const Case cases[] = {
      {"'" + out + "' --without SOUND/SYSTEM --without TEXT/JIMAKU", 0, nullptr},
      {"", 1, "no folder"},
      {"'" + out + "' --without", 1, "TABLE/KEY"},
      {"'" + out + "' --without NOPE/X", 1, "NOPE/X"},
      {"'" + out + "' --bogus", 1, "--bogus"},
      {"'" + out + "' '" + plain + "'", 1, "more than one"},
      {"'" + plain + "/below'", 1, "cannot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const qv::test::ProgramRun run = qv::test::RunProgram(std::string(QV_MAKE_TEST_DATA) + " " + c.args, err);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.message != nullptr) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  // The good run wrote what the library writes.
  std::string error;
  // The names left out have to match those of the good run, or the two file-name files would
  // differ.
  ASSERT_TRUE(WriteTestDataFolder(data_, {"SOUND/SYSTEM", "TEXT/JIMAKU"}, &error)) << error;
  for (const std::string& relative :
       {std::string(qv::test::kTestDataFnmPath), std::string("sound/SYSTEM.acb")}) {
    // The two folders have different paths, so equal bytes also show that the file-name file
    // doesn't depend on where it is written. SYSTEM.acb is compared because its record was left
    // out while the file itself must still be there.
    EXPECT_EQ(ReadBytes(out + "/" + relative), ReadBytes(Path(relative))) << relative;
  }
}

}  // namespace
