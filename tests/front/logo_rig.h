#pragma once
// The logo scene over the engine on the null device: a data folder with a
// "LOGO" file-name table and its files, the asynchronous file and both
// frame threads for the loads, keyboard input scripted for the decide
// button, a root task that starts the logo, and the front end's fake
// hooks. Each frame is recorded: the picture task's step, alpha and
// buffer, and the stderr notes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "front/fake_front_hooks.h"
#include "front/logo_scene.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/null_renderer.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "support/fnm_writer.h"
#include "support/image_files.h"
#include "support/logo_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/files/async_file.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/task.h"

namespace qv::test {

// The pictures of the folder: id, size and colour. Ids 3 and 4 are
// broken: 3 holds bytes that are no image, 4 is larger than the logo's
// load buffer.
struct LogoPictureFile {
  uint32_t id;
  int width, height;
  uint32_t rgb;
};
inline constexpr LogoPictureFile kLogoPictures[] = {{0, 1024, 512, 0xCC2200}, {1, 256, 128, 0x22AA44}};
inline constexpr uint32_t kLogoUndecodable = 3;
inline constexpr uint32_t kLogoTooLarge = 4;

// What one frame left.
struct LogoFrame {
  LogoPictureState picture;
  bool buffer;  // the picture's load buffer is held
  bool drawn;   // the picture would be drawn
  SpriteParams block;
  uint32_t heap_used;
};

class LogoRig : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    if (HasFatalFailure()) return;
    GetGameMem()->Init();
    const std::string data = folder_ / "data";
    std::filesystem::create_directories(data + "/logo");
    const std::string ini = folder_ / "ApplicationConfig.ini";
    ASSERT_TRUE(WriteBytes(ini, Bytes("[database]\npath=" + data + "\n")));
    ASSERT_EQ(ReadSettingsFrom(ini.c_str(), nullptr), SettingsResult::kRead);
    for (const LogoPictureFile& p : kLogoPictures) {
      ASSERT_TRUE(WriteBytes(PicturePath(p.id), BuildLogoPicture(p.width, p.height, p.rgb)));
    }
    ASSERT_TRUE(WriteBytes(PicturePath(kLogoUndecodable), MakeTexturePack({Bytes("no image here")})));
    ASSERT_TRUE(WriteBytes(PicturePath(kLogoTooLarge),
                           MakeTexturePack({std::vector<uint8_t>(kLogoTextureBufferBytes, 7)})));
    UseFileNames(true);
    AsyncFileInit();
    ResetChildLoads();
    ResetLoader();
    TaskResetAll();
    StartInput();
  }

  void TearDown() override {
    if (root_ != nullptr) TaskKill(root_);
    TaskRunFrame();
    TaskResetAll();
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) WaitJobsIdle();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    GetPacingState().factor = 1.0f;
    GetGameMem()->Release();
    NullRendererTest::TearDown();
  }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  std::string PicturePath(uint32_t id) const {
    return folder_ / ("data/logo/pic" + std::to_string(id) + ".tex");
  }

  // The file-name table "LOGO": the table (when asked for) and the
  // pictures, picture 0 first (a lookup of id 0 matches any key).
  void UseFileNames(bool with_table) {
    FnmTable logo{"LOGO", {}};
    if (with_table) logo.entries.push_back(FnmEntry{"TABLE", "", "", "TABLE", "logo/table.cat", 0, {}});
    for (uint32_t id : {0u, 1u, kLogoUndecodable, kLogoTooLarge}) {
      const std::string file = "pic" + std::to_string(id);
      logo.entries.push_back(FnmEntry{"TEXTURE", LogoFileKey(id), "", file, "logo/" + file + ".tex", 0, {}});
    }
    FnmPlan plan;
    plan.tables = {logo};
    fnm_ = BuildFnm(plan);
    FileDbTerm();
    FileDbInit();
    ASSERT_TRUE(FileDbParse(fnm_.data(), fnm_.size(), nullptr));
  }

  void WriteTable(const std::vector<uint8_t>* steps) {
    ASSERT_TRUE(WriteBytes(folder_ / "data/logo/table.cat", BuildLogoTable(steps)));
  }
  void WriteSteps(const std::vector<LogoStepPlan>& steps) {
    const std::vector<uint8_t> entry = BuildLogoSteps(steps);
    WriteTable(&entry);
  }

  void StartInput() {
    qv::platform::SetInputSourceForTesting(&input_);
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const int32_t decide[kKeySlotCount] = {qv::platform::kKeyK, 0, 0, 0};
    ASSERT_TRUE(SetActionKeys(10, decide));
    PollInputOnce();
    UpdateMenuInput();
  }

  // ------------------------------------------------------------ frames

  static void RootStep(CTask* root) {
    if (TaskGetFrameCount(root) == 0) TaskCreate(root, &LogoSceneMove, nullptr);
  }

  void StartLogo() {
    frames_.clear();
    frame_ = 0;
    root_ = TaskCreateRoot(&RootStep);
    ASSERT_NE(root_, nullptr);
  }

  // One frame, with the decide key down for it when asked.
  void Frame(bool press = false) {
    if (press) input_.PressKey(qv::platform::kKeyK);
    PollInputOnce();
    UpdateMenuInput();
    fake_.SetFrame(frame_);
    TaskRunFrame();
    if (press) input_.ReleaseKey(qv::platform::kKeyK);
    LogoFrame f{};
    f.picture = GetLogoPictureState();
    f.buffer = GetLogoTextureBuffer() != nullptr;
    f.drawn = GetLogoPictureBlock(&f.block);
    f.heap_used = GetHeapState().usedCount;
    frames_.push_back(f);
    ++frame_;
  }

  bool Ended() const { return root_ != nullptr && TaskGetSignal(root_) == 1; }

  // Frames until the logo has signalled its root; press(frame record so
  // far) says whether the decide key goes down for the next frame. False
  // past the limit of real time (the loads run on other threads).
  bool RunLogo(const std::function<bool(const std::vector<LogoFrame>&)>& press = nullptr) {
    StartLogo();
    const auto give_up = std::chrono::steady_clock::now() + kPatientWait;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      Frame(press != nullptr && press(frames_));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Frame();  // the logo's end
    TaskKill(root_);
    root_ = nullptr;
    return true;
  }

  // Frames each picture spent with each step recorded after the frame.
  // Only the fades and the hold count: the end step stays recorded until
  // the next picture starts.
  std::map<uint32_t, std::map<uint32_t, int>> PhaseFrames() const {
    std::map<uint32_t, std::map<uint32_t, int>> counts;
    for (const LogoFrame& f : frames_) {
      if (f.picture.step >= 4 && f.picture.step <= 6) ++counts[f.picture.id][f.picture.step];
    }
    return counts;
  }

  TempFolder folder_;
  std::vector<uint8_t> fnm_;
  qv::platform::ScriptedInputSource input_;
  FakeFrontHooks fake_;
  CTask* root_ = nullptr;
  std::vector<LogoFrame> frames_;
  long frame_ = 0;
};

}  // namespace qv::test
