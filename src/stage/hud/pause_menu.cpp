/*
 * Each window turns pointer hits and menu buttons into a stored result that its owner polls. The
 * pause menu is a state machine over sub_state_: Perform and Ask leave the menu state, Step runs
 * the page or question, and the way back goes through Opening, which rewrites title and help,
 * unless the menu closes. Step and Draw both switch on sub_state_, so a new sub-state needs a look
 * at both. The prompt has no sub-states: Step only changes its cursor, pulse and answer, and Draw
 * has Place turn them into sprites.
 */
#include "stage/hud/pause_menu.h"

#include <cstdio>

#include "assets/text_table.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "sound/sound_front.h"
#include "ui/pointer.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/tutorial_list.h"
#include "ui/windows/tutorial_manager.h"

namespace {

// Bits of the words GetMenuButtonsPressed and GetMenuButtonsRepeat return. Decisions are tested on
// the pressed word and cursor moves on the repeat word, so holding a direction can keep moving
// while a held decide does not.
constexpr uint32_t kButtonViewer = 0x1;
constexpr uint32_t kButtonPause = 0x2;
constexpr uint32_t kButtonUp = 0x4;
constexpr uint32_t kButtonRight = 0x8;
constexpr uint32_t kButtonDown = 0x10;
constexpr uint32_t kButtonLeft = 0x20;
constexpr uint32_t kButtonCancel = 0x200;
constexpr uint32_t kButtonDecide = 0x400;

constexpr int kYesNoWindow = 2;
constexpr int kAnswerYes = 1;
constexpr float kPageStep = 1.0f;

void PlayDecide() { PlaySeDecide(nullptr, 0); }
void PlayCursor() { PlaySysCursor(); }

// Copies a text into a buffer, cut to fit; a missing text leaves it empty.
void CopyText(char* buffer, size_t size, const char* text) {
  std::snprintf(buffer, size, "%s", text != nullptr ? text : "");
}

// An empty line draws nothing.
const char* LineOrNull(const char* line) { return line[0] != '\0' ? line : nullptr; }

// Neither value is saved here: callers that must leave the shader kind as they found it read
// GetShaderKind first and set it back themselves. The blend mode stays as set.
void BeginSprites(int kind, int sprite_kind) {
  SetShaderKind(kind);
  SetBlendMode(sprite_kind);
}

}  // namespace

// ------------------------------------------------------------ pause menu

void CPauseMenu::Init() {
  cursor_ = 0;
  sub_state_ = kMenu;
  result_ = kNone;
  closed_ = 0;
  sub_menu_ = 0;
  help_[0][0] = help_[1][0] = '\0';
  items_.Init();
  items_.SetTexture(nullptr);
}

void CPauseMenu::Bind(CTexture* strip) {
  strip_ = strip;
  items_.Init();
  items_.SetTexture(strip);
  // A strip of eight rows as texels of a 1024 x 8 texture gives the rows'
  // fractions exactly.
  items_.SetTextureSize(kStripTexelsU, kStripTexelsV);
  // Items stand 60 apart around x 456. Item 0 covers x 286 to 626 and y 30 to 94, item 7 is
  // centred on y 482. On the strip, item i takes texel row i, which is v from i/8 to (i + 1)/8, so
  // the strip's rows must follow the order of Item.
  for (int i = 0; i < kItems; ++i) {
    const float y = kItemY + kItemStep * static_cast<float>(i);
    items_.SetSprite(i, kItemX - kItemHalfW, y - kItemHalfH, kItemX + kItemHalfW, y + kItemHalfH, 0, i,
                     kStripRowU, i + 1);
  }
}

// Rewrites only the second help line, for a cursor move. The first line and the title stay as
// Opening set them, so neither opens anew on each move.
void CPauseMenu::WriteItemHelp() {
  CopyText(help_[1], sizeof help_[1], GetGameText("PAUSE_ITEM", cursor_));
  GetHelpWin()->SetText2(LineOrNull(help_[1]), kHelpWidth1);
}

// Leaves cursor_ and sub_state_ alone, so a return from a page shows the item it was entered from.
// Callers set sub_state_ to kMenu themselves.
void CPauseMenu::Opening() {
  GetMenuTitleUi()->OpenTitle(kTitleFrame);
  CopyText(help_[0], sizeof help_[0], GetGameText("PAUSE_TOP", 0));
  CopyText(help_[1], sizeof help_[1], GetGameText("PAUSE_ITEM", cursor_));
  GetHelpWin()->SetTextAndOpen(LineOrNull(help_[0]), LineOrNull(help_[1]), kHelpWidth0, kHelpWidth1);
}

