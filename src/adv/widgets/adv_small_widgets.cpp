/*
 * Implements four small clip widgets that change what their model shows by swapping textures. Each
 * SetLayout looks up texture sets in the package and keeps the pointers, and the setters later
 * pick from them by number. Reset clears those pointers, so SetLayout has to run again before a
 * setter can show anything from the package. The setters do nothing while part 0 has no model.
 */
#include "adv/widgets/adv_small_widgets.h"

#include <cstdio>

#include "cast/model_instance.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"

namespace {

// The texture set "<part>_<suffix>" of the package; null when absent.
CTexture* PartSet(const CatAssetInfo* package, const char* part, const char* suffix) {
  // The buffer holds 31 characters and the terminator, so with the suffix "TITLE" a part name may
  // have up to 25 characters (25 + 1 + 5 = 31). A longer name is cut and looked up in its cut
  // form.
  char name[32];
  std::snprintf(name, sizeof name, "%s_%s", part, suffix);
  return GetCatTexture(package, name, 0);
}

}  // namespace

// ------------------------------------------------------------ CAdvAutoUi

void CAdvAutoUi::Reset() {
  CAdvClipUi::Reset();
  for (CTexture*& set : sets_) set = nullptr;
}

void CAdvAutoUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CAdvClipUi::SetLayout(package, name);
  // The sets for the modes share the widget's name, and the mode number selects among them.
  for (int m = 0; m < kModes; ++m) sets_[m] = GetCatTexture(package, name, m);
}

void CAdvAutoUi::SetMode(int mode) {
  if (mode < 0 || mode >= kModes || !PartHasModel(0)) return;
  // Replaces the model's whole texture set, where the other widgets here change the image of a
  // single material.
  GetModel(0)->SetTextures(sets_[mode]);
}

// ------------------------------------------------------------ CAdvBgNameUi

void CAdvBgNameUi::Reset() {
  CAdvClipUi::Reset();
  icons_ = nullptr;
  text_joint_ = -1;
  text_position_ = text_scale_ = Float4{};
  text_[0] = '\0';
}

void CAdvBgNameUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CAdvClipUi::SetLayout(package, name);
  icons_ = PartSet(package, name, "DATA");
  text_joint_ = FindBone(0, "font_00");
}

void CAdvBgNameUi::SetIcon(int n) {
  if (PartHasModel(0)) SetMaterialImage(GetModel(0), kIconMaterial, icons_, n);
}

void CAdvBgNameUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  // The model is drawn during any clip, but the text only during the loop clip. JointPoint is
  // tested first, so the stored position follows the joint even while the text is hidden.
  if (!JointPoint(this, text_joint_, &text_position_, &text_scale_) || !IsInLoopClip()) return;
  SelectFont(0);
  Float4 at = text_position_;
  // Projects into a copy, so text_position_ keeps the joint's own coordinates.
  ProjectToUiScreen(&at, text_position_, view, projection);
  DrawTextAt(text_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, text_scale_.x, text_scale_.y, kTextFlags, 1.0f,
             kKeepSpacing, kKeepSpacing);
}

// ------------------------------------------------------------ CAdvChapterUi

void CAdvChapterUi::Reset() {
  CAdvClipUi::Reset();
  numbers_ = titles_ = nullptr;
}

void CAdvChapterUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CAdvClipUi::SetLayout(package, name);
  numbers_ = PartSet(package, name, "NUM");
  titles_ = PartSet(package, name, "TITLE");
}

void CAdvChapterUi::SetChapter(int n) {
  if (!PartHasModel(0)) return;
  // Number and title use the same index, so both sets must list the chapters in the same order.
  SetMaterialImage(GetModel(0), kNumberMaterial, numbers_, n);
  SetMaterialImage(GetModel(0), kTitleMaterial, titles_, n);
}

// ------------------------------------------------------------ CAdvLiveUi

void CAdvLiveUi::Reset() {
  CAdvClipUi::Reset();
  texts_ = nullptr;
}

void CAdvLiveUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CAdvClipUi::SetLayout(package, name);
  texts_ = PartSet(package, name, "DATA");
}

void CAdvLiveUi::SetImage(int n) {
  if (PartHasModel(0)) SetMaterialImage(GetModel(0), kTextMaterial, texts_, n);
}

void CAdvLiveUi::Show(int n) {
  // The image is set before the in clip starts, so the clip does not begin with the previous one.
  SetImage(n);
  PlayBound(0);
}
