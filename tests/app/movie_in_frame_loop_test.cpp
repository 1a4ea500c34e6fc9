// Movie playback in the shell's frame loop: the movie task in the real
// frame loop on the GL device (headless), movies found through the
// file-name database, the picture presented on the window while the
// game's own presenting is off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "assets/file_name_db.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "movie/movie.h"
#include "platform/core/file_system.h"
#include "platform/gl/gl_device.h"
#include "platform/window/input_devices.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "platform/window/window.h"
#include "support/build_tree.h"
#include "support/fnm_writer.h"
#include "support/movie_files.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/system_settings.h"
#include "system/task.h"

using qv::test::MoviePlan;
using MovieTime = std::chrono::steady_clock::time_point;

namespace {

constexpr int kWidth = 160, kHeight = 90;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
constexpr uint32_t kBlack = 0xFF000000;

// ムービー in cp932: the database's paths are cp932, the file system's
// names UTF-8.
const char kCp932Name[] = "movie/\x83\x80\x81\x5b\x83\x72\x81\x5b.mkv";
const char kUtf8Name[] = "movie/\xe3\x83\xa0\xe3\x83\xbc\xe3\x83\x93\xe3\x83\xbc.mkv";

// The movies' clock: one 60 Hz frame's worth each frame the test runs, so
// that a movie lasts the same number of frames however slow the machine.
constexpr auto kMovieStep = std::chrono::microseconds(16667);
std::atomic<MovieTime> g_movie_now{MovieTime(std::chrono::seconds(1000))};
MovieTime MovieNow() { return g_movie_now.load(); }

// Tasks are made inside a task frame: the root's update starts the movie
// task the test asks for.
MovieRequest g_request;
bool g_request_pending = false;
CTask* g_started = nullptr;

void RootUpdate(CTask* root) {
  if (!g_request_pending) return;
  g_request_pending = false;
  g_started = CreateMovieTask(root, g_request);
}

MovieRequest ByText(const char* name, const char* second, int no_skip) {
  MovieRequest r{};
  r.name = name;
  r.second.text = second;
  r.no_skip = no_skip;
  r.skip_delay = 0;
  return r;
}

MovieRequest ByKey(const char* name, const char* second, int no_skip, int skip_delay) {
  MovieRequest r{};
  r.name = name;
  r.second.key = HashName(second);
  r.no_skip = no_skip;
  r.skip_delay = skip_delay;
  return r;
}

class MovieTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitMovieSystem();
    qv::platform::SetMovieClockForTesting(&MovieNow);
    const std::string settings = folder_ / "ApplicationConfig.ini";
    std::ofstream(settings) << "[database]\npath=" << folder_.path() << "\n";
    ASSERT_EQ(ReadSettingsFrom(settings.c_str(), nullptr), SettingsResult::kRead);
    std::string error;
    ASSERT_TRUE(qv::platform::InitVideo(true, &error)) << error;
    SetPrimaryScreenSizeForTesting(1920, 1080);
    WindowParams params;
    params.SetWindowProc(&WndProc);
    params.SetClientSize(kWidth, kHeight);
    params.SetClassName(kAppTitle);
    ASSERT_TRUE(CreateAppWindow(params, &error)) << error;
    adapter_ = std::make_unique<qv::gfx::GlAdapter>(*GetGameWindowHandle());
    SetGfxAdapter(adapter_.get());
    SetDeviceWindow(*GetGameWindowHandle());
    SetScreenSize(kWidth, kHeight);
    SetFullScreenMode(false);
    SetDisplayMode(kDisplayWindowed);
    ASSERT_TRUE(InitMemoryArena());
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    // The frame composite and the movie picture draw with the package's
    // sprite program, as in the program.
    std::ifstream package(QV_SHADER_PACKAGE, std::ios::binary);
    ASSERT_TRUE(package) << "no shader package at " << QV_SHADER_PACKAGE;
    package_.assign(std::istreambuf_iterator<char>(package), std::istreambuf_iterator<char>());
    SetShaderPackage(package_.data(), package_.size());
    ReloadShaders();
    ASSERT_TRUE(IsShaderBankLoaded());
    RegisterGameHooks();
    SetDrawEnabled(true);

