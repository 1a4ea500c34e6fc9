/*
 * Builds the title screen from one package and runs its menus: a start logo, a frame with six
 * entries, and the sub-menu, confirm box and content list nested in that frame. TitleUi holds the
 * package and both top widgets; Init must make the slot before Load can fill it, and Bind lays the
 * widgets out once the package has loaded. Widgets report through an answer that is -1 while
 * nothing is chosen, and a parent that reopens one must reset it. The frame's StepState reads
 * those answers and moves between its states until the frame's own answer is set. Bones of the
 * frame's model place the highlight, the story menu and the help text.
 */
#include "front/title_ui.h"

#include <cmath>
#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "front/front_hooks.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"

namespace {

constexpr uint32_t kDecide = 0x400;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr float kLoadVeil = 0.8f;
constexpr uint32_t kHelpFlags = 0x80000008u;
constexpr uint32_t kConfirmFlags = 0x80000002u;
// The middle of a screen 960 wide.
constexpr float kConfirmTextX = 480.0f;

// Indexed by the cursor, so the order must match the cases in DecideEntry.
constexpr const char* kEntryRects[kTitleEntries] = {"Top_Story", "Top_Yarv", "Top_Zov",
                                                    "Top_Conf",  "Top_Dlc",  "Top_Exit"};
constexpr const char* kStoryRects[2] = {"Story_New", "Story_Conti"};
constexpr const char* kChoiceRects[2] = {"New_CPU", "New_Candi"};

TitleUi g_title_ui;

// Every clip from frame 0 to the end, clip n of the layout by index.
void FillClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* name,
               const uint8_t* loops, const int32_t* follow_ups) {
  // Both arrays must hold count elements. A follow-up of -1 means that no other clip comes after
  // this one.
  for (int n = 0; n < count; ++n) {
    ClipTableEntry& clip = table[n];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = loops[n];
    clip.follow_up = follow_ups[n];
    FindClipByIndex(&clip, package, name, n);
  }
}

// The common pattern: clip 0 opens and leads into clip 1, which loops, and clip 2 closes and leads
// nowhere.
void FillThreeClips(ClipTableEntry* table, const CatAssetInfo* package, const char* name) {
  static constexpr uint8_t kLoops[3] = {0, 1, 0};
  static constexpr int32_t kFollowUps[3] = {1, -1, -1};
  FillClips(table, 3, package, name, kLoops, kFollowUps);
}

// The length of a matrix row is the scale along that axis: a row (0, 2, 0) gives 2, however the
// bone is turned.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// The bone's translation and row lengths, when the widget's part 0 has it.
bool ReadTextBone(CMenuBaseUi* widget, int bone, Float4* position, Float4* scale) {
  // On failure the outputs keep their old values. Callers store the result in text_placed_, and
  // their draw leaves the text out when it is 0.
  const ModelInstance* model = widget->GetModel(0);
  const Matrix44* m = model != nullptr ? model->GetBoneMatrix(bone) : nullptr;
  if (m == nullptr) return false;
  *position = m->r[3];
  *scale = Float4{RowLength(m->r[0]), RowLength(m->r[1]), RowLength(m->r[2]), 0.0f};
  return true;
}

int FindPartBone(CMenuBaseUi* widget, const char* name) {
  // A widget without a model gives -1, the same value the bone fields are reset to.
  return widget->GetModel(0) != nullptr ? widget->FindBone(0, name) : -1;
}

void FormatBone(char* out, size_t size, const char* format, int n) { std::snprintf(out, size, format, n); }

bool IsEntryLocked(int cursor) {
  // Only entries 1 and 2 can be locked, each by its own progress flag.
  return (cursor == 1 && !IsFlagSet("VSMode")) || (cursor == 2 && !IsFlagSet("TowerMode"));
}

}  // namespace

// ----------------------------------------------------------------- logo

void CTitleLogo::Reset() {
  CMenuBaseUi::Reset();
  answer_ = -1;
}

void CTitleLogo::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  static constexpr uint8_t kLoops[6] = {0, 1, 0, 1, 0, 0};
  // Clip 0 leads into loop 1 and clip 2 into loop 3. Clip 4 is the accepted start and clip 5 the
  // close, and neither has a successor.
  static constexpr int32_t kFollowUps[6] = {1, -1, 3, -1, -1, -1};
  FillClips(clips_, 6, package, name, kLoops, kFollowUps);
}

