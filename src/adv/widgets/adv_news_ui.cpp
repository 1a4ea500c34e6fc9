/*
 * Runs a text window with a body page, a headline and a page cursor. The page handling and the
 * body text come from the base class, while this code adds the clips, the headline and the calls
 * that drive the cursor. The cursor is a widget of its own, so Update, PostUpdate, Draw and
 * Release each have to pass their call on to it.
 */
#include "adv/widgets/adv_news_ui.h"

#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"

namespace {

// The three arrays share one index, the clip number used by Open (0), IsLoopClip (1) and Close
// (2). Clip 0 leads into clip 1, which repeats until another clip is played.
constexpr const char* kClipNames[3] = {"IN", "LOOP", "OUT"};
constexpr uint8_t kLoops[3] = {0, 1, 0};
constexpr int32_t kFollowUps[3] = {1, -1, -1};

}  // namespace

CAdvNewsUi::CAdvNewsUi() = default;
CAdvNewsUi::~CAdvNewsUi() = default;

void CAdvNewsUi::Reset() {
  CMenuBaseUi::Reset();
  ResetPage();
  headline_joint_ = -1;
  headline_[0] = '\0';
}

void CAdvNewsUi::Release() {
  CMenuBaseUi::Release();
  name_.Release();
  cursor_.Release();
}

void CAdvNewsUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  cursor_.Update(dt);
}

void CAdvNewsUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 3, package, name, kClipNames, kLoops, kFollowUps);
  text_joint_ = FindBone(0, "font_01");
  headline_joint_ = FindBone(0, "font_00");
  cursor_joint_ = FindBone(0, "j_cur");
  cursor_.SetLayout(package, "CUR");
}

bool CAdvNewsUi::Close() {
  // The result is kept first because the cursor closes whether or not the out clip could play.
  const bool played = PlayBound(2);
  CloseCursor();
  return played;
}

void CAdvNewsUi::PostUpdate() {
  MovePage();
  CMenuBaseUi::PostUpdate();
  cursor_.Move();
  PlaceCursor();
}

void CAdvNewsUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  DrawPage(view, projection);
  // JointPoint stands first so that the stored position and scale are refreshed even when the loop
  // clip is not running.
  if (JointPoint(this, headline_joint_, &headline_position_, &headline_scale_) && IsLoopClip()) {
    SelectFont(0);
    Float4 at = headline_position_;
    ProjectToUiScreen(&at, headline_position_, view, projection);
    DrawTextAt(headline_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, headline_scale_.x, headline_scale_.y,
               kHeadlineFlags, 1.0f, kKeepSpacing, kKeepSpacing);
  }
  cursor_.Draw(view, projection);
}
