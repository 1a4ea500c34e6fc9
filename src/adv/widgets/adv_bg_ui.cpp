/*
 * Puts one image of a scene picture on each of two background layers and sizes those layers to the
 * screen. Both SetPicture methods go through ShowImage and differ only in the material and the
 * image index they pass. SetLayout has to come first, because ShowImage does nothing while part 0
 * has no model. PlaceBackgroundLayer is separate from both classes and replaces a layer's whole
 * world matrix at each call.
 */
#include "adv/widgets/adv_bg_ui.h"

#include "adv/widgets/adv_picture.h"
#include "adv/widgets/adv_zoom.h"
#include "cast/model_instance.h"
#include "graphics/device/device.h"

namespace {

// Image n of the picture on the material of the layer's part 0; the
// layer's own texture when the picture lacks it.
void ShowImage(CMenuBaseUi* layer, const char* material, AdvPicture* picture, int n) {
  ModelInstance* model = layer->GetModel(0);
  if (model == nullptr) return;
  CTexture* images = picture != nullptr ? picture->GetTextures() : nullptr;
  // A one-image picture passes for image 0 (0 < 1) but not for image 1 (1 < 1 fails), so the still
  // layer then falls back to its own texture.
  const bool has_image = images != nullptr && n < images->GetCount();
  model->SetMaterialTexture(material, 0, has_image ? images : nullptr, has_image ? n : 0);
}

}  // namespace

// ------------------------------------------------------------ CAdvBgUi

void CAdvBgUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
}

bool CAdvBgUi::Open() {
  SetShowRequest(0, 1);
  return true;
}

bool CAdvBgUi::Close() {
  SetShowRequest(0, 0);
  return true;
}

void CAdvBgUi::SetPicture(AdvPicture* picture) { ShowImage(this, kMaterial, picture, 0); }

// ------------------------------------------------------------ CAdvBgStaUi

void CAdvBgStaUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  // The group tables below belong to part 0's model, so there is nothing to set up without one.
  if (GetModel(0) == nullptr) return;
  static constexpr uint8_t kMap[kMeshGroups] = {0, 1};
  static constexpr uint8_t kVisible[kMeshGroups] = {0, 1};
  // The tables are attached before they are filled and before a group is switched.
  AttachMeshGroupTables(0, kMeshGroups, kMeshGroups, nullptr, 0, nullptr);
  CopyMeshGroupTables(0, kMap, kVisible, kMeshGroups, kMeshGroups);
  SetGroupVisible(0, 0, kMeshGroups, false);
  SetGroupVisible(0, 1, kMeshGroups, true);
}

bool CAdvBgStaUi::Open() {
  SetShowRequest(0, 1);
  return true;
}

bool CAdvBgStaUi::Close() {
  SetShowRequest(0, 0);
  return true;
}

void CAdvBgStaUi::SetPicture(AdvPicture* picture) { ShowImage(this, kMaterial, picture, 1); }

// ------------------------------------------------------------ placement

void PlaceBackgroundLayer(CMenuBaseUi* layer, const AdvScreenZoom* zoom) {
  if (layer == nullptr) return;
  const float w = static_cast<float>(GetScreenWidth()), h = static_cast<float>(GetScreenHeight());
  // On a 1280 x 720 screen this gives 1288 / 1280 = 1.00625 and 728 / 720 = 1.0111. Both sizes
  // must be non-zero.
  const Float4 scale = {(w + 8.0f) / w, (h + 8.0f) / h, 1.0f, 1.0f};
  Matrix44 world;
  MakeScalingMatrix(&world, &scale);
  if (zoom != nullptr && zoom->IsShaking()) {
    Float4 offset;
    zoom->GetShakeOffset(&offset);
    // Row 3 is written over the finished scaling matrix, so the shake offset itself is not scaled.
    SetMatrixRowAt(&world, 3, &offset);
  }
  layer->SetWorldMatrix(world);
}
