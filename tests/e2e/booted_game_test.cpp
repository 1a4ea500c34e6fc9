// The whole program booted in process from the test data folder: what the
// boot loaded must be what the folder holds, as the game uses it.
#include "support/booted_game.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "chara/data/chara_tables.h"
#include "flow/content_scan.h"
#include "front/front_scenes.h"
#include "game/character_tables.h"
#include "game/progress.h"
#include "game/progress/chara_equipment_hooks.h"
#include "game/progress/flag_store.h"
#include "game/save/content_packs.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "graphics/render_state.h"
#include "graphics/text/font.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "sound/sound_front.h"
#include "support/name_key.h"
#include "support/test_content_pack.h"
#include "support/test_data_folder.h"
#include "system/achievements.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "ui/pointer.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/message_window.h"

namespace {

using qv::test::BootedGame;
using qv::test::BootOptions;

uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
uint32_t Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
uint32_t Blue(uint32_t argb) { return argb & 0xFF; }
bool IsInk(uint32_t argb) { return Red(argb) > 200 && Green(argb) > 200 && Blue(argb) > 200; }
bool IsClear(uint32_t argb) { return Red(argb) < 40 && Green(argb) < 40 && Blue(argb) < 40; }

TEST(BootedGameTest, TheTextsRectanglesFlagsAndBanksComeFromTheFolder) {
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());

  const char* close = GetLabelText(1, "CLOSE_TEXT", 0);
  ASSERT_NE(close, nullptr);
  for (const qv::test::TestText& t : qv::test::TestGameTexts()) {
    if (std::strcmp(t.label, "CLOSE_TEXT") == 0) {
      EXPECT_STREQ(close, t.text);
    }
  }

  // Every rectangle of screen 13 hits at its centre, by its name.
  int screen13 = 0;
  for (const qv::test::TestPointerRect& r : qv::test::TestPointerRects()) {
    if (r.screen != 13) continue;
    ++screen13;
    const char* names[] = {r.name};
    RectOverlapResult results[1] = {};
    EXPECT_EQ(GetPointerState().HitNamedRects(r.x + r.width / 2, r.y + r.height / 2, 13, names, 1, results),
              0)
        << r.name;
    EXPECT_EQ(GetPointerState().HitNamedRects(r.x - 10, r.y - 10, 13, names, 1, results), -1) << r.name;
  }
  EXPECT_GT(screen13, 0);

  EXPECT_EQ(GetFlagValue("TEST_DEFAULT7"), 7);

  const char* banks[] = {"BGM", "SYSTEM", "SYS_VOICE", "SYS_VOICEen"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FindSoundBank(banks[i]), i) << banks[i];
}

// The boot installs the BOOTSTRAP package's character tables, and the game
// data reads them through what the program registered.
TEST(BootedGameTest, TheCharacterTablesComeFromTheFolderAndReachTheGameData) {
  using qv::test::NameKey;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  EXPECT_EQ(GetCostumeRowCount(), 2);
  EXPECT_EQ(GetWeaponRowCount(), 3);  // character 0 has two
  EXPECT_EQ(GetHairRowCount(), 2);
  EXPECT_EQ(GetAccessoryRowCount(), 2);
  EXPECT_EQ(GetLevelTableCount(), 2);
  EXPECT_EQ(GetExpForLevel(NameKey("n01"), 2), 300);
  // The common attack tables of BOOTSTRAP's "COMMON_ATK".
  EXPECT_NE(GetCommonAttackEntry().data, nullptr);
  EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 2);
  EXPECT_EQ(GetCommonAttackTables().table->iRowCount[5], 3);

  const CharaKeyList costumes = ListCostumesOfCharacter(1);
  ASSERT_EQ(costumes.count, 1);
  EXPECT_EQ(static_cast<uint32_t>(costumes.keys[0]), NameKey("cos_n01_00"));
  const CharacterDefaultKeys keys = GetCharacterDefaultKeys(0);
  EXPECT_EQ(static_cast<uint32_t>(keys.weapon), NameKey("wep_n00_00"));
  EXPECT_EQ(static_cast<uint32_t>(keys.costume), NameKey("cos_n00_00"));
  EXPECT_EQ(static_cast<uint32_t>(keys.third), NameKey("hair_n00_00"));
  RemoveCharaCostumeRow(NameKey("cos_n01_00"));
  EXPECT_EQ(ListCostumesOfCharacter(1).keys[0], 0);
  RestoreCharaCostumeTable();
  EXPECT_EQ(GetCostumeRowCount(), 2);
}

