/*
 * Carries one tutorial from package load to release. Move polls the loader, reads the package's
 * header, picks a controller by its kind and from then on calls its Update until it reports its
 * end. The picture controller is a chain of member-function steps held in step_, and a null step
 * means ended. The text controller ends with the message window, and the combined one runs both,
 * letting the window's page choose the picture. Controllers, loaders and widget are shared objects
 * used again by later tutorials, so Init must reset what the last run left.
 */
#include "ui/windows/tutorial_manager.h"

#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "sound/sound_front.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/ui_loaders.h"
#include "ui/windows/message_window.h"

namespace {

constexpr int kPanel = 0, kLeftArrow = 1, kRightArrow = 2;
constexpr int kTexPrevious = 0, kTexCurrent = 1, kTexNext = 2;
constexpr int kClipAtRest = 2, kClipBack = 3, kClipForward = 4, kClipClose = 5;
constexpr int kClipLeftOpen = 6, kClipLeftRest = 7, kClipLeftPress = 8, kClipLeftClose = 9;
constexpr int kClipRightOpen = 10, kClipRightRest = 11, kClipRightPress = 12, kClipRightClose = 13;
// An arrow's clips must stay consecutive and in the order of its layout's motions, because the
// binding fills slot first_clip + i: motion 2 of "CUR_R" lands in 10 + 2 = 12, the press clip.
constexpr int kArrowClips = 4;

constexpr int32_t kPackageBytes = 0x200000;
constexpr int32_t kBaseBytes = 0x4000;
constexpr const char* kBaseName = "TutorialData";

CTutorialManager g_manager;
AssetLoader g_package_loader;
AssetLoader g_base_loader;
// The manager whose tutorial is loading or running, if any.
const CTutorialManager* g_busy_manager = nullptr;

// Joins the bytes one by one, so neither alignment nor the host's byte order matters. The shifts
// are done unsigned to keep a high top byte from overflowing; FF FF FF FF gives -1.
int32_t HeaderWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Serves both as package name and as text label, so the two must agree: 3 gives "tuto03". Even the
// longest int32, with its sign, just fills the 16 bytes including the terminator.
void TutorialLabel(char (&label)[16], int32_t number) {
  std::snprintf(label, sizeof label, "tuto%02d", number);
}

}  // namespace

// Checks the size but not the values: an unknown kind is turned away by GetTutorialController, and
// a negative or large count is bounded by the controllers.
bool ReadTutorialHeader(const uint8_t* data, int32_t size, TutorialHeader* out) {
  if (data == nullptr || size < kTutorialHeaderBytes || out == nullptr) return false;
  out->number = HeaderWord(data);
  out->kind = HeaderWord(data + 4);
  out->count = HeaderWord(data + 8);
  out->opening_clip = HeaderWord(data + 12);
  return true;
}

// ------------------------------------------------------------ A: text pages

void TutorialControllerA::ClearText() {
  // Resetting the counters is enough: GetTextPage answers null from pages_ on, and old bytes are
  // overwritten as new text arrives.
  used_ = 0;
  pages_ = 0;
  window_pages_ = 0;
}

// AddText is virtual, so for the combined controller this loop also records which picture belongs
// to each page. A count of zero or less adds no page.
void TutorialControllerA::Init(const TutorialHeader* header) {
  window_opened_ = 0;
  ClearText();
  char label[16];
  TutorialLabel(label, header->number);
  // Texts beyond the bounds would add nothing: a count from data cannot
  // keep the loop going past them.
  for (int32_t i = 0; i < header->count && !IsTextFull(); ++i)
    AddText(GetTextByLabel(kTextTutorial, label, i));
  SetMessageWinPages(page_starts_, window_pages_);
  FinishLoadingScreen();
}

void TutorialControllerA::AddText(const char* text) {
  // A new page needs room for its terminator.
  if (IsTextFull()) return;
  // Pages are pointers into buffer_, laid end to end. The text A B \p newline C D gives "AB" at
  // offset 0 and "CD" at offset 3, and leaves used_ at 6.
  page_starts_[pages_++] = buffer_ + used_;
  window_pages_ = pages_;
  const char* p = text != nullptr ? text : "";
  while (*p != '\0') {
    // A mark at the very end of a text still opens a page, which stays empty. A lone backslash is
    // copied as an ordinary character.
    if (p[0] == '\\' && p[1] == 'p') {
      p += 2;
      for (;;) {
        if (*p == '\n') {
          ++p;
        } else if (p[0] == '\r' && p[1] == '\n') {
          p += 2;
        } else {
          break;
        }
      }
      buffer_[used_++] = '\0';
      // No room for another page: the text ends with the page just cut.
      if (IsTextFull()) return;
      page_starts_[pages_++] = buffer_ + used_;
      window_pages_ = pages_;
      continue;
    }
    // Keep the byte for the page's terminator.
    if (used_ + 1 >= kBufferBytes) break;
    buffer_[used_++] = *p++;
  }
  // The copy loop stops at used_ = 1023, so this byte lands inside the buffer at the latest in its
  // last place, and used_ then reads 1024, which IsTextFull takes as full.
  buffer_[used_++] = '\0';
}