    qv::platform::SetInputSourceForTesting(&source_);
    InitKeyboardAndPads();
    AddFixedKeyBindings();
    SetPadThresholds();
    ResetKeyboardBindings();
    ResetPadBindings();
    SetInputDevice(kInputDeviceKeyboard);
    ApplyInputBindings();
    SetMovieVolume(100);

    TaskResetAll();
    root_ = TaskCreateRoot(&RootUpdate);

    MakeMovie("movie/opening.mkv", Colours({kRed, kGreen, kBlue}, 12));  // 1.44 s
    MakeMovie("movie/long.mkv", Colours({kGreen}, 250));                 // 10 s
    MakeMovie("movie/logo01.mkv", Colours({kBlue}, 12));                 // 0.48 s
    MakeMovie(kUtf8Name, Colours({kGreen}, 3));
    std::ofstream(folder_ / "movie/garbage.mkv") << std::string(4096, '\x5a');
    {
      std::string error;
      MoviePlan plan;
      plan.colours = Colours({kRed}, 10);
      ASSERT_TRUE(qv::test::WriteMovieFile(folder_ / "movie/full.mkv", plan, &error)) << error;
      std::ifstream in(folder_ / "movie/full.mkv", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(folder_ / "movie/truncated.mkv", std::ios::binary) << bytes.substr(0, bytes.size() / 4);
    }
    qv::test::FnmPlan fnm;
    fnm.tables = {
        {"OPENING", {Entry("OPENING", "movie/opening.mkv")}},
        {"ENDING", {Entry("STAFFROLL", "movie/long.mkv")}},
        {"LOGO", {Entry("LOGO01", "movie/logo01.mkv"), Entry("LOGO02", kCp932Name)}},
        {"BAD",
         {Entry("MISSING", "movie/missing.mkv"), Entry("GARBAGE", "movie/garbage.mkv"),
          Entry("TRUNCATED", "movie/truncated.mkv"), Entry("NOTCP932", "movie/\x81.mkv")}},
    };
    FileDbInit();
    const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  void TearDown() override {
    GetMovie().Release();
    qv::platform::SetMovieClockForTesting(nullptr);
    SetPauseCallbacks(nullptr, nullptr, nullptr);
    SetWindowMessageHook(nullptr);
    FileDbTerm();
    TaskResetAll();
    ClearPadStates();
    qv::platform::SetInputSourceForTesting(nullptr);
    SystemTerm();
    SetShaderPackage(nullptr, 0);
    FreeMemoryArena();
    SetGfxAdapter(nullptr);
    adapter_.reset();
    qv::platform::DestroyNativeWindow(*GetGameWindowHandle());
    *GetGameWindowHandle() = nullptr;
    qv::platform::QuitVideo();
  }

  static qv::test::FnmEntry Entry(const char* second, const char* path) {
    qv::test::FnmEntry e;
    e.key1 = "MOVIE";
    e.key2 = second;
    e.name = "movie";
    e.path = path;
    return e;
  }

  static std::vector<uint32_t> Colours(std::initializer_list<uint32_t> each, int frames) {
    std::vector<uint32_t> out;
    for (uint32_t c : each) out.insert(out.end(), static_cast<size_t>(frames), c);
    return out;
  }

  void MakeMovie(const std::string& name, const std::vector<uint32_t>& colours) {
    std::string error;
    MoviePlan plan;
    plan.colours = colours;
    ASSERT_TRUE(qv::platform::MakeFolders((folder_ / "movie").c_str()));
    ASSERT_TRUE(qv::test::WriteMovieFile(folder_ / name, plan, &error)) << error;
  }

  // One frame of the loop; the menu input is taken afterwards, as the
  // system task does, so the next task frame sees the buttons. The movie
  // clock moves first, and the frame waits for the decoder to bring the
  // picture due: a busy machine slows the frames but shows every picture.
  void Frame() {
    g_movie_now.store(g_movie_now.load() + kMovieStep);
    WaitForDecoder();
    RunFrameLoopOnce();
    UpdateMenuInput();
  }

  // Gives up only after a minute, which no decoder needs; the movie then
  // shows whatever it has and the test's own checks decide.
  static void WaitForDecoder() {
    qv::platform::MoviePlayer* player = GetMovieVideoWindow();
    qv::test::WaitUntil([&] { return player == nullptr || !player->IsBehindClock(); });
  }

  // Starts a movie task in the next frame.
  CTask* StartMovie(const MovieRequest& request) {
    g_request = request;
    g_request_pending = true;
    g_started = nullptr;
    Frame();
    return g_started;
  }

  // Runs frames until the movie task signals; the frames it took, or -1.
  int RunUntilSignalled(int limit, const std::function<void(int)>& each = nullptr) {
    for (int frame = 1; frame <= limit; ++frame) {
      Frame();
      if (each) each(frame);
      if (TaskGetSignal(root_) == 1) return frame;
    }
    return -1;
  }

  // Runs frames until the task is in the step.
  bool RunToStep(CTask* task, uint32_t step, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (TaskGetParam(task) == step) return true;
      Frame();
    }
    return TaskGetParam(task) == step;
  }