TEST(BootedGameTest, FontZeroDrawsTheFolderGlyphsAndButtonIcon) {
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  // Between frames the window thread holds the device: draw one line over
  // a cleared target and read it back.
  BeginFrameTarget();
  GetDevice()->Clear(qv::gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  ResetRenderStates();
  ResetAlphaTest();
  SelectFont(0);
  const char kLine[] = "Hog<b01";
  const int glyphs = 3;
  // A text box scales its glyphs by 0.4 and 0.5 of the scales given:
  // scales 7.5 and 6 draw a layout unit of the cell as three.
  const float sx = 3.0f, sy = 3.0f;
  DrawTextBox(kLine, kTextNoShadow, 100, 100, 1, 1, 1, 1, sx / 0.4f, sy / 0.5f, 0.5f, 0.0f, 0.0f);
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(GetDevice()->ReadPixels(nullptr, &pixels, &w, &h), qv::gfx::GfxResult::kOk);
  EndFrameTarget();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)]; };

  // The glyphs' coverage as the folder's texture holds it, laid out as
  // "WIDTH" says: glyph n's quad kTextFontPitch units on from glyph n - 1,
  // scaled by sx and sy, in frame pixels from the quads' top-left corner.
  const qv::test::TextFont& font = qv::test::TestTextFont();
  const double unit = w / 960.0;
  const double pitch = qv::test::kTextFontPitch * sx * unit;
  auto expected = [&](double x, double y) -> int {
    if (x < 0 || y < 0) return 0;
    const int n = static_cast<int>(x / pitch);
    if (n >= glyphs) return 0;
    return font.QuadCoverage(kLine[n], static_cast<int>((x - n * pitch) / (sx * unit)),
                             static_cast<int>(y / (sy * unit)));
  };
  // The quads' corner from the first ink row and column of each.
  auto first_ink = [&](bool column, auto ink_at, int limit_a, int limit_b) {
    for (int a = 0; a < limit_a; ++a) {
      for (int b = 0; b < limit_b; ++b) {
        if (column ? ink_at(a, b) : ink_at(b, a)) return a;
      }
    }
    return -1;
  };
  const int span_x = static_cast<int>(glyphs * pitch) + 2, span_y = static_cast<int>(40 * sy * unit);
  const int want_left = first_ink(
      true, [&](int x, int y) { return expected(x + 0.5, y + 0.5) >= 128; }, span_x, span_y);
  const int want_top = first_ink(
      false, [&](int x, int y) { return expected(x + 0.5, y + 0.5) >= 128; }, span_y, span_x);
  const int got_left = first_ink(
      true, [&](int x, int y) { return IsInk(at(x, y)); }, static_cast<int>(w), static_cast<int>(h));
  const int got_top = first_ink(
      false, [&](int x, int y) { return IsInk(at(x, y)); }, static_cast<int>(h), static_cast<int>(w));
  ASSERT_GE(want_left, 0);
  ASSERT_GE(got_left, 0) << "no glyph drawn";
  const int ox = got_left - want_left, oy = got_top - want_top;
  // Over the glyphs' quads, a pixel the font inks is ink and one whose
  // neighbourhood it leaves clear is clear: letters, not boxes.
  // Linear filtering softens the glyphs' edges: ink is a bright pixel.
  // The corner is placed to the pixel at best: the least wrong of the
  // places around it counts.
  auto lit = [](uint32_t p) { return Red(p) > 100 && Green(p) > 100 && Blue(p) > 100; };
  int inked = 0, cleared = 0, wrong = INT32_MAX;
  for (int sy_off = -1; sy_off <= 1; ++sy_off) {
    for (int sx_off = -1; sx_off <= 1; ++sx_off) {
      int ink_n = 0, clear_n = 0, bad = 0;
      for (int y = 0; y < span_y; ++y) {
        for (int x = 0; x < static_cast<int>(glyphs * pitch); ++x) {
          const int px = ox + sx_off + x, py = oy + sy_off + y;
          if (px < 0 || py < 0 || px >= static_cast<int>(w) || py >= static_cast<int>(h)) continue;
          int hi = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) hi = std::max(hi, expected(x + dx + 0.5, y + dy + 0.5));
          }
          const uint32_t p = at(px, py);
          if (expected(x + 0.5, y + 0.5) >= 192) {
            ++ink_n;
            bad += !lit(p);
          } else if (hi == 0) {
            ++clear_n;
            bad += !IsClear(p);
          }
        }
      }
      if (bad < wrong) {
        wrong = bad;
        inked = ink_n;
        cleared = clear_n;
      }
    }
  }
  EXPECT_GT(inked, 200);
  EXPECT_GT(cleared, 4 * inked);
  EXPECT_LE(wrong, (inked + cleared) / 50) << "of " << inked << " ink and " << cleared << " clear pixels";

  // "<b01" after the glyphs: button icon 1, green, on the same line.
  const int line_y = oy + want_top + static_cast<int>(10 * sy * unit);
  int green = 0;
  for (int x = ox + static_cast<int>(glyphs * pitch); x < static_cast<int>(w); ++x) {
    const uint32_t p = at(x, line_y);
    green += Green(p) > 200 && Red(p) < 60 && Blue(p) < 60;
  }
  EXPECT_GT(green, 4) << "no button icon after the glyphs";
}

