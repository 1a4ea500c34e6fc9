/*
 * Shows the life, skill and form gauges, the portraits and a damage-state icon for a party of one
 * or two. Init resets the state, Load fetches the portrait files, the Bind methods hand over the
 * textures, and Setup lays out the sprites, before which Draw shows nothing. Update compares the
 * current player records with the copies in seen_, rebuilds the sprites of the gauges that changed
 * and keeps the new copies, from which Draw works. When the active member changes, lead and
 * partner swap places, which moves the portraits and the gauge rows.
 */
#include "stage/hud/gauge_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/texture/texture.h"
#include "stage/hud/act_ui_ctrl.h"
#include "system/frame_time.h"

namespace {

constexpr const char* kPortraitTable = "UI";
constexpr const char* kPortraitPackage = "ACTION_UI";
constexpr int kLimit = 99999;
constexpr int kFormReady = 50;

// Every face row reads the same line table.
constexpr int kExpressionRows = 21;
constexpr int kCaptionLines = 28;
constexpr int8_t kExpressionByLine[kCaptionLines] = {2, 1, 2, 0, 0, 3, 0, 3, 3, 3, 0, 0, 2, 0,
                                                     1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0};
// The portrait rectangle that shows each expression.
constexpr int kExpressionRect[4] = {5, 2, 3, 4};

// The meter's fixed sprites: screen rectangle and texels.
struct MeterSprite {
  int index;
  float x0, y0, x1, y1;
  int tx0, ty0, tx1, ty1;
};
// Sprites 3, 4, 7, 8, 16 and 17 start at full width and are cut to their gauges by the rebuild
// methods. Sprites 18 and 19, the glows, have no entry because RebuildForms places them.
constexpr MeterSprite kMeterLayout[] = {
    {0, 85, 481, 231, 520, 0, 1, 292, 78},       {1, 85, 481, 231, 500, 0, 78, 292, 116},
    {2, 85, 501, 231, 520, 0, 118, 292, 156},    {3, 96, 481, 242, 500, 292, 78, 584, 116},
    {4, 110, 501, 256, 520, 292, 118, 584, 156}, {5, 85, 481, 231, 500, 0, 156, 292, 194},
    {6, 85, 501, 231, 520, 0, 196, 292, 234},    {7, 96, 481, 242, 500, 292, 156, 584, 194},
    {8, 110, 501, 256, 520, 292, 196, 584, 234}, {9, 0, 448, 512, 544, 0, 320, 1023, 512},
    {10, 132, 522, 403, 535, 292, 26, 834, 52},  {12, 205, 483, 227, 497, 628, 52, 672, 80},
    {13, 131, 517, 153, 531, 584, 52, 628, 80},  {14, 142, 470, 190, 478, 584, 80, 680, 96},
    {15, 147, 474, 195, 482, 584, 80, 680, 96},  {16, 142, 470, 190, 478, 584, 80, 680, 96},
    {17, 147, 474, 195, 482, 584, 80, 680, 96},
};

// Portrait rectangles 0 and 1 of the two layouts.
struct PortraitRect {
  float x0, y0, x1, y1;
};
constexpr PortraitRect kLeadLayout[2] = {{-9, 472, 106.2f, 544.9f}, {-10, 418, 105.2f, 544.9f}};
constexpr PortraitRect kPartnerLayout[2] = {{52, 420, 154.4f, 484.8f}, {51, 372, 153.4f, 484.8f}};
// Rectangle 0 shows each member's own rows of the picture.
constexpr int kPortraitTexelY[2][2] = {{94, 175}, {175, 256}};

float Ratio(int32_t value, int32_t maximum) {
  // A maximum of 0 would divide by zero: such a gauge shows nothing.
  if (value < 0 || maximum <= 0) return 0.0f;
  return static_cast<float>(value) / static_cast<float>(maximum);
}

int TargetRate() { return GetTargetFrameRate(); }

void SetShader(int kind) {
  SetShaderKind(kind);
  SetBlendMode(kSpriteTextured);
}

}  // namespace

// ------------------------------------------------------------ lifecycle

