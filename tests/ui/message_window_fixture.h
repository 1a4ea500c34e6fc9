#pragma once
// The system message window as the system task runs it, on the null
// device: its seven layouts from the message-window writer bound with
// BindMessageWin, the common UI camera, font 0 of the test data folder's
// widths (its glyph quads caught as they are drawn), the keyboard and the
// mouse through the scripted input source with the test data folder's
// pointer rectangles, and the sound front end over tone banks with voice
// tables whose cue numbers tell the line that played. A frame is the
// system task's: input poll, pointer, menu snapshot, MoveMessageWin, then
// DrawMessageWin; the system bank's cues started in it are collected by
// name.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "cast/cast_rig.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/display_mode.h"
#include "graphics/device/frame.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "sound/engine/sound_engine.h"
#include "sound/engine/sound_slot.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "sound/voice_fixture.h"
#include "support/audio_driver.h"
#include "support/message_win_writer.h"
#include "support/rect_table_writer.h"
#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/pointer_desktop.h"
#include "ui/ui_cat_fixture.h"
#include "ui/widgets/general_ui.h"
#include "ui/windows/message_window.h"

namespace qv::test {

// The keys the fixture binds, by menu button bit.
inline constexpr int32_t kKeyNothing = qv::platform::kKeyZ;  // 0x1, no meaning to the window
inline constexpr int32_t kKeyBack = qv::platform::kKeyTab;   // 0x2
inline constexpr int32_t kKeyGoRight = qv::platform::kKeyRight;
inline constexpr int32_t kKeyGoLeft = qv::platform::kKeyLeft;
inline constexpr int32_t kKeyPrevious = qv::platform::kKeyQ;  // 0x40
inline constexpr int32_t kKeyNext = qv::platform::kKeyR;      // 0x80
inline constexpr int32_t kKeyCancel = qv::platform::kKeyX;    // 0x200
inline constexpr int32_t kKeyDecide = qv::platform::kKeyK;    // 0x400
inline constexpr int32_t kKeyStickLeft = qv::platform::kKeyA;
inline constexpr int32_t kKeyStickRight = qv::platform::kKeyS;

// One glyph quad as drawn: screen pixels of the 960 x 544 layout, the
// character of its cell and its alpha.
struct DrawnGlyph {
  float left, right, top, bottom;
  char c;
  float alpha;
};

inline std::vector<DrawnGlyph>& CaughtGlyphs() {
  static std::vector<DrawnGlyph> glyphs;
  return glyphs;
}

// The box font's characters in its cells, then the rest of printable
// ASCII, so that the folder's texts of real words are caught as they read.
inline const std::string& FixtureFontChars() {
  static const std::string chars = [] {
    std::string s = kTestFontChars;
    for (char c = '!'; c <= '~'; ++c) {
      if (s.find(c) == std::string::npos) s += c;
    }
    return s;
  }();
  return chars;
}
// Its width table: the box font's head and advances, 32 for the others.
inline const std::vector<uint8_t>& FixtureFontWidths() {
  static const std::vector<uint8_t> widths = [] {
    std::vector<uint8_t> w(kTestFontWidthTable.begin(), kTestFontWidthTable.end());
    w.resize(5 + FixtureFontChars().size(), 32);
    return w;
  }();
  return widths;
}

inline void CatchGlyphs(const Vertex2D* v, int count) {
  for (int i = 0; i + 3 < count; i += 4) {
    const int cell = static_cast<int>(v[i].u * 16.0f + 0.5f) + 16 * static_cast<int>(v[i].v * 16.0f + 0.5f);
    const char c =
        cell >= 0 && cell < static_cast<int>(FixtureFontChars().size()) ? FixtureFontChars()[cell] : '?';
    CaughtGlyphs().push_back(
        {v[i].x * 960.0f, v[i + 1].x * 960.0f, v[i].y * 544.0f, v[i + 2].y * 544.0f, c, v[i].a});
  }
}

class MessageWinTest : public CastRendererTest {
 protected:
  static constexpr int kFrameLimit = 200;

  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    StartSound(mix_file_.empty() ? "dummy" : "disk", mix_file_);
    if (HasFatalFailure()) return;
    StartUiCatObjects();
    GetCommonUi()->Init();
    GetCommonUi()->Move();  // the camera's matrices
    ReserveUiArea("MESSAGE_WIN_TEST");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    package_file_ = BuildUiRigPackage(MessageWinLayouts());
    package_ = cat_.FindSlot("MESSAGE_WIN_TEST");
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(package_, "MESSAGE_WIN_TEST", "message_win.cat", package_file_));
    BindMessageWin(package_);