// The frame the last pass of the loop presented, 0xAARRGGBB, rows top
// first.
std::vector<uint32_t> ReadPresentedFrame(uint32_t* w, uint32_t* h) {
  std::vector<uint32_t> pixels;
  qv::gfx::Surface* back = nullptr;
  EXPECT_EQ(GetDevice()->GetBackBuffer(&back), qv::gfx::GfxResult::kOk);
  if (back == nullptr) return pixels;
  EXPECT_EQ(GetDevice()->ReadPixels(back, &pixels, w, h), qv::gfx::GfxResult::kOk);
  back->Release();
  return pixels;
}

struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool empty() const { return right < 0; }
};

TEST(BootedGameTest, ANoticeShowsItsFrameWithItsTextCentredOnTheAnchor) {
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  SetMessageWinText("A");
  OpenMessageWin(3);
  // The window's frame (96, 0, 96), and the glyph's ink, whose green is
  // the text alpha over it (the frame has none).
  auto is_frame = [](uint32_t p) { return Red(p) == 96 && Green(p) == 0 && Blue(p) == 96; };
  std::vector<int> ink_green;
  Box frame, ink;
  for (int n = 1; n <= 12; ++n) {
    ASSERT_TRUE(game.RunFrame());
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = ReadPresentedFrame(&w, &h);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h);
    frame = Box{};
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        if (is_frame(pixels[y * w + x])) frame.Add(static_cast<int>(x), static_cast<int>(y));
      }
    }
    // The display thread may present the frame before: the first frame
    // can still show none.
    if (n > 1) {
      ASSERT_FALSE(frame.empty()) << "no window frame on frame " << n;
    }
    if (frame.empty()) {
      ink_green.push_back(0);
      continue;
    }
    // The text lies in the frame's upper half (the button sits below it).
    ink = Box{};
    int green = 0;
    const int text_bottom = frame.top + (frame.bottom - frame.top) / 2;
    for (int y = frame.top; y <= text_bottom; ++y) {
      for (int x = frame.left; x <= frame.right; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
        if (Green(p) > 8 && Red(p) >= 96 && Blue(p) >= 96) {
          ink.Add(x, y);
          green = std::max(green, static_cast<int>(Green(p)));
        }
      }
    }
    ink_green.push_back(green);
  }
  // The text fades in by a tenth a frame from its opening: 0.1 n on the
  // n-th frame, or a frame behind when the display thread presented the
  // frame before.
  for (int n = 1; n <= 12; ++n) {
    const int got = ink_green[n - 1];
    const bool now = std::abs(got - std::min(255.0, 25.5 * n)) <= 6.0;
    const bool behind = std::abs(got - std::min(255.0, 25.5 * (n - 1))) <= 6.0;
    EXPECT_TRUE(now || behind) << "frame " << n << ": green " << got;
    if (n > 1) {
      EXPECT_GE(got, ink_green[n - 2]) << "frame " << n;
    }
  }
  EXPECT_EQ(ink_green.back(), 255);
  // Once the in clip has ended: "font_01" lies on the frame's centre line,
  // a third of the way down (layout (0, 20) of a 600 x 120 frame), and the
  // glyph's ink is centred on it both ways.
  ASSERT_FALSE(ink.empty());
  const double anchor_x = (frame.left + frame.right) / 2.0;
  const double anchor_y = frame.top + (frame.bottom - frame.top + 1) * (40.0 / 120.0);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, anchor_x, 1.5);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, anchor_y, 1.5);
  EXPECT_FALSE(IsMessageWinClosed());
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Whether the mix written from byte `from` on holds a sample that is not 0.
bool HasSoundSince(const std::string& path, int64_t from) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, static_cast<long>(from), SEEK_SET);
  float samples[4096];
  bool heard = false;
  size_t got = 0;
  while (!heard && (got = std::fread(samples, sizeof(float), 4096, f)) > 0) {
    for (size_t i = 0; i < got && !heard; ++i) heard = samples[i] != 0.0f;
  }
  std::fclose(f);
  return heard;
}