void CTitleLogo::PostUpdate() {
  // A press counts only while a loop clip plays, so one made during the opening is ignored, and
  // once an answer is set later presses change nothing.
  if (answer_ == -1 && IsInLoopClip() && (GetMenuButtonsPressed() & kTitleStartButtons) != 0) answer_ = 0;
  CMenuBaseUi::PostUpdate();
}

bool CTitleLogo::Close() {
  // Closes from the opening or either loop. While clip 4 or 5 runs it returns false and leaves the
  // clip alone.
  if (!IsClipCurrent(0) && !IsClipCurrent(1) && !IsClipCurrent(3)) return false;
  return PlayAnim(0, 5, 1.0f, -1);
}

// -------------------------------------------------------------- entries

void CTitleMenuUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  ModelInstance* model = GetModel(0);
  if (model == nullptr) return;
  // The locked look is applied only here, so a flag that changes later shows after the next
  // SetLayout. The replacement texture comes from the model's own set.
  if (!IsFlagSet("VSMode")) {
    model->SetMaterialTexture(kTitleVersusMaterial, 0, model->GetTextureSet(), kTitleLockedTexture);
  }
  if (!IsFlagSet("TowerMode")) {
    model->SetMaterialTexture(kTitleTowerMaterial, 0, model->GetTextureSet(), kTitleLockedTexture);
  }
}

void CTitleSelectUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  static constexpr uint8_t kLoops[6] = {0, 1, 1, 0, 0, 0};
  // Two resting loops: clip 1 while the list has the input and clip 2 while something opened from
  // it does. Clip 3 leads into loop 2 and clip 4 back into loop 1.
  static constexpr int32_t kFollowUps[6] = {1, -1, -1, 2, 1, -1};
  FillClips(clips_, 6, package, name, kLoops, kFollowUps);
}

bool CTitleSelectUi::Close() {
  if (!IsClipCurrent(0) && !IsClipCurrent(1)) return false;
  return PlayAnim(0, 5, 1.0f, -1);
}

// ------------------------------------------------------------ sub-menus

void CTitleSubMenuUi::Reset() {
  CMenuBaseUi::Reset();
  arrows_.Init();
  answer_ = -1;
  cursor_bones_[0] = cursor_bones_[1] = -1;
  // With a save file present the cursor starts on the continue row, otherwise on the new game row.
  cursor_ = AnySaveFileExists() ? 1 : 0;
  SetIdentityMatrix(&arrow_matrix_);
}

void CTitleSubMenuUi::Release() {
  CMenuBaseUi::Release();
  arrows_.Release();
}

void CTitleSubMenuUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  arrows_.Update(dt);
}

void CTitleSubMenuUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  static constexpr uint8_t kLoops[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  // No clip has a follow-up, because the loop after clip 0 depends on the cursor. Step chooses it
  // when clip 0 ends.
  static constexpr int32_t kFollowUps[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  FillClips(clips_, 8, package, name, kLoops, kFollowUps);
  for (int row = 0; row < 2; ++row) {
    char bone[16];
    FormatBone(bone, sizeof bone, "j_cur_%02d", row);
    cursor_bones_[row] = FindPartBone(this, bone);
  }
}

bool CTitleSubMenuUi::Open() {
  arrows_.PlayAnim(0, 0, 1.0f, -1);
  // Clips 0 to 4 count as open, so a second call does not restart the menu, though the arrows do
  // start again.
  for (int clip = 0; clip <= 4; ++clip) {
    if (IsClipCurrent(clip)) return true;
  }
  return PlayClip0();
}

bool CTitleSubMenuUi::Close() {
  arrows_.PlayAnim(0, 2, 1.0f, -1);
  // Clip 7 closes the menu, and only from an open state. Otherwise just the arrows get their
  // closing clip.
  for (int clip = 0; clip <= 4; ++clip) {
    if (IsClipCurrent(clip)) return PlayAnim(0, 7, 1.0f, -1);
  }
  return false;
}

// Step takes its row rectangles and decide sound from RowRects and DecideCue. CTitleSubMenu2Ui
// defines its own pair.
const char* const* CTitleSubMenuUi::RowRects() const { return kStoryRects; }
int CTitleSubMenuUi::DecideCue() { return PlaySeDecide(nullptr, 0); }

// Each row has its own loop: clip 1 for row 0 and clip 3 for row 1.
void CTitleSubMenuUi::PlayCursorLoop() { PlayAnim(0, cursor_ == 0 ? 1 : 3, 1.0f, -1); }

void CTitleSubMenuUi::Step() {
  if (IsClipCurrent(0) && IsAnimEnd()) {
    PlayCursorLoop();
    return;
  }
  // Input is taken only in a row's loop and while no answer is set. A parent that leaves the
  // answer in place therefore keeps this menu still.
  if (answer_ != -1 || (!IsClipCurrent(1) && !IsClipCurrent(3))) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  const int before = cursor_;
  // One action per call, in this order: decide, cancel, pointer, then the up and down buttons. A
  // decide press cannot also move the cursor.
  if ((pressed & kDecide) != 0) {
    answer_ = 0;
    DecideCue();
  } else if ((pressed & kCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
  } else if (const int hit = PointerHitMove(kTitlePointerScreen, RowRects(), 2, nullptr); hit >= 0) {
    cursor_ = hit;
  } else {
    const uint32_t repeat = GetMenuButtonsRepeat();
    if ((repeat & kUp) != 0) {
      cursor_ = cursor_ == 0 ? 1 : cursor_ - 1;
    } else if ((repeat & kDown) != 0) {
      cursor_ = cursor_ == 1 ? 0 : cursor_ + 1;
    }
  }
  // Compared with the old row, so a pointer resting on the current row neither restarts the loop
  // nor repeats the sound.
  if (cursor_ != before) {
    PlayCursorLoop();
    PlaySeCursor(nullptr, 0);
  }
}

void CTitleSubMenuUi::PostUpdate() {
  Step();
  CMenuBaseUi::PostUpdate();
  arrows_.Move();
}

// Must run after the menu's world matrix is set for the frame, since the result is built from it.
// It waits in arrow_matrix_ until Draw.
void CTitleSubMenuUi::PlaceArrows() {
  Matrix44 arrows, world;
  arrows_.GetWorldMatrix(&arrows);
  GetWorldMatrix(&world);
  const ModelInstance* model = GetModel(0);
  const Matrix44* bone = model != nullptr ? model->GetBoneMatrix(GetCursorBone(cursor_)) : nullptr;
  // Only the translation is replaced, so the arrows keep their own rotation and scale. Without a
  // bone they keep their own position too.
  if (bone != nullptr) arrows.r[3] = bone->r[3];
  MultiplyMatrices(&arrow_matrix_, &arrows, &world);
}

void CTitleSubMenuUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  arrows_.SetWorldMatrix(arrow_matrix_);
  // The qualified call runs the base class's Draw, whatever Draw the arrows' own class has.
  arrows_.CMenuBaseUi::Draw(view, projection);
}

void CTitleSubMenu2Ui::Reset() {
  CTitleSubMenuUi::Reset();
  // Overrides the row that the base chose from the save files: this list starts on row 0.
  cursor_ = 0;
}

// Leaves the arrows out, because PostUpdate advances them with the scaled frame time. Doing it
// here as well would run them twice per frame.
void CTitleSubMenu2Ui::Update(float dt) { CMenuBaseUi::Update(dt); }

void CTitleSubMenu2Ui::PostUpdate() {
  CTitleSubMenuUi::PostUpdate();
  arrows_.Update(GetScaledFrameTime());
}

bool CTitleSubMenu2Ui::Open() {
  PlaySeMenuOpen2(nullptr, 0);
  return CTitleSubMenuUi::Open();
}

const char* const* CTitleSubMenu2Ui::RowRects() const { return kChoiceRects; }
int CTitleSubMenu2Ui::DecideCue() { return PlaySeEncounterAttack(nullptr, 0); }

// -------------------------------------------------------------- confirm

void CTitleConfirmUi::Reset() {
  CMenuBaseUi::Reset();
  list_.Init();
  select_bone_ = font_bone_ = -1;
  text_placed_ = 0;
  text_ = nullptr;
}

void CTitleConfirmUi::Release() {
  CMenuBaseUi::Release();
  list_.Release();
}

void CTitleConfirmUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  list_.Update(dt);
}

void CTitleConfirmUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  list_.Move();
  text_placed_ = ReadTextBone(this, font_bone_, &text_position_, &text_scale_) ? 1 : 0;
  const ModelInstance* model = GetModel(0);
  // When the bone is missing the list keeps the matrix it had.
  if (const Matrix44* at = model != nullptr ? model->GetBoneMatrix(select_bone_) : nullptr) {
    list_.SetWorldMatrix(*at);
  }
}

void CTitleConfirmUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  select_bone_ = FindPartBone(this, "j_select");
  font_bone_ = FindPartBone(this, "font_00");
  list_.SetLayout(package, "SUBMENU2");
  // The text is fetched once per layout and not on each draw.
  text_ = GetGameText("TITLE_MENU_CONFIRM", 0);
}

void CTitleConfirmUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  // The text appears only in the loop, so it does not hang in the air while the box opens or
  // closes.
  if (text_placed_ != 0 && IsInLoopClip() && text_ != nullptr) {
    SelectFont(0);
    Float4 at = text_position_;
    ProjectToUiScreen(&at, text_position_, view, projection);
    // Only the projected height is used. Across, the text sits at the fixed kConfirmTextX.
    DrawTextAt(text_, kConfirmTextX, at.y, 1.0f, 1.0f, 1.0f, 1.0f, text_scale_.x, text_scale_.y,
               kConfirmFlags, 0.0f, kKeepSpacing, kKeepSpacing);
  }
  // The list comes last, so it lies over the box and its text.
  list_.Draw(view, projection);
}

bool CTitleConfirmUi::Open() {
  list_.Open();
  // The list is opened in either case, but a box already in clip 0 or 1 does not start over.
  if (IsClipCurrent(0) || IsClipCurrent(1)) return true;
  return PlayClip0();
}

bool CTitleConfirmUi::Close() {
  list_.Close();
  if (!IsClipCurrent(0) && !IsClipCurrent(1)) return false;
  return PlayClip2();
}

// ---------------------------------------------------------------- frame

void CTitleBaseJntUi::Reset() {
  CMenuBaseUi::Reset();
  entries_.Init();
  highlight_.Init();
  story_menu_.Init();
  confirm_.Init();
  content_list_.Init();
  answer_ = -1;
  state_ = kList;
  cursor_ = 0;
  for (int i = 0; i < kTitleEntries; ++i) entry_bones_[i] = sub_menu_bones_[i] = -1;
  font_bone_ = -1;
  text_placed_ = 0;
  help_text_ = nullptr;
  // Stays 0 until the frame first reaches its loop. Until then Draw leaves out the frame's own
  // model but not the widgets inside it.
  frame_shown_ = 0;
}

void CTitleBaseJntUi::Release() {
  CMenuBaseUi::Release();
  entries_.Release();
  highlight_.Release();
  story_menu_.Release();
  confirm_.Release();
  content_list_.Release();
  frame_shown_ = 0;
}

void CTitleBaseJntUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  // Entry 3 uses "j_menu_03" for the highlight and "j_sub_menu_03" for the place of the story
  // menu.
  for (int i = 0; i < kTitleEntries; ++i) {
    char bone[24];
    FormatBone(bone, sizeof bone, "j_menu_%02d", i);
    entry_bones_[i] = FindPartBone(this, bone);
    FormatBone(bone, sizeof bone, "j_sub_menu_%02d", i);
    sub_menu_bones_[i] = FindPartBone(this, bone);
  }
  font_bone_ = FindPartBone(this, "font_00");
  entries_.SetLayout(package, "MENU");
  highlight_.SetLayout(package, "SELECT");
  story_menu_.SetLayout(package, "SUBMENU");
  confirm_.SetLayout(package, "CONFIRM");
  content_list_.SetLayout(package, "DLC");
}

void CTitleBaseJntUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  entries_.Update(dt);
  highlight_.Update(dt);
  story_menu_.Update(dt);
  confirm_.Update(dt);
  content_list_.Update(dt);
  // The settings screen is shared through the hooks and is advanced here only while this menu has
  // it open.
  if (state_ == kSettings) GetFrontHooks().settings_screen()->Advance(dt);
}

bool CTitleBaseJntUi::Open() {
  entries_.Open();
  highlight_.Open();
  // Looked up again on opening, since a progress flag may have changed the text for the same
  // entry.
  RefreshHelp();
  if (IsClipCurrent(0) || IsClipCurrent(1)) return true;
  return PlayClip0();
}