  // Runs frames until the middle of the window shows the colour.
  bool RunUntilShown(uint32_t rgb) {
    for (int i = 0; i < 300; ++i) {
      if ((WindowPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF) == rgb) return true;
      Frame();
    }
    return false;
  }

  // The decide button goes down before the next frame's poll.
  void PressDecide() {
    source_.PressKey(qv::platform::kKeyK);
    Frame();
    source_.ReleaseKey(qv::platform::kKeyK);
  }

  uint32_t WindowPixel(int x, int y) {
    auto* gl = dynamic_cast<qv::gfx::GlDevice*>(GetDevice());
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    if (gl == nullptr || gl->ReadWindowPixels(&pixels, &w, &h) != qv::gfx::GfxResult::kOk ||
        static_cast<uint32_t>(x) >= w || static_cast<uint32_t>(y) >= h) {
      return 0;
    }
    return pixels[static_cast<size_t>(y) * w + x];
  }

  uint32_t BackBufferPixel(int x, int y) {
    qv::gfx::Device* device = GetDevice();
    qv::gfx::Surface* back = nullptr;
    if (device->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk) return 0;
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    const bool read = device->ReadPixels(back, &pixels, &w, &h) == qv::gfx::GfxResult::kOk;
    back->Release();
    if (!read || static_cast<uint32_t>(x) >= w || static_cast<uint32_t>(y) >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x];
  }

  // The game's picture without a movie: the composite of a cleared frame.
  bool MovieIsGone() const { return GetMovieVideoWindow() == nullptr && GetMovie().IsFinished(); }

  qv::test::TempFolder folder_;
  std::unique_ptr<qv::gfx::GlAdapter> adapter_;
  std::vector<uint8_t> package_;
  qv::platform::ScriptedInputSource source_;
  CTask* root_ = nullptr;
};

}  // namespace

