#pragma once
// The content switch list of the title's menu (layout "DLC"): a window of
// one switch per content pack over the title. Not built yet: it binds its
// layout and clips, but opening it leaves it closed, so the menu that
// opens it sees it closed at once and returns to its list.
//
// Threads: as every widget (ui/menu_base_ui.h).
#include "ui/common_widgets.h"
#include "ui/menu_base_ui.h"

class CControlDLC : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void Release() override;
  // The default three clips; a null package or name does nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // Opening shows nothing yet: the list stays closed.
  bool Open() override { return true; }
  bool Close() override { return PlayCloseClip(); }
  bool IsClosed() const { return !open_; }
  // Nothing while closed.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // The arrows the title binds with the common package.
  CCursorLRUi* GetCursorArrows() { return &arrows_; }

 private:
  bool open_ = false;
  CCursorLRUi arrows_;
};