TEST(BootedGameTest, TheSystemBankPlaysTheDecideSound) {
  qv::test::TempFolder out;
  const std::string mix = out / "mix.raw";
  BootedGame game;
  BootOptions options;
  options.disk_audio_file = mix;
  ASSERT_NO_FATAL_FAILURE(game.Boot(options));
  // The title stand-in plays nothing: the mix is silent until the cue.
  game.RunFrames(5);
  const int64_t before = FileSize(mix);
  ASSERT_GT(before, 0) << "the disk driver writes no mix";
  EXPECT_FALSE(HasSoundSince(mix, before / 2)) << "sound before the cue";
  ASSERT_GE(PlaySeDecide(nullptr, 0), 0);
  bool heard = false;
  for (int frame = 0; frame < 30 && !heard; ++frame) {
    game.RunFrame();
    heard = HasSoundSince(mix, before);
  }
  EXPECT_TRUE(heard) << "no samples within 30 frames of the cue";
}

TEST(BootedGameTest, AStoreThatNeverAnswersHoldsTheBootFiveSecondsAtMost) {
  BootedGame game;
  BootOptions options;
  options.withhold_stats = true;
  options.max_frames = 900;
  testing::internal::CaptureStderr();
  game.Boot(options);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(HasFatalFailure()) << err;
  EXPECT_FALSE(AreAchievementsReady());
  // Five seconds of 60 Hz frames, then the boot scene and the logo (the
  // boot's frame bound, raised for the wait, is the upper limit).
  EXPECT_GE(game.frames(), 300);
  EXPECT_NE(err.find("did not answer within five seconds"), std::string::npos) << err;
}

