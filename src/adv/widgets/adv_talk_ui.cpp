/*
 * Runs the story scene's text window. The setters store a page in the next_ fields, MovePage takes
 * it in one go and reveals it character by character, and the page cursor then opens; once
 * CheckAdvance has closed that cursor, the scene may go on. Text, name plate and cursor are
 * anchored to joints of the window's model. The reveal timer links these steps: at 0 or more a
 * reveal is running, below 0 it has ended or been stopped. A page's setters must all run before
 * the next PostUpdate, which takes whatever they hold.
 */
#include "adv/widgets/adv_talk_ui.h"

#include <cmath>
#include <cstring>

#include "cast/model_instance.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "graphics/texture/texture.h"
#include "sound/engine/sound_slot.h"
#include "system/frame_time.h"
#include "system/system_settings.h"

namespace {

// The three tables run in parallel by clip index: clip 0 is followed by clip 1 and clip 3 by clip
// 4, while -1 names no follow-up. CAdvClipUi uses the first three entries, so their order must
// match its Open (0) and Close (2).
constexpr const char* kClipNames[6] = {"IN", "LOOP", "OUT", "IN2", "LOOP2", "OUT2"};
constexpr uint8_t kLoops[6] = {0, 1, 0, 0, 1, 0};
constexpr int32_t kFollowUps[6] = {1, -1, -1, 4, -1, -1};
// The whole page shows at the first reveal step at this message speed.
constexpr int kWholePageSpeed = 3;

// A lead byte of a two-byte character, as the text layer counts them.
bool IsLeadByte(uint8_t b) { return (b >= 0x7F && b <= 0x9F) || b >= 0xE0; }

// The length of a matrix row is the scale along that axis even when the joint is turned: a row of
// (0, 2, 0) gives 2.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

}  // namespace

bool JointPoint(const CMenuBaseUi* widget, int joint, Float4* position, Float4* scale) {
  const ModelInstance* model = joint >= 0 ? widget->GetModel(0) : nullptr;
  const Matrix44* m = model != nullptr ? model->GetBoneMatrix(joint) : nullptr;
  if (m == nullptr) return false;
  *position = m->r[3];
  *scale = Float4{RowLength(m->r[0]), RowLength(m->r[1]), RowLength(m->r[2]), 0.0f};
  return true;
}

void SetMaterialImage(ModelInstance* model, const char* material, CTexture* set, int n) {
  if (model == nullptr) return;
  // A number past the set would pick no image: the material's own shows.
  const bool in_set = set != nullptr && n >= 0 && n < set->GetCount();
  // Image numbers start at 0, so a set of 4 takes 0 to 3; number 4 passes a null set and index 0.
  model->SetMaterialTexture(material, 0, in_set ? set : nullptr, in_set ? n : 0);
}

void CopyTextCut(char* destination, int size, const char* text) {
  if (destination == nullptr || size <= 0) return;
  int n = 0;
  if (text != nullptr) {
    while (text[n] != '\0') {
      // A lead byte right before the terminator counts as one byte, so the scan cannot step past
      // the end of the text. With size 5, four bytes are usable: one single-byte and two two-byte
      // characters stop at n = 3, because 3 + 2 exceeds 4.
      const int step = IsLeadByte(static_cast<uint8_t>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
      if (n + step > size - 1) break;
      n += step;
    }
    std::memcpy(destination, text, static_cast<size_t>(n));
  }
  destination[n] = '\0';
}

void FindNamedClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* part,
                    const char* const* names, const uint8_t* loops, const int32_t* follow_ups) {
  for (int n = 0; n < count; ++n) {
    ClipTableEntry& clip = table[n];
    // The range, loop and follow-up are set before the lookup, so a second layout starts from the
    // same values as the first.
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = loops[n];
    clip.follow_up = follow_ups[n];
    FindClipByName(&clip, package, part, names[n]);
  }
}

// ------------------------------------------------------------ CAdvClipUi

void CAdvClipUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 3, package, name, kClipNames, kLoops, kFollowUps);
}

