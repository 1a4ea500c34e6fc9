#pragma once
// The story scene's two background layers: the background ("BG") behind
// the portraits and the still background ("BG_STA") between the farthest
// portraits and the others. Each puts one image of a scene picture on its
// material: the background image 0 on "QZX7_2dbg_bg00", the still
// background image 1 on "QZX7_sta_bg01". The still background's model has
// two mesh groups: group 0 stays hidden, group 1 carries the picture.
//
// The layers have no clips. Open raises part 0's show request, so the part
// shows after its next draw; Close only lowers the request (a visible
// layer stays visible until the widget set hides its model).
//
// Lifecycle and threads: as every scene widget (adv/widgets/adv_widgets.h).
#include "ui/widgets/menu_base_ui.h"

class AdvPicture;
class AdvScreenZoom;

class CAdvBgUi : public CMenuBaseUi {
 public:
  static constexpr const char* kMaterial = "QZX7_2dbg_bg00";

  // The part's model, only when both the package and the name are given.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
  // Image 0 of the picture on the material; a picture without images (or
  // none) gives the material back its own texture.
  void SetPicture(AdvPicture* picture);
};

class CAdvBgStaUi : public CMenuBaseUi {
 public:
  static constexpr const char* kMaterial = "QZX7_sta_bg01";
  static constexpr int kMeshGroups = 2;

  // The part's model, then its two mesh groups: mesh 0 in group 0
  // (hidden), mesh 1 in group 1 (shown).
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
  // Image 1 of the picture on the material; a picture of fewer images (or
  // none) gives the material back its own texture.
  void SetPicture(AdvPicture* picture);
};

// A layer's world matrix: scaled by ((W + 8) / W, (H + 8) / H, 1) for the
// screen's W x H pixels, so a layer that fills the screen reaches 4 pixels
// past every edge; while the zoom record (when given) shakes, its
// translation is the shake offset.
void PlaceBackgroundLayer(CMenuBaseUi* layer, const AdvScreenZoom* zoom);