void CGaugePanel::Init() {
  std::memset(seen_, 0, sizeof seen_);
  active_ = 0;
  blink_ = 0.0f;
  blink_step_ = kBlinkStep;
  face_ = line_ = expression_ = -1;
  expression_timer_ = 0;
  restart_ = 0;
  shake_x_ = shake_y_ = 0.0f;
  shake_direction_ = 1.0f;
  shake_timer_ = 0;
  shake_phase_ = 0;
  paused_ = 0;
  shake_hold_timer_ = 0;
  // Has to be set before the portrait loop below, which skips the second member's layers for a
  // party of one.
  two_members_ = GetPartySize() >= 2 ? 1 : 0;
  low_life_ = 0;
  rebuild_all_ = laid_out_ = false;
  lead_member_ = -1;
  glow_shown_[0] = glow_shown_[1] = 0;
  std::fill(std::begin(segment_fill_), std::end(segment_fill_), 0.0f);
  icon_frame_ = 4;
  draw_count_ = 0;

  meter_.Init();
  meter_.SetTexture(nullptr);
  meter_.SetTextureSize(kMeterWidth, kMeterHeight);
  life_quad_.Init();
  life_quad_.InitScreenScale();
  for (CGame2DUi_Cat& layer : skill_) {
    layer.Init();
    layer.SetTexture(nullptr);
    layer.SetTextureSize(kSegmentTexels, kSegmentTexels);
  }
  for (int k = 0; k < 4; ++k) {
    if (k == kNormal1 || k == kSecond1) {
      if (two_members_ == 0) continue;
    }
    portraits_[k].Init(kPortraitBytes);
  }
  icon_.Init();
  icon_.SetTexture(nullptr);
  icon_.SetTextureSize(kIconWidth, kIconHeight);
}

void CGaugePanel::Release() {
  for (CGame2DUi_Tex& layer : portraits_) layer.Release();
  meter_.Release();
  meter_.SetTexture(nullptr);
  for (CGame2DUi_Cat& layer : skill_) {
    layer.Release();
    layer.SetTexture(nullptr);
  }
  icon_.Release();
  icon_.SetTexture(nullptr);
  life_quad_.Init();
  laid_out_ = false;
}

void CGaugePanel::Prepare() {
  face_ = line_ = -1;
  restart_ = 0;
  two_members_ = GetPartySize() >= 2 ? 1 : 0;
}

void CGaugePanel::Load() {
  for (int m = 0; m < 2; ++m) {
    if (const StagePlayerRecord* r = GetStagePlayerRecord(m)) seen_[m] = *r;
  }
  const int members = two_members_ != 0 ? 2 : 1;
  for (int m = 0; m < members; ++m) {
    const int character = GetCharacterNumberByHash(seen_[m].id_name);
    // An unknown character loads no portraits; Setup and DrawPortraitLayer test each layer for its
    // file. Character 7 asks for "n07" and "g07".
    if (character < 0) continue;
    char normal[16], second[16];
    std::snprintf(normal, sizeof normal, "n%02d", character);
    std::snprintf(second, sizeof second, "g%02d", character);
    portraits_[kNormal0 + m].Load(kPortraitTable, kPortraitPackage, normal, nullptr, 0);
    portraits_[kSecond0 + m].Load(kPortraitTable, kPortraitPackage, second, nullptr, 0);
  }
}

void CGaugePanel::BindMeter(CTexture* meter) {
  meter_.SetTexture(meter);
  meter_.SetTextureSize(kMeterWidth, kMeterHeight);
  // The life quad draws from the meter's own texture, so the two are bound together and a null
  // meter clears both.
  life_quad_.SetTexture(meter != nullptr ? meter->GetTexture(0) : nullptr);
}

void CGaugePanel::BindSkill(SkillLayer layer, CTexture* texture) {
  if (layer < kSkillUp || layer > kSkillDown) return;
  skill_[layer].SetTexture(texture);
  skill_[layer].SetTextureSize(kSegmentTexels, kSegmentTexels);
}

void CGaugePanel::BindIcon(CTexture* icon) {
  icon_.SetTexture(icon);
  icon_.SetTextureSize(kIconWidth, kIconHeight);
}

void CGaugePanel::Setup() {
  for (CGame2DUi_Tex& layer : portraits_) {
    if (layer.GetFile() == nullptr) continue;
    layer.CreateTexture();
    layer.SetTextureSize(kPortraitTexels, kPortraitTexels);
  }
  LayOut();
  PlacePortraits(0);
  for (int m = 0; m < 2; ++m) ClearStagePlayerRecord(m);
  const int active = GetActiveStagePlayer();
  active_ = active == 1 ? 1 : 0;
  if (active_ != 0) PlacePortraits(active_);
  // Keeps the icon from shaking for the first updates, 240 of them at a rate of 60, unless the
  // lead changes sooner.
  shake_hold_timer_ = 4 * TargetRate();
  low_life_ = 0;
  // Makes the first Update rebuild all the gauges even when no record has changed.
  rebuild_all_ = true;
  laid_out_ = true;
}