bool CAdvClipUi::PlayBound(int clip) {
  if (!PartHasModel(0)) return false;
  return PlayAnim(0, clip, 1.0f, -1);
}

// ------------------------------------------------------------ CAdvNameUi

void CAdvNameUi::Reset() {
  CAdvClipUi::Reset();
  name_[0] = '\0';
  name_index_ = -1;
  name_images_ = nullptr;
}

void CAdvNameUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CAdvClipUi::SetLayout(package, name);
  char set_name[32];
  std::snprintf(set_name, sizeof set_name, "%s_DATA", name);
  name_images_ = GetCatTexture(package, set_name, 0);
  // Index -1 lies outside any set, so the plate starts on its material's own texture.
  SetName(-1, "");
}

void CAdvNameUi::SetName(int index, const char* name) {
  // Index and name are stored even without a model, so the speaker can still be read from an
  // unbound plate.
  name_index_ = index;
  CopyTextCut(name_, kNameBytes, name);
  if (PartHasModel(0)) SetMaterialImage(GetModel(0), kNameMaterial, name_images_, index);
}

// ------------------------------------------------------------ CAdvCursorUi

void CAdvCursorUi::Reset() {
  CAdvClipUi::Reset();
  line_read_ = skip_ = read_skip_ = false;
}

int CAdvCursorUi::TestAdvance(uint32_t /*repeat*/, uint32_t pressed, uint32_t /*held*/) {
  if (!IsShown()) return -1;
  // Read-skip needs both flags, so it halts at a line not read before. The cursor closes itself
  // before the 0 is returned; the caller has nothing left to close.
  if ((pressed & CAdvPageUi::kDecide) != 0 || skip_ || (read_skip_ && line_read_)) {
    Close();
    return 0;
  }
  return -1;
}

// ------------------------------------------------------------ CAdvPageUi

void CAdvPageUi::ResetPage() {
  name_.Init();
  cursor_.Init();
  // In these fields -1 stands for none: no joint, no waiting page, no running reveal, no voice.
  cursor_joint_ = text_joint_ = -1;
  shown_text_[0] = '\0';
  voice_name_[0] = '\0';
  new_page_ = -1;
  next_index_ = -1;
  reveal_timer_ = -1.0f;
  reveal_interval_ = 1.0f;
  voice_callback_ = nullptr;
  voice_handle_ = -1;
  page_tag_ = -1;
  auto_wait_ = 0.0f;
  auto_mode_ = false;
  name_visible_ = true;
  paused_ = line_read_ = cursor_was_shown_ = skip_ = read_skip_ = false;
}

bool CAdvPageUi::PlayBound(int clip) {
  if (!PartHasModel(0)) return false;
  return PlayAnim(0, clip, 1.0f, -1);
}

void CAdvPageUi::OpenCursor() {
  if (PartHasModel(0)) cursor_.Open();
}

void CAdvPageUi::CloseCursor() {
  if (cursor_.IsShown()) {
    cursor_.Close();
    // Set but not cleared here, so closing again with the cursor already gone keeps the note until
    // Reopen uses it up.
    cursor_was_shown_ = true;
  }
}

bool CAdvPageUi::Reopen() {
  Open();
  if (!cursor_.IsShown() && cursor_was_shown_) OpenCursor();
  cursor_was_shown_ = false;
  return true;
}

void CAdvPageUi::SetPage(const char* text) {
  CopyTextCut(next_text_, kTextBytes, text);
  // 0 marks a page as waiting for MovePage. A second page set before that replaces the first. The
  // auto wait restarts, so time counted for the previous page does not shorten this one.
  new_page_ = 0;
  auto_wait_ = 0.0f;
}

void CAdvPageUi::SetNextColour(const float colour[4]) {
  if (colour != nullptr) std::memcpy(next_colour_, colour, sizeof next_colour_);
}

void CAdvPageUi::SetNextName(int index, const char* name) {
  next_index_ = index;
  CopyTextCut(next_name_, kSpeakerBytes, name);
}

void CAdvPageUi::SetNextVoiceName(const char* name) { CopyTextCut(next_voice_, kVoiceBytes, name); }