// The close question in the game's own frame, as the booted game runs it:
// keys come from a scripted source, pressed by the program's own bindings.
TEST(BootedGameTest, TheCloseQuestionIsAskedInTheYesNoFrameAndOnlyYesEndsTheProgram) {
  qv::platform::ScriptedInputSource source;
  qv::platform::SetInputSourceForTesting(&source);
  struct Restore {
    ~Restore() { qv::platform::SetInputSourceForTesting(nullptr); }
  } restore;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  CCommonWinTypeC* frame = GetYesNoFrame();
  ASSERT_TRUE(frame->IsBound()) << "the boot binds the frame";
  // The first key the program binds to an action.
  auto key_of = [](int action) {
    int32_t keys[kKeySlotCount] = {};
    EXPECT_TRUE(GetActionKeys(action, keys));
    for (int32_t k : keys) {
      if (k != 0) return k;
    }
    return 0;
  };
  const int32_t right = key_of(3), left = key_of(5), decide = key_of(10);
  ASSERT_NE(right, 0);
  ASSERT_NE(left, 0);
  ASSERT_NE(decide, 0);
  // Held over two frames: the poll at the end of the first, the tasks'
  // steps in the second. What the pads show a task between the two.
  auto tap = [&](int32_t key) {
    source.PressKey(key);
    EXPECT_TRUE(game.RunFrame());
    const PadButtons seen = GetPadPressed();
    EXPECT_TRUE(game.RunFrame());
    source.ReleaseKey(key);
    EXPECT_TRUE(game.RunFrame());
    EXPECT_TRUE(game.RunFrame());
    return seen;
  };
  auto settle = [&] {
    for (int i = 0; i < 100 && !frame->IsInLoopClip(); ++i) ASSERT_TRUE(game.RunFrame());
    ASSERT_TRUE(frame->IsInLoopClip());
  };
  const char* close_text = nullptr;
  for (const qv::test::TestText& t : qv::test::TestGameTexts()) {
    if (std::strcmp(t.label, "CLOSE_TEXT") == 0) close_text = t.text;
  }
  ASSERT_NE(close_text, nullptr);

  // No: asked, answered, the game runs on.
  ConfirmClose(false);
  ASSERT_TRUE(frame->IsOpen());
  EXPECT_STREQ(frame->GetText(), close_text);
  ASSERT_NO_FATAL_FAILURE(settle());
  ConfirmClose(false);  // already asking: nothing
  EXPECT_TRUE(frame->IsInLoopClip());
  EXPECT_EQ(tap(right), 0u) << "no other task reads the pads while the frame is open";
  EXPECT_TRUE(frame->GetButton(0)->IsSelected());
  tap(right);
  tap(decide);
  for (int i = 0; i < 100 && frame->IsOpen(); ++i) ASSERT_TRUE(game.RunFrame());
  ASSERT_TRUE(frame->IsClosed());
  EXPECT_EQ(frame->GetAnswer(), 0);
  game.RunFrames(10);
  EXPECT_FALSE(IsCloseRequested());
  EXPECT_TRUE(game.RunFrame()) << "the game runs on";
  EXPECT_NE(tap(decide) & kButtonDecide, 0u) << "the pads are the game's again";

  // Yes: the frame closes, then the program ends at the next frame.
  ConfirmClose(false);
  ASSERT_TRUE(frame->IsOpen());
  ASSERT_NO_FATAL_FAILURE(settle());
  tap(left);
  source.PressKey(decide);
  bool running = true;
  int frames = 0;
  for (; frames < 100 && running; ++frames) running = game.RunFrame();
  EXPECT_FALSE(running) << "the quit flag ends the frame loop";
  EXPECT_EQ(frame->GetAnswer(), 1);
  EXPECT_TRUE(frame->IsClosed());
  EXPECT_TRUE(IsCloseRequested());
}

}  // namespace

