// Font 0 set up from a font package on the null device: the test data
// folder's package, and the same package with its tables broken.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "flow/boot.h"
#include "graphics/null_renderer.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"
#include "support/cat_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/memory/game_mem.h"

namespace {

using Bytes = std::vector<uint8_t>;

// SetUp loads the test folder's good package once and keeps copies of its four FONT entries.
// Package() rebuilds a package from those copies with one entry swapped or dropped, and
// SetUpFrom() loads any package and hands its slot to SetUpBootFont, so a test needs just bytes in
// and a result with its reason out.
class BootFontTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so its failure has to
    // be looked for here before going on.
    if (HasFatalFailure()) return;
    GetGameMem()->Init();
    std::string error;
    ASSERT_TRUE(qv::test::WriteTestDataFolder(folder_.path(), {}, &error)) << error;
    std::ifstream in(folder_ / "bootstrap/font.cat", std::ios::binary);
    good_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The package's entries, to build broken ones from.
    CCatAsset asset;
    asset.Init();
    ASSERT_TRUE(asset.MakeBuff(1));
    ASSERT_TRUE(Load(&asset, good_));
    for (const char* name : {"TEX", "FILTER", "WIDTH", "BUTTON"}) {
      int32_t size = 0;
      const uint8_t* data = GetCatData(asset.FindSlot("FONT"), name, 0, &size);
      ASSERT_NE(data, nullptr) << name;
      // Bytes copies the data, so entries_ stays valid after the asset and its memory area are
      // released below.
      entries_.emplace_back(name, Bytes(data, data + size));
    }
    asset.Release();
    // SetUpFrom() loads into the same named area, so it is given back here.
    GetGameMem()->ReleaseArea("FONT_TEST");
  }
  void TearDown() override {
    // The reverse of SetUp: the fonts go while game memory and the null renderer are still there.
    ReleaseFonts();
    GetGameMem()->Release();
    NullRendererTest::TearDown();
  }

  static bool Load(CCatAsset* asset, const Bytes& bytes) {
    const char* error = nullptr;
    return CatLoadFromMemory(asset->FindSlot("FONT"), GetGameMem()->FindArea("FONT_TEST"), "font.cat",
                             bytes.data(), bytes.size(), &error);
  }

  // The package with one entry changed (or left out when `bytes` is null).
  Bytes Package(const std::string& changed, const Bytes* bytes) const {
    qv::test::CatGroup group;
    group.type = 9;
    group.entryNames = true;
    // A name that matches no entry gives the whole package unchanged; a dropped entry leaves the
    // others in their order.
    for (const auto& [name, data] : entries_) {
      if (name != changed) {
        group.entries.push_back(qv::test::CatEntry::Bytes(name, data));
      } else if (bytes != nullptr) {
        group.entries.push_back(qv::test::CatEntry::Bytes(name, *bytes));
      }
    }
    qv::test::CatPlan plan;
    plan.groups.push_back(group);
    plan.names.present = true;
    return qv::test::BuildCat(plan).bytes;
  }

  // Sets font 0 up from a package; the reason when it fails.
  std::pair<bool, std::string> SetUpFrom(const Bytes& package) {
    CCatAsset asset;
    asset.Init();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(asset.MakeBuff(1));
    EXPECT_TRUE(Load(&asset, package));
    const char* why = nullptr;
    const bool ok = SetUpBootFont(asset.FindSlot("FONT"), &why);
    asset.Release();
    GetGameMem()->ReleaseArea("FONT_TEST");
    // A std::string cannot be built from a null pointer, so no reason becomes an empty string.
    return {ok, why != nullptr ? why : ""};
  }

  qv::test::TempFolder folder_;
  Bytes good_;
  std::vector<std::pair<std::string, Bytes>> entries_;
};

TEST_F(BootFontTest, TheFontComesFromItsPackage) {
  const auto [ok, why] = SetUpFrom(good_);
  ASSERT_TRUE(ok) << why;
  // SetUpFrom() has already released the package, so what is read from here on must not depend on
  // it.
  const FontTable* font = GetFontTable(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->cell_width, qv::test::kTextFontPitch);
  EXPECT_EQ(font->line_height, qv::test::kTextFontLineHeight);
  // The narrow glyph calls take no font number, so font 0 is selected first.
  SelectFont(0);
  // Cells count from the font's first character, so a character's cell is its code less that first
  // code.
  EXPECT_EQ(GetNarrowGlyphCell('C'), 'C' - qv::test::kTextFontFirstChar);
  EXPECT_EQ(GetNarrowGlyphWidth(' '), qv::test::kTextFontPitch);
  EXPECT_EQ(GetNarrowGlyphWidth('E'), qv::test::kTextFontPitch);
  EXPECT_GT(GetFontTextureObject(0)->GetCount(), 0);
  EXPECT_GT(GetButtonTextureObject()->GetCount(), 0);
}

TEST_F(BootFontTest, APackageTheTextCannotUseIsRefusedWithItsReason) {
  const std::vector<uint8_t>& width = qv::test::TestTextFont().width;
  // Just the first seven bytes of the real width table: the entry is present but too short.
  const Bytes short_width(width.begin(), width.begin() + 7);
  struct Case {
    const char* what;
    std::string entry;
    const Bytes* bytes;
    // A part of the expected message, so the wording around it may change.
    const char* reason;
  };
  const Case cases[] = {
      {"WIDTH shorter than FILTER needs", "WIDTH", &short_width, "shorter"},
      {"no WIDTH", "WIDTH", nullptr, "lacks"},
      {"no TEX", "TEX", nullptr, "lacks"},
      {"no FILTER", "FILTER", nullptr, "lacks"},
  };
  for (const Case& c : cases) {
    const auto [ok, why] = SetUpFrom(Package(c.entry, c.bytes));
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
  // Without its button icons the font still serves.
  const auto [ok, why] = SetUpFrom(Package("BUTTON", nullptr));
  EXPECT_TRUE(ok) << why;
  const char* none = nullptr;
  // A null slot must be refused with a reason as well, not crash.
  EXPECT_FALSE(SetUpBootFont(nullptr, &none));
  EXPECT_NE(none, nullptr);
}

}  // namespace