void CPauseMenu::Open() {
  sub_state_ = kMenu;
  result_ = kNone;
  closed_ = 0;
  Opening();
}

// Open puts sub_state_ back to kMenu, so kSubMenu has to be set after it. With no page for the
// chosen index the next Step finds null and closes with kResume.
void CPauseMenu::OpenSubMenu(bool medals) {
  Open();
  sub_menu_ = medals ? 1 : 0;
  sub_state_ = kSubMenu;
  if (FlowSetupSubMenu* menu = SubMenu()) menu->Open();
  PlayDecide();
}

void CPauseMenu::Return() {
  Open();
  PlaySeCancelPlain();
}

FlowSetupSubMenu* CPauseMenu::SubMenu() const { return pages_.sub_menus[sub_menu_ != 0 ? 1 : 0]; }

// Only records the outcome. sub_state_ is kept and Step does not test closed_, so the owner has to
// stop stepping once IsClosed is true.
void CPauseMenu::Close(int result) {
  result_ = result;
  closed_ = 1;
}

// Hands the question to the message window through hooks, each of which may be null. The sub-state
// changes regardless, and AnswerStep then polls the same window. The default is set before the
// window opens.
void CPauseMenu::Ask(const char* label, int sub_state) {
  const MessageWinHooks& window = GetMessageWinHooks();
  if (window.set_text != nullptr) window.set_text(GetGameText(label, 0));
  if (window.set_default != nullptr) window.set_default(true);
  if (window.open != nullptr) window.open(kYesNoWindow);
  sub_state_ = sub_state;
}

// Takes the item from the cursor or straight from a click. Page items change sub_state_ even when
// the page is null: the next Step sees the null page and goes back to the menu, so nothing hangs
// here.
void CPauseMenu::Perform(int item) {
  switch (item) {
    case kItemSetup:
      PlayDecide();
      sub_state_ = kSetupMenu;
      if (pages_.setup_menu != nullptr) pages_.setup_menu->Open();
      break;
    case kItemViewer:
      PlayDecide();
      Close(kViewer);
      break;
    case kItemConfig:
      PlayDecide();
      sub_state_ = kSettings;
      if (pages_.settings_screen != nullptr) pages_.settings_screen->Open(1);
      break;
    case kItemRestart:
      Ask("PAUSE_RESTART", kRestartQuestion);
      break;
    case kItemRetire:
      // A refused retire plays the error cue and leaves the menu state as it is, so no question
      // appears.
      if (IsRetireAllowed()) {
        Ask("PAUSE_RETIRE", kRetireQuestion);
      } else {
        PlaySysError();
      }
      break;
    case kItemTutorials:
      PlayDecide();
      sub_state_ = kTutorials;
      GetTutorialList()->Open();
      break;
    case kItemExit:
      PlayDecide();
      if (quit_question_ != nullptr) quit_question_();
      break;
    case kItemClose:
      PlayDecide();
      Close(kResume);
      break;
    default:
      break;
  }
}

void CPauseMenu::MenuStep() {
  // The quit question's frame takes the input while it is open.
  if (GetYesNoFrame()->IsOpen()) return;
  // The pointer goes first and a hit ends the step, so one frame cannot both move by pointer and
  // act on a key. A click performs the item it hit, whatever the cursor shows.
  const int moved = PointerHitMove(kPointerScreen, kRects, kItems, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kRects, kItems, nullptr);
  if (moved >= 0 || clicked >= 0) {
    if (moved >= 0 && moved != cursor_) {
      cursor_ = moved;
      PlayCursor();
      WriteItemHelp();
    }
    if (clicked >= 0) Perform(clicked);
    return;
  }
  // The order settles presses that fall in one frame: the viewer wins over closing, closing over
  // deciding, and deciding over a cursor move.
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kButtonViewer) != 0) {
    Close(kViewer);
    return;
  }
  if ((pressed & (kButtonCancel | kButtonPause)) != 0) {
    Close(kResume);
    return;
  }
  if ((pressed & kButtonDecide) != 0) {
    Perform(cursor_);
    return;
  }
  const uint32_t repeat = GetMenuButtonsRepeat();
  int next = cursor_;
  if ((repeat & kButtonDown) != 0) {
    // Both directions wrap around the eight items: from 7 down gives 8 % 8 = 0, from 0 up gives 7
    // % 8 = 7. The added kItems keeps the left side of % from going negative. Down wins when both
    // bits are set.
    next = (cursor_ + 1) % kItems;
  } else if ((repeat & kButtonUp) != 0) {
    next = (cursor_ + kItems - 1) % kItems;
  }
  if (next != cursor_) {
    cursor_ = next;
    PlayCursor();
    WriteItemHelp();
  }
}