    InitTextState();
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(FixtureFontChars().data()),
                               static_cast<int>(FixtureFontChars().size()), FixtureFontWidths().data(), 0,
                               0));
    // A page to bind, so that the glyphs are handed to the drawer.
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    CaughtGlyphs().clear();
    SetTextVertexObserver(&CatchGlyphs);

    StartInput();
  }

  void TearDown() override {
    SetTextVertexObserver(nullptr);
    ReleaseFonts();
    ReleaseMessageWin();
    cat_.Release();
    GetCommonUi()->Release();
    GetPointerState().Clear();
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    SetPointerClickMasked(0);
    SetStickLock(0);
    SetVoiceTables(0, nullptr);
    SetVoiceTables(1, nullptr);
    sound_.reset();
    driver_.reset();
    StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  // The front end booted over the standard tone banks (whose cues loop),
  // with the voice fixture's tables in voice language 0.
  void StartSound(const char* driver, const std::string& file = {}) {
    driver_.emplace(driver, file);
    sound_.emplace();
    sound_->Publish(banks_);
    sound_->Boot();
    if (HasFatalFailure()) return;
    SetVoiceTables(0, &voices_.set);
    SetVoiceTables(1, &voices_.set);
    SetVoiceLanguage(0);
    SelectSystemVoiceBank();
    seen_cues_.assign(static_cast<size_t>(GetSoundSlotCount()), nullptr);
  }

  void StartInput() {
    qv::platform::SetInputSourceForTesting(&input_);
    InitPacingState();
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPointerInputMasked(0);
    SetPointerClickMasked(0);
    SetPadThresholds();
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const struct {
      int action;
      int32_t key;
    } bindings[] = {{0, kKeyNothing},    {1, kKeyBack},       {3, kKeyGoRight}, {5, kKeyGoLeft},
                    {6, kKeyPrevious},   {7, kKeyNext},       {9, kKeyCancel},  {10, kKeyDecide},
                    {14, kKeyStickLeft}, {15, kKeyStickRight}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.key, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.action, keys));
    }
    UseTestPointerRects(&rects_);
    for (int i = 0; i < 4; ++i) Frame();
    cues_.clear();
  }

  // ------------------------------------------------------------ frames

  void Frame() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    MoveMessageWin();
    CaughtGlyphs().clear();
    DrawMessageWin();
    CollectCues();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // Frames until the window has closed; how many, or -1 past the limit.
  int RunUntilClosed() {
    for (int n = 1; n <= kFrameLimit; ++n) {
      Frame();
      if (IsMessageWinClosed()) return n;
    }
    return -1;
  }

  static GeneralUIBase* Widget(int which) { return GetMessageWinWidget(which); }
  static GeneralUIBase* WindowOf(int kind) {
    return Widget(kind <= kMessageWinPagedB ? kind : static_cast<int>(kMessageWinFrameC));
  }

  // Opens the kind and runs frames until its frame loops (the window
  // reads input from the next frame on); the frames run, or -1.
  int OpenAndSettle(int kind) {
    OpenMessageWin(kind);
    for (int n = 1; n <= kFrameLimit; ++n) {
      Frame();
      if (WindowOf(kind)->GetCurrentClip(0) == 1) return n;
    }
    ADD_FAILURE() << "kind " << kind << " never reached its loop";
    return -1;
  }

  // Each key down for one frame, then up for one.
  void Tap(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) input_.PressKey(k);
    Frame();
    for (int32_t k : keys) input_.ReleaseKey(k);
    Frame();
  }

  // Screen pixels of a point of the 1920 x 1080 rectangle layout.
  void MoveCursorTo(float x, float y) {
    OnMouseMove(static_cast<int32_t>(std::lround(x * 1280.0f / 1920.0f)),
                static_cast<int32_t>(std::lround(y * 720.0f / 1080.0f)));
  }
  // The centre of a named rectangle of the test data folder.
  void MoveCursorOnto(const char* name) {
    for (const TestPointerRect& r : TestPointerRects()) {
      if (std::string(r.name) == name) {
        MoveCursorTo(r.x + r.width / 2, r.y + r.height / 2);
        return;
      }
    }
    ADD_FAILURE() << "no rectangle " << name;
  }

  // ------------------------------------------------------------ what it drew

  static std::string Shown() {
    std::string s;
    for (const DrawnGlyph& g : CaughtGlyphs()) s += g.c;
    return s;
  }
  // The first glyph's alpha, -1 when nothing was drawn.
  static float TextAlpha() { return CaughtGlyphs().empty() ? -1.0f : CaughtGlyphs().front().alpha; }

  struct Extent {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    float Width() const { return right - left; }
  };
  static Extent TextExtent() {
    Extent e;
    for (const DrawnGlyph& g : CaughtGlyphs()) {
      e.left = std::min(e.left, g.left);
      e.right = std::max(e.right, g.right);
      e.top = std::min(e.top, g.top);
      e.bottom = std::max(e.bottom, g.bottom);
    }
    return e;
  }

  // ------------------------------------------------------------ sounds

  // The system bank's cues that started since the last frame's look.
  void CollectCues() {
    const int bank = FindSoundBank("SYSTEM");
    for (int s = 0; s < GetSoundSlotCount() && s < static_cast<int>(seen_cues_.size()); ++s) {
      const SoundSlot* slot = GetSoundSlot(s);
      const void* cue = slot != nullptr ? slot->cue : nullptr;
      if (cue == seen_cues_[s]) continue;
      seen_cues_[s] = cue;
      const CueId id = GetSlotCueId(s);
      if (cue != nullptr && id != kNoCue && CueIdBank(id) == bank) {
        cues_.push_back(GetBankCueName(bank, CueIdIndex(id)));
      }
    }
  }

  // Stops every cue and lets the engine free their slots (the tones loop,
  // so nothing frees them otherwise), then forgets the cues seen.
  void ClearCues() {
    StopAllCues();
    for (int i = 0; i < 10; ++i) {
      bool busy = false;
      for (int s = 0; s < GetSoundSlotCount(); ++s) busy = busy || !IsSlotFree(s);
      if (!busy) break;
      SoundEngineUpdate();
    }
    CollectCues();
    cues_.clear();
  }

  // The cue the current voice plays in the voice bank, or -1.
  static int VoiceCue() {
    const CueId id = GetCurrentVoiceCueId();
    if (id == kNoCue || CueIdBank(id) != GetVoiceBankIndex()) return -1;
    return CueIdIndex(id);
  }

  // Set before SetUp: SDL's disk driver writes the mix there, and the
  // banks the front end boots over.
  std::string mix_file_;
  std::vector<FrontBankPlan> banks_ = StandardBanks();
  std::optional<ScopedAudioDriver> driver_;
  std::optional<SoundFrontRig> sound_;
  VoiceFixtureTables voices_;
  std::vector<const void*> seen_cues_;
  std::vector<std::string> cues_;

  qv::platform::ScriptedInputSource input_;
  std::vector<uint8_t> rects_;

  CCatAsset cat_;
  std::vector<uint8_t> package_file_;
  CatAssetInfo* package_ = nullptr;
};

}  // namespace qv::test