TEST_F(MovieTaskTest, MoviePlaysOnTheWindowToItsEnd) {
  const MovieTime start = MovieNow();
  CTask* task = StartMovie(ByText("OPENING", "OPENING", 0));
  ASSERT_NE(task, nullptr);
  std::vector<uint32_t> seen;  // the window's colours while presenting is off
  const int frames = RunUntilSignalled(600, [&](int) {
    if (IsPresentEnabled()) return;
    const uint32_t c = WindowPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF;
    if (seen.empty() || seen.back() != c) seen.push_back(c);
  });
  ASSERT_GT(frames, 0) << "the movie never ended";
  // Black until the first picture is decoded, then the pictures in order.
  if (!seen.empty() && seen.front() == (kBlack & 0xFFFFFF)) seen.erase(seen.begin());
  EXPECT_EQ(seen, (std::vector<uint32_t>{kRed, kGreen, kBlue}));
  // Ended by its completion: it played for its length.
  EXPECT_GE(MovieNow() - start, std::chrono::milliseconds(1400));
  EXPECT_TRUE(IsPresentEnabled());
  EXPECT_TRUE(MovieIsGone());
  EXPECT_EQ(TaskGetChild(root_), nullptr);
}

TEST_F(MovieTaskTest, SkipDelayZeroSkipsOnTheFirstFrame) {
  CTask* task = StartMovie(ByText("ENDING", "STAFFROLL", 0));
  ASSERT_TRUE(RunToStep(task, 3, 20));
  PressDecide();  // pressed in the frame that starts the movie
  ASSERT_EQ(TaskGetParam(task), 4u);
  Frame();  // the first frame of step 4 sees it
  EXPECT_EQ(TaskGetParam(task), 5u);
  const int frames = RunUntilSignalled(10);
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(MovieIsGone());
  Frame();
  EXPECT_TRUE(IsPresentEnabled());
}

TEST_F(MovieTaskTest, SkipWaitsForTheSkipDelay) {
  CTask* task = StartMovie(ByKey("ENDING", "STAFFROLL", 0, 40));
  ASSERT_TRUE(RunToStep(task, 4, 20));
  for (int i = 0; i < 10; ++i) PressDecide();  // at most about 20 frames in
  EXPECT_EQ(TaskGetParam(task), 4u);
  for (int i = 0; i < 30; ++i) Frame();
  PressDecide();
  Frame();
  EXPECT_GE(TaskGetParam(task), 5u);
  EXPECT_GT(RunUntilSignalled(10), 0);
}

TEST_F(MovieTaskTest, MovieWithoutSkipEndsOnlyAtItsCompletion) {
  CTask* task = StartMovie(ByKey("LOGO", "LOGO01", 1, 30));
  ASSERT_TRUE(RunToStep(task, 4, 20));
  const MovieTime start = MovieNow();
  const int frames = RunUntilSignalled(600, [&](int frame) {
    source_.SetKey(qv::platform::kKeyK, frame % 2 == 0);  // decide, again and again
  });
  ASSERT_GT(frames, 0);
  // It ran its 0.48 s.
  EXPECT_GE(MovieNow() - start, std::chrono::milliseconds(450));
  EXPECT_TRUE(MovieIsGone());
}

TEST_F(MovieTaskTest, MissingOrUndecodableMovieEndsWithPresentingOn) {
  struct Case {
    const char* what;
    MovieRequest request;
    bool ends_in_first_step4_frame;
  };
  const Case cases[] = {
      {"no entry", ByText("OPENING", "NOSUCH", 1), true},
      {"no table", ByText("NOSUCH", "OPENING", 1), true},
      {"missing file", ByText("BAD", "MISSING", 1), true},
      {"path not cp932", ByText("BAD", "NOTCP932", 1), true},
      {"not a movie", ByText("BAD", "GARBAGE", 1), true},
      {"cut short", ByText("BAD", "TRUNCATED", 1), false},
  };
  for (const Case& c : cases) {
    TaskClearSignal(root_);
    CTask* task = StartMovie(c.request);
    ASSERT_TRUE(RunToStep(task, 4, 20)) << c.what;
    Frame();
    if (c.ends_in_first_step4_frame) {
      EXPECT_EQ(TaskGetParam(task), 5u) << c.what;
      EXPECT_EQ(GetMovieVideoWindow(), nullptr) << c.what;
    }
    EXPECT_GT(RunUntilSignalled(300), 0) << c.what;
    EXPECT_TRUE(MovieIsGone()) << c.what;
    EXPECT_TRUE(IsPresentEnabled()) << c.what;
    // The game presents its own frames again.
    Frame();
    EXPECT_EQ(WindowPixel(kWidth / 2, kHeight / 2), kBlack) << c.what;
  }
}