void CAdvPageUi::SetLineRead(bool on) {
  line_read_ = on;
  cursor_.SetLineRead(on);
}

void CAdvPageUi::SetColour(const float colour[4]) {
  if (colour != nullptr) std::memcpy(shown_colour_, colour, sizeof shown_colour_);
}

void CAdvPageUi::SetRevealInterval(float frames) { reveal_interval_ = frames == 0.0f ? 1.0f : frames; }

void CAdvPageUi::SetSkipMode(bool on) {
  skip_ = on;
  cursor_.SetSkipMode(on);
}

void CAdvPageUi::SetReadSkipMode(bool on) {
  read_skip_ = on;
  cursor_.SetReadSkipMode(on);
}

void CAdvPageUi::MovePage() {
  // Taking a page has priority over the reveal and also happens while paused; the pause holds back
  // the character steps alone.
  if (new_page_ == 0) {
    name_.SetName(next_index_, next_name_);
    SetShownText(next_text_);
    SetColour(next_colour_);
    SetVoiceName(next_voice_);
    SetPageTag(next_tag_);
    // The out clip does not count as open, so a page that arrives while the window is closing
    // plays the in clip again.
    if (!IsOpen()) Open();
    new_page_ = -1;
    reveal_timer_ = reveal_interval_;
    chars_shown_ = 0;
    char_count_ = CountTextChars(shown_text_);
  } else if (!paused_ && reveal_timer_ >= 0.0f) {
    // A character appears when the timer drops below 0, not at 0: from 3 with a frame factor of 1
    // it passes 2, 1 and 0 and fires on the fourth step.
    reveal_timer_ -= GetFrameFactor();
    if (reveal_timer_ < 0.0f) {
      // An empty page ends at its first step as well: neither 0 nor 1 is below a count of 0, so
      // the timer stays negative and the cursor opens.
      chars_shown_ = GetMessageSpeed() == kWholePageSpeed ? char_count_ : chars_shown_ + 1;
      // The overshoot below 0 is dropped, not carried into the next step.
      if (chars_shown_ < char_count_)
        reveal_timer_ = reveal_interval_;
      else
        OpenCursor();
    }
  }
}

void CAdvPageUi::PlaceCursor() {
  if (!PartHasModel(0) || cursor_joint_ < 0) return;
  if (const Matrix44* m = GetModel(0)->GetBoneMatrix(cursor_joint_)) cursor_.SetWorldMatrix(*m);
}

int CAdvPageUi::CheckAdvance(uint32_t repeat, uint32_t pressed, uint32_t held) {
  if (!IsLoopClip()) return -1;
  if (cursor_.IsShown()) {
    // The cursor is asked first, so decide and the skip modes cut the auto wait short.
    const int r = cursor_.TestAdvance(repeat, pressed, held);
    if (r >= 0) return r;
    if (auto_mode_ && cursor_.IsInLoopClip()) {
      // The wait starts once the page's voice has ended.
      if (voice_handle_ >= 0 && (voice_callback_ == nullptr || voice_callback_->IsPlaying())) return -1;
      // A voice handle without a callback counts as still playing, so the wait does not grow in
      // that state. The time is summed over calls, which is why this should run once per frame.
      auto_wait_ += GetFrameFactor();
      // A scale of 0.5 gives a limit of 0.5 * 240 + 60 = 180, reached after 180 counted calls at a
      // frame factor of 1; a scale of 0 still leaves 60.
      if (auto_wait_ >= GetMessageAutoScale() * 240.0f + 60.0f) {
        cursor_.Close();
        return 0;
      }
    }
    return -1;
  }
  // Decide during a reveal completes the page and still answers -1. Going on takes a later call,
  // which finds the cursor shown.
  if (reveal_timer_ >= 0.0f && (skip_ || (read_skip_ && line_read_) || (pressed & kDecide) != 0)) {
    StopReveal();
    OpenCursor();
  }
  return -1;
}