void CGaugePanel::LayOut() {
  for (const MeterSprite& s : kMeterLayout) {
    meter_.SetSprite(s.index, s.x0, s.y0, s.x1, s.y1, s.tx0, s.ty0, s.tx1, s.ty1);
  }
  for (int i = 0; i < kSkillSegments; ++i) {
    const float x = 215.0f + 16.0f * static_cast<float>(i);
    for (CGame2DUi_Cat& layer : skill_) layer.SetSprite(i, x, 488, x + 32, 520, 0, 0, 64, 64);
  }
  for (int i = 0; i < kIconFrames; ++i) icon_.SetSprite(i, 2, 511, 34, 543, 64 * i, 0, 64 * i + 64, 64);
  for (CGame2DUi_Tex& layer : portraits_) {
    // Rectangles 2 to 5 share one place on the screen and differ in their 64-texel row of the
    // picture, so DrawPortraitLayer shows at most one of them.
    for (int e = 0; e < 4; ++e) layer.SetRect(2 + e, 102, 406, 153.2f, 457.2f, 0, 64 * e, 64, 64 * e + 64);
  }
}

void CGaugePanel::PlacePortraits(int lead) {
  lead_member_ = lead;
  for (int k = 0; k < 4; ++k) {
    // The layers come in pairs, one pair per form, so the low bit is the member: k 1 and 3 both
    // belong to member 1.
    const int m = k & 1;
    const PortraitRect* layout = m == lead ? kLeadLayout : kPartnerLayout;
    CGame2DUi_Tex& layer = portraits_[k];
    const PortraitRect& r0 = layout[0];
    const PortraitRect& r1 = layout[1];
    layer.SetRect(0, r0.x0, r0.y0, r0.x1, r0.y1, 128, kPortraitTexelY[m][0], 256, kPortraitTexelY[m][1]);
    layer.SetRect(1, r1.x0, r1.y0, r1.x1, r1.y1, 0, 115, 128, 256);
  }
}

void CGaugePanel::SetCharacter(int line, int face, bool restart) {
  line_ = line;
  face_ = face;
  // Stays set until the next Update; a later call with restart false does not cancel it.
  if (restart) restart_ = 1;
}

int CGaugePanel::Expression(int face, int line) {
  if (face < 0 || face >= kExpressionRows || line < 0 || line >= kCaptionLines) return -1;
  return kExpressionByLine[line];
}

int CGaugePanel::DamageStateFrame(int32_t value, int32_t maximum) {
  // With a maximum of 100, a is 20: a value of 81 gives frame 0, 80 gives 1, 60 gives 2, 40 gives
  // 3 and 20 gives 4.
  const int32_t a = maximum / 5;
  if (value < 0) return 0;
  if (value == 0) return 4;
  if (value > 4 * a) return 0;
  if (value > 3 * a) return 1;
  if (value > 2 * a) return 2;
  if (value > a) return 3;
  return 4;
}

// ------------------------------------------------------------ update

