/*
 * Slides a panel in from the right while a menu key is held, showing the active player's skill
 * names, cost pips and a form-change line. ReadNames copies the player's build record and texts,
 * and ReadCosts then needs that copy to ask the lead character for costs. Move runs both, turns
 * the key state into a slide offset and places the sprites again through Layout. Draw shows what
 * those steps left, and shows nothing until the layer has a texture.
 */
#include "stage/hud/skill_window.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "game/progress.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/text/font.h"
#include "sound/sound_front.h"
#include "system/files/save_blocks.h"
#include "ui/windows/message_window.h"

namespace ActUiCtrl {

namespace {

constexpr float kNameX = 779.0f;
constexpr float kNameY[CSkillWindow::kSkills] = {403.0f, 427.0f, 451.0f};
// Icons run upwards while the names run down: icon 0 at 447 sits beside the third name at 451,
// icon 2 at 399 beside the first at 403.
constexpr float kIconY[CSkillWindow::kSkills] = {447.0f, 423.0f, 399.0f};
constexpr float kNameScale = 0.5f;
constexpr float kFormScale = 0.65f, kFormY = 474.6f;
constexpr float kFormOffScale = 0.5f, kFormOffY = 477.0f;
constexpr uint32_t kTextFlags = 0;  // left-aligned, from the top

// Copies a text, cut to fit; none leaves the buffer empty.
void CopyText(char* buffer, size_t size, const char* text) {
  std::snprintf(buffer, size, "%s", text != nullptr ? text : "");
}

}  // namespace

void CSkillWindow::Init() {
  for (char* name : {names_[0], names_[1], names_[2], trans_, trans_off_}) name[0] = '\0';
  std::fill(std::begin(costs_), std::end(costs_), 0);
  std::memset(build_, 0, sizeof build_);
  active_ = 0;
  offset_ = kHidden;
  character_ = -1;
  second_form_ = 0;
  drawn_sprite_count_ = drawn_text_count_ = 0;
  layer_.Init();
  layer_.SetTexture(nullptr);
  layer_.SetTextureSize(kTexels, kTexels);
}

void CSkillWindow::Release() {
  layer_.Release();
  layer_.SetTexture(nullptr);
}

void CSkillWindow::Setup() {
  offset_ = kHidden;
  Layout(offset_);
  // The key hint is placed once here because it does not slide; Layout moves everything else.
  layer_.SetSprite(kKeyHint, 911.0f, 508.0f, 962.0f, 541.0f, 205, 0, 256, 33);
  ReadNames();
}

// Adds o to every x, so 0 is the resting place and larger values push the panel right. The y
// values never change.
void CSkillWindow::Layout(float o) {
  layer_.SetSprite(kWindow, 704.0f + o, 372.0f, 960.0f + o, 522.0f, 1, 106, 257, 256);
  for (int i = 0; i < kSkills; ++i) {
    layer_.SetSprite(kIcon0 + i, 755.0f + o, kIconY[i], 780.0f + o, kIconY[i] + 25.0f, 25 * i, 0, 25 * i + 25,
                     25);
  }
  layer_.SetSprite(kFormIcon, 755.0f + o, 471.0f, 780.0f + o, 496.0f, 75, 0, 100, 25);
  for (int i = 0; i < kSkills; ++i) {
    for (int j = 0; j < kPips; ++j) {
      // Pips fill from right to left: with o at 0, pip 0 starts at 939 and pip 1 at 931. Each is
      // 16 wide, so neighbours overlap by 8.
      const float x = 939.0f - 8.0f * static_cast<float>(j) + o;
      const float y = 403.0f + 24.0f * static_cast<float>(i);
      layer_.SetSprite(kPip0 + kPips * i + j, x, y, x + 16.0f, y + 18.0f, 0, 25, 16, 43);
    }
  }
}

// Reads the copy in build_, so ReadNames must have filled it first. ids needs room for kSkills
// entries; the callers treat a negative id as an empty slot.
void CSkillWindow::SkillIds(bool second_form, int32_t* ids) const {
  CharacterRecord record;
  static_assert(sizeof build_ == kCharacterBuildBytes);
  std::memcpy(&record, build_, sizeof build_);
  const Loadout& loadout = second_form ? record.second_form : record.normal;
  for (int i = 0; i < kSkills; ++i) ids[i] = loadout.words[i];
}

void CSkillWindow::ReadNames() {
  active_ = GetActiveStagePlayer();
  const StagePlayerRecord* status = GetStagePlayerRecord(active_);
  character_ = status != nullptr ? FindCharacterIdIndex(status->id_name) : -1;
  CopyText(trans_, sizeof trans_, GetGameText("TRANS", 0));
  CopyText(trans_off_, sizeof trans_off_, GetGameText("TRANS_OFF", 0));
  const CharacterRecord* record =
      character_ >= 0 ? GetCharacterRecord(character_ % kSecondFormOffset) : nullptr;
  // Past this check status cannot be null, since a character index of 0 or more came from it.
  if (record == nullptr) {
    // No character of the ids: no skills to name.
    character_ = -1;
    second_form_ = 0;
    std::memset(build_, 0, sizeof build_);
    for (char* name : names_) CopyText(name, kNameBytes, GetGameText("NONE_HAVE_ARMS_FONT", 0));
    return;
  }
  std::memcpy(build_, record, sizeof build_);
  second_form_ = (status->second_form != 0 || character_ >= kSecondFormOffset) ? 1 : 0;
  char label[8];
  // The label picks the character's text group: character 3 gives "n03" in the normal form and
  // "g03" in the second.
  std::snprintf(label, sizeof label, "%c%02d", second_form_ != 0 ? 'g' : 'n', character_ % kSecondFormOffset);
  int32_t ids[kSkills];
  SkillIds(second_form_ != 0, ids);
  for (int i = 0; i < kSkills; ++i) {
    const char* text = ids[i] >= 0 ? GetTextByLabel(kTextMenu, label, ids[i]) : nullptr;
    CopyText(names_[i], kNameBytes, text != nullptr ? text : GetGameText("NONE_HAVE_ARMS_FONT", 0));
  }
}

void CSkillWindow::ReadCosts() {
  const CharaStageServices& services = GetCharaStageServices();
  CCharacter* lead = services.lead_character != nullptr ? services.lead_character() : nullptr;
  if (lead == nullptr || character_ < 0) {
    std::fill(std::begin(costs_), std::end(costs_), 0);
    return;
  }
  int32_t ids[kSkills];
  // The form comes from the live lead here, not from second_form_.
  SkillIds(lead->IsSecondForm(), ids);
  for (int i = 0; i < kSkills; ++i)
    costs_[i] = ids[i] >= 0 ? static_cast<int32_t>(lead->GetSkillValue(ids[i])) : 0;
}

void CSkillWindow::Move() {
  ReadNames();
  if ((GetMenuButtonsPressed() & kSkillKey) != 0) PlaySeCursor2(nullptr, 0);
  if ((GetMenuButtonsHeld() & kSkillKey) != 0) {
    // Costs are read only while the key is held, so the panel slides out with the last ones.
    ReadCosts();
    offset_ = std::max(0.0f, offset_ - kSlideStep);
    Layout(offset_);
  } else if (offset_ < kHidden) {
    offset_ = std::min(kHidden, offset_ + kSlideStep);
    Layout(offset_);
    // Plays once per closing, because the next call finds offset_ already at kHidden and skips
    // this branch.
    if (offset_ >= kHidden) PlaySeEquip(nullptr, 0);
  }
}

void CSkillWindow::DrawSprite(int i) {
  // The limit guards only the record of drawn sprites; the sprite itself is drawn either way.
  if (drawn_sprite_count_ < CGame2DUi_Cat::kSpriteCount)
    drawn_sprites_[drawn_sprite_count_++] = static_cast<uint8_t>(i);
  layer_.DrawSprite(i, 0.0f);
}

void CSkillWindow::DrawLine(const char* text, float x, float y, float scale, float r, float g, float b) {
  if (text == nullptr || text[0] == '\0') return;
  const float width = MeasureWidestLine(text, 1, 1.0f);
  // Only the width shrinks, the height keeps its scale. A text twice kNameWidth wide gets 0.5, so
  // at scale 0.5 it is drawn with scale_x 0.25.
  const float squeeze = width > kNameWidth ? kNameWidth / width : 1.0f;
  const float scale_x = scale * squeeze;
  if (drawn_text_count_ < kMaxDrawnTexts)
    drawn_texts_[drawn_text_count_++] = {text, x, y, scale_x, scale, r, g, b};
  DrawTextBox(text, kTextFlags, x, y, r, g, b, 1.0f, scale_x, scale, 0.0f, GetCharSpacing(),
              GetLineSpacing());
}

void CSkillWindow::Draw() {
  drawn_sprite_count_ = drawn_text_count_ = 0;
  if (layer_.GetTexture() == nullptr) return;
  const int kept_kind = GetShaderKind();
  SetShaderKind(0);
  SetBlendMode(kSpriteTextured);
  const float o = offset_;
  // The window's left edge is at 704 + o, so near 256 it reaches 960, its resting right edge, and
  // the panel is skipped.
  if (o < 255.9f) {
    for (int i = kWindow; i <= kFormIcon; ++i) DrawSprite(i);
    for (int i = 0; i < kSkills; ++i) {
      for (int j = 0; j < kPips; ++j) {
        // One pip per full 1000 of cost: 2500 lights pips 0 and 1, and pip 2 needs 3000.
        if (costs_[i] >= 1000 * (j + 1)) DrawSprite(kPip0 + kPips * i + j);
      }
    }
    for (int i = 0; i < kSkills; ++i)
      DrawLine(names_[i], kNameX + o, kNameY[i], kNameScale, 1.0f, 1.0f, 1.0f);
    const StagePlayerRecord* status = GetStagePlayerRecord(active_);
    if (second_form_ != 0) {
      DrawLine(trans_off_, kNameX + o, kFormY, kFormScale, 1.0f, 1.0f, 1.0f);
    } else if (status != nullptr && status->form_gauge >= status->max_form_gauge / 2) {
      DrawLine(trans_, kNameX + o, kFormY, kFormScale, 1.0f, 1.0f, 0.2f);
    } else {
      DrawLine(trans_, kNameX + o, kFormOffY, kFormOffScale, 0.3f, 0.3f, 0.3f);
    }
    // Set again so the key hint gets the sprite state whatever the text calls left behind.
    SetShaderKind(0);
    SetBlendMode(kSpriteTextured);
  }
  DrawSprite(kKeyHint);
  SetShaderKind(kept_kind);
}

}  // namespace ActUiCtrl