namespace content_packs {

// Runs frames until the title has run its scan (at most 600: the logo
// plays first).
void RunUntilScanned(BootedGame* game) {
  for (int i = 0; i < 600 && GetRunTimeData()->content_scan_byte == 0; ++i) ASSERT_TRUE(game->RunFrame());
  ASSERT_EQ(GetRunTimeData()->content_scan_byte, 1) << "the title ran no scan";
  game->RunFrames(3);
}

struct PackCase {
  const char* what;
  int pack;
  int registered;
  int flags;
  bool notice;
};

// One boot a case: each case runs in a process of its own, as a program
// boots once.
class BootedGameContentPackTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(BootedGameContentPackTest, TheTitleScansOnceAndAnnouncesEachNewPackOnce) {
  const PackCase& c = GetParam();
  {
    SCOPED_TRACE(c.what);
    qv::platform::ScriptedInputSource source;
    qv::platform::SetInputSourceForTesting(&source);
    struct Restore {
      ~Restore() { qv::platform::SetInputSourceForTesting(nullptr); }
    } restore;
    BootedGame game;
    BootOptions options;
    options.content_pack = c.pack;
    ASSERT_NO_FATAL_FAILURE(game.Boot(options));
    ASSERT_NO_FATAL_FAILURE(RunUntilScanned(&game));
    EXPECT_EQ(ContentPackCount(), c.registered);
    EXPECT_EQ(GetFlagValue(qv::test::kTestPackFlagA), c.flags);
    EXPECT_EQ(GetFlagValue(qv::test::kTestPackFlagB), c.flags);
    EXPECT_EQ(IsContentPackRegistered(HashName(qv::test::kTestPackId)), c.registered > 0);
    EXPECT_EQ(!IsMessageWinClosed(), c.notice);
    if (c.pack != 1) return;
    EXPECT_STREQ(ContentPackAt(0)->text, qv::test::kTestPackNotice);
    EXPECT_TRUE(IsContentPackHandled(HashName(qv::test::kTestPackId)));
    // The pack's additions reached texts 7 and 14 and the costume rows.
    const char* added7 = GetTextByLabel(7, qv::test::kTestPackTextLabel, 0);
    const char* added14 = GetTextByLabel(14, qv::test::kTestPackTextLabel, 0);
    ASSERT_NE(added7, nullptr);
    ASSERT_NE(added14, nullptr);
    EXPECT_STREQ(added7, qv::test::kTestPackText7);
    EXPECT_STREQ(added14, qv::test::kTestPackText14);
    EXPECT_EQ(GetPackCostumeRows().appended, 1);
    // Its costume row follows the installed ones.
    ASSERT_GT(GetCostumeRowCount(), 0);
    const CostumeRow* last = GetCostumeRowAt(GetCostumeRowCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->uKey, qv::test::NameKey(qv::test::kTestPackCostume));
    EXPECT_EQ(last->uOwner, qv::test::NameKey("n00"));
    EXPECT_EQ(last->iDurability, qv::test::kTestPackCostumeDurability);
    EXPECT_EQ(FindCostumeRow(qv::test::NameKey(qv::test::kTestPackCostume)).iDurability,
              qv::test::kTestPackCostumeDurability);

    // Decide, once the window has opened, closes the notice; no second
    // notice follows, and the title saved the handled list.
    game.RunFrames(40);
    int32_t keys[kKeySlotCount] = {};
    ASSERT_TRUE(GetActionKeys(10, keys));
    source.PressKey(keys[0]);
    game.RunFrames(2);
    source.ReleaseKey(keys[0]);
    for (int i = 0; i < 120 && !IsMessageWinClosed(); ++i) ASSERT_TRUE(game.RunFrame());
    ASSERT_TRUE(IsMessageWinClosed());
    game.RunFrames(30);
    EXPECT_TRUE(IsMessageWinClosed()) << "one notice per pack";
    EXPECT_EQ(GetSystemDataBlock()->handled_pack_count, 1);

    // A second entry into the title in the same run does not scan again.
    const int appended = GetPackCostumeRows().appended;
    CTask* title = TaskCreate(GetRootTask(), &TitleSceneMove, nullptr);
    ASSERT_NE(title, nullptr);
    game.RunFrames(40);
    EXPECT_EQ(GetPackCostumeRows().appended, appended);
    EXPECT_EQ(ContentPackCount(), 1);
    EXPECT_TRUE(IsMessageWinClosed());
    TaskKill(title);
    game.RunFrames(2);
  }
}

std::string PackCaseName(const ::testing::TestParamInfo<PackCase>& info) {
  static const char* const kNames[] = {"EmptyFolder", "Pack0A", "BadInfo"};
  return kNames[info.param.pack];
}

INSTANTIATE_TEST_SUITE_P(Folders, BootedGameContentPackTest,
                         ::testing::Values(PackCase{"empty content folder", 0, 0, 0, false},
                                           PackCase{"pack 0A", 1, 1, 1, true},
                                           PackCase{"pack 0A with a bad .ifo", 2, 0, 0, false}),
                         &PackCaseName);

}  // namespace content_packs