// Does nothing until the window reports itself closed. Any answer but yes counts as no and reopens
// the menu. Without an is_closed hook there is no wait, and without get_answer the result is no.
void CPauseMenu::AnswerStep(int result_on_yes) {
  const MessageWinHooks& window = GetMessageWinHooks();
  if (window.is_closed != nullptr && !window.is_closed()) return;
  if (window.get_answer != nullptr && window.get_answer() == kAnswerYes) {
    Close(result_on_yes);
  } else {
    sub_state_ = kMenu;
    Opening();
  }
}

void CPauseMenu::Step() {
  switch (sub_state_) {
    case kMenu:
      MenuStep();
      break;
    case kSetupMenu: {
      FlowSetupMenu* menu = pages_.setup_menu;
      if (menu != nullptr) {
        menu->Update(kPageStep);
        menu->Move();
      }
      // Tested after the page has moved, so a page that ends in this step hands over to the menu
      // at once and no frame is drawn with an ended page. The other pages follow the same order.
      if (menu == nullptr || !menu->IsActive()) {
        sub_state_ = kMenu;
        Opening();
      }
      break;
    }
    case kSettings: {
      FlowSettingsScreen* screen = pages_.settings_screen;
      if (screen != nullptr) {
        screen->Advance(kPageStep);
        screen->Update();
      }
      if (screen == nullptr || !screen->IsOpen()) {
        sub_state_ = kMenu;
        Opening();
      }
      break;
    }
    case kTutorials: {
      CTutorialList* list = GetTutorialList();
      list->Move();
      if (list->IsClipEnded()) {
        sub_state_ = kMenu;
        Opening();
      }
      break;
    }
    case kSubMenu: {
      CTutorialManager* tutorials = GetTutorialManager();
      // A running tutorial moves first and the input is cleared before the sub-menu moves, so the
      // same press does not drive both.
      if (!tutorials->IsIdle()) {
        tutorials->Move();
        ClearMenuInput();
      }
      FlowSetupSubMenu* menu = SubMenu();
      if (menu != nullptr) {
        menu->Update(kPageStep);
        menu->Move();
      }
      // This page is entered by OpenSubMenu and not by an item, so its end closes the whole menu
      // instead of going back to the item list.
      if (menu == nullptr || menu->GetEndState() == FlowSetupSubMenu::kEnded) {
        Close(kResume);
        return;
      }
      break;
    }
    case kRestartQuestion:
      AnswerStep(kRestart);
      break;
    case kRetireQuestion:
      AnswerStep(kRetire);
      break;
    default:
      break;
  }
  CMenuTitleUi* title = GetMenuTitleUi();
  title->Update(kPageStep);
  title->Move();
}

// The dimming sprite comes first so that the windows lie over it. While a restart or retire
// question is up, it is all this method draws. The shader kind is put back at the end because the
// sprites change it.
void CPauseMenu::Draw(const Matrix44& view, const Matrix44& projection) {
  const int kept_kind = GetShaderKind();
  BeginSprites(1, kSpriteColoured);
  const SpriteParams dim{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f};
  DrawSpriteEx(&dim, 0.0f);
  switch (sub_state_) {
    case kMenu:
      if (strip_ != nullptr) {
        BeginSprites(0, kSpriteTextured);
        for (int i = 0; i < kItems; ++i) {
          const float c = i == cursor_ ? 1.0f : kGrey;
          items_.SetSpriteColour(i, c, c, c, 1.0f);
          items_.DrawSprite(i, 0.0f);
        }
      }
      GetHelpWin()->Draw(view, projection);
      GetMenuTitleUi()->Draw(view, projection);
      break;
    case kSetupMenu:
      if (pages_.setup_menu != nullptr) pages_.setup_menu->Draw();
      break;
    case kSettings:
      if (pages_.settings_screen != nullptr) pages_.settings_screen->Draw();
      break;
    case kTutorials:
      GetHelpWin()->Draw(view, projection);
      GetTutorialList()->Draw();
      break;
    case kSubMenu:
      if (FlowSetupSubMenu* menu = SubMenu()) menu->Draw();
      GetTutorialManager()->Draw();
      break;
    default:
      break;
  }
  SetShaderKind(kept_kind);
}