void CAdvPageUi::TextToDraw(char* out) const {
  // The timer decides, not the character count: StopReveal leaves chars_shown_ as it is, and the
  // full text is drawn all the same.
  if (reveal_timer_ >= 0.0f)
    CopyTextChars(out, shown_text_, chars_shown_, 0);
  else
    CopyTextCut(out, kTextBytes, shown_text_);
}

void CAdvPageUi::DrawPage(const Matrix44& view, const Matrix44& projection) {
  // JointPoint stands first in the test so that the stored position and scale are refreshed in the
  // in and out clips too.
  if (!JointPoint(this, text_joint_, &text_position_, &text_scale_) || !IsLoopClip()) return;
  SelectFont(0);
  char text[kTextBytes];
  TextToDraw(text);
  Float4 at = text_position_;
  ProjectToUiScreen(&at, text_position_, view, projection);
  DrawColourMarkupText(text, at.x, at.y, shown_colour_[0], shown_colour_[1], shown_colour_[2], 1.0f,
                       text_scale_.x, text_scale_.y, 0.0f, -1.0f, 0.0f);
}

// ------------------------------------------------------------ CAdvTalkUi

CAdvTalkUi::CAdvTalkUi() = default;
CAdvTalkUi::~CAdvTalkUi() = default;

void CAdvTalkUi::Reset() {
  CMenuBaseUi::Reset();
  ResetPage();
  name_joint_ = -1;
  second_style_ = false;
}

void CAdvTalkUi::Release() {
  CMenuBaseUi::Release();
  name_.Release();
  cursor_.Release();
}

void CAdvTalkUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  name_.Update(dt);
  cursor_.Update(dt);
}

void CAdvTalkUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 6, package, name, kClipNames, kLoops, kFollowUps);
  text_joint_ = FindBone(0, "font_00");
  name_joint_ = FindBone(0, "j_name_win_00");
  cursor_joint_ = FindBone(0, "j_cur_00");
  name_.SetLayout(package, "NAME");
  cursor_.SetLayout(package, "CUR");
}

bool CAdvTalkUi::IsOpen() const {
  // The out clips 2 and 5 are left out on purpose: MovePage relies on this to reopen a closing
  // window.
  return IsClipCurrent(0) || IsClipCurrent(1) || IsClipCurrent(3) || IsClipCurrent(4);
}

bool CAdvTalkUi::Open() {
  // Without its window the plate has nothing to follow.
  if (!PlayBound(second_style_ ? 3 : 0)) return false;
  if (!name_.IsShown() && name_visible_) name_.Open();
  return true;
}

bool CAdvTalkUi::Close() {
  // The plate and cursor are closed even if the window's own clip could not play; the result
  // speaks for the window's clip alone.
  const bool played = PlayBound(second_style_ ? 5 : 2);
  if (name_.IsShown()) name_.Close();
  CloseCursor();
  return played;
}

bool CAdvTalkUi::Restyle() {
  // A loop clip is swapped at once, but an in or out clip runs on untouched and the answer is
  // false.
  if (!IsClipCurrent(1) && !IsClipCurrent(4)) return false;
  return PlayBound(second_style_ ? 4 : 1);
}

void CAdvTalkUi::SetNameVisible(bool on) {
  // The wish is kept while the window is closed, and the next Open follows it.
  name_visible_ = on;
  if (!IsOpen()) return;
  if (on && !name_.IsShown()) name_.Open();
  if (!on && name_.IsShown()) name_.Close();
}

void CAdvTalkUi::PostUpdate() {
  // The page is taken first, so a window opened for it goes through the base class's step in the
  // same pass. The plate and cursor are placed last, from the joints as they stand after that
  // step.
  MovePage();
  CMenuBaseUi::PostUpdate();
  name_.Move();
  cursor_.Move();
  if (!PartHasModel(0)) return;
  if (const Matrix44* m = name_joint_ >= 0 ? GetModel(0)->GetBoneMatrix(name_joint_) : nullptr)
    name_.SetWorldMatrix(*m);
  PlaceCursor();
}

void CAdvTalkUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  DrawPage(view, projection);
  name_.Draw(view, projection);
  cursor_.Draw(view, projection);
}
