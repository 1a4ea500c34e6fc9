#pragma once
// The tutorials as a menu runs them, on the null device, over the message
// window's fixture (its layouts bound, scripted keys and mouse, the sound
// front end's cues): the common UI holder's package with the arrows, the
// scroll bar, the row cursor and "TUTO_LIST"; the base package and the
// tutorial packages written by the tutorial writer and listed in the
// file-name database; their texts in table 17; the fake loading screen;
// the system file under a private user folder. A frame is the owner's and
// the system task's: input, the loader stepped until idle, the manager or
// the list moved and drawn, the system request and the message window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "platform/core/file_system.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/tutorial_writer.h"
#include "system/files/file_io.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_loaders.h"
#include "ui/windows/tutorial_list.h"
#include "ui/windows/tutorial_manager.h"

namespace qv::test {

inline constexpr int32_t kKeyUp = qv::platform::kKeyUp;      // 0x4
inline constexpr int32_t kKeyDown = qv::platform::kKeyDown;  // 0x10

class TutorialTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    ResetGameData(0);
    InitSaveSystem();
    for (const auto& b : {std::pair{2, kKeyUp}, std::pair{4, kKeyDown}}) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }

    // The holder's package, as the boot loads it.
    ReserveUiArea(CCommonUi::kAreaName);
    std::vector<UiRigLayout> layouts = CommonWinLayouts();
    for (UiRigLayout& layout : MessageWinLayouts()) layouts.push_back(std::move(layout));
    layouts.push_back(TutorialListLayout());
    common_file_ = BuildUiRigPackage(layouts);
    ASSERT_NO_FATAL_FAILURE(
        LoadUiPackage(FindCommonUiAsset(GetCommonUi()), CCommonUi::kAreaName, "ui/common.cat", common_file_));

    ASSERT_NO_FATAL_FAILURE(Publish("base", BuildTutorialBasePackage()));
    GetSysSaveRequest()->Prepare(kSysPartWhole);
    LoaderFakes().Reset();
  }

  void TearDown() override {
    // Whatever a test left running ends here, so that the next test starts
    // with idle managers and unbound widgets.
    EndTutorials();
    InitSaveSystem();
    ReleaseTextTables();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // Cancel, pressed every other frame, closes the window and the panel.
  void EndTutorials() {
    for (CTutorialManager* m : {GetTutorialManager(), GetTutorialList()->GetManager()}) {
      for (int i = 0; i < 400 && !m->IsIdle(); ++i) {
        if (i % 2 == 0) {
          input_.PressKey(kKeyCancel);
        } else {
          input_.ReleaseKey(kKeyCancel);
        }
        ManagerFrame(m);
      }
      input_.ReleaseKey(kKeyCancel);
      EXPECT_TRUE(m->IsIdle()) << "a tutorial left running";
    }
    ReleaseTutorialPictureUi();
    GetTutorialPackageLoader()->Release();
    GetTutorialList()->Release();
  }

  // Writes the package and lists it as ("UI", "TUTORIAL", key).
  void Publish(const std::string& key, const std::vector<uint8_t>& bytes) {
    const std::string path = "tutorial_" + key + ".cat";
    ASSERT_TRUE(WriteBytes(sound_->data() + "/" + path, bytes));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"TUTORIAL", key, "", key, path, 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  void PublishTutorial(const TutorialPackagePlan& plan) {
    char key[16];
    std::snprintf(key, sizeof key, "tuto%02d", plan.number);
    Publish(key, BuildTutorialPackage(plan));
  }

  // Text table 17: each (label, text) in order.
  void SetTutorialTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::vector<TextEntry> entries;
    for (const auto& [label, text] : texts) entries.push_back({NameKey(label.c_str()), text});
    texts_ = BuildTextTable(entries);
    ASSERT_TRUE(BindTextTable(kTextTutorial, texts_.data(), static_cast<int32_t>(texts_.size())));
  }

  // ------------------------------------------------------------ frames

  // One frame with the manager as its owner's.
  void ManagerFrame(CTutorialManager* manager = GetTutorialManager()) {
    Inputs();
    manager->Move();
    SystemPass();
    manager->Draw();
    CaughtGlyphs().clear();
    DrawMessageWin();
    CollectCues();
  }

  // One frame of the list's owner.
  void ListFrame() {
    Inputs();
    GetTutorialList()->Move();
    SystemPass();
    GetTutorialList()->Draw();
    CaughtGlyphs().clear();
    DrawMessageWin();
    CollectCues();
  }

  void Inputs() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    // The loader task finishes whatever was queued.
    if (!IsLoaderIdle()) {
      ASSERT_GE(StepUntilIdle(), 0);
    }
  }

  static void SystemPass() {
    GetSysSaveRequest()->Update();
    MoveMessageWin();
  }

  // Frames until the manager is idle; how many, or -1 past the limit.
  int RunManagerIdle(CTutorialManager* manager = GetTutorialManager(), int limit = 300) {
    for (int n = 1; n <= limit; ++n) {
      ManagerFrame(manager);
      if (manager->IsIdle()) return n;
    }
    return -1;
  }

  // Each key down for one frame, then up for one, with the manager.
  void TapWith(CTutorialManager* manager, std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) input_.PressKey(k);
    ManagerFrame(manager);
    for (int32_t k : keys) input_.ReleaseKey(k);
    ManagerFrame(manager);
  }
  void TapList(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) input_.PressKey(k);
    ListFrame();
    for (int32_t k : keys) input_.ReleaseKey(k);
    ListFrame();
  }

  std::vector<uint8_t> common_file_;
  std::vector<uint8_t> texts_;
  ScopedUserDataHome home_;
};

}  // namespace qv::test