bool CTitleBaseJntUi::Close() {
  entries_.Close();
  highlight_.Close();
  if (!IsClipCurrent(0) && !IsClipCurrent(1)) return false;
  return PlayClip2();
}

// Clears the answer, which lets PostUpdate take input again. The cursor stays, so the menu comes
// back on the entry last used.
void CTitleBaseJntUi::ResetMenu() {
  answer_ = -1;
  state_ = kList;
}

// A locked entry shows the shared locked text, the others the text numbered like the cursor.
int CTitleBaseJntUi::GetHelpIndex() const { return IsEntryLocked(cursor_) ? kTitleLockedHelp : cursor_; }

void CTitleBaseJntUi::RefreshHelp() { help_text_ = GetGameText("TITLE_MENU_HELP", GetHelpIndex()); }

// Close covers the frame, its entries and the highlight. The ways out that start from the story
// menu need the other two closed as well.
void CTitleBaseJntUi::CloseAll() {
  Close();
  story_menu_.Close();
  confirm_.Close();
}

void CTitleBaseJntUi::DecideEntry() {
  switch (cursor_) {
    case 0:
      state_ = kStoryMenu;
      PlaySeComplete(nullptr, 0);
      story_menu_.Open();
      // The answer from the last visit would otherwise be taken for a new one on the next step.
      story_menu_.ResetAnswer();
      highlight_.PlayClip3();
      break;
    case 1:
    case 2:
      // A locked entry only sounds the error and stays in the list. An open one starts the load if
      // there is a save file, and otherwise shows a message.
      if (IsEntryLocked(cursor_)) {
        PlaySeError(nullptr, 0);
      } else if (AnySaveFileExists()) {
        PlaySeComplete(nullptr, 0);
        PlayTableVoiceLine(cursor_ == 1 ? 2 : 3);
        state_ = kLoadMode;
        // Starts the sequence that kLoadMode runs step by step and closes with EndSaveLoad.
        BeginLoadGame();
      } else {
        PlaySeDecide(nullptr, 0);
        state_ = kNoData;
      }
      break;
    case 3:
      state_ = kSettingsOpen;
      PlaySeComplete(nullptr, 0);
      PlayTableVoiceLine(1);
      highlight_.PlayClip3();
      break;
    case 4:
      state_ = kContentOpen;
      PlaySeComplete(nullptr, 0);
      highlight_.PlayClip3();
      break;
    case 5:
      // The state remains kList, so the list goes on taking input after this call.
      GetFrontHooks().confirm_close(1);
      break;
    default:
      break;
  }
}