void TutorialControllerA::Update() {
  if (window_opened_ != 0) return;
  window_opened_ = IsLoadingScreenFinished() ? 1 : 0;
  if (window_opened_ != 0) OpenMessageWin(GetMessageWinKind());
}

// Without the window_opened_ test, a window that is closed because it has not been opened yet
// would end the tutorial during loading.
bool TutorialControllerA::IsEnded() { return window_opened_ != 0 && IsMessageWinClosed(); }

// ------------------------------------------------------------ C: picture panel

void TutorialControllerC::Init(const TutorialHeader* header) {
  LoadTutorialBase();
  page_ = 0;
  // The panel never has more pages than the texts can have.
  page_count_ =
      header->count < 0
          ? 0
          : (header->count > TutorialControllerA::kMaxPages ? TutorialControllerA::kMaxPages : header->count);
  opening_clip_ = header->opening_clip;
  pictures_ = nullptr;
  // While this is 0, Update and Draw keep away from the widget, which is not bound until the base
  // package has arrived.
  set_up_ = 0;
  countdown_ = 0;
  step_ = &TutorialControllerC::StepSetup;
}

void TutorialControllerC::Update() {
  if (IsEnded()) return;
  (this->*step_)();
  // Tested after the step, not before: StepClose may just have released the widget and cleared the
  // flag.
  if (set_up_ == 0) return;
  GetTutorialPictureUi()->Update(GetScaledFrameTime());
  UpdateArrows();
}

void TutorialControllerC::Draw() {
  if (IsEnded() || set_up_ == 0) return;
  GetTutorialPictureUi()->Draw();
}

// Runs in two phases: until set_up_ is 1 it waits for the loader and binds the widget, then it
// waits for the loading screen to finish before accepting input. HandleInput is virtual, so the
// combined controller's version is the one that runs there.
void TutorialControllerC::StepSetup() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  if (set_up_ != 0) {
    if (IsLoadingScreenFinished()) step_ = &TutorialControllerC::HandleInput;
    return;
  }
  if (!IsLoaderIdle()) return;
  BindTutorialPictureUi();
  pictures_ = GetCatTexture(GetTutorialPackageLoader()->GetPackage(), "TUTO", 0);
  // A picture the texture object does not hold leaves the slot as it was.
  ui->CopyTexture(kPanel, kTexCurrent, pictures_, page_);
  for (const int c : {0, 1}) ui->SetFollowUp(c, kClipAtRest, true);
  ui->SetFollowUp(kClipLeftOpen, kClipLeftRest, true);
  ui->SetFollowUp(kClipLeftPress, kClipLeftRest, true);
  ui->SetFollowUp(kClipRightOpen, kClipRightRest, true);
  ui->SetFollowUp(kClipRightPress, kClipRightRest, true);
  ui->Play(kPanel, opening_clip_, false, true);
  ui->Play(kLeftArrow, kClipLeftOpen, false, true);
  ui->Play(kRightArrow, kClipRightOpen, false, true);
  ui->AttachModelToBoneName(kPanel, "j_l", kLeftArrow);
  ui->AttachModelToBoneName(kPanel, "j_r", kRightArrow);
  set_up_ = 1;
  FinishLoadingScreen();
}

void TutorialControllerC::HandleInput() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kNextButtons) != 0) {
    // With 3 pages, page_ 2 gives 2 + 1 >= 3 and closes. A count of 0 closes on the first press.
    if (page_ + 1 >= page_count_) {
      ClosePanel();
      return;
    }
    ++page_;
    ui->CopyTexture(kPanel, kTexNext, pictures_, page_);
    ui->Play(kPanel, kClipForward, false, true);
    ui->Play(kRightArrow, kClipRightPress, false, true);
    step_ = &TutorialControllerC::StepTurn;
    PlaySeDecide(nullptr, 0);
  } else if ((pressed & kPreviousButtons) != 0) {
    // On the first page this press does nothing, and a close button pressed in the same frame is
    // ignored too.
    if (page_ <= 0) return;
    --page_;
    ui->CopyTexture(kPanel, kTexPrevious, pictures_, page_);
    ui->Play(kPanel, kClipBack, false, true);
    ui->Play(kLeftArrow, kClipLeftPress, false, true);
    step_ = &TutorialControllerC::StepTurn;
    PlaySeDecide(nullptr, 0);
  } else if ((pressed & kCloseButtons) != 0) {
    ClosePanel();
  }
}

