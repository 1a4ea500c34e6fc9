/*
 * Runs the loading display as a small state machine fed by two threads. Start sets the text, clips
 * and fade for the chosen mode, Update advances them once per call, and Draw shows the result
 * while built_ and ready_ are set. Finish begins the closing clips, after which IsFinished must be
 * polled until it returns true, since it hides the parts and restores the pointer mask. In mode 2,
 * ready_ stays 0 until the queued pictures have been made, and InputStep then handles member and
 * variant switches and the confirmation that lets the screen close.
 */
#include "ui/windows/loading_screen.h"

#include <cstdio>

#include "assets/text_table.h"
#include "game/session_state.h"
#include "graphics/device/texture_record.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/text/font.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/random.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"

namespace {

LoadingScreen g_loading_screen;

constexpr int kHelpTexts = 1;
constexpr int kGeneralTips = 5;
constexpr int kPointerScreen = 15;
// The order is part of the input code: InputStep switches on the index of the rectangle hit, 0 to
// advance, 1 and 2 for up and down, 3 and 4 for left and right.
constexpr const char* kRects[] = {"btn_advance", "arrow_up", "arrow_down", "arrow_left", "arrow_right"};
constexpr int kRectCount = 5;
// Added to the text's alpha on each Update: a full fade in takes about 50 updates, a fade out 5,
// and the return after a switch 20.
constexpr float kAlphaIn = 0.02f, kAlphaOut = -0.2f, kAlphaBack = 0.05f;

// Clips of the frame.
constexpr int kClipPanelOpen = 0, kClipPanelRest = 1, kClipPanelClose = 2;
constexpr int kClipIndicatorOpen = 3, kClipIndicatorRest = 4, kClipIndicatorClose = 5;
constexpr int kClipPrompt = 6, kClipPromptRest = 7, kClipLeave = 9;
// Clips of an arrow.
constexpr int kArrowOpen = 0, kArrowRest = 1, kArrowClose = 2, kArrowPress = 4;

// The last character is the member's number; outside 0..9 no picture.
bool PictureName(int character, char (&out)[8]) {
  if (character < 0 || character > 9) return false;
  // One digit keeps the name within the eight bytes: 3 gives "back03", six characters and the
  // terminator.
  std::snprintf(out, sizeof out, "back0%d", character);
  return true;
}

}  // namespace

void LoadingScreen::Reset() {
  indicator_ = 0;
  built_ = 0;
  ready_ = 0;
  mode_ = 0;
  countdown_ = -1;
}

void LoadingScreen::Build(const CatAssetInfo* package) {
  frame_.SetFollowUp(kClipPanelOpen, kClipPanelRest, true);
  frame_.SetFollowUp(kClipIndicatorOpen, kClipIndicatorRest, true);
  frame_.SetFollowUp(kClipPrompt, kClipPromptRest, true);
  frame_.Bind(package, "LOADING", true);
  for (int k = 0; k < 4; ++k) {
    // Both arrows of a pair share one layout, so local clips 0 to 4 map to 0 to 4 for right and up
    // and to 5 to 9 for left and down. The left arrow's press clip 4 thus plays clip 9.
    const int base = (k == kArrowRight || k == kArrowUp) ? 0 : 5;
    for (int c = 0; c < 5; ++c) arrows_[k].SetClipRemap(c, base + c);
    arrows_[k].Bind(package, k < 2 ? "CUR_WIDTH" : "CUR_LENGTH", false);
    char bone[16];
    // The arrow's index names its bone, so the kArrow constants must keep matching j_cur_00 to
    // j_cur_03.
    std::snprintf(bone, sizeof bone, "j_cur_%02d", k);
    arrows_[k].AttachModelToWidget(&frame_, kPanel, bone, 0);
    arrows_[k].SetFollowUp(kArrowOpen, kArrowRest, true);
    arrows_[k].SetFollowUp(kArrowPress, kArrowRest, true);
  }
  built_ = 1;
}

void LoadingScreen::SetCharaText() {
  // The tens digit carries the variant: character 3 uses entry 3 for variant 0 and entry 13 for
  // variant 1.
  text_ = GetLabelText(kHelpTexts, "LOADING_CHARA", variant_ * 10 + character_[current_]);
}