void CTitleBaseJntUi::StepState(uint32_t pressed, uint32_t repeat) {
  switch (state_) {
    case kList: {
      // Leaves before the cursor code, so the entry decided on is the one that was highlighted.
      if ((pressed & kDecide) != 0) {
        DecideEntry();
        break;
      }
      const int before = cursor_;
      if (const int hit = PointerHitMove(kTitlePointerScreen, kEntryRects, kTitleEntries, nullptr);
          hit >= 0) {
        cursor_ = hit;
      } else if ((repeat & kUp) != 0) {
        // Wraps at both ends: up from entry 0 goes to 5, and down from 5 goes to 0.
        cursor_ = cursor_ == 0 ? kTitleEntries - 1 : cursor_ - 1;
      } else if ((repeat & kDown) != 0) {
        cursor_ = cursor_ == kTitleEntries - 1 ? 0 : cursor_ + 1;
      }
      if (cursor_ != before) {
        RefreshHelp();
        PlaySeCursor(nullptr, 0);
      }
      break;
    }
    case kStoryMenu: {
      const int answer = story_menu_.GetAnswer();
      // Answer 0 means decided, and the row tells what: row 0 asks for confirmation of a new game,
      // row 1 loads a save. The story menu keeps its answer meanwhile, which stops it from taking
      // input behind the box.
      if (answer == 0 && story_menu_.GetCursor() == 0) {
        PlayTableVoiceLine(4);
        state_ = kConfirm;
        confirm_.Open();
        confirm_.GetList()->ResetAnswer();
      } else if (answer == 0) {
        state_ = kLoadStory;
        BeginLoadGame();
      } else if (answer == 1) {
        state_ = kList;
        story_menu_.Close();
        // Clip 4 brings the highlight back to the loop it uses while the list has the input.
        highlight_.PlayAnim(0, 4, 1.0f, -1);
      }
      break;
    }
    case kConfirm: {
      CTitleSubMenu2Ui* list = confirm_.GetList();
      if (list->GetAnswer() == 0) {
        // A new game sends (0, 0) and then the chosen row with 1. A loaded story sends (1, 0)
        // instead.
        GetFrontHooks().set_mode_request_word(0, 0);
        GetFrontHooks().set_mode_request_word(list->GetCursor(), 1);
        ResetGameData(0);
        // The answer follows on the next step, after the game data has been reset.
        state_ = kNewGame;
      } else if (list->GetAnswer() == 1) {
        state_ = kStoryMenu;
        confirm_.Close();
        // Gives the input back to the story menu, which was held by the answer it still had.
        story_menu_.ResetAnswer();
      }
      break;
    }
    case kLoadStory:
      // Result 1 finishes the title, 2 goes back to the story menu, and anything else means
      // calling again on the next step. EndSaveLoad must run on both ways out.
      switch (RunSaveLoadStep()) {
        case 1:
          EndSaveLoad();
          GetFrontHooks().set_mode_request_word(1, 0);
          answer_ = 0;
          CloseAll();
          break;
        case 2:
          EndSaveLoad();
          state_ = kStoryMenu;
          story_menu_.ResetAnswer();
          break;
        default:
          break;
      }
      break;
    case kLoadMode:
      switch (RunSaveLoadStep()) {
        case 1:
          EndSaveLoad();
          // The answer is 0 here as on the other ways out, so it does not say which mode was
          // chosen. The cursor still does.
          answer_ = 0;
          Close();
          break;
        case 2:
          EndSaveLoad();
          // No highlight clip is needed on the way back, because this path never played clip 3.
          state_ = kList;
          break;
        default:
          break;
      }
      break;
    case kNoData:
      // Opened once here and then awaited in a state of its own, so the window is not opened again
      // on each step.
      GetMessageWinHooks().set_text(GetGameText("NO_DATA_MODE", 0));
      GetMessageWinHooks().open(3);
      state_ = kNoDataWait;
      break;
    case kNoDataWait:
      if (GetMessageWinHooks().is_closed()) state_ = kList;
      break;
    case kSettingsOpen:
      GetFrontHooks().settings_screen()->Open(0);
      state_ = kSettings;
      break;
    case kSettings: {
      FlowSettingsScreen* settings = GetFrontHooks().settings_screen();
      settings->Update();
      // The screen closes itself, and the list takes over as soon as it reports that it is no
      // longer open.
      if (!settings->IsOpen()) {
        state_ = kList;
        highlight_.PlayAnim(0, 4, 1.0f, -1);
      }
      break;
    }
    case kContentOpen:
      content_list_.Open();
      state_ = kContentWait;
      break;
    case kContentWait:
      if (content_list_.IsClosed()) state_ = kContentBack;
      break;
    case kContentBack:
      highlight_.PlayAnim(0, 4, 1.0f, -1);
      state_ = kList;
      break;
    case kNewGame:
      answer_ = 0;
      CloseAll();
      break;
    default:
      break;
  }
}

void CTitleBaseJntUi::PostUpdate() {
  // With an answer set or outside the loop no state advances, so nothing can be chosen while the
  // frame opens or closes.
  if (answer_ == -1 && IsInLoopClip()) {
    frame_shown_ = 1;
    StepState(GetMenuButtonsPressed(), GetMenuButtonsRepeat());
  }
  CMenuBaseUi::PostUpdate();
  entries_.Move();
  highlight_.Move();
  story_menu_.Move();
  confirm_.Move();
  content_list_.Move();
  text_placed_ = ReadTextBone(this, font_bone_, &text_position_, &text_scale_) ? 1 : 0;
  const ModelInstance* model = GetModel(0);
  if (model != nullptr) {
    // Both follow the selected entry's bones, so they move with the cursor. A missing bone leaves
    // the last matrix in place.
    if (const Matrix44* at = model->GetBoneMatrix(entry_bones_[cursor_])) highlight_.SetWorldMatrix(*at);
    if (const Matrix44* at = model->GetBoneMatrix(sub_menu_bones_[cursor_])) story_menu_.SetWorldMatrix(*at);
  }
  // Only now, since the arrows are placed relative to the menu matrix set just above.
  story_menu_.PlaceArrows();
  confirm_.GetList()->PlaceArrows();
}

