// How the equipment page looks: placeholders until the display lands.
#include "cast/model_instance.h"
#include "chara/viewer_stage.h"
#include "menu/setup_equip_page.h"

namespace {

// Move waits on this for both opening and closing. Motion slot 0 and the material animation must
// both have finished; with no model in the row, the step ends at the first Move that tests it.
bool MainWindowEnded(CGame3DUi_Cat& layer) {
  ModelInstance* m = layer.GetRowModel(CSetupMenuSetup::kRowMain);
  // A row the package lacks has nothing to wait for.
  return m == nullptr || (m->IsMotionFinished(0) && m->IsMatAnimFinished());
}

}  // namespace

void CSetupMenuSetup::Bind() { layer_.SetRowCount(kLayerRows); }

void CSetupMenuSetup::Move() {
  HandleInput();
  // The step is read after HandleInput, so a change made there counts in the same Move. The else
  // keeps one Move from finishing both an opening and a closing.
  if (state_.step == kStepOpening && MainWindowEnded(layer_)) {
    FinishOpening();
  } else if (state_.step == kStepClosing && MainWindowEnded(layer_)) {
    FinishClosing();
  }
  if (state_.in_stage == 0 && state_.step != kStepClosed) ViewerStage::Step();
  layer_.EndFrame();
  up_.Move();
  down_.Move();
}

void CSetupMenuSetup::Update(float dt) {
  layer_.UpdateAll(dt);
  if (state_.in_stage == 0) ViewerStage::Animate();
  // The arrows advance one unit per call whatever dt is, while the layer follows dt.
  up_.Update(1.0f);
  down_.Update(1.0f);
}

void CSetupMenuSetup::Draw() {}

void CSetupMenuSetup::SetRowMotion(int /*motion*/, int /*layout*/, int /*anim*/, int /*anim_layout*/,
                                   int /*row*/, bool /*loop*/) {}

bool CSetupMenuSetup::UpdateIcons() { return false; }

void CSetupMenuSetup::LookUpNodes() {
  // Leaves no bone index from an earlier lookup.
  for (int32_t& node : state_.nodes) node = -1;
}

void CSetupMenuSetup::PlayOpenClips() {}

void CSetupMenuSetup::PlayCloseClips() {}

void CSetupMenuSetup::PlayArrowClips(bool /*previous*/) {}

void CSetupMenuSetup::PlayRowWindowClip(int /*row*/, bool /*open*/) {}

void CSetupMenuSetup::PlayLevelEmphasis() {}

void CSetupMenuSetup::BindCharacterTextures(bool /*at_open*/) {}

void CSetupMenuSetup::BindPageLabel() {}

void CSetupMenuSetup::BindLevelDigits() {}

void CSetupMenuSetup::ShowHeaderIcon() {}

void CSetupMenuSetup::RebuildListRects() { list_rect_count_ = 0; }