void CGaugePanel::Update() {
  StagePlayerRecord now[2] = {};
  for (int m = 0; m < 2; ++m) {
    if (const StagePlayerRecord* r = GetStagePlayerRecord(m)) now[m] = *r;
  }
  const int active = GetActiveStagePlayer() == 1 ? 1 : 0;

  bool life = rebuild_all_, skill = rebuild_all_, form = rebuild_all_;
  for (int m = 0; m < 2; ++m) {
    const StagePlayerRecord& a = now[m];
    const StagePlayerRecord& b = seen_[m];
    if (a.hp != b.hp || a.max_hp != b.max_hp) life = true;
    if (a.skill_gauge != b.skill_gauge || a.max_skill_gauge != b.max_skill_gauge) skill = true;
    if (a.form_gauge != b.form_gauge || a.max_form_gauge != b.max_form_gauge) form = true;
  }
  const StagePlayerRecord& lead_now = now[active];
  const StagePlayerRecord& lead_seen = seen_[active];
  // Both records belong to the same member, so a change of lead does not shake the icon by itself.
  // A damage state that changes together with the form is ignored too.
  const bool shake = (lead_now.damage_state != lead_seen.damage_state ||
                      lead_now.max_damage_state != lead_seen.max_damage_state) &&
                     lead_now.second_form == lead_seen.second_form;

  for (int m = 0; m < 2; ++m) {
    // Has to run before seen_ is overwritten, because it needs both values: going from 49 to 50
    // shows the message, from 50 to 60 does not.
    if (seen_[m].form_gauge < kFormReady && now[m].form_gauge >= kFormReady)
      ActUiCtrl::ShowFormReadyMessage(m);
  }

  seen_[0] = now[0];
  seen_[1] = now[1];
  expression_ = Expression(face_, line_);
  if (restart_ != 0 || expression_timer_ < 0) {
    expression_timer_ = 4 * TargetRate();
    restart_ = 0;
  }
  if (expression_timer_ > 0) --expression_timer_;
  if (shake_hold_timer_ > 0) --shake_hold_timer_;

  if (active != active_) {
    // Lead and partner bars now read the other member's record, and the glow's place depends on
    // active_, so all three are rebuilt even when no value changed. active_ is updated before the
    // records are picked below.
    life = skill = form = true;
    shake_hold_timer_ = 0;
    PlacePortraits(active);
    active_ = active;
  }
  rebuild_all_ = false;

  const StagePlayerRecord& lead = seen_[active_];
  const StagePlayerRecord& partner = seen_[1 - active_];
  if (life) RebuildLife(lead, partner);
  // Set on each update, because Draw moves blink_ even while the life stays the same. RebuildLife
  // comes first, as it decides low_life_.
  if (low_life_ != 0) {
    life_quad_.SetColour(1.0f, 1.0f, 1.0f - blink_, 1.0f - blink_, -1);
  } else {
    life_quad_.SetColour(1.0f, 1.0f, 1.0f, 1.0f, -1);
  }
  if (skill) RebuildSkill(lead, partner);
  if (form) RebuildForms();
  StepShake(shake);
  ColourPortraits();
}

void CGaugePanel::RebuildLife(const StagePlayerRecord& lead, const StagePlayerRecord& partner) {
  const int32_t hp = lead.hp, max_hp = lead.max_hp;
  float e;
  // The limits are tested before dividing: negative hp or a maximum outside 0 to 99999 shows an
  // empty bar, and hp above 99999 a full one.
  if (hp < 0 || max_hp < 0 || max_hp > kLimit) {
    e = 0.0f;
  } else if (hp > kLimit) {
    e = 1.0f;
  } else {
    e = Ratio(hp, max_hp);
  }
  // 50 of 200 hp gives e 0.25, so 64 units on the screen and 128 texels. Cutting both by the same
  // ratio crops the bar instead of squeezing its picture.
  const float w = 256.0f * e, t = 512.0f * e;
  life_quad_.SetVertex0({132.0f, 522.0f, 290.0f, 0.0f});
  life_quad_.SetVertex1({w, 0.0f, t, 0.0f});
  life_quad_.SetVertex2({13.0f, 13.0f, 26.0f, 26.0f});
  life_quad_.SetVertex3({w, 0.0f, t, 0.0f});
  low_life_ = e < kLowLife ? 1 : 0;

  const float l = 48.0f * Ratio(partner.hp, partner.max_hp);
  meter_.SetSprite(16, 142, 470, 142 + l, 478, 584, 112, 584 + static_cast<int>(2 * l), 128);
}

void CGaugePanel::RebuildSkill(const StagePlayerRecord& lead, const StagePlayerRecord& partner) {
  const int32_t v = std::clamp(lead.skill_gauge, 0, 10000);
  for (int i = 0; i < kSkillSegments; ++i) {
    // A gauge of 2500 fills segments 0 and 1 with 16 and gives segment 2 a height of 500 * 0.016 =
    // 8.
    float c = v >= 1000 * (i + 1) ? 16.0f : static_cast<float>(v - 1000 * i) * 0.016f;
    // Segments above the value would get a negative height: they stay
    // empty.
    c = std::clamp(c, 0.0f, 16.0f);
    segment_fill_[i] = c;
    const float x = 215.0f + 16.0f * static_cast<float>(i);
    // The bottom edge stays at 520 and the top rises with the fill, two texels per unit: a c of 8
    // puts the top at 503 and its texel row at 30.
    skill_[kSkillCenter].SetSprite(i, x, 511 - c, x + 32, 520, 0, 46 - 2 * static_cast<int>(c), 64, 64);
  }
  const float s = 48.0f * Ratio(partner.skill_gauge, partner.max_skill_gauge);
  meter_.SetSprite(17, 147, 474, 147 + s, 482, 584, 128, 584 + static_cast<int>(2 * s), 144);
}