// ------------------------------------------------------------ continue prompt

void CContinuePrompt::Init() {
  cursor_ = 0;
  done_ = 0;
  answer_ = 0;
  pulse_ = 1.0f;
  pulse_step_ = kPulseStep;
  sprites_.Init();
  sprites_.SetTexture(nullptr);
}

void CContinuePrompt::Bind(CTexture* texture) {
  texture_ = texture;
  sprites_.Init();
  sprites_.SetTexture(texture);
  sprites_.SetTextureSize(kTexelsU, kTexelsV);
  Place();
}

// Rebuilds all three sprites from cursor_ and pulse_. Only the chosen option scales, about its own
// centre: at pulse 1.0 the first spans x 227 to 463, at 1.1 it spans 215.2 to 474.8. The other
// stays at full size in grey.
void CContinuePrompt::Place() {
  sprites_.SetSprite(kBackdrop, 477.0f - 256.0f, 71.0f - 33.0f, 477.0f + 256.0f, 71.0f + 33.0f, 0, 0,
                     kTexelsU, kBackdropV);
  const float centres[2] = {345.0f, 614.0f};
  for (int i = 0; i < 2; ++i) {
    const bool at = i == cursor_;
    const float sx = 118.0f * (at ? pulse_ : 1.0f);
    const float sy = 31.0f * (at ? pulse_ : 1.0f);
    sprites_.SetSprite(kOptionYes + i, centres[i] - sx, 146.0f - sy, centres[i] + sx, 146.0f + sy,
                       kOptionU * i, kBackdropV, kOptionU * (i + 1), kTexelsV);
    const float c = at ? 1.0f : kGrey;
    sprites_.SetSpriteColour(kOptionYes + i, c, c, c, 1.0f);
  }
}

// Unlike the pause menu, the prompt goes back to the first option each time it opens.
void CContinuePrompt::Open() {
  done_ = 0;
  answer_ = 0;
  cursor_ = 0;
  pulse_ = 1.0f;
  pulse_step_ = kPulseStep;
}

void CContinuePrompt::Answer(int answer) {
  answer_ = answer;
  done_ = 1;
  PlayDecide();
}

void CContinuePrompt::Step() {
  const int moved = PointerHitMove(kPointerScreen, kRects, 2, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kRects, 2, nullptr);
  if (moved >= 0 || clicked >= 0) {
    if (moved >= 0 && moved != cursor_) {
      cursor_ = moved;
      PlayCursor();
    }
    // Answers count from 1 because 0 means none yet: rectangle 0 gives 1, rectangle 1 gives 2.
    if (clicked >= 0) Answer(clicked + 1);
  } else {
    const uint32_t pressed = GetMenuButtonsPressed();
    const uint32_t repeat = GetMenuButtonsRepeat();
    if ((pressed & kButtonDecide) != 0) {
      Answer(cursor_ + 1);
    } else if ((repeat & (kButtonRight | kButtonLeft)) != 0) {
      // Two options: forward and back both land on the other one.
      cursor_ = 1 - cursor_;
      PlayCursor();
    }
  }
  // Runs on every step, also the one that answers. From 1.0 the pulse takes ten steps up to 1.1,
  // then fifteen down to 0.95 and fifteen up again, so a full swing lasts thirty steps.
  pulse_ += pulse_step_;
  // The sum of hundredths drifts in float: the turns allow for it, so the
  // pulse turns at 1.1 and 0.95 and not one step beyond.
  constexpr float kSlack = 1e-4f;
  if (pulse_ >= kPulseTop - kSlack) {
    pulse_step_ = -kPulseStep;
  } else if (pulse_ <= kPulseBottom + kSlack) {
    pulse_step_ = kPulseStep;
  }
}

// Place runs here because Step changes only the numbers. The loop relies on the order of Sprite:
// the backdrop is 0 and so lies under both options.
void CContinuePrompt::Draw() {
  if (texture_ == nullptr) return;
  Place();
  const int kept_kind = GetShaderKind();
  BeginSprites(0, kSpriteTextured);
  for (int i = kBackdrop; i <= kOptionNo; ++i) sprites_.DrawSprite(i, 0.0f);
  SetShaderKind(kept_kind);
}
