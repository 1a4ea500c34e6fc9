#include "front/control_dlc.h"

void CControlDLC::Reset() {
  CMenuBaseUi::Reset();
  arrows_.Init();
  open_ = false;
}

void CControlDLC::Release() {
  CMenuBaseUi::Release();
  arrows_.Release();
  open_ = false;
}

void CControlDLC::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

void CControlDLC::Draw(const Matrix44& view, const Matrix44& projection) {
  if (!open_) return;
  CMenuBaseUi::Draw(view, projection);
}