void CTitleBaseJntUi::Draw(const Matrix44& view, const Matrix44& projection) {
  // Later draws cover earlier ones: the confirm box lies over the help text, and the load veil
  // over everything drawn before it.
  if (frame_shown_ != 0) CMenuBaseUi::Draw(view, projection);
  highlight_.Draw(view, projection);
  entries_.Draw(view, projection);
  story_menu_.Draw(view, projection);
  if (text_placed_ != 0 && IsInLoopClip() && help_text_ != nullptr) {
    SelectFont(0);
    Float4 at = text_position_;
    ProjectToUiScreen(&at, text_position_, view, projection);
    DrawTextAt(help_text_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, text_scale_.x, text_scale_.y, kHelpFlags, 0.0f,
               kKeepSpacing, kKeepSpacing);
  }
  confirm_.Draw(view, projection);
  if (state_ == kSettings) GetFrontHooks().settings_screen()->Draw();
  content_list_.Draw(view, projection);
  if (state_ == kLoadStory || state_ == kLoadMode) {
    SetShaderKind(0);
    SetBlendMode(1);
    // A black layer at 0.8 opacity, which leaves a fifth of the menu's brightness while a load
    // runs.
    const SpriteRect veil{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, kLoadVeil};
    DrawSprite(&veil, 0.0f);
    SetShaderKind(3);
    // The veil already darkens the screen, so the save window's own dimming is turned off.
    GetSaveLoadWinHooks().set_dim_background(false);
  }
}

// ------------------------------------------------------------- TitleUi

TitleUi* GetTitleUi() { return &g_title_ui; }

CatAssetInfo* TitleUi::GetPackage() {
  // Null until Init has made the slot, which lets Load and Bind fail quietly when called too
  // early.
  return package_.GetSlotCount() > 0 ? package_.FindSlot(kTitlePackageLabel) : nullptr;
}

void TitleUi::Init() {
  package_.Init();
  package_.MakeBuff(1);
  logo_.Init();
  frame_.Init();
}

void TitleUi::Release() {
  // The widgets go before the package that their layouts came from, and the memory area goes last.
  logo_.Release();
  frame_.Release();
  package_.Release();
  GetGameMem()->ReleaseArea(kTitleMemArea);
}

bool TitleUi::Load() {
  const FileNameEntry* entry = FindFilePath("UI", "TITLE", nullptr, nullptr, 0);
  CatAssetInfo* slot = GetPackage();
  // False covers a missing file, a missing slot and a refused request alike.
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoad(entry, slot, GetGameMem()->FindArea(kTitleMemArea), nullptr);
}

bool TitleUi::Bind() {
  CatAssetInfo* slot = GetPackage();
  // Returns false without changing anything until the package has loaded, so it can be called
  // again until it succeeds.
  if (slot == nullptr || !package_.IsLoaded(kTitlePackageLabel)) return false;
  // The package's objects must exist before the layouts look up their models, clips and bones.
  BuildCatObjects(slot);
  logo_.SetLayout(slot, "TITLE");
  frame_.SetLayout(slot, "HELP");
  logo_.SetModelVisible(0, true);
  frame_.SetModelVisible(0, true);
  // The three sets of arrows take the common layout, not one from the title package, so each needs
  // this separate call.
  frame_.GetStoryMenu()->GetArrows()->SetCommonLayout();
  frame_.GetConfirm()->GetList()->GetArrows()->SetCommonLayout();
  frame_.GetContentList()->GetCursorArrows()->SetCommonLayout();
  return true;
}

void TitleUi::Update(float dt) {
  logo_.Update(dt);
  frame_.Update(dt);
}

void TitleUi::Move() {
  logo_.Move();
  frame_.Move();
}

void TitleUi::Draw() {
  Matrix44 view, projection;
  // Fetched once per draw so that the logo and the frame share one camera. The frame is drawn
  // second, over the logo.
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  logo_.Draw(view, projection);
  frame_.Draw(view, projection);
}

void TitleUi::AcceptStart() {
  PlaySe(GetSystemSeBankName(), "sys_gamen_seni", nullptr, 0);
  // Clip 4 has no follow-up, so the logo does not return to its loop by itself.
  logo_.PlayAnim(0, 4, 1.0f, -1);
}

void TitleUi::BackToLogo() {
  logo_.Open();
  frame_.Close();
}