TEST_F(MovieTaskTest, FindsMoviePathsByTextAndKeyHash) {
  char buffer[512];
  const std::string data = folder_.path() + "/";
  EXPECT_EQ(std::string(FindMoviePath(buffer, sizeof buffer, "OPENING", "OPENING")),
            data + "movie/opening.mkv");
  EXPECT_EQ(std::string(FindMoviePathByHash(buffer, sizeof buffer, "LOGO", HashName("LOGO01"))),
            data + "movie/logo01.mkv");
  EXPECT_EQ(std::string(FindMoviePathByHash(buffer, sizeof buffer, "LOGO", HashName("LOGO02"))),
            data + kUtf8Name);
  EXPECT_EQ(FindMoviePath(buffer, sizeof buffer, "OPENING", "ENDING"), nullptr);
  EXPECT_EQ(FindMoviePath(buffer, sizeof buffer, "BAD", "NOTCP932"), nullptr);
  EXPECT_EQ(FindMoviePath(buffer, 8, "OPENING", "OPENING"), nullptr);  // does not fit
  // The converted name opens the file.
  CTask* task = StartMovie(ByKey("LOGO", "LOGO02", 1, 1));
  ASSERT_TRUE(RunToStep(task, 4, 20));
  EXPECT_NE(GetMovieVideoWindow(), nullptr);
  EXPECT_GT(RunUntilSignalled(300), 0);
}

TEST_F(MovieTaskTest, VolumeFollowsTheMovieSetting) {
  struct Case {
    int setting;
    int32_t volume;
  };
  const std::string path = folder_ / "movie/logo01.mkv";
  for (const Case& c : {Case{0, -10000}, Case{100, -300}, Case{50, -2150}, Case{1, -3963}}) {
    SetMovieVolume(c.setting);
    GetMovie().Reset();
    GetMovie().Open(path.c_str(), false, kMovieMinVolume, kMovieMaxVolume);
    ASSERT_NE(GetMovieVideoWindow(), nullptr);
    EXPECT_EQ(GetMovieVideoWindow()->GetVolume(), c.volume) << c.setting;
    GetMovie().Release();
  }
}

TEST_F(MovieTaskTest, VideoWindowCoversTheClientOrTheDesktopsSixteenByNine) {
  struct Case {
    int mode;
    int desktop_width, desktop_height;
    int x, y, width, height;
  };
  const Case cases[] = {
      {kDisplayWindowed, 1920, 1200, 0, 0, kWidth, kHeight},
      {kDisplayBorderless, 1680, 1050, 0, 52, 1680, 945},
      {kDisplayFullScreen, 2560, 1440, 0, 0, 2560, 1440},
      {kDisplayBorderless, 2560, 1080, 320, 0, 1920, 1080},
  };
  const std::string path = folder_ / "movie/logo01.mkv";
  for (const Case& c : cases) {
    SetPrimaryScreenSizeForTesting(c.desktop_width, c.desktop_height);
    TakeDesktopSize();
    SetDisplayMode(c.mode);
    GetMovie().Reset();
    GetMovie().Open(path.c_str(), c.mode == kDisplayFullScreen, kMovieMinVolume, kMovieMaxVolume);
    qv::platform::MoviePlayer* window = GetMovieVideoWindow();
    ASSERT_NE(window, nullptr);
    int x = -1, y = -1, w = -1, h = -1;
    window->GetWindowPosition(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.x, c.y, c.width, c.height}))
        << c.mode << " on " << c.desktop_width << " x " << c.desktop_height;
    EXPECT_EQ(window->GetOwner(), *GetGameWindowHandle());
    EXPECT_TRUE(window->IsVisible());
    GetMovie().Release();
  }
}