void LoadingScreen::ShowUpDown(bool on) {
  arrows_[kArrowUp].SetVisible(0, on);
  arrows_[kArrowDown].SetVisible(0, on);
}

void LoadingScreen::Start(int mode) {
  finishing_ = 0;
  frame_.Play(kPanel, kClipPanelOpen, false, true);
  frame_.Play(kIndicator, kClipIndicatorOpen, false, true);
  frame_.SetVisible(kIndicator, true);
  text_alpha_ = 0.0f;
  alpha_step_ = 0.0f;
  // Follow-ups stay set on the frame between showings, so the one a mode 2 showing installs is
  // removed here first.
  frame_.SetFollowUp(kClipIndicatorClose, -1, false);
  pictures_pending_ = 0;
  if (mode == 0) {
    ready_ = 1;
  } else if (mode == 2) {
    // The close clip leads into the prompt instead of ending the indicator, which holds IsFinished
    // back until Leave plays kClipLeave.
    frame_.SetFollowUp(kClipIndicatorClose, kClipPrompt, false);
    for (GeneralUI<1, 5>& arrow : arrows_) {
      arrow.SetVisible(0, true);
      arrow.Play(0, kArrowOpen, false, true);
    }
    const int party = GetPartySize();
    for (int j = 0; j < 2; ++j) {
      char name[8];
      if (j < party) {
        character_[j] = GetPartyMemberId(j);
        if (PictureName(character_[j], name)) {
          loaders_[j].SetName(name);
          loaders_[j].SetMemorySize(kPictureBytes);
          loaders_[j].Load("UI", "COMMON", name, nullptr);
        }
      } else {
        // The -1 also ends the loop in MakePictures. With a single member there is nothing to
        // switch to, so the left and right arrows go.
        character_[j] = -1;
        arrows_[kArrowLeft].SetVisible(0, false);
        arrows_[kArrowRight].SetVisible(0, false);
      }
    }
    current_ = 0;
    variant_ = IsPartyMemberSecondForm(0) ? 1 : 0;
    // Characters from 8 up have no second variant here, so the up and down arrows are hidden and
    // the variant is forced to 0.
    if (character_[0] >= 8) {
      ShowUpDown(false);
      variant_ = 0;
    }
    input_state_ = 0;
    switch_kind_ = 0;
    ready_ = 0;
    SetCharaText();
    text_bone_ = "font_02";
    pictures_pending_ = 1;
    // Not idle before the loader task has seen the loads just queued.
    loader_idle_.store(false, std::memory_order_release);
  } else {
    text_ = GetLabelText(kHelpTexts, "LOADING_GENERAL", GetGameRandom()->NextPositive() % kGeneralTips);
    text_bone_ = "font_03";
    ready_ = 1;
  }
  if (mode != 0) {
    frame_.SetVisible(kPanel, true);
    alpha_step_ = kAlphaIn;
  }
  indicator_ = 1;
  // The mode held now is the previous showing's.
  PlayLoadingVoice(mode_);
  // IsFinished puts this value back when it returns true, so each Start needs its closing polled
  // to the end.
  saved_click_ = IsPointerClickMasked();
  SetPointerClickMasked(1);
  mode_ = mode;
  // Counts only if the indicator's clip has already ended at the first poll; otherwise IsFinished
  // raises it to kCountdown.
  countdown_ = 5;
}

void LoadingScreen::MakePictures() {
  made_pictures_ = 0;
  for (int j = 0; j < 2 && character_[j] >= 0; ++j) {
    const void* data = loaders_[j].GetFileData();
    // Without file data the slot gets no new picture, yet it still counts as made so that
    // ReleasePictures covers it.
    if (data != nullptr) {
      pictures_[j].LoadInMemory(data, static_cast<uint32_t>(loaders_[j].GetFileSize()),
                                loaders_[j].GetName());
    }
    made_pictures_ = j + 1;
  }
  picture_shown_ = false;
  ShowPicture();
  ready_ = 1;
  pictures_pending_ = 0;
}