void TutorialControllerC::ClosePanel() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  ui->Play(kPanel, kClipClose, false, true);
  ui->Play(kLeftArrow, kClipLeftClose, false, true);
  ui->Play(kRightArrow, kClipRightClose, false, true);
  step_ = &TutorialControllerC::StepClose;
  countdown_ = kCloseCountdown;
}

void TutorialControllerC::StepTurn() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  // Input is not read during a turn, as step_ stays here until the clip ends. Only then does the
  // new picture move into the current slot, which the clip at rest shows.
  if (!ui->IsClipEnded(kPanel)) return;
  ui->CopyTexture(kPanel, kTexCurrent, pictures_, page_);
  ui->Play(kPanel, kClipAtRest, true, true);
  step_ = &TutorialControllerC::HandleInput;
}

void TutorialControllerC::StepClose() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  if (!ui->IsClipEnded(kPanel)) return;
  ui->SetVisible(kPanel, false);
  // Zeroes make UpdateArrows hide both arrows while the countdown runs: 0 > 0 and 0 < -1 are both
  // false.
  page_count_ = 0;
  page_ = 0;
  // From 5 the countdown gives 4, 3, 2, 1, 0 and returns each time; the sixth pass reaches -1 and
  // releases.
  if (--countdown_ >= 0) return;
  ReleaseTutorialPictureUi();
  pictures_ = nullptr;
  // Nothing of the released widget is stepped or drawn again.
  set_up_ = 0;
  step_ = nullptr;
}

void TutorialControllerC::UpdateArrows() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  ui->SetVisible(kLeftArrow, page_ > 0);
  ui->SetVisible(kRightArrow, page_ < page_count_ - 1);
}

// ------------------------------------------------------------ B: text and pictures

void TutorialControllerB::Init(const TutorialHeader* header) {
  // Must precede the text Init, which calls AddText below and numbers the pages from this index.
  text_index_ = 0;
  TutorialControllerA::Init(header);
  // The base package still has to load.
  StartLoadingScreen(0);
  TutorialControllerC::Init(header);
  text_index_ = 0;
}

void TutorialControllerB::AddText(const char* text) {
  const int first = pages_;
  TutorialControllerA::AddText(text);
  // A text cut into two pages followed by a one-page text gives pictures 0, 0, 1. If the text
  // added no page, nothing is written.
  for (int p = first; p < pages_; ++p) page_pictures_[p] = text_index_;
  ++text_index_;
}

void TutorialControllerB::Update() {
  // Text goes first so that the window has been opened before HandleInput runs, which takes a
  // closed window as the signal to close the panel.
  TutorialControllerA::Update();
  TutorialControllerC::Update();
}

void TutorialControllerB::HandleInput() {
  if (IsMessageWinClosed()) {
    ClosePanel();
    return;
  }
  const int p = GetPagePicture(GetMessageWinPage());
  // Compares pictures, not window pages, so moving between two pages of one text turns nothing. If
  // the window ran ahead during a turn, one turn goes straight to its latest picture.
  if (p < 0 || p == page_) return;
  TutorialPictureUi* ui = GetTutorialPictureUi();
  if (p > page_) {
    ui->CopyTexture(kPanel, kTexNext, pictures_, p);
    ui->Play(kPanel, kClipForward, false, true);
  } else {
    ui->CopyTexture(kPanel, kTexPrevious, pictures_, p);
    ui->Play(kPanel, kClipBack, false, true);
  }
  step_ = &TutorialControllerB::StepTurn;
  page_ = p;
}

void TutorialControllerB::UpdateArrows() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  ui->SetVisible(kLeftArrow, false);
  ui->SetVisible(kRightArrow, false);
}

TutorialController* GetTutorialController(int kind) {
  switch (kind) {
    case kTutorialText: {
      static TutorialControllerA a;
      return &a;
    }
    case kTutorialTextAndPictures: {
      static TutorialControllerB b;
      return &b;
    }
    case kTutorialPictures: {
      static TutorialControllerC c;
      return &c;
    }
    default:
      return nullptr;
  }
}

// ------------------------------------------------------------ picture widget

TutorialPictureUi* GetTutorialPictureUi() {
  static TutorialPictureUi ui;
  return &ui;
}

AssetLoader* GetTutorialPackageLoader() { return &g_package_loader; }
AssetLoader* GetTutorialBaseLoader() { return &g_base_loader; }

void LoadTutorialBase() {
  g_base_loader.Init();
  g_base_loader.SetName(kBaseName);
  g_base_loader.SetMemorySize(kBaseBytes);
  g_base_loader.Load("UI", "TUTORIAL", "base", nullptr);
}