TEST_F(MovieTaskTest, FullScreenMovieWindowTakesTheWidestRowThatFits) {
  struct Case {
    int desktop_width;
    int width, height;
  };
  const Case cases[] = {
      {1680, 1600, 900}, {2560, 1920, 1080}, {1920, 1920, 1080}, {1366, 1366, 768},
      {1365, 1360, 765}, {640, 640, 360},    {500, 640, 360},
  };
  for (const Case& c : cases) {
    const ResolutionRow& row = kResolutionTable[MovieWindowRow(c.desktop_width)];
    EXPECT_EQ(row.width, c.width) << c.desktop_width;
    EXPECT_EQ(row.height, c.height) << c.desktop_width;
  }
}

TEST_F(MovieTaskTest, DesktopOfAnotherShapeGetsBlackBars) {
  // A borderless window on a 16:10 desktop: the picture fills rows 5 to 94
  // of 100, black above and below.
  SetPrimaryScreenSizeForTesting(kWidth, 100);
  TakeDesktopSize();
  SetDisplayMode(kDisplayBorderless);
  ChangeWindowMode(kWidth, 100, kDisplayBorderless);
  CTask* task = StartMovie(ByKey("ENDING", "STAFFROLL", 1, 1));
  ASSERT_TRUE(RunToStep(task, 4, 20));
  ASSERT_TRUE(RunUntilShown(kGreen));
  // The back buffer is stretched over the window when presented.
  EXPECT_EQ(BackBufferPixel(kWidth / 2, 2), kBlack);
  EXPECT_EQ(BackBufferPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, kGreen);
  EXPECT_EQ(BackBufferPixel(0, 10) & 0xFFFFFF, kGreen);
  EXPECT_EQ(BackBufferPixel(kWidth / 2, kHeight - 2), kBlack);
}

TEST_F(MovieTaskTest, PausingTheGamePausesTheMovie) {
  CTask* task = StartMovie(ByKey("ENDING", "STAFFROLL", 1, 1));
  ASSERT_TRUE(RunToStep(task, 4, 20));
  ASSERT_TRUE(RunUntilShown(kGreen));
  qv::platform::MoviePlayer* player = GetMovieVideoWindow();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetState(), qv::platform::MoviePlayer::State::kRunning);
  SetPaused(true, "movie_task_test.cpp", __LINE__);  // what minimising does
  EXPECT_EQ(player->GetState(), qv::platform::MoviePlayer::State::kPaused);
  Frame();  // a paused game still presents
  EXPECT_EQ(WindowPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, kGreen);
  SetPaused(false, "movie_task_test.cpp", __LINE__);
  EXPECT_EQ(player->GetState(), qv::platform::MoviePlayer::State::kRunning);
}

TEST_F(MovieTaskTest, FullScreenGameWatchesInADesktopWindowAndComesBack) {
  SetPrimaryScreenSizeForTesting(192, 108);
  TakeDesktopSize();
  SetFullScreenMode(true);
  SetDisplayMode(kDisplayFullScreen);
  CTask* task = StartMovie(ByKey("LOGO", "LOGO01", 1, 1));
  ASSERT_TRUE(RunToStep(task, 4, 60));
  EXPECT_EQ(GetDisplayMode(), kDisplayBorderless);
  EXPECT_EQ(GetCurrentDisplayMode(), kDisplayBorderless);
  ASSERT_GT(RunUntilSignalled(600), 0);
  EXPECT_EQ(GetDisplayMode(), kDisplayFullScreen);
  EXPECT_EQ(GetCurrentDisplayMode(), kDisplayFullScreen);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(IsDisplayModeChangePending());
  EXPECT_TRUE(IsPresentEnabled());
}