// The current member's picture into texture 0 of the panel. A member
// without one shows the panel's own texture rather than the other
// member's picture, and the panel's own texture is kept from the first
// picture put in, whichever slot that is, so that it can always go back.
void LoadingScreen::ShowPicture() {
  const CTexture& picture = pictures_[current_];
  // The variant is the texture's index in the picture, so variant 1 needs at least two textures;
  // with only one, the panel's own texture is shown.
  if (variant_ < picture.GetCount()) {
    TextureRecord* replaced = frame_.CopyTexture(kPanel, 0, &picture, variant_);
    if (!picture_shown_) saved_texture_ = replaced;
    picture_shown_ = true;
  } else if (picture_shown_) {
    frame_.SetTexture(kPanel, 0, saved_texture_);
    picture_shown_ = false;
  }
}

void LoadingScreen::ReleasePictures() {
  for (int j = 0; j < made_pictures_; ++j) {
    pictures_[j].Release();
    loaders_[j].Release();
  }
  // A slot whose member had no picture may still hold a block.
  for (TextureLoader& loader : loaders_) loader.Release();
  made_pictures_ = 0;
  // Cleared after the frees, so IsReleasePending stays true until they are done.
  release_pending_.store(false);
}

void LoadingScreen::Update() {
  // Comes before the ready_ test because IsFinished has already cleared ready_ when it asks for
  // the release.
  if (release_pending_.load()) ReleasePictures();
  if (pictures_pending_) {
    if (!loader_idle_.load(std::memory_order_acquire)) return;
    MakePictures();
  }
  if (!built_ || !ready_) return;
  if (mode_ == 2) InputStep();
  frame_.Update(1.0f);
  for (GeneralUI<1, 5>& arrow : arrows_) arrow.Update(1.0f);
  text_alpha_ += alpha_step_;
  if (text_alpha_ < 0.0f) text_alpha_ = 0.0f;
  if (text_alpha_ > 1.0f) text_alpha_ = 1.0f;
}

// Kind 0 changes the member and kind 1 the variant. Only the closing half starts here; state 1
// blocks further input until InputStep sees the panel's clip end and makes the change.
void LoadingScreen::StartSwitch(int kind, int arrow) {
  input_state_ = 1;
  switch_kind_ = kind;
  frame_.Play(kPanel, kClipPanelClose, false, true);
  arrows_[arrow].Play(0, kArrowPress, false, true);
  alpha_step_ = kAlphaOut;
}

void LoadingScreen::Leave() {
  PlaySeDecidePlain();
  frame_.Play(kPanel, kClipPanelClose, false, true);
  frame_.Play(kIndicator, kClipLeave, false, true);
  for (GeneralUI<1, 5>& arrow : arrows_) arrow.Play(0, kArrowClose, false, true);
  // InputStep does nothing in state 2, so neither a second confirmation nor a switch can interrupt
  // the closing clips.
  input_state_ = 2;
  alpha_step_ = kAlphaOut;
}

void LoadingScreen::InputStep() {
  if (input_state_ == 0) {
    const bool flips_variant = character_[current_] >= 0 && character_[current_] <= 7;
    const bool two_members = GetPartySize() >= 2;
    // A click decides alone that frame.
    const int32_t click = PointerHitClick(kPointerScreen, kRects, kRectCount, nullptr);
    switch (click) {
      case 0:
        if (finishing_) Leave();
        return;
      case 1:
      case 2:
        // Click 1 gives kArrowUp and click 2 kArrowDown, relying on the two constants being
        // consecutive; left and right work the same way below.
        if (flips_variant) StartSwitch(1, kArrowUp + (click - 1));
        return;
      case 3:
      case 4:
        if (two_members) StartSwitch(0, kArrowLeft + (click - 3));
        return;
      default:
        break;
    }
    const uint32_t pressed = GetMenuButtonsPressed();
    if ((pressed & (kButtonLeft | kButtonRight)) != 0 && GetPartySize() == 2) {
      StartSwitch(0, (pressed & kButtonRight) != 0 ? kArrowRight : kArrowLeft);
    } else if ((pressed & (kButtonUp | kButtonDown)) != 0 && flips_variant) {
      StartSwitch(1, (pressed & kButtonUp) != 0 ? kArrowUp : kArrowDown);
    }
    // The state is tested again because a direction pressed in this same step may have started a
    // switch, which then wins over the confirmation.
    if (input_state_ == 0 && finishing_ && (pressed & kButtonDecide) != 0) Leave();
    return;
  }
  if (input_state_ == 1 && frame_.IsClipEnded(kPanel)) {
    if (switch_kind_ == 0) {
      current_ = 1 - current_;
      // The variant otherwise carries over to the other member; passing through a character from 8
      // up resets it to 0.
      if (character_[current_] >= 8) {
        variant_ = 0;
        ShowUpDown(false);
      } else {
        ShowUpDown(true);
      }
    } else {
      variant_ = 1 - variant_;
    }
    frame_.Play(kPanel, kClipPanelOpen, false, true);
    // The texture and text change between the panel's close and open clips, while the text has
    // faded out.
    ShowPicture();
    SetCharaText();
    alpha_step_ = kAlphaBack;
    input_state_ = 0;
  }
}