void CGaugePanel::RebuildForms() {
  for (int m = 0; m < 2; ++m) {
    const StagePlayerRecord& r = seen_[m];
    const float ratio = Ratio(r.form_gauge, r.max_form_gauge);
    const float w = 112.0f * ratio;
    const int tw = static_cast<int>(2 * w);
    // The sprites belong to members, not to lead and partner. Both the upper and the lower piece
    // are sized here, and Draw picks the one that fits the member's current role.
    const int top = m == 0 ? 3 : 7, bottom = m == 0 ? 4 : 8;
    const int row = m == 0 ? 78 : 156;
    meter_.SetSprite(top, 96, 481, 96 + w, 500, 312, row, 312 + tw, row + 38);
    meter_.SetSprite(bottom, 110, 501, 110 + w, 520, 342, row + 40, 342 + tw, row + 78);

    glow_shown_[m] = ratio >= 0.5f ? 1 : 0;
    if (glow_shown_[m] == 0) continue;
    // The lead's glow lies over the lower piece, 14 right and 20 down. For member 0 as partner
    // with a ratio of 0.75, u0 is 20 and u1 is 2 * (10 + 84) = 188.
    const int d = m == active_ ? 14 : 0, t = m == active_ ? 20 : 0;
    const float x0 = 96.0f + static_cast<float>(d);
    const float y0 = 481.0f + static_cast<float>(t);
    const int u0 = 2 * (d + 146 * m + 10);
    const int u1 = static_cast<int>(2.0f * (static_cast<float>(d + 146 * m + 10) + 112.0f * ratio));
    meter_.SetSprite(18 + m, x0, y0, x0 + 112.0f * ratio, y0 + 19.0f, u0, 2 * (117 + t), u1, 2 * (136 + t));
  }
}

void CGaugePanel::StepShake(bool shake) {
  // A change that arrives during the hold is dropped, not postponed, and the icon stays where it
  // was.
  if (shake_hold_timer_ != 0) return;
  if (shake) shake_timer_ = TargetRate() / 2;
  if (shake_timer_ > 0) {
    --shake_timer_;
    // x swings between -3 and 3 in steps of 1.5, and the phase flips at each end. y follows by
    // shake_direction_, so it reaches 2 either way.
    if (shake_phase_ != 0) {
      shake_x_ += 1.5f;
      shake_y_ += shake_direction_;
      if (shake_x_ >= 3.0f) shake_phase_ = 0;
    } else {
      shake_x_ -= 1.5f;
      shake_y_ -= shake_direction_;
      if (shake_x_ <= -3.0f) shake_phase_ = 1;
    }
  }
  if (shake_timer_ == 0) {
    shake_x_ = shake_y_ = 0.0f;
    // The vertical direction is picked again while the icon is at rest, so it stays the same
    // throughout a shake.
    shake_direction_ = (std::rand() & 1) != 0 ? 1.0f : -1.0f;
  }
  for (int i = 0; i < kIconFrames; ++i) {
    // All the frames are moved, because Draw chooses the frame later.
    icon_.SetSpriteScreenRect(i, 2 + shake_x_, 511 + shake_y_, 34 + shake_x_, 543 + shake_y_);
  }
}

void CGaugePanel::ColourPortraits() {
  for (int k = 0; k < 4; ++k) {
    const bool alive = seen_[k & 1].hp > 0;
    const float c = alive ? 1.0f : 0.3f;
    // Starts at 1, so rectangle 0 keeps its colour when the member has no hp left.
    for (int r = 1; r < 6; ++r) portraits_[k].SetSpriteColour(r, c, c, c, 1.0f);
  }
}

// ------------------------------------------------------------ draw

void CGaugePanel::Record(DrawLayer layer, int layer_index, int sprite) {
  if (draw_count_ >= kMaxDraws) return;
  draws_[draw_count_++] = {layer, static_cast<uint8_t>(layer_index), static_cast<uint8_t>(sprite)};
}

void CGaugePanel::DrawMeterSprite(int i) {
  Record(kDrawMeter, 0, i);
  meter_.DrawSprite(i, 0.0f);
}