void BindTutorialPictureUi() {
  TutorialPictureUi* ui = GetTutorialPictureUi();
  CatAssetInfo* base = g_base_loader.GetPackage();
  CatAssetInfo* common = FindCommonUiAsset(GetCommonUi());
  // The exclusions come before Bind, since "TUTO" supplies only the panel and clips 0 to 5; the
  // arrows are filled in below from the common package.
  for (const int i : {kLeftArrow, kRightArrow}) ui->SetModelRemap(i, GeneralUIBase::kExcluded);
  for (int c = kClipLeftOpen; c <= kClipRightClose; ++c) ui->SetClipRemap(c, GeneralUIBase::kExcluded);
  ui->Bind(base, "TUTO", true);
  const struct {
    int model;
    int first_clip;
    const char* layout;
  } arrows[] = {{kLeftArrow, kClipLeftOpen, "CUR_L"}, {kRightArrow, kClipRightOpen, "CUR_R"}};
  for (const auto& a : arrows) {
    CRmo* first_motion = GetCatMotion(common, a.layout, 0);
    ui->CreateModel(a.model, GetCatModel(common, a.layout, 0), GetCatTexture(common, a.layout, 0),
                    general_ui_internal::JointCount(first_motion), false);
    for (int i = 0; i < kArrowClips; ++i) {
      int32_t size = 0;
      const uint8_t* anim = GetCatMatAnim(common, a.layout, i, &size);
      ui->SetClip(a.first_clip + i, GetCatMotion(common, a.layout, i), anim, size);
    }
  }
}

void ReleaseTutorialPictureUi() {
  // The widget goes before the package its panel was bound from.
  GetTutorialPictureUi()->Release();
  g_base_loader.Release();
}

// ------------------------------------------------------------ the manager

CTutorialManager* GetTutorialManager() { return &g_manager; }

bool IsAnyTutorialBusy() { return g_busy_manager != nullptr; }

void CTutorialManager::Start(int n) {
  // The controllers, loaders and picture widget are shared: one tutorial
  // at a time in the whole program.
  if (busy_ != 0 || g_busy_manager != nullptr) return;
  number_ = n;
  g_package_loader.Init();
  char name[16];
  TutorialLabel(name, n);
  StartLoadingScreen(0);
  g_package_loader.SetMemorySize(kPackageBytes);
  g_package_loader.Load("UI", "TUTORIAL", name, nullptr);
  busy_ = 1;
  abandoned_ = 0;
  // Claims the shared objects for this manager; GoIdle gives them up, and other managers' Start
  // calls are ignored until then.
  g_busy_manager = this;
  GetSysSaveRequest()->Prepare(kSysPartTutorials);
}

void CTutorialManager::GoIdle() {
  busy_ = 0;
  abandoned_ = 0;
  controller_ = nullptr;
  if (g_busy_manager == this) g_busy_manager = nullptr;
}

void CTutorialManager::Move() {
  if (IsIdle()) return;
  RenderLockGuard lock;
  if (abandoned_ != 0) {
    // busy_ stays set until the loading screen has finished, so no new tutorial can start under
    // the closing screen.
    if (IsLoadingScreenFinished()) GoIdle();
    return;
  }
  if (controller_ != nullptr) {
    // The tutorial waits while the system data is written.
    if (!GetSysSaveRequest()->IsIdle()) return;
    controller_->Update();
    if (!controller_->IsEnded()) return;
    // Clears controller_ before the package goes, so that Draw has no controller left that could
    // use its pictures.
    GoIdle();
    g_package_loader.Release();
    return;
  }
  if (!IsLoaderIdle()) return;
  int32_t size = 0;
  const uint8_t* data = GetCatDataEntry(g_package_loader.GetPackage(), 0, &size);
  TutorialHeader header{};
  TutorialController* controller =
      ReadTutorialHeader(data, size, &header) ? GetTutorialController(header.kind) : nullptr;
  if (controller == nullptr) {
    // No header, or a kind no controller shows: nothing to run, so give
    // the package back and let the loading screen close.
    g_package_loader.Release();
    FinishLoadingScreen();
    abandoned_ = 1;
    if (IsLoadingScreenFinished()) GoIdle();
    return;
  }
  controller_ = controller;
  controller_->Init(&header);
  // Marked at the start rather than the end, so a tutorial closed on its first page counts as
  // seen. The save started next holds back the controller's Update until it is done.
  MarkTutorialSeen(number_);
  GetSysSaveRequest()->StartIfChanged();
}

void CTutorialManager::Draw() {
  if (controller_ != nullptr) controller_->Draw();
}