void LoadingScreen::Draw() {
  if (!built_ || !ready_) return;
  frame_.SetVisible(kPanel, mode_ != 0);
  frame_.Draw();
  for (GeneralUI<1, 5>& arrow : arrows_) arrow.Draw();
  if (mode_ == 0 || text_ == nullptr || text_bone_ == nullptr) return;
  // The position and scale are read from the bone on each draw, so the text follows the panel's
  // clips.
  const Float4 at = frame_.GetBonePosition(kPanel, text_bone_, true);
  const Float4 scale = frame_.GetBoneScale(kPanel, text_bone_);
  Float4 screen{};
  ProjectWithUiCamera(&screen, &at);
  SelectFont(0);
  DrawTextBox(text_, 0x80000008u, screen.x, screen.y, 1.0f, 1.0f, 1.0f, text_alpha_, scale.x * 0.95f, scale.y,
              0.0f, -64.0f, -64.0f);
}

void LoadingScreen::Finish() {
  // The panel stays open in mode 2 so the player can go on reading and switching; finishing_ only
  // enables the confirmation.
  if (mode_ == 2) {
    frame_.Play(kIndicator, kClipIndicatorClose, false, true);
  } else {
    frame_.Play(kPanel, kClipPanelClose, false, true);
    frame_.Play(kIndicator, kClipIndicatorClose, false, true);
    alpha_step_ = kAlphaOut;
  }
  finishing_ = 1;
}

bool LoadingScreen::IsFinished() {
  if (!finishing_) return false;
  if (!frame_.IsClipEnded(kIndicator)) {
    // Restarted on every poll while the clip runs, so the wait is counted from its end: 15 polls
    // return false and the next returns true.
    countdown_ = kCountdown;
    return false;
  }
  frame_.SetVisible(kPanel, false);
  frame_.SetVisible(kIndicator, false);
  for (GeneralUI<1, 5>& arrow : arrows_) arrow.SetVisible(0, false);
  // The panel must have its own texture back before the release is requested below, or it would
  // still refer to a freed picture.
  if (mode_ == 2 && picture_shown_) {
    frame_.SetTexture(kPanel, 0, saved_texture_);
    picture_shown_ = false;
  }
  indicator_ = 0;
  ready_ = 0;
  if (--countdown_ >= 0) return false;
  if (mode_ == 2) {
    // The display thread may be drawing them: its Update frees them.
    release_pending_.store(true);
    StartScreenFadeIn(90.0f, 1.0f);
    mode_ = 0;
  }
  SetPointerClickMasked(saved_click_);
  return true;
}

void LoadingScreen::Destroy() {
  // The panel's texture set is the package's: it must not keep a picture.
  if (picture_shown_) {
    frame_.SetTexture(kPanel, 0, saved_texture_);
    picture_shown_ = false;
  }
  for (GeneralUI<1, 5>& arrow : arrows_) arrow.Release();
  for (CTexture& picture : pictures_) picture.Release();
  for (TextureLoader& loader : loaders_) loader.Release();
  frame_.Release();
  made_pictures_ = 0;
  built_ = 0;
  ready_ = 0;
}

LoadingScreen* GetLoadingScreen() { return &g_loading_screen; }