void CGaugePanel::DrawPortraitLayer(int member, bool with_expression) {
  const int k = (seen_[member].second_form != 0 ? kSecond0 : kNormal0) + member;
  CGame2DUi_Tex& layer = portraits_[k];
  // A portrait whose file never came has no picture to show.
  if (layer.GetFile() == nullptr) return;
  for (int r = 0; r < 2; ++r) {
    Record(kDrawPortrait, k, r);
    layer.DrawRect(r);
  }
  if (with_expression && expression_timer_ > 0 && expression_ >= 0 && expression_ < 4) {
    Record(kDrawPortrait, k, kExpressionRect[expression_]);
    layer.DrawRect(kExpressionRect[expression_]);
  }
}

void CGaugePanel::Draw() {
  // Emptied before the layout test, so a Draw that shows nothing leaves no records from an earlier
  // frame.
  draw_count_ = 0;
  if (!laid_out_) return;
  const int kept_kind = GetShaderKind();
  SetShader(0);
  const int partner = 1 - active_;
  // The partner goes first, so that the lead's portrait, drawn near the end, covers it where the
  // two overlap.
  if (two_members_ != 0) DrawPortraitLayer(partner, true);

  if (MeterShown()) {
    DrawMeterSprite(0);
    // Backing and fill of the partner on the upper row, then of the lead on the lower one. With
    // member 1 leading, 1 and 3 are member 0's and 6 and 8 member 1's.
    const int rows[2][4] = {{5, 7, 2, 4}, {1, 3, 6, 8}};
    for (int n = 0; n < 4; ++n) {
      // The top-row fill is the partner's.
      if (n == 1 && two_members_ == 0) continue;
      DrawMeterSprite(rows[active_][n]);
    }
    SetShader(1);
    const int members = two_members_ != 0 ? 2 : 1;
    for (int m = 0; m < members; ++m) {
      if (glow_shown_[m] == 0) continue;
      meter_.SetSpriteColour(18 + m, 1.0f, 1.0f, 1.0f, blink_);
      Record(kDrawMeterGlow, 0, 18 + m);
      meter_.DrawSprite(18 + m, 0.0f);
    }
    SetShader(0);
    DrawMeterSprite(9);
    DrawMeterSprite(10);
    Record(kDrawLifeQuad, 0, 0);
    life_quad_.Draw();
    DrawMeterSprite(12);
    DrawMeterSprite(13);
    if (two_members_ != 0) {
      // 15 and 14 are the backings, so they have to come before the fills 17 and 16 at the same
      // places.
      for (int i : {15, 14, 17, 16}) DrawMeterSprite(i);
    }
  }

  const StagePlayerRecord& lead = seen_[active_];
  for (int i = 0; i < kSkillSegments; ++i) {
    // A maximum of 2500 shows segments 0 to 2, since 2500 - 2000 is still above 0.
    if (lead.max_skill_gauge - 1000 * i > 0) {
      if (skill_[kSkillDown].GetTexture() != nullptr) {
        Record(kDrawSkillDown, 0, i);
        skill_[kSkillDown].DrawSprite(i, 0.0f);
      }
      if (skill_[kSkillCenter].GetTexture() != nullptr) {
        Record(kDrawSkillCenter, 0, i);
        skill_[kSkillCenter].DrawSprite(i, 0.0f);
      }
    }
    // Drawn once the segment is full: a gauge of 2000 lights segments 0 and 1. The shader is set
    // back for the next segment's lower layers.
    if (lead.skill_gauge - 1000 * i > 999 && skill_[kSkillUp].GetTexture() != nullptr) {
      SetShader(1);
      skill_[kSkillUp].SetSpriteColour(i, 1.0f, 1.0f, 1.0f, blink_);
      Record(kDrawSkillUp, 0, i);
      skill_[kSkillUp].DrawSprite(i, 0.0f);
      SetShader(0);
    }
  }

  // The blink moves one step per Draw and turns round at 0 and 1, where it is clamped because it
  // serves as an alpha. The glows, the full skill segments and Update's low-life colour share it.
  if (paused_ == 0) {
    blink_ += blink_step_;
    if (blink_ < 0.0f) {
      blink_ = 0.0f;
      blink_step_ = kBlinkStep;
    } else if (blink_ > 1.0f) {
      blink_ = 1.0f;
      blink_step_ = -kBlinkStep;
    }
  }

  DrawPortraitLayer(active_, false);
  icon_frame_ = DamageStateFrame(lead.damage_state, lead.max_damage_state);
  if (icon_.GetTexture() != nullptr) {
    Record(kDrawIcon, 0, icon_frame_);
    icon_.DrawSprite(icon_frame_, 0.0f);
  }
  SetShaderKind(kept_kind);
}
