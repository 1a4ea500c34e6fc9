/*
 * Binds the window frame and the arrows of the settings pages to their layouts and draws the
 * frame's help text over its model. SetLayout looks up the frame's nodes, PostUpdate stores where
 * the font node stands, and Draw projects that stored point onto the screen. The frames share one
 * model, so a flag held here lets only one of them stretch its joints until the flag is cleared.
 * The arrows run on four linked clips, with the in and push clips handing over to the loop.
 */
#include "menu/config/config_widgets.h"

#include "cast/model_instance.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"

namespace {

// The frame model is shared by every page's frame: stretched once per load.
bool g_frame_stretched = false;

constexpr const char* kFrameNodeNames[cConfigUi_Win_Kalvex::kNodeCount] = {"font_00", "root", "j_up",
                                                                           "j_down", "j_main"};
constexpr uint32_t kTextFlags = 0x80000000u;

}  // namespace

// ------------------------------------------------------------ window frame

bool cConfigUi_Win_Kalvex::IsFrameStretched() { return g_frame_stretched; }

// Has to go with the package: a newly loaded model has its joints at their original rest, and a
// mark still set would make SetLayout skip them.
void cConfigUi_Win_Kalvex::ClearFrameStretchMark() { g_frame_stretched = false; }

void cConfigUi_Win_Kalvex::Reset() {
  CMenuBaseUi::Reset();
  for (int32_t& n : nodes_) n = -1;
  text_ = "none";
  text_placed_ = false;
}

void cConfigUi_Win_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  ModelInstance* model = PartHasModel(0) ? GetModel(0) : nullptr;
  for (int i = 0; i < kNodeCount; ++i) nodes_[i] = model != nullptr ? FindBone(0, kFrameNodeNames[i]) : -1;
  // Without a model the mark stays clear, so a later frame that has one can still do the stretch.
  if (model == nullptr || g_frame_stretched) return;
  const struct {
    int node;
    float dy;
  } moves[] = {{kUp, kJointRaise}, {kDown, -kJointRaise}, {kMain, kJointRaise}};
  for (const auto& m : moves) {
    Float4 rest{};
    if (!model->GetJointRest(&rest, nodes_[m.node], nullptr)) continue;
    // Added to the present rest position, so a second pass over the shared model would leave the
    // joints 24 away instead of 12.
    rest.y += m.dy;
    model->SetJointRest(&rest, nodes_[m.node], false);
  }
  g_frame_stretched = true;
}

void cConfigUi_Win_Kalvex::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  const Matrix44* m = PartHasModel(0) ? GetModel(0)->GetBoneMatrix(nodes_[kFont]) : nullptr;
  text_placed_ = m != nullptr;
  if (m != nullptr) text_at_ = m->r[3];
}

void cConfigUi_Win_Kalvex::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  if (!IsInLoopClip() || text_ == nullptr || !PartHasModel(0) || !text_placed_) return;
  Float4 at = text_at_;
  at.y += kTextRaise;
  // With w at 1 the stored matrix row is projected as a point.
  at.w = 1.0f;
  ProjectToUiScreen(&at, at, view, projection);
  SelectFont(0);
  DrawTextAt(text_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, kTextScale, kTextScale, kTextFlags, 0.0f,
             kKeepSpacing, kKeepSpacing);
}

// ------------------------------------------------------------ arrows

void cConfigUi_Cur_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  const struct {
    uint8_t loop;
    int32_t follow_up;
  } plan[4] = {{0, kClipLoop}, {1, -1}, {0, kClipLoop}, {0, -1}};
  for (int n = 0; n < 4; ++n) {
    ClipTableEntry& clip = clips_[n];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = plan[n].loop;
    clip.follow_up = plan[n].follow_up;
    FindClipByIndex(&clip, package, name, n);
  }
}

bool cConfigUi_Cur_Kalvex::Close() {
  // Refused while the out clip already plays, so a repeated Close does not start it again.
  if (!IsClipCurrent(kClipIn) && !IsClipCurrent(kClipLoop) && !IsClipCurrent(kClipPush)) return false;
  return PlayAnim(0, kClipOut, 1.0f, -1);
}

bool cConfigUi_Cur_Kalvex::PlayArrowPush() {
  // A second push during the first is dropped, because the push clip is then the current one.
  if (!IsInLoopClip()) return false;
  return PlayAnim(0, kClipPush, 1.0f, -1);
}
